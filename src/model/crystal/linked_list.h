#pragma once

// The program's doubly linked list of owned item pointers. A cursor remembers
// the node after the one handed out last, so a walk that asks for items 0, 1,
// 2, ... in order costs one step per item.
//
// The list owns its items: clearing or destroying it deletes every item with
// `delete` (objects with a virtual destructor through that destructor, atom
// records through theirs, plain records such as vectors and bond rules as
// plain storage).
//
// Lists that live behind a pointer member which may be null are handled with
// the free functions listCreate ... listCount below.

#include <cstdint>

template <typename T>
struct TLinkedListNode {
    T* item = nullptr;
    TLinkedListNode* next = nullptr;     // the node appended after this one
    TLinkedListNode* previous = nullptr; // the node appended before this one
};

template <typename T>
class TLinkedList
{
public:
    using Node = TLinkedListNode<T>;

    int32_t count = 0;
    int32_t cursorIndex = 0;
    Node* last = nullptr;   // appended last
    Node* first = nullptr;  // appended first
    Node* cursor = nullptr; // the node expected to be asked for next

    TLinkedList() = default;
    TLinkedList(const TLinkedList&) = delete;
    TLinkedList& operator=(const TLinkedList&) = delete;
    ~TLinkedList() { clear(); }

    // Deletes every item and node, newest first, and leaves the list empty
    // with every field zero, so a list held by value can be used again.
    void clear()
    {
        Node* node = last;
        while (node) {
            Node* previous = node->previous;
            delete node->item;
            delete node;
            if (count > 0)
                --count;
            node = previous;
        }
        count = 0;
        cursorIndex = 0;
        last = first = cursor = nullptr;
    }

    // Appends the item (taking ownership) and resets the cursor to the first node.
    void append(T* item)
    {
        Node* node = new Node;
        node->item = item;
        node->previous = last;
        if (last)
            last->next = node;
        else
            first = node;
        last = node;
        ++count;
        resetCursor();
    }

    // Links the item (taking ownership) in right after the item at index:
    // at the end when index is the last item or beyond, at the front when
    // index is negative. Resets the cursor.
    void insertAfter(int index, T* item)
    {
        if (count == 0 || index >= count - 1) {
            append(item);
            return;
        }
        Node* node = new Node;
        node->item = item;
        if (index < 0) {
            node->next = first;
            first->previous = node;
            first = node;
        } else {
            Node* before = first;
            for (int i = 0; i < index && before->next; ++i)
                before = before->next;
            node->previous = before;
            node->next = before->next;
            before->next->previous = node;
            before->next = node;
        }
        ++count;
        resetCursor();
    }

    void resetCursor()
    {
        cursor = first;
        cursorIndex = 0;
    }

    bool isEmpty() const { return count == 0; }

    // The item at index (0 = appended first); null when empty or out of range.
    // Afterwards the cursor points to the node after the one returned,
    // wrapping to the first node after the last.
    T* at(int index)
    {
        if (count == 0)
            return nullptr;
        if (!first) {
            count = 0;
            return nullptr;
        }
        if (index > count - 1 || index < 0) {
            resetCursor();
            return nullptr;
        }
        Node* node = nullptr;
        if (index == 0) {
            node = first;
        } else if (index == cursorIndex && cursor) {
            node = cursor;
        } else {
            node = first;
            for (int i = 0; i < index && node; ++i)
                node = node->next;
            if (!node)
                return nullptr;
        }
        advanceCursorPast(node, index);
        return node->item;
    }

    // Unlinks the node at index, deletes its item and the node, and resets the
    // cursor. An index out of range changes nothing. Returns whether a node
    // was removed.
    bool removeAt(int index)
    {
        if (count == 0 || index < 0 || index >= count)
            return false;
        Node* node = first;
        for (int i = 0; i < index && node; ++i)
            node = node->next;
        if (!node)
            return false;
        if (node->previous)
            node->previous->next = node->next;
        else
            first = node->next;
        if (node->next)
            node->next->previous = node->previous;
        else
            last = node->previous;
        delete node->item;
        delete node;
        --count;
        if (count == 0)
            first = last = nullptr;
        resetCursor();
        return true;
    }

private:
    void advanceCursorPast(Node* node, int index)
    {
        if (node->next) {
            cursor = node->next;
            cursorIndex = index + 1;
        } else {
            resetCursor();
        }
    }
};

// --- lists held through a pointer member that may be null ---------------------

template <typename T>
void listCreate(TLinkedList<T>** list)
{
    *list = new TLinkedList<T>;
}

template <typename T>
void listDelete(TLinkedList<T>** list)
{
    delete *list;
    *list = nullptr;
}

template <typename T>
void listRecreate(TLinkedList<T>** list)
{
    delete *list;
    *list = new TLinkedList<T>;
}

// Nothing when there is no list: the item then stays the caller's (false).
template <typename T>
bool listAppend(TLinkedList<T>** list, T* item)
{
    if (!*list)
        return false;
    (*list)->append(item);
    return true;
}

template <typename T>
void listRemoveAt(TLinkedList<T>** list, int index)
{
    if (*list)
        (*list)->removeAt(index);
}

template <typename T>
T* listItemAt(TLinkedList<T>** list, int index)
{
    return *list ? (*list)->at(index) : nullptr;
}

template <typename T>
int listCount(TLinkedList<T>** list)
{
    return *list ? (*list)->count : 0;
}
