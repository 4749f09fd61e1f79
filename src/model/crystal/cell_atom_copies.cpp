#include "model/crystal/cell_atom_copies.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "model/crystal/atom_site.h"
#include "model/crystal/crystal_checks.h"

namespace {

// Atoms of one element closer than this along each axis are one place, as
// the unit-cell fill takes them.
constexpr double kSamePlace = 0.01; // angstroms

// Occupancies that add up to no more than this fit one place.
constexpr double kWholePlace = 1.005;

double wrapped(double f)
{
    f -= std::floor(f);
    return f >= 1.0 ? 0.0 : f;
}

} // namespace

int dropCellImageCopies(AtomSite* atoms, int count, const double lengths[3])
{
    if (!atoms || count <= 0)
        return 0;
    // Boxes at least kSamePlace long along each axis, counted round the
    // cell: an atom's place is met in its box or the next ones.
    long long boxes[3];
    for (int k = 0; k < 3; ++k) {
        const double n = std::isfinite(lengths[k]) && lengths[k] > 0.0 ? std::floor(lengths[k] / kSamePlace) : 1.0;
        boxes[k] = static_cast<long long>(std::clamp(n, 1.0, 1e6));
    }
    auto boxOf = [&](double f, int k) {
        return std::min(static_cast<long long>(wrapped(f) * static_cast<double>(boxes[k])), boxes[k] - 1);
    };
    auto keyOf = [&](long long i, long long j, long long l) {
        auto wrap = [](long long v, long long m) { return ((v % m) + m) % m; };
        return (wrap(i, boxes[0]) * boxes[1] + wrap(j, boxes[1])) * boxes[2] + wrap(l, boxes[2]);
    };
    auto apart = [&](double p, double q, int k) {
        const double d = p - q;
        return std::fabs(d - std::nearbyint(d)) * lengths[k];
    };
    std::unordered_map<long long, std::vector<int>> kept;
    kept.reserve(static_cast<size_t>(count));
    int present = 0;
    for (int i = 0; i < count; ++i) {
        AtomSite& atom = atoms[i];
        if (!isListedOccupancy(atom.occupancy))
            continue;
        const long long bx = boxOf(atom.x, 0), by = boxOf(atom.y, 1), bz = boxOf(atom.z, 2);
        bool sameElement = false;
        double held = 0.0;
        // Each neighbouring box once, however few boxes an axis has.
        std::vector<long long> visited;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                for (int dk = -1; dk <= 1; ++dk) {
                    const long long key = keyOf(bx + di, by + dj, bz + dk);
                    if (std::find(visited.begin(), visited.end(), key) != visited.end())
                        continue;
                    visited.push_back(key);
                    const auto it = kept.find(key);
                    if (it == kept.end())
                        continue;
                    for (const int j : it->second) {
                        const AtomSite& other = atoms[j];
                        if (apart(atom.x, other.x, 0) >= kSamePlace || apart(atom.y, other.y, 1) >= kSamePlace
                            || apart(atom.z, other.z, 2) >= kSamePlace)
                            continue;
                        held += std::max(other.occupancy, 0.0);
                        sameElement = sameElement || other.atomicNumber == atom.atomicNumber;
                    }
                }
        if (sameElement && held + std::max(atom.occupancy, 0.0) > kWholePlace) {
            atom.occupancy = -1.0;
            continue;
        }
        kept[keyOf(bx, by, bz)].push_back(i);
        ++present;
    }
    return present;
}
