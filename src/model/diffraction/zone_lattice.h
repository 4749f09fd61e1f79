#pragma once

// The reflections of a zone [u v w] are the (h k l) with hu + kv + lw = 0: a
// plane lattice. Its reduced basis gives the zone's shortest reflections
// without a search through every reflection within the largest g.

#include <cstdint>

#include "core/geometry.h"

// Whole indices of the direction of uvw, without a common factor: the
// smallest whole multiple of the components (each within 1e-3 of a whole
// number), else the direction rounded at 1000 steps of its largest
// component. False for 0 0 0 or a component that is no finite number.
bool wholeDirection(const Vector4& uvw, int64_t out[3]);

// A basis (first, second) of the zone's plane lattice of reflections, reduced
// under the reciprocal metric g (3 x 3, row-major): first is a shortest
// nonzero reflection of the zone, second a shortest one independent of it,
// and |first . second| <= |first|^2 / 2. False when the direction is 0 0 0
// or the metric gives no positive length.
struct ZoneBasis {
    int64_t first[3] = {0, 0, 0};
    int64_t second[3] = {0, 0, 0};
};
bool reducedZoneBasis(const int64_t uvw[3], const double metric[3][3], ZoneBasis& out);
