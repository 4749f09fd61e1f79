#include "model/nano/nanotube_parameters.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"

NanotubeParameters gNanotubeParameters;

const float kNanotubeLatticeConstant = static_cast<float>(std::sqrt(3.0) * 1.42);

namespace {

// An atom list is indexed with int.
constexpr double kMaxNanotubeAtoms = INT_MAX;

// The two sub-lattices sit at (i, j) and (i + 2/3, j + 2/3).
const float kSecondSiteOffset = 2.0f / 3.0f;

} // namespace

NanotubeParameters::NanotubeParameters()
{
    numberOfWalls = 1;
    for (int w = 0; w < kNanotubeWallSlots; ++w) {
        subLatticeType1[w] = 6;
        subLatticeType2[w] = 6;
        n[w] = 20;
        m[w] = 10;
        repeats[w] = 2;
        wallIncrement[w] = 4;
        baseRadius[w] = 0.0f;
        diameter[w] = -1.0f;
        translationLength[w] = 0.0f;
        wallDiameter[w] = -1.0f;
        chiralAngle[w] = 0.0f;
        rotation[w] = 0.0f;
        translation[w] = 0.0f;
        nIncrement[w] = 0;
        mIncrement[w] = 0;
    }
}

// --- geometry ------------------------------------------------------------------------------------

double hexagonalNormSquared(int64_t n, int64_t m)
{
    const double dn = static_cast<double>(n);
    const double dm = static_cast<double>(m);
    return dn * dn + dn * dm + dm * dm;
}

std::optional<NanotubeTranslation> nanotubeTranslationVector(int64_t n, int64_t m)
{
    const int64_t sumN = 2 * n + m;
    const int64_t sumM = n + 2 * m;
    if (sumN < 1 || sumM < 1)
        return std::nullopt;
    // The exact divisor: a search that accepts quotients merely near whole
    // numbers would stop early once both sums pass 100 and give a vector
    // that is not normal to Ch.
    const int64_t divisor = std::gcd(sumN, sumM);
    return NanotubeTranslation{sumM / divisor, -(sumN / divisor), divisor};
}

float nanotubeRadius(int64_t n, int64_t m)
{
    const float circumference =
        static_cast<float>(static_cast<double>(kNanotubeLatticeConstant) * std::sqrt(hexagonalNormSquared(n, m)));
    return static_cast<float>(static_cast<double>(circumference) / (2.0 * gPi));
}

float nanotubeTranslationLength(int64_t t1, int64_t t2)
{
    const float norm = static_cast<float>(hexagonalNormSquared(t1, t2));
    return kNanotubeLatticeConstant * std::sqrt(norm);
}

float chiralIndexRatio(int n, int m)
{
    const float s = static_cast<float>(m) / static_cast<float>(2 * static_cast<int64_t>(n) + m);
    return 2.0f * s / (1.0f - s);
}

float nanotubeChiralAngle(int n, int m)
{
    const float s = static_cast<float>(m) / static_cast<float>(2 * static_cast<int64_t>(n) + m);
    float angle = static_cast<float>(std::atan(std::sqrt(3.0) * s));
    radiansToDegrees(angle);
    return angle;
}

float chiralIndexRatioOfAngle(float degrees)
{
    float radians = degrees;
    degreesToRadians(radians);
    const float s = std::tan(radians) / static_cast<float>(std::sqrt(3.0));
    return 2.0f * s / (1.0f - s);
}

float nanotubeRadiusPerUnitN(float q)
{
    const float a = kNanotubeLatticeConstant;
    const float scaled = (q * q + (q + 1.0f)) * (a * a);
    const float ratio = static_cast<float>(4.0 * gPi * gPi / static_cast<double>(scaled));
    return static_cast<float>(1.0 / static_cast<double>(std::sqrt(ratio)));
}

NanotubeBaseTube nanotubeBaseTube(float q)
{
    NanotubeBaseTube base;
    const float perUnitN = nanotubeRadiusPerUnitN(q);
    base.radius = perUnitN;
    if (!std::isfinite(q))
        return base;
    for (int j = 1; j <= 99; ++j) {
        const float p = static_cast<float>(j) * q;
        // |p| < 99 * 2^31 would still overflow an int; such ratios have no base tube.
        if (std::fabs(p) > static_cast<float>(INT_MAX / 2))
            break;
        if (isNearInteger(p)) {
            base.found = true;
            base.n = j;
            base.m = roundToInt(p);
            base.radius = static_cast<float>(j) * perUnitN;
            break;
        }
    }
    return base;
}

// --- building --------------------------------------------------------------------------------------

namespace {

int64_t effectiveN(const NanotubeParameters& parameters, int slot)
{
    return static_cast<int64_t>(parameters.n[slot]) + parameters.nIncrement[slot];
}

int64_t effectiveM(const NanotubeParameters& parameters, int slot)
{
    return static_cast<int64_t>(parameters.m[slot]) + parameters.mIncrement[slot];
}

// Indices of 0 or more, not both 0 (negative ones would leave part of the
// wall outside the builder's loops), at least one repeat and real elements.
bool isBuildableWall(const NanotubeParameters& parameters, int slot)
{
    const int64_t n = effectiveN(parameters, slot);
    const int64_t m = effectiveM(parameters, slot);
    return n >= 0 && m >= 0 && n + m > 0 && parameters.repeats[slot] >= 1 &&
           isValidAtomicNumber(parameters.subLatticeType1[slot]) &&
           isValidAtomicNumber(parameters.subLatticeType2[slot]);
}

// Two sites per lattice point of the parallelogram of Ch and L T.
double wallAtomEstimate(int64_t repeats, double normSquared, int64_t divisor)
{
    return 4.0 * static_cast<double>(repeats) * normSquared / static_cast<double>(divisor);
}

int wallCount(const NanotubeParameters& parameters)
{
    return std::clamp(parameters.numberOfWalls, 0, kMaxNanotubeWalls);
}

} // namespace

double expectedNanotubeAtoms(const NanotubeParameters& parameters)
{
    double total = 0.0;
    for (int w = 0; w < wallCount(parameters); ++w) {
        if (!isBuildableWall(parameters, w))
            continue;
        const int64_t n = effectiveN(parameters, w), m = effectiveM(parameters, w);
        if (const std::optional<NanotubeTranslation> t = nanotubeTranslationVector(n, m))
            total += wallAtomEstimate(parameters.repeats[w], hexagonalNormSquared(n, m), t->divisor);
    }
    return total;
}

std::optional<NanotubeWall> nanotubeWall(const NanotubeParameters& parameters, int slot)
{
    if (!isBuildableWall(parameters, slot))
        return std::nullopt;
    NanotubeWall wall;
    wall.n = effectiveN(parameters, slot);
    wall.m = effectiveM(parameters, slot);
    const int64_t repeats = parameters.repeats[slot];
    wall.type1 = parameters.subLatticeType1[slot];
    wall.type2 = parameters.subLatticeType2[slot];
    const std::optional<NanotubeTranslation> t = nanotubeTranslationVector(wall.n, wall.m);
    if (!t)
        return std::nullopt;

    wall.normSquared = hexagonalNormSquared(wall.n, wall.m);
    // Two sites per lattice point of the rolled parallelogram. Refused before
    // any product of the repeats can overflow: below this bound L t1 and
    // L t2 stay under half of it.
    if (wallAtomEstimate(repeats, wall.normSquared, t->divisor) > kMaxNanotubeAtoms)
        throw std::length_error("nanotube too large");

    wall.sumN = 2 * wall.n + wall.m;
    wall.sumM = wall.n + 2 * wall.m;
    wall.T1 = repeats * t->t1;
    wall.T2 = repeats * t->t2;
    wall.translationNorm = static_cast<float>(hexagonalNormSquared(wall.T1, wall.T2));
    wall.length = kNanotubeLatticeConstant * std::sqrt(wall.translationNorm);
    wall.radius = nanotubeRadius(wall.n, wall.m);
    wall.rotation = parameters.rotation[slot];
    degreesToRadians(wall.rotation);
    wall.shift = parameters.translation[slot];
    return wall;
}

bool acceptNanotubeSite(const NanotubeWall& wall, int64_t i, int64_t j, int subLattice, float& theta, float& u)
{
    // Decided in whole numbers, three times the lattice coordinates: the
    // angle window [0, 2 pi) takes a seam point once (0 and 2 pi are the
    // same line of the cylinder), the axial window [0, 1] keeps both end
    // rings, and no rounding can admit a twin or drop an end atom.
    const int64_t offset = subLattice == 2 ? 2 : 0;
    const int64_t x3 = 3 * i + offset, y3 = 3 * j + offset;
    const int64_t turn = 6 * (wall.n * wall.n + wall.n * wall.m + wall.m * wall.m);
    const int64_t around = x3 * wall.sumN + y3 * wall.sumM;
    const int64_t span = 6 * (wall.T1 * wall.T1 + wall.T1 * wall.T2 + wall.T2 * wall.T2);
    const int64_t along = x3 * (2 * wall.T1 + wall.T2) + y3 * (wall.T1 + 2 * wall.T2);
    if (around < 0 || around >= turn || along < 0 || along > span)
        return false;
    const float xi = static_cast<float>(i) + (subLattice == 2 ? kSecondSiteOffset : 0.0f);
    const float eta = static_cast<float>(j) + (subLattice == 2 ? kSecondSiteOffset : 0.0f);
    const float sum = xi * static_cast<float>(wall.sumN) + eta * static_cast<float>(wall.sumM);
    theta = static_cast<float>(gPi * static_cast<double>(sum) / wall.normSquared);
    const double T1 = static_cast<double>(wall.T1);
    const double T2 = static_cast<double>(wall.T2);
    u = std::clamp(static_cast<float>((xi * (T1 + T2 / 2.0) + eta * (T1 / 2.0 + T2)) /
                                      static_cast<double>(wall.translationNorm)),
                   0.0f, 1.0f);
    return true;
}

namespace {

// Visits the accepted sites of one wall in the builder's order: j, then i,
// then sub-lattice 1 before sub-lattice 2. The loops run over the whole
// parallelogram of Ch and L T, corners included (a zigzag tube's ring at
// u = 0 lies on its last line j = M); the site test keeps what belongs.
template <typename Visit>
void forEachWallSite(const NanotubeWall& wall, Visit visit)
{
    const int64_t iEnd = wall.n + wall.T1;
    for (int64_t j = wall.T2; j <= wall.m; ++j) {
        for (int64_t i = 0; i <= iEnd; ++i) {
            float theta = 0.0f, u = 0.0f;
            if (acceptNanotubeSite(wall, i, j, 1, theta, u))
                visit(1, theta, u);
            if (acceptNanotubeSite(wall, i, j, 2, theta, u))
                visit(2, theta, u);
        }
    }
}

} // namespace

int64_t countNanotubeAtoms(const NanotubeParameters& parameters)
{
    int64_t count = 0;
    for (int w = 0; w < wallCount(parameters); ++w) {
        const std::optional<NanotubeWall> wall = nanotubeWall(parameters, w);
        if (!wall)
            continue;
        forEachWallSite(*wall, [&count](int, float, float) { ++count; });
        if (count > static_cast<int64_t>(kMaxNanotubeAtoms))
            throw std::length_error("nanotube too large");
    }
    return count;
}

AtomSiteArray buildNanotubeAtoms(const NanotubeParameters& parameters)
{
    AtomSiteArray atoms(static_cast<int>(countNanotubeAtoms(parameters)));
    int next = 0;
    for (int w = 0; w < wallCount(parameters); ++w) {
        const std::optional<NanotubeWall> wall = nanotubeWall(parameters, w);
        if (!wall)
            continue;
        forEachWallSite(*wall, [&](int subLattice, float theta, float u) {
            AtomSite& atom = atoms.items[next++];
            const int z = subLattice == 1 ? wall->type1 : wall->type2;
            atom.atomicNumber = static_cast<int16_t>(z);
            atom.symbol = gElementSymbols[z - 1];
            atom.setLabelSuffix("");
            atom.typeIndex = subLattice;
            const float phi = wall->rotation + theta;
            atom.x = wall->radius * std::cos(phi);
            atom.y = wall->radius * std::sin(phi);
            atom.z = u * wall->length + wall->shift;
            atom.B = 0.5;
            atom.occupancy = 1.0;
        });
    }
    return atoms;
}

std::string nanotubeName(const NanotubeParameters& parameters)
{
    const char* symbol1 = "";
    const char* symbol2 = "";
    for (int w = 0; w < wallCount(parameters); ++w) {
        if (isBuildableWall(parameters, w)) {
            symbol1 = elementSymbolOf(parameters.subLatticeType1[w]);
            symbol2 = elementSymbolOf(parameters.subLatticeType2[w]);
        }
    }
    char name[256];
    std::snprintf(name, sizeof name, "%s-%s Nanotube%d_%d", symbol1, symbol2, parameters.n[0],
                  parameters.m[0]);
    return name;
}

TCrystal* buildNanotubeCrystal(const NanotubeParameters& parameters)
{
    AtomSiteArray atoms = buildNanotubeAtoms(parameters);
    if (atoms.count == 0)
        return nullptr;
    AtomSite* list = atoms.items;
    const int count = atoms.count;
    atoms.items = nullptr;
    atoms.count = 0;
    auto* crystal = new TCrystal(list, count);
    crystal->setName(QString::fromLatin1(nanotubeName(parameters).c_str()));
    return crystal;
}
