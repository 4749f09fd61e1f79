/*
 * Computes planes, distances, projections and intersections in double precision, and sorts polygon
 * corners around an axis. A plane is held as a normal, a point on it and an offset d, where the
 * normal times a point of the plane plus d is zero. The builders return unit normals, which the
 * distance and tolerance tests count on, and hand back a default plane when the input has no
 * direction. The functions share no state, so they can be called in any order.
 */
#include "model/nano/geometry3d.h"

#include <cmath>

double pointDistance(const Vector3& a, const Vector3& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const double sum = dx * dx + dy * dy + dz * dz;
    return sum == 0.0 ? 0.0 : std::sqrt(sum);
}

// Positive on the side the normal points to; a true distance only while the normal has unit
// length.
double signedDistanceToPlaneEquation(const Vector3& p, const PlaneEquation& plane)
{
    return dot(p - plane.point, plane.normal);
}

PlaneEquation planeThroughPointAlongRadius(const Vector3& p)
{
    PlaneEquation e;
    const double length = vectorLength(p);
    if (length == 0.0)
        return e;
    e.point = p;
    e.normal = p * (1.0 / length);
    e.d = -dot(e.normal, p);
    return e;
}

// Gives the plane of points whose dot product with (x, y, z) is 1, so a longer vector means a
// plane nearer the origin. For (0, 0, 2) the normal is (0, 0, 1), the point (0, 0, 0.5) and d is
// -0.5.
PlaneEquation planeFromNormal(double x, double y, double z)
{
    PlaneEquation e;
    const Vector3 v(x, y, z);
    const double length = vectorLength(v);
    if (length == 0.0)
        return e;
    e.normal = v * (1.0 / length);
    e.point = e.normal * (1.0 / length);
    e.d = -1.0 / length;
    return e;
}

// The distance is counted from the origin along the unit normal; a negative one moves the plane to
// the other side without turning the normal.
void movePlaneToDistance(PlaneEquation& plane, double distance)
{
    plane.point = plane.normal * distance;
    plane.d = -distance;
}

PlaneEquation planeThroughThreePoints(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    PlaneEquation e;
    const Vector3 centre = (p0 + p1 + p2) * (1.0 / 3.0);
    Vector3 n = cross(p1 - p0, p2 - p0);
    const double length = vectorLength(n);
    if (length == 0.0)
        return e; // the points are on one line: no plane
    // Turns the normal away from the origin whatever the order of the points. Three points at z =
    // -2 get (0, 0, -1), d = -2 and the point (0, 0, -2). If the plane passes through the origin
    // there is no outer side, and the corner order decides.
    if (dot(n, centre) < 0.0)
        n = -n;
    n = n * (1.0 / length);
    e.normal = n;
    e.d = -dot(n, p0);
    e.point = n * std::fabs(e.d);
    return e;
}

PlaneEquation planeThroughThreePoints(const Vector3 points[3])
{
    return planeThroughThreePoints(points[0], points[1], points[2]);
}

PlaneEquation planeThroughThreePoints(const Vector4& p0, const Vector4& p1, const Vector4& p2)
{
    return planeThroughThreePoints(toVector3(p0), toVector3(p1), toVector3(p2));
}

PlaneEquation planeThroughThreePoints(const Vector4 points[3])
{
    return planeThroughThreePoints(points[0], points[1], points[2]);
}

// The line is not cut off at the segment's ends, so t may lie outside 0 to 1; a segment of zero
// length gives its start.
Vector3 projectPointOnLine3D(const Vector3& p, const Segment3D& s)
{
    const Vector3 a = s.end - s.start;
    const double aa = dot(a, a);
    if (aa == 0.0)
        return s.start;
    const double t = dot(p - s.start, a) / aa;
    return s.start + a * t;
}

double pointSegmentDistance(const Vector3& p, const Segment3D& s)
{
    const Vector3 a = s.end - s.start;
    // The position along the segment times its squared length, so both ends can be tested before
    // dividing. A zero-length segment gives 0 here and returns in the first branch, never reaching
    // the division.
    const double l = dot(p - s.start, a);
    if (l <= 0.0)
        return vectorLength(p - s.start);
    const double aa = dot(a, a);
    if (l >= aa)
        return vectorLength(p - s.end);
    return vectorLength(p - (s.start + a * (l / aa)));
}

double pointSegmentDistance2D(const DoublePoint& p, const DoublePoint& start, const DoublePoint& end)
{
    const double ax = end.x - start.x, ay = end.y - start.y;
    const double px = p.x - start.x, py = p.y - start.y;
    const double l = px * ax + py * ay;
    if (l <= 0.0)
        return std::sqrt(px * px + py * py);
    const double aa = ax * ax + ay * ay;
    if (l >= aa) {
        const double ex = p.x - end.x, ey = p.y - end.y;
        return std::sqrt(ex * ex + ey * ey);
    }
    const double t = l / aa;
    const double dx = px - t * ax, dy = py - t * ay;
    return std::sqrt(dx * dx + dy * dy);
}

bool isPointOnPlane(const Vector3& p, const PlaneEquation& plane)
{
    return std::fabs(dot(p - plane.point, plane.normal)) < kPointOnPlaneTolerance;
}

bool isPointOnSegment(const Vector3& p, const Segment3D& s)
{
    return pointSegmentDistance(p, s) < kPointOnSegmentTolerance;
}

// Returns 0 for parallel planes apart, 1 for the same plane and 2 for a line; the line is written
// only for 2.
int intersectPlanes(const PlaneEquation& a, const PlaneEquation& b, Line3D& line)
{
    const Vector3& na = a.normal;
    const Vector3& nb = b.normal;
    const Vector3 u = cross(na, nb);
    const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    if (ax + ay + az < kParallelPlanesTolerance)
        return dot(b.point - a.point, na) == 0.0 ? 1 : 0;

    // The largest component of the direction becomes the divisor, and the point is sought where
    // that coordinate is 0. For z = 1 and x = 2 the direction is (0, 1, 0), and the line starts at
    // (2, 0, 1).
    int axis;
    if (ax > ay)
        axis = ax > az ? 0 : 2;
    else
        axis = ay > az ? 1 : 2;

    const double da = -dot(na, a.point);
    const double db = -dot(nb, b.point);
    Vector3 p0;
    switch (axis) {
    case 0:
        p0.y = (na.z * db - nb.z * da) / u.x;
        p0.z = (nb.y * da - na.y * db) / u.x;
        break;
    case 1:
        p0.x = (nb.z * da - na.z * db) / u.y;
        p0.z = (na.x * db - nb.x * da) / u.y;
        break;
    default:
        p0.x = (na.y * db - nb.y * da) / u.z;
        p0.y = (nb.x * da - na.x * db) / u.z;
        break;
    }
    line.first = p0;
    line.second = p0 + u;
    return 2;
}

bool intersectThreePlanes(const PlaneEquation& a, const PlaneEquation& b, const PlaneEquation& c,
                          Vector3& point)
{
    const Vector3 u = cross(a.normal, b.normal);
    if (std::fabs(u.x) + std::fabs(u.y) + std::fabs(u.z) < kParallelPlanesTolerance)
        return false;
    // Zero when the third plane is parallel to the line shared by the first two, which leaves no
    // single point; the output then stays unchanged.
    const double det = dot(u, c.normal);
    if (std::fabs(det) < kParallelPlanesTolerance)
        return false;
    const double da = dot(a.normal, a.point);
    const double db = dot(b.normal, b.point);
    const double dc = dot(c.normal, c.point);
    const Vector3 sum = cross(b.normal, c.normal) * da + cross(c.normal, a.normal) * db + u * dc;
    point = sum * (1.0 / det);
    return true;
}

// Returns 1 and the point for a crossing, 2 when the segment lies in the plane, otherwise 0. From
// z = 1 to z = -3 through the plane z = 0, g is -4 and h is -1, so t is 0.25.
int intersectSegmentWithPlane(const Segment3D& s, const PlaneEquation& plane, Vector3& point)
{
    const Vector3 a = s.end - s.start;
    const double g = dot(a, plane.normal);
    const double h = -dot(s.start - plane.point, plane.normal);
    if (std::fabs(g) < kParallelPlanesTolerance)
        return h == 0.0 ? 2 : 0;
    const double t = h / g;
    if (t < 0.0 || t > 1.0)
        return 0;
    point = s.start + a * t;
    return 1;
}

// Expects segments in one plane. u1 and u2 are the fractions along each at which their lines meet,
// and are set even when that lies outside a segment; parallel input keeps the marker value. From
// (0, 0) to (2, 0) and from (1, -1) to (1, 3) they are 0.5 and 0.25.
bool intersectSegments(const Segment3D& s1, const Segment3D& s2, double& u1, double& u2)
{
    u1 = u2 = kSegmentParameterNotComputed;
    const Vector3 a = s1.end - s1.start;
    const Vector3 b = s2.end - s2.start;
    const Vector3 c = s2.start - s1.start;
    if (isParallel(Vector4(a.x, a.y, a.z), Vector4(b.x, b.y, b.z)))
        return false;
    const Vector3 axb = cross(a, b);
    const double lengthAxB = vectorLength(axb);
    if (lengthAxB == 0.0)
        return false; // a segment of zero length crosses nothing
    const Vector3 cxb = cross(c, b);
    const Vector3 cxa = cross(c, a);
    u1 = vectorLength(cxb) / lengthAxB;
    if (dot(cxb, axb) < 0.0)
        u1 = -u1;
    u2 = vectorLength(cxa) / lengthAxB;
    if (dot(cxa, axb) < 0.0)
        u2 = -u2;
    return u1 >= 0.0 && u1 <= 1.0 && u2 >= 0.0 && u2 <= 1.0;
}

// Angles are taken about an axis through the origin, so the corners must be given relative to a
// point inside the polygon. The first corner keeps its place.
void orderCornersAroundNormal(Vector3* corners, int count, const Vector4& n4)
{
    if (count < 2)
        return;
    const Vector3 n = toVector3(n4);
    const Vector3 r = cross(corners[0], n);
    const double lengthR = vectorLength(r);

    // The key falls from 1 (the direction of the first corner) towards -3 as
    // the counterclockwise angle grows; corners on the axis have none.
    std::vector<double> keys(count - 1);
    std::vector<bool> defined(count - 1);
    // A copy, because the loop at the end overwrites the corners while still choosing from them.
    std::vector<Vector3> candidates(corners + 1, corners + count);
    for (int i = 0; i < count - 1; ++i) {
        const Vector3 g = cross(candidates[i], n);
        const double lengthG = vectorLength(g);
        defined[i] = lengthR != 0.0 && lengthG != 0.0;
        if (!defined[i])
            continue;
        const double cosine = dot(r, g) / (lengthR * lengthG);
        const double s = dot(cross(r, g), n);
        // Quarter turns from 0 to 270 degrees give the keys 1, 0, -1 and -2, so falling keys order
        // the full circle without an arc cosine.
        keys[i] = s >= 0.0 ? cosine : -2.0 - cosine;
    }

    std::vector<bool> taken(count - 1, false);
    for (int out = 1; out < count; ++out) {
        int best = -1;
        double bestKey = -3.01;
        for (int i = 0; i < count - 1; ++i) {
            if (taken[i])
                continue;
            // A fallback for corners without a key: they come after those that have one, in their
            // input order.
            if (best < 0)
                best = i;
            if (defined[i] && keys[i] > bestKey) {
                bestKey = keys[i];
                best = i;
            }
        }
        taken[best] = true;
        corners[out] = candidates[best];
    }
}

void orderCornersAroundNormal(std::vector<Vector3>& corners, const Vector4& n)
{
    orderCornersAroundNormal(corners.data(), static_cast<int>(corners.size()), n);
}
