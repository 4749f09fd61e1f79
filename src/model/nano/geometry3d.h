#pragma once

// Free 3-D geometry routines over the shared vector types: distances, planes,
// intersections of planes, segments and lines, incidence tests with fixed
// tolerances, and the angular ordering of the corners of a convex planar
// polygon. Every routine is a pure function computing in double precision;
// results that are not returned go to reference out-parameters, written only
// in the cases documented below.
//
// Degenerate input (a zero vector where a direction is needed, three points on
// one line, a zero-length segment) never produces NaN or infinite values: the
// routines then return the all-zero plane or leave their out-parameters
// untouched, as noted for each of them.

#include <vector>

#include "core/geometry.h"

class TPlane;

// The first three components of v.
inline Vector3 toVector3(const Vector4& v)
{
    return Vector3(v.x, v.y, v.z);
}

// A plane: a point on it, the unit normal and d = -(normal . point), so that
// normal . x + d is the signed distance of x from the plane. All zero by
// default. Routines that build or move a plane store the foot of the
// perpendicular from the origin as the point.
struct PlaneEquation {
    Vector3 point;
    Vector3 normal;
    double d = 0.0;
};

// Points start + u (end - start), u in [0, 1].
struct Segment3D {
    Vector3 start;
    Vector3 end;
};

// The infinite line through two distinct points.
struct Line3D {
    Vector3 first;
    Vector3 second;
};

// Tolerances (every comparison is strict).
inline constexpr double kParallelPlanesTolerance = 1e-8;
inline constexpr double kPointOnPlaneTolerance = 1e-5;
inline constexpr double kPointOnSegmentTolerance = 1e-4;
inline constexpr double kSegmentParameterNotComputed = -99999.0;

double pointDistance(const Vector3& a, const Vector3& b);

// (p - the plane's stored point) . the plane's normal.
double signedDistanceToPlane(const Vector3& p, const TPlane& plane);
double signedDistanceToPlaneEquation(const Vector3& p, const PlaneEquation& plane);

// The plane through p perpendicular to p (the bisector plane of 2p).
// A zero p gives the all-zero plane.
PlaneEquation planeThroughPointAlongRadius(const Vector3& p);
// The plane perpendicular to v = (x, y, z) at distance 1 / |v| from the origin
// on the side of v. A zero v gives the all-zero plane.
PlaneEquation planeFromNormal(double x, double y, double z);
// The plane through three points with its normal turned away from the origin
// (a plane through the origin keeps the direction of (p1 - p0) x (p2 - p0)).
// Points on one line give the all-zero plane (zero normal).
PlaneEquation planeThroughThreePoints(const Vector3 points[3]);
PlaneEquation planeThroughThreePoints(const Vector3& p0, const Vector3& p1, const Vector3& p2);
PlaneEquation planeThroughThreePoints(const Vector4 points[3]);
PlaneEquation planeThroughThreePoints(const Vector4& p0, const Vector4& p1, const Vector4& p2);

// The foot of the perpendicular from p on the infinite line through s. A
// segment with coinciding ends gives its start.
Vector3 projectPointOnLine3D(const Vector3& p, const Segment3D& s);
// Distance to the nearest point of the segment (a zero-length segment: to its start).
double pointSegmentDistance(const Vector3& p, const Segment3D& s);
double pointSegmentDistance2D(const DoublePoint& p, const DoublePoint& start, const DoublePoint& end);

bool isPointOnPlane(const Vector3& p, const PlaneEquation& plane);
bool isPointOnSegment(const Vector3& p, const Segment3D& s);

// 0 parallel and distinct, 1 the same plane, 2 they meet in a line (written).
int intersectPlanes(const PlaneEquation& a, const PlaneEquation& b, Line3D& line);
// True when the three planes meet in one point (written only then).
bool intersectThreePlanes(const PlaneEquation& a, const PlaneEquation& b, const PlaneEquation& c,
                          Vector3& point);
// 0 no intersection, 1 one point (written), 2 the segment lies in the plane.
int intersectSegmentWithPlane(const Segment3D& s, const PlaneEquation& plane, Vector3& point);
// The parameters of the crossing point of the two segments' lines; true when
// both lie in [0, 1]. Both parameters are always written (-99999 when not
// computed: parallel segments, or a segment of zero length).
bool intersectSegments(const Segment3D& s1, const Segment3D& s2, double& u1, double& u2);

// Shifts the plane parallel to itself to the signed distance x from the origin.
void movePlaneToDistance(PlaneEquation& plane, double distance);

// Puts the corners of a convex planar polygon in counterclockwise order about
// the axis through the origin along n, seen from the side n points to, the
// first corner staying first. Corners on the axis go last, in their order.
void orderCornersAroundNormal(Vector3* corners, int count, const Vector4& n);
void orderCornersAroundNormal(std::vector<Vector3>& corners, const Vector4& n);
