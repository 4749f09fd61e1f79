/*
 * Runs the same ownership, order and lookup tests on TObjectList and TDisplayObjectList, then
 * checks the links that the second one exposes. Adding an object sets its ownerList; removing it
 * unlinks it and deletes it if ownedByList is set. An object deleted from outside takes itself out
 * of its list, so list and object must not both act on the same node. CountedObject makes this
 * visible by counting destructor calls in a variable of the test.
 */
#include <gtest/gtest.h>

#include "core/object.h"
#include "core/object_list.h"

#include <QRect>
#include <memory>

namespace {

// Counts its own destructions so that double deletes and leaks show.
class CountedObject : public TObject
{
public:
    // The default is an object that the list deletes. Its rectangle is stored in the inherited
    // bounds, which the hit test relies on.
    explicit CountedObject(int* deaths, bool owned = true, QRect rect = QRect())
        : deaths(deaths)
    {
        ownedByList = owned;
        bounds = rect;
    }
    ~CountedObject() override { ++*deaths; }
    // Borrowed from the test and written in the destructor, so the counter has to be declared
    // before the list that deletes the objects.
    int* deaths;
};

// An empty fixture: its type parameter just selects the list class, and tests read it as
// TypeParam.
template <typename List>
class ObjectListTest : public ::testing::Test
{
};

using ListTypes = ::testing::Types<TObjectList, TDisplayObjectList>;
// Instantiates each TYPED_TEST below once per list type, so both classes have to offer the same
// interface.
TYPED_TEST_SUITE(ObjectListTest, ListTypes);

} // namespace

TYPED_TEST(ObjectListTest, IndexBasesAndOrder)
{
    int deaths = 0;
    TypeParam list;
    auto* a = new CountedObject(&deaths);
    auto* b = new CountedObject(&deaths);
    auto* c = new CountedObject(&deaths);
    for (TObject* o : {static_cast<TObject*>(a), static_cast<TObject*>(b), static_cast<TObject*>(c)})
        list.add(o);
    EXPECT_EQ(a->ownerList, &list);

    EXPECT_EQ(list.objectAtIndex(0), a); // counted from the oldest
    EXPECT_EQ(list.objectAtIndex(2), c);
    // An index outside 0 to count - 1 gives null, on either side.
    EXPECT_EQ(list.objectAtIndex(3), nullptr);
    EXPECT_EQ(list.objectAtIndex(-1), nullptr);
    EXPECT_EQ(list.nthOfType(kObjectKindObject, 0), c); // counted from the newest
    EXPECT_EQ(list.nthOfType(kObjectKindObject, 2), a);
    EXPECT_EQ(list.nthOfType(kObjectKindObject, 3), nullptr);
    EXPECT_EQ(list.countOfType(kObjectKindObject), 3);
    EXPECT_EQ(list.countOfType(kObjectKindLine), 0);

    list.removeAt(3); // out of range: nothing
    EXPECT_EQ(list.count, 3);
    list.removeAt(0); // the newest
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(list.contains(c));
    EXPECT_EQ(list.count, 2);

    list.add(a); // already held: not a second node
    EXPECT_EQ(list.count, 2);
}

TYPED_TEST(ObjectListTest, OwnershipOnRemovalAndDestruction)
{
    int deaths = 0;
    // Owned by the unique_ptr outside the block, so it outlives the list and can be inspected
    // after the list is gone.
    auto crystalLike = std::make_unique<CountedObject>(&deaths, false);
    {
        TypeParam list;
        auto* owned = new CountedObject(&deaths);
        auto* kept = new CountedObject(&deaths);
        list.add(owned);
        list.add(kept);
        list.add(crystalLike.get());

        list.remove(crystalLike.get()); // not owned: only unlinked
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(crystalLike->ownerList, nullptr);

        list.remove(owned);
        EXPECT_EQ(deaths, 1);
        // The object is already deleted, so the list can go by its address alone.
        list.remove(owned); // absent now: nothing
        EXPECT_EQ(list.count, 1);

        // Added again so that the list's destructor also meets an object it must not delete.
        list.add(crystalLike.get());
    } // the list deletes what it owns, and only that
    // The two deaths are owned and kept. The ownerList of the survivor is cleared, which keeps its
    // own destructor from reaching into the destroyed list.
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(crystalLike->ownerList, nullptr);
}

TYPED_TEST(ObjectListTest, DeletedObjectLeavesItsListOnce)
{
    int deaths = 0;
    TypeParam list;
    auto* first = new CountedObject(&deaths);
    auto* doomed = new CountedObject(&deaths);
    list.add(first);
    list.add(doomed);
    // Deletes the object directly, not through the list. Its destructor has to unlink it, or
    // deleteAll below would delete it a second time.
    delete doomed;
    EXPECT_EQ(list.count, 1);
    EXPECT_EQ(list.objectAtIndex(0), first);
    list.deleteAll();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.objectAtIndex(0), nullptr);
}

TYPED_TEST(ObjectListTest, HitTestFindsTheNewestAndSelectionHelpers)
{
    int deaths = 0;
    TypeParam list;
    auto* below = new CountedObject(&deaths, true, QRect(0, 0, 20, 20));
    auto* above = new CountedObject(&deaths, true, QRect(10, 10, 20, 20));
    list.add(below);
    list.add(above);
    // The point (15, 15) lies in both rectangles and the newer object wins; (5, 5) lies only in
    // the older one.
    EXPECT_EQ(list.objectAt(QPoint(15, 15)), above);
    EXPECT_EQ(list.objectAt(QPoint(5, 5)), below);
    EXPECT_EQ(list.objectAt(QPoint(50, 50)), nullptr);

    below->setSelected(true);
    above->setSelected(true);
    // With both selected, the search also starts from the newest.
    EXPECT_EQ(list.firstSelected(), above);
    list.deselectAll();
    EXPECT_EQ(list.firstSelected(), nullptr);
}

TEST(DisplayObjectList, RemovingTheMiddleKeepsBothLinksAndDrawingOrder)
{
    int deaths = 0;
    TDisplayObjectList list;
    auto* a = new CountedObject(&deaths);
    auto* b = new CountedObject(&deaths);
    auto* c = new CountedObject(&deaths);
    list.add(a);
    list.add(b);
    list.add(c);
    // indexOf counts from the oldest, like objectAtIndex, and returns -1 for an object that is not
    // held.
    EXPECT_EQ(list.indexOf(c), 2);
    EXPECT_EQ(list.indexOf(a), 0);

    list.remove(b);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(list.indexOf(b), -1);
    // The head is the newest object. The assertions stop the test before a wrong link is followed.
    ASSERT_EQ(list.displayHead->object, c);
    ASSERT_EQ(list.displayHead->next->object, a);
    // After the middle node is gone, the forward link from c to a and the backward link from a to
    // c both have to be rejoined.
    EXPECT_EQ(list.displayHead->next->previous, list.displayHead);
    EXPECT_EQ(list.displayHead->next->next, nullptr);
    EXPECT_EQ(list.displayTail->object, a);

    // Drawing order: oldest first, so the newest ends on top.
    EXPECT_EQ(list.objectAtIndex(0), a);
    EXPECT_EQ(list.objectAtIndex(1), c);
}
