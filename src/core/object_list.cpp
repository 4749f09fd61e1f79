/*
 * Keeps objects in linked chains and decides when they are deleted. TObjectList uses a singly
 * linked chain from head; TDisplayObjectList overrides its operations with a doubly linked chain
 * of its own and shares only count and release with it. Removal has a fixed order: unlink the
 * node, update count, then release the object, because release may run a destructor that calls
 * back into a list. detach is the way out that does not delete, and ~TObject uses it.
 */
#include "core/object_list.h"

#include "core/object.h"

// --- TObjectList ----------------------------------------------------------------------

TObjectList::~TObjectList()
{
    deleteAll();
}

void TObjectList::release(TObject* object)
{
    if (!object)
        return;
    // Cleared before the delete, otherwise ~TObject would call detach on this list again. If the
    // object was later added to a second list, ownerList names that one and is left alone, so the
    // destructor detaches the object there.
    if (object->ownerList == this)
        object->ownerList = nullptr;
    if (object->isOwnedByList())
        delete object;
}

void TObjectList::deleteAll()
{
    // Unlink each node before releasing its object, so the list is consistent
    // while the object's destructor runs.
    while (head) {
        // The head is read afresh on each pass, so the loop stays valid if a destructor takes
        // further objects out of this list.
        ObjectListNode* node = head;
        head = node->next;
        --count;
        TObject* object = node->object;
        delete node;
        release(object);
    }
    count = 0;
}

int TObjectList::countOfType(int kind)
{
    int n = 0;
    for (ObjectListNode* node = head; node; node = node->next)
        if (node->object && node->object->typeTag() == kind)
            ++n;
    return n;
}

void TObjectList::add(TObject* object)
{
    // Refusing duplicates keeps one node per object; with two, releasing the first could delete
    // the object while the second still pointed to it.
    if (!object || contains(object))
        return;
    head = new ObjectListNode{object, head};
    ++count;
    object->ownerList = this;
}

void TObjectList::removeAt(int index)
{
    if (index < 0 || index >= count)
        return;
    // link addresses the pointer that leads to the node, so the head needs no special case. In C,
    // B, A (newest first), index 1 stops at C's next, and storing B's next there leaves C, A.
    ObjectListNode** link = &head;
    for (int i = 0; i < index && *link; ++i)
        link = &(*link)->next;
    ObjectListNode* node = *link;
    if (!node)
        return;
    *link = node->next;
    --count;
    TObject* object = node->object;
    delete node;
    release(object);
}

void TObjectList::remove(TObject* object)
{
    // Compares addresses only, so a pointer that is not in the list is never dereferenced.
    for (ObjectListNode** link = &head; *link; link = &(*link)->next) {
        if ((*link)->object == object) {
            ObjectListNode* node = *link;
            *link = node->next;
            --count;
            delete node;
            release(object);
            return;
        }
    }
}

void TObjectList::detach(TObject* object)
{
    for (ObjectListNode** link = &head; *link; link = &(*link)->next) {
        if ((*link)->object == object) {
            ObjectListNode* node = *link;
            *link = node->next;
            --count;
            delete node;
            // False when the call comes from ~TObject, which clears ownerList first; true when a
            // caller takes a living object out.
            if (object->ownerList == this)
                object->ownerList = nullptr;
            return;
        }
    }
}

TObject* TObjectList::objectAt(const QPoint& point)
{
    for (ObjectListNode* node = head; node; node = node->next)
        if (node->object && node->object->contains(point))
            return node->object;
    return nullptr;
}

TObject* TObjectList::objectAtIndex(int index)
{
    if (index < 0 || index >= count)
        return nullptr;
    ObjectListNode* node = head;
    // Converts an index from the oldest end into steps from the newest. With three objects, index
    // 0 takes two steps to the last node and index 2 takes none.
    for (int i = count - 1; i > index && node; --i)
        node = node->next;
    return node ? node->object : nullptr;
}

TObject* TObjectList::nthOfType(int kind, int n)
{
    for (ObjectListNode* node = head; node; node = node->next) {
        if (node->object && node->object->typeTag() == kind) {
            // n counts down over matching objects only. A negative n never reaches zero, so the
            // result is null.
            if (n == 0)
                return node->object;
            --n;
        }
    }
    return nullptr;
}

bool TObjectList::contains(const TObject* object)
{
    for (ObjectListNode* node = head; node; node = node->next)
        if (node->object == object)
            return true;
    return false;
}

void TObjectList::deselectAll()
{
    for (ObjectListNode* node = head; node; node = node->next)
        if (node->object)
            node->object->setSelected(false);
}

TObject* TObjectList::firstSelected()
{
    for (ObjectListNode* node = head; node; node = node->next)
        if (node->object && node->object->isSelected())
            return node->object;
    return nullptr;
}

// --- TDisplayObjectList -------------------------------------------------------------------

TDisplayObjectList::~TDisplayObjectList()
{
    // Needed although the base destructor also calls deleteAll: by then the call resolves to the
    // base version, which does not know the display chain.
    deleteAll();
}

void TDisplayObjectList::unlink(DisplayObjectNode* node)
{
    // A missing neighbour means the node is at that end, so the list's own end pointer moves
    // instead. Removing the only node sets both displayHead and displayTail to null.
    if (node->previous)
        node->previous->next = node->next;
    else
        displayHead = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        displayTail = node->previous;
    --count;
    delete node;
}

DisplayObjectNode* TDisplayObjectList::findNode(const TObject* object) const
{
    for (DisplayObjectNode* node = displayHead; node; node = node->next)
        if (node->object == object)
            return node;
    return nullptr;
}

void TDisplayObjectList::deleteAll()
{
    while (displayHead) {
        DisplayObjectNode* node = displayHead;
        // Read before unlink, which deletes the node.
        TObject* object = node->object;
        unlink(node);
        release(object);
    }
    count = 0;
    // Empties the base chain too. The add of this class never fills it, so normally there is
    // nothing there; the qualified call avoids recursing into this override.
    TObjectList::deleteAll();
}

int TDisplayObjectList::countOfType(int kind)
{
    int n = 0;
    for (DisplayObjectNode* node = displayHead; node; node = node->next)
        if (node->object && node->object->typeTag() == kind)
            ++n;
    return n;
}

void TDisplayObjectList::add(TObject* object)
{
    if (!object || findNode(object))
        return;
    auto* node = new DisplayObjectNode{object, nullptr, displayHead};
    // In an empty list the new node is also the oldest, so the tail must be set as well.
    if (displayHead)
        displayHead->previous = node;
    else
        displayTail = node;
    displayHead = node;
    ++count;
    object->ownerList = this;
}

void TDisplayObjectList::removeAt(int index)
{
    // Counts from the newest end: the object that objectAtIndex(i) returns is removed with index
    // count - 1 - i.
    if (index < 0 || index >= count)
        return;
    DisplayObjectNode* node = displayHead;
    for (int i = 0; i < index && node; ++i)
        node = node->next;
    if (!node)
        return;
    TObject* object = node->object;
    unlink(node);
    release(object);
}

void TDisplayObjectList::remove(TObject* object)
{
    DisplayObjectNode* node = findNode(object);
    if (!node)
        return;
    unlink(node);
    release(object);
}

void TDisplayObjectList::detach(TObject* object)
{
    DisplayObjectNode* node = findNode(object);
    if (!node)
        return;
    unlink(node);
    // Only the link back is cleared; the object lives on and belongs to the caller.
    if (object->ownerList == this)
        object->ownerList = nullptr;
}

TObject* TDisplayObjectList::objectAt(const QPoint& point)
{
    for (DisplayObjectNode* node = displayHead; node; node = node->next)
        if (node->object && node->object->contains(point))
            return node->object;
    return nullptr;
}

TObject* TDisplayObjectList::objectAtIndex(int index)
{
    if (index < 0 || index >= count)
        return nullptr;
    // Starts at the oldest node and follows previous, so index 0 takes no step and count - 1
    // reaches the newest.
    DisplayObjectNode* node = displayTail;
    for (int i = 0; i < index && node; ++i)
        node = node->previous;
    return node ? node->object : nullptr;
}

TObject* TDisplayObjectList::nthOfType(int kind, int n)
{
    for (DisplayObjectNode* node = displayHead; node; node = node->next) {
        if (node->object && node->object->typeTag() == kind) {
            if (n == 0)
                return node->object;
            --n;
        }
    }
    return nullptr;
}

bool TDisplayObjectList::contains(const TObject* object)
{
    return findNode(object) != nullptr;
}

void TDisplayObjectList::deselectAll()
{
    for (DisplayObjectNode* node = displayHead; node; node = node->next)
        if (node->object)
            node->object->setSelected(false);
}

TObject* TDisplayObjectList::firstSelected()
{
    for (DisplayObjectNode* node = displayHead; node; node = node->next)
        if (node->object && node->object->isSelected())
            return node->object;
    return nullptr;
}

int TDisplayObjectList::indexOf(const TObject* object)
{
    int position = 0;
    // position counts from the newest, so it is mirrored: of three objects the newest has position
    // 0 and index 2. Passing the result to objectAtIndex returns the same object.
    for (DisplayObjectNode* node = displayHead; node; node = node->next, ++position)
        if (node->object == object)
            return count - 1 - position;
    return -1;
}
