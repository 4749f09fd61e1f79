// Orientation of a pattern: zone and x axes, drags, snapping, the current
// zone as indices and the decomposition of a CBED tilt.

#include <gtest/gtest.h>

#include <cmath>

#include "diffraction_test_support.h"

namespace {

void expectVector(const Vector4& v, double x, double y, double z, double tolerance = 1e-4)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

bool sameMatrix(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a[i][j] - b[i][j]) > 1e-9)
                return false;
    return true;
}

// The view-frame position of reflection (h, k, l).
Vector4 viewPosition(TRecipLattice& lattice, const Vector4& hkl)
{
    Matrix4 d;
    multiplyMatrices(d, lattice.orientation, lattice.reciprocalMetric);
    Vector4 out;
    transformVector(out, d, hkl);
    return out;
}

TEST(PatternOrientation, ZoneAxesPutTheShortestStrongReflectionAlongX)
{
    const struct {
        Vector4 zone;
        Vector4 xAxis;
        const char* posted;
    } cases[] = {
        {{0, 0, 1}, {0, -2, 0}, "Zone Axis [0,0,1]"},
        {{1, 1, 0}, {1, -1, -1}, "Zone Axis [1,1,0]"},
        {{0, 0, -1}, {0, -2, 0}, "Zone Axis [0,0,-1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.posted);
        InfoWindow window;
        auto lattice = makePattern(makeCopper());
        lattice->setWindow(&window);
        lattice->setZoneAxis(c.zone);
        expectVector(lattice->xAxis, c.xAxis.x, c.xAxis.y, c.xAxis.z, 0.0);
        ASSERT_FALSE(window.infos.empty());
        EXPECT_EQ(window.infos.back(), c.posted);
        EXPECT_TRUE(sameMatrix(lattice->rotation, lattice->crystal->orientationMatrix));
        // The x axis lies along +x, in the plane of the screen.
        const Vector4 g = viewPosition(*lattice, lattice->xAxis);
        EXPECT_GT(g.x, 0.1);
        EXPECT_NEAR(g.y, 0.0, 1e-5);
        EXPECT_NEAR(g.z, 0.0, 1e-5);
        Vector4 zone;
        lattice->zoneAxisIndices(zone);
        expectVector(zone, c.zone.x, c.zone.y, c.zone.z);
    }
}

TEST(PatternOrientation, ZoneIndicesOfAnExactZone)
{
    auto lattice = makePattern(makeCopper());
    lattice->setZoneAxis(Vector4(1, 1, 2));
    Vector4 zone;
    lattice->zoneAxisIndices(zone);
    expectVector(zone, 1, 1, 2);
    // The x axis is a reflection of the zone.
    EXPECT_EQ(std::trunc(lattice->xAxis.x + lattice->xAxis.y + 2 * lattice->xAxis.z), 0.0);

    // Snapping an exact zone changes nothing.
    const Matrix4 before = lattice->rotation;
    lattice->snapToNearestZone();
    EXPECT_TRUE(sameMatrix(before, lattice->rotation));
}

TEST(PatternOrientation, DragsTurnAndWrapTheAngles)
{
    InfoWindow window;
    auto lattice = makePattern(makeCopper());
    lattice->setWindow(&window);
    lattice->setZoneAxis(Vector4(0, 0, 1));
    lattice->rotationY = 359.5;
    lattice->rotateByDrag(10, 0, false);
    EXPECT_NEAR(lattice->rotationY, 0.5, 1e-6);
    lattice->rotationX = -359.5;
    lattice->rotateByDrag(0, -10, false);
    EXPECT_NEAR(lattice->rotationX, -0.5, 1e-6);
    EXPECT_TRUE(sameMatrix(lattice->rotation, lattice->crystal->orientationMatrix));
    EXPECT_NE(window.infos.back().find("rotX = -0.50, rotY = 0.50; starting at ["), std::string::npos)
        << window.infos.back();

    // Snapping brings the beam back onto [0 0 1] and clears the angles.
    lattice->snapToNearestZone();
    Vector4 zone;
    lattice->zoneAxisIndices(zone);
    expectVector(zone, 0, 0, 1);
    EXPECT_EQ(lattice->rotationX, 0.0);
    EXPECT_EQ(window.infos.back(), "Zone Axis [0,0,1]");

    // Ring patterns do not turn.
    auto ring = makePattern(makeCopper(), kRingPattern);
    const Matrix4 before = ring->rotation;
    ring->rotateByDrag(30, 40, false);
    EXPECT_TRUE(sameMatrix(before, ring->rotation));
    EXPECT_EQ(ring->rotationY, 0.0);
}

TEST(PatternOrientation, DialogRotationTiltsAboutTheViewAxes)
{
    auto lattice = makePattern(makeCopper());
    lattice->setZoneAxis(Vector4(0, 0, 1));
    lattice->rotateAboutCoordinateAxis(90.0, 1);
    Vector4 zone;
    lattice->zoneAxisIndices(zone);
    // A quarter turn about y brings a cube axis of the zone along the beam.
    EXPECT_NEAR(std::fabs(zone.x) + std::fabs(zone.y), 1.0, 1e-4);
    EXPECT_NEAR(zone.z, 0.0, 1e-4);
    EXPECT_TRUE(sameMatrix(lattice->rotation, lattice->crystal->orientationMatrix));
}

// A tilt off the zone, by dialog angle or any rotation about a screen axis,
// is reported as drawn: the information line and the caption name the same
// tilted direction and the zone it started from; a turn about the beam
// keeps the zone.
TEST(PatternOrientation, TiltedBeamIsReportedAsDrawn)
{
    InfoWindow window;
    auto lattice = makePattern(makeCopper());
    lattice->setWindow(&window);
    lattice->setZoneAxis(Vector4(1, 1, 0));
    lattice->rotateAboutCoordinateAxis(30.0, 2);
    EXPECT_EQ(window.infos.back(), "Zone Axis [1,1,0]");
    EXPECT_EQ(lattice->zoneCaptionText().toStdString(), "[1,1,0]");

    lattice->rotateAboutCoordinateAxis(3.0, 0);
    const std::string caption = lattice->zoneCaptionText().toStdString();
    EXPECT_NE(caption, "[1,1,0]");
    EXPECT_NE(caption.find("; starting at [1,1,0]"), std::string::npos) << caption;
    EXPECT_EQ(window.infos.back(), "Zone Axis " + caption);

    // The drag reports the zone it started from, as the caption does.
    lattice->rotateByDrag(10, 0, false);
    EXPECT_EQ(window.infos.back(), "Zone Axis " + lattice->zoneCaptionText().toStdString());
    EXPECT_NE(window.infos.back().find("; starting at [1,1,0]"), std::string::npos) << window.infos.back();
}

TEST(PatternOrientation, TiltDecomposition)
{
    auto lattice = makePattern(makeCopper());
    lattice->setZoneAxis(Vector4(0, 0, 1));
    double theta = -1, phi = -1;
    // Along the x axis: azimuth 0; against it: 180.
    lattice->decomposeTilt(lattice->xAxis, &theta, &phi);
    EXPECT_NEAR(theta, std::asin(lattice->wavelength * 2 / 3.615) * 180 / M_PI, 1e-4);
    EXPECT_NEAR(phi, 0.0, 1e-4);
    lattice->decomposeTilt(-lattice->xAxis, &theta, &phi);
    EXPECT_NEAR(phi, 180.0, 1e-4);

    // Degenerate input: finite answers.
    const struct {
        const char* what;
        Vector4 tilt;
        Vector4 xAxis;
    } cases[] = {{"no tilt", {0, 0, 0}, {0, -2, 0}},
                 {"tilt longer than 1/lambda", {200, 0, 0}, {0, -2, 0}},
                 {"zero x axis", {2, 0, 0}, {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lattice->xAxis = c.xAxis;
        lattice->decomposeTilt(c.tilt, &theta, &phi);
        EXPECT_TRUE(std::isfinite(theta) && std::isfinite(phi));
    }
}

} // namespace
