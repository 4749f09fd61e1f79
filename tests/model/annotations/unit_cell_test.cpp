#include <gtest/gtest.h>

#include <QMouseEvent>

#include "model/annotations/unit_cell.h"
#include "identity_owner.h"

namespace {

// A cell on a 10 x 10 base whose c vector (the owner's block depth long)
// points along model z, which the permuted owner shows along screen x.
class UnitCellTest : public ::testing::Test
{
protected:
    void SetUp() override { owner.permuted = true; }

    void build(TUnitCell& cell, double depth)
    {
        cell.origin = Vector3(0, 0, 0);
        cell.cornerA = Vector3(10, 0, 0);
        cell.cornerB = Vector3(0, 10, 0);
        cell.cornerC = Vector3(0, 0, depth);
        cell.buildCellVolume();
    }

    static bool moveMouse(TUnitCell& cell, QPoint at)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        return cell.mouseMove(&e, 0);
    }

    IdentityOwner owner{-10.0f, 30.0f, 40.0f};
};

TEST_F(UnitCellTest, BuildingMakesCIntoTheEndPointOfTheAxis)
{
    TUnitCell cell(&owner);
    EXPECT_EQ(cell.typeTag(), kObjectKindUnitCell);
    EXPECT_STREQ(cell.info->name, "Defined 3D Unit Cell");
    EXPECT_EQ(cell.grabbedArrow, -1);
    build(cell, 40.0);
    EXPECT_FLOAT_EQ(cell.lengthA, 10.0f);
    EXPECT_FLOAT_EQ(cell.lengthC, 40.0f);
    EXPECT_DOUBLE_EQ(cell.cornerC.z, 40.0);
    EXPECT_TRUE(cell.isSelected());
    EXPECT_TRUE(cell.creationFinished);
    // Front face 0-3 at the end of c, the base 4-7 behind it.
    EXPECT_DOUBLE_EQ(cell.modelBox->pointAt(3).z, 40.0);
    EXPECT_DOUBLE_EQ(cell.modelBox->pointAt(7).z, 0.0);
    // Arrows 2.5 angstrom out of each end face, in screen pixels.
    EXPECT_DOUBLE_EQ(cell.frontArrowTail.x, 40.0);
    EXPECT_DOUBLE_EQ(cell.frontArrow.end.x, 42.5);
    EXPECT_DOUBLE_EQ(cell.backArrow.end.x, -2.5);
}

TEST_F(UnitCellTest, DraggingTheFrontArrowOutwardGrowsTheCell)
{
    TUnitCell cell(&owner);
    build(cell, 40.0);
    ASSERT_TRUE(cell.contains(QPoint(40, 5))); // the front arrow's tail
    EXPECT_EQ(cell.grabbedHandle, 3);
    EXPECT_EQ(cell.grabbedArrow, 0);
    EXPECT_TRUE(moveMouse(cell, QPoint(50, 9)));
    EXPECT_FLOAT_EQ(cell.lengthC, 50.0f);
    EXPECT_DOUBLE_EQ(cell.cornerC.z, 50.0);
    EXPECT_DOUBLE_EQ(cell.origin.z, 0.0);
    EXPECT_DOUBLE_EQ(cell.frontArrowTail.x, 50.0);

    // The back arrow moves the base: origin, a and b slide along the axis.
    ASSERT_TRUE(cell.contains(QPoint(0, 5)));
    EXPECT_EQ(cell.grabbedHandle, 7);
    moveMouse(cell, QPoint(-6, 5));
    EXPECT_DOUBLE_EQ(cell.origin.z, -6.0);
    EXPECT_DOUBLE_EQ(cell.cornerA.z, -6.0);
    EXPECT_FLOAT_EQ(cell.lengthC, 56.0f);
}

TEST_F(UnitCellTest, ShortAxesEdgesAndFlatCells)
{
    // Tails 20 pixels apart: the axis counts as seen end-on.
    TUnitCell shortCell(&owner);
    build(shortCell, 20.0);
    ASSERT_TRUE(shortCell.contains(QPoint(20, 5)));
    moveMouse(shortCell, QPoint(40, 5));
    EXPECT_FLOAT_EQ(shortCell.lengthC, 20.0f);

    // A press on a box edge selects the cell, but a drag does not move it.
    TUnitCell cell(&owner);
    build(cell, 40.0);
    cell.setSelected(false);
    ASSERT_TRUE(cell.contains(QPoint(20, 2))); // 2 pixels from the edge along screen y = 0
    EXPECT_EQ(cell.grabbedHandle, 1);
    EXPECT_TRUE(cell.isSelected());
    EXPECT_FALSE(moveMouse(cell, QPoint(30, 30)));
    EXPECT_DOUBLE_EQ(cell.modelBox->pointAt(0).y, 10.0);
    EXPECT_FALSE(cell.contains(QPoint(20, 50)));

    // Coinciding face centres leave no axis: no arrows are placed.
    TUnitCell flat(&owner);
    build(flat, 0.0);
    EXPECT_DOUBLE_EQ(flat.frontArrow.end.x, 0.0);
    EXPECT_DOUBLE_EQ(flat.frontArrow.start.x, 0.0);
    EXPECT_EQ(flat.frontHandle.right, 0);
}

} // namespace
