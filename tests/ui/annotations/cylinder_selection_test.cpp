#include <gtest/gtest.h>

#include <memory>

#include "model/annotations/3d_oval_selection.h"
#include "model/annotations/oval_selection.h"
#include "identity_owner.h"

namespace {

void expectPoint(const Vector3& p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
    EXPECT_NEAR(p.z, z, 1e-4);
}

class CylinderSelectionTest : public ::testing::Test
{
protected:
    // A 60 x 40 creation box at (100, 100) through a slab 30 units deep, completed.
    std::unique_ptr<T3DOvalSelection> completedCylinder()
    {
        auto c = std::make_unique<T3DOvalSelection>(QPoint(100, 100), &owner);
        c->dragCorner(DoublePoint{160, 140}, Qt::NoModifier);
        c->setCompleted(true);
        return c;
    }

    IdentityOwner owner{-15.0f, 15.0f, 30.0f};
};

TEST_F(CylinderSelectionTest, CompletionPlacesTwoRings)
{
    auto c = completedCylinder();
    EXPECT_EQ(c->typeTag(), kObjectKind3DOvalSelection);
    EXPECT_TRUE(c->completed);
    EXPECT_TRUE(c->isSelected());
    expectPoint(c->modelVolume->pointAt(0), 100, 120, -15);
    expectPoint(c->modelVolume->pointAt(1), 130, 100, -15);
    expectPoint(c->modelVolume->pointAt(2), 160, 120, -15);
    expectPoint(c->modelVolume->pointAt(3), 130, 140, -15);
    expectPoint(c->modelVolume->pointAt(6), 160, 120, 15);
    EXPECT_FLOAT_EQ(c->radiusX, 30.0f);
    EXPECT_FLOAT_EQ(c->radiusY, 20.0f);
    EXPECT_FLOAT_EQ(c->length, 30.0f);

    // Shift squares the section only, from its smallest corner.
    T3DOvalSelection square(QPoint(0, 0), &owner);
    square.dragCorner(DoublePoint{-25, 10}, Qt::ShiftModifier);
    expectPoint(square.screenVolume->pointAt(0), -25, 0, -15);
    expectPoint(square.screenVolume->pointAt(2), 0, 25, -15);
    expectPoint(square.screenVolume->pointAt(6), 0, 25, 15);
    EXPECT_DOUBLE_EQ(square.screenCentre.z, 0.0);

    // No width on screen: no handle squares.
    T3DOvalSelection line(QPoint(100, 100), &owner);
    for (const IntRect& h : line.handles)
        EXPECT_EQ(h.right - h.left, 0);
}

TEST_F(CylinderSelectionTest, ContainmentBetweenTheEnds)
{
    auto c = completedCylinder();
    const struct {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{130, 120, 0}, true},  {{130, 120, 20}, false}, {{130, 120, -16}, false}, {{160, 120, 0}, true},
        {{160.5, 120, 0}, false}, {{130, 100, 14}, true}, {{155, 135, 0}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c->contains3D(k.p, false), k.inside) << k.p.x << "," << k.p.y << "," << k.p.z;

    // Both ends at one depth: no axis, nothing inside.
    IdentityOwner flat(0.0f, 0.0f);
    T3DOvalSelection thin(QPoint(100, 100), &flat);
    thin.dragCorner(DoublePoint{160, 140}, Qt::NoModifier);
    thin.setCompleted(true);
    EXPECT_FALSE(thin.contains3D(Vector3(130, 120, 0), false));
}

TEST_F(CylinderSelectionTest, HandleDragsChangeSectionOrLength)
{
    // Turn the view so that the cylinder's axis (model z) runs along screen x.
    auto c = completedCylinder();
    owner.permuted = true;
    c->placeHandles();
    ASSERT_TRUE(c->hitTestHandle(DoublePoint{-15, 100}, true)); // handle 0 on point 1
    ASSERT_EQ(c->grabbedPart, 0);
    c->dragEdge(DoublePoint{-25, 100}, Qt::NoModifier); // along the axis
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->modelVolume->pointAt(i).z, -25.0, 1e-4) << i;
    EXPECT_NEAR(c->modelVolume->pointAt(5).z, 15.0, 1e-4);
    EXPECT_FLOAT_EQ(c->length, 40.0f);
    // Equal pulls across and along the axis change the length.
    c->dragEdge(DoublePoint{-32, 93}, Qt::NoModifier);
    EXPECT_NEAR(c->length, 47.0f, 1e-4);
    EXPECT_FLOAT_EQ(c->radiusY, 20.0f);

    // Seen along its axis, Shift on a B drag makes the section round.
    owner.permuted = false;
    auto round = completedCylinder();
    ASSERT_TRUE(round->hitTestHandle(DoublePoint{130, 100}, true));
    ASSERT_EQ(round->grabbedPart, 0);
    round->dragEdge(DoublePoint{130, 90}, Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(round->radiusY, 25.0f);
    EXPECT_FLOAT_EQ(round->radiusX, 25.0f);
    EXPECT_FLOAT_EQ(round->length, 30.0f);
    expectPoint(round->modelVolume->pointAt(2), 155, 115, -15);
    expectPoint(round->modelVolume->pointAt(5), 130, 90, 15);
}

TEST_F(CylinderSelectionTest, HitTestsAndTurning)
{
    auto c = completedCylinder();
    c->setSelected(false);
    owner.permuted = true; // the side lines become visible
    c->placeHandles();
    // A side line runs from screen (-15, 120) to (15, 120) (points 0 and 4 lie
    // on it, beneath their squares); press beside it, away from the squares.
    EXPECT_TRUE(c->hitTestHandle(DoublePoint{0, 125}, true));
    EXPECT_EQ(c->grabbedHandle, 1);
    EXPECT_FALSE(c->hitTestHandle(DoublePoint{0, 145.2}, true));
    EXPECT_FALSE(c->isSelected());

    // Alt turns a completed cylinder with unequal radii about its axis.
    owner.permuted = false;
    auto turning = completedCylinder();
    ASSERT_TRUE(turning->hitTestHandle(DoublePoint{160, 120}, true));
    turning->dragEdge(DoublePoint{130, 150}, Qt::AltModifier);
    EXPECT_NEAR(turning->angle, -90.0f, 1e-3);
    EXPECT_NEAR(vectorLength(turning->modelVolume->pointAt(2) - Vector3(130, 120, -15)), 30.0, 1e-4);
    EXPECT_NEAR(turning->modelVolume->pointAt(6).z - turning->modelVolume->pointAt(2).z, 30.0, 1e-9);
    EXPECT_DOUBLE_EQ(turning->anchor.y, 150.0);
}

TEST_F(CylinderSelectionTest, FromAFinishedOvalAndMoves)
{
    TOvalSelection oval(QPoint(0, 0), static_cast<TWindow*>(nullptr));
    oval.modelCenter = DoublePoint{50, 60};
    oval.radiusX = 10.0f;
    oval.radiusY = 4.0f;
    oval.angle = 90.0f;
    T3DOvalSelection c(&owner, oval);
    EXPECT_TRUE(c.completed);
    EXPECT_FLOAT_EQ(c.length, 30.0f);
    c.setCompleted(true);
    // Completing places the rotated rings about the centre, the block depth long.
    expectPoint(c.modelVolume->pointAt(2), 50, 70, 0);
    expectPoint(c.modelVolume->pointAt(6), 50, 70, 30);
    EXPECT_TRUE(c.contains3D(Vector3(50, 68, 15), false));
    EXPECT_FALSE(c.contains3D(Vector3(58, 60, 15), false));

    // A move never changes the depth extent.
    owner.zoom = 4.0;
    auto moved = completedCylinder();
    moved->anchor = Vector3(100, 100, 0);
    const double front = moved->modelVolume->pointAt(0).z;
    moved->dragMove(DoublePoint{140, 104});
    EXPECT_NEAR(moved->modelVolume->pointAt(0).z, front, 1e-9);
    EXPECT_NEAR(moved->modelVolume->pointAt(0).x, 25.0 + 10.0, 1e-9);
}

} // namespace
