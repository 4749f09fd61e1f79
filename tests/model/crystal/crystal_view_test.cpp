/*
 * Checks how a TCrystal's orientation follows the zone axis, drags and the mouse, and how its
 * view, screen and fractional coordinates fit together. The tests call the crystal's own methods
 * and then read the matrices, angles and display records these leave behind, with no redraw or
 * event loop in between. Expected orientations are written out as plain 3 x 3 arrays, and
 * directions are followed through viewMatrix by a small helper. Each test builds its own crystal,
 * so no turn, pan or zoom carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <cmath>
#include <cstring>

#include "model/crystal/crystal.h"
#include "test_crystal_builder.h"

namespace {

// asin(1) is a quarter turn in radians, so a ninetieth of it is one degree: kDegree * 90 gives pi
// / 2.
const double kDegree = std::asin(1.0) / 90.0;

void setCell(TCrystal& crystal, double a, double b, double c, double alpha, double beta, double gamma)
{
    setTestCell(crystal, a, b, c, alpha * kDegree, beta * kDegree, gamma * kDegree);
}

// The view position of a fractional direction (no translation).
Vector3 viewOf(const TCrystal& crystal, const Vector4& f)
{
    // Rows times a column vector, so column j of the matrix is the image of cell axis j; {1, 0, 0}
    // simply picks out the first column.
    const Matrix4& m = crystal.viewMatrix;
    return {m[0][0] * f.x + m[0][1] * f.y + m[0][2] * f.z, m[1][0] * f.x + m[1][1] * f.y + m[1][2] * f.z,
            m[2][0] * f.x + m[2][1] * f.y + m[2][2] * f.z};
}

bool isFinite(const Matrix4& m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(m[i][j]))
                return false;
    return true;
}

// Only the 3 x 3 rotation part is compared. The fourth row and column are covered just where a
// test also calls isFinite.
void expectOrientation(const TCrystal& crystal, const double expected[3][3], double tolerance = 1e-6)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(crystal.orientationMatrix[i][j], expected[i][j], tolerance) << "entry " << i << "," << j;
}

// Hands a move event straight to rotateByMouse, without a button press before it, so the crystal
// has to cope with a first move that has no earlier pointer position.
void mouseMove(TCrystal& crystal, double x, double y, bool shift)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::LeftButton, Qt::LeftButton,
                      shift ? Qt::ShiftModifier : Qt::NoModifier);
    crystal.rotateByMouse(&event);
}

} // namespace

TEST(CrystalView, ZoneAxisPointsAtViewerWithAAlongScreenX)
{
    struct Case {
        const char* cell;
        double a, b, c, alpha, beta, gamma;
        Vector4 uvw;
    };
    // Right-angled cells alone would not show a mix-up of direct and reciprocal axes, as the two
    // are parallel there. The hexagonal, monoclinic and triclinic rows have axes for which they
    // differ.
    const Case cases[] = {
        {"tetragonal", 4, 4, 6, 90, 90, 90, {0, 0, 1}},   {"tetragonal", 4, 4, 6, 90, 90, 90, {0, 0, -1}},
        {"tetragonal", 4, 4, 6, 90, 90, 90, {1, 1, 0}},   {"tetragonal", 4, 4, 6, 90, 90, 90, {1, -1, 2}},
        {"cubic", 4, 4, 4, 90, 90, 90, {1, 0, 0}},        {"cubic", 4, 4, 4, 90, 90, 90, {-1, 0, 0}},
        {"cubic", 4, 4, 4, 90, 90, 90, {1, 1, 1}},        {"hexagonal", 3, 3, 5, 90, 90, 120, {0, 0, 1}},
        {"hexagonal", 3, 3, 5, 90, 90, 120, {2, 1, 0}},   {"monoclinic", 5, 6, 7, 90, 104, 90, {0, 1, 0}},
        {"triclinic", 5, 6, 7, 80, 95, 110, {1, 2, 3}},   {"triclinic", 5, 6, 7, 80, 95, 110, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cell) + " [" + std::to_string(int(k.uvw.x)) + std::to_string(int(k.uvw.y))
                     + std::to_string(int(k.uvw.z)) + "]");
        TCrystal crystal;
        setCell(crystal, k.a, k.b, k.c, k.alpha, k.beta, k.gamma);
        crystal.setZoneAxis(k.uvw);
        ASSERT_TRUE(isFinite(crystal.orientationMatrix));
        const Vector3 v = viewOf(crystal, k.uvw);
        // Dividing by the length makes the tolerance one on direction, whatever the cell edges and
        // the size of the indices.
        const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_NEAR(v.x / length, 0.0, 1e-5);
        EXPECT_NEAR(v.y / length, 0.0, 1e-5);
        EXPECT_GT(v.z, 0.0) << "the zone must point towards the viewer";
        const Vector3 aAxis = viewOf(crystal, {1, 0, 0});
        // For [100] and [-100] the a axis lies along the line of sight and has no direction on the
        // screen, so the test along x is left out there.
        if (std::fabs(aAxis.x) + std::fabs(aAxis.y) > 0.01) {
            EXPECT_NEAR(aAxis.y, 0.0, 1e-4);
            EXPECT_GT(aAxis.x, 0.0);
        }
        Vector4 zone;
        crystal.currentZoneAxis(zone);
        // The zone read back may be any multiple of the one set, so products are compared instead
        // of ratios, which could divide by a zero index. For [1 -1 2] a result of (2, -2, 4)
        // passes: 2 * -1 equals -2 * 1. The dot product below then rejects the opposite direction.
        EXPECT_NEAR(zone.x * k.uvw.y, zone.y * k.uvw.x, 1e-6);
        EXPECT_NEAR(zone.y * k.uvw.z, zone.z * k.uvw.y, 1e-6);
        EXPECT_GT(zone.x * k.uvw.x + zone.y * k.uvw.y + zone.z * k.uvw.z, 0.0);
    }
}

TEST(CrystalView, ZoneAxesAlongPlusAndMinusCOfAnOrthogonalCell)
{
    TCrystal crystal;
    setCell(crystal, 4, 4, 6, 90, 90, 90);
    crystal.setZoneAxis({0, 0, 1});
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    expectOrientation(crystal, identity, 1e-12);

    // Looking down -c turns the crystal over: a stays along x, b and c flip.
    crystal.setZoneAxis({0, 0, -1});
    // Half a turn about x. The determinant stays +1, so the crystal is turned and not mirrored;
    // flipping c alone would give a mirror image.
    const double turned[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    expectOrientation(crystal, turned);

    // A zero direction leaves the crystal unturned.
    crystal.setZoneAxis({0, 0, 0});
    expectOrientation(crystal, identity, 1e-12);
}

TEST(CrystalView, DragTurnsHalfADegreePerPixelAndKeepsAnglesWithinAWholeTurn)
{
    TCrystal crystal;
    // A drag of no distance still has to write the caption, which is read right after it.
    crystal.rotateByDrag(0, 0, false);
    auto* info = dynamic_cast<TCrystalInfo*>(crystal.info);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->text, "Crystal [uvw] = [0.0,0.0,4.0]");

    // 20 pixels at half a degree each make 10 degrees, and a sideways drag turns about the
    // vertical axis only, so the X angle stays at zero.
    crystal.rotateByDrag(20, 0, false);
    const double c = std::cos(10 * kDegree), s = std::sin(10 * kDegree);
    const double aboutY[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    expectOrientation(crystal, aboutY);
    EXPECT_FLOAT_EQ(crystal.rotationAngleY, 10.0f);
    EXPECT_FLOAT_EQ(crystal.rotationAngleX, 0.0f);

    struct Case {
        float start;
        int dx;
        float expected;
    };
    // The angle wraps in both directions and keeps its sign: 355 + 10 = 365 becomes 5, -355 - 10 =
    // -365 becomes -5, and 350 + 10 = 360 becomes 0, so a full turn is never stored as 360.
    for (const Case& k : {Case{355.0f, 20, 5.0f}, Case{-355.0f, -20, -5.0f}, Case{350.0f, 20, 0.0f}}) {
        crystal.rotationAngleY = k.start;
        crystal.rotateByDrag(k.dx, 0, false);
        EXPECT_FLOAT_EQ(crystal.rotationAngleY, k.expected) << k.start << " + " << k.dx * 0.5;
    }
}

TEST(CrystalView, MouseRotationTurnsWithThePointerAroundTheCentre)
{
    TCrystal crystal;
    const double cx = crystal.viewCentre.x, cy = crystal.viewCentre.y;
    // A quarter turn of the pointer around the centre in ten steps.
    for (int step = 0; step <= 10; ++step) {
        // Step 0 sets the starting direction and the ten later steps add 9 degrees each, 90 in
        // all. The tolerance of 0.02 below allows for about one degree of error in the sum.
        const double angle = step * 9.0 * kDegree;
        mouseMove(crystal, cx + 100 * std::cos(angle), cy + 100 * std::sin(angle), true);
    }
    const double quarter[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    expectOrientation(crystal, quarter, 0.02);
}

TEST(CrystalView, NoNaNFromZeroVectors)
{
    TCrystal crystal;
    const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const double cx = crystal.viewCentre.x, cy = crystal.viewCentre.y;

    // Shift-rotation with the pointer on the centre, first and after a move.
    mouseMove(crystal, cx, cy, true);
    // On the centre itself the pointer has no direction, and normalising that zero vector would
    // give NaN. Both positions off the centre lie in the same direction, so the whole sequence
    // must add up to no turn at all.
    mouseMove(crystal, cx + 50, cy, true);
    mouseMove(crystal, cx, cy, true);
    mouseMove(crystal, cx + 50, cy, true);
    EXPECT_TRUE(isFinite(crystal.orientationMatrix));
    expectOrientation(crystal, identity, 1e-9);

    // Snapping while the view already looks along the zone axis.
    crystal.snapToNearestZoneAxis();
    // The cross product of two parallel directions is zero, so it gives no axis to turn about; a
    // NaN from it would spread through both matrices to the atoms.
    EXPECT_TRUE(isFinite(crystal.orientationMatrix));
    EXPECT_TRUE(isFinite(crystal.viewMatrix));
    expectOrientation(crystal, identity, 1e-9);
    for (int i = 0; i < crystal.displayCount; ++i)
        ASSERT_TRUE(std::isfinite(crystal.displayAtoms[i].screenX) && std::isfinite(crystal.displayAtoms[i].viewZ));

    // After a small free rotation the snap brings [001] back onto the view axis.
    crystal.rotateByDrag(6, 4, false);
    // The drag tilts the view by only a few degrees, which leaves [001] the nearest zone axis.
    crystal.snapToNearestZoneAxis();
    const Vector3 v = viewOf(crystal, {0, 0, 1});
    EXPECT_NEAR(v.x, 0.0, 1e-4);
    EXPECT_NEAR(v.y, 0.0, 1e-4);
    EXPECT_GT(v.z, 0.0);
    // Compared exactly: the snap starts the angle afresh and must not leave part of the drag in
    // it.
    EXPECT_EQ(crystal.rotationAngleX, 0.0f);
    EXPECT_EQ(crystal.startZoneAxis, Vector4(0, 0, 1, 0));
}

TEST(CrystalView, FramesAgreeWithTheDisplayListAndInvertEachOther)
{
    TCrystal crystal;
    setCell(crystal, 4, 5, 6, 85, 95, 100);
    crystal.setNumberOfUnitCells(2, 1, 1);
    crystal.setZoneAxis({1, 1, 1});
    crystal.buildDisplayList();
    // The corner atom repeats on the far faces, so 2 x 1 x 1 cells show 3 * 2 * 2 = 12 records.
    ASSERT_EQ(crystal.displayCount, 12);
    // The list is not rebuilt after this point, so the turn, the pan and the zoom must each reach
    // the records already in it.
    crystal.rotateByDrag(14, -9, false);
    crystal.moveBy(12, -7);
    crystal.scaleBy(1.5);

    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& d = crystal.displayAtoms[i];
        const Vector3 f(d.atom.x, d.atom.y, d.atom.z);
        const Vector3 screen = crystal.cartesianToScreenPoint(crystal.fractionalToCartesian(f));
        EXPECT_NEAR(screen.x, d.screenX, 1.0);
        EXPECT_NEAR(screen.y, d.screenY, 1.0);
        const DoublePoint point = crystal.fractionalToScreenPoint(f);
        EXPECT_NEAR(point.x, d.screenX, 1.0);
        EXPECT_NEAR(point.y, d.screenY, 1.0);

        // The screen point keeps its depth, so the way back is exact up to rounding and can be
        // held to 1e-9, where the stored positions above are allowed a pixel.
        const Vector3 back = crystal.screenToCartesianPoint(screen);
        const Vector3 c = crystal.fractionalToCartesian(f);
        EXPECT_NEAR(back.x, c.x, 1e-9);
        EXPECT_NEAR(back.y, c.y, 1e-9);
        EXPECT_NEAR(back.z, c.z, 1e-9);
        const Vector3 round = crystal.viewToFractional(crystal.fractionalToView(f));
        EXPECT_NEAR(round.x, f.x, 1e-9);
        EXPECT_NEAR(round.y, f.y, 1e-9);
        EXPECT_NEAR(round.z, f.z, 1e-9);
    }
}

TEST(CrystalView, BlockCentreStaysAtTheViewCentrePlusPan)
{
    TCrystal crystal;
    // Asks the crystal anew at each call, so p has to be fetched again after every change of the
    // view.
    auto centreOnScreen = [&] { return crystal.fractionalToScreenPoint({0.5, 0.5, 0.5}); };
    DoublePoint p = centreOnScreen();
    EXPECT_NEAR(p.x, 375, 1.0);
    EXPECT_NEAR(p.y, 310, 1.0);

    // Zooming works about the block centre: twice the scale leaves this point where it was.
    crystal.scaleBy(2.0);
    p = centreOnScreen();
    EXPECT_NEAR(p.x, 375, 1.0);
    EXPECT_NEAR(p.y, 310, 1.0);

    // moveBy takes previous minus current pointer: the picture moves the other way.
    crystal.moveBy(10, 0);
    p = centreOnScreen();
    EXPECT_NEAR(p.x, 365, 1.0);
    EXPECT_NEAR(p.y, 310, 1.0);
}
