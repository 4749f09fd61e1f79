#pragma once

// Owning lists of TObjects. New objects go to the head, so a walk from the
// head meets the newest first. A list deletes every object that answers true
// to TObject::isOwnedByList when it lets go of it (removal, deleteAll,
// destruction); other objects are only unlinked. An object deleted while
// still in a list takes itself out of it.
//
// Two index bases: removeAt and nthOfType count from the newest end,
// objectAtIndex and indexOf from the oldest end (0 = the first added).

#include <QPoint>
#include <cstdint>

class TObject;

struct ObjectListNode {
    TObject* object;
    ObjectListNode* next; // toward older nodes
};

class TObjectList
{
public:
    TObjectList() = default;
    // Releases every node from the head: deletes the objects it owns.
    virtual ~TObjectList();
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    virtual int countOfType(int kind);
    // At the head; the object's ownerList becomes this list. Adding an object
    // this list already holds does nothing.
    virtual void add(TObject* object);
    // Index counted from the newest (0); nothing out of range.
    virtual void removeAt(int index);
    // Unlinks the object and deletes it when owned; nothing when absent.
    virtual void remove(TObject* object);
    // The newest object containing the point, or null.
    virtual TObject* objectAt(const QPoint& point);
    // Index counted from the oldest (0); null out of range.
    virtual TObject* objectAtIndex(int index);
    // The n-th (from 0) object of the kind, newest first, or null.
    virtual TObject* nthOfType(int kind, int n);
    virtual bool contains(const TObject* object);
    // Takes the object out without deleting it and clears its ownerList;
    // nothing when absent. An object being destroyed uses this.
    virtual void detach(TObject* object);

    virtual void deselectAll();
    // The newest selected object, or null.
    virtual TObject* firstSelected();
    // Releases every node as the destructor does; the list stays usable.
    virtual void deleteAll();

    std::int16_t count = 0;
    ObjectListNode* head = nullptr; // the newest node

protected:
    // Clears the object's ownerList (when it is this list) and deletes the
    // object when the list owns it. The node must already be unlinked.
    void release(TObject* object);
};

struct DisplayObjectNode {
    TObject* object;
    DisplayObjectNode* previous; // toward newer nodes; null at the head
    DisplayObjectNode* next;     // toward older nodes; null at the tail
};

// The objects shown in a window or drawing area, in a doubly linked chain.
// Paint by objectAtIndex from 0 to count - 1 (or from displayTail along
// previous) so the newest is drawn on top; objectAt and firstSelected search
// from the newest, so the object drawn on top is found first.
class TDisplayObjectList : public TObjectList
{
public:
    TDisplayObjectList() = default;
    ~TDisplayObjectList() override;

    int countOfType(int kind) override;
    void add(TObject* object) override;
    void removeAt(int index) override;
    void remove(TObject* object) override;
    TObject* objectAt(const QPoint& point) override;
    TObject* objectAtIndex(int index) override;
    TObject* nthOfType(int kind, int n) override;
    bool contains(const TObject* object) override;
    void detach(TObject* object) override;

    void deselectAll() override;
    // The topmost selected object, or null.
    TObject* firstSelected() override;
    void deleteAll() override;
    // Counted from the oldest, as objectAtIndex; -1 when absent.
    int indexOf(const TObject* object);

    DisplayObjectNode* displayHead = nullptr; // the newest node
    DisplayObjectNode* displayTail = nullptr; // the oldest node

private:
    DisplayObjectNode* findNode(const TObject* object) const;
    void unlink(DisplayObjectNode* node);
};
