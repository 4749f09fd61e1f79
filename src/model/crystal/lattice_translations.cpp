#include "model/crystal/lattice_translations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "model/crystal/atom_site.h"
#include "model/crystal/crystal.h"

namespace {

// A vector is a lattice translation when it lies this close to one: far
// below any distance between distinct atoms, far above the rounding of
// positions a slab computes in single precision.
constexpr double kTolerance = 0.02; // angstrom

double wrapped(double f)
{
    f -= std::floor(f);
    return f >= 1.0 - 1e-9 ? 0.0 : f;
}

// A centring translation as the fraction it stands for: an operator typed
// or read with decimals (x+0.66667) gives a translation a little off its
// fraction, and a cell edge made of it would carry that. Centrings are
// halves and thirds (quarters in some settings).
double asFraction(double f)
{
    const double twentyFourths = std::round(f * 24.0);
    return std::fabs(f * 24.0 - twentyFourths) < 1e-4 ? twentyFourths / 24.0 : f;
}

Vector3 minusWhole(const Vector3& f)
{
    return Vector3(f.x - std::round(f.x), f.y - std::round(f.y), f.z - std::round(f.z));
}

double metricDot(const TCrystal& crystal, const Vector3& u, const Vector3& v)
{
    const Matrix4& g = crystal.metricTensor;
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sum += u[i] * g[i][j] * v[j];
    return sum;
}

// How many unit-cell atoms the shift carries onto no atom of their element
// and occupancy; the mean misfit of the others, to refine the shift by.
int unmatchedUnderShift(const TCrystal& crystal, const Vector3& shift, Vector3* meanMisfit)
{
    const int n = crystal.cellAtoms ? std::max(crystal.unitCellAtomCount, 0) : 0;
    // Atoms hashed by their place in a grid of the cell whose boxes are at
    // least a few tolerances wide along every axis.
    const double reciprocal[3] = {crystal.aStar, crystal.bStar, crystal.cStar};
    int boxes[3];
    for (int k = 0; k < 3; ++k) {
        const double across = reciprocal[k] > 0.0 ? 1.0 / reciprocal[k] : 1.0; // plane spacing of the axis
        boxes[k] = std::clamp(static_cast<int>(across / 0.5), 1, 256);
    }
    auto boxOf = [&](const Vector3& f, int k) {
        return std::min(static_cast<int>(wrapped(f[k]) * boxes[k]), boxes[k] - 1);
    };
    auto keyOf = [&](int i, int j, int k) {
        auto wrap = [](int v, int m) { return ((v % m) + m) % m; };
        return (static_cast<long long>(wrap(i, boxes[0])) * boxes[1] + wrap(j, boxes[1])) * boxes[2] + wrap(k, boxes[2]);
    };
    std::unordered_map<long long, std::vector<int>> grid;
    grid.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        const Vector3 f(atom.x, atom.y, atom.z);
        grid[keyOf(boxOf(f, 0), boxOf(f, 1), boxOf(f, 2))].push_back(i);
    }
    int unmatched = 0, matched = 0;
    Vector3 misfit;
    for (int i = 0; i < n; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        const Vector3 q(atom.x + shift.x, atom.y + shift.y, atom.z + shift.z);
        const int bi = boxOf(q, 0), bj = boxOf(q, 1), bk = boxOf(q, 2);
        double nearest = kTolerance;
        Vector3 best;
        bool found = false;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                for (int dk = -1; dk <= 1; ++dk) {
                    const auto it = grid.find(keyOf(bi + di, bj + dj, bk + dk));
                    if (it == grid.end())
                        continue;
                    for (int j : it->second) {
                        const AtomSite& other = crystal.cellAtoms[j];
                        if (other.atomicNumber != atom.atomicNumber
                            || std::fabs(other.occupancy - atom.occupancy) > 1e-3)
                            continue;
                        const Vector3 d = minusWhole(Vector3(other.x, other.y, other.z) - q);
                        const double distance = fractionalLength(crystal, d);
                        if (distance < nearest) {
                            nearest = distance;
                            best = d;
                            found = true;
                        }
                    }
                }
        if (!found) {
            ++unmatched;
            continue;
        }
        ++matched;
        misfit += best;
    }
    if (meanMisfit)
        *meanMisfit = matched > 0 ? (1.0 / matched) * misfit : Vector3();
    return unmatched;
}

} // namespace

std::vector<Vector3> centringTranslations(const TCrystal& crystal)
{
    std::vector<Vector3> translations{Vector3()};
    auto add = [&](const Vector3& t) {
        const Vector3 w(wrapped(t.x), wrapped(t.y), wrapped(t.z));
        for (const Vector3& known : translations)
            if (vectorLength(minusWhole(known - w)) < 1e-6)
                return;
        translations.push_back(w);
    };
    for (int i = 0; crystal.symmetryMatrices && i < crystal.symmetryOperatorCount; ++i) {
        const Matrix4& m = crystal.symmetryMatrices[i];
        bool identity = true;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                identity = identity && std::fabs(m[r][c] - (r == c ? 1.0 : 0.0)) < 1e-6;
        if (identity)
            add(Vector3(asFraction(m[0][3]), asFraction(m[1][3]), asFraction(m[2][3])));
    }
    // The sums of translations are translations too (a group of a few).
    for (size_t i = 0; i < translations.size() && translations.size() <= 8; ++i)
        for (size_t j = 0; j <= i && translations.size() <= 8; ++j)
            add(translations[i] + translations[j]);
    if (translations.size() > 8)
        return {Vector3()};
    return translations;
}

double fractionalLength(const TCrystal& crystal, const Vector3& f)
{
    return std::sqrt(std::max(metricDot(crystal, f, f), 0.0));
}

double fractionalAngle(const TCrystal& crystal, const Vector3& u, const Vector3& v)
{
    const double lengths = fractionalLength(crystal, u) * fractionalLength(crystal, v);
    if (!(lengths > 0.0))
        return 0.0;
    const double cosine = std::clamp(metricDot(crystal, u, v) / lengths, -1.0, 1.0);
    return std::acos(cosine) * 180.0 / M_PI;
}

LatticeTranslation latticeTranslation(const TCrystal& crystal, const Vector3& f)
{
    LatticeTranslation result;
    result.atoms = crystal.cellAtoms ? std::max(crystal.unitCellAtomCount, 0) : 0;
    if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) {
        result.offLattice = std::numeric_limits<double>::infinity();
        result.unmatchedAtoms = result.atoms;
        return result;
    }
    result.offLattice = std::numeric_limits<double>::infinity();
    for (const Vector3& centring : centringTranslations(crystal)) {
        const Vector3 whole(std::round(f.x - centring.x), std::round(f.y - centring.y), std::round(f.z - centring.z));
        const Vector3 nearest = whole + centring;
        const double off = fractionalLength(crystal, f - nearest);
        if (off < result.offLattice) {
            result.offLattice = off;
            result.exact = nearest;
        }
    }
    if (result.offLattice < kTolerance) {
        result.isTranslation = true;
        return result;
    }
    // A translation the operators do not state, but every atom of the cell
    // repeats by: the structure's own.
    Vector3 misfit;
    result.unmatchedAtoms = unmatchedUnderShift(crystal, f, &misfit);
    if (result.atoms > 0 && result.unmatchedAtoms == 0) {
        result.isTranslation = true;
        result.exact = f + misfit;
    }
    return result;
}

namespace {

// The indices' greatest common factor, or 1 when they are not all whole.
long long commonFactor(const Vector3& v)
{
    long long factor = 0;
    for (int k = 0; k < 3; ++k) {
        const double rounded = std::round(v[k]);
        if (std::fabs(v[k] - rounded) > 1e-9 || std::fabs(rounded) > 1e9)
            return 1;
        long long a = std::llabs(static_cast<long long>(rounded)), b = factor;
        while (b != 0) {
            const long long r = a % b;
            a = b;
            b = r;
        }
        factor = a;
    }
    return factor > 0 ? factor : 1;
}

} // namespace

Vector3 shortestLatticeVectorAlong(const TCrystal& crystal, const Vector3& given)
{
    // [2 2 0] runs along the same lattice row as [1 1 0].
    const Vector3 direction = (1.0 / double(commonFactor(given))) * given;
    const std::vector<Vector3> centrings = centringTranslations(crystal);
    for (int n = 12; n > 1; --n) {
        const Vector3 part = (1.0 / n) * direction;
        for (const Vector3& centring : centrings) {
            const Vector3 rest = part - centring;
            if (vectorLength(minusWhole(rest)) < 1e-6)
                return part;
        }
    }
    return direction;
}

bool wholeIndicesAlong(const TCrystal& crystal, const Vector3& direction, Vector3& whole, int largestIndex)
{
    const double largest = std::max({std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z)});
    if (!(largest > 0.0) || !std::isfinite(largest))
        return false;
    const Vector3 unit = (1.0 / largest) * direction;
    for (int n = 1; n <= largestIndex; ++n) {
        const Vector3 scaled = double(n) * unit;
        const Vector3 rounded(std::round(scaled.x), std::round(scaled.y), std::round(scaled.z));
        // The angle between the two, in the crystal's metric: far below
        // what an irrational direction misses indices up to 1000 by (about
        // 1e-6), far above the rounding of a direction carried between two
        // crystals' frames.
        const double along = fractionalLength(crystal, scaled);
        const double off = fractionalLength(crystal, scaled - rounded);
        if (along > 0.0 && off <= 1e-9 * along) {
            whole = (1.0 / double(commonFactor(rounded))) * rounded;
            return true;
        }
    }
    return false;
}

Vector3 nearestLatticeVector(const TCrystal& crystal, const Vector3& f, double* distance)
{
    double best = std::numeric_limits<double>::infinity();
    Vector3 nearest;
    for (const Vector3& centring : centringTranslations(crystal)) {
        const Vector3 whole(std::round(f.x - centring.x), std::round(f.y - centring.y), std::round(f.z - centring.z));
        const Vector3 candidate = whole + centring;
        const double off = fractionalLength(crystal, f - candidate);
        if (off < best) {
            best = off;
            nearest = candidate;
        }
    }
    if (distance)
        *distance = best;
    return nearest;
}

QString latticeVectorText(const Vector3& f)
{
    for (int n = 1; n <= 24; ++n) {
        const Vector3 scaled = double(n) * f;
        if (vectorLength(scaled - Vector3(std::round(scaled.x), std::round(scaled.y), std::round(scaled.z))) > 1e-6)
            continue;
        const QString indices = QStringLiteral("[%1 %2 %3]")
                                    .arg(std::round(scaled.x) + 0.0)
                                    .arg(std::round(scaled.y) + 0.0)
                                    .arg(std::round(scaled.z) + 0.0);
        return n == 1 ? indices : QStringLiteral("1/%1 %2").arg(n).arg(indices);
    }
    return QStringLiteral("[%1 %2 %3]").arg(f.x, 0, 'g', 6).arg(f.y, 0, 'g', 6).arg(f.z, 0, 'g', 6);
}
