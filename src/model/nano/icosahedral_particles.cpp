/*
 * Grows clusters by adding a fixed set of reference vectors to vectors already accepted, then
 * turns the results into crystals or bare shapes. The icosahedral growth keeps one shell at a time
 * and filters candidates by radius and spacing, while the icosidodecahedral growth keeps every
 * distinct sum and sorts the sums afterwards into classes of equal radius. Growth runs at unit
 * scale; the bond length enters only in the listings and the crystal step. Size checks come before
 * the large allocations, and the order of the reference tables fixes the order of the atoms.
 */
#include "model/nano/icosahedral_particles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/nano/octahedral_particles.h"
#include "model/nano/particle_growth_support.h"
#include "model/nano/particle_point_index.h"
#include "model/nano/shape.h"

namespace {

// Held in double so that the constants derived from it are rounded to single precision once, at
// the end.
const double kRootFive = std::sqrt(5.0);

// Equal radii: classes are opened 1e-4 apart, vectors join a class within
// 1e-5 of it; both differences are taken in single precision.
constexpr float kClassSeparation = 1e-4f;
constexpr float kClassMatch = 1e-5f;

float singleLength(const Vector4& v)
{
    return static_cast<float>(vectorLength(v));
}

// The sorted class radii: each radius opens a class unless one stored
// already lies within kClassSeparation of it, the first one always.
std::vector<float> radiusClasses(const std::vector<float>& radii, float minimum)
{
    // Classes depend on input order: the first radius of a group becomes its representative, and
    // later ones within the separation are dropped without shifting it.
    std::multiset<float> stored;
    for (float r : radii) {
        // Written as a negated comparison so that a NaN radius is skipped as well.
        if (!(r > minimum))
            continue;
        bool known = false;
        // The search window is twice the separation, so rounding at its edges cannot hide a class;
        // the strict test inside the loop decides.
        for (auto it = stored.lower_bound(r - 2.0f * kClassSeparation);
             it != stored.end() && *it <= r + 2.0f * kClassSeparation && !known; ++it)
            known = std::fabs(*it - r) < kClassSeparation;
        if (!known)
            stored.insert(r);
    }
    return {stored.begin(), stored.end()};
}

// The first class, in ascending order, within kClassMatch of the radius, or -1.
int classOf(const std::vector<float>& classes, float r)
{
    // Matching is ten times tighter than opening a class. A radius 5e-5 from its nearest class
    // therefore neither opened one nor matches one, and the result is -1; callers must handle
    // that.
    auto it = std::lower_bound(classes.begin(), classes.end(), r - 2.0f * kClassMatch);
    for (; it != classes.end() && *it <= r + 2.0f * kClassMatch; ++it)
        if (std::fabs(*it - r) < kClassMatch)
            return static_cast<int>(it - classes.begin());
    return -1;
}

// The icosidodecahedral sums: the reference vectors, then for k = 2 .. n
// every sum of a vector made at k - 1 and a reference vector that equals no
// vector made so far. visit(k, vector) runs for each vector in order.
template <typename Visit>
std::vector<Vector4> growIcosidodecahedralSums(int n, Visit visit)
{
    const std::vector<Vector4>& w = icosidodecahedralReferenceVectors();
    std::vector<Vector4> all = w;
    // Holds the vectors of every step, not just the last, because a sum can fall back on a much
    // earlier one.
    ParticlePointIndex index(0.25);
    for (const Vector4& v : w) {
        index.insert(v);
        visit(1, v);
    }
    // Only vectors first made at the previous step are extended, since the older ones have already
    // been combined with all the reference vectors. With n below 2 the loop is skipped and the
    // thirty remain.
    std::vector<Vector4> current = w, next;
    for (int k = 2; k <= n; ++k) {
        next.clear();
        for (const Vector4& v : current)
            for (const Vector4& wj : w) {
                const Vector4 c = addVectors(v, wj);
                // Drops repeats such as a + b and b + a. The centre first appears at k = 2, as (1,
                // 0, 0) + (-1, 0, 0), and is kept once like any other sum.
                if (index.containsEqual(c, 1e-5))
                    continue;
                // Checked before the vector is stored, so growth stops at the limit even if the
                // caller made no estimate.
                checkParticleSize(static_cast<double>(all.size()) + 1.0);
                next.push_back(c);
                all.push_back(c);
                index.insert(c);
                visit(k, c);
            }
        std::swap(current, next);
    }
    return all;
}

// Entry i belongs to vector i; callers rely on this to carry classes back to vectors.
std::vector<float> singleLengths(const std::vector<Vector4>& vectors)
{
    std::vector<float> radii;
    radii.reserve(vectors.size());
    for (const Vector4& v : vectors)
        radii.push_back(singleLength(v));
    return radii;
}

} // namespace

double icosidodecahedralAtomCount(int cardinality)
{
    // The polynomial gives 620 / 20 = 31 at 1, counting a centre that single vectors cannot reach,
    // hence the separate 30.
    if (cardinality < 2)
        return 30.0;
    const double n = cardinality;
    const double coefficients[] = {19, 57, 130, 165, 151, 78, 20};
    double sum = 0.0;
    // Horner's scheme, highest power first. For n = 2 the sum runs 19, 95, 320, 805, 1761, 3600,
    // 7220, and 7220 / 20 = 361. Doubles keep large n from overflowing an integer before the size
    // check sees the result.
    for (double c : coefficients)
        sum = sum * n + c;
    return sum / 20.0;
}

float goldenRatio()
{
    return static_cast<float>((1.0 + kRootFive) / 2.0);
}

// Negative, about -0.618, so an entry -s in the vertex table below is a positive coordinate.
float goldenRatioConjugate()
{
    return static_cast<float>((1.0 - kRootFive) / 2.0);
}

float icosahedronInradius()
{
    return static_cast<float>(std::sqrt(3.0) / 12.0 * (3.0 + kRootFive));
}

float icosahedronCircumradius()
{
    return static_cast<float>(std::sqrt(10.0 + 2.0 * kRootFive) / 4.0);
}

const std::vector<Vector4>& icosahedralReferenceVectors()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<Vector4> vectors = [] {
        const float p = goldenRatio();
        const float triples[12][3] = {
            {0, 1, p}, {0, 1, -p}, {0, -1, p}, {0, -1, -p}, {1, p, 0},  {1, -p, 0},
            {-1, p, 0}, {-1, -p, 0}, {p, 0, 1}, {p, 0, -1}, {-p, 0, 1}, {-p, 0, -1},
        };
        std::vector<Vector4> q;
        // Halving gives edge 1: (0, 1, p) / 2 and (0, -1, p) / 2 differ by exactly (0, 1, 0).
        for (const auto& t : triples)
            q.emplace_back(0.5f * t[0], 0.5f * t[1], 0.5f * t[2], 0.0);
        return q;
    }();
    return vectors;
}

const std::vector<Vector4>& icosidodecahedralReferenceVectors()
{
    static const std::vector<Vector4> vectors = [] {
        const float p = goldenRatio();
        const float s = goldenRatioConjugate();
        std::vector<Vector4> w = {
            {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1},
        };
        const float triples[24][3] = {
            {1, s, p},  {1, -s, -p}, {-1, -s, p}, {-1, s, -p}, {1, s, -p},  {1, -s, p},
            {-1, s, p}, {-1, -s, -p}, {s, p, 1},  {s, -p, -1}, {-s, p, -1}, {-s, -p, 1},
            {s, -p, 1}, {s, p, -1},  {-s, -p, -1}, {-s, p, 1}, {p, 1, s},   {p, -1, -s},
            {-p, -1, s}, {-p, 1, -s}, {p, 1, -s},  {p, -1, s}, {-p, -1, -s}, {-p, 1, s},
        };
        // Halving puts these on the unit sphere with the six axis vectors: 1 + s² + p² = 1 + 0.382
        // + 2.618 = 4, whose root is 2. The set holds the opposite of each vector, which is what
        // lets sums return to the centre.
        for (const auto& t : triples)
            w.emplace_back(0.5f * t[0], 0.5f * t[1], 0.5f * t[2], 0.0);
        return w;
    }();
    return vectors;
}

// --- icosahedral particle --------------------------------------------------------------

std::vector<ParticleSite> growIcosahedralParticle(const ParticleParameters& parameters, const ParticleLog& log)
{
    const int N = parameters.cardinality;
    const double expected = shellParticleAtomCount(N);
    // Must precede the reserve, which would otherwise try to allocate for a refused size.
    checkParticleSize(expected);

    std::vector<ParticleSite> sites;
    sites.reserve(static_cast<size_t>(expected));
    sites.push_back({Vector4(), 0, particleShellElement(parameters, 0)});
    const std::vector<Vector4>& q = icosahedralReferenceVectors();
    for (const Vector4& v : q)
        sites.push_back({v, 1, particleShellElement(parameters, 1)});

    const double inradius = icosahedronInradius();
    const double circumradius = icosahedronCircumradius();
    // Just under the unit edge, so sites one edge apart can share a shell while closer candidates
    // are turned away.
    const double reach = 0.99f;
    std::vector<Vector4> current = q, next;
    ParticlePointIndex shellIndex(1.0);
    for (int k = 2; k <= N; ++k) {
        next.clear();
        // Spacing is tested within one shell only. A corner of shell k lies 0.951 from the corner
        // below it, less than the reach, so keeping older shells here would reject it.
        shellIndex.clear();
        // Shell k spans from its face centres at k inradii to its corners at k circumradii, with
        // 0.2 % of slack on each side. For k = 2 the accepted radii run from about 1.5085 to
        // 1.9059.
        const float lower = static_cast<float>(k * 0.998 * inradius);
        const float upper = static_cast<float>(k * 1.002 * circumradius);
        const int element = particleShellElement(parameters, k);
        for (const Vector4& v : current) {
            const double lv = vectorLength(v);
            for (const Vector4& qj : q) {
                const Vector4 c = addVectors(v, qj);
                const double lc = vectorLength(c);
                // A step must lead outward by at least 0.5. From (0, 1, p) / 2, doubling gains
                // 0.951 and passes, while adding (0, 1, -p) / 2 gives length 1, a gain of 0.049,
                // and is skipped.
                if (0.5 > static_cast<float>(lc - lv))
                    continue;
                const float radius = static_cast<float>(lc);
                if (!(lower < radius && radius < upper))
                    continue;
                // The first candidate to claim a place wins, so the loop order affects which sites
                // are accepted.
                if (shellIndex.containsEqualOrCloser(c, 1e-5, reach))
                    continue;
                next.push_back(c);
                shellIndex.insert(c);
                sites.push_back({c, k, element});
            }
        }
        std::swap(current, next);
    }

    if (parameters.logOutput && log) {
        std::string text;
        appendFormat(text, "%ld\nIcosahedral unit N = %d\n", static_cast<long>(sites.size()), N);
        logAtomListing(text, sites, parameters.bondLength);
        log(text);
    }
    return sites;
}

TCrystal* buildIcosahedralCrystal(const ParticleParameters& parameters, const ParticleLog& log)
{
    if (!isValidAtomicNumber(parameters.atomicNumber))
        return nullptr;
    const std::vector<ParticleSite> sites = growIcosahedralParticle(parameters, log);
    return assembleParticleCrystal(
        sites, parameters, "IcosahedralUnitN", icosahedralParticleKeyHook, [&](TCrystal& crystal, TShape& shape) {
            for (const Vector4& v : icosahedralReferenceVectors())
                shape.addVertex(v);
            shape.buildFaces();
            shape.opacity = 0.5f;
            // Through the corner atoms of the outermost shell (shell 1 at least).
            const float s = static_cast<float>(std::max(parameters.cardinality, 1)) * parameters.bondLength;
            // Corners of shell N are N times the reference vectors, so unit vertices need the
            // factor N times the bond length: N = 3 and a bond of 2.5 give 7.5. Faces are built
            // before this conversion, while the vertices are still Cartesian.
            convertShapeToFractional(shape, crystal, s);
        });
}

// --- icosidodecahedral particle ---------------------------------------------------------

IcosidodecahedralParticle growIcosidodecahedralParticle(const ParticleParameters& parameters, const ParticleLog& log)
{
    // Refuses an oversized particle from the formula, before any vector is generated.
    checkParticleSize(icosidodecahedralAtomCount(parameters.cardinality));
    const bool logging = parameters.logOutput && log;
    const double L = parameters.bondLength;
    std::string text;
    int count = 0;
    const std::vector<Vector4> all =
        growIcosidodecahedralSums(parameters.cardinality, [&](int k, const Vector4& v) {
            ++count;
            if (!logging)
                return;
            appendFormat(text, "%d\t%d\t%.4f\t%.4f\t%.4f\tL = %.2f\n", k, count, v.x, v.y, v.z, vectorLength(v));
            // Text is handed over in pieces, so a long listing does not build up in memory.
            if (text.size() > 60000) {
                log(text);
                text.clear();
            }
        });

    IcosidodecahedralParticle particle;
    const std::vector<float> radii = singleLengths(all);
    // Every radius counts, the centre's 0 too.
    particle.classRadii = radiusClasses(radii, -1.0f);
    const int K = static_cast<int>(particle.classRadii.size());
    particle.classSizes.assign(K, 0);

    auto elementOf = [&](int rank) {
        return parameters.test ? particleTestElement(8 * rank) : parameters.atomicNumber;
    };
    std::vector<int> classOfVector(all.size(), -1);
    particle.sites.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const int c = classOf(particle.classRadii, radii[i]);
        classOfVector[i] = c;
        // A vector without a class gets no site and is not counted, which keeps the class sizes
        // adding up to the number of sites.
        if (c < 0)
            continue;
        ++particle.classSizes[c];
        particle.sites.push_back({all[i], c + 1, elementOf(c + 1)});
    }

    if (logging && K >= 1) {
        // The vectors of each class, class by class, in generation order.
        std::vector<std::vector<size_t>> members(K);
        for (size_t i = 0; i < all.size(); ++i)
            if (classOfVector[i] >= 0)
                members[classOfVector[i]].push_back(i);
        for (int c = 0; c < K; ++c) {
            appendFormat(text, "%d\nIcosahedral unit radius = %.2f\n", particle.classSizes[c],
                         static_cast<double>(particle.classRadii[c]));
            const char* symbol = elementSymbolOf(elementOf(c + 1));
            for (size_t i : members[c]) {
                const Vector4& v = all[i];
                appendFormat(text, "N = %d , %s\t%.4f\t%.4f\t%.4f\tL = %.2f\n", static_cast<int>(v.w), symbol, L * v.x,
                             L * v.y, L * v.z, L * vectorLength(v));
            }
            if (text.size() > 60000) {
                log(text);
                text.clear();
            }
        }
    }
    if (logging && !text.empty())
        log(text);

    if (K >= 1) {
        // The clamp makes a lone class its own outline, as with the thirty vectors of N = 1.
        const int outlineClass = std::max(0, K - 2);
        for (size_t i = 0; i < all.size(); ++i)
            if (classOfVector[i] == outlineClass)
                particle.outline.push_back(all[i]);
    }
    return particle;
}

TCrystal* buildIcosidodecahedralCrystal(const ParticleParameters& parameters, const ParticleLog& log)
{
    if (!isValidAtomicNumber(parameters.atomicNumber))
        return nullptr;
    const IcosidodecahedralParticle particle = growIcosidodecahedralParticle(parameters, log);
    return assembleParticleCrystal(particle.sites, parameters, "icosidodecahedraN", icosahedralParticleKeyHook,
                                   [&](TCrystal& crystal, TShape& shape) {
                                       if (particle.outline.empty())
                                           return;
                                       for (const Vector4& v : particle.outline)
                                           shape.addVertex(v);
                                       shape.buildFaces();
                                       shape.opacity = 0.5f;
                                       // The outline vectors are full-size sums already, so the
                                       // bond length alone is the scale, without the factor N of
                                       // the icosahedron.
                                       convertShapeToFractional(shape, crystal, parameters.bondLength);
                                   });
}

// --- free-standing shapes ----------------------------------------------------------------

TShape* createIcosahedronShape()
{
    auto* shape = new TShape(nullptr);
    for (const Vector4& v : icosahedralReferenceVectors())
        shape->addVertex(v);
    shape->buildFaces();
    return shape;
}

TShape** createIcosidodecahedralShapes(int n, int* count)
{
    checkParticleSize(icosidodecahedralAtomCount(n));
    const std::vector<Vector4> all = growIcosidodecahedralSums(n, [](int, const Vector4&) {});
    const std::vector<float> radii = singleLengths(all);
    // The minimum of 0.001 keeps the centre from opening a class; it then matches none and is
    // passed over below.
    const std::vector<float> classes = radiusClasses(radii, 0.001f);
    const int K = static_cast<int>(classes.size());

    // Smart pointers own the shapes until the array exists, so an exception while adding vertices
    // or building faces releases them all.
    std::vector<std::unique_ptr<TShape>> shapes;
    for (int c = 0; c < K; ++c)
        shapes.push_back(std::make_unique<TShape>(nullptr));
    for (size_t i = 0; i < all.size(); ++i)
        if (const int c = classOf(classes, radii[i]); c >= 0)
            shapes[c]->addVertex(all[i]);
    for (auto& shape : shapes)
        shape->buildFaces();

    // At least one slot is allocated even without classes. The caller frees each shape and then
    // the array with delete[].
    auto** array = new TShape*[std::max(K, 1)];
    for (int c = 0; c < K; ++c)
        array[c] = shapes[c].release();
    if (count)
        *count = K;
    return array;
}
