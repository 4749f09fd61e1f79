/*
 * Keeps the two-way registration between commanders and listeners consistent and passes messages
 * along it. Registering puts one node in each side's list. Removal, stopListening and both
 * destructors take these nodes out again, so neither side is left pointing at a destroyed partner.
 * Broadcasting offers a message to the registered listeners without looking at their subscribed
 * codes; those codes matter to findSubscriber and isSubscribed.
 */
#include "core/listener.h"

#include <vector>

// --- ListenerList ---------------------------------------------------------------

ListenerList::Node* ListenerList::prependValue(std::uintptr_t value)
{
    head = new Node{value, head};
    ++count;
    return head;
}

void* ListenerList::at(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    Node* node = head;
    for (int i = 0; i < index && node; ++i)
        node = node->next;
    return node ? reinterpret_cast<void*>(node->item) : nullptr;
}

void ListenerList::removeValue(std::uintptr_t value)
{
    // link points at the pointer that leads to the current node, either head or some node's next,
    // so unlinking the first node needs no special case.
    for (Node** link = &head; *link; link = &(*link)->next) {
        if ((*link)->item == value) {
            Node* node = *link;
            *link = node->next;
            delete node;
            --count;
            return;
        }
    }
}

void ListenerList::removeAll(const void* item)
{
    const auto value = reinterpret_cast<std::uintptr_t>(item);
    Node** link = &head;
    // After an unlink, link stays where it is, because it already leads to the following node.
    // With 5, 5, 7 and value 5, both leading nodes go and head ends at 7; advancing after the
    // first unlink would skip the second.
    while (*link) {
        if ((*link)->item == value) {
            Node* node = *link;
            *link = node->next;
            delete node;
            --count;
        } else {
            link = &(*link)->next;
        }
    }
}

bool ListenerList::containsValue(std::uintptr_t value) const
{
    for (Node* node = head; node; node = node->next)
        if (node->item == value)
            return true;
    return false;
}

void ListenerList::clear()
{
    while (head) {
        // next must be read before the node is freed.
        Node* next = head->next;
        delete head;
        head = next;
    }
    count = 0;
}

// --- TListener ------------------------------------------------------------------

TListener::TListener(TCommander* commander)
{
    if (commander)
        TCommander::addListener(commander, this);
}

TListener::~TListener()
{
    stopListening();
    delete codes;
    codes = nullptr;
}

void TListener::respondsTo(std::int64_t, bool* answer)
{
    if (answer)
        *answer = false;
}

bool TListener::isSubscribedToMessage(const ListenerMessage* message, bool* subscribed, bool* own)
{
    return isSubscribed(message->code, subscribed, own);
}

// An identity match writes both flags and takes precedence over the subscribed codes. Otherwise
// own is left alone and subscribed is only ever raised, so the caller must initialise both.
bool TListener::isSubscribed(std::int64_t code, bool* subscribed, bool* own)
{
    if (code == identityCode()) {
        *subscribed = false;
        *own = true;
        return true;
    }
    if (codes && codes->count > 0 && codes->containsCode(code))
        *subscribed = true;
    return false;
}

bool TListener::handleMessage(ListenerMessage*)
{
    return false;
}

void TListener::stopListening()
{
    if (!commanders)
        return;
    // removeAll changes the commander's list, not the one being walked, so the iteration stays
    // valid. If a commander was registered twice, its second visit simply finds nothing left to
    // remove.
    for (ListenerList::Node* node = commanders->head; node; node = node->next) {
        auto* commander = reinterpret_cast<TCommander*>(node->item);
        if (commander && commander->listeners)
            commander->listeners->removeAll(this);
    }
    delete commanders;
    // A null list lets addListener create a fresh one, so the listener can register again later.
    commanders = nullptr;
}

// Duplicates are not filtered: subscribing twice to a code adds two nodes, and unsubscribe removes
// one of them per call.
void TListener::subscribe(std::int64_t code)
{
    if (!codes)
        codes = new ListenerList;
    codes->prependCode(code);
}

void TListener::unsubscribe(std::int64_t code)
{
    if (codes)
        codes->removeCode(code);
}

// --- TCommander -----------------------------------------------------------------

TCommander::TCommander() : listeners(new ListenerList) {}

TCommander::~TCommander()
{
    // Clears the back links while the listeners are still reachable through this list; otherwise
    // their stopListening would later follow a pointer to a destroyed commander.
    for (ListenerList::Node* node = listeners->head; node; node = node->next) {
        auto* listener = reinterpret_cast<TListener*>(node->item);
        if (listener && listener->commanders)
            listener->commanders->removeAll(this);
    }
    delete listeners;
    listeners = nullptr;
}

void TCommander::broadcast(ListenerMessage* message)
{
    handled = false;
    // A handler may unregister listeners (itself included, or by deleting
    // them); walk a snapshot and skip anyone who has left in the meantime.
    std::vector<TListener*> snapshot;
    snapshot.reserve(static_cast<size_t>(listeners->count > 0 ? listeners->count : 0));
    for (ListenerList::Node* node = listeners->head; node; node = node->next)
        snapshot.push_back(reinterpret_cast<TListener*>(node->item));
    for (TListener* listener : snapshot) {
        // contains only compares addresses, so a listener deleted by an earlier handler is skipped
        // without being dereferenced. This test must therefore stay ahead of the handleMessage
        // call.
        if (!listener || !listeners->contains(listener))
            continue;
        if (listener->handleMessage(message))
            handled = true;
    }
}

TListener* TCommander::findSubscriber(std::int64_t code) const
{
    for (ListenerList::Node* node = listeners->head; node; node = node->next) {
        auto* listener = reinterpret_cast<TListener*>(node->item);
        if (listener && listener->codes && listener->codes->containsCode(code))
            return listener;
    }
    return nullptr;
}

// Registering the same pair again adds a second node on both sides, and broadcast then calls the
// listener twice. Removal uses removeAll, so a single removal undoes both.
void TCommander::addListener(TCommander* commander, TListener* listener)
{
    if (!commander || !listener)
        return;
    if (!commander->listeners)
        commander->listeners = new ListenerList;
    commander->listeners->prepend(listener);
    if (!listener->commanders)
        listener->commanders = new ListenerList;
    listener->commanders->prepend(commander);
}

void TCommander::removeListener(TListener* listener)
{
    if (!listener)
        return;
    listeners->removeAll(listener);
    if (listener->commanders)
        listener->commanders->removeAll(this);
}
