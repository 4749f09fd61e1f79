/*
 * Checks the ellipsoid selection from the creation box through completion, turning, hit tests,
 * containment and resizing to building one from a finished oval. Screen and model coordinates
 * coincide in these tests, so the expected numbers can be worked out by hand. After completion the
 * volume's points 0 to 5 are the axis ends: left, top, right, bottom, far depth, near depth;
 * before it they are corners of the creation box. The edge drags here follow a hitTestHandle call,
 * which picks the axis end to pull.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "model/annotations/3d_ellipsoid_selection.h"
#include "model/annotations/oval_selection.h"
#include "core/numeric.h"
#include "identity_owner.h"

namespace {

// The tolerance suits points worked out from whole numbers; axis lengths after a turn are compared
// to 1e-4 instead.
void expectPoint(const Vector3& p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

class EllipsoidSelectionTest : public ::testing::Test
{
protected:
    // Drawn from (100, 100) to the corner over a slab 21 units deep, completed:
    // axis ends at x 100 and 160, y 100 and 140 (for the default corner) and
    // depth -10 and 10 about the centre.
    std::unique_ptr<T3DEllipsoidSelection> completedFrom(QPoint corner)
    {
        auto e = std::make_unique<T3DEllipsoidSelection>(QPoint(100, 100), &owner);
        e->dragCorner(DoublePoint{double(corner.x()), double(corner.y())}, Qt::NoModifier);
        e->setCompleted(true);
        return e;
    }

    QImage render(T3DSelection& s)
    {
        QImage image(240, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        s.draw(&painter);
        return image;
    }

    static int pixelsOf(const QImage& image, QRgb colour)
    {
        // Only an exact match adds 1, so blended edge pixels do not count. Both sides of the
        // comparison are opaque colours.
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == colour;
        return count;
    }

    // The range is 21 deep, and half of it is rounded down to 10: the completed depths run from
    // -10 to 10, while the middle of the range is 0.5. The third value, 20, is the block depth
    // used for finished ovals.
    IdentityOwner owner{-10.0f, 11.0f, 20.0f};
};

TEST_F(EllipsoidSelectionTest, CreationBoxAndCompletion)
{
    T3DEllipsoidSelection e(QPoint(100, 100), &owner);
    EXPECT_EQ(e.typeTag(), kObjectKind3DEllipsoidSelection);
    EXPECT_EQ(e.grabbedHandle, 2);
    EXPECT_DOUBLE_EQ(e.anchor.z, 0.5); // the middle of the depth range
    e.dragCorner(DoublePoint{160, 140}, Qt::NoModifier);
    // Before completion: one ellipse in the box, no handles even when selected.
    e.setSelected(true);
    const QImage drawing = render(e);
    EXPECT_EQ(pixelsOf(drawing, qRgb(0, 255, 0)), 0);
    EXPECT_GT(pixelsOf(drawing, qRgb(255, 0, 0)), 100);

    e.setCompleted(true);
    EXPECT_TRUE(e.creationFinished);
    expectPoint(e.modelVolume->pointAt(0), 100, 120, 0);
    expectPoint(e.modelVolume->pointAt(1), 130, 100, 0);
    expectPoint(e.modelVolume->pointAt(2), 160, 120, 0);
    expectPoint(e.modelVolume->pointAt(3), 130, 140, 0);
    expectPoint(e.modelVolume->pointAt(4), 130, 120, 10);
    expectPoint(e.modelVolume->pointAt(5), 130, 120, -10);
    EXPECT_FLOAT_EQ(e.semiAxes[0], 30.0f);
    EXPECT_FLOAT_EQ(e.semiAxes[1], 20.0f);
    EXPECT_FLOAT_EQ(e.semiAxes[2], 10.0f);
    EXPECT_GT(pixelsOf(render(e), qRgb(0, 255, 0)), 0);
}

TEST_F(EllipsoidSelectionTest, CreationDepthsWithAndWithoutShift)
{
    // The three slabs share the centre depth 19. With Shift the longer side, 30, becomes height
    // and depth too: 19 - 15 = 4 to 19 + 15 = 34. Without it -12 to 50 is kept whole, and -11 to
    // 50 ends at -11 + 2 * 30 = 49.
    const struct {
        float front, back;
        Qt::KeyboardModifiers modifiers;
        double width, height, z0, z1;
    } cases[] = {
        {-12, 50, Qt::ShiftModifier, 30, 30, 4, 34},
        {-12, 50, Qt::NoModifier, 30, 10, -12, 50},
        {-11, 50, Qt::NoModifier, 30, 10, -11, 49}, // depth 61 halves to 30
    };
    for (const auto& c : cases) {
        IdentityOwner slab(c.front, c.back);
        T3DEllipsoidSelection e(QPoint(0, 0), &slab);
        e.dragCorner(DoublePoint{30, 10}, c.modifiers);
        expectPoint(e.screenVolume->pointAt(2), c.width, c.height, c.z0);
        EXPECT_DOUBLE_EQ(e.screenVolume->pointAt(4).z, c.z1);
        EXPECT_DOUBLE_EQ(e.screenCentre.z, 19.0);
        expectPoint(e.modelVolume->pointAt(2), c.width, c.height, c.z0);
    }
}

TEST_F(EllipsoidSelectionTest, RotationKeepsTurnsUpTo360)
{
    const double quarter = gPi / 2, twenty = 20.0 * gPi / 180.0;
    // 350 + 20 passes 360 and wraps to 10, but 270 + 90 stays at exactly 360 instead of becoming
    // 0; the negative side mirrors this.
    const struct {
        float before;
        double turn;
        float after;
    } cases[] = {{350.0f, twenty, 10.0f}, {270.0f, quarter, 360.0f}, {-270.0f, -quarter, -360.0f}};
    for (const auto& c : cases) {
        auto e = completedFrom(QPoint(160, 140));
        // Only the number is set; the points stay unturned. With the anchor at angle 0 from the
        // centre (130, 120), the cursor's angle is the whole turn added to it.
        e->rotation = c.before;
        e->anchor = Vector3(160, 120, 0);
        e->rotateAxes(DoublePoint{130 + 30 * std::cos(c.turn), 120 + 30 * std::sin(c.turn)});
        EXPECT_NEAR(e->rotation, c.after, 1e-3) << c.before;
        // The axes keep their lengths.
        EXPECT_NEAR(vectorLength(e->modelVolume->pointAt(2) - e->centre), 30.0, 1e-4);
        EXPECT_NEAR(vectorLength(e->modelVolume->pointAt(1) - e->centre), 20.0, 1e-4);
    }
    // Equal in-plane radii cannot be turned: Alt changes nothing.
    auto round = completedFrom(QPoint(160, 160));
    ASSERT_EQ(round->semiAxes[0], round->semiAxes[1]);
    ASSERT_TRUE(round->hitTestHandle(DoublePoint{160, 130}, true));
    const Vector3 anchorBefore = round->anchor, dragBefore = round->dragPoint;
    round->dragEdge(DoublePoint{170, 150}, Qt::AltModifier);
    round->dragCorner(DoublePoint{170, 150}, Qt::AltModifier);
    expectPoint(round->modelVolume->pointAt(2), 160, 130, 0);
    EXPECT_DOUBLE_EQ(round->anchor.x, anchorBefore.x);
    EXPECT_DOUBLE_EQ(round->dragPoint.y, dragBefore.y);
    EXPECT_FLOAT_EQ(round->rotation, 0.0f);
}

TEST_F(EllipsoidSelectionTest, HitTestSquaresThenRings)
{
    auto e = completedFrom(QPoint(160, 140));
    e->setSelected(false);
    // A ring point at 60 degrees and the ellipse's outward normal there.
    const double t = gPi / 3;
    // Screen y grows downwards, hence the minus: the point is about (145, 102.68).
    const double sx = 130 + 30 * std::cos(t), sy = 120 - 20 * std::sin(t);
    // The normal is the ellipse's gradient times both radii, here about (10, -25.98); dividing by
    // nl makes it one pixel long.
    const double nx = 20 * std::cos(t), ny = -30 * std::sin(t), nl = std::hypot(nx, ny);
    const struct {
        DoublePoint press;
        int part, code;
    } cases[] = {
        {{160, 120}, 3, 5},                                  // point 2
        {{130, 100}, 0, 3},                                  // point 1, before anything else
        {{sx + 5 * nx / nl, sy + 5 * ny / nl}, -1, 1},       // 5 pixels off the ring: a move
        {{sx + 5.2 * nx / nl, sy + 5.2 * ny / nl}, -1, 0},   // 5.2 pixels: nothing
        {{115, 110}, -1, 0},                                 // inside, away from the rings
    };
    for (const auto& c : cases) {
        const bool hit = e->hitTestHandle(c.press, true);
        EXPECT_EQ(hit, c.code != 0) << c.press.x << "," << c.press.y;
        // The part is -1 for a ring hit and for a miss alike; only the code, 1 or 0, tells them
        // apart.
        EXPECT_EQ(e->grabbedPart, c.part) << c.press.x << "," << c.press.y;
        EXPECT_EQ(e->grabbedHandle, c.code) << c.press.x << "," << c.press.y;
    }
    EXPECT_FALSE(e->isSelected()); // hit tests leave the selection state alone
    // A handle arms a drag from the axis end; point 5 (in front) only the drag point.
    ASSERT_TRUE(e->hitTestHandle(DoublePoint{160, 120}, true));
    expectPoint(e->anchor, 160, 120, 0);
}

TEST_F(EllipsoidSelectionTest, ContainmentIncludesTheSurface)
{
    auto e = completedFrom(QPoint(160, 140));
    // By the ellipsoid equation (145, 110, 4) gives 0.25 + 0.25 + 0.16 = 0.66, inside; (155, 135,
    // 0) gives about 0.694 + 0.563 = 1.257, outside though within the bounding box. An axis end
    // gives exactly 1 and counts as inside.
    const struct {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{160, 120, 0}, true},  {{160.01, 120, 0}, false}, {{130, 120, 10}, true}, {{130, 120, 10.5}, false},
        {{145, 110, 4}, true},  {{155, 135, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->contains3D(c.p, false), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_TRUE(e->contains3D(Vector3(130, 120, 0), true));
    // An axis of no length bounds nothing.
    e->modelVolume->setPoint(4, e->centre);
    EXPECT_FALSE(e->contains3D(e->centre, false));
}

TEST_F(EllipsoidSelectionTest, ResizeOneSidedSymmetricAndEqualRadii)
{
    struct Expected {
        int point;
        double x;
    };
    // Point 2 goes from 160 to 170. Without modifiers point 0 stays at 100 and the centre moves to
    // (100 + 170) / 2 = 135, taking the other ends along. With Alt and Shift the centre stays at
    // 130 and point 0 mirrors the pull to 90.
    const struct {
        Qt::KeyboardModifiers modifiers;
        Expected points[6];
    } cases[] = {
        {Qt::NoModifier, {{0, 100}, {1, 135}, {2, 170}, {3, 135}, {4, 135}, {5, 135}}},
        {Qt::AltModifier | Qt::ShiftModifier, {{0, 90}, {1, 130}, {2, 170}, {3, 130}, {4, 130}, {5, 130}}},
    };
    for (const auto& c : cases) {
        auto e = completedFrom(QPoint(160, 140));
        ASSERT_TRUE(e->hitTestHandle(DoublePoint{160, 120}, true)); // handle 3 on point 2
        ASSERT_EQ(e->grabbedPart, 3);
        e->dragEdge(DoublePoint{170, 120}, c.modifiers);
        for (const Expected& x : c.points)
            EXPECT_NEAR(e->modelVolume->pointAt(x.point).x, x.x, 1e-9) << x.point;
        EXPECT_NEAR(e->screenVolume->pointAt(2).x, 170.0, 1e-9);
        EXPECT_DOUBLE_EQ(e->dragPoint.x, 170.0);
    }

    // Shift alone: a sphere of the new first radius about the new centre.
    auto e = completedFrom(QPoint(160, 140));
    ASSERT_TRUE(e->hitTestHandle(DoublePoint{160, 120}, true));
    // The pull is one-sided, 100 to 170, so the radius is 35 and the centre 135; the other axes
    // take that radius too, which puts point 1 at 120 - 35 = 85.
    e->dragEdge(DoublePoint{170, 120}, Qt::ShiftModifier);
    for (float r : e->semiAxes)
        EXPECT_FLOAT_EQ(r, 35.0f);
    expectPoint(e->centre, 135, 120, 0);
    expectPoint(e->modelVolume->pointAt(1), 135, 85, 0);
    expectPoint(e->modelVolume->pointAt(4), 135, 120, 35);
    expectPoint(e->modelVolume->pointAt(5), 135, 120, -35);

    // An axis 24 pixels long or shorter on screen does not respond.
    auto thin = completedFrom(QPoint(124, 140));
    // The axis runs from 100 to 124, exactly at the limit. The handle can still be grabbed; only
    // the drag has no effect.
    ASSERT_TRUE(thin->hitTestHandle(DoublePoint{124, 120}, true));
    thin->dragEdge(DoublePoint{140, 120}, Qt::NoModifier);
    EXPECT_NEAR(thin->modelVolume->pointAt(2).x, 124.0, 1e-9);
}

TEST_F(EllipsoidSelectionTest, FromAFinishedOval)
{
    TOvalSelection circle(QPoint(0, 0), static_cast<TWindow*>(nullptr));
    circle.modelCenter = DoublePoint{50, 60};
    circle.radiusX = circle.radiusY = 8.0f;
    T3DEllipsoidSelection sphere(&owner, circle);
    EXPECT_TRUE(sphere.completed);
    // Equal radii give the third axis the same 8. The centre depth is 20 / 2 = 10, so the near
    // corner lies at 10 - 8 = 2; the points are still box corners here, although completed is
    // already true.
    EXPECT_FLOAT_EQ(sphere.semiAxes[2], 8.0f);
    expectPoint(sphere.modelVolume->pointAt(0), 42, 52, 2);

    TOvalSelection oval(QPoint(0, 0), static_cast<TWindow*>(nullptr));
    oval.modelCenter = DoublePoint{50, 60};
    oval.radiusX = 8.0f;
    oval.radiusY = 5.0f;
    T3DEllipsoidSelection flat(&owner, oval);
    EXPECT_FLOAT_EQ(flat.semiAxes[2], 10.0f); // half the block depth
    // This call turns the box corners into axis ends, so the point checks must follow it: point 4
    // lies at 10 + 10 = 20.
    flat.setCompleted(true);
    expectPoint(flat.modelVolume->pointAt(2), 58, 60, 10);
    expectPoint(flat.modelVolume->pointAt(4), 50, 60, 20);
    EXPECT_TRUE(flat.contains3D(Vector3(50, 60, 15), false));
}

} // namespace
