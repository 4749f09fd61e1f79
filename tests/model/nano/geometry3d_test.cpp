/*
 * Checks plane, line and segment calculations on inputs whose answers can be worked out by hand. A
 * plane is held as a unit normal, an offset d and the foot of the perpendicular from the origin,
 * tied together by normal . point + d = 0. Functions that report a result through a reference are
 * given recognisable values beforehand, to show when the output is left alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/nano/geometry3d.h"

namespace {

void expectVector(const Vector3& actual, const Vector3& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Builds the plane where the given coordinate equals distance: axisPlane(2, 3) is z = 3, with d =
// -3. The normal alone already fixes a distance, so the plane has to be moved afterwards.
PlaneEquation axisPlane(int axis, double distance)
{
    Vector3 n;
    n[axis] = 1.0;
    PlaneEquation e = planeFromNormal(n.x, n.y, n.z);
    movePlaneToDistance(e, distance);
    return e;
}

} // namespace

TEST(Geometry3D, PlanesFromPointsNormalsAndRadius)
{
    const double r3 = 1.0 / std::sqrt(3.0);
    const Vector3 abc[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Vector3 acb[3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    // Both orders describe x + y + z = 1. Swapping two points flips their cross product, yet the
    // expected normal points away from the origin both times.
    for (const Vector3* points : {abc, acb}) {
        const PlaneEquation e = planeThroughThreePoints(points);
        expectVector(e.normal, Vector3(r3, r3, r3));
        EXPECT_NEAR(e.d, -r3, 1e-12);
        expectVector(e.point, Vector3(1.0 / 3, 1.0 / 3, 1.0 / 3));
    }

    PlaneEquation e = planeFromNormal(0, 0, 2);
    expectVector(e.normal, Vector3(0, 0, 1));
    expectVector(e.point, Vector3(0, 0, 0.5));
    EXPECT_DOUBLE_EQ(e.d, -0.5);
    // The distance is signed along the normal: -3 puts the plane on the far side of the origin,
    // and d becomes +3.
    movePlaneToDistance(e, -3);
    expectVector(e.point, Vector3(0, 0, -3));
    EXPECT_DOUBLE_EQ(e.d, 3);

    const PlaneEquation bisector = planeThroughPointAlongRadius(Vector3(0, 3, 4));
    expectVector(bisector.normal, Vector3(0, 0.6, 0.8));
    EXPECT_DOUBLE_EQ(bisector.d, -5);
    // (0, 6, 8) is 10 from the origin and the plane is 5 away, so the signed distance is 10 - 5 =
    // 5, positive on the side away from the origin.
    EXPECT_NEAR(signedDistanceToPlaneEquation(Vector3(0, 6, 8), bisector), 5, 1e-12);
}

TEST(Geometry3D, DegenerateInputGivesNoNaN)
{
    const Vector3 collinear[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    const Vector3 coincident[3] = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}};
    // A direction of zero length cannot be normalised; the answer is then an all-zero plane, which
    // callers can recognise by its zero normal.
    for (const PlaneEquation& e : {planeThroughThreePoints(collinear),
                                   planeThroughThreePoints(coincident),
                                   planeFromNormal(0, 0, 0),
                                   planeThroughPointAlongRadius(Vector3())}) {
        expectVector(e.normal, Vector3());
        expectVector(e.point, Vector3());
        EXPECT_EQ(e.d, 0.0);
    }
    const Segment3D point{{1, 1, 1}, {1, 1, 1}};
    expectVector(projectPointOnLine3D(Vector3(5, 1, 1), point), Vector3(1, 1, 1));
    EXPECT_DOUBLE_EQ(pointSegmentDistance(Vector3(1, 1, 4), point), 3.0);

    double u1 = 0, u2 = 0;
    EXPECT_FALSE(intersectSegments(point, Segment3D{{0, 0, 0}, {2, 2, 0}}, u1, u2));
    EXPECT_EQ(u1, -99999);
    EXPECT_EQ(u2, -99999);

    // A corner on the axis has no angle: it goes last, the others keep their order.
    std::vector<Vector3> corners{{1, 0, 0}, {0, 0, 5}, {0, 1, 0}};
    orderCornersAroundNormal(corners, Vector4(0, 0, 1));
    expectVector(corners[1], Vector3(0, 1, 0));
    expectVector(corners[2], Vector3(0, 0, 5));
}

TEST(Geometry3D, PlaneIntersections)
{
    const PlaneEquation x1 = axisPlane(0, 1), y2 = axisPlane(1, 2), z3 = axisPlane(2, 3);
    Line3D line;
    // The result is 2 for a line, 1 for the same plane and 0 for parallel planes. The two points
    // given are one unit apart along the line.
    ASSERT_EQ(intersectPlanes(x1, y2, line), 2);
    expectVector(line.first, Vector3(1, 2, 0));
    expectVector(line.second, Vector3(1, 2, 1));

    const Line3D untouched{{7, 7, 7}, {8, 8, 8}};
    line = untouched;
    EXPECT_EQ(intersectPlanes(axisPlane(2, 0), axisPlane(2, 1), line), 0);
    // Even a gap of 1e-12 counts as parallel, not as the same plane.
    EXPECT_EQ(intersectPlanes(axisPlane(2, 0), axisPlane(2, 1e-12), line), 0);
    EXPECT_EQ(intersectPlanes(z3, z3, line), 1);
    PlaneEquation reversed = z3;
    reversed.normal = -reversed.normal;
    reversed.d = -reversed.d;
    EXPECT_EQ(intersectPlanes(z3, reversed, line), 1);
    expectVector(line.first, untouched.first);

    Vector3 point(9, 9, 9);
    ASSERT_TRUE(intersectThreePlanes(x1, y2, z3, point));
    expectVector(point, Vector3(1, 2, 3));
    point = Vector3(9, 9, 9);
    // One parallel pair is enough to fail, whichever two of the planes it is, and point keeps its
    // old value.
    EXPECT_FALSE(intersectThreePlanes(x1, axisPlane(0, 4), z3, point));
    EXPECT_FALSE(intersectThreePlanes(x1, y2, axisPlane(1, -1), point));
    expectVector(point, Vector3(9, 9, 9));
}

TEST(Geometry3D, SegmentCrossingPlane)
{
    const PlaneEquation z1 = axisPlane(2, 1);
    struct Case {
        Segment3D segment;
        int result;
        Vector3 point;
    } cases[] = {
        {{{1, 1, 0}, {1, 1, 4}}, 1, {1, 1, 1}},   // crosses
        {{{2, 0, 0}, {2, 0, 1}}, 1, {2, 0, 1}},   // ends on the plane
        {{{0, 0, 1}, {5, 3, 1}}, 2, {}},          // lies in it
        {{{0, 0, 2}, {5, 3, 2}}, 0, {}},          // parallel beside it
        {{{0, 0, -3}, {0, 0, 0.99}}, 0, {}},      // stops short
    };
    for (const Case& c : cases) {
        // Only result 1 writes the point; for 0 and 2 these values must survive.
        Vector3 x(-7, -7, -7);
        EXPECT_EQ(intersectSegmentWithPlane(c.segment, z1, x), c.result);
        expectVector(x, c.result == 1 ? c.point : Vector3(-7, -7, -7));
    }
}

TEST(Geometry3D, SegmentsAndDistances)
{
    double u1 = 0, u2 = 0;
    EXPECT_TRUE(intersectSegments({{0, 0, 0}, {1, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, u1, u2));
    EXPECT_DOUBLE_EQ(u1, 0.5);
    EXPECT_DOUBLE_EQ(u2, 0.5);
    // The lines cross at x = 1.5, past the end of the first segment, so the answer is false but
    // both fractions are still reported. Only parallel or zero-length input gives -99999.
    EXPECT_FALSE(intersectSegments({{0, 0, 0}, {1, 0, 0}}, {{1.5, -1, 0}, {1.5, 1, 0}}, u1, u2));
    EXPECT_DOUBLE_EQ(u1, 1.5);
    EXPECT_DOUBLE_EQ(u2, 0.5);
    EXPECT_FALSE(intersectSegments({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {-2, 1, 0}}, u1, u2));
    EXPECT_EQ(u1, -99999);
    EXPECT_EQ(u2, -99999);

    const Segment3D s{{0, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(pointDistance(Vector3(1.5, 2, 3), Vector3(1.5, 2, 3)), 0.0);
    // The nearest point is the end (2, 0, 0), leaving a 3-4-5 triangle.
    EXPECT_DOUBLE_EQ(pointSegmentDistance(Vector3(5, 4, 0), s), 5.0);   // beyond the end
    EXPECT_DOUBLE_EQ(pointSegmentDistance(Vector3(-3, 0, 4), s), 5.0);  // before the start
    EXPECT_DOUBLE_EQ(pointSegmentDistance(Vector3(1, 0, 2), s), 2.0);
    EXPECT_DOUBLE_EQ(pointSegmentDistance2D({5, 4}, {0, 0}, {2, 0}), 5.0);
    // The limit is exclusive: 0.99e-4 off the segment still counts as on it, 1e-4 does not.
    EXPECT_TRUE(isPointOnSegment(Vector3(1, 0.99e-4, 0), s));
    EXPECT_FALSE(isPointOnSegment(Vector3(1, 0, 1e-4), s));
    // Projection uses the endless line, so x = 7 is not cut back to the segment's end at 2.
    expectVector(projectPointOnLine3D(Vector3(7, 3, 0), s), Vector3(7, 0, 0));

    const PlaneEquation z1 = axisPlane(2, 1);
    // The tolerance for planes is tighter than for segments, about 1e-5.
    EXPECT_TRUE(isPointOnPlane(Vector3(3, 4, 1.0000099), z1));
    EXPECT_FALSE(isPointOnPlane(Vector3(3, 4, 1.00001), z1));
}

TEST(Geometry3D, CornerOrderFollowsTheNormal)
{
    std::vector<Vector3> square{{1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}};
    // Sorting works in place, so each direction needs its own copy. The first corner stays first
    // and the rest follow counterclockwise as seen from the tip of the normal, which is why the
    // reversed normal gives the reverse round.
    std::vector<Vector3> up = square, down = square;
    orderCornersAroundNormal(up, Vector4(0, 0, 1));
    orderCornersAroundNormal(down, Vector4(0, 0, -1));
    const Vector3 expectedUp[] = {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    const Vector3 expectedDown[] = {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        expectVector(up[i], expectedUp[i]);
        expectVector(down[i], expectedDown[i]);
    }
}
