/*
 * Checks the point container and its box form on coordinates small enough to work out by hand,
 * then a free function that measures signed distance along a line. The tests build on each other's
 * guarantees: bounds and out-of-range access come first, then the corner order that faces, edges
 * and containment depend on. Later box checks reuse one object, so each expected value includes
 * the moves before it.
 */
#include <gtest/gtest.h>

#include "model/annotations/volume.h"
#include "model/nano/geometry3d.h"

namespace {

void expectVector(const Vector3& v, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

// The axis-aligned box from 0 to 2 in each axis, front face at z = 0.
TCuboid boxFromZeroToTwo()
{
    TCuboid box;
    // The index modulo 4 walks round a face and the second four corners repeat that walk at z = 2,
    // so corner 6 is (2, 2, 2) and lies behind corner 2.
    const double xs[4] = {0, 2, 2, 0}, ys[4] = {0, 0, 2, 2};
    for (int i = 0; i < 8; ++i)
        box.setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? 0.0 : 2.0));
    return box;
}

TEST(Volume, EmptyAndSinglePointVolumes)
{
    TVolume empty;
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FLOAT_EQ(empty.minX(), 1e10f);
    EXPECT_FLOAT_EQ(empty.maxX(), -1e10f);
    // With no points the bounds keep their inverted starting values; the width is still positive,
    // although maximum minus minimum would be -2e10.
    EXPECT_FLOAT_EQ(empty.width(), 2e10f);
    expectVector(empty.centroid(), 0, 0, 0);

    TVolume one(1);
    one.setPoint(0, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(one.minY(), one.maxY());
    EXPECT_FLOAT_EQ(one.maxZ(), 3.0f);
    EXPECT_FLOAT_EQ(one.width(), 0.0f);
    EXPECT_FLOAT_EQ(one.depth(), 0.0f);

    // Out of range: zero vectors and ignored writes.
    for (int i : {-1, 1}) {
        expectVector(one.pointAt(i), 0, 0, 0);
        one.setPoint(i, Vector3(9, 9, 9));
        one.movePoint(i, Vector3(9, 9, 9));
    }
    EXPECT_EQ(one.count(), 1);
    expectVector(one.pointAt(0), 1, 2, 3);
    // A plain volume has no faces, edges or inside.
    expectVector(one.faceCentre(0), 0, 0, 0);
    expectVector(one.edgeMidpoint(0), 0, 0, 0);
    EXPECT_FALSE(one.contains(Vector3(1, 2, 3)));

    // assign copies index for index and never changes the count.
    TVolume three(3);
    three.assign(one);
    EXPECT_EQ(three.count(), 3);
    expectVector(three.pointAt(0), 1, 2, 3);
    // Copying from the longer volume must stop at the shorter one's single point.
    one.assign(three);
    EXPECT_EQ(one.count(), 1);
}

TEST(Volume, CuboidFacesEdgesAndInside)
{
    TCuboid box = boxFromZeroToTwo();
    EXPECT_EQ(box.count(), 8);
    expectVector(box.faceCentre(2), 0, 1, 1);
    expectVector(box.faceCentre(0), 1, 1, 0);
    expectVector(box.edgeMidpoint(8), 0, 0, 1);
    // Edge 5 joins back corners (2, 0, 2) and (2, 2, 2); edge 8 above joins front corner 0 to back
    // corner 4.
    expectVector(box.edgeMidpoint(5), 2, 1, 2);
    for (int bad : {12, -1})
        expectVector(box.edgeMidpoint(bad), 0, 0, 0);
    expectVector(box.faceCentre(6), 0, 0, 0);

    // Points exactly on a face count as inside, while 0.01 beyond one is already outside.
    const struct {
        Vector3 p;
        bool inside;
    } cases[] = {
        {{1, 1, 1}, true},       {{0, 1, 1}, true},       {{1, 1, 2}, true},  {{3, 1, 1}, false},
        {{1, -0.01, 1}, false},  {{1.9, 1.9, 0.1}, true}, {{1, 1, 2.5}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.contains(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;

    // Each side moves in by 1, so a box 2 wide collapses onto its centre; a negative inset grows
    // it instead.
    box.inset(1, 1, 1);
    for (int i = 0; i < 8; ++i)
        expectVector(box.pointAt(i), 1, 1, 1);
    TCuboid wide = boxFromZeroToTwo();
    wide.inset(-1, 0, 0);
    EXPECT_FLOAT_EQ(wide.minX(), -1.0f);
    EXPECT_FLOAT_EQ(wide.maxX(), 3.0f);
    EXPECT_FLOAT_EQ(wide.height(), 2.0f);

    // The grown box starts at x = -1 and y = 0, so these shifts bring its left to 0 and its top,
    // the smallest y, to 1.
    wide.translate(Vector3(1, 0, 0));
    wide.moveBy(0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(wide.left(), 0.0f);
    EXPECT_FLOAT_EQ(wide.top(), 1.0f);
}

TEST(Volume, SignedOffsetOnLine)
{
    const Segment3D line{{0, 0, 0}, {10, 0, 0}};
    const Segment3D vertical{{3, 0, 0}, {3, 5, 0}};
    // Offsets count from the line's end point, positive beyond it: a crossing at x = 15 gives 15 -
    // 10 = 5, and one at x = 5 gives -5. The direction segment supplies only a slope, so its own
    // position at x = 3 does not matter.
    const struct {
        DoublePoint p;
        Segment3D line, direction;
        float offset;
    } cases[] = {
        {{15, 7}, line, vertical, 5.0f},
        {{5, 7}, line, vertical, -5.0f},
        {{-5, 7}, line, vertical, -15.0f},
        // A slanted direction: the line through (15, 5) along (1, 1) meets y = 0 at x = 10.
        {{15, 5}, line, {{0, 0, 0}, {1, 1, 0}}, 0.0f},
        {{16, 5}, line, {{0, 0, 0}, {1, 1, 0}}, 1.0f},
        // A line within one pixel of vertical counts as vertical.
        {{4, 20}, {{0, 0, 0}, {0.5, 10, 0}}, {{0, 0, 0}, {1, 0, 0}}, 10.0124922f},
        // No crossing point: both vertical, parallel, or a direction without length.
        {{4, 20}, {{0, 0, 0}, {0, 10, 0}}, vertical, 0.0f},
        {{4, 20}, line, {{0, 3, 0}, {5, 3, 0}}, 0.0f},
        {{4, 20}, line, {{2, 2, 0}, {2, 2, 0}}, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(signedOffsetOnLine(c.p, c.line, c.direction), c.offset) << c.p.x << "," << c.p.y;
}

} // namespace
