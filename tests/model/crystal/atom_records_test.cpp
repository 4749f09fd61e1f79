/*
 * Exercises the ownership rules of the atom records and of the linked list. The atom tests copy,
 * assign and release records that hold a polyhedron, then change a display atom and look for the
 * change in the unit cell of its owner. The list tests compare returned items with hand-worked
 * positions and read the cursor fields directly, so they depend on the exact order of the calls.
 * An instance counter shows whether the list deleted what it was given.
 */
#include <gtest/gtest.h>

#include "model/crystal/atom_site.h"
#include "model/crystal/crystal_object.h"
#include "model/crystal/linked_list.h"
#include "model/nano/coordination_shape.h"

namespace {

// Counts live instances, to show that list clearing deletes each item once.
struct Counted {
    // Shared by the list tests, so each has to bring it back to 0; an item left over would upset
    // the counts in the next one.
    static int alive;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

} // namespace

TEST(AtomRecords, CopiesNeverSharePolyhedra)
{
    // Run under the sanitizer build: a shared or leaked polyhedron shows up there.
    auto* source = new AtomSite;
    source->x = 0.25;
    source->setLabelSuffix("a1");
    source->shape = new TCoordinationShape(nullptr);

    AtomSite copied(*source);
    EXPECT_EQ(copied.shape, nullptr);
    EXPECT_DOUBLE_EQ(copied.x, 0.25);
    EXPECT_STREQ(copied.labelSuffix, "a1");

    AtomSite assigned;
    assigned = *source;
    EXPECT_EQ(assigned.shape, nullptr);
    EXPECT_NE(source->shape, nullptr);

    DisplayAtom shown;
    shown.atom.shape = new TCoordinationShape(nullptr);
    DisplayAtom shownCopy(shown);
    EXPECT_EQ(shownCopy.atom.shape, nullptr);
    DisplayAtom shownAssigned;
    shownAssigned = shown;
    EXPECT_EQ(shownAssigned.atom.shape, nullptr);

    AtomSiteArray array(3);
    // The shape is attached after the assignment because assigning a record does not bring one
    // along.
    array.items[1] = *source;
    array.items[1].shape = new TCoordinationShape(nullptr);
    array.release();
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.items, nullptr);

    delete source; // deletes its polyhedron exactly once
}

TEST(AtomRecords, DisplayAtomChangesReachTheUnitCellAtom)
{
    TCrystalObject object;
    object.cellAtoms = new AtomSite[3];
    object.cellAtomCapacity = 3;

    DisplayAtom d;
    d.owner = &object;
    // The middle atom is used so that a write ignoring the index would land on atom 0, which is
    // checked to be still normal.
    d.cellAtomIndex = 1;
    d.setState(kAtomSelected);
    EXPECT_EQ(d.state, kAtomSelected);
    EXPECT_EQ(d.atom.state, kAtomSelected);
    EXPECT_EQ(object.cellAtoms[1].state, kAtomSelected);
    EXPECT_EQ(object.cellAtoms[0].state, kAtomNormal);
    d.setColor(kGreenColor);
    EXPECT_EQ(object.cellAtoms[1].color, kGreenColor);
    EXPECT_EQ(d.atom.color, kGreenColor);

    // Without owner, or with a negative index, only the record changes.
    DisplayAtom loose;
    loose.cellAtomIndex = 1;
    loose.setState(kAtomRemoved);
    DisplayAtom unattached;
    unattached.owner = &object;
    unattached.cellAtomIndex = -1;
    unattached.setState(kAtomRemoved);
    unattached.setColor(kBlueColor);
    EXPECT_EQ(loose.atom.state, kAtomRemoved);
    EXPECT_EQ(unattached.atom.color, kBlueColor);
    // No earlier step removed a cell atom, so this state anywhere in the array could only have
    // come from the two detached records.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(object.cellAtoms[i].state, kAtomRemoved);
    EXPECT_EQ(object.cellAtoms[1].color, kGreenColor);
}

TEST(LinkedList, CursorWalksAndResets)
{
    TLinkedList<Counted> list;
    EXPECT_EQ(list.at(0), nullptr);
    for (int i = 0; i < 4; ++i)
        list.append(new Counted(i));
    EXPECT_EQ(Counted::alive, 4);

    for (int i = 0; i < 4; ++i) {
        Counted* item = list.at(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->value, i);
    }
    // In-order walk: the cursor points after the item returned last.
    EXPECT_EQ(list.at(0)->value, 0);
    EXPECT_EQ(list.cursorIndex, 1);
    EXPECT_EQ(list.at(1)->value, 1);
    EXPECT_EQ(list.cursorIndex, 2);
    // Skips index 2, where the cursor stands, so the lookup has to step forward before it returns
    // the last item.
    EXPECT_EQ(list.at(3)->value, 3);
    EXPECT_EQ(list.cursor, list.first); // wrapped after the last
    EXPECT_EQ(list.cursorIndex, 0);

    // Leaves the cursor on index 3, away from the start, so that the reset by the failing lookup
    // can be seen.
    list.at(2);
    EXPECT_EQ(list.at(4), nullptr); // out of range resets the cursor
    EXPECT_EQ(list.cursor, list.first);
    EXPECT_EQ(list.at(-1), nullptr);

    // Moves the cursor to index 2 first; otherwise the reset by the append would not show.
    list.at(1);
    list.append(new Counted(4)); // an append restarts the cached position
    EXPECT_EQ(list.cursorIndex, 0);
    EXPECT_EQ(list.cursor, list.first);

    // Of the values 0 to 4 this deletes 0, so value 1 moves to index 0 and value 4 to index 3,
    // with four instances left alive.
    EXPECT_TRUE(list.removeAt(0));
    EXPECT_FALSE(list.removeAt(9));
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.at(0)->value, 1);
    EXPECT_EQ(list.at(3)->value, 4);
    EXPECT_EQ(Counted::alive, 4);

    list.clear();
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);

    // A count without nodes is repaired, not followed.
    list.count = 3;
    // Index 0 lies within the false count of 3, so a range check alone would let it through to the
    // null first node.
    EXPECT_EQ(list.at(0), nullptr);
    EXPECT_EQ(list.count, 0);
}

TEST(LinkedList, InsertAfterPlacesItemsAndKeepsBothDirectionsLinked)
{
    TLinkedList<Counted> list;
    // The list grows as 1; 1 3; 1 2 3; 0 1 2 3; 0 1 2 3 4.
    list.insertAfter(-1, new Counted(1)); // empty: the only item
    list.insertAfter(0, new Counted(3));  // after the last: appended
    list.insertAfter(0, new Counted(2));  // in the middle
    list.insertAfter(-1, new Counted(0)); // before the first
    list.insertAfter(9, new Counted(4));  // beyond the end: appended
    ASSERT_EQ(list.count, 5);
    int expected = 0;
    for (auto* node = list.first; node; node = node->next)
        EXPECT_EQ(node->item->value, expected++);
    // Counts down from the 5 left by the forward walk, so the last node must hold 4.
    for (auto* node = list.last; node; node = node->previous)
        EXPECT_EQ(node->item->value, --expected);
    EXPECT_EQ(list.at(2)->value, 2);
    list.clear();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(LinkedList, PointerHeldListsToleratesAbsentLists)
{
    TLinkedList<Counted>* list = nullptr;
    auto* orphan = new Counted(7);
    // A refused append does not take the item over, so the caller still has to delete it.
    EXPECT_FALSE(listAppend(&list, orphan));
    delete orphan;
    EXPECT_EQ(listItemAt(&list, 0), nullptr);
    EXPECT_EQ(listCount(&list), 0);
    listRemoveAt(&list, 0);

    listCreate(&list);
    EXPECT_TRUE(listAppend(&list, new Counted(1)));
    EXPECT_TRUE(listAppend(&list, new Counted(2)));
    EXPECT_EQ(listItemAt(&list, 1)->value, 2);
    EXPECT_EQ(listItemAt(&list, 2), nullptr);
    listRemoveAt(&list, 5);
    EXPECT_EQ(listCount(&list), 2);
    // Deletes both items but leaves a usable empty list, as the append below relies on.
    listRecreate(&list);
    EXPECT_EQ(listCount(&list), 0);
    EXPECT_EQ(Counted::alive, 0);
    listAppend(&list, new Counted(3));
    listDelete(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Counted::alive, 0);
}
