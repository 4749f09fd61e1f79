#include "gl3d/bond_pairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finitePosition(const BondCandidate& a)
{
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

double squaredDistance(const BondCandidate& a, const BondCandidate& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

constexpr double kCoincidentSquared = kCoincidentAtomDistance * kCoincidentAtomDistance;

} // namespace

std::vector<BondPair> findBondPairsByAllPairs(const std::vector<BondCandidate>& atoms, double reachSquared)
{
    std::vector<BondPair> pairs;
    if (!(reachSquared > 0.0))
        return pairs;
    const int n = static_cast<int>(atoms.size());
    for (int i = 0; i < n; ++i) {
        const BondCandidate& a = atoms[i];
        if (!a.takesPart || !a.mayComeFirst || !finitePosition(a))
            continue;
        for (int j = 0; j < i; ++j) {
            const BondCandidate& b = atoms[j];
            if (!b.takesPart || !finitePosition(b))
                continue;
            const double d2 = squaredDistance(a, b);
            if (d2 > reachSquared || d2 < kCoincidentSquared)
                continue;
            pairs.push_back({i, j, d2});
        }
    }
    return pairs;
}

std::vector<BondPair> findBondPairs(const std::vector<BondCandidate>& atoms, double reachSquared)
{
    std::vector<BondPair> pairs;
    if (!(reachSquared > 0.0) || !std::isfinite(reachSquared))
        return reachSquared > 0.0 ? findBondPairsByAllPairs(atoms, reachSquared) : pairs;
    const int n = static_cast<int>(atoms.size());

    // Bounds of the atoms that take part.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    int used = 0;
    for (const BondCandidate& a : atoms) {
        if (!a.takesPart || !finitePosition(a))
            continue;
        const double p[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        ++used;
    }
    if (used < 2)
        return pairs;

    // Cells at least as wide as the reach; wider when a tiny reach over a
    // wide block would ask for more cells than there are atoms several times.
    double cellSize = std::sqrt(reachSquared);
    const double maxCells = 8.0 * used + 64.0;
    for (;;) {
        double cells = 1.0;
        for (int k = 0; k < 3; ++k)
            cells *= std::floor((hi[k] - lo[k]) / cellSize) + 1.0;
        if (cells <= maxCells)
            break;
        cellSize *= 1.5;
    }
    int dims[3];
    for (int k = 0; k < 3; ++k)
        dims[k] = static_cast<int>(std::floor((hi[k] - lo[k]) / cellSize)) + 1;

    auto cellCoord = [&](const BondCandidate& a, int c[3]) {
        const double p[3] = {a.x, a.y, a.z};
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(static_cast<int>(std::floor((p[k] - lo[k]) / cellSize)), 0, dims[k] - 1);
    };
    auto cellIndex = [&](int cx, int cy, int cz) {
        return (static_cast<size_t>(cz) * dims[1] + cy) * dims[0] + cx;
    };

    // Counting sort of the atoms by cell; within a cell the atoms keep list order.
    const size_t cellCount = static_cast<size_t>(dims[0]) * dims[1] * dims[2];
    std::vector<int32_t> start(cellCount + 1, 0);
    std::vector<int32_t> cellOf(n, -1);
    for (int i = 0; i < n; ++i) {
        const BondCandidate& a = atoms[i];
        if (!a.takesPart || !finitePosition(a))
            continue;
        int c[3];
        cellCoord(a, c);
        cellOf[i] = static_cast<int32_t>(cellIndex(c[0], c[1], c[2]));
        ++start[cellOf[i] + 1];
    }
    for (size_t c = 0; c < cellCount; ++c)
        start[c + 1] += start[c];
    std::vector<int32_t> members(used);
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (int i = 0; i < n; ++i)
            if (cellOf[i] >= 0)
                members[fill[cellOf[i]]++] = i;
    }

    std::vector<BondPair> found;
    for (int i = 0; i < n; ++i) {
        const BondCandidate& a = atoms[i];
        if (cellOf[i] < 0 || !a.mayComeFirst)
            continue;
        int c[3];
        cellCoord(a, c);
        found.clear();
        for (int z = std::max(0, c[2] - 1); z <= std::min(dims[2] - 1, c[2] + 1); ++z)
            for (int y = std::max(0, c[1] - 1); y <= std::min(dims[1] - 1, c[1] + 1); ++y)
                for (int x = std::max(0, c[0] - 1); x <= std::min(dims[0] - 1, c[0] + 1); ++x) {
                    const size_t cell = cellIndex(x, y, z);
                    for (int32_t m = start[cell]; m < start[cell + 1]; ++m) {
                        const int j = members[m];
                        if (j >= i)
                            break; // members of a cell are in list order
                        const double d2 = squaredDistance(a, atoms[j]);
                        if (d2 > reachSquared || d2 < kCoincidentSquared)
                            continue;
                        found.push_back({i, j, d2});
                    }
                }
        std::sort(found.begin(), found.end(), [](const BondPair& p, const BondPair& q) { return p.j < q.j; });
        pairs.insert(pairs.end(), found.begin(), found.end());
    }
    return pairs;
}
