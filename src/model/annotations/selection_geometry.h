#pragma once

// Small rectangle and point helpers shared by the selection classes. Screen
// values are kept as doubles holding whole numbers where the drags truncate,
// so that no out-of-range value is ever converted to an integer.

#include "core/geometry.h"

#include <algorithm>
#include <cmath>

namespace selection_geometry {

// The bounds of a selection with no view: the full 16-bit range.
inline DoubleRect fullScreenRange()
{
    return DoubleRect{-32767.0, -32767.0, 32767.0, 32767.0};
}

// Smaller coordinate first on each axis.
inline DoubleRect normalised(const DoubleRect& r)
{
    return DoubleRect{std::min(r.top, r.bottom), std::min(r.left, r.right), std::max(r.top, r.bottom),
                      std::max(r.left, r.right)};
}

inline DoublePoint midpoint(const DoubleRect& r)
{
    return DoublePoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Truncated toward zero; NaN gives 0 and the value is held to +-1e9 first.
inline int clampedInt(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// The square from (x - half, y - half) to (x + half, y + half), each
// coordinate truncated toward zero.
inline IntRect truncatedSquare(const DoublePoint& p, double half)
{
    return IntRect{clampedInt(p.x - half), clampedInt(p.y - half), clampedInt(p.x + half), clampedInt(p.y + half)};
}

// The edges spanned by an anchor and a point on one axis, truncated, with
// the moving edge held inside the limits.
inline void spanClamped(double anchor, double point, double limitLow, double limitHigh, double& low, double& high)
{
    if (anchor > point) {
        low = std::max(std::trunc(point), std::trunc(limitLow));
        high = std::trunc(anchor);
    } else {
        low = std::trunc(anchor);
        high = std::min(std::trunc(point), std::trunc(limitHigh));
    }
}

// The edges of the point and its mirror image about the centre, truncated,
// when both lie inside the limits; otherwise the edges stay.
inline void mirroredAboutCentre(double centre, double point, double limitLow, double limitHigh, double& low,
                                double& high)
{
    const double mirror = 2 * centre - point;
    const double a = std::min(point, mirror), b = std::max(point, mirror);
    if (a >= limitLow && b <= limitHigh) {
        low = std::trunc(a);
        high = std::trunc(b);
    }
}

} // namespace selection_geometry
