#pragma once

// The axis of a cylinder or prism selection for inside tests of many
// points: the foot of a point on the axis line and whether that foot lies
// on the segment between the end centres. Written out in place, operation
// for operation as projectPointOnLine3D and isPointOnSegment
// (nano/geometry3d.h) compute them, so the answers are the same; only what
// depends on the axis alone is taken once.

#include "core/geometry.h"
#include "model/nano/geometry3d.h"

#include <cmath>

struct SelectionAxis {
    Vector3 start;
    Vector3 end;
    Vector3 direction; // end - start
    double lengthSquared = 0.0;
    double inverseLengthSquared = 0.0;

    SelectionAxis() = default;
    SelectionAxis(const Vector3& from, const Vector3& to)
        : start(from), end(to), direction(to.x - from.x, to.y - from.y, to.z - from.z),
          lengthSquared(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z),
          inverseLengthSquared(lengthSquared > 0.0 ? 1.0 / lengthSquared : 0.0)
    {
    }

    // The foot's place along the axis (0 at start, 1 at end), without the
    // division of `foot`: within rounding of the foot's own.
    double quickParameter(const Vector3& p) const
    {
        return ((p.x - start.x) * direction.x + (p.y - start.y) * direction.y + (p.z - start.z) * direction.z)
               * inverseLengthSquared;
    }

    // A foot this far inside the segment lies on it for `holds` too: its
    // distance from the segment is rounding, far below the tolerance.
    static bool clearlyBetweenEnds(double t) { return t > 1e-9 && t < 1.0 - 1e-9; }

    // projectPointOnLine3D
    Vector3 foot(const Vector3& p) const
    {
        if (lengthSquared == 0.0)
            return start;
        const double t = ((p.x - start.x) * direction.x + (p.y - start.y) * direction.y
                          + (p.z - start.z) * direction.z)
                         / lengthSquared;
        return Vector3(start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z);
    }

    // isPointOnSegment
    bool holds(const Vector3& q) const
    {
        const double qx = q.x - start.x, qy = q.y - start.y, qz = q.z - start.z;
        const double l = qx * direction.x + qy * direction.y + qz * direction.z;
        double distance;
        if (l <= 0.0) {
            distance = std::sqrt(qx * qx + qy * qy + qz * qz);
        } else if (l >= lengthSquared) {
            const double ex = q.x - end.x, ey = q.y - end.y, ez = q.z - end.z;
            distance = std::sqrt(ex * ex + ey * ey + ez * ez);
        } else {
            const double s = l / lengthSquared;
            const double fx = q.x - (start.x + s * direction.x), fy = q.y - (start.y + s * direction.y),
                         fz = q.z - (start.z + s * direction.z);
            distance = std::sqrt(fx * fx + fy * fy + fz * fz);
        }
        return distance < kPointOnSegmentTolerance;
    }
};

inline double dot3(const Vector3& a, double x, double y, double z)
{
    return a.x * x + a.y * y + a.z * z;
}
