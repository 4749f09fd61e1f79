#include "core/printed_numbers.h"
#include "model/crystal/crystal.h"

#include "model/annotations/unit_cell.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/numeric.h"
#include "core/system_memory.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/cif_block_checks.h"
#include "core/task_progress.h"
#include "core/user_interaction.h"
#include "model/crystal/element_table.h"
#include "model/crystal/unit_cell_fill.h"
#include "model/diffraction/recip_lattice.h"
#include "model/nano/plane.h"

namespace {

constexpr double kSiteTolerance = 0.1; // angstroms along each axis

int64_t* gComparisons = nullptr;

void countComparison()
{
    if (gComparisons)
        ++*gComparisons;
}

// The shortest difference of two fractional coordinates across the cell
// edge: positions 0.99995 and 0.00005 are 0.0001 apart, one site.
double cellDifference(double p, double q)
{
    const double d = p - q;
    return std::fabs(d - std::nearbyint(d));
}

// Whether two fractional positions of a cell are one site: within 0.1
// angstrom of each other along each axis, across the cell edge.
bool onOneSite(double x, double y, double z, double u, double v, double w, double a, double b, double c)
{
    return cellDifference(x, u) * a < kSiteTolerance && cellDifference(y, v) * b < kSiteTolerance &&
           cellDifference(z, w) * c < kSiteTolerance;
}

// Rows of one element this close along each axis are one place written
// twice (a hydroxyl and a water oxygen, one element in two valences, a
// row repeating another's image): they fill one site together. Rows
// further apart are sites of their own however close they lie, as the
// two positions of a disordered atom are.
constexpr double kSamePlaceTolerance = 0.01; // angstroms along each axis

// Occupancies that add up to no more than this fit one site (a whole site
// and the rounding of the written values).
constexpr double kWholeSiteOccupancy = 1.005;

// Images of one atom closer than this (fractional, along each axis) are one
// image to the last bits of their arithmetic.
constexpr double kSameImage = 1e-12;

bool atSamePlace(double x, double y, double z, double u, double v, double w, double a, double b, double c)
{
    return cellDifference(x, u) * a < kSamePlaceTolerance && cellDifference(y, v) * b < kSamePlaceTolerance &&
           cellDifference(z, w) * c < kSamePlaceTolerance;
}

// Two positions of a split site closer than this (angstroms along an axis)
// are no split: a tenth of an atom's thermal motion even in a cold crystal
// (0.05 angstrom and more), far below what a refinement can resolve.
constexpr double kNarrowestSplit = 0.005;

// Half the last written digit of a coordinate: its decimals are those of
// its shortest exact decimal form (0.4996 has four, 0.333 three), which is
// how the file wrote it.
double halfLastDigit(double v)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    if (written.ec != std::errc())
        return 0.0;
    const char* point = std::find(text, written.ptr, '.');
    const int decimals = point == written.ptr ? 0 : int(written.ptr - point - 1);
    return 0.5 * std::pow(10.0, -std::min(decimals, 15));
}

// Whether two images of one basis atom, by the operators p and q, could be
// one point by themselves (the atom on a special position) rather than two
// points close together (a partial atom just off a mirror): whether they
// differ by no more than the position as the file gives it allows along
// each axis (allowedOffsets: the rounding of the written coordinates, or
// the standard uncertainty the file gives, an atom at 0.4999(6) lying on
// the mirror at 0.5 as far as the file knows), or by less than the
// narrowest split a refinement could tell from one atom. Pairs alone do
// not decide a site (readImages); a reading that parts such a pair is
// told.
bool oneImage(const Matrix4& p, const Matrix4& q, const std::array<double, 3>& allowed, const Vector3& first,
              const Vector3& second, const double lengths[3])
{
    const double d[3] = {cellDifference(first.x, second.x), cellDifference(first.y, second.y),
                         cellDifference(first.z, second.z)};
    for (int i = 0; i < 3; ++i) {
        if (d[i] * lengths[i] < kNarrowestSplit)
            continue;
        double bound = 1e-9;
        for (int j = 0; j < 3; ++j)
            bound += std::fabs(p[i][j] - q[i][j]) * allowed[size_t(j)];
        if (d[i] > bound)
            return false;
    }
    return true;
}

// How far each fractional coordinate of a basis atom may lie from where it
// is written, as far as the file says: half its last written digit, or its
// standard uncertainty where larger.
std::array<double, 3> allowedOffsets(const AtomSite& atom)
{
    const double written[3] = {atom.x, atom.y, atom.z};
    std::array<double, 3> allowed{};
    for (int j = 0; j < 3; ++j)
        allowed[size_t(j)] = std::max(halfLastDigit(written[j]), atom.positionUncertainty(j));
    return allowed;
}

// One image of a basis atom among those drawn as one cell atom: the cell
// atom, the operator that made the image and its place, taken on the side
// of the cell edge where the cell atom lies.
struct NearImage {
    int cellAtom;
    int op;
    Vector3 p;
};

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Mat3 linearPart(const Matrix4& m)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[size_t(i)][size_t(j)] = m[i][j];
    return r;
}

Mat3 product(const Mat3& p, const Mat3& q)
{
    Mat3 r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            r[i][j] = p[i][0] * q[0][j] + p[i][1] * q[1][j] + p[i][2] * q[2][j];
    return r;
}

Vec3 applied(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The inverse of m; false where m has none (no operator of a group).
bool inverted(const Mat3& m, Mat3& out)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 1e-9))
        return false;
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) {
            const size_t i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            out[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return true;
}

double largestDifference(const Vec3& p, const Vec3& q)
{
    return std::max({std::fabs(p[0] - q[0]), std::fabs(p[1] - q[1]), std::fabs(p[2] - q[2])});
}

// Positions of one cluster closer than this (fractional, along each axis)
// are one position of a reading: far below any written digit, far above
// the rounding of the arithmetic.
constexpr double kOnePosition = 1e-7;

// How the images of one basis atom that are drawn as one cell atom (within
// 0.1 angstrom of each other) are read, decided for all of them together.
// Each reading puts the atom on a symmetry element that relates its images
// (the point they surround, an axis or a plane through it) or on none, and
// gives as many positions as the images then take; readings that do not
// split the images into positions of equally many images each are no
// readings of a symmetric site. The file's reading is the one with the
// fewest positions whose element lies within what the file says of the
// atom's place (allowedOffsets, or under half the narrowest split) along
// each axis, or closer to the atom than the narrowest split (the site's
// own distance from the element, not its images' from each other); where those positions would fill more than a whole site, the
// reading with the most positions that fit is taken instead. Deciding image
// by image, by pairs, counts an atom beside a 4-fold axis whose
// neighbouring images pass and whose opposite ones fail as two positions,
// which no reading gives.
TCrystal::ImagesReading readImages(const Matrix4* ops, const AtomSite& atom, const std::array<double, 3>& allowed,
                                   const NearImage* images, int n, const double lengths[3], const Matrix4& structure)
{
    TCrystal::ImagesReading out;
    if (n < 2)
        return out;
    // Kept between calls, as the fill's own buffers are (all fills run on
    // the GUI thread): a cell may hold many such sites.
    static std::vector<Vec3> p;
    static std::vector<Mat3> relative;
    static std::vector<Vec3> at;
    static std::vector<int> held, of;
    static std::vector<Mat3> tried;
    p.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        p[size_t(i)] = {images[i].p.x, images[i].p.y, images[i].p.z};
    // The farthest two images apart, in angstroms.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double d[3] = {p[size_t(i)][0] - p[size_t(j)][0], p[size_t(i)][1] - p[size_t(j)][1],
                                 p[size_t(i)][2] - p[size_t(j)][2]};
            double length2 = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double c = structure[0][k] * d[0] + structure[1][k] * d[1] + structure[2][k] * d[2];
                length2 += c * c;
            }
            out.spread = std::max(out.spread, std::sqrt(length2));
        }
    const Mat3 first = linearPart(ops[images[0].op]);
    Mat3 firstInverse{};
    if (!inverted(first, firstInverse))
        return out;
    // The operation that takes the first image to image i, as a linear
    // part about the first image: g_i(v) = L_i (v - p_0) + p_i.
    relative.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        relative[size_t(i)] = product(linearPart(ops[images[i].op]), firstInverse);
    const Vec3& origin = p[0];
    auto move = [&](int i, const Vec3& v) {
        const Vec3 d = applied(relative[size_t(i)], {v[0] - origin[0], v[1] - origin[1], v[2] - origin[2]});
        return Vec3{d[0] + p[size_t(i)][0], d[1] + p[size_t(i)][1], d[2] + p[size_t(i)][2]};
    };
    // How far the atom may move along each axis of its coordinates and
    // still be where the file puts it, or less than half the narrowest
    // split from there.
    Vec3 reach{};
    for (size_t j = 0; j < 3; ++j)
        reach[j] = std::max(allowed[j], 0.5 * kNarrowestSplit / lengths[j]) + 1e-9;
    // The distance in angstroms from the atom (the first image) to the
    // element through c along the columns of q, in image coordinates (the
    // operators keep lengths, so any image's coordinates measure alike):
    // the offset less its projection onto the element's directions.
    auto distanceToElement = [&](const Vec3& c, const Mat3& q) {
        auto cartesian = [&](const Vec3& v) {
            Vec3 r{};
            for (size_t k = 0; k < 3; ++k)
                r[k] = structure[0][int(k)] * v[0] + structure[1][int(k)] * v[1] + structure[2][int(k)] * v[2];
            return r;
        };
        auto dot = [](const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
        Vec3 offset = cartesian({c[0] - origin[0], c[1] - origin[1], c[2] - origin[2]});
        std::array<Vec3, 3> basis{};
        size_t found = 0;
        for (size_t col = 0; col < 3; ++col) {
            Vec3 d = cartesian({q[0][col], q[1][col], q[2][col]});
            for (size_t m = 0; m < found; ++m) {
                const double along = dot(d, basis[m]);
                for (size_t k = 0; k < 3; ++k)
                    d[k] -= along * basis[m][k];
            }
            const double length = std::sqrt(dot(d, d));
            if (length > 1e-6) {
                for (size_t k = 0; k < 3; ++k)
                    d[k] /= length;
                basis[found++] = d;
            }
        }
        for (size_t m = 0; m < found; ++m) {
            const double along = dot(offset, basis[m]);
            for (size_t k = 0; k < 3; ++k)
                offset[k] -= along * basis[m][k];
        }
        return std::sqrt(dot(offset, offset));
    };
    // Whether a place within reach lies on the symmetry element of a
    // reading: the points c + Q w (image coordinates), Q the projector
    // onto the element's directions. In the atom's own coordinates the
    // element passes at the offset o from the atom along the columns of
    // P; it meets the box of reach around the atom where
    // - a point (P of rank 0) lies inside it,
    // - a line (rank 1) has a stretch inside it along every axis at once,
    // - a plane (rank 2) passes closer than the box's extent along its
    //   normal.
    auto withinFile = [&](const Vec3& c, const Mat3& q) {
        // A site closer to the element than the narrowest split lies on
        // it, whichever way it is off: judged by the site's own distance,
        // not by its images' (three images of a site beside a 3-fold axis
        // lie farther apart than the site lies from the axis).
        if (distanceToElement(c, q) < kNarrowestSplit)
            return true;
        const Vec3 o = applied(firstInverse, {c[0] - origin[0], c[1] - origin[1], c[2] - origin[2]});
        const Mat3 pm = product(product(firstInverse, q), first);
        const int rank = int(std::lround(pm[0][0] + pm[1][1] + pm[2][2]));
        const Vec3 columns[3] = {{pm[0][0], pm[1][0], pm[2][0]}, {pm[0][1], pm[1][1], pm[2][1]},
                                 {pm[0][2], pm[1][2], pm[2][2]}};
        auto norm2 = [](const Vec3& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; };
        auto cross = [](const Vec3& u, const Vec3& v) {
            return Vec3{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        };
        if (rank <= 0) {
            for (size_t j = 0; j < 3; ++j)
                if (std::fabs(o[j]) > reach[j])
                    return false;
            return true;
        }
        if (rank == 1) {
            const Vec3& u = *std::max_element(std::begin(columns), std::end(columns),
                                              [&](const Vec3& x, const Vec3& y) { return norm2(x) < norm2(y); });
            double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
            for (size_t j = 0; j < 3; ++j) {
                if (std::fabs(u[j]) < 1e-12) {
                    if (std::fabs(o[j]) > reach[j])
                        return false;
                    continue;
                }
                const double t1 = (-reach[j] - o[j]) / u[j], t2 = (reach[j] - o[j]) / u[j];
                lo = std::max(lo, std::min(t1, t2));
                hi = std::min(hi, std::max(t1, t2));
            }
            return lo <= hi;
        }
        if (rank == 2) {
            Vec3 normal{};
            for (size_t x = 0; x < 3; ++x)
                for (size_t y = x + 1; y < 3; ++y)
                    if (const Vec3 v = cross(columns[x], columns[y]); norm2(v) > norm2(normal))
                        normal = v;
            const double along = normal[0] * o[0] + normal[1] * o[1] + normal[2] * o[2];
            return std::fabs(along) <=
                   std::fabs(normal[0]) * reach[0] + std::fabs(normal[1]) * reach[1] + std::fabs(normal[2]) * reach[2];
        }
        return true;
    };
    // The position of each image in the reading whose first position is c
    // (image i's is g_i(c)), numbered; the count of positions, or 0 where
    // they do not hold equally many images (when asked).
    auto positionsOf = [&](const Vec3& c, bool equal) {
        at.clear();
        held.clear();
        of.assign(size_t(n), -1);
        for (int i = 0; i < n; ++i) {
            const Vec3 q = move(i, c);
            size_t k = 0;
            while (k < at.size() && largestDifference(at[k], q) > kOnePosition)
                ++k;
            if (k == at.size()) {
                at.push_back(q);
                held.push_back(0);
            }
            ++held[k];
            of[size_t(i)] = int(k);
        }
        for (const int h : held)
            if (equal && h != held.front())
                return 0;
        return int(at.size());
    };
    struct Reading {
        int points;
        bool withinFile;
        Vec3 c;
    };
    std::array<Reading, 2 + kMaxSymmetryOperators> readings;
    size_t readingCount = 0;
    // A reading by its first position c and the projector q onto its
    // element's directions (image coordinates).
    auto consider = [&](const Vec3& c, const Mat3& q) {
        const int points = positionsOf(c, true);
        if (points > 0 && readingCount < readings.size())
            readings[readingCount++] = Reading{points, withinFile(c, q), c};
    };
    // Every image a position of its own: always a reading of the file.
    readings[readingCount++] = Reading{positionsOf(origin, false), true, origin};
    // On the point the images surround: their mean, where every operation
    // that relates them leaves it; its directions are those every one of
    // them leaves (the mean of their linear parts projects onto them).
    Vec3 mean{0.0, 0.0, 0.0};
    Mat3 meanPart{};
    for (int i = 0; i < n; ++i)
        for (size_t k = 0; k < 3; ++k) {
            mean[k] += p[size_t(i)][k] / n;
            for (size_t l = 0; l < 3; ++l)
                meanPart[k][l] += relative[size_t(i)][k][l] / n;
        }
    bool meanHeld = true;
    for (int i = 0; i < n && meanHeld; ++i)
        meanHeld = largestDifference(move(i, mean), mean) <= kOnePosition;
    if (meanHeld)
        consider(mean, meanPart);
    // On the axis or plane of one operation: the mean of the first image's
    // orbit under it, along the mean of its powers.
    tried.clear();
    for (int i = 1; i < n; ++i) {
        const Mat3& l = relative[size_t(i)];
        bool identity = true;
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c)
                identity = identity && std::fabs(l[r][c] - (r == c ? 1.0 : 0.0)) < 1e-9;
        if (identity || std::find(tried.begin(), tried.end(), l) != tried.end())
            continue;
        tried.push_back(l);
        Vec3 v = origin, sum{0.0, 0.0, 0.0};
        Mat3 power{}, powers{};
        for (size_t k = 0; k < 3; ++k)
            power[k][k] = 1.0;
        int steps = 0;
        do {
            for (size_t k = 0; k < 3; ++k) {
                sum[k] += v[k];
                for (size_t m = 0; m < 3; ++m)
                    powers[k][m] += power[k][m];
            }
            v = move(i, v);
            power = product(l, power);
            ++steps;
        } while (steps < 12 && largestDifference(v, origin) > kOnePosition);
        // An operation whose powers reach every image is the mean's reading.
        if (largestDifference(v, origin) > kOnePosition || (meanHeld && steps == n))
            continue;
        for (auto& row : powers)
            for (double& x : row)
                x /= steps;
        consider({sum[0] / steps, sum[1] / steps, sum[2] / steps}, powers);
    }
    const Reading* plain = nullptr;
    const Reading* fewest = nullptr;
    for (size_t k = 0; k < readingCount; ++k) {
        const Reading& r = readings[k];
        if (r.withinFile && (!plain || r.points < plain->points))
            plain = &r;
        if (!fewest || r.points < fewest->points)
            fewest = &r;
    }
    // A whole site holds what the chosen positions hold together.
    const double occupancy = atom.occupancy;
    const Reading* chosen = plain;
    if (occupancy * plain->points > kWholeSiteOccupancy) {
        chosen = nullptr;
        for (size_t k = 0; k < readingCount; ++k)
            if (occupancy * readings[k].points <= kWholeSiteOccupancy &&
                (!chosen || readings[k].points > chosen->points))
                chosen = &readings[k];
    }
    out.plainPoints = plain->points;
    out.fewestPoints = fewest->points;
    out.points = chosen ? chosen->points : 1;
    // Two images read apart that lie within what the file allows of each
    // other: the file's numbers alone do not settle the reading.
    if (chosen && chosen->points > 1) {
        positionsOf(chosen->c, false);
        for (int i = 0; i < n && !out.apartWithinUncertainty; ++i)
            for (int j = i + 1; j < n && !out.apartWithinUncertainty; ++j)
                out.apartWithinUncertainty =
                    of[size_t(i)] != of[size_t(j)] &&
                    oneImage(ops[images[i].op], ops[images[j].op], allowed, images[i].p, images[j].p, lengths);
    }
    return out;
}

// Buckets over the fractional unit cell holding compact copies of the atoms
// placed so far, so that the atoms within 0.1 angstrom of a position are
// found without scanning every atom in the cell.
class CellGrid
{
public:
    // Position and chain link are read for every atom met; the rest only for
    // atoms within the tolerance.
    struct Entry {
        double x, y, z;
        int next;
    };
    struct Details {
        const char* symbol;
        double B, occupancy;
        int16_t atomicNumber;
        int basisIndex;
    };

    // Sets the grid up for a cell; the storage of earlier fills is reused.
    void reset(double a, double b, double c, int64_t expectedCount)
    {
        const double lengths[3] = {a, b, c};
        const double target = static_cast<double>(std::clamp<int64_t>(expectedCount, 1, int64_t(1) << 22));
        double side = std::cbrt(std::max(a * b * c, 1e-9) / target);
        side = std::max(side, 2.0 * kSiteTolerance);
        int64_t total = 1;
        for (int k = 0; k < 3; ++k) {
            const double l = std::isfinite(lengths[k]) && lengths[k] > 0 ? lengths[k] : 1.0;
            n[k] = static_cast<int>(std::clamp(std::floor(l / side), 1.0, 4096.0));
            tolerance[k] = kSiteTolerance / l;
            total *= n[k];
        }
        heads.assign(static_cast<size_t>(total), -1);
        const size_t expected = static_cast<size_t>(std::clamp<int64_t>(expectedCount, 1, int64_t(1) << 24));
        entries.clear();
        entries.reserve(expected);
        details.clear();
        details.reserve(expected);
    }

    // Entries are numbered in insertion order, which is the cell-atom order.
    void insert(const AtomSite& atom, int basisIndex, double x, double y, double z)
    {
        int& head = heads[(size_t(cellIndex(x, 0)) * n[1] + cellIndex(y, 1)) * n[2] + cellIndex(z, 2)];
        entries.push_back(Entry{x, y, z, head});
        details.push_back(Details{atom.symbol, atom.B, atom.occupancy, atom.atomicNumber, basisIndex});
        head = static_cast<int>(entries.size() - 1);
    }

    const Details& detailsOf(int e) const { return details[size_t(e)]; }
    void setOccupancy(int e, double occupancy) { details[size_t(e)].occupancy = occupancy; }

    // Calls f(details) for every atom placed within the tolerance of
    // (x, y, z) along each axis (|dx| a < 0.1 and so on, the difference
    // taken across the cell edge); f returns false to stop early.
    template <typename F>
    bool visitNear(double x, double y, double z, double a, double b, double c, F f) const
    {
        return visitNearIndices(x, y, z, a, b, c, [&](int e) { return f(details[e]); });
    }

    // The same with the index of each atom (its index among the cell atoms).
    template <typename F>
    bool visitNearIndices(double x, double y, double z, double a, double b, double c, F f) const
    {
        const double p[3] = {x, y, z};
        // The buckets within reach along each axis, wrapped around the
        // cell; each bucket once, however far the reach.
        int lo[3], count[3];
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(p[k])) {
                lo[k] = 0;
                count[k] = n[k];
                continue;
            }
            lo[k] = static_cast<int>(std::floor((p[k] - tolerance[k]) * n[k]));
            const int hi = static_cast<int>(std::floor((p[k] + tolerance[k]) * n[k]));
            count[k] = std::clamp(hi - lo[k] + 1, 1, n[k]);
        }
        for (int di = 0; di < count[0]; ++di)
            for (int dj = 0; dj < count[1]; ++dj)
                for (int dk = 0; dk < count[2]; ++dk) {
                    const int i = wrapIndex(lo[0] + di, 0), j = wrapIndex(lo[1] + dj, 1), k = wrapIndex(lo[2] + dk, 2);
                    for (int e = heads[(size_t(i) * n[1] + j) * n[2] + k]; e >= 0; e = entries[e].next) {
                        countComparison();
                        const Entry& other = entries[e];
                        if (onOneSite(other.x, other.y, other.z, x, y, z, a, b, c) && !f(e))
                            return false;
                    }
                }
        return true;
    }

private:
    int wrapIndex(int i, int axis) const
    {
        const int m = i % n[axis];
        return m < 0 ? m + n[axis] : m;
    }

    int cellIndex(double v, int axis) const
    {
        if (!(v > 0.0))
            return 0;
        const double i = v * n[axis];
        return i >= n[axis] - 1 ? n[axis] - 1 : static_cast<int>(i);
    }

    int n[3] = {1, 1, 1};
    double tolerance[3] = {0, 0, 0};
    std::vector<int> heads;
    std::vector<Entry> entries;
    std::vector<Details> details;
};

// Shortest distance between any two of the points (no periodic images),
// however they cluster: the points are taken in a shuffled order into
// buckets as wide as the shortest distance found so far, which are rebuilt
// narrower whenever a point comes closer to an earlier one, so that each
// point meets the few points of the 27 buckets around it. The expected
// work grows in proportion to the points; two at one place end it.
double shortestPairDistanceIncremental(const std::vector<Vector3>& points)
{
    const size_t count = points.size();
    if (count < 2)
        return 10000.0;
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = uint32_t(i);
    // A fixed seed: the same points give the same work.
    std::mt19937_64 random(0x5eed);
    std::shuffle(order.begin(), order.end(), random);
    auto distance2 = [&](uint32_t i, uint32_t j) {
        const Vector3& p = points[i];
        const Vector3& q = points[j];
        const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        return dx * dx + dy * dy + dz * dz;
    };
    double best2 = distance2(order[0], order[1]);
    if (!(best2 > 0.0))
        return 0.0;
    struct Key {
        int64_t i, j, k;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const
        {
            uint64_t h = uint64_t(key.i) * 0x9e3779b97f4a7c15ull;
            h ^= uint64_t(key.j) + 0x7f4a7c159e3779b9ull + (h << 6) + (h >> 2);
            h ^= uint64_t(key.k) + 0x94d049bb133111ebull + (h << 6) + (h >> 2);
            return size_t(h ^ (h >> 31));
        }
    };
    const Vector3 origin = points[order[0]];
    double width = 0.0;
    auto keyOf = [&](const Vector3& p) {
        // Far buckets beyond what 64 bits hold share the outermost one: a
        // closer pair still meets there.
        auto index = [&](double v) { return int64_t(std::clamp(std::floor(v / width), -1e18, 1e18)); };
        return Key{index(p.x - origin.x), index(p.y - origin.y), index(p.z - origin.z)};
    };
    std::unordered_map<Key, int, KeyHash> heads;
    std::vector<int> next(count, -1);
    auto insert = [&](size_t s) {
        const auto [head, fresh] = heads.try_emplace(keyOf(points[order[s]]), int(s));
        next[s] = fresh ? -1 : head->second;
        head->second = int(s);
    };
    auto rebuild = [&](size_t upTo) {
        width = std::sqrt(best2);
        heads.clear();
        for (size_t s = 0; s < upTo; ++s)
            insert(s);
    };
    rebuild(2);
    for (size_t s = 2; s < count; ++s) {
        const Key key = keyOf(points[order[s]]);
        bool closer = false;
        for (int64_t di = -1; di <= 1; ++di)
            for (int64_t dj = -1; dj <= 1; ++dj)
                for (int64_t dk = -1; dk <= 1; ++dk) {
                    const auto there = heads.find(Key{key.i + di, key.j + dj, key.k + dk});
                    for (int t = there == heads.end() ? -1 : there->second; t >= 0; t = next[size_t(t)]) {
                        const double d2 = distance2(order[s], order[size_t(t)]);
                        if (d2 < best2) {
                            best2 = d2;
                            closer = true;
                        }
                    }
                }
        if (!(best2 > 0.0))
            return 0.0;
        if (closer)
            rebuild(s + 1);
        else
            insert(s);
    }
    return std::sqrt(best2);
}

// Shortest distance between any two of the points (no periodic images),
// which lie within the box lo..hi. The points are sorted into buckets about
// as wide as their mean spacing; each point meets the later points of its own bucket and the points of the
// 13 forward neighbours that could still hold a closer partner. A minimum no
// larger than the narrowest bucket is exact (a closer pair would lie in
// neighbouring buckets); otherwise the buckets double and the search repeats.
double shortestPairDistance(const std::vector<Vector3>& points, Vector3 lo, Vector3 hi)
{
    const size_t count = points.size();
    if (count < 2)
        return 10000.0;
    double extent[3];
    double boxVolume = 1.0;
    for (int k = 0; k < 3; ++k) {
        extent[k] = std::max(hi[k] - lo[k], 1e-6);
        boxVolume *= std::max(extent[k], 0.5);
    }
    if (!std::isfinite(boxVolume) || count > size_t(INT32_MAX)) {
        double best2 = 1e300;
        for (size_t j = 1; j < count; ++j)
            for (size_t i = 0; i < j; ++i) {
                const Vector3& p = points[j];
                const Vector3& q = points[i];
                const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
                best2 = std::min(best2, dx * dx + dy * dy + dz * dz);
            }
        return std::sqrt(best2);
    }
    double side = std::cbrt(boxVolume / static_cast<double>(count));
    // Kept between calls so that refilling does not page in fresh memory
    // (all fills run on the GUI thread).
    static std::vector<int> start, bucketOf, fill;
    static std::vector<Vector3> sorted;
    bucketOf.resize(count);
    sorted.resize(count);
    for (;;) {
        int n[3];
        double width[3];
        double narrowest = 1e300;
        for (int k = 0; k < 3; ++k) {
            n[k] = static_cast<int>(std::clamp(std::floor(extent[k] / side), 1.0, 1024.0));
            width[k] = extent[k] / n[k];
            if (n[k] > 1)
                narrowest = std::min(narrowest, width[k]);
        }
        const size_t buckets = size_t(n[0]) * n[1] * n[2];
        // Counting sort of the points by bucket.
        start.assign(buckets + 1, 0);
        const double inverse[3] = {1.0 / width[0], 1.0 / width[1], 1.0 / width[2]};
        for (size_t j = 0; j < count; ++j) {
            const Vector3& p = points[j];
            const int cx = std::clamp(static_cast<int>((p.x - lo.x) * inverse[0]), 0, n[0] - 1);
            const int cy = std::clamp(static_cast<int>((p.y - lo.y) * inverse[1]), 0, n[1] - 1);
            const int cz = std::clamp(static_cast<int>((p.z - lo.z) * inverse[2]), 0, n[2] - 1);
            bucketOf[j] = static_cast<int>((size_t(cx) * n[1] + cy) * n[2] + cz);
            ++start[bucketOf[j] + 1];
        }
        // Points crowded into few buckets (many atoms at one place, or a
        // few far from the rest) would meet each other pair by pair.
        double load = 0.0;
        for (size_t bucket = 0; bucket < buckets; ++bucket)
            load += double(start[bucket + 1]) * double(start[bucket + 1]);
        if (load > 32.0 * double(count) + 4096.0)
            return shortestPairDistanceIncremental(points);
        for (size_t bucket = 0; bucket < buckets; ++bucket)
            start[bucket + 1] += start[bucket];
        {
            fill.assign(start.begin(), start.end() - 1);
            for (size_t j = 0; j < count; ++j) {
                sorted[fill[bucketOf[j]]++] = points[j];
            }
        }
        const double slack[3] = {width[0] * 1e-9, width[1] * 1e-9, width[2] * 1e-9};
        double best2 = 1e300;
        auto scan = [&](double px, double py, double pz, int from, int to) {
            for (int i = from; i < to; ++i) {
                const Vector3& q = sorted[i];
                const double dx = px - q.x, dy = py - q.y, dz = pz - q.z;
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < best2)
                    best2 = d2;
            }
        };
        for (int ix = 0; ix < n[0]; ++ix)
            for (int iy = 0; iy < n[1]; ++iy)
                for (int iz = 0; iz < n[2]; ++iz) {
                    const size_t bucket = (size_t(ix) * n[1] + iy) * n[2] + iz;
                    const double x0 = lo[0] + ix * width[0], y0 = lo[1] + iy * width[1], z0 = lo[2] + iz * width[2];
                    for (int s = start[bucket]; s < start[bucket + 1]; ++s) {
                        const double px = sorted[s].x, py = sorted[s].y, pz = sorted[s].z;
                        scan(px, py, pz, s + 1, start[bucket + 1]);
                        // Forward neighbours: (dx, dy, dz) after (0, 0, 0) in
                        // lexicographic order, so every pair of buckets meets once.
                        // A neighbour is skipped when the gap to it (a little short,
                        // so that rounding of the bucket edges never hides a pair)
                        // already exceeds the best distance.
                        const double gx = std::max(x0 + width[0] - px - slack[0], 0.0);
                        const double gyLow = std::max(py - y0 - slack[1], 0.0);
                        const double gyHigh = std::max(y0 + width[1] - py - slack[1], 0.0);
                        const double gzLow = std::max(pz - z0 - slack[2], 0.0);
                        const double gzHigh = std::max(z0 + width[2] - pz - slack[2], 0.0);
                        const double gy2[3] = {gyLow * gyLow, 0.0, gyHigh * gyHigh};
                        const double gz2[3] = {gzLow * gzLow, 0.0, gzHigh * gzHigh};
                        for (int dx = 0; dx <= 1; ++dx) {
                            const int jx = ix + dx;
                            const double sx = dx ? gx * gx : 0.0;
                            if (jx >= n[0] || sx > best2)
                                continue;
                            for (int dy = dx ? -1 : 0; dy <= 1; ++dy) {
                                const int jy = iy + dy;
                                const double sy = sx + gy2[dy + 1];
                                if (jy < 0 || jy >= n[1] || sy > best2)
                                    continue;
                                for (int dz = (dx || dy) ? -1 : 1; dz <= 1; ++dz) {
                                    const int jz = iz + dz;
                                    if (jz < 0 || jz >= n[2] || sy + gz2[dz + 1] > best2)
                                        continue;
                                    const size_t other = (size_t(jx) * n[1] + jy) * n[2] + jz;
                                    scan(px, py, pz, start[other], start[other + 1]);
                                }
                            }
                        }
                    }
                }
        const double best = std::sqrt(best2);
        if (best <= narrowest || buckets == 1)
            return best;
        side *= 2.0;
    }
}

// The image of an atom's position under a symmetry operator: each row
// times (x, y, z, 1), reduced into [0, 1).
void imageUncertainties(const Matrix4& m, const AtomSite& atom, uint16_t out[3])
{
    for (int k = 0; k < 3; ++k) {
        const double weights[3] = {m[k][0], m[k][1], m[k][2]};
        out[k] = combinedUncertainty(atom.coordinateUncertainty, weights, 3);
    }
}

Vector3 cellImage(const Matrix4& m, const AtomSite& atom)
{
    return Vector3(fractionalPart(m[0][0] * atom.x + m[0][1] * atom.y + m[0][2] * atom.z + m[0][3]),
                   fractionalPart(m[1][0] * atom.x + m[1][1] * atom.y + m[1][2] * atom.z + m[1][3]),
                   fractionalPart(m[2][0] * atom.x + m[2][1] * atom.y + m[2][2] * atom.z + m[2][3]));
}

// For each basis atom, the earlier one of its element at its place (within
// 0.01 angstrom along each axis, across the cell edge, at the image of the
// first operator), or -1: rows judged before the cell is filled, so that
// rows written at one place, however many, cost what their own number does
// and fill no cell records. Earlier is in the order of the file's rows
// (AtomSite::siteRow), then of the basis, so that the row kept at a place is
// the file's first there whatever order the basis was sorted into; only
// rows kept themselves are met. Each row meets the rows kept in the 27
// buckets (0.02 angstrom wide, or wider) around its own.
std::vector<int> rowsAtEarlierPlaces(const AtomSite* atoms, int count, const Matrix4& first, double a, double b,
                                     double c)
{
    std::vector<int> keptAs(size_t(std::max(count, 0)), -1);
    const double lengths[3] = {a, b, c};
    int64_t n[3];
    for (int k = 0; k < 3; ++k)
        n[k] = std::isfinite(lengths[k]) && lengths[k] > 0
                   ? int64_t(std::clamp(std::floor(lengths[k] / (2.0 * kSamePlaceTolerance)), 1.0, double(1 << 20)))
                   : 1;
    auto bucket = [&](double v, int k) {
        const double f = v - std::floor(v);
        return std::isfinite(f) ? std::min<int64_t>(int64_t(f * double(n[k])), n[k] - 1) : 0;
    };
    std::vector<int> order(keptAs.size());
    for (size_t j = 0; j < order.size(); ++j)
        order[j] = int(j);
    auto fileOrder = [&](int j) {
        const int row = atoms[j].siteRow();
        return std::pair<int64_t, int>(row >= 0 ? int64_t(row) : INT64_MAX, j);
    };
    std::sort(order.begin(), order.end(), [&](int p, int q) { return fileOrder(p) < fileOrder(q); });
    struct Kept {
        Vector3 p;
        int16_t atomicNumber;
        int row;
        int next;
    };
    std::vector<Kept> kept;
    std::unordered_map<int64_t, int> keptIn; // bucket -> the last row kept there
    for (const int j : order) {
        const AtomSite& atom = atoms[j];
        const Vector3 p = cellImage(first, atom);
        const int64_t i[3] = {bucket(p.x, 0), bucket(p.y, 1), bucket(p.z, 2)};
        int found = -1;
        // Each neighbouring bucket once, however few the buckets.
        int64_t seen[27];
        int seenCount = 0;
        for (int dx = -1; dx <= 1 && found < 0; ++dx)
            for (int dy = -1; dy <= 1 && found < 0; ++dy)
                for (int dz = -1; dz <= 1 && found < 0; ++dz) {
                    const int64_t key = (((i[0] + dx + n[0]) % n[0]) * n[1] + (i[1] + dy + n[1]) % n[1]) * n[2] +
                                        (i[2] + dz + n[2]) % n[2];
                    if (std::find(seen, seen + seenCount, key) != seen + seenCount)
                        continue;
                    seen[seenCount++] = key;
                    const auto there = keptIn.find(key);
                    for (int r = there == keptIn.end() ? -1 : there->second; r >= 0 && found < 0;
                         r = kept[size_t(r)].next) {
                        countComparison();
                        const Kept& other = kept[size_t(r)];
                        if (other.atomicNumber == atom.atomicNumber &&
                            atSamePlace(other.p.x, other.p.y, other.p.z, p.x, p.y, p.z, a, b, c))
                            found = other.row;
                    }
                }
        if (found >= 0) {
            keptAs[size_t(j)] = found;
            continue;
        }
        const auto [head, fresh] = keptIn.try_emplace((i[0] * n[1] + i[1]) * n[2] + i[2], int(kept.size()));
        kept.push_back(Kept{p, atom.atomicNumber, j, fresh ? -1 : head->second});
        head->second = int(kept.size() - 1);
    }
    return keptAs;
}

// Shell sort of records by a key: gap n / 2, halved each pass; a record moves
// back while its key is larger than the key one gap further on. Equal keys
// are never exchanged with each other.
template <typename Key>
void shellSortAtoms(AtomSite* atoms, int count, Key key)
{
    for (int gap = count / 2; gap > 0; gap /= 2)
        for (int i = 0; i < count - gap; ++i)
            for (int j = i; j >= 0 && key(atoms[j]) > key(atoms[j + gap]); j -= gap) {
                TCoordinationShape* shapeJ = atoms[j].shape;
                TCoordinationShape* shapeG = atoms[j + gap].shape;
                const AtomSite t = atoms[j];
                atoms[j] = atoms[j + gap];
                atoms[j + gap] = t;
                // The polyhedra travel with their atoms.
                atoms[j].shape = shapeG;
                atoms[j + gap].shape = shapeJ;
            }
}

} // namespace

// --- TCrystalInfo ---------------------------------------------------------------------

TCrystalInfo::TCrystalInfo()
{
    kind = 1;
}

TCrystalInfo::~TCrystalInfo() = default;

void TCrystalInfo::describe(const char* crystalName, const Vector4& zoneAxis)
{
    std::snprintf(text, sizeof text, "Crystal %s Zone = [%d,%d,%d]", crystalName ? crystalName : "",
                  static_cast<int16_t>(static_cast<int>(zoneAxis.x)), static_cast<int16_t>(static_cast<int>(zoneAxis.y)),
                  static_cast<int16_t>(static_cast<int>(zoneAxis.z)));
}

void TCrystalInfo::print()
{
    // The base record prints its name line; print the crystal line through it.
    char savedName[sizeof name];
    std::memcpy(savedName, name, sizeof name);
    std::memcpy(name, text, sizeof name);
    name[sizeof name - 1] = 0;
    TObjectInfo::print();
    std::memcpy(name, savedName, sizeof name);
}

// --- construction -------------------------------------------------------------------------

void crystalOutOfMemory(int64_t count, int64_t bytesEach, const char* what)
{
    const double bytes = double(std::max<int64_t>(count, 0)) * double(std::max<int64_t>(bytesEach, 0));
    throw OutOfMemory(QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what)),
                      bytes < 9.0e18 ? qint64(bytes) : std::numeric_limits<qint64>::max());
}

TCrystal::~TCrystal()
{
    delete[] basisAtoms;
    basisAtoms = nullptr;
    delete[] symmetryMatrices;
    symmetryMatrices = nullptr;
    delete reciprocalLattice;
    reciprocalLattice = nullptr;
    delete[] cellOutlineFaces;
    cellOutlineFaces = nullptr;
    delete[] boundaryAtoms;
    boundaryAtoms = nullptr;
    delete plane;
    plane = nullptr;
    delete definedUnitCell;
    definedUnitCell = nullptr;
    polyhedronStyles.clear();
}

bool TCrystal::isOwnedByList()
{
    return false;
}

// --- lattice metric ----------------------------------------------------------------------

namespace {

// A sine or cosine of a cell angle with its rounding noise taken off:
// within 1e-12 of -1, 0 or 1 it becomes that value (cos 90 degrees computes
// as 6e-17), anything further away is kept, since a cell of 90.3 degrees
// must not be drawn or measured as one of 90.
double trigWithoutNoise(double value)
{
    constexpr double kNoise = 1e-12;
    const double whole = std::round(value);
    return std::fabs(value - whole) < kNoise ? whole : value;
}

} // namespace

void TCrystal::computeCellTrigonometry()
{
    cosAlpha = trigWithoutNoise(std::cos(alpha));
    cosBeta = trigWithoutNoise(std::cos(beta));
    cosGamma = trigWithoutNoise(std::cos(gamma));
    sinAlpha = trigWithoutNoise(std::sin(alpha));
    sinBeta = trigWithoutNoise(std::sin(beta));
    sinGamma = trigWithoutNoise(std::sin(gamma));
    volume = cellVolumeFromCosines();
}

double TCrystal::cellVolumeFromCosines() const
{
    return a * b * c
           * std::sqrt(1.0 - cosAlpha * cosAlpha - cosBeta * cosBeta - cosGamma * cosGamma
                       + 2.0 * cosAlpha * cosBeta * cosGamma);
}

void TCrystal::updateLatticeMetric()
{
    computeCellTrigonometry();
    computeReciprocalLattice();
    computeStructureMatrix();
    computeMetricTensor();
}

// The lattice matrices use the angles as given, in double precision: only
// rounding noise is taken off the sines and cosines (trigWithoutNoise), so
// that a cell of 90.47 or 84 degrees is measured, drawn and written as such.
void TCrystal::computeReciprocalLattice()
{
    const double ca = trigWithoutNoise(std::cos(alpha)), cb = trigWithoutNoise(std::cos(beta)),
                 cg = trigWithoutNoise(std::cos(gamma));
    const double sa = trigWithoutNoise(std::sin(alpha)), sb = trigWithoutNoise(std::sin(beta)),
                 sg = trigWithoutNoise(std::sin(gamma));
    if (ca == 0.0 && cb == 0.0 && cg == 0.0) {
        volume = a * b * c;
        aStar = 1.0 / a;
        bStar = 1.0 / b;
        cStar = 1.0 / c;
        alphaStar = alpha;
        betaStar = beta;
        gammaStar = gamma;
        cosAlphaStar = cosBetaStar = cosGammaStar = 0.0;
        sinAlphaStar = sinBetaStar = sinGammaStar = 1.0;
        reciprocalVolume = 1.0 / volume;
        return;
    }
    const double q = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    volume = a * b * c * std::sqrt(q);
    aStar = b * c * sa / volume;
    bStar = c * a * sb / volume;
    cStar = a * b * sg / volume;
    cosAlphaStar = trigWithoutNoise((cb * cg - ca) / (sb * sg));
    cosBetaStar = trigWithoutNoise((cg * ca - cb) / (sg * sa));
    cosGammaStar = trigWithoutNoise((ca * cb - cg) / (sa * sb));
    sinAlphaStar = std::sqrt(1.0 - cosAlphaStar * cosAlphaStar);
    sinBetaStar = std::sqrt(1.0 - cosBetaStar * cosBetaStar);
    sinGammaStar = std::sqrt(1.0 - cosGammaStar * cosGammaStar);
    alphaStar = std::acos(cosAlphaStar);
    betaStar = std::acos(cosBetaStar);
    gammaStar = std::acos(cosGammaStar);
    reciprocalVolume = 1.0 / volume;
}

void TCrystal::computeMetricTensor()
{
    const double ca = trigWithoutNoise(std::cos(alpha));
    const double cb = trigWithoutNoise(std::cos(beta));
    const double cg = trigWithoutNoise(std::cos(gamma));
    metricTensor = Matrix4();
    metricTensor[0][0] = a * a;
    metricTensor[0][1] = metricTensor[1][0] = a * b * cg;
    metricTensor[0][2] = metricTensor[2][0] = a * c * cb;
    metricTensor[1][1] = b * b;
    metricTensor[1][2] = metricTensor[2][1] = b * c * ca;
    metricTensor[2][2] = c * c;
    metricTensor[3][3] = 1.0;
}

void TCrystal::computeStructureMatrix()
{
    const double ca = trigWithoutNoise(std::cos(alpha));
    const double cb = trigWithoutNoise(std::cos(beta));
    const double cg = trigWithoutNoise(std::cos(gamma));
    const double sg = trigWithoutNoise(std::sin(gamma));
    const double cbcg = cb * cg;
    const double root = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cbcg;
    structureMatrix = Matrix4();
    structureMatrix[0][0] = a;
    structureMatrix[1][0] = b * cg;
    structureMatrix[1][1] = b * sg;
    structureMatrix[2][0] = c * cb;
    structureMatrix[2][1] = c * (ca - cbcg) / sg;
    structureMatrix[2][2] = c * std::sqrt(root) / sg;
    structureMatrix[3][3] = 1.0;
}

double TCrystal::directVectorLength(const Vector4& uvw) const
{
    const double u = uvw.x, v = uvw.y, w = uvw.z;
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    return std::sqrt(u * u * a * a + v * v * b * b + w * w * c * c + 2.0 * u * v * a * b * cg
                     + 2.0 * u * w * a * c * cb + 2.0 * v * w * b * c * ca);
}

double TCrystal::reciprocalVectorLength(const Vector4& hkl) const
{
    const double h = hkl.x, k = hkl.y, l = hkl.z;
    return std::sqrt(h * h * aStar * aStar + k * k * bStar * bStar + l * l * cStar * cStar
                     + 2.0 * k * l * bStar * cStar * cosAlphaStar + 2.0 * h * l * aStar * cStar * cosBetaStar
                     + 2.0 * h * k * aStar * bStar * cosGammaStar);
}

double TCrystal::angleBetweenPlanes(const Vector4& g1, const Vector4& g2) const
{
    const double v = cellVolumeFromCosines();
    const double as = b * c * sinAlpha / v, bs = c * a * sinBeta / v, cs = a * b * sinGamma / v;
    const double cas = (cosBeta * cosGamma - cosAlpha) / (sinBeta * sinGamma);
    const double cbs = (cosGamma * cosAlpha - cosBeta) / (sinGamma * sinAlpha);
    const double cgs = (cosAlpha * cosBeta - cosGamma) / (sinAlpha * sinBeta);
    const double h1 = g1.x, k1 = g1.y, l1 = g1.z, h2 = g2.x, k2 = g2.y, l2 = g2.z;
    const double dot = as * as * h1 * h2 + bs * bs * k1 * k2 + cs * cs * l1 * l2 + (h1 * k2 + h2 * k1) * as * bs * cgs
                       + (h1 * l2 + h2 * l1) * as * cs * cbs + (k1 * l2 + k2 * l1) * bs * cs * cas;
    // Rounding can push the cosine of parallel planes just past 1.
    const double cosine = std::clamp(dot / (reciprocalVectorLength(g1) * reciprocalVectorLength(g2)), -1.0, 1.0);
    return std::acos(cosine) * 90.0 / std::asin(1.0);
}

void TCrystal::directionNormalToPlane(Vector4& hkl) const
{
    const Vector4 plane = hkl;
    Matrix4 inverse;
    invertMatrix(metricTensor, inverse);
    transposeMatrix(inverse);
    transformVector(hkl, inverse, hkl);
    const float planeLength = static_cast<float>(reciprocalVectorLength(plane));
    const float directionLength = static_cast<float>(directVectorLength(hkl));
    const double factor = (1.0 / planeLength) / directionLength;
    hkl.x *= factor;
    hkl.y *= factor;
    hkl.z *= factor;
    // Components that are only rounding noise next to the others do not count.
    const float largest = std::max({std::fabs(static_cast<float>(hkl.x)), std::fabs(static_cast<float>(hkl.y)),
                                    std::fabs(static_cast<float>(hkl.z))});
    float smallest = 10000.0f;
    for (int k = 0; k < 3; ++k) {
        const float m = std::fabs(static_cast<float>(hkl[k]));
        if (m > largest * 1e-6f && m < smallest)
            smallest = m;
    }
    for (int k = 0; k < 3; ++k)
        hkl[k] = std::fabs(static_cast<float>(hkl[k])) > largest * 1e-6f ? hkl[k] / smallest : 0.0;
}

void TCrystal::blockSize(float* x, float* y, float* z)
{
    *x = static_cast<float>(numCellsA * a);
    *y = static_cast<float>(numCellsB * b);
    *z = static_cast<float>(numCellsC * c);
    blockWidth = *x;
    blockHeight = *y;
    blockDepthValue = *z;
}

void TCrystal::cellExtents(float* x, float* y, float* z) const
{
    Vector4 v;
    transformVector(v, structureMatrix, Vector4(1.0, 1.0, 1.0, 0.0));
    *x = static_cast<float>(v.x);
    *y = static_cast<float>(v.y);
    *z = static_cast<float>(v.z);
}

void TCrystal::rebuildLattice()
{
    zoneAxis = Vector4(0.0, 0.0, 1.0, 0.0);
    computeCellTrigonometry();
    computeReciprocalLattice();
    setNumberOfUnitCells(1, 1, 1);
    computeStructureMatrix();
    computeMetricTensor();

    TObjectOwner* owner = drawingArea ? drawingArea : window;
    if (owner && owner->ownerWidget()) {
        const QRect widget = owner->ownerWidgetRect();
        viewRect = QRect(0, 0, widget.width(), widget.height());
        viewWidth = static_cast<int16_t>(viewRect.width());
        viewHeight = static_cast<int16_t>(viewRect.height());
        bounds = viewRect;
    }

    sortBasisByAtomicNumber();
    buildAtomTypes();
    sortBasisByType();

    scale = 1.0;
    setZoneAxis(zoneAxis);
    buildDisplayList();

    if (defaultBondRulesMade) {
        listRecreate(&bondRules);
        defaultBondRulesMade = false;
        // Its rows show the rules just replaced.
        deleteBondsDialog();
    }
    // It points at basis atoms that may no longer exist.
    deleteSiteBrowser();
    removeAnnotations();
    if (polyhedraShown)
        polyhedronStyles.clear();
    // The pattern and the plane polygon belong to the old lattice.
    delete reciprocalLattice;
    reciprocalLattice = nullptr;
    delete plane;
    plane = nullptr;
    identityMatrix(orientationMatrix);
}

// --- frames ----------------------------------------------------------------------------------

void TCrystal::reciprocalToCartesian(const Vector4& hkl, Vector4& out) const
{
    Matrix4 inverse, product;
    invertMatrix(metricTensor, inverse);
    multiplyMatrices(product, inverse, structureMatrix);
    transposeMatrix(product);
    transformVector(out, product, hkl);
}

void TCrystal::reciprocalToDirect(const Vector4& hkl, Vector4& out) const
{
    Matrix4 inverse;
    invertMatrix(metricTensor, inverse);
    transposeMatrix(inverse);
    transformVector(out, inverse, hkl);
}

void TCrystal::directToReciprocal(const Vector4& uvw, Vector4& out) const
{
    Matrix4 g;
    transposedMatrix(metricTensor, g);
    transformVector(out, g, uvw);
}

double TCrystal::reciprocalDotProduct(const Vector4& g1, const Vector4& g2) const
{
    const double h1 = g1.x, k1 = g1.y, l1 = g1.z, h2 = g2.x, k2 = g2.y, l2 = g2.z;
    return h1 * h2 * aStar * aStar + k1 * k2 * bStar * bStar + l1 * l2 * cStar * cStar
           + (k1 * l2 + l1 * k2) * bStar * cStar * cosAlphaStar + (h1 * l2 + l1 * h2) * aStar * cStar * cosBetaStar
           + (h1 * k2 + k1 * h2) * aStar * bStar * cosGammaStar;
}

bool TCrystal::planeAngleMatches(const Vector4& p1, const Vector4& p2, TCrystal& other, const Vector4& q1,
                                 const Vector4& q2) const
{
    const double otherAngle = other.angleBetweenPlanes(q1, q2);
    const double ownAngle = angleBetweenPlanes(p1, p2);
    return std::fabs(otherAngle - ownAngle) < 0.1;
}

bool TCrystal::shortestPerpendicularLatticeVector(const Vector4& zone, Vector4& out) const
{
    const int u = static_cast<int>(zone.x), v = static_cast<int>(zone.y), w = static_cast<int>(zone.z);
    if (u == 1 && v == 0 && w == 0) {
        out = Vector4(0.0, 0.0, 1.0, 0.0);
        return true;
    }
    if (u == 0 && v == 1 && w == 0) {
        out = Vector4(1.0, 0.0, 0.0, 0.0);
        return true;
    }
    if (u == 0 && v == 0 && w == 1) {
        out = Vector4(0.0, 1.0, 0.0, 0.0);
        return true;
    }
    const float ca = static_cast<float>(std::cos(alpha)), cb = static_cast<float>(std::cos(beta)),
                cg = static_cast<float>(std::cos(gamma));
    const float sa = static_cast<float>(std::sin(alpha)), sb = static_cast<float>(std::sin(beta)),
                sg = static_cast<float>(std::sin(gamma));
    const float fa = static_cast<float>(a), fb = static_cast<float>(b), fc = static_cast<float>(c);
    const float vol = fa * fb * fc * std::sqrt(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg);
    const float as = fb * fc * sa / vol, bs = fa * fc * sb / vol, cs = fa * fb * sg / vol;
    const float cas = (cb * cg - ca) / (sb * sg);
    const float cbs = (ca * cg - cb) / (sa * sg);
    const float cgs = (ca * cb - cg) / (sa * sb);

    constexpr int kMaxCandidates = 1000;
    std::vector<Vector4> candidates;
    candidates.reserve(441);
    auto solve = [](float numerator, float denominator, float& out) {
        const float q = numerator / denominator;
        if (q != std::trunc(q))
            return false;
        out = q;
        return true;
    };
    auto add = [&](float h, float k, float l) {
        if (static_cast<int>(candidates.size()) < kMaxCandidates)
            candidates.emplace_back(h, k, l, 0.0);
    };
    for (int outer = -10; outer <= 10; ++outer)
        for (int inner = -10; inner <= 10; ++inner) {
            const float o = static_cast<float>(outer), i = static_cast<float>(inner);
            float third = 0.0f;
            if (u != 0 && v == 0 && w != 0) {
                if (solve(-u * i, static_cast<float>(w), third))
                    add(i, o, third);
            } else if (u != 0 && v == 0 && w == 0) {
                add(0.0f, o, i);
            } else if (u != 0 && v != 0 && w != 0) {
                if (solve(-(u * o + v * i), static_cast<float>(w), third))
                    add(o, i, third);
            } else if (u != 0 && v != 0 && w == 0) {
                if (solve(-u * i, static_cast<float>(v), third))
                    add(i, third, o);
            } else if (u == 0 && v != 0 && w != 0) {
                if (solve(-v * i, static_cast<float>(w), third))
                    add(o, i, third);
            } else if (u == 0 && v != 0 && w == 0) {
                add(o, 0.0f, i);
            } else {
                add(o, i, 0.0f);
            }
        }
    std::vector<float> keys(candidates.size());
    for (size_t n = 0; n < candidates.size(); ++n) {
        const float h = static_cast<float>(candidates[n].x), k = static_cast<float>(candidates[n].y),
                    l = static_cast<float>(candidates[n].z);
        keys[n] = h * h * as * as + k * k * bs * bs + l * l * cs * cs + 2 * h * k * as * bs * cgs
                  + 2 * h * l * as * cs * cbs + 2 * k * l * bs * cs * cas;
    }
    shellSortVectors(candidates.data(), keys.data(), static_cast<int>(candidates.size()));
    out = candidates.size() > 1 ? candidates[1] : Vector4();
    out.w = 0.0;
    return true;
}

Vector3 TCrystal::fractionalToCartesian(const Vector3& p)
{
    Vector4 v(p.x, p.y, p.z, 0.0);
    fractionalToCartesianInPlace(v);
    return Vector3(v.x, v.y, v.z);
}

void TCrystal::fractionalToCartesianInPlace(Vector4& v)
{
    Matrix4 t;
    transposedMatrix(structureMatrix, t);
    transformVector(v, t, v);
}

Vector3 TCrystal::cartesianToFractional(const Vector3& p)
{
    Vector4 v(p.x, p.y, p.z, 0.0);
    cartesianToFractionalInPlace(v);
    return Vector3(v.x, v.y, v.z);
}

void TCrystal::cartesianToFractionalInPlace(Vector4& v)
{
    Matrix4 t, inverse;
    transposedMatrix(structureMatrix, t);
    invertMatrix(t, inverse);
    const double w = v.w;
    transformVector(v, inverse, v);
    v.w = w;
}

// --- space group and unit cell --------------------------------------------------------------

void TCrystal::setSpaceGroup(int16_t groupNumber, bool alternateSetting)
{
    spaceGroupNumber = groupNumber;
    useAlternateSetting = alternateSetting;
    readSpaceGroup(groupNumber);
    fillUnitCell();
    setNumberOfUnitCells(1, 1, 1);
    buildDisplayList();
    identityMatrix(orientationMatrix);
}

void TCrystal::readSpaceGroup(int16_t groupNumber)
{
    auto operators = std::make_unique<SpaceGroupOperators>();
    ::readSpaceGroup(groupNumber, useAlternateSetting, *operators);
    hasAlternateSetting = operators->hasAlternateSetting;
    centrosymmetric = operators->centrosymmetric;
    symmetryOperatorCount = static_cast<int16_t>(operators->count);
    for (int i = 0; i < operators->count; ++i) {
        symmetryMatrices[i] = operators->matrices[i];
        std::memcpy(symmetryOperatorText[i], operators->texts[i], kSymmetryOperatorTextSize);
    }
}

bool TCrystal::setSymmetryOperators(const char* const* texts, int count)
{
    auto refuse = [](const QString& message) {
        userInteraction().showMessage(message, QString(), UserInteraction::kApplicationIcon);
        return false;
    };
    if (count < 1)
        return refuse(QStringLiteral("There are no symmetry operators"));
    if (count > kMaxSymmetryOperators)
        return refuse(QStringLiteral("There are %1 symmetry operators; at most %2 can be used")
                          .arg(count)
                          .arg(kMaxSymmetryOperators));
    std::vector<Matrix4> matrices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        QString error;
        if (!parseSymmetryOperator(texts[i], matrices[i], &error))
            return refuse(error);
    }
    for (int i = 0; i < count; ++i) {
        symmetryMatrices[i] = matrices[i];
        // Held as the matrix holds it: "0.6667" as 2/3.
        const std::string exact = exactTranslationsText(texts[i]);
        std::strncpy(symmetryOperatorText[i], exact.size() < size_t(kSymmetryOperatorTextSize) ? exact.c_str() : texts[i],
                     kSymmetryOperatorTextSize - 1);
        symmetryOperatorText[i][kSymmetryOperatorTextSize - 1] = 0;
    }
    symmetryOperatorCount = static_cast<int16_t>(count);
    return true;
}

int32_t TCrystal::unitCellCapacityRule() const
{
    if (symmetryOperatorCount == 1 && basisAtomCount > 1000)
        return basisAtomCount * 2;
    return basisAtomCount * kMaxSymmetryOperators;
}

void TCrystal::reserveUnitCellAtoms(int64_t count)
{
    if (count <= unitCellCapacity && cellAtoms)
        return;
    if (count > INT32_MAX)
        crystalOutOfMemory(count, sizeof(AtomSite), "atoms of a unit cell");
    AtomSite* atoms = nullptr;
    try {
        atoms = new AtomSite[static_cast<size_t>(std::max<int64_t>(count, 1))];
    } catch (const std::bad_alloc&) {
        crystalOutOfMemory(count, sizeof(AtomSite), "atoms of a unit cell");
    }
    delete[] cellAtoms;
    cellAtoms = atoms;
    unitCellCapacity = static_cast<int32_t>(std::max<int64_t>(count, 1));
    unitCellAtomCount = 0;
}

void TCrystal::resizeUnitCellStorage()
{
    if (basisAtomCount <= 0)
        return;
    delete[] cellAtoms;
    cellAtoms = nullptr;
    unitCellCapacity = 0;
    unitCellAtomCount = 0;
    reserveUnitCellAtoms(unitCellCapacityRule());
}

bool TCrystal::isDuplicateCellAtom(const AtomSite* atoms, int basisIndex, double x, double y, double z,
                                   int count) const
{
    const int16_t element = basisAtoms[basisIndex].atomicNumber;
    for (int i = 0; i < count; ++i) {
        const AtomSite& atom = atoms[i];
        if (atom.basisIndex == basisIndex && onOneSite(atom.x, atom.y, atom.z, x, y, z, a, b, c))
            return true;
        if (atom.atomicNumber == element && atSamePlace(atom.x, atom.y, atom.z, x, y, z, a, b, c))
            return true;
    }
    return false;
}

bool TCrystal::checkSiteOccupancy(int basisIndex, int cellCount)
{
    const AtomSite& atom = basisAtoms[basisIndex];
    Vector4 p(atom.x, atom.y, atom.z, 1.0);
    transformVector(p, symmetryMatrices[0], p);
    const double x = fractionalPart(p.x), y = fractionalPart(p.y), z = fractionalPart(p.z);
    double occupancy = atom.occupancy;
    for (int i = 0; i < cellCount; ++i) {
        const AtomSite& other = cellAtoms[i];
        if (other.atomicNumber == atom.atomicNumber) {
            if (atSamePlace(other.x, other.y, other.z, x, y, z, a, b, c))
                return false;
        } else if (onOneSite(other.x, other.y, other.z, x, y, z, a, b, c)) {
            occupancy += other.occupancy;
        }
    }
    if (occupancy > 1.0 + kOccupancyRounding)
        warnAboutOccupancy(x, y, z, occupancy);
    return true;
}

void TCrystal::warnAboutOccupancy(double x, double y, double z, double occupancy)
{
    char text[256];
    printInto(text, "Occupancy at (%.4f,%.4f,%.4f) is %.2f ( greater than 1)", x, y, z, occupancy);
    TObjectInfo line(text);
    line.print();
}

namespace {

thread_local bool tCancellableFill = false;

} // namespace

CancellableFillScope::CancellableFillScope() : outer_(tCancellableFill)
{
    tCancellableFill = true;
}

CancellableFillScope::~CancellableFillScope()
{
    tCancellableFill = outer_;
}

void countUnitCellComparisons(int64_t* counter)
{
    gComparisons = counter;
}

bool CancellableFillScope::active()
{
    return tCancellableFill;
}

void TCrystal::fillUnitCell()
{
    // Rows at the place of an earlier row of their element are judged
    // first: they add their occupancy to the atom there and place no
    // images, so that the cell's records and the fill's work grow with the
    // places the rows give, read the same way at any number of rows.
    const std::vector<int> atEarlierPlace =
        symmetryOperatorCount > 0 && symmetryMatrices
            ? rowsAtEarlierPlaces(basisAtoms, basisAtomCount, symmetryMatrices[0], a, b, c)
            : std::vector<int>(size_t(std::max(basisAtomCount, 0)), -1);
    const int64_t placedRows = std::count(atEarlierPlace.begin(), atEarlierPlace.end(), -1);
    const int64_t candidates = placedRows * std::max<int>(symmetryOperatorCount, 0);
    // The window is up before the cell array is allocated, which for a large
    // cell takes a while by itself.
    std::optional<TaskProgress> progress;
    if (candidates >= kFillProgressCandidates && CancellableFillScope::active())
        progress.emplace(QStringLiteral("Filling the unit cell: %1 positions").arg(candidates), candidates);
    // Every candidate may enter the cell, so the array must hold all of them,
    // whatever capacity an earlier group left, and no more: room for every
    // row under every operator would cost rows written at one place what
    // as many atoms apart cost.
    if (candidates > unitCellCapacity || !cellAtoms)
        reserveUnitCellAtoms(candidates);

    minimumAtomDistance = 10000.0f;
    int count = 0;
    // Kept between fills so that refilling does not page in fresh memory
    // (all fills run on the GUI thread).
    static CellGrid grid;
    grid.reset(a, b, c, candidates);
    std::vector<int> cosited; // basis atoms at the place of an atom of their element
    // The operator that placed each cell atom.
    static std::vector<int> placedBy;
    placedBy.clear();
    // For each cell atom, the sum of the images of its basis atom drawn as
    // it (each taken on the side of the cell edge where the atom lies) and
    // their number, and whether they differ at all.
    static std::vector<Vector3> imageSums;
    static std::vector<int> imageCounts;
    static std::vector<char> imagesDiffer;
    // The images of the current basis atom that fell to a cell atom drawn
    // for an earlier image, each with that cell atom.
    static std::vector<NearImage> nearImages;
    imageSums.clear();
    imageCounts.clear();
    imagesDiffer.clear();
    overfilledPlaces.clear();
    crowdedPlaces.clear();
    imagesReadings.clear();
    const double lengths[3] = {a, b, c};
    // Each crowded place by the cell atom drawn there first.
    std::unordered_map<int, size_t> crowdedOfFirst;
    std::vector<Vector3> crowdedAt; // where each was met first
    std::vector<int> otherElements;
    for (int j = 0; j < basisAtomCount; ++j) {
        if (progress && !progress->advance(int64_t(j) * symmetryOperatorCount)) {
            unitCellAtomCount = 0;
            throw UnitCellFillCancelled{};
        }
        const AtomSite& atom = basisAtoms[j];
        if (atEarlierPlace[size_t(j)] >= 0) {
            cosited.push_back(j);
            continue;
        }
        nearImages.clear();
        const int firstOfAtom = count;
        for (int k = 0; k < symmetryOperatorCount; ++k) {
            const Vector3 image = cellImage(symmetryMatrices[k], atom);
            const double x = image.x, y = image.y, z = image.z;
            {
                bool duplicate = false;
                if (k == 0) {
                    // The site check, at the image of the first operator: an
                    // atom of the same element at the same place keeps the
                    // basis atom out (the two rows fill one site); one merely
                    // close by is another site. Other elements add to the
                    // site's occupancy.
                    double occupancy = atom.occupancy;
                    bool samePlace = false;
                    otherElements.clear();
                    grid.visitNearIndices(x, y, z, a, b, c, [&](int e) {
                        const CellGrid::Details& other = grid.detailsOf(e);
                        if (other.atomicNumber == atom.atomicNumber) {
                            samePlace = atSamePlace(cellAtoms[e].x, cellAtoms[e].y, cellAtoms[e].z, x, y, z, a, b, c);
                            return !samePlace;
                        }
                        occupancy += other.occupancy;
                        otherElements.push_back(e);
                        duplicate = duplicate || (other.symbol == atom.symbol && other.B == atom.B);
                        return true;
                    });
                    if (samePlace) {
                        cosited.push_back(j);
                        break;
                    }
                    // A site filled past 1 by no more than the rounding of
                    // written occupancies (1.00002) is a whole site, as the
                    // reader's notice takes it. Atoms of other elements
                    // there keep their own occupancies; the place is kept
                    // for the reader to tell, by the atom drawn there first.
                    if (occupancy > 1.0 + kOccupancyRounding && otherElements.empty())
                        warnAboutOccupancy(x, y, z, occupancy);
                    if (occupancy > 1.0 + kOccupancyRounding && !otherElements.empty()) {
                        const int first = *std::min_element(otherElements.begin(), otherElements.end());
                        const auto [known, fresh] = crowdedOfFirst.try_emplace(first, crowdedPlaces.size());
                        if (fresh) {
                            crowdedPlaces.emplace_back();
                            crowdedAt.push_back(Vector3(x, y, z));
                        }
                        CrowdedPlace& place = crowdedPlaces[known->second];
                        for (const int e : otherElements)
                            if (std::find(place.basisAtoms.begin(), place.basisAtoms.end(), cellAtoms[e].basisIndex) ==
                                place.basisAtoms.end())
                                place.basisAtoms.push_back(cellAtoms[e].basisIndex);
                        place.basisAtoms.push_back(j);
                        place.occupancy = std::max(place.occupancy, occupancy);
                    }
                } else {
                    // Images of one basis atom within 0.1 angstrom along each
                    // axis are drawn once, as the first placed; how many
                    // positions they are (one point on a special position,
                    // or a partial atom split around a symmetry element)
                    // is decided for all of them once every operator has
                    // placed its image. An image at the place of another
                    // row's atom of its element is that atom written twice.
                    int sameAtom = -1;
                    grid.visitNearIndices(x, y, z, a, b, c, [&](int e) {
                        const CellGrid::Details& other = grid.detailsOf(e);
                        if (other.basisIndex == j) {
                            sameAtom = e;
                            return false;
                        }
                        if (other.atomicNumber == atom.atomicNumber &&
                            atSamePlace(cellAtoms[e].x, cellAtoms[e].y, cellAtoms[e].z, x, y, z, a, b, c)) {
                            duplicate = true;
                            return false;
                        }
                        return true;
                    });
                    if (sameAtom >= 0) {
                        duplicate = true;
                        const AtomSite& drawn = cellAtoms[sameAtom];
                        const Vector3 near(x - std::nearbyint(x - drawn.x), y - std::nearbyint(y - drawn.y),
                                           z - std::nearbyint(z - drawn.z));
                        nearImages.push_back(NearImage{sameAtom, k, near});
                        imageSums[size_t(sameAtom)] += near;
                        ++imageCounts[size_t(sameAtom)];
                        imagesDiffer[size_t(sameAtom)] |=
                            char(cellDifference(x, drawn.x) > kSameImage || cellDifference(y, drawn.y) > kSameImage ||
                                 cellDifference(z, drawn.z) > kSameImage);
                    }
                }
                if (duplicate)
                    continue;
                grid.insert(atom, j, x, y, z);
            }
            AtomSite& placed = cellAtoms[count++];
            placedBy.push_back(k);
            imageSums.push_back(image);
            imageCounts.push_back(1);
            imagesDiffer.push_back(0);
            if (placed.shape)
                placed.replaceShape(nullptr);
            placed = atom;
            // An image is the row's site: it keeps the row's occupancy and
            // displacement with their uncertainties, and each coordinate the
            // uncertainty of the row's coordinates it is made of, so that a
            // cell written after an edit gives every image its row's.
            imageUncertainties(symmetryMatrices[k], atom, placed.coordinateUncertainty);
            placed.x = x;
            placed.y = y;
            placed.z = z;
            placed.basisIndex = j;
        }
        // The images drawn as each of this atom's cell atoms, read together
        // where they differ: the cell atom holds the atom's occupancy once
        // for each position the reading gives.
        bool anyDiffer = false;
        for (int e = firstOfAtom; e < count && !anyDiffer; ++e)
            anyDiffer = imagesDiffer[size_t(e)] != 0;
        if (anyDiffer) {
            // Each cell atom's first image is where it was drawn, by the
            // operator that placed it.
            for (int e = firstOfAtom; e < count; ++e)
                if (imagesDiffer[size_t(e)])
                    nearImages.push_back(
                        NearImage{e, placedBy[size_t(e)], Vector3(cellAtoms[e].x, cellAtoms[e].y, cellAtoms[e].z)});
            std::stable_sort(nearImages.begin(), nearImages.end(), [](const NearImage& p, const NearImage& q) {
                return p.cellAtom < q.cellAtom || (p.cellAtom == q.cellAtom && p.op < q.op);
            });
            bool told = false;
            std::array<double, 3> allowed{};
            bool allowedKnown = false;
            for (size_t from = 0, to = 0; from < nearImages.size(); from = to) {
                const int e = nearImages[from].cellAtom;
                while (to < nearImages.size() && nearImages[to].cellAtom == e)
                    ++to;
                if (!imagesDiffer[size_t(e)])
                    continue;
                if (!allowedKnown) {
                    allowed = allowedOffsets(atom);
                    allowedKnown = true;
                }
                ImagesReading reading = readImages(symmetryMatrices, atom, allowed, &nearImages[from], int(to - from),
                                                   lengths, structureMatrix);
                cellAtoms[e].occupancy = atom.occupancy * reading.points;
                // The row's occupancy counted more than once is worked out, not read.
                if (reading.points != 1)
                    cellAtoms[e].occupancyUncertainty = 0;
                grid.setOccupancy(e, cellAtoms[e].occupancy);
                if (!told && (reading.apartWithinUncertainty || reading.points < reading.plainPoints)) {
                    reading.basisAtom = j;
                    imagesReadings.push_back(reading);
                    told = true;
                }
            }
        }
    }
    // Partial rows of one place (a hydroxyl and a water oxygen, one element
    // in two valences) fill it together: the atom there, drawn once, takes
    // their summed occupancy, at most 1.
    // Each place by the basis atom drawn there first, so that a file of
    // many shared places is told in time in proportion to them.
    std::unordered_map<int, size_t> placeOfFirst;
    // The atoms each row judged before the fill shares, found once for the
    // row kept at its place: its images fall within 0.01 angstrom of that
    // row's, so any number of rows there costs one search.
    std::unordered_map<int, std::vector<int>> sharedOfKept;
    std::vector<int> own;
    for (const int j : cosited) {
        const AtomSite& atom = basisAtoms[j];
        const int keptAs = atEarlierPlace[size_t(j)];
        // The cell atoms of the row's element at the place of each image
        // of the row searched.
        auto search = [&](const AtomSite& searched, std::vector<int>& sharing) {
            for (int k = 0; k < symmetryOperatorCount; ++k) {
                const Vector3 image = cellImage(symmetryMatrices[k], searched);
                grid.visitNearIndices(image.x, image.y, image.z, a, b, c, [&](int e) {
                    const AtomSite& other = cellAtoms[e];
                    if (other.atomicNumber != atom.atomicNumber ||
                        !atSamePlace(other.x, other.y, other.z, image.x, image.y, image.z, a, b, c))
                        return true;
                    if (std::find(sharing.begin(), sharing.end(), e) == sharing.end())
                        sharing.push_back(e);
                    return false;
                });
            }
        };
        const std::vector<int>* shared = &own;
        if (keptAs >= 0) {
            const auto [cached, fresh] = sharedOfKept.try_emplace(keptAs);
            if (fresh)
                search(basisAtoms[keptAs], cached->second);
            shared = &cached->second;
        } else {
            own.clear();
            search(atom, own);
        }
        const std::vector<int>& sharing = *shared;
        // Their summed occupancy beyond a whole site is kept for the reader
        // to tell, with the rows that make it up.
        if (!sharing.empty()) {
            const int first = cellAtoms[sharing.front()].basisIndex;
            const auto [listed, fresh] = placeOfFirst.try_emplace(first, overfilledPlaces.size());
            if (fresh) {
                const double held = cellAtoms[sharing.front()].occupancy;
                overfilledPlaces.push_back(OverfilledPlace{{first}, {held}, held});
            }
            OverfilledPlace& place = overfilledPlaces[listed->second];
            place.basisAtoms.push_back(j);
            place.occupancies.push_back(atom.occupancy);
            place.occupancy += atom.occupancy;
        }
        for (const int e : sharing) {
            double& occupancy = cellAtoms[e].occupancy;
            const double held = occupancy;
            occupancy = std::max(occupancy, std::min(1.0, occupancy + atom.occupancy));
            // A summed occupancy is worked out, not read.
            if (occupancy != held)
                cellAtoms[e].occupancyUncertainty = 0;
        }
    }
    std::erase_if(overfilledPlaces, [](const OverfilledPlace& p) { return !(p.occupancy > 1.0); });
    // Each crowded place is logged once, with all it holds.
    for (size_t k = 0; k < crowdedPlaces.size(); ++k)
        warnAboutOccupancy(crowdedAt[k].x, crowdedAt[k].y, crowdedAt[k].z, crowdedPlaces[k].occupancy);
    // Images of one atom that differ, whether by the rounding of written
    // coordinates (0.333 for a third) or as points apart (a site just off a
    // rotation axis or a mirror), are drawn at their mean. The images of a
    // special position under the operators that map it onto itself average
    // to the exact point on the symmetry element, which no order of the
    // operators changes; where the first operator happens to put its image
    // would make the place depend on that order. Images that agree to the
    // last bits keep their place.
    for (int e = 0; e < count; ++e) {
        if (!imagesDiffer[size_t(e)])
            continue;
        const Vector3& sum = imageSums[size_t(e)];
        const double n = imageCounts[size_t(e)];
        cellAtoms[e].x = fractionalPart(sum.x / n);
        cellAtoms[e].y = fractionalPart(sum.y / n);
        cellAtoms[e].z = fractionalPart(sum.z / n);
    }
    unitCellAtomCount = count;
    // The shortest distance between two unit-cell atoms, times 1.01: the
    // Cartesian positions are the transposed structure matrix times
    // (x, y, z, 0).
    static std::vector<Vector3> points;
    points.resize(size_t(count));
    const Matrix4& s = structureMatrix;
    Vector3 lo, hi;
    for (int e = 0; e < count; ++e) {
        const double x = cellAtoms[e].x, y = cellAtoms[e].y, z = cellAtoms[e].z;
        const Vector3 p(s[0][0] * x + s[1][0] * y + s[2][0] * z, s[0][1] * x + s[1][1] * y + s[2][1] * z,
                        s[0][2] * x + s[1][2] * y + s[2][2] * z);
        if (e == 0) {
            lo = hi = p;
        } else {
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            lo.z = std::min(lo.z, p.z);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
            hi.z = std::max(hi.z, p.z);
        }
        points[size_t(e)] = p;
    }
    if (count > 0)
        minimumAtomDistance = static_cast<float>(std::min(shortestPairDistance(points, lo, hi), 10000.0) * 1.01);
}

// --- basis order and atom types ----------------------------------------------------------

void TCrystal::sortBasisByAtomicNumber()
{
    shellSortAtoms(basisAtoms, basisAtomCount, [](const AtomSite& atom) { return atom.atomicNumber; });
}

void TCrystal::sortBasisByType()
{
    shellSortAtoms(basisAtoms, basisAtomCount, [](const AtomSite& atom) { return atom.typeIndex; });
}

void TCrystal::buildAtomTypes()
{
    if (basisAtomCount <= 0)
        return;
    std::vector<const char*> typeSymbols{basisAtoms[0].symbol};
    std::vector<double> typeB{basisAtoms[0].B};
    basisAtoms[0].typeIndex = 1;
    for (int k = 1; k < basisAtomCount; ++k) {
        AtomSite& atom = basisAtoms[k];
        if (!atom.symbol)
            continue;
        size_t t = 0;
        while (t < typeSymbols.size() && !(typeSymbols[t] == atom.symbol && typeB[t] == atom.B))
            ++t;
        if (t == typeSymbols.size()) {
            typeSymbols.push_back(atom.symbol);
            typeB.push_back(atom.B);
        }
        atom.typeIndex = static_cast<int32_t>(t + 1);
    }
    elementTypeCount = static_cast<int16_t>(std::min<size_t>(typeSymbols.size(), INT16_MAX));
    if (elementTypeCount > 1)
        sortBasisByType();

    int runs = 0;
    for (int k = 0; k < basisAtomCount; ++k)
        if (k == 0 || basisAtoms[k].atomicNumber != basisAtoms[k - 1].atomicNumber)
            ++runs;
    delete elementTypes;
    elementTypes = new AtomSiteArray(runs);
    for (int k = 0, r = 0; k < basisAtomCount; ++k)
        if (k == 0 || basisAtoms[k].atomicNumber != basisAtoms[k - 1].atomicNumber)
            elementTypes->items[r++] = basisAtoms[k];

    delete[] elementAtomicNumbers;
    delete[] elementSymbols;
    elementAtomicNumbers = new int16_t[elementTypeCount];
    elementSymbols = new char[elementTypeCount][8];
    for (int t = 0; t < elementTypeCount; ++t) {
        const char* symbol = typeSymbols[t] ? typeSymbols[t] : "";
        elementAtomicNumbers[t] = static_cast<int16_t>(atomicNumberOfSymbol(symbol));
        std::strncpy(elementSymbols[t], symbol, 7);
        elementSymbols[t][7] = 0;
    }
}

// --- atom properties ----------------------------------------------------------------------

void TCrystal::refreshAtomProperties()
{
    for (int i = 0; i < unitCellAtomCount; ++i) {
        AtomSite& atom = cellAtoms[i];
        if (atom.basisIndex < 0 || atom.basisIndex >= basisAtomCount)
            continue;
        const AtomSite& basis = basisAtoms[atom.basisIndex];
        atom.radius = basis.radius;
        atom.color = basis.color;
        atom.state = basis.state;
    }
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& shown = displayAtoms[i];
        if (shown.cellAtomIndex < 0 || shown.cellAtomIndex >= unitCellAtomCount)
            continue;
        const AtomSite& atom = cellAtoms[shown.cellAtomIndex];
        shown.atom.radius = atom.radius;
        shown.atom.color = atom.color;
        shown.atom.state = atom.state;
        shown.state = atom.state;
    }
    projectDisplayList();
    update();
}
