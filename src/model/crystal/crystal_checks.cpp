#include "core/printed_numbers.h"
#include "model/crystal/crystal_checks.h"

#include "model/crystal/crystal.h"
#include "model/crystal/unit_cell_fill.h"
#include "core/task_progress.h"
#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Occupancies that add up to no more than this share one site.
constexpr double kSharedSiteOccupancy = 1.005;
// Bins per axis at most (the bins are also held to about two per atom).
constexpr int kMaxBinsPerAxis = 4096;

double length(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void crossProduct(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

QString cellProblem(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double lengths[3] = {a, b, c};
    const double angles[3] = {alpha, beta, gamma};
    static const char* const lengthNames[3] = {"a", "b", "c"};
    static const char* const angleNames[3] = {"alpha", "beta", "gamma"};
    for (int k = 0; k < 3; ++k)
        if (!(lengths[k] > kMinCellLength && lengths[k] < kMaxCellLength))
            return QStringLiteral("The cell length %1 = %2 \u00C5 lies outside %3 to %4 \u00C5")
                .arg(QLatin1String(lengthNames[k]))
                .arg(lengths[k], 0, 'g', 7)
                .arg(kMinCellLength)
                .arg(kMaxCellLength, 0, 'f', 0);
    for (int k = 0; k < 3; ++k)
        if (!(angles[k] > 0.0 && angles[k] < 180.0))
            return QStringLiteral("The cell angle %1 = %2 degrees is not between 0 and 180 degrees")
                .arg(QLatin1String(angleNames[k]))
                .arg(angles[k], 0, 'g', 7);
    // The metric tensor is positive definite exactly when this is positive
    // (the squared volume of the cell of unit edges).
    double cosines[3];
    for (int k = 0; k < 3; ++k)
        cosines[k] = std::cos(angles[k] * M_PI / 180.0);
    const double volume2 = 1.0 - cosines[0] * cosines[0] - cosines[1] * cosines[1] - cosines[2] * cosines[2] +
                           2.0 * cosines[0] * cosines[1] * cosines[2];
    if (!(volume2 > 1e-8))
        return QStringLiteral("The cell angles alpha = %1, beta = %2, gamma = %3 degrees describe no cell")
            .arg(alpha, 0, 'g', 7)
            .arg(beta, 0, 'g', 7)
            .arg(gamma, 0, 'g', 7);
    return QString();
}

bool findCloseAtomPair(const TCrystal& crystal, double limit, CloseAtomPair& out)
{
    const int n = crystal.unitCellAtomCount;
    if (n < 2 || !crystal.cellAtoms || !(limit > 0.0))
        return false;
    // The cell's edge vectors in angstroms (the structure matrix's rows).
    const Matrix4& s = crystal.structureMatrix;
    const double axes[3][3] = {{s[0][0], s[0][1], s[0][2]}, {s[1][0], s[1][1], s[1][2]}, {s[2][0], s[2][1], s[2][2]}};
    double normal[3];
    crossProduct(axes[1], axes[2], normal);
    const double volume = std::fabs(axes[0][0] * normal[0] + axes[0][1] * normal[1] + axes[0][2] * normal[2]);
    if (!std::isfinite(volume) || volume <= 0.0)
        return false;

    // Bins no thinner than limit across each pair of faces, so that a pair
    // closer than limit lies in neighbouring bins, and about as many bins as
    // atoms, so that each atom meets a few others whatever the cell holds
    // (a fixed number of bins would make the search grow with the square
    // of the atoms).
    double spacing[3];
    double wanted[3];
    double wantedTotal = 1.0;
    for (int k = 0; k < 3; ++k) {
        double face[3];
        crossProduct(axes[(k + 1) % 3], axes[(k + 2) % 3], face);
        spacing[k] = volume / length(face);
        wanted[k] = std::clamp(spacing[k] / limit, 1.0, double(kMaxBinsPerAxis));
        wantedTotal *= wanted[k];
    }
    const double binBudget = 2.0 * n;
    const double shrink = wantedTotal > binBudget ? std::cbrt(binBudget / wantedTotal) : 1.0;
    int bins[3];
    for (int k = 0; k < 3; ++k)
        bins[k] = std::max(1, static_cast<int>(wanted[k] * shrink));
    auto binOf = [&](double f, int k) {
        const double t = f - std::floor(f);
        return std::min(static_cast<int>(t * bins[k]), bins[k] - 1);
    };
    std::vector<int> head(static_cast<size_t>(bins[0]) * bins[1] * bins[2], -1);
    std::vector<int> next(static_cast<size_t>(n), -1);
    std::vector<int> cellOf(static_cast<size_t>(n), -1);
    const AtomSite* atoms = crystal.cellAtoms;
    for (int i = 0; i < n; ++i) {
        const AtomSite& atom = atoms[i];
        if (!std::isfinite(atom.x) || !std::isfinite(atom.y) || !std::isfinite(atom.z))
            continue;
        const int cell = (binOf(atom.x, 0) * bins[1] + binOf(atom.y, 1)) * bins[2] + binOf(atom.z, 2);
        cellOf[static_cast<size_t>(i)] = cell;
        next[static_cast<size_t>(i)] = head[static_cast<size_t>(cell)];
        head[static_cast<size_t>(cell)] = i;
    }

    // The shortest distance between two atoms over the lattice translations.
    auto distance = [&](const AtomSite& p, const AtomSite& q) {
        double d[3] = {q.x - p.x, q.y - p.y, q.z - p.z};
        for (double& v : d)
            v -= std::round(v);
        double best = INFINITY;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const double f[3] = {d[0] + i, d[1] + j, d[2] + k};
                    double c[3];
                    for (int m = 0; m < 3; ++m)
                        c[m] = f[0] * axes[0][m] + f[1] * axes[1][m] + f[2] * axes[2][m];
                    best = std::min(best, length(c));
                }
        return best;
    };

    // A large cell being opened: a step of its own, which Cancel ends.
    std::optional<TaskProgress> progress;
    if (n >= kLongStepAtoms && CancellableFillScope::active())
        progress.emplace(QStringLiteral("Checking the distances between %1 atoms").arg(n), n);

    // Each piece of atoms keeps its own closest pair; the pieces are then
    // taken in order with the same strict comparison, so the pair found is
    // the one a single pass in atom order finds.
    struct Closest {
        int first = -1, second = -1;
        double distance = 0.0;
    };
    constexpr int64_t kGrain = 8192;
    const int64_t pieces = (n + kGrain - 1) / kGrain;
    std::vector<Closest> closest(static_cast<size_t>(pieces));
    std::atomic<int64_t> checked{0};
    auto search = [&](int64_t begin, int64_t end) {
        Closest best;
        best.distance = limit;
        for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
            const int cell = cellOf[static_cast<size_t>(i)];
            if (cell < 0)
                continue;
            const int bx = cell / (bins[1] * bins[2]), by = (cell / bins[2]) % bins[1], bz = cell % bins[2];
            // Neighbouring bins, each once even when an axis has fewer than three.
            int visited[27];
            int visitedCount = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        const int x = (bx + dx + bins[0]) % bins[0];
                        const int y = (by + dy + bins[1]) % bins[1];
                        const int z = (bz + dz + bins[2]) % bins[2];
                        const int other = (x * bins[1] + y) * bins[2] + z;
                        if (std::find(visited, visited + visitedCount, other) != visited + visitedCount)
                            continue;
                        visited[visitedCount++] = other;
                        for (int j = head[static_cast<size_t>(other)]; j >= 0; j = next[static_cast<size_t>(j)]) {
                            if (j <= i || atoms[i].occupancy + atoms[j].occupancy <= kSharedSiteOccupancy)
                                continue;
                            // Every image of the pair lies at least as far apart as
                            // the planes of one axis that separate them: most pairs
                            // of neighbouring bins are passed over on that alone.
                            bool far = false;
                            const double f[3] = {atoms[j].x - atoms[i].x, atoms[j].y - atoms[i].y,
                                                 atoms[j].z - atoms[i].z};
                            for (int m = 0; m < 3 && !far; ++m)
                                far = std::fabs(f[m] - std::round(f[m])) * spacing[m] >= best.distance;
                            if (far)
                                continue;
                            const double d = distance(atoms[i], atoms[j]);
                            if (d < best.distance)
                                best = Closest{i, j, d};
                        }
                    }
        }
        closest[static_cast<size_t>(begin / kGrain)] = best;
        checked += end - begin;
    };
    const bool finished = ThreadPool::shared().parallelFor(n, kGrain, search, [&] {
        return !progress || progress->advance(checked.load());
    });
    if (!finished)
        throw UnitCellFillCancelled{};

    bool found = false;
    out = CloseAtomPair();
    out.distance = limit;
    for (const Closest& piece : closest)
        if (piece.first >= 0 && piece.distance < out.distance) {
            out.first = piece.first;
            out.second = piece.second;
            out.distance = piece.distance;
            found = true;
        }
    return found;
}

std::string describeCloseAtomPair(const TCrystal& crystal, const CloseAtomPair& pair)
{
    const AtomSite& p = crystal.cellAtoms[pair.first];
    const AtomSite& q = crystal.cellAtoms[pair.second];
    char text[256];
    printInto(text,
                  "Atoms %s (%.4f, %.4f, %.4f) and %s (%.4f, %.4f, %.4f) of the unit cell are %.3f \xC3\x85 apart",
                  p.symbol ? p.symbol : "?", p.x, p.y, p.z, q.symbol ? q.symbol : "?", q.x, q.y, q.z, pair.distance);
    return text;
}

namespace {

// An atom's place in the plane z = 0, with its element.
struct PlaneSite {
    double x, y;
    int atomicNumber;
    bool operator==(const PlaneSite& o) const { return x == o.x && y == o.y && atomicNumber == o.atomicNumber; }
};

struct PlaneSiteHash {
    size_t operator()(const PlaneSite& s) const
    {
        // +0.0 folds -0.0 onto 0.0, which compare equal.
        const std::hash<double> h;
        return h(s.x + 0.0) * 1000003u ^ h(s.y + 0.0) * 31u ^ static_cast<size_t>(s.atomicNumber);
    }
};

} // namespace

int dropBaseFaceCopies(AtomSite* atoms, int count)
{
    std::unordered_map<PlaneSite, double, PlaneSiteHash> byElement, byPlace;
    // The site labels of the atoms kept at each place of an element: a copy
    // of a face carries its atom's label, or none; an atom whose label no
    // atom kept there has is a row of its own (Fe3 and Fe4 of a file,
    // written at one place), which the unit cell's fill reads and tells as
    // it reads the rows of any file.
    std::unordered_map<PlaneSite, std::vector<std::string>, PlaneSiteHash> labelsAt;
    int present = 0;
    for (int i = 0; i < count; ++i) {
        AtomSite& atom = atoms[i];
        if (atom.z == 0.0 && atom.occupancy > 0.0) {
            const PlaneSite key{atom.x, atom.y, atom.atomicNumber};
            double& element = byElement[key];
            double& place = byPlace[PlaneSite{atom.x, atom.y, 0}];
            std::vector<std::string>& labels = labelsAt[key];
            const std::string label = atom.siteLabel();
            const bool anotherRow =
                !label.empty() && !labels.empty() &&
                std::none_of(labels.begin(), labels.end(),
                             [&](const std::string& kept) { return kept.empty() || kept == label; });
            if (element > 0.0 && place + atom.occupancy > kSharedSiteOccupancy && !anotherRow) {
                atom.occupancy = -1.0;
            } else {
                element += atom.occupancy;
                place += atom.occupancy;
                labels.push_back(label);
            }
        }
        if (isListedOccupancy(atom.occupancy))
            ++present;
    }
    return present;
}
