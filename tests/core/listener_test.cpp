/*
 * Checks how a TCommander passes messages to its listeners and how both sides stay consistent when
 * either is destroyed. Constructing a listener with a commander registers it there, and
 * addListener can join it to more commanders. A broadcast goes from the newest listener to the
 * oldest and records in handled whether the message was answered. Most of the tests follow this
 * through a log string shared by the listeners, where each call appends one letter.
 */
#include <gtest/gtest.h>

#include "core/listener.h"

#include <string>

namespace {

// Records the order of calls in a shared log and answers a fixed value.
class RecordingListener : public TListener
{
public:
    // The base constructor does the registration. The log is borrowed, so it has to outlive the
    // listener.
    RecordingListener(TCommander* commander, std::string* log, char name, bool answer = false)
        : TListener(commander), log(log), name(name), answer(answer)
    {
    }
    bool handleMessage(ListenerMessage*) override
    {
        *log += name;
        return answer;
    }
    std::string* log;
    char name;
    // Left public so that a test can change the answer between two broadcasts.
    bool answer;
};

} // namespace

TEST(Listener, FourCharCodesPutTheFirstCharacterInTheHighByte)
{
    // The letters t, o, b and j are 0x74, 0x6F, 0x62 and 0x6A, read from the high byte down.
    EXPECT_EQ(fourCharCode("tobj"), 0x746F626A);
    EXPECT_EQ(kMessageClose, 0x636C6F73);
    EXPECT_EQ(fourCharCodeText(kMessageLiveFFT), "Lfft");
}

TEST(Listener, BroadcastCallsNewestFirstAndEveryListener)
{
    TCommander commander;
    std::string log;
    ListenerMessage message{kMessageSelectionChanged, nullptr};

    // With no listeners yet, the broadcast has to cope with an empty commander and report the
    // message as not handled.
    commander.broadcast(&message);
    EXPECT_FALSE(commander.handled);

    RecordingListener a(&commander, &log, 'A', true);
    RecordingListener b(&commander, &log, 'B', false);
    commander.broadcast(&message);
    // B is newer and is called first. Its false does not stop the message from reaching A, whose
    // true sets the flag.
    EXPECT_EQ(log, "BA");
    EXPECT_TRUE(commander.handled);

    // A later broadcast that nobody answers clears the flag again.
    a.answer = false;
    commander.broadcast(&message);
    EXPECT_FALSE(commander.handled);
}

TEST(Listener, DestroyedListenerLeavesEveryCommander)
{
    TCommander first, second;
    std::string log;
    RecordingListener stays(&first, &log, 'S');
    // The constructor joined the listener to first; this adds second, so its destructor has two
    // lists to clean up.
    TCommander::addListener(&second, &stays);
    {
        // Lives in an inner scope, so it is destroyed while both commanders still exist.
        RecordingListener leaves(&first, &log, 'L');
        TCommander::addListener(&second, &leaves);
        EXPECT_EQ(first.listeners->count, 2);
    }
    ListenerMessage message{kMessageDraw, nullptr};
    first.broadcast(&message);
    second.broadcast(&message);
    EXPECT_EQ(log, "SS");
    EXPECT_EQ(first.listeners->count, 1);
    EXPECT_EQ(second.listeners->count, 1);
}

TEST(Listener, DestroyedCommanderLeavesItsListeners)
{
    std::string log;
    // Allocated on the heap so that a commander can be deleted while its listener is still alive.
    auto* commander = new TCommander;
    auto* other = new TCommander;
    RecordingListener listener(commander, &log, 'X');
    TCommander::addListener(other, &listener);
    delete commander;
    // Stops the test here on null, because the next lines dereference the list.
    ASSERT_NE(listener.commanders, nullptr);
    EXPECT_EQ(listener.commanders->count, 1);
    EXPECT_EQ(listener.commanders->at(0), other);
    // The listener's own destruction (at scope end) must not touch the deleted commander.
    listener.stopListening();
    // The commander is deleted only after the listener has left it, which leaves no pointer to it
    // for the listener's destructor.
    EXPECT_EQ(other->listeners->count, 0);
    delete other;
}

TEST(Listener, ListenerRemovedDuringBroadcastIsNotCalled)
{
    TCommander commander;
    std::string log;
    // Registered before the killer and therefore called after it, so it is deleted while the
    // broadcast still has it ahead.
    auto* victim = new RecordingListener(&commander, &log, 'V');

    class Killer : public TListener
    {
    public:
        // Takes the address of the test's pointer, not a copy, so that the pointer can be cleared
        // after the delete. A second call would then delete null, which does nothing.
        Killer(TCommander* c, RecordingListener** victim) : TListener(c), victim(victim) {}
        bool handleMessage(ListenerMessage*) override
        {
            delete *victim;
            *victim = nullptr;
            return true;
        }
        RecordingListener** victim;
    } killer(&commander, &victim);

    ListenerMessage message{kMessageClose, nullptr};
    commander.broadcast(&message);
    // An empty log proves that the victim's handler did not run; it would have left a V.
    EXPECT_EQ(log, "");
    EXPECT_EQ(commander.listeners->count, 1);
}

TEST(Listener, SubscriptionsAndOwnIdentity)
{
    TCommander commander;
    std::string log;
    RecordingListener older(&commander, &log, 'O');
    RecordingListener newer(&commander, &log, 'N');
    EXPECT_FALSE(commander.hasSubscriber(kMessageLiveFFT));
    older.subscribe(kMessageLiveFFT);
    newer.subscribe(kMessageLiveFFT);
    // With two subscribers the newest is found. Once it unsubscribes, the older one takes its
    // place.
    EXPECT_EQ(commander.findSubscriber(kMessageLiveFFT), &newer);
    newer.unsubscribe(kMessageLiveFFT);
    EXPECT_EQ(commander.findSubscriber(kMessageLiveFFT), &older);

    bool subscribed = false, own = false;
    EXPECT_TRUE(older.isSubscribed(older.identityCode(), &subscribed, &own));
    EXPECT_TRUE(own);
    EXPECT_FALSE(subscribed);

    // An unsubscribed code leaves both flags as the caller set them.
    subscribed = true;
    own = true;
    EXPECT_FALSE(older.isSubscribed(kMessageDraw, &subscribed, &own));
    EXPECT_TRUE(subscribed);
    EXPECT_TRUE(own);

    subscribed = own = false;
    // The return value reports a match with the listener's own identity, not a subscription: here
    // it is false although subscribed is set to true.
    EXPECT_FALSE(older.isSubscribed(kMessageLiveFFT, &subscribed, &own));
    EXPECT_TRUE(subscribed);
    EXPECT_FALSE(own);
}

TEST(Listener, ListAtRejectsOutOfRangeIndices)
{
    // The list holds plain addresses, so two ints are enough as entries. Prepending puts the
    // latest entry at index 0.
    ListenerList list;
    int a = 0, b = 0;
    list.prepend(&a);
    list.prepend(&b);
    EXPECT_EQ(list.at(0), &b);
    EXPECT_EQ(list.at(1), &a);
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    list.remove(&a);
    list.remove(&a); // absent: nothing
    EXPECT_EQ(list.count, 1);
}
