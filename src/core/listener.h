#pragma once

// A small publish-and-subscribe mechanism: a TCommander broadcasts
// ListenerMessages to the TListeners registered with it, newest listener
// first. Links run both ways, so whichever side is destroyed first takes
// itself out of the other's list; neither side owns the other.

#include "core/four_char_code.h"

#include <cstdint>

// A message: a four-character code and a message-specific data pointer. A
// sender may derive from it to carry further values after these two fields.
struct ListenerMessage {
    std::int64_t code = 0;
    void* data = nullptr;
};

// Message codes in use.
inline constexpr std::int64_t kMessageSelectionChanged = fourCharCode("chsl");
inline constexpr std::int64_t kMessageLiveFFT = fourCharCode("Lfft");
inline constexpr std::int64_t kMessageChangeImage = fourCharCode("chFc");
inline constexpr std::int64_t kMessageClose = fourCharCode("clos");
inline constexpr std::int64_t kMessageDraw = fourCharCode("draw");
inline constexpr std::int64_t kMessageSelectRow = fourCharCode("sRow");
inline constexpr std::int64_t kMessageSelectColumn = fourCharCode("sCol");

// A singly linked list of pointer-sized items (listeners, commanders or
// message codes). New items go to the head, so it runs newest to oldest.
// It owns its nodes only, never the items.
class ListenerList
{
public:
    struct Node {
        std::uintptr_t item;
        Node* next;
    };

    ListenerList() = default;
    ~ListenerList() { clear(); }
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Forgets the nodes without freeing them; only for a list never used yet.
    void init()
    {
        count = 0;
        head = nullptr;
    }

    Node* prepend(const void* item) { return prependValue(reinterpret_cast<std::uintptr_t>(item)); }
    Node* prependCode(std::int64_t code) { return prependValue(static_cast<std::uintptr_t>(code)); }

    // The item of the index-th node from the head; null out of range.
    void* at(int index) const;

    // Unlink and free the first node holding the item; nothing when absent.
    void remove(const void* item) { removeValue(reinterpret_cast<std::uintptr_t>(item)); }
    void removeCode(std::int64_t code) { removeValue(static_cast<std::uintptr_t>(code)); }
    // Unlink every node holding the item.
    void removeAll(const void* item);

    bool contains(const void* item) const { return containsValue(reinterpret_cast<std::uintptr_t>(item)); }
    bool containsCode(std::int64_t code) const { return containsValue(static_cast<std::uintptr_t>(code)); }

    // Frees every node (the items are not touched) and empties the list.
    void clear();

    std::int16_t count = 0;
    Node* head = nullptr;

private:
    Node* prependValue(std::uintptr_t value);
    void removeValue(std::uintptr_t value);
    bool containsValue(std::uintptr_t value) const;
};

class TCommander;

class TListener
{
public:
    // With a commander, the listener registers itself with it at once.
    explicit TListener(TCommander* commander = nullptr);
    virtual ~TListener();
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    virtual void respondsTo(std::int64_t value, bool* answer);
    virtual bool isSubscribedToMessage(const ListenerMessage* message, bool* subscribed, bool* own);
    // Returns true with own set when the code is this listener's own identity
    // (the address of its TListener part); otherwise sets subscribed when the
    // code is subscribed and returns false. Flags are never cleared here.
    virtual bool isSubscribed(std::int64_t code, bool* subscribed, bool* own);
    // True when the listener handled the message; the default ignores it.
    virtual bool handleMessage(ListenerMessage* message);

    // Leaves every commander; the subscribed codes stay.
    void stopListening();

    void subscribe(std::int64_t code);
    void unsubscribe(std::int64_t code);

    // The identity a commander can use as a message code addressed to this listener.
    std::int64_t identityCode() const { return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(this)); }

    ListenerList* commanders = nullptr; // owned; null until the first registration
    ListenerList* codes = nullptr;      // owned; null until the first subscription
};

class TCommander
{
public:
    TCommander();
    ~TCommander();
    TCommander(const TCommander&) = delete;
    TCommander& operator=(const TCommander&) = delete;

    // Calls every listener, newest first; handled becomes true when any answered true.
    void broadcast(ListenerMessage* message);
    // The first listener (newest first) subscribed to the code, or null.
    TListener* findSubscriber(std::int64_t code) const;
    bool hasSubscriber(std::int64_t code) const { return findSubscriber(code) != nullptr; }

    // Links both ways; each side's list is created when missing.
    static void addListener(TCommander* commander, TListener* listener);
    // Unlinks both ways; nothing when the listener is not registered.
    void removeListener(TListener* listener);

    ListenerList* listeners; // owned
    bool handled = false;
};
