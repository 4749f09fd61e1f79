#pragma once

// A grid index of generated particle points, for the growths' tests "is a
// point of this list equal to c (each coordinate within a tolerance)" and "is
// a point of this list closer to c than r". A query visits exactly the grid
// cells that the box c +- r touches, so it finds every point a scan of the
// whole list would find; the answers are yes/no, so the order of the visit
// does not matter.

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/geometry.h"

class ParticlePointIndex
{
public:
    explicit ParticlePointIndex(double cellSize) : cell(cellSize) {}

    void clear()
    {
        heads.clear();
        next.clear();
        points.clear();
    }

    void reserve(size_t count)
    {
        next.reserve(count);
        points.reserve(count);
        heads.reserve(count);
    }

    void insert(const Vector4& p)
    {
        const uint64_t key = keyOf(cellOf(p.x), cellOf(p.y), cellOf(p.z));
        auto [it, inserted] = heads.try_emplace(key, -1);
        next.push_back(it->second);
        it->second = static_cast<int>(points.size());
        points.push_back(p);
    }

    // Some point with |x - c.x|, |y - c.y|, |z - c.z| each below tolerance.
    bool containsEqual(const Vector4& c, double tolerance) const
    {
        return anyNear(c, tolerance, [&](const Vector4& e) {
            return std::fabs(e.x - c.x) < tolerance && std::fabs(e.y - c.y) < tolerance
                   && std::fabs(e.z - c.z) < tolerance;
        });
    }

    // Some point equal to c as above, or at a distance below reach.
    bool containsEqualOrCloser(const Vector4& c, double tolerance, double reach) const
    {
        return anyNear(c, reach > tolerance ? reach : tolerance, [&](const Vector4& e) {
            if (std::fabs(e.x - c.x) < tolerance && std::fabs(e.y - c.y) < tolerance
                && std::fabs(e.z - c.z) < tolerance)
                return true;
            const double dx = e.x - c.x, dy = e.y - c.y, dz = e.z - c.z;
            return std::sqrt(dx * dx + dy * dy + dz * dz) < reach;
        });
    }

    size_t size() const { return points.size(); }

private:
    int64_t cellOf(double v) const { return static_cast<int64_t>(std::floor(v / cell)); }

    // Cells far apart may share a key; they only add points to check.
    static uint64_t keyOf(int64_t i, int64_t j, int64_t k)
    {
        constexpr uint64_t mask = (uint64_t{1} << 21) - 1;
        return ((static_cast<uint64_t>(i) & mask) << 42) | ((static_cast<uint64_t>(j) & mask) << 21)
               | (static_cast<uint64_t>(k) & mask);
    }

    template <typename Test>
    bool anyNear(const Vector4& c, double reach, Test test) const
    {
        // A little wider than the tests reach, against rounding at the edges.
        reach = reach * (1.0 + 1e-9) + 1e-12;
        const int64_t x0 = cellOf(c.x - reach), x1 = cellOf(c.x + reach);
        const int64_t y0 = cellOf(c.y - reach), y1 = cellOf(c.y + reach);
        const int64_t z0 = cellOf(c.z - reach), z1 = cellOf(c.z + reach);
        for (int64_t i = x0; i <= x1; ++i)
            for (int64_t j = y0; j <= y1; ++j)
                for (int64_t k = z0; k <= z1; ++k) {
                    const auto it = heads.find(keyOf(i, j, k));
                    if (it == heads.end())
                        continue;
                    for (int p = it->second; p >= 0; p = next[p])
                        if (test(points[p]))
                            return true;
                }
        return false;
    }

    double cell;
    std::unordered_map<uint64_t, int> heads;
    std::vector<int> next;
    std::vector<Vector4> points;
};
