// The first Brillouin zone of a crystal: the Wigner-Seitz cell of the
// reciprocal lattice of its Bravais lattice (the reciprocal of the primitive
// lattice, so only the reflections its centring allows are lattice points),
// bounded by the planes that bisect the reciprocal-lattice vectors nearest the
// origin. The strong reflections around the origin and the zone's faces are
// listed to the log window.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include <QString>

#include "core/log.h"
#include "core/printed_numbers.h"
#include "model/crystal/crystal.h"
#include "model/crystal/lattice_translations.h"
#include "model/diffraction/recip_lattice.h"
#include "model/nano/geometry3d.h"
#include "model/nano/plane.h"
#include "model/nano/shape.h"

namespace {

constexpr float kStrongPotential = 0.1f; // volts
// More lattice points than this in the search block means a cell so
// degenerate that its zone is not worth drawing.
constexpr long kMaxCandidates = 200000;

bool finiteVector(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A zone's plane lies half way to its reciprocal-lattice vector g: the line
// gives that point g/2 and its distance from the origin, and |g| itself, so
// that neither is read as the other.
QString halfVectorText(const Vector3& half)
{
    const double length = vectorLength(half);
    return printedString("g/2 = (%.4f, %.4f, %.4f) Å⁻¹; |g|/2 = %f Å⁻¹ (|g| = %f Å⁻¹)\n", half.x, half.y, half.z,
                         length, 2.0 * length);
}

void logPlaneLine(int index, const Vector3& p)
{
    logString(QString::asprintf("Plane [ %d]; ", index) + halfVectorText(p));
}

// An index bound: trunc(R / sin / (|g*| / 2) + 0.5), held to the table's
// extent (indices beyond it count as absent reflections anyway).
int indexBound(double r, double sine, double length, int tableExtent)
{
    const double bound = r / sine / (length * 0.5) + 0.5;
    if (!(bound >= 0.0))
        return 0;
    return bound > tableExtent ? tableExtent : static_cast<int>(bound);
}

// Lists the bisecting planes of the strong reflections around the origin,
// nearest first (at most 20).
void logStrongReflections(TCrystal& crystal, TRecipLattice& lattice, const Vector3 stars[3])
{
    const double r = vectorLength(stars[0] + stars[1] + stars[2]);
    const int hBound = indexBound(r, crystal.sinAlphaStar, vectorLength(stars[0]), lattice.hMax);
    const int kBound = indexBound(r, crystal.sinBetaStar, vectorLength(stars[1]), lattice.kMax);
    const int lBound = indexBound(r, crystal.sinGammaStar, vectorLength(stars[2]), lattice.lMax);

    // A large cell's table holds only what its pattern reaches.
    PatternReach aroundOrigin;
    aroundOrigin.zeroLayers = false;
    aroundOrigin.box = std::max({hBound, kBound, lBound, 1});
    aroundOrigin.gMax2 = lattice.maxGVector * lattice.maxGVector;
    lattice.coverReach(aroundOrigin);

    std::vector<Vector4> points;
    std::vector<float> lengths;
    for (int l = -lBound; l <= lBound; ++l)
        for (int k = -kBound; k <= kBound; ++k)
            for (int h = -hBound; h <= hBound; ++h) {
                if (h == 0 && k == 0 && l == 0)
                    continue;
                const Reflection* reflection = lattice.findReflection(h, k, l);
                if (!reflection || !(reflection->potential > kStrongPotential))
                    continue;
                const Vector3 p = (stars[0] * h + stars[1] * k + stars[2] * l) * 0.5;
                points.emplace_back(p.x, p.y, p.z, 0.0);
                lengths.push_back(static_cast<float>(vectorLength(p)));
            }
    shellSortVectors(points.data(), lengths.data(), static_cast<int>(points.size()));

    showLogWindow();
    logText("\n\nInitial Plane List ( up to 20 planes) \n");
    for (int j = 0; j < static_cast<int>(std::min<size_t>(points.size(), 20)); ++j) {
        const Vector4& p = points[static_cast<size_t>(j)];
        logPlaneLine(j, Vector3(p.x, p.y, p.z));
    }
}

using Fraction3 = std::array<double, 3>;

double determinant(const Fraction3& a, const Fraction3& b, const Fraction3& c)
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The rows of a primitive cell of the crystal's lattice in fractional
// coordinates: the lattice is spanned by the unit translations and the
// centring translations, which are the operators that do not turn (x,y,z).
// A set of translations that does not close into a lattice (operators typed
// by hand) leaves the conventional cell.
std::array<Fraction3, 3> primitiveCell(const TCrystal& crystal)
{
    const std::array<Fraction3, 3> unit = {Fraction3{1, 0, 0}, Fraction3{0, 1, 0}, Fraction3{0, 0, 1}};
    std::vector<Fraction3> translations;
    for (const Vector3& t : centringTranslations(crystal))
        translations.push_back({t.x, t.y, t.z});
    if (translations.size() == 1)
        return unit;

    // Three lattice vectors spanning 1/n of the cell are a primitive basis.
    std::vector<Fraction3> candidates(unit.begin(), unit.end());
    candidates.insert(candidates.end(), translations.begin() + 1, translations.end());
    const double wanted = 1.0 / static_cast<double>(translations.size());
    for (size_t i = 0; i < candidates.size(); ++i)
        for (size_t j = i + 1; j < candidates.size(); ++j)
            for (size_t k = j + 1; k < candidates.size(); ++k) {
                const double det = determinant(candidates[i], candidates[j], candidates[k]);
                if (std::fabs(std::fabs(det) - wanted) < 1e-4)
                    return {candidates[i], candidates[j], candidates[k]};
            }
    return unit;
}

// Shortens a basis pair by pair until no vector can be shortened by another.
void reduceBasis(std::array<Vector3, 3>& basis)
{
    for (int pass = 0; pass < 200; ++pass) {
        bool changed = false;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                if (i == j)
                    continue;
                const double norm = dot(basis[static_cast<size_t>(i)], basis[static_cast<size_t>(i)]);
                const double projection = dot(basis[static_cast<size_t>(j)], basis[static_cast<size_t>(i)]);
                if (std::fabs(projection) > 0.5 * norm * (1.0 + 1e-9)) {
                    basis[static_cast<size_t>(j)] -= basis[static_cast<size_t>(i)] * std::round(projection / norm);
                    changed = true;
                }
            }
        if (!changed)
            return;
    }
}

struct ZoneFace {
    Vector3 g;                   // the reciprocal-lattice vector the face bisects
    int hkl[3] = {0, 0, 0};      // its indices on the conventional reciprocal cell
    std::vector<Vector3> corners; // counterclockwise seen from outside
};

// The face on the bisecting plane of g among the half-spaces of all the
// planes: a large square on the plane, clipped by every other half-space.
// Empty when the plane does not bound the cell in a face of some area.
std::vector<Vector3> clippedFace(const Vector3& g, const std::vector<Vector3>& all, double size, double scale)
{
    const double length = vectorLength(g);
    const Vector3 normal = g * (1.0 / length);
    const Vector3 helper = std::fabs(normal.x) < 0.6 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
    Vector3 u = cross(normal, helper);
    u = u * (1.0 / vectorLength(u));
    const Vector3 v = cross(normal, u);
    const Vector3 centre = g * 0.5;
    std::vector<Vector3> polygon = {centre + (u + v) * size, centre + (v - u) * size, centre - (u + v) * size,
                                    centre + (u - v) * size};
    const double tolerance = 1e-9 * scale;
    for (const Vector3& other : all) {
        if (&other == &g || polygon.empty())
            continue;
        const double otherLength = vectorLength(other);
        const Vector3 n = other * (1.0 / otherLength);
        const double limit = otherLength * 0.5;
        std::vector<Vector3> kept;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const Vector3& p = polygon[i];
            const Vector3& q = polygon[(i + 1) % polygon.size()];
            const double sp = dot(p, n) - limit, sq = dot(q, n) - limit;
            if (sp <= tolerance)
                kept.push_back(p);
            if ((sp < -tolerance && sq > tolerance) || (sp > tolerance && sq < -tolerance))
                kept.push_back(p + (q - p) * (sp / (sp - sq)));
        }
        polygon.swap(kept);
    }
    // Drop corners that coincide; a sliver or a point is not a face.
    std::vector<Vector3> corners;
    for (const Vector3& p : polygon)
        if (corners.empty() || vectorLength(p - corners.back()) > 1e-6 * scale)
            corners.push_back(p);
    while (corners.size() > 1 && vectorLength(corners.front() - corners.back()) <= 1e-6 * scale)
        corners.pop_back();
    if (corners.size() < 3)
        return {};
    Vector3 area;
    for (size_t i = 1; i + 1 < corners.size(); ++i)
        area += cross(corners[i] - corners[0], corners[i + 1] - corners[0]);
    // Planes that only touch the cell along an edge or at a corner leave,
    // with rounding in the cell's axes, slivers far below any visible size.
    if (vectorLength(area) * 0.5 <= 1e-6 * scale * scale)
        return {};
    return corners;
}

// The cell bounded by the bisecting planes of the lattice points among
// candidates that bound it, by its faces.
std::vector<ZoneFace> voronoiFaces(const std::vector<Vector3>& candidates, double size, double scale)
{
    std::vector<ZoneFace> faces;
    for (const Vector3& g : candidates) {
        std::vector<Vector3> corners = clippedFace(g, candidates, size, scale);
        if (!corners.empty()) {
            ZoneFace face;
            face.g = g;
            face.corners = std::move(corners);
            faces.push_back(std::move(face));
        }
    }
    return faces;
}

// The lattice points n0 r0 + n1 r1 + n2 r2 no farther than reach from the
// origin (the origin left out); false when there would be too many.
bool latticePointsWithin(const std::array<Vector3, 3>& r, double reach, std::vector<Vector3>& out)
{
    const double volume = dot(r[0], cross(r[1], r[2]));
    // Coefficient i of a point p is p . d_i, with d_i the dual basis.
    const std::array<Vector3, 3> dual = {cross(r[1], r[2]) * (1.0 / volume), cross(r[2], r[0]) * (1.0 / volume),
                                         cross(r[0], r[1]) * (1.0 / volume)};
    std::array<long, 3> bound{};
    long total = 1;
    for (size_t i = 0; i < 3; ++i) {
        const double b = std::ceil(reach * vectorLength(dual[i]) + 1e-9);
        if (!std::isfinite(b) || b > kMaxCandidates)
            return false;
        bound[i] = static_cast<long>(b);
        total *= 2 * bound[i] + 1;
        if (total > kMaxCandidates)
            return false;
    }
    out.clear();
    for (long i = -bound[0]; i <= bound[0]; ++i)
        for (long j = -bound[1]; j <= bound[1]; ++j)
            for (long k = -bound[2]; k <= bound[2]; ++k) {
                if (!i && !j && !k)
                    continue;
                const Vector3 p = r[0] * static_cast<double>(i) + r[1] * static_cast<double>(j)
                                  + r[2] * static_cast<double>(k);
                if (vectorLength(p) <= reach)
                    out.push_back(p);
            }
    return true;
}

// The Wigner-Seitz cell of the lattice with basis r: first bounded by the
// 26 nearest combinations of a reduced basis, which already enclose it; then
// every lattice point close enough to cut that enclosure is tried.
std::vector<ZoneFace> wignerSeitzCell(std::array<Vector3, 3> r)
{
    reduceBasis(r);
    const double scale = std::min({vectorLength(r[0]), vectorLength(r[1]), vectorLength(r[2])});
    const double size = 4.0 * (vectorLength(r[0]) + vectorLength(r[1]) + vectorLength(r[2]));
    std::vector<Vector3> candidates;
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                if (i || j || k)
                    candidates.push_back(r[0] * i + r[1] * j + r[2] * k);
    const std::vector<ZoneFace> enclosure = voronoiFaces(candidates, size, scale);
    double farthest = 0.0;
    for (const ZoneFace& face : enclosure)
        for (const Vector3& corner : face.corners)
            farthest = std::max(farthest, vectorLength(corner));
    // A plane at |g|/2 cuts the cell only when a corner lies beyond it.
    if (!(farthest > 0.0) || !latticePointsWithin(r, 2.0 * farthest * (1.0 + 1e-9), candidates))
        return {};
    return voronoiFaces(candidates, size, scale);
}

// Faces nearest first; within a set of equal distances, the faces whose
// first non-zero index is positive (by decreasing indices), then their
// opposites in the same order.
void sortFaces(std::vector<ZoneFace>& faces)
{
    std::sort(faces.begin(), faces.end(),
              [](const ZoneFace& a, const ZoneFace& b) { return vectorLength(a.g) < vectorLength(b.g); });
    std::vector<int> shell(faces.size(), 0);
    for (size_t i = 1; i < faces.size(); ++i) {
        const double previous = vectorLength(faces[i - 1].g);
        shell[i] = shell[i - 1] + (vectorLength(faces[i].g) - previous > 1e-6 * previous ? 1 : 0);
    }
    std::vector<std::pair<int, ZoneFace>> tagged;
    for (size_t i = 0; i < faces.size(); ++i)
        tagged.emplace_back(shell[i], faces[i]);
    auto key = [](const ZoneFace& f) {
        const int* h = f.hkl;
        const int leading = h[0] ? h[0] : (h[1] ? h[1] : h[2]);
        const int sign = leading > 0 ? 1 : -1;
        return std::array<int, 4>{leading > 0 ? 0 : 1, -sign * h[0], -sign * h[1], -sign * h[2]};
    };
    std::stable_sort(tagged.begin(), tagged.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return key(a.second) < key(b.second);
    });
    for (size_t i = 0; i < faces.size(); ++i)
        faces[i] = std::move(tagged[i].second);
}

} // namespace

TShape* TCrystal::createBrillouinZone()
{
    if (!reciprocalLattice)
        reciprocalLattice = new TRecipLattice(this, kSADPattern);

    const Vector3 a(structureMatrix[0][0], structureMatrix[0][1], structureMatrix[0][2]);
    const Vector3 b(structureMatrix[1][0], structureMatrix[1][1], structureMatrix[1][2]);
    const Vector3 c(structureMatrix[2][0], structureMatrix[2][1], structureMatrix[2][2]);
    const double v = volume;
    // A cell without a volume has no reciprocal cell to bound.
    if (!(v > 0.0) || !std::isfinite(v))
        return nullptr;
    const Vector3 stars[3] = {cross(b, c) * (1.0 / v), cross(c, a) * (1.0 / v), cross(a, b) * (1.0 / v)};
    for (const Vector3& s : stars)
        if (!finiteVector(s))
            return nullptr;
    logStrongReflections(*this, *reciprocalLattice, stars);

    // The primitive cell in cartesian angstroms and its reciprocal basis.
    const std::array<Fraction3, 3> cell = primitiveCell(*this);
    std::array<Vector3, 3> primitive;
    for (size_t i = 0; i < 3; ++i)
        primitive[i] = a * cell[i][0] + b * cell[i][1] + c * cell[i][2];
    const double primitiveVolume = dot(primitive[0], cross(primitive[1], primitive[2]));
    if (!(std::fabs(primitiveVolume) > 1e-8) || !std::isfinite(primitiveVolume))
        return nullptr;
    const std::array<Vector3, 3> reciprocal = {cross(primitive[1], primitive[2]) * (1.0 / primitiveVolume),
                                               cross(primitive[2], primitive[0]) * (1.0 / primitiveVolume),
                                               cross(primitive[0], primitive[1]) * (1.0 / primitiveVolume)};
    std::vector<ZoneFace> faces = wignerSeitzCell(reciprocal);
    if (faces.size() < 4)
        return nullptr;
    for (ZoneFace& face : faces) {
        const Vector3 axes[3] = {a, b, c};
        for (int i = 0; i < 3; ++i)
            face.hkl[i] = static_cast<int>(std::lround(dot(face.g, axes[i])));
    }
    sortFaces(faces);

    char text[160];
    std::snprintf(text, sizeof text, "\n\nBrillouin Zone Faces (%d) \n", static_cast<int>(faces.size()));
    logText(text);
    for (size_t j = 0; j < faces.size(); ++j) {
        const ZoneFace& f = faces[j];
        const Vector3 p = f.g * 0.5;
        logString(QString::asprintf("Face [ %d]; (%d %d %d); ", static_cast<int>(j), f.hkl[0], f.hkl[1], f.hkl[2]) +
                  halfVectorText(p));
    }

    // Each face keeps its unscaled plane (the point g/2, the outward normal
    // along g); the corners are scaled by the cell volume for display.
    auto* shape = new TShape(nullptr);
    for (const ZoneFace& f : faces) {
        auto* face = new TPlane(planeThroughPointAlongRadius(f.g * 0.5));
        for (const Vector3& corner : f.corners)
            face->addCorner(corner * v);
        shape->faces.append(face);
    }
    return shape;
}
