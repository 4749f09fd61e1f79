/*
 * Finds the atom pairs that lie within a reach of each other and turns them into coloured bond
 * cylinders. bondCylinders makes one candidate per display atom, takes the reach from the longest
 * rule and gets the pairs from findBondPairs; each rule then tests its own distance window on each
 * pair. findBondPairs sorts the atoms into a grid of cells and hands an infinite reach to
 * findBondPairsByAllPairs. Both searches give the same pairs in the same order, which sets the
 * order of the cylinders. Pairs refer to atoms by list index, so candidates and display atoms must
 * stay in step.
 */
#include "model/gl3d/bond_pairs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/crystal/atom_site.h"
#include "model/crystal/bond_rule.h"

namespace {

// Atoms that fail this test must stay out of the grid: a NaN or infinite coordinate has no cell,
// and converting it to int is undefined.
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
    // Written as a negation so that a NaN reach also gives an empty list.
    if (!(reachSquared > 0.0))
        return pairs;
    const int n = static_cast<int>(atoms.size());
    for (int i = 0; i < n; ++i) {
        const BondCandidate& a = atoms[i];
        if (!a.takesPart || !a.mayComeFirst || !finitePosition(a))
            continue;
        // j stays below i, so a pair comes up once and no atom meets itself. Only the later atom
        // needs mayComeFirst.
        for (int j = 0; j < i; ++j) {
            const BondCandidate& b = atoms[j];
            if (!b.takesPart || !finitePosition(b))
                continue;
            const double d2 = squaredDistance(a, b);
            // A pair exactly at the reach is kept. Coincident atoms are dropped here because
            // addHalves later divides by the distance.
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
    // Zero, negative and NaN reaches return no pairs; plus infinity goes to the plain loop, so the
    // cell width below is finite and positive.
    if (!(reachSquared > 0.0) || !std::isfinite(reachSquared))
        return reachSquared > 0.0 ? findBondPairsByAllPairs(atoms, reachSquared) : pairs;
    const int n = static_cast<int>(atoms.size());

    // Bounds of the atoms that take part.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    // The bounds start inverted, so the first atom taken sets both ends on each axis.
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
    // The cap grows with the atoms in use: 100 atoms allow 864 cells.
    const double maxCells = 8.0 * used + 64.0;
    // Widening never breaks the search, since it only needs cells no narrower than the reach.
    // Example: 100 atoms in a block 100 wide each way with reach 2 would need 51^3 = 132651 cells;
    // five widenings bring the width to 15.19 and the count to 7^3 = 343. The count is a double,
    // so a huge product cannot overflow an integer.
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

    // The clamp guarantees an index inside the grid, also for the atoms that lie on the upper
    // bounds.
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
    // Counts go in one place higher, so that the running sum turns them into ranges: cell c owns
    // members[start[c]] up to, but not including, members[start[c + 1]]. Cells with 2, 0 and 3
    // atoms give 0 2 0 3, then 0 2 2 5.
    std::vector<int32_t> start(cellCount + 1, 0);
    // -1 marks an atom left out; the later loops test this instead of checking the atom again.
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
        // A copy of the starts moves forward as the cells fill, because the search still needs
        // start unchanged. Going through i upwards leaves each cell's members in ascending order.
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
        // Two atoms within the reach differ by at most one cell on each axis, so at most 27 cells
        // are searched, fewer at the edges of the grid.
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
        // The cells are visited by position, so j comes out of order across them. Sorting restores
        // the order of the plain loop; no j occurs twice for one i, so there are no ties.
        std::sort(found.begin(), found.end(), [](const BondPair& p, const BondPair& q) { return p.j < q.j; });
        pairs.insert(pairs.end(), found.begin(), found.end());
    }
    return pairs;
}

namespace {

// Disabled rules count here too; the pairs they let through are dropped in the rule loop of
// bondCylinders.
bool namedByRule(const std::vector<const BondRule*>& rules, int16_t z)
{
    for (const BondRule* rule : rules)
        if (rule->firstAtomicNumber == z || rule->secondAtomicNumber == z)
            return true;
    return false;
}

bool rulePairs(const BondRule& rule, int16_t zi, int16_t zj)
{
    return (rule.firstAtomicNumber == zi && rule.secondAtomicNumber == zj)
           || (rule.firstAtomicNumber == zj && rule.secondAtomicNumber == zi);
}

// Two halves from a to b, split in the middle of the gap between spheres of
// radii ra and rb; d is |b - a|.
void addHalves(std::vector<BondCylinder>& out, const Vector3& a, const Vector3& b, double d, double ra, double rb,
               const ColorRGB& colorA, const ColorRGB& colorB, double radius)
{
    // d must be above zero. With d = 2, ra = 0.5 and rb = 0.3 the gap runs from 0.5 to 1.7 along
    // the bond, so the colours meet at 1.1 and not at the midpoint 1.0.
    const Vector3 u((b.x - a.x) / d, (b.y - a.y) / d, (b.z - a.z) / d);
    const Vector3 m((a.x + ra * u.x + b.x - rb * u.x) / 2.0, (a.y + ra * u.y + b.y - rb * u.y) / 2.0,
                    (a.z + ra * u.z + b.z - rb * u.z) / 2.0);
    out.push_back({a, m, colorA, radius});
    out.push_back({m, b, colorB, radius});
}

} // namespace

std::vector<BondCylinder> bondCylinders(const DisplayAtom* atoms, int count, const std::vector<const BondRule*>& rules,
                                        float radiusScale, const Vector3& center, bool wireFrame)
{
    std::vector<BondCylinder> out;
    if (!atoms || count <= 0 || rules.empty())
        return out;
    float maxBond = 0.0f;
    for (const BondRule* rule : rules)
        maxBond = std::max(maxBond, rule->maximumDistance);

    // Positions relative to the centre; the wire frame works in single precision.
    std::vector<BondCandidate> candidates(count);
    // The centre is rounded first, so the subtraction itself runs in single precision.
    const float cx = static_cast<float>(center.x), cy = static_cast<float>(center.y),
                cz = static_cast<float>(center.z);
    for (int i = 0; i < count; ++i) {
        const DisplayAtom& d = atoms[i];
        BondCandidate& c = candidates[i];
        if (wireFrame) {
            c.x = static_cast<float>(d.viewX) - cx;
            c.y = static_cast<float>(d.viewY) - cy;
            c.z = static_cast<float>(d.viewZ) - cz;
            c.takesPart = d.atom.occupancy > 0.0;
        } else {
            c.x = d.viewX - center.x;
            c.y = d.viewY - center.y;
            c.z = d.viewZ - center.z;
            c.takesPart = std::fabs(d.atom.opacity - 1.0f) <= 0.001f && d.state != kAtomHidden
                          && d.state != kAtomRemoved && d.atom.occupancy > 0.0;
        }
        c.mayComeFirst = namedByRule(rules, d.atom.atomicNumber);
    }
    // The reach only saves work: it lies beyond every rule's window, which
    // for ball and stick ends at 1.005 x the maximum.
    const float reach = maxBond * (wireFrame ? 1.02f : 1.01f);
    // The wire frame compares squares: for a maximum of 2 its window ends at 4.04, while the reach
    // squared is about 4.16, so the search loses no pair that a rule would accept.
    const double reachSquared = static_cast<double>(reach) * reach;

    for (const BondPair& pair : findBondPairs(candidates, reachSquared)) {
        const DisplayAtom& ai = atoms[pair.i];
        const DisplayAtom& aj = atoms[pair.j];
        const BondCandidate& ci = candidates[pair.i];
        const BondCandidate& cj = candidates[pair.j];
        float d2f = 0.0f;
        if (wireFrame) {
            const float dx = static_cast<float>(ci.x - cj.x), dy = static_cast<float>(ci.y - cj.y),
                        dz = static_cast<float>(ci.z - cj.z);
            d2f = dx * dx + dy * dy + dz * dz;
        }
        const double d = std::sqrt(pair.distanceSquared);
        // There is no break after a match: two enabled rules for the same elements both add their
        // cylinders.
        for (const BondRule* rule : rules) {
            if (!rule->enabled || !rulePairs(*rule, ai.atom.atomicNumber, aj.atom.atomicNumber))
                continue;
            if (wireFrame) {
                // The factor applies to the square, so the slack in distance is about half a
                // percent: a minimum of 2 gives 3.96, a distance of about 1.99.
                const float low = rule->minimumDistance * 0.99f * rule->minimumDistance;
                const float high = rule->maximumDistance * 1.01f * rule->maximumDistance;
                if (d2f < low || d2f > high)
                    continue;
            } else if (d < rule->minimumDistance * 0.995f || d > rule->maximumDistance * 1.005f) {
                continue;
            }
            // When both elements are the same this is true, and A is the later atom i.
            const bool iFirst = ai.atom.atomicNumber == rule->firstAtomicNumber;
            const DisplayAtom& A = iFirst ? ai : aj;
            const DisplayAtom& B = iFirst ? aj : ai;
            const BondCandidate& ca = iFirst ? ci : cj;
            const BondCandidate& cb = iFirst ? cj : ci;
            const Vector3 pa(ca.x, ca.y, ca.z), pb(cb.x, cb.y, cb.z);
            // The scaled radii only place the colour split; the cylinders themselves run from atom
            // centre to atom centre.
            const double rA = static_cast<float>(radiusScale * A.atom.radius);
            const double rB = static_cast<float>(radiusScale * B.atom.radius);
            if (wireFrame) {
                if (A.atom.atomicNumber == B.atom.atomicNumber)
                    out.push_back({pa, pb, A.atom.color, 0.05});
                else
                    addHalves(out, pa, pb, std::sqrt(static_cast<double>(d2f)), rA, rB, A.atom.color, B.atom.color,
                              0.05);
            } else {
                addHalves(out, pa, pb, d, rA, rB, A.atom.color, B.atom.color,
                          static_cast<double>(rule->width * radiusScale));
            }
        }
    }
    return out;
}
