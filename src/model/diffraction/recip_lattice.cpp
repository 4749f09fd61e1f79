// The reciprocal-lattice object: construction, copying, the reflection table
// and the structure-factor computation.

#include "model/diffraction/recip_lattice.h"

#include "core/system_memory.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <tuple>

#include "core/host.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/task_progress.h"
#include "core/thread_pool.h"
#include "model/crystal/crystal.h"
#include "model/crystal/microscope.h"
#include "model/diffraction/diffraction_views.h"
#include "model/diffraction/recip_lattice_painting.h"
#include "model/diffraction/structure_factor_grid.h"
#include "model/diffraction/structure_factor_kernel.h"
#include "model/diffraction/zone_lattice.h"

namespace {

// Structure factors summed from the atoms (or read from the gridded sums)
// since the program started: the work a pattern did, counted.
std::atomic<int64_t> gStructureFactorsComputed{0};

const char* const kPatternNames[] = {"SAD Pattern", "Ring Pattern", "Kinematical CBED Pattern"};

// The event loop runs about this often during a computation.
constexpr qint64 kPumpIntervalMs = 20;

// One scattering factor shared by the atoms of a run: type, element and B.
struct FactorKey {
    int type = 0;
    int atomicNumber = 0;
    float B = 0.0f;
    bool usable = false;
    float a[4] = {}, b[4] = {}, c = 0.0f;
};

// The atoms of the computation, grouped by factor key: atoms
// [segmentStart[k], segmentStart[k + 1]) share key k.
struct AtomSnapshot {
    std::vector<FactorKey> keys;
    std::vector<int> segmentStart;
    std::vector<double> x, y, z;
    std::vector<float> weight;
    int leftOut = 0; // atoms that scatter nothing
};

AtomSnapshot snapshotAtoms(const TCrystal* crystal, const ScatteringFactorTable& table)
{
    AtomSnapshot snap;
    if (!crystal || !crystal->cellAtoms)
        return snap;
    const int count = std::max(0, crystal->unitCellAtomCount);
    std::vector<int> keyOf(static_cast<size_t>(count), -1);
    auto floatBits = [](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return v == 0.0f ? 0u : bits; // -0 and +0 are one B
    };
    std::map<std::tuple<int, int, uint32_t>, int> keyIndex;
    int previousType = 0;
    int runKey = -1;
    for (int i = 0; i < count; ++i) {
        const AtomSite& atom = crystal->cellAtoms[i];
        // A run of consecutive atoms of one type shares the factor of its
        // first atom, Debye-Waller factor included.
        if (i == 0 || atom.typeIndex != previousType) {
            FactorKey key;
            key.type = atom.typeIndex;
            key.atomicNumber = atom.atomicNumber;
            key.B = static_cast<float>(atom.B);
            const int t = atom.typeIndex - 1;
            key.usable = t >= 0 && t < table.typeCount() && table.usable[static_cast<size_t>(t)]
                         && atom.atomicNumber >= 1 && atom.atomicNumber <= kScatteringFactorLines
                         && std::isfinite(key.B);
            if (key.usable) {
                for (int j = 0; j < 4; ++j) {
                    key.a[j] = table.a[static_cast<size_t>(4 * t + j)];
                    key.b[j] = table.b[static_cast<size_t>(4 * t + j)];
                }
                key.c = table.c[static_cast<size_t>(t)];
            }
            // Looked up, not searched: a cell of many atoms with a B of their
            // own has as many keys as atoms.
            const auto [found, added] = keyIndex.try_emplace(
                std::make_tuple(key.type, key.atomicNumber, floatBits(key.B)), static_cast<int>(snap.keys.size()));
            if (added)
                snap.keys.push_back(key);
            runKey = found->second;
            previousType = atom.typeIndex;
        }
        const bool finite = std::isfinite(atom.x) && std::isfinite(atom.y) && std::isfinite(atom.z)
                            && std::isfinite(atom.occupancy);
        if (snap.keys[static_cast<size_t>(runKey)].usable && finite)
            keyOf[static_cast<size_t>(i)] = runKey;
        else
            ++snap.leftOut;
    }
    // Atoms grouped by key, in stored order within each group (a counting
    // sort: one pass, however many keys).
    const int keyCount = static_cast<int>(snap.keys.size());
    snap.segmentStart.assign(static_cast<size_t>(keyCount + 1), 0);
    for (int i = 0; i < count; ++i)
        if (const int k = keyOf[static_cast<size_t>(i)]; k >= 0)
            ++snap.segmentStart[static_cast<size_t>(k) + 1];
    for (int k = 0; k < keyCount; ++k)
        snap.segmentStart[static_cast<size_t>(k) + 1] += snap.segmentStart[static_cast<size_t>(k)];
    const size_t kept = static_cast<size_t>(snap.segmentStart[static_cast<size_t>(keyCount)]);
    snap.x.resize(kept);
    snap.y.resize(kept);
    snap.z.resize(kept);
    snap.weight.resize(kept);
    std::vector<int> next(snap.segmentStart.begin(), snap.segmentStart.end() - 1);
    for (int i = 0; i < count; ++i) {
        const int k = keyOf[static_cast<size_t>(i)];
        if (k < 0)
            continue;
        const size_t at = static_cast<size_t>(next[static_cast<size_t>(k)]++);
        const AtomSite& atom = crystal->cellAtoms[i];
        snap.x[at] = atom.x;
        snap.y[at] = atom.y;
        snap.z[at] = atom.z;
        snap.weight[at] = static_cast<float>(atom.occupancy);
    }
    return snap;
}

// The structure factors of the reflection table, a row segment at a time:
// the constants of one computation, and the sums for reflections (h, k, l),
// h in [hBegin, hEnd).
struct ReflectionSums {
    const AtomSnapshot& atoms;
    float potentialScale = 0.0f;
    float gMax2 = 0.0f;
    float as = 0.0f, bs = 0.0f, cs = 0.0f;
    float twoCosAlpha = 0.0f, twoCosBeta = 0.0f, twoCosGamma = 0.0f;
    bool ringPattern = false;
    // With a reach, entries it does not want are left without a potential;
    // with missingOnly too, only those it wants that have none are computed.
    const PatternReach* reach = nullptr;
    bool missingOnly = false;
    // With gridded, the structure factors of l >= 0 taken from it (index
    // ((l x sizeK) + k + kMax) x sizeH + h + hMax) instead of summed; those of
    // l < 0 are the conjugates of (-h, -k, -l), of the same modulus.
    const std::complex<float>* gridded = nullptr;
    int64_t sizeH = 0, sizeK = 0;
    int hMax = 0, kMax = 0;

    float gSquared(int h, int k, int l) const
    {
        const float hf = static_cast<float>(h), kf = static_cast<float>(k), lf = static_cast<float>(l);
        const float ha = hf * as, kb = kf * bs, lc = lf * cs;
        return ha * ha + kb * kb + lc * lc + hf * kf * as * bs * twoCosGamma + hf * lf * as * cs * twoCosBeta
               + kf * lf * bs * cs * twoCosAlpha;
    }

    // The scattering factor of a key at s^2, Debye-Waller factor included.
    static float factorOf(const FactorKey& f, float s2)
    {
        return f.usable ? electronScatteringFactor(f.a, f.b, f.c, f.atomicNumber, s2) * std::exp(-f.B * s2) : 0.0f;
    }

    // Working arrays of one thread.
    struct Scratch {
        // Nothing is needed when the sums come from the grid.
        Scratch(const AtomSnapshot& atoms, bool gridded = false)
        {
            if (gridded)
                return;
            rowOffset.resize(atoms.x.size());
            cosTerms.resize(atoms.x.size());
            sinTerms.resize(atoms.x.size());
            factors.resize(atoms.keys.size());
        }
        std::vector<double> rowOffset;
        std::vector<float> cosTerms, sinTerms;
        std::vector<float> factors;
    };

    // Fills out[0 .. hEnd - hBegin) and returns the largest potential among
    // them that counts for the pattern's maximum (-1 when none does).
    float fillRow(int k, int l, int hBegin, int hEnd, Reflection* out, Scratch& scratch) const
    {
        const int atomCount = static_cast<int>(atoms.x.size());
        const int keyCount = static_cast<int>(atoms.keys.size());
        float maxPotential = -1.0f;
        bool rowReady = false;
        int64_t computed = 0;
        for (int h = hBegin; h < hEnd; ++h) {
            Reflection& entry = out[h - hBegin];
            const bool origin = h == 0 && k == 0 && l == 0;
            float g2 = entry.gSquared;
            if (missingOnly) {
                // Entries made before keep everything but a missing potential.
                if (entry.potential != kPotentialNotComputed || !reach->wants(h, k, l, g2))
                    continue;
            } else {
                entry.h = static_cast<int16_t>(h);
                entry.k = static_cast<int16_t>(k);
                entry.l = static_cast<int16_t>(l);
                g2 = gSquared(h, k, l);
                entry.gSquared = g2;
                // Only (000) takes the s = 0 rule; a reflection whose g^2
                // rounds to zero or below in a degenerate cell is left out.
                if (g2 > gMax2 || (!origin && !(g2 > 0.0f))) {
                    entry.potential = 0.0f;
                    continue;
                }
                if (reach && !reach->wants(h, k, l, g2)) {
                    entry.gLength = std::sqrt(g2);
                    entry.potential = kPotentialNotComputed;
                    continue;
                }
            }
            double re = 0.0, im = 0.0;
            if (gridded) {
                const int sign = l < 0 ? -1 : 1;
                const std::complex<float> value =
                    gridded[(sign * l * sizeK + sign * k + kMax) * sizeH + sign * h + hMax];
                re = value.real();
                im = value.imag();
            } else {
                const float s2 = origin ? 0.0f : g2 * 0.25f;
                for (int key = 0; key < keyCount; ++key)
                    scratch.factors[static_cast<size_t>(key)] = factorOf(atoms.keys[static_cast<size_t>(key)], s2);
                if (!rowReady) {
                    structureFactorRowOffsets(atoms.y.data(), atoms.z.data(), atomCount, k, l,
                                              scratch.rowOffset.data());
                    rowReady = true;
                }
                structureFactorPhaseTerms(atoms.x.data(), scratch.rowOffset.data(), atoms.weight.data(), atomCount, h,
                                          scratch.cosTerms.data(), scratch.sinTerms.data());
                for (int key = 0; key < keyCount; ++key) {
                    const int begin = atoms.segmentStart[static_cast<size_t>(key)];
                    const int end = atoms.segmentStart[static_cast<size_t>(key) + 1];
                    if (begin == end)
                        continue;
                    const double f = scratch.factors[static_cast<size_t>(key)];
                    re += f * structureFactorSum(scratch.cosTerms.data(), begin, end);
                    im -= f * structureFactorSum(scratch.sinTerms.data(), begin, end);
                }
            }
            const float pr = potentialScale * static_cast<float>(re);
            const float pi = potentialScale * static_cast<float>(im);
            entry.gLength = std::sqrt(g2);
            entry.potential = std::sqrt(pr * pr + pi * pi);
            ++computed;
            if ((!ringPattern || g2 > 0.0f) && entry.potential > maxPotential)
                maxPotential = entry.potential;
        }
        if (computed > 0)
            gStructureFactorsComputed.fetch_add(computed, std::memory_order_relaxed);
        return maxPotential;
    }
};

// The constants of a structure-factor pass of the lattice over the atoms.
ReflectionSums sumsOf(const TRecipLattice& lattice, const AtomSnapshot& atoms)
{
    // An unusable cell has all extents 0 and all reciprocal lengths 0: its
    // table is (000) alone, with no potential.
    ReflectionSums sums{atoms};
    sums.potentialScale =
        lattice.cellIsUsable() ? static_cast<float>(47.874 / static_cast<double>(lattice.cellVolume)) : 0.0f;
    sums.gMax2 = lattice.maxGVector * lattice.maxGVector;
    sums.as = lattice.aStar;
    sums.bs = lattice.bStar;
    sums.cs = lattice.cStar;
    sums.twoCosAlpha = static_cast<float>(2.0 * static_cast<double>(lattice.cosAlphaStar));
    sums.twoCosBeta = static_cast<float>(2.0 * static_cast<double>(lattice.cosBetaStar));
    sums.twoCosGamma = static_cast<float>(2.0 * static_cast<double>(lattice.cosGammaStar));
    sums.ringPattern = lattice.kind == kRingPattern;
    return sums;
}

// Structure factors of half a table (see ReflectionSums::gridded).
using GriddedTable = std::vector<std::complex<float>, LargeBufferAllocator<std::complex<float>>>;

// Whether a whole table of the extents takes its structure factors from the
// gridded atoms: asked for, or (automatic) when that is far fewer
// operations than the direct sum, which stays for small cells and tables.
bool usesGrid(StructureFactorMethod method, const AtomSnapshot& atoms, int h, int k, int l)
{
    if (method != StructureFactorMethod::Automatic)
        return method == StructureFactorMethod::Gridded;
    const double entries = (2.0 * h + 1.0) * (2.0 * k + 1.0) * (2.0 * l + 1.0);
    const double direct = entries * static_cast<double>(atoms.x.size());
    double gridded = 0.0;
    for (size_t key = 0; key + 1 < atoms.segmentStart.size(); ++key) {
        const int count = atoms.segmentStart[key + 1] - atoms.segmentStart[key];
        if (count > 0)
            gridded += GriddedPhaseSums::estimatedCost(count, h, k, l);
    }
    return direct > 1e8 && direct > 4.0 * gridded;
}

// The structure factors of the half table l >= 0 (see ReflectionSums::gridded)
// from the phase sums of each factor key in turn, weighted by the key's
// scattering factor. progress(done, total) hears of the whole; false from it
// cancels (false returned, as when the grid does not fit in memory, which
// sets outOfMemory).
bool griddedStructureFactors(const ReflectionSums& sums, int hMax, int kMax, int lMax,
                             GriddedTable& out, const GriddedPhaseSums::Progress& progress,
                             bool& outOfMemory)
{
    outOfMemory = false;
    const AtomSnapshot& atoms = sums.atoms;
    const int64_t sizeH = 2 * static_cast<int64_t>(hMax) + 1, sizeK = 2 * static_cast<int64_t>(kMax) + 1;
    const int64_t rows = sizeK * (static_cast<int64_t>(lMax) + 1);
    // Left raw: the first key's pass writes every entry that is read.
    try {
        out.resize(static_cast<size_t>(rows * sizeH));
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
        return false;
    }
    std::vector<int> keys;
    for (size_t key = 0; key + 1 < atoms.segmentStart.size(); ++key)
        if (atoms.segmentStart[key + 1] > atoms.segmentStart[key])
            keys.push_back(static_cast<int>(key));
    ThreadPool& pool = ThreadPool::shared();
    const int64_t passes = static_cast<int64_t>(keys.size());
    if (passes == 0)
        std::fill(out.begin(), out.end(), std::complex<float>()); // no atom scatters
    for (int64_t pass = 0; pass < passes; ++pass) {
        const int key = keys[static_cast<size_t>(pass)];
        const int begin = atoms.segmentStart[static_cast<size_t>(key)];
        const int count = atoms.segmentStart[static_cast<size_t>(key) + 1] - begin;
        // The grid takes nine tenths of a pass, the weighting the rest.
        constexpr int64_t kScale = 1'000'000;
        auto passProgress = [&](double fraction) {
            return !progress || progress(static_cast<int64_t>((static_cast<double>(pass) + fraction) * kScale),
                                         passes * kScale);
        };
        GriddedPhaseSums grid;
        bool cancelled = false;
        if (!grid.compute(atoms.x.data() + begin, atoms.y.data() + begin, atoms.z.data() + begin,
                          atoms.weight.data() + begin, count, hMax, kMax, lMax, [&](int64_t done, int64_t total) {
                              cancelled = !passProgress(0.9 * static_cast<double>(done)
                                                        / static_cast<double>(std::max<int64_t>(1, total)));
                              return !cancelled;
                          })) {
            outOfMemory = !cancelled;
            return false;
        }
        const FactorKey& factor = atoms.keys[static_cast<size_t>(key)];
        std::atomic<int64_t> rowsDone{0};
        if (!pool.parallelFor(
                rows, 16,
                [&](int64_t first, int64_t end) {
                    for (int64_t row = first; row < end; ++row) {
                        const int k = static_cast<int>(row % sizeK) - kMax, l = static_cast<int>(row / sizeK);
                        std::complex<float>* line = out.data() + row * sizeH;
                        for (int h = -hMax; h <= hMax; ++h) {
                            const bool origin = h == 0 && k == 0 && l == 0;
                            const float g2 = sums.gSquared(h, k, l);
                            if (g2 > sums.gMax2 || (!origin && !(g2 > 0.0f)))
                                continue;
                            const std::complex<float> value =
                                ReflectionSums::factorOf(factor, origin ? 0.0f : g2 * 0.25f) * grid.at(h, k, l);
                            line[h + hMax] = pass == 0 ? value : line[h + hMax] + value;
                        }
                    }
                    rowsDone.fetch_add(end - first, std::memory_order_relaxed);
                },
                [&]() {
                    return passProgress(0.9 + 0.1 * static_cast<double>(rowsDone.load(std::memory_order_relaxed))
                                                  / static_cast<double>(rows));
                }))
            return false;
    }
    return true;
}

} // namespace

// --- what a pattern reaches ---------------------------------------------------------------------

bool PatternReach::wants(int h, int k, int l, float gSquared) const
{
    if (h == 0 && k == 0 && l == 0)
        return true;
    if (!(gSquared < gMax2))
        return false;
    if (box > 0 && std::abs(h) <= box && std::abs(k) <= box && std::abs(l) <= box)
        return true;
    // The zero layers: the x axis is looked for in the stored zone's, and
    // the discs and zero-order spots are those of the beam's.
    const double inZone = h * zone.x + k * zone.y + l * zone.z;
    const double inBeam = h * beam.x + k * beam.y + l * beam.z;
    if (zeroLayers && (std::trunc(inZone) == 0.0 || saturatingRound<int>(inBeam) == 0))
        return true;
    // The drawing's own tests, with a margin for rounding.
    const float limit = maxExcitationError * 1.01f + 1e-5f;
    float x, y, z;
    projectReflection(projection, h, k, l, x, y, z);
    if (kind == kSADPattern && !zeroOrderOnly && wavelength > 0.0f) {
        const float k0 = 1.0f / wavelength, dz = z - k0;
        if (std::fabs(std::sqrt(x * x + y * y + dz * dz) - k0) < limit)
            return true;
    }
    if (kikuchiLines && (kikuchiOffZeroLayer || std::fabs(inBeam) <= 1e-5)
        && std::fabs((x * x + y * y) * 0.5f * wavelength - z) < limit)
        return true;
    if (holzLines) {
        projectReflection(holzProjection, h, k, l, x, y, z);
        const float n2 = x * x + y * y;
        const float c = x * tiltX + y * tiltY + z * beamK - gSquared / 2.0f;
        if (c * c <= discRadius2 * n2 * 1.02f + 1e-9f)
            return true;
    }
    return false;
}

bool PatternReach::operator==(const PatternReach& o) const
{
    return std::memcmp(projection.m, o.projection.m, sizeof projection.m) == 0
           && std::memcmp(holzProjection.m, o.holzProjection.m, sizeof holzProjection.m) == 0 && zone == o.zone
           && beam == o.beam && kind == o.kind && zeroLayers == o.zeroLayers && box == o.box
           && zeroOrderOnly == o.zeroOrderOnly && kikuchiLines == o.kikuchiLines
           && kikuchiOffZeroLayer == o.kikuchiOffZeroLayer && holzLines == o.holzLines && gMax2 == o.gMax2
           && maxExcitationError == o.maxExcitationError && wavelength == o.wavelength
           && discRadius2 == o.discRadius2 && tiltX == o.tiltX && tiltY == o.tiltY && beamK == o.beamK;
}

bool isFiniteMatrix(const Matrix4& m)
{
    for (const auto& row : m.m)
        for (double v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

// --- construction -------------------------------------------------------------------------------

TRecipLattice::TRecipLattice(TCrystal* crystal, DiffractionPatternKind kind)
{
    initialise(crystal, kind, false);
    buildReflectionTable(false);
}

TRecipLattice::TRecipLattice(TCrystal* crystal, DiffractionPatternKind kind, bool ownsCrystal, bool buildTable)
{
    if (ownsCrystal && crystal)
        diagonalMatrix(crystal->orientationMatrix, 1.0);
    initialise(crystal, kind, true);
    this->ownsCrystal = ownsCrystal;
    tableDeferred = !buildTable;
    if (buildTable)
        buildReflectionTable(false);
}

void TRecipLattice::initialise(TCrystal* owner, DiffractionPatternKind patternKind, bool patternWindow)
{
    alive = std::make_shared<bool>(true);
    TObject::kind = kObjectKindRecipLattice;
    bounds.setCoords(0, 0, 32767, 32767);
    scale = 1.0;
    crystal = owner;
    kind = (patternKind >= kSADPattern && patternKind <= kKinematicalCBEDPattern) ? patternKind : kSADPattern;
    std::strcpy(name, kPatternNames[kind]);

    const float gMax[] = {2.0f, 1.5f, 4.0f};
    maxGVector = gMax[kind];
    minStructureFactor = patternWindow && kind != kKinematicalCBEDPattern ? 0.1f : 0.01f;
    spotSizeFactor = patternWindow ? 0.3f : 0.8f;
    isRingPattern = kind == kRingPattern;
    drawKikuchiLines = kind == kSADPattern;
    includeHOLZLines = kind == kSADPattern;
    showHOLZLines = kind == kKinematicalCBEDPattern;
    drawZoneCaption = kind != kRingPattern;
    lineColor = kind == kRingPattern ? kBlackColor : kGreenColor;
    textColor = kind == kKinematicalCBEDPattern ? kRedColor : kBlackColor;

    cameraLength = 150.0f;
    voltage = 200.0f;
    wavelength = wavelengthOfVoltage(voltage);
    maxExcitationError = 0.025f;
    centralDiskRadius = 0.1f;
    thickness = 100.0f;

    identityMatrix(rotation);
    identityMatrix(inverseOrientation);
    if (crystal) {
        copyMatrix4(orientation, crystal->viewMatrix);
    } else {
        identityMatrix(orientation);
    }
    computeReciprocalCell();
    scatteringFactors = std::make_unique<ScatteringFactorTable>();
}

TRecipLattice::TRecipLattice(const TRecipLattice& other) : TObject()
{
    alive = std::make_shared<bool>(true);
    TObject::kind = kObjectKindRecipLattice;
    crystal = other.crystal ? new TCrystal(*other.crystal) : nullptr;
    ownsCrystal = crystal != nullptr;
    std::memcpy(name, other.name, sizeof name);
    bounds = other.bounds;
    centreX = other.centreX;
    centreY = other.centreY;
    centreMarker = other.centreMarker;

    kind = other.kind;
    doubleDiffraction = other.doubleDiffraction;
    drawWhiteOnBlack = other.drawWhiteOnBlack;
    drawPartialRings = other.drawPartialRings;
    indexDiffractionSpots = other.indexDiffractionSpots;
    showSecondLabel = other.showSecondLabel;
    includeStructureFactors = other.includeStructureFactors;
    showDSpacings = other.showDSpacings;
    dspacingReciprocaUnits = other.dspacingReciprocaUnits;
    isRingPattern = other.isRingPattern;
    showHOLZLines = other.showHOLZLines;
    drawKikuchiLines = other.drawKikuchiLines;
    includeHOLZLines = other.includeHOLZLines;
    indexKikuchiLines = other.indexKikuchiLines;
    indexHOLZLines = other.indexHOLZLines;
    zeroOrderZoneOnly = other.zeroOrderZoneOnly;
    grayScale = other.grayScale;
    drawArcs = other.drawArcs;
    drawCenterSpot = other.drawCenterSpot;
    drawRightSideCircles = other.drawRightSideCircles;
    drawZoneCaption = other.drawZoneCaption;
    lockCameraLength = other.lockCameraLength;
    lockDiskRadius = other.lockDiskRadius;
    selectedHOLZLine = other.selectedHOLZLine;
    selectedKikuchiLine = other.selectedKikuchiLine;
    labelPosition = other.labelPosition;

    reciprocalMetric = other.reciprocalMetric;
    orientation = other.orientation;
    inverseOrientation = other.inverseOrientation;
    rotation = other.rotation;
    rotationX = other.rotationX;
    rotationY = other.rotationY;
    rotationTheta = other.rotationTheta;
    rotationPhi = other.rotationPhi;
    zoneAxis = other.zoneAxis;
    xAxis = other.xAxis;
    tiltDirection = other.tiltDirection;
    centralDiskRadius = other.centralDiskRadius;
    maxGVector = other.maxGVector;
    structureFactorMethod = other.structureFactorMethod;
    minStructureFactor = other.minStructureFactor;
    maxStructureFactor = other.maxStructureFactor;
    spotSizeFactor = other.spotSizeFactor;
    wavelength = other.wavelength;
    thickness = other.thickness;
    cameraLength = other.cameraLength;
    voltage = other.voltage;
    maxExcitationError = other.maxExcitationError;
    spotColor = other.spotColor;
    lineColor = other.lineColor;
    cbedLineColor = other.cbedLineColor;
    textColor = other.textColor;
    windowColor = other.windowColor;
    spotColorSet = other.spotColorSet;
    lineColorSet = other.lineColorSet;
    cbedLineColorSet = other.cbedLineColorSet;
    textColorSet = other.textColorSet;
    windowColorSet = other.windowColorSet;

    computeReciprocalCell();
    scatteringFactors = std::make_unique<ScatteringFactorTable>(
        other.scatteringFactors ? *other.scatteringFactors : ScatteringFactorTable());
    // The table is taken with the extents it was built for, so entries and
    // indices always agree.
    hMax = other.hMax;
    kMax = other.kMax;
    lMax = other.lMax;
    reflections = other.reflections;
    limitedTable = other.limitedTable;
}

TRecipLattice::~TRecipLattice()
{
    *alive = false;
    if (ownsCrystal)
        delete crystal;
    crystal = nullptr;
}

TObject* TRecipLattice::clone()
{
    if (computing)
        return nullptr;
    auto* copy = new TRecipLattice(*this);
    if (info)
        copy->setInfo(new TObjectInfo(info->name));
    copy->bounds = bounds;
    return copy;
}

// --- TObject operations ------------------------------------------------------------------------

bool TRecipLattice::contextMenu(QContextMenuEvent*)
{
    return false;
}

bool TRecipLattice::keyPress(QKeyEvent*, bool)
{
    return false;
}

void TRecipLattice::setWindow(TObjectOwner* owner)
{
    window = owner;
    DiffractionViews* views = diffractionViews();
    if (owner && views && owner->ownerWidget())
        bounds = views->viewRect(owner);
}

double TRecipLattice::viewScale()
{
    return scale;
}

bool TRecipLattice::isImageLike()
{
    return true;
}

PatternHost TRecipLattice::host() const
{
    DiffractionViews* views = diffractionViews();
    return window && views ? views->hostOf(window) : PatternHost::None;
}

void TRecipLattice::showInfo(const char* text)
{
    if (DiffractionViews* views = diffractionViews(); views && window)
        views->showInfo(window, text);
}

// --- microscope ---------------------------------------------------------------------------------

float TRecipLattice::wavelengthOfVoltage(float kV)
{
    return electronWavelength(kV);
}

void TRecipLattice::setMicroscope(const TMicroscope& microscope)
{
    voltage = microscope.voltage;
    wavelength = microscope.wavelength;
    if (kind != kSADPattern)
        spotSizeFactor = microscope.divergenceAngle * 1000.0f;
}

// --- reciprocal cell ----------------------------------------------------------------------------

void TRecipLattice::computeReciprocalCell()
{
    aStar = bStar = cStar = 0.0f;
    cosAlphaStar = cosBetaStar = cosGammaStar = 0.0f;
    cellVolume = 0.0f;
    Matrix4 zero;
    zero[3][3] = 1.0;
    reciprocalMetric = zero;
    if (!crystal)
        return;
    const float ca = static_cast<float>(crystal->cosAlpha), cb = static_cast<float>(crystal->cosBeta),
                cg = static_cast<float>(crystal->cosGamma);
    const float sa = static_cast<float>(crystal->sinAlpha), sb = static_cast<float>(crystal->sinBeta),
                sg = static_cast<float>(crystal->sinGamma);
    const float a = static_cast<float>(crystal->a), b = static_cast<float>(crystal->b),
                c = static_cast<float>(crystal->c);
    cellVolume = static_cast<float>(crystal->volume);
    if (!cellIsUsable()) {
        cellVolume = 0.0f;
        return;
    }
    cosAlphaStar = (cb * cg - ca) / (sb * sg);
    cosBetaStar = (cg * ca - cb) / (sa * sg);
    cosGammaStar = (ca * cb - cg) / (sa * sb);
    aStar = b * c * sa / cellVolume;
    bStar = a * c * sb / cellVolume;
    cStar = a * b * sg / cellVolume;
    const float values[] = {cosAlphaStar, cosBetaStar, cosGammaStar, aStar, bStar, cStar};
    bool finite = aStar > 0.0f && bStar > 0.0f && cStar > 0.0f;
    for (float v : values)
        finite = finite && std::isfinite(v);
    Matrix4 inverse;
    invertMatrix(crystal->metricTensor, inverse);
    if (!finite || !isFiniteMatrix(inverse)) {
        aStar = bStar = cStar = 0.0f;
        cosAlphaStar = cosBetaStar = cosGammaStar = 0.0f;
        cellVolume = 0.0f;
        return;
    }
    reciprocalMetric = inverse;
}

bool TRecipLattice::cellIsUsable() const
{
    return std::isfinite(cellVolume) && cellVolume > 0.0f;
}

// --- table extents -------------------------------------------------------------------------------

void TRecipLattice::extentsFor(float gMax, int32_t& h, int32_t& k, int32_t& l) const
{
    h = k = l = 0;
    if (!cellIsUsable() || aStar <= 0.0f)
        return;
    // |h| = |g . a| <= |g| |a|: the direct axis length bounds the index. On
    // oblique axes |a| exceeds 1/a*, and a limit from a* alone would leave
    // out reflections inside gMax.
    auto extent = [gMax](float star, double direct) {
        const float e = std::max(gMax / star, static_cast<float>(gMax * direct)) + 1.0f;
        return e < 2147483647.0f ? static_cast<int32_t>(e) : INT32_MAX;
    };
    h = extent(aStar, crystal->a);
    k = extent(bStar, crystal->b);
    l = extent(cStar, crystal->c);
}

void TRecipLattice::fitMaxGVector()
{
    if (!(maxGVector >= 0.0f))
        maxGVector = 0.0f;
    if (maxGVector > kMaxGVectorLimit)
        maxGVector = kMaxGVectorLimit;
    auto fits = [this](float g) {
        int32_t h, k, l;
        extentsFor(g, h, k, l);
        if (h > 32767 || k > 32767 || l > 32767)
            return false; // indices are 16-bit
        const double entries = (2.0 * h + 1.0) * (2.0 * k + 1.0) * (2.0 * l + 1.0);
        return entries <= static_cast<double>(kMaxReflectionEntries);
    };
    if (fits(maxGVector))
        return;
    while (maxGVector > 0.0f && !fits(maxGVector))
        maxGVector *= 0.95f;
    char text[200];
    std::snprintf(text, sizeof text,
                  "The maximum g vector was lowered to %.3g %s: a larger one needs a table of more than "
                  "16 million reflections.",
                  maxGVector, kInverseAngstrom);
    showMessage(text);
}

// --- reflection table -------------------------------------------------------------------------------

Reflection* TRecipLattice::reflectionAt(int h, int k, int l)
{
    const int64_t index = (h + hMax) + (2 * static_cast<int64_t>(hMax) + 1)
                                           * ((k + kMax) + (2 * static_cast<int64_t>(kMax) + 1) * (l + lMax));
    return &reflections[static_cast<size_t>(index)];
}

Reflection* TRecipLattice::findReflection(int h, int k, int l)
{
    if (reflections.empty() || h < -hMax || h > hMax || k < -kMax || k > kMax || l < -lMax || l > lMax)
        return nullptr;
    const int64_t index = (h + hMax) + (2 * static_cast<int64_t>(hMax) + 1)
                                           * ((k + kMax) + (2 * static_cast<int64_t>(kMax) + 1) * (l + lMax));
    if (index < 0 || index >= static_cast<int64_t>(reflections.size()))
        return nullptr;
    return &reflections[static_cast<size_t>(index)];
}

void TRecipLattice::readScatteringFactors()
{
    if (!scatteringFactors)
        scatteringFactors = std::make_unique<ScatteringFactorTable>();
    if (crystal)
        scatteringFactors->fillFromCrystal(*crystal);
    else
        scatteringFactors->resize(0);
}

bool TRecipLattice::buildReflectionTable(bool pump)
{
    tableDeferred = false;
    fitMaxGVector();
    readScatteringFactors();
    return computeStructureFactors(pump);
}

bool TRecipLattice::recomputeReflections()
{
    // A deferred table is built once, by its command, for the final values.
    if (computing || tableDeferred)
        return true;
    return buildReflectionTable(true);
}

PatternReach TRecipLattice::currentReach()
{
    PatternReach reach;
    drawingProjection(reach.projection);
    multiplyMatrices(reach.holzProjection, orientation, reciprocalMetric);
    reach.zone = zoneAxis;
    zoneAxisIndices(reach.beam);
    reach.kind = kind;
    reach.zeroOrderOnly = zeroOrderZoneOnly;
    reach.kikuchiLines = drawKikuchiLines && kind != kRingPattern;
    reach.kikuchiOffZeroLayer = includeHOLZLines;
    reach.holzLines = kind == kKinematicalCBEDPattern && showHOLZLines;
    reach.gMax2 = maxGVector * maxGVector;
    reach.maxExcitationError = maxExcitationError;
    reach.wavelength = wavelength;
    reach.discRadius2 = centralDiskRadius * centralDiskRadius;
    tiltedBeam(reach.tiltX, reach.tiltY, reach.beamK);
    return reach;
}

void TRecipLattice::coverReach(const PatternReach& reach)
{
    if (!limitsTable() || !hasTable() || !crystal || (coveredReach && *coveredReach == reach))
        return;
    const AtomSnapshot atoms = snapshotAtoms(crystal, *scatteringFactors);
    ReflectionSums sums = sumsOf(*this, atoms);
    sums.reach = &reach;
    sums.missingOnly = true;
    const int64_t sizeH = 2 * static_cast<int64_t>(hMax) + 1, sizeK = 2 * static_cast<int64_t>(kMax) + 1;
    const int64_t rows = sizeK * (2 * static_cast<int64_t>(lMax) + 1);
    std::vector<float> rowMax(static_cast<size_t>(rows), -1.0f);
    ThreadPool& pool = ThreadPool::shared();
    const int64_t grain = std::max<int64_t>(1, rows / (8 * static_cast<int64_t>(pool.threadCount())));
    pool.parallelFor(rows, grain, [&](int64_t begin, int64_t end) {
        ReflectionSums::Scratch scratch(atoms);
        for (int64_t row = begin; row < end; ++row) {
            const int k = static_cast<int>(row % sizeK) - kMax, l = static_cast<int>(row / sizeK) - lMax;
            rowMax[static_cast<size_t>(row)] =
                sums.fillRow(k, l, -hMax, hMax + 1, reflections.data() + static_cast<size_t>(row * sizeH), scratch);
        }
    });
    for (float m : rowMax)
        maxStructureFactor = std::max(maxStructureFactor, m);
    coveredReach = std::make_unique<PatternReach>(reach);
}

namespace {

// The reflections of the block |h| <= hMax, |k| <= kMax, |l| <= lMax whose
// structure factors fillRow sums (the same tests, in the same precision).
long long countSummedReflections(const ReflectionSums& sums, int hMax, int kMax, int lMax)
{
    long long count = 0;
    for (int l = -lMax; l <= lMax; ++l)
        for (int k = -kMax; k <= kMax; ++k)
            for (int h = -hMax; h <= hMax; ++h) {
                const bool origin = h == 0 && k == 0 && l == 0;
                const float g2 = sums.gSquared(h, k, l);
                if (g2 > sums.gMax2 || (!origin && !(g2 > 0.0f)))
                    continue;
                if (sums.reach && !sums.reach->wants(h, k, l, g2))
                    continue;
                ++count;
            }
    return count;
}

} // namespace

float TRecipLattice::largestReflectionPotential() const
{
    if (!hasTable())
        return -1.0f;
    const float gMax2 = maxGVector * maxGVector;
    float largest = -1.0f;
    for (const Reflection& r : reflections)
        if (r.gSquared > 0.0f && r.gSquared < gMax2 && r.potential != kPotentialNotComputed && r.potential > largest)
            largest = r.potential;
    return largest;
}

QString TRecipLattice::emptyPatternText() const
{
    if (!hasTable() || !(minStructureFactor > 0.0f))
        return QString();
    // (A largest g below the shortest reflection is the user's own choice
    // of a window on the centre: nothing is removed.)
    const float largest = largestReflectionPotential();
    if (largest > minStructureFactor || largest < 0.0f)
        return QString();
    const QString within =
        QStringLiteral("within %1 %2").arg(maxGVector, 0, 'g', 3).arg(QString::fromUtf8(kInverseAngstrom));
    return QStringLiteral("The %1 shows the central beam alone: the Minimum Structure Factor %2 removes every "
                          "reflection %3 (the largest structure factor found is %4 V). Lower it in the pattern's "
                          "options to see them.")
        .arg(QString::fromLatin1(name))
        .arg(minStructureFactor, 0, 'g', 3)
        .arg(within)
        .arg(largest, 0, 'g', 3);
}

int64_t structureFactorsComputed()
{
    return gStructureFactorsComputed.load(std::memory_order_relaxed);
}

Vector4 TRecipLattice::xAxisOfZone(const Vector4& uvw)
{
    Vector4 out;
    if (computing || !crystal || !cellIsUsable())
        return out;
    int64_t whole[3];
    ZoneBasis basis;
    const double metric[3][3] = {
        {double(aStar) * aStar, double(aStar) * bStar * cosGammaStar, double(aStar) * cStar * cosBetaStar},
        {double(aStar) * bStar * cosGammaStar, double(bStar) * bStar, double(bStar) * cStar * cosAlphaStar},
        {double(aStar) * cStar * cosBetaStar, double(bStar) * cStar * cosAlphaStar, double(cStar) * cStar}};
    if (!wholeDirection(uvw, whole) || !reducedZoneBasis(whole, metric, basis))
        return out;

    // The table's own factors when there is a table, else those it will read.
    ScatteringFactorTable ownFactors;
    const bool table = hasTable();
    if (!table)
        ownFactors.fillFromCrystal(*crystal);
    const AtomSnapshot atoms = snapshotAtoms(crystal, table ? *scatteringFactors : ownFactors);
    const ReflectionSums sums = sumsOf(*this, atoms);

    // The candidates are the zone's reflections shorter than a length L, in
    // the order of their length, and among equal lengths in the order of the
    // table (l, then k, then h), as a search of the table finds them. The
    // basis is reduced, so |i first + j second|^2 >= (i^2 |first|^2 + j^2
    // |second|^2) / 2: every one shorter than L has |i| <= sqrt(2) L /
    // |first| and |j| <= sqrt(2) L / |second|. L holds about
    // kZoneCandidates of them (area / pi each), and no more than the
    // largest g (but always the shortest reflection): their number does not
    // depend on the cell.
    constexpr double kZoneCandidates = 4096.0;
    constexpr double kLargestMultiple = 4096.0;
    auto lengthSquared = [&](const int64_t v[3]) {
        double sum = 0.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                sum += static_cast<double>(v[i]) * metric[i][j] * static_cast<double>(v[j]);
        return sum;
    };
    const double first2 = lengthSquared(basis.first), second2 = lengthSquared(basis.second);
    double cross = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            cross += static_cast<double>(basis.first[i]) * metric[i][j] * static_cast<double>(basis.second[j]);
    const double area = std::sqrt(std::max(0.0, first2 * second2 - cross * cross));
    double reach2 = std::min({static_cast<double>(sums.gMax2), kZoneCandidates * area / 3.14159265358979323846,
                              kLargestMultiple * kLargestMultiple * first2 / 2.0});
    reach2 = std::max(reach2, first2 * (1.0 + 1e-6));
    const int64_t iMax = static_cast<int64_t>(std::ceil(std::sqrt(2.0 * reach2 / first2)));
    const int64_t jMax = static_cast<int64_t>(std::ceil(std::sqrt(2.0 * reach2 / second2)));
    struct Candidate {
        float gLength, gSquared;
        int h, k, l;
    };
    std::vector<Candidate> candidates;
    for (int64_t i = -iMax; i <= iMax; ++i)
        for (int64_t j = -jMax; j <= jMax; ++j) {
            int64_t v[3];
            bool fits = true;
            for (int c = 0; c < 3; ++c) {
                v[c] = i * basis.first[c] + j * basis.second[c];
                fits = fits && v[c] >= -32767 && v[c] <= 32767;
            }
            if (!fits || (v[0] == 0 && v[1] == 0 && v[2] == 0) || !(lengthSquared(v) < reach2))
                continue;
            const int h = static_cast<int>(v[0]), k = static_cast<int>(v[1]), l = static_cast<int>(v[2]);
            const float g2 = sums.gSquared(h, k, l);
            if (!(g2 > 0.0f))
                continue;
            candidates.push_back({std::sqrt(g2), g2, h, k, l});
        }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.gLength != b.gLength)
            return a.gLength < b.gLength;
        if (a.l != b.l)
            return a.l < b.l;
        return a.k != b.k ? a.k < b.k : a.h < b.h;
    });
    if (candidates.empty())
        return out;

    // The largest potential a reflection could have at s^2 (every atom in
    // phase): where even that is below the minimum, nothing is summed. A cell
    // of a few weak atoms in a large volume thus costs nothing.
    std::vector<double> keyWeight(atoms.keys.size(), 0.0);
    for (size_t key = 0; key + 1 < atoms.segmentStart.size(); ++key)
        for (int a = atoms.segmentStart[key]; a < atoms.segmentStart[key + 1]; ++a)
            keyWeight[key] += std::fabs(static_cast<double>(atoms.weight[static_cast<size_t>(a)]));
    // (With very many factor keys, atoms of a B of their own, the bound
    // would cost as much as a sum: the budget below alone holds the work.)
    const bool bounded = atoms.keys.size() <= 256;
    auto largestPossible = [&](float g2) {
        if (!bounded)
            return std::numeric_limits<double>::infinity();
        double sum = 0.0;
        for (size_t key = 0; key < atoms.keys.size(); ++key)
            sum += std::fabs(static_cast<double>(ReflectionSums::factorOf(atoms.keys[key], g2 * 0.25f))) * keyWeight[key];
        return static_cast<double>(sums.potentialScale) * sum * (1.0 + 1e-4) + 1e-6;
    };

    // The sums are bounded by a count of atom terms: a cell of very many
    // atoms looks among fewer candidates.
    constexpr double kAtomTermBudget = 1.0e7;
    const double atomCount = static_cast<double>(std::max<size_t>(1, atoms.x.size()));
    const int64_t sumsAllowed = std::max<int64_t>(64, static_cast<int64_t>(kAtomTermBudget / atomCount));
    int64_t summed = 0;
    ReflectionSums::Scratch scratch(atoms);
    for (const Candidate& c : candidates) {
        if (!(c.gSquared < sums.gMax2))
            break;
        float potential = kPotentialNotComputed;
        if (const Reflection* r = table ? findReflection(c.h, c.k, c.l) : nullptr)
            potential = r->potential;
        if (potential == kPotentialNotComputed) {
            if (!(largestPossible(c.gSquared) > minStructureFactor))
                continue;
            if (summed >= sumsAllowed)
                continue;
            Reflection entry;
            sums.fillRow(c.k, c.l, c.h, c.h + 1, &entry, scratch);
            ++summed;
            potential = entry.potential;
        }
        if (potential > minStructureFactor) {
            out = Vector4(c.h, c.k, c.l, 0.0);
            return out;
        }
    }
    // No strong reflection: the zone's shortest serves, so that the pattern
    // still has a direction in its plane.
    const Candidate& shortest = candidates.front();
    out = Vector4(shortest.h, shortest.k, shortest.l, 0.0);
    return out;
}

bool TRecipLattice::computeStructureFactors(bool pump)
{
    std::shared_ptr<bool> token = alive;
    computing = true;

    int32_t newH, newK, newL;
    extentsFor(maxGVector, newH, newK, newL);
    int64_t sizeH = 2 * static_cast<int64_t>(newH) + 1, sizeK = 2 * static_cast<int64_t>(newK) + 1,
            sizeL = 2 * static_cast<int64_t>(newL) + 1;
    // Raw entries: each piece of the computation initialises its own.
    ReflectionTable table;
    try {
        table.resize(static_cast<size_t>(sizeH * sizeK * sizeL));
    } catch (const std::bad_alloc&) {
        const qint64 bytes = sizeH * sizeK * sizeL * qint64(sizeof(Reflection));
        showMessage(notEnoughMemoryText(OutOfMemory(QStringLiteral("the reflection table of %1 x %2 x %3 reflections")
                                                        .arg(sizeH)
                                                        .arg(sizeK)
                                                        .arg(sizeL),
                                                    bytes),
                                        QString()) +
                    QStringLiteral(" Only the central beam is kept."));
        newH = newK = newL = 0;
        sizeH = sizeK = sizeL = 1;
        table.assign(1, Reflection());
    }

    const AtomSnapshot atoms = snapshotAtoms(crystal, *scatteringFactors);
    if (atoms.leftOut > 0) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "%d unit-cell atoms scatter nothing: no scattering factors for their element or atom type.\n",
                      atoms.leftOut);
        logText(text);
    }
    ReflectionSums sums = sumsOf(*this, atoms);
    // A large table computes what its drawing reaches now; the drawing
    // computes more when a turn or an option reaches further.
    const PatternReach reach = currentReach();
    const int64_t cellAtoms = crystal ? std::max(0, crystal->unitCellAtomCount) : 0;
    const double terms = static_cast<double>(sizeH) * static_cast<double>(sizeK) * static_cast<double>(sizeL)
                         * static_cast<double>(std::max<int64_t>(1, cellAtoms));
    const bool limited = kind != kRingPattern && terms > kReachedTableTerms;
    if (limited)
        sums.reach = &reach;
    // A whole table of a large cell takes its sums from the gridded atoms.
    // Progress counts the table's planes, and as many again before them for
    // the grid.
    const bool gridded = !limited && usesGrid(structureFactorMethod, atoms, newH, newK, newL);
    const int64_t gridUnits = gridded ? sizeL : 0;
    const int64_t units = gridUnits + sizeL;

    // Progress of a table rebuilt in its window: a short one shows
    // percentages on the window's information line; a longer one the
    // progress window with Cancel that a new pattern's long table shows
    // (below). Nothing without a window.
    const bool longerTable = static_cast<int64_t>(newH) * newK * newL * cellAtoms * 8 > 10000;
    std::unique_ptr<PatternProgress> progress;
    if (DiffractionViews* views = diffractionViews(); pump && window && views && !longerTable)
        progress = views->beginProgress(window);

    // The table is cut into pieces of rows (or of row segments, when there
    // are few rows) that the pool's threads fill; every entry is computed
    // exactly as by a single loop, so the table does not depend on the
    // number of threads. Only locals are touched by the threads: the event
    // loop may run (and even delete this lattice) while they work.
    ThreadPool& pool = ThreadPool::shared();
    const int64_t rowsPerPlane = sizeK;
    const int64_t rows = sizeK * sizeL;
    const int64_t wantedItems = 8 * static_cast<int64_t>(pool.threadCount());
    const int64_t segmentsPerRow = rows >= wantedItems ? 1 : std::min<int64_t>(sizeH, (wantedItems + rows - 1) / rows);
    const int64_t segmentLength = (sizeH + segmentsPerRow - 1) / segmentsPerRow;
    const int64_t itemsPerPlane = rowsPerPlane * segmentsPerRow;
    const int64_t items = itemsPerPlane * sizeL;
    std::vector<float> itemMax(static_cast<size_t>(items), -1.0f);
    std::unique_ptr<std::atomic<int64_t>[]> planeItemsDone(new std::atomic<int64_t>[static_cast<size_t>(sizeL)]);
    for (int64_t p = 0; p < sizeL; ++p)
        planeItemsDone[static_cast<size_t>(p)] = 0;

    auto fillItems = [&](int64_t begin, int64_t end) {
        ReflectionSums::Scratch scratch(atoms, sums.gridded != nullptr);
        for (int64_t item = begin; item < end; ++item) {
            const int64_t plane = item / itemsPerPlane;
            const int64_t inPlane = item % itemsPerPlane;
            const int64_t row = inPlane / segmentsPerRow;
            const int64_t hBegin = (inPlane % segmentsPerRow) * segmentLength;
            const int64_t hEnd = std::min(sizeH, hBegin + segmentLength);
            const int l = static_cast<int>(plane - newL), k = static_cast<int>(row - newK);
            Reflection* out = table.data() + static_cast<size_t>((plane * rowsPerPlane + row) * sizeH);
            std::uninitialized_fill(out + hBegin, out + hEnd, Reflection());
            itemMax[static_cast<size_t>(item)] =
                sums.fillRow(k, l, static_cast<int>(hBegin - newH), static_cast<int>(hEnd - newH), out + hBegin, scratch);
            planeItemsDone[static_cast<size_t>(plane)].fetch_add(1, std::memory_order_release);
        }
    };

    // Every finished plane is reported in order, as the single loop did:
    // the bar moves or the percentage shows, and the event loop runs.
    int64_t planesReported = 0;
    auto runEvents = [&]() {
        processPendingEvents();
        return *token;
    };
    auto showUnits = [&](int64_t done) {
        if (progress) {
            char text[64];
            std::snprintf(text, sizeof text, "Calc. Struct. Factors %d%%",
                          roundToInt(100.0 * static_cast<double>(done) / static_cast<double>(units)));
            progress->showInfo(text);
        }
    };
    auto reportPlanes = [&]() {
        bool ranEvents = false;
        while (planesReported < sizeL
               && planeItemsDone[static_cast<size_t>(planesReported)].load(std::memory_order_acquire) == itemsPerPlane) {
            ++planesReported;
            showUnits(gridUnits + planesReported);
            ranEvents = true;
            if (!runEvents())
                return false;
        }
        return ranEvents || runEvents();
    };
    // Pieces of about a few hundred thousand atom terms each (an entry from
    // the grid counts as a few).
    const int64_t termsPerItem =
        std::max<int64_t>(1, segmentLength * (gridded ? 8 : std::max<int64_t>(1, cellAtoms)));
    const int64_t grain = std::clamp<int64_t>(200000 / termsPerItem, 1, std::max<int64_t>(1, items / wantedItems));
    // Without a window to show it in, a long table shows a progress window
    // with Cancel of its own (a new pattern's table is built before its
    // window opens), and so does a longer one rebuilt in its window (after
    // Edit pattern...). A cancelled table leaves the one there was, if any.
    std::unique_ptr<TaskProgress> task;
    if (pump ? window && longerTable : terms > kLongTableTerms) {
        // The count the user reads is of the reflections summed: those within
        // the largest g (and, in a table limited to the pattern's reach, those
        // it reaches), not every entry of the index block around them.
        const long long summed = countSummedReflections(sums, newH, newK, newL);
        char text[300];
        std::snprintf(text, sizeof text,
                      "Structure factors of %lld reflections (within %.3g %s; |h| <= %d, |k| <= %d, |l| <= %d) for "
                      "%lld unit-cell atoms\n",
                      summed, maxGVector, kInverseAngstrom, newH, newK, newL, static_cast<long long>(cellAtoms));
        if (terms > kLongTableTerms)
            logText(text);
        task = std::make_unique<TaskProgress>(
            QStringLiteral("Computing the structure factors of %1 reflections").arg(summed), units);
    }
    auto reportTask = [&]() {
        while (planesReported < sizeL
               && planeItemsDone[static_cast<size_t>(planesReported)].load(std::memory_order_acquire) == itemsPerPlane)
            ++planesReported;
        return task->advance(gridUnits + planesReported) && *token;
    };
    // The window hears of the start before any work: a table that reaches
    // little may be done before the first report, and a Cancel pressed at
    // once must still be heard.
    bool finished = !(task && !task->advance(0));
    GriddedTable griddedSums;
    if (finished && gridded) {
        auto showGrid = [&](int64_t done, int64_t total) {
            const int64_t value = done * gridUnits / std::max<int64_t>(1, total);
            if (task)
                return task->advance(value) && *token;
            if (pump) {
                showUnits(value);
                return runEvents();
            }
            return true;
        };
        char text[200];
        std::snprintf(text, sizeof text, "Structure factors from the atoms on a %d x %d x %d grid\n",
                      GriddedPhaseSums::gridSize(newH), GriddedPhaseSums::gridSize(newK),
                      GriddedPhaseSums::gridSize(newL));
        logText(text);
        bool outOfMemory = false;
        if (griddedStructureFactors(sums, newH, newK, newL, griddedSums, showGrid, outOfMemory)) {
            sums.gridded = griddedSums.data();
            sums.sizeH = sizeH;
            sums.sizeK = sizeK;
            sums.hMax = newH;
            sums.kMax = newK;
        } else {
            // Without the memory for the grid the table is summed directly.
            finished = outOfMemory;
        }
    }
    finished = finished
               && (task   ? pool.parallelFor(items, grain, fillItems, reportTask, kPumpIntervalMs)
                   : pump ? pool.parallelFor(items, grain, fillItems, reportPlanes, kPumpIntervalMs)
                          : pool.parallelFor(items, grain, fillItems));
    if (!finished && task && *token) {
        logText("The structure factors were cancelled.\n");
        computing = false;
        return true;
    }
    if (!finished)
        return false;
    if (pump && !reportPlanes())
        return false;
    if (progress)
        progress->showInfo("");

    float maxPotential = -1.0f;
    for (float m : itemMax)
        if (m > maxPotential)
            maxPotential = m;

    if (limited) {
        int64_t inside = 0, computed = 0;
        for (const Reflection& r : table) {
            const bool within = r.gSquared <= sums.gMax2;
            inside += within;
            computed += within && r.potential != kPotentialNotComputed;
        }
        char text[200];
        std::snprintf(text, sizeof text,
                      "Structure factors of %lld of the %lld reflections within %.3g %s: those the pattern "
                      "reaches; the others follow when a turn or an option reaches them.\n",
                      static_cast<long long>(computed), static_cast<long long>(inside), maxGVector, kInverseAngstrom);
        logText(text);
    }
    reflections.swap(table);
    limitedTable = limited;
    if (limited)
        coveredReach = std::make_unique<PatternReach>(reach);
    else
        coveredReach.reset();
    hMax = newH;
    kMax = newK;
    lMax = newL;
    maxStructureFactor = maxPotential;
    pickedReflection = nullptr;
    computing = false;
    return true;
}
