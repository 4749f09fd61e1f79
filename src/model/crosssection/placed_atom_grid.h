#pragma once

// A grid of cubic cells over the atoms of a slab, for finding the atoms
// within a distance of a point without looking at every atom: with cells at
// least as large as the distance, they all lie in the 27 cells around the
// point's own. Points are inserted (and taken out) one by one.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/geometry.h"

// Positions of the records handled so far, bucketed into cubic cells.
class PlacedAtomGrid
{
public:
    // Cells of at least `distance` over the box [low, high]; false when the
    // box is unusable (then the caller compares with every atom).
    bool build(const Vector3& low, const Vector3& high, float distance, int count)
    {
        const double extent[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
        for (double e : extent)
            if (!std::isfinite(e) || e < 0.0)
                return false;
        // A little larger than the distance, so that a pair closer than the
        // distance in single precision never lies two cells apart.
        double size = double(distance) * (1.0 + 1e-5) + 1e-6;
        const double volume = std::max(extent[0], size) * std::max(extent[1], size) * std::max(extent[2], size);
        size = std::max(size, std::cbrt(volume / std::max(count, 1)));
        const int64_t cellLimit = 8 * int64_t(std::max(count, 1)) + 4096;
        for (;;) {
            int64_t cells = 1;
            for (int k = 0; k < 3; ++k) {
                dims[k] = static_cast<int64_t>(extent[k] / size) + 1;
                cells *= dims[k];
                if (cells > cellLimit)
                    break;
            }
            if (cells <= cellLimit)
                break;
            size *= 1.26;
        }
        cellSize = size;
        origin = low;
        head.assign(size_t(dims[0] * dims[1] * dims[2]), -1);
        next.assign(size_t(std::max(count, 0)), -1);
        xs.assign(size_t(std::max(count, 0)), 0.0f);
        ys = xs;
        zs = xs;
        return true;
    }

    void insert(int index, float x, float y, float z)
    {
        const int64_t c = cellOf(x, y, z);
        xs[size_t(index)] = x;
        ys[size_t(index)] = y;
        zs[size_t(index)] = z;
        next[size_t(index)] = head[size_t(c)];
        head[size_t(c)] = index;
    }

    // Takes an inserted point out (to insert it again where it moved).
    void remove(int index)
    {
        const int64_t c = cellOf(xs[size_t(index)], ys[size_t(index)], zs[size_t(index)]);
        int* link = &head[size_t(c)];
        while (*link >= 0 && *link != index)
            link = &next[size_t(*link)];
        if (*link == index)
            *link = next[size_t(index)];
        next[size_t(index)] = -1;
    }

    // Whether close(xk, yk, zk) holds for an inserted point other than
    // `self` in the cells around (x, y, z): every point closer than the
    // cell size is among them.
    template <typename Close>
    bool anyWithin(float x, float y, float z, int self, Close close) const
    {
        int64_t centre[3];
        indicesOf(x, y, z, centre);
        for (int64_t i = std::max<int64_t>(centre[0] - 1, 0); i <= std::min(centre[0] + 1, dims[0] - 1); ++i)
            for (int64_t j = std::max<int64_t>(centre[1] - 1, 0); j <= std::min(centre[1] + 1, dims[1] - 1); ++j)
                for (int64_t k = std::max<int64_t>(centre[2] - 1, 0); k <= std::min(centre[2] + 1, dims[2] - 1);
                     ++k) {
                    for (int n = head[size_t((i * dims[1] + j) * dims[2] + k)]; n >= 0; n = next[size_t(n)]) {
                        if (n != self && close(xs[size_t(n)], ys[size_t(n)], zs[size_t(n)]))
                            return true;
                    }
                }
        return false;
    }

    // Calls visit(n) for every inserted point n in the cells around (x, y, z):
    // every point closer than the cell size is among them.
    template <typename Visit>
    void forEachNear(float x, float y, float z, Visit visit) const
    {
        int64_t centre[3];
        indicesOf(x, y, z, centre);
        for (int64_t i = std::max<int64_t>(centre[0] - 1, 0); i <= std::min(centre[0] + 1, dims[0] - 1); ++i)
            for (int64_t j = std::max<int64_t>(centre[1] - 1, 0); j <= std::min(centre[1] + 1, dims[1] - 1); ++j)
                for (int64_t k = std::max<int64_t>(centre[2] - 1, 0); k <= std::min(centre[2] + 1, dims[2] - 1);
                     ++k)
                    for (int n = head[size_t((i * dims[1] + j) * dims[2] + k)]; n >= 0; n = next[size_t(n)])
                        visit(n);
    }

private:
    void indicesOf(float x, float y, float z, int64_t out[3]) const
    {
        const double p[3] = {(x - origin.x) / cellSize, (y - origin.y) / cellSize, (z - origin.z) / cellSize};
        for (int k = 0; k < 3; ++k) {
            const double f = std::floor(p[k]);
            out[k] = !(f >= 0.0) ? 0 : (f >= double(dims[k]) ? dims[k] - 1 : static_cast<int64_t>(f));
        }
    }
    int64_t cellOf(float x, float y, float z) const
    {
        int64_t i[3];
        indicesOf(x, y, z, i);
        return (i[0] * dims[1] + i[1]) * dims[2] + i[2];
    }

    Vector3 origin;
    double cellSize = 1.0;
    int64_t dims[3] = {1, 1, 1};
    std::vector<int> head;
    std::vector<int> next;
    std::vector<float> xs, ys, zs;
};


// The distance test of randomizing: depth first, then depth and x, then all
// three, each strictly below the squared distance d2.
inline bool tooCloseForRandomizing(float x, float y, float z, float xk, float yk, float zk, float d2)
{
    const float dz = z - zk;
    const float ez = dz * dz;
    if (!(ez < d2))
        return false;
    const float dx = x - xk;
    const float exz = ez + dx * dx;
    if (!(exz < d2))
        return false;
    const float dy = y - yk;
    return exz + dy * dy < d2;
}
