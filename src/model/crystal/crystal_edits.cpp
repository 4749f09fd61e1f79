// Structural edits of a crystal: the shown block becomes the cell, the cell
// is scaled or extended to a supercell, the structure of another crystal is
// taken over, a cell is cut out of the view with the unit-cell tool, and the
// boundary-atom list of the 3-D surface views.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/printed_numbers.h"
#include "model/annotations/unit_cell.h"
#include "core/log.h"
#include "core/numeric.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/lattice_translations.h"
#include "model/diffraction/recip_lattice.h"

namespace {

AtomSite* allocateAtoms(int64_t count)
{
    if (count > INT32_MAX)
        crystalOutOfMemory(count, sizeof(AtomSite), "atoms of a crystal");
    try {
        return new AtomSite[static_cast<size_t>(std::max<int64_t>(count, 1))];
    } catch (const std::bad_alloc&) {
        crystalOutOfMemory(count, sizeof(AtomSite), "atoms of a crystal");
    }
}

// The single operator x,y,z of a P1 cell.
void resetToOneOperator(TCrystal& crystal)
{
    for (int i = 0; i < kMaxSymmetryOperators; ++i)
        identityMatrix(crystal.symmetryMatrices[i]);
    crystal.symmetryOperatorCount = 1;
    std::strcpy(crystal.symmetryOperatorText[0], "x,y,z");
    parseSymmetryOperator(crystal.symmetryOperatorText[0], crystal.symmetryMatrices[0]);
    crystal.spaceGroupNumber = 1;
}

void releaseReciprocalLattice(TCrystal& crystal)
{
    delete crystal.reciprocalLattice;
    crystal.reciprocalLattice = nullptr;
}

// The common ending of the cell edits: list, view, flags and site browser.
void finishCellEdit(TCrystal& crystal, bool activateSiteBrowser)
{
    crystal.buildDisplayList();
    Matrix4 product;
    multiplyMatrices(product, crystal.structureMatrix, crystal.orientationMatrix);
    transposedMatrix(product, crystal.viewMatrix);
    crystal.centerInView();
    crystal.projectDisplayList();
    crystal.modified = true;
    releaseReciprocalLattice(crystal);

    // The site browser lists the old sites: a visible one is replaced in place.
    if (crystal.siteBrowser) {
        if (CrystalViews* views = crystalViews())
            views->renewSiteBrowser(crystal, activateSiteBrowser);
        else
            crystal.siteBrowser = nullptr;
    }
}

// The shortest decimal within four units in the last place of v, else v:
// a unit-cell atom placed by an operator (-x + 1/2, or x + 1 - 1) holds
// its file's 0.3 as 0.30000000000000004, which a save would write as such.
double withoutArithmeticNoise(double v)
{
    if (!std::isfinite(v) || v == 0.0)
        return v;
    const double tolerance = 4.0 * (std::nextafter(std::fabs(v), INFINITY) - std::fabs(v));
    char text[64];
    for (int decimals = 1; decimals <= 17; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        const double shorter = std::strtod(text, nullptr);
        if (std::fabs(shorter - v) <= tolerance)
            return shorter;
    }
    return v;
}

// The shortest decimal within 1e-12 of v, else v: a cell image of a
// coordinate read with an uncertainty (1 - 0.95 is 0.050000000000000044)
// is written with the row's digits and uncertainty, not seventeen digits
// that no uncertainty goes with. The shift is far below any uncertainty.
double shortestNearbyDecimal(double v)
{
    if (!std::isfinite(v))
        return v;
    char text[64];
    for (int decimals = 1; decimals <= 15; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        const double shorter = std::strtod(text, nullptr);
        if (std::fabs(shorter - v) <= 1e-12)
            return shorter;
    }
    return v;
}

// The place of a shown record in the block, in double precision: the
// record holds it in single precision, so where it still shows its
// unit-cell atom it is that atom's own place moved by whole cells.
void exactShownPlace(const TCrystal& crystal, const DisplayAtom& shown, double place[3])
{
    const double block[3] = {shown.atom.x, shown.atom.y, shown.atom.z};
    const AtomSite* own = shown.cellAtomIndex >= 0 && shown.cellAtomIndex < crystal.unitCellAtomCount &&
                                  crystal.cellAtoms
                              ? &crystal.cellAtoms[shown.cellAtomIndex]
                              : nullptr;
    const double ownPlace[3] = {own ? own->x : 0.0, own ? own->y : 0.0, own ? own->z : 0.0};
    for (int k = 0; k < 3; ++k) {
        place[k] = block[k];
        if (own) {
            const double whole = std::round(block[k] - ownPlace[k]);
            const double exact = ownPlace[k] + whole;
            // The drawing puts an atom a hair off a face on the face (and its
            // image on the opposite face): either record keeps the atom's place.
            if (float(exact) == float(block[k]) ||
                (block[k] == std::nearbyint(block[k]) && std::fabs(exact - block[k]) < 1e-5))
                place[k] = exact;
        }
    }
}

double snapNearWhole(double f)
{
    const double whole = std::round(f);
    return std::fabs(f - whole) < 1e-6 ? whole : f;
}

// Atoms of one element closer than this along each axis (angstroms) are
// one place: an atom on a far face this close to the image of another
// record is that record again.
constexpr double kFaceCopyDistance = 0.01;

// The places of the block's records met so far, in boxes kFaceCopyDistance
// long: finds whether a record on far faces is the image of one of them of
// its element across some of those faces.
class FaceCopyIndex
{
public:
    explicit FaceCopyIndex(const double lengths[3])
    {
        for (int k = 0; k < 3; ++k)
            scale[k] = std::isfinite(lengths[k]) && lengths[k] > 0.0 ? lengths[k] : 1.0;
    }

    void add(const double fraction[3], int atomicNumber)
    {
        boxes[keyOf(boxOf(fraction), atomicNumber)].push_back({fraction[0], fraction[1], fraction[2]});
    }

    // Whether the place moved back one cell across any non-empty choice of
    // the far faces (bits of farFaces) holds a record of the element.
    bool holdsImage(const double fraction[3], int farFaces, int atomicNumber) const
    {
        for (int shift = 1; shift < 8; ++shift) {
            if ((shift & ~farFaces) != 0)
                continue;
            const double moved[3] = {fraction[0] - ((shift & 1) ? 1.0 : 0.0),
                                     fraction[1] - ((shift & 2) ? 1.0 : 0.0),
                                     fraction[2] - ((shift & 4) ? 1.0 : 0.0)};
            if (holds(moved, atomicNumber))
                return true;
        }
        return false;
    }

private:
    using Box = std::array<long long, 3>;
    using Place = std::array<double, 3>;
    using Key = std::array<long long, 4>;

    struct KeyHash {
        size_t operator()(const Key& key) const
        {
            uint64_t h = 0xcbf29ce484222325ull;
            for (const long long v : key)
                h = (h ^ uint64_t(v)) * 0x100000001b3ull;
            return size_t(h);
        }
    };

    Box boxOf(const double fraction[3]) const
    {
        Box box{};
        for (int k = 0; k < 3; ++k) {
            const double steps = fraction[k] * scale[k] / kFaceCopyDistance;
            box[k] = std::isfinite(steps) ? static_cast<long long>(std::floor(std::clamp(steps, -1e15, 1e15))) : 0;
        }
        return box;
    }

    static Key keyOf(const Box& box, int atomicNumber) { return {box[0], box[1], box[2], atomicNumber}; }

    bool holds(const double fraction[3], int atomicNumber) const
    {
        const Box centre = boxOf(fraction);
        for (long long i = -1; i <= 1; ++i)
            for (long long j = -1; j <= 1; ++j)
                for (long long l = -1; l <= 1; ++l) {
                    const auto it = boxes.find(keyOf({centre[0] + i, centre[1] + j, centre[2] + l}, atomicNumber));
                    if (it == boxes.end())
                        continue;
                    for (const Place& kept : it->second)
                        if (std::fabs(kept[0] - fraction[0]) * scale[0] < kFaceCopyDistance &&
                            std::fabs(kept[1] - fraction[1]) * scale[1] < kFaceCopyDistance &&
                            std::fabs(kept[2] - fraction[2]) * scale[2] < kFaceCopyDistance)
                            return true;
                }
        return false;
    }

    double scale[3] = {1.0, 1.0, 1.0};
    std::unordered_map<Key, std::vector<Place>, KeyHash> boxes;
};

} // namespace

// --- the shown block becomes the cell -------------------------------------------------------------

void TCrystal::makeShownAtomsUnitCell()
{
    // Allocated first: a block that cannot be held leaves the crystal as it was.
    AtomSite* basis = allocateAtoms(displayCount);
    a *= numCellsA;
    b *= numCellsB;
    c *= numCellsC;
    spaceGroupNumber = 1;
    atomsEdited = false;

    delete[] basisAtoms;
    basisAtoms = basis;
    int count = 0;
    const int cells[3] = {numCellsA, numCellsB, numCellsC};
    const double lengths[3] = {a, b, c};
    // The block's records with their places in the new cell; those on a far
    // face are decided after the others, fewest far faces first.
    struct Candidate {
        int shown;
        double fraction[3];
        int farFaces; // bit k: on the far face of axis k
        bool shownNow; // neither hidden nor removed
    };
    std::vector<Candidate> candidates;
    candidates.reserve(static_cast<size_t>(std::max(displayCount, 0)));
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& shown = displayAtoms[i];
        // The shown record holds its place in single precision: where it
        // still shows its unit-cell atom, the place is that atom's own in
        // double precision moved by whole cells, so that a save after an
        // edit writes every other atom as it was read.
        double place[3];
        exactShownPlace(*this, shown, place);
        Candidate candidate{i, {0.0, 0.0, 0.0}, 0, shown.state != kAtomHidden && shown.state != kAtomRemoved};
        for (int k = 0; k < 3; ++k) {
            double& fraction = candidate.fraction[k];
            fraction = withoutArithmeticNoise(place[k] / cells[k]);
            if (shown.atom.coordinateUncertainty[k] != 0)
                fraction = shortestNearbyDecimal(fraction);
            if (std::fabs(lengths[k] * (fraction - 1.0)) < kFaceCopyDistance)
                candidate.farFaces |= 1 << k;
        }
        candidates.push_back(candidate);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& p, const Candidate& q) {
        return std::popcount(unsigned(p.farFaces)) < std::popcount(unsigned(q.farFaces));
    });
    // A record on a far face is left out as the image of one on the opposite
    // face only when the block holds that record (its element, at its place
    // moved back by whole cells across those faces): kept, or hidden or
    // removed by hand, which leaves its images out too. An atom just below a
    // far face with none at the near face is the only image of itself, and
    // stays.
    FaceCopyIndex blockPlaces(lengths);
    for (const Candidate& candidate : candidates) {
        const DisplayAtom& shown = displayAtoms[candidate.shown];
        if (candidate.farFaces != 0 &&
            blockPlaces.holdsImage(candidate.fraction, candidate.farFaces, shown.atom.atomicNumber))
            continue;
        blockPlaces.add(candidate.fraction, shown.atom.atomicNumber);
        if (!candidate.shownNow)
            continue;
        AtomSite& atom = basisAtoms[count++];
        atom = shown.atom;
        atom.x = candidate.fraction[0];
        atom.y = candidate.fraction[1];
        atom.z = candidate.fraction[2];
        // A coordinate in a cell n times as long has 1/n of its uncertainty.
        for (int k = 0; k < 3; ++k)
            atom.coordinateUncertainty[k] = dividedUncertainty(atom.coordinateUncertainty[k], cells[k]);
    }
    basisAtomCount = count;
    resetToOneOperator(*this);
    buildAtomTypes();

    delete[] cellAtoms;
    cellAtoms = nullptr;
    unitCellCapacity = 0;
    reserveUnitCellAtoms(unitCellCapacityRule());
    fillUnitCell();

    numCellsA = numCellsB = numCellsC = 1;
    updateLatticeMetric();
    setNumberOfUnitCells(1, 1, 1);
    finishCellEdit(*this, false);
}

// --- scaling the cell ------------------------------------------------------------------------------

namespace {

// Where the fraction v of a cell edge of the length lies once the edge is
// scaled by f around the cell's centre.
float scaledFraction(double v, double length, float f)
{
    return static_cast<float>(((v - 0.5) * length) / (f * length) + 0.5);
}

// The same in double precision: (v - 1/2) / f + 1/2.
double exactScaledFraction(double v, float f)
{
    return f == 1.0f ? v : (v - 0.5) / double(f) + 0.5;
}

bool insideCell(float v)
{
    return v >= 0.0f && v < 1.0f;
}

} // namespace

int64_t TCrystal::atomsKeptByScaling(float fa, float fb, float fc) const
{
    if (!(fa > 0.0f) || !(fb > 0.0f) || !(fc > 0.0f) || !cellAtoms)
        return 0;
    // The atoms of one shown cell, as scaleUnitCellVolume takes them: each
    // unit-cell atom, and its image on the far face where it lies on a face.
    const double lengths[3] = {a, b, c};
    const float factors[3] = {fa, fb, fc};
    int64_t kept = 0;
    for (int n = 0; n < unitCellAtomCount; ++n) {
        const double position[3] = {cellAtoms[n].x, cellAtoms[n].y, cellAtoms[n].z};
        int64_t copies = 1;
        for (int k = 0; k < 3; ++k) {
            float v = static_cast<float>(position[k]);
            if (std::fabs(v) < 1e-5f)
                v = 0.0f;
            copies *= int(insideCell(scaledFraction(v, lengths[k], factors[k])))
                      + int(v == 0.0f && insideCell(scaledFraction(1.0, lengths[k], factors[k])));
        }
        kept += copies;
    }
    return kept;
}

void TCrystal::scaleUnitCellVolume(float fa, float fb, float fc)
{
    if (!(fa > 0.0f) || !(fb > 0.0f) || !(fc > 0.0f))
        return; // a cell needs positive edges
    useAlternateSetting = hexagonalAxes = hasAlternateSetting = centrosymmetric = false;
    polyhedraShown = false;
    showPolyhedra = false;
    releaseReciprocalLattice(*this);

    setNumberOfUnitCells(1, 1, 1);
    buildDisplayList();

    // Both arrays before either old one goes, so that a failure leaves the
    // crystal whole.
    std::unique_ptr<AtomSite[]> basisOwner(allocateAtoms(displayCount));
    AtomSite* newCells = allocateAtoms(displayCount);
    AtomSite* newBasis = basisOwner.release();

    int kept = 0;
    for (int i = 0; i < displayCount; ++i) {
        const DisplayAtom& shown = displayAtoms[i];
        const float x = scaledFraction(shown.atom.x, a, fa);
        const float y = scaledFraction(shown.atom.y, b, fb);
        const float z = scaledFraction(shown.atom.z, c, fc);
        if (!(insideCell(x) && insideCell(y) && insideCell(z)))
            continue;
        AtomSite& atom = newBasis[kept++];
        atom = shown.atom;
        // The places in double precision (a cell kept at its size keeps
        // every digit); which atoms stay is judged as atomsKeptByScaling counts.
        double place[3];
        exactShownPlace(*this, shown, place);
        atom.x = withoutArithmeticNoise(exactScaledFraction(place[0], fa));
        atom.y = withoutArithmeticNoise(exactScaledFraction(place[1], fb));
        atom.z = withoutArithmeticNoise(exactScaledFraction(place[2], fc));
        // Positions along a scaled edge are worked out, not read; the
        // others, the occupancy and the displacement keep theirs.
        const float factors[3] = {fa, fb, fc};
        double* places[3] = {&atom.x, &atom.y, &atom.z};
        for (int k = 0; k < 3; ++k)
            if (factors[k] != 1.0f)
                atom.coordinateUncertainty[k] = 0;
            else if (atom.coordinateUncertainty[k] != 0)
                *places[k] = shortestNearbyDecimal(*places[k]);
        atom.basisIndex = -1;
        atom.opacity = 1.0f;
    }
    // The old cell goes once the places were taken from it.
    delete[] cellAtoms;
    cellAtoms = newCells;
    unitCellCapacity = std::max(displayCount, 1);
    unitCellAtomCount = 0;
    delete[] basisAtoms;
    basisAtoms = newBasis;
    basisAtomCount = kept;
    sortBasisByAtomicNumber();
    buildAtomTypes();
    sortBasisByType();

    // In double precision, as the places are: an edge kept at its length
    // keeps every digit (and the uncertainty its file gave it).
    a = double(fa) * a;
    b = double(fb) * b;
    c = double(fc) * c;
    volume = fa * fb * fc * volume;
    resetToOneOperator(*this);

    fillUnitCell();
    computeReciprocalLattice();
    setNumberOfUnitCells(numCellsA, numCellsB, numCellsC);
    computeStructureMatrix();
    computeMetricTensor();
    finishCellEdit(*this, false);
}

// --- supercell --------------------------------------------------------------------------------------

bool TCrystal::extendCrystal(int16_t na, int16_t nb, int16_t nc)
{
    if (na < 1 || nb < 1 || nc < 1)
        return false; // no supercell of fewer than one cell along an axis
    const int64_t total = int64_t(na) * nb * nc * std::max(unitCellAtomCount, 0);
    if (!atomsFitInMemory(double(total), kCrystalBytesPerAtom))
        return false;
    useAlternateSetting = hexagonalAxes = hasAlternateSetting = centrosymmetric = false;
    polyhedraShown = false;
    showPolyhedra = false;
    delete[] basisAtoms;
    basisAtoms = nullptr;
    basisAtomCount = 0;
    basisAtoms = allocateAtoms(total);

    int count = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int k = 0; k < nc; ++k)
                for (int m = 0; m < unitCellAtomCount; ++m) {
                    AtomSite& atom = basisAtoms[count++];
                    atom = cellAtoms[m];
                    // In double precision: 1/3 of a cell in single
                    // precision would move every copied atom.
                    atom.x = (cellAtoms[m].x + i) / na;
                    atom.y = (cellAtoms[m].y + j) / nb;
                    atom.z = (cellAtoms[m].z + k) / nc;
                    const int factors[3] = {na, nb, nc};
                    double* places[3] = {&atom.x, &atom.y, &atom.z};
                    for (int axis = 0; axis < 3; ++axis) {
                        atom.coordinateUncertainty[axis] =
                            dividedUncertainty(atom.coordinateUncertainty[axis], factors[axis]);
                        if (atom.coordinateUncertainty[axis] != 0)
                            *places[axis] = shortestNearbyDecimal(*places[axis]);
                    }
                    atom.basisIndex = -1;
                    atom.opacity = 1.0f;
                }
    basisAtomCount = count;
    unitCellAtomCount = count;
    sortBasisByAtomicNumber();
    buildAtomTypes();
    sortBasisByType();

    AtomSite* cells = allocateAtoms(unitCellAtomCount);
    delete[] cellAtoms;
    cellAtoms = cells;
    unitCellCapacity = std::max(unitCellAtomCount, 1);
    unitCellAtomCount = 0;
    a *= na;
    b *= nb;
    c *= nc;
    resetToOneOperator(*this);

    fillUnitCell();
    volume = double(nc) * na * nb * volume;
    computeReciprocalLattice();
    setNumberOfUnitCells(1, 1, 1);
    computeStructureMatrix();
    computeMetricTensor();
    finishCellEdit(*this, true);
    return true;
}

// --- taking over another structure -------------------------------------------------------------------

void TCrystal::assignStructure(TCrystal& other)
{
    if (&other == this)
        return;
    a = other.a;
    b = other.b;
    c = other.c;
    alpha = other.alpha;
    beta = other.beta;
    gamma = other.gamma;
    std::copy_n(other.cellAsRead, 6, cellAsRead);
    std::copy_n(other.cellUncertainty, 6, cellUncertainty);

    bool reallocate = false;
    if (basisAtomCount == other.basisAtomCount) {
        for (int i = 0; i < basisAtomCount; ++i) {
            basisAtoms[i].replaceShape(nullptr);
            basisAtoms[i] = other.basisAtoms[i];
        }
    } else {
        std::swap(basisAtoms, other.basisAtoms);
        std::swap(basisAtomCount, other.basisAtomCount);
        reallocate = true;
    }
    if (spaceGroupNumber != other.spaceGroupNumber || symmetryOperatorCount != other.symmetryOperatorCount)
        reallocate = true;

    spaceGroupNumber = other.spaceGroupNumber;
    useAlternateSetting = other.useAlternateSetting;
    hexagonalAxes = other.hexagonalAxes;
    hasAlternateSetting = other.hasAlternateSetting;
    centrosymmetric = other.centrosymmetric;
    symmetryOperatorCount = other.symmetryOperatorCount;
    for (int i = 0; i < symmetryOperatorCount; ++i) {
        std::memcpy(symmetryOperatorText[i], other.symmetryOperatorText[i], kSymmetryOperatorTextSize);
        symmetryOperatorText[i][kSymmetryOperatorTextSize - 1] = '\0';
        parseSymmetryOperator(symmetryOperatorText[i], symmetryMatrices[i]);
    }

    sortBasisByAtomicNumber();
    buildAtomTypes();
    sortBasisByType();
    if (reallocate)
        resizeUnitCellStorage();
    fillUnitCell();
    rebuildLattice();
}

// --- boundary atoms of the 3-D surface views ------------------------------------------------------------

void TCrystal::buildBoundaryAtoms()
{
    delete[] boundaryAtoms;
    boundaryAtoms = nullptr;
    boundaryAtomCount = 0;
    int64_t room = 0;
    for (int i = 0; i < unitCellAtomCount; ++i) {
        const AtomSite& atom = cellAtoms[i];
        const int zeros = (std::fabs(atom.x) < 1e-6) + (std::fabs(atom.y) < 1e-6) + (std::fabs(atom.z) < 1e-6);
        room += 1 + (zeros == 1 ? 1 : zeros == 2 ? 3 : zeros == 3 ? 7 : 0);
    }
    boundaryAtoms = allocateAtoms(std::max<int64_t>(room, displayCount));

    double largestRadius = 0.0;
    int count = 0;
    for (int i = 0; i < unitCellAtomCount; ++i) {
        const AtomSite& atom = cellAtoms[i];
        boundaryAtoms[count++] = atom;
        largestRadius = std::max(largestRadius, atom.radius);
        const bool zero[3] = {std::fabs(atom.x) < 1e-6, std::fabs(atom.y) < 1e-6, std::fabs(atom.z) < 1e-6};
        // Every non-empty combination of the zero coordinates moved to 1.
        for (int mask = 1; mask < 8; ++mask) {
            if (((mask & 1) && !zero[0]) || ((mask & 2) && !zero[1]) || ((mask & 4) && !zero[2]))
                continue;
            AtomSite& image = boundaryAtoms[count++];
            image = atom;
            if (mask & 1)
                image.x = 1.0;
            if (mask & 2)
                image.y = 1.0;
            if (mask & 4)
                image.z = 1.0;
        }
    }
    boundaryAtomCount = count;
    largestAtomDiameter = static_cast<float>(2.0 * largestRadius);
    for (int i = 0; i < count; ++i) {
        AtomSite& atom = boundaryAtoms[i];
        Vector4 p(atom.x - 0.5, atom.y - 0.5, atom.z - 0.5, 0.0);
        transformVector(p, structureMatrix, p);
        atom.x = p.x;
        atom.y = p.y;
        atom.z = p.z;
    }
}

void TCrystal::freeBoundaryAtoms()
{
    delete[] boundaryAtoms;
    boundaryAtoms = nullptr;
    boundaryAtomCount = 0;
}

// --- the unit-cell tool -----------------------------------------------------------------------------------

namespace {

// The 3 x 3 part of the view matrix (fractional to view angstroms) and its inverse.
void viewToFractionalMatrix(const Matrix4& view, Matrix4& toFractional)
{
    Matrix4 rotation = view;
    for (int k = 0; k < 3; ++k) {
        rotation[k][3] = 0.0;
        rotation[3][k] = 0.0;
    }
    rotation[3][3] = 1.0;
    invertMatrix(rotation, toFractional);
}

Vector3 transformed(const Matrix4& m, const Vector3& v)
{
    Vector4 r;
    transformVector(r, m, Vector4(v.x, v.y, v.z, 0.0));
    return Vector3(r.x, r.y, r.z);
}

} // namespace

bool TCrystal::viewRepeat(Vector3& repeat)
{
    Matrix4 toFractional;
    viewToFractionalMatrix(viewMatrix, toFractional);
    Vector3 uvw = transformed(toFractional, Vector3(0.0, 0.0, 1.0));
    toIntegerIndices(uvw, 20);
    for (int k = 0; k < 3; ++k)
        uvw[k] = std::round(uvw[k]);
    repeat = transformed(viewMatrix, uvw);
    const double length = vectorLength(repeat);
    // Whole indices only approximate a turned view: the repeat must point
    // along the viewing direction itself.
    return length > 0.0 && std::isfinite(length) && std::hypot(repeat.x, repeat.y) < 1e-4 * length;
}

int TCrystal::cellAtomsShiftedOntoAtoms(const Vector3& shift) const
{
    constexpr double kTolerance = 0.1; // angstrom
    auto squaredLength = [&](const Vector3& f) {
        Vector4 g;
        transformVector(g, metricTensor, Vector4(f.x, f.y, f.z, 0.0));
        return f.x * g.x + f.y * g.y + f.z * g.z;
    };
    int matched = 0;
    for (int i = 0; i < unitCellAtomCount; ++i) {
        const AtomSite& atom = cellAtoms[i];
        const Vector3 moved(atom.x + shift.x, atom.y + shift.y, atom.z + shift.z);
        for (int j = 0; j < unitCellAtomCount; ++j) {
            const AtomSite& other = cellAtoms[j];
            if (other.atomicNumber != atom.atomicNumber)
                continue;
            Vector3 d(moved.x - other.x, moved.y - other.y, moved.z - other.z);
            for (int k = 0; k < 3; ++k)
                d[k] -= std::round(d[k]);
            if (squaredLength(d) < kTolerance * kTolerance) {
                ++matched;
                break;
            }
        }
    }
    return matched;
}

int TCrystal::collectAtomsInDefinedCell(AtomSite* out)
{
    if (!definedUnitCell || !cellAtoms)
        return 0;
    const TUnitCell& cell = *definedUnitCell;
    // The cell's corners in the crystal's fractional coordinates: its atoms
    // come from the lattice, not only from the block on show.
    Matrix4 toFractional;
    viewToFractionalMatrix(viewMatrix, toFractional);
    Vector3 o = transformed(toFractional, cell.origin);
    Vector3 edges[3] = {transformed(toFractional, cell.cornerA - cell.origin),
                        transformed(toFractional, cell.cornerB - cell.origin),
                        transformed(toFractional, cell.cornerC - cell.origin)};
    // The corners come from positions in the view, rounded on the way: an
    // edge that is a lattice translation is taken as the lattice gives it,
    // and an origin on an atom's site (within 0.02 angstrom) at that site,
    // so that the atoms stand at the lattice's own fractions of the cell.
    for (Vector3& edge : edges)
        if (const LatticeTranslation t = latticeTranslation(*this, edge); t.isTranslation)
            edge = t.exact;
    double nearest = 0.02;
    const Vector3 picked = o;
    for (int n = 0; n < unitCellAtomCount; ++n) {
        const Vector3 site(cellAtoms[n].x, cellAtoms[n].y, cellAtoms[n].z);
        const Vector3 whole(std::round(picked.x - site.x), std::round(picked.y - site.y),
                            std::round(picked.z - site.z));
        const double distance = fractionalLength(*this, picked - site - whole);
        if (distance < nearest) {
            nearest = distance;
            o = site + whole;
        }
    }
    Matrix4 edgeMatrix, toCell;
    identityMatrix(edgeMatrix);
    for (int k = 0; k < 3; ++k)
        for (int e = 0; e < 3; ++e)
            edgeMatrix[k][e] = edges[e][k];
    invertMatrix(edgeMatrix, toCell);
    Vector3 low = o, high = o;
    for (int corner = 1; corner < 8; ++corner) {
        Vector3 p = o;
        for (int e = 0; e < 3; ++e)
            if (corner & (1 << e))
                p = p + edges[e];
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    int first[3], last[3];
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(low[k]) || !std::isfinite(high[k]) || high[k] - low[k] > 1000.0)
            return 0;
        first[k] = static_cast<int>(std::floor(low[k])) - 1;
        last[k] = static_cast<int>(std::ceil(high[k]));
    }
    int count = 0;
    for (int i = first[0]; i <= last[0]; ++i)
        for (int j = first[1]; j <= last[1]; ++j)
            for (int k = first[2]; k <= last[2]; ++k)
                for (int n = 0; n < unitCellAtomCount; ++n) {
                    const AtomSite& source = cellAtoms[n];
                    const Vector3 f = transformed(
                        toCell, Vector3(source.x + i - o.x, source.y + j - o.y, source.z + k - o.z));
                    // Rounding must not let an atom on a far face (fraction 1)
                    // count as inside: fractions within 1e-6 of a whole number
                    // are taken as it.
                    const double fx = snapNearWhole(f.x), fy = snapNearWhole(f.y), fz = snapNearWhole(f.z);
                    if (!(fx >= 0.0 && fx < 1.0 && fy >= 0.0 && fy < 1.0 && fz >= 0.0 && fz < 1.0))
                        continue;
                    if (out) {
                        AtomSite& atom = out[count];
                        atom = source;
                        atom.x = fx;
                        atom.y = fy;
                        atom.z = fz;
                        atom.state = kAtomNormal;
                    }
                    ++count;
                }
    return count;
}

void TCrystal::defineUnitCell(const QPoint& point, bool alt, bool)
{
    const bool snap = !(alt && !constrainClicks);
    if (unitCellToolStep == 0) {
        delete definedUnitCell;
        definedUnitCell = nullptr;
    }
    // c runs along the viewing direction, one lattice repeat long; a view
    // along no zone axis has none, and free points fall back to the block's depth.
    Vector3 repeat;
    const bool alongZone = viewRepeat(repeat);
    if (unitCellToolStep == 0 && snap && !alongZone) {
        showMessage("Unit Cell edge C is no lattice translation: the view is along no zone axis of the crystal. "
                    "Turn the view onto a zone axis to define a cell.");
        return;
    }
    if (!definedUnitCell)
        definedUnitCell = new TUnitCell(this);
    TUnitCell& cell = *definedUnitCell;
    // A point in view angstroms: the atom under the pointer (of the current
    // layer) when snapping, depth included, else the free point at depth 0.
    Vector3 model;
    QPoint picked = point;
    DisplayAtom pickedAtom;
    if (pickAtomOrPoint(picked, model, pickedAtom, snap) < 0)
        return;
    // Edges between atoms must be translations of the crystal.
    auto refusedEdge = [&](char name, const Vector3& edge) {
        if (!snap)
            return false;
        Matrix4 toFractional;
        viewToFractionalMatrix(viewMatrix, toFractional);
        const QString problem = TUnitCell::edgeProblem(
            name, edge, cellAtomsShiftedOntoAtoms(transformed(toFractional, edge)), unitCellAtomCount);
        if (problem.isEmpty())
            return false;
        showMessage(problem);
        return true;
    };

    char text[256];
    if (unitCellToolStep == 0) {
        cell.origin = model;
        cell.originSet = 1;
        printInto(text, "Origin of unit cell X = %.2f, Y = %.2f\n", model.x, model.y);
        showInfo(text);
        unitCellToolStep = 1;
    } else if (unitCellToolStep == 1) {
        if (cell.onOrigin(model))
            return; // a second click on the origin spans no edge
        if (refusedEdge('A', model - cell.origin))
            return;
        cell.cornerA = model;
        cell.cornerASet = 1;
        // The length the cell will have: c, one repeat along the view,
        // shortens the edge when the atoms lie more than half of it apart.
        const double length = vectorLength(
            alongZone ? TUnitCell::shortenedAlongView(model - cell.origin, repeat) : model - cell.origin);
        printInto(text, "Lattice parameter A = %.2f of unit cell, Position X = %.2f, Y = %.2f\n",
                      length, model.x, model.y);
        showInfo(text);
        unitCellToolStep = 2;
    } else {
        if (const QString problem = cell.flatBaseProblem(model, snap); !problem.isEmpty()) {
            showMessage(problem);
        } else if (!refusedEdge('B', model - cell.origin)) {
            float width = 0.0f, height = 0.0f, depth = 0.0f;
            blockSize(&width, &height, &depth);
            cell.spanAlongView(model, alongZone ? vectorLength(repeat) : double(depth));
            unitCellDefined = true;
            printInto(text,
                          "Lattice parameter B = %.2f of unit cell, Angle = %.2f\t Position X = %.2f, Y = %.2f\n",
                          cell.lengthB, cell.gamma, model.x, model.y);
            showInfo(text);
            unitCellToolStep = 0;
            crystalFromDefinedUnitCell();
        }
    }
    update();
}

void TCrystal::crystalFromDefinedUnitCell()
{
    if (!definedUnitCell)
        return;
    TUnitCell& cell = *definedUnitCell;
    delete[] cell.cellAtoms;
    cell.cellAtoms = nullptr;
    cell.cellAtomCount = 0;
    const int count = collectAtomsInDefinedCell(nullptr);
    if (count == 0) {
        showMessage("Unit Cell contains no atoms");
        return;
    }
    cell.cellAtoms = allocateAtoms(count);
    cell.cellAtomCount = collectAtomsInDefinedCell(cell.cellAtoms);
    // The crystal of the cell: its atoms as a P1 basis in the cell's own axes.
    if (CrystalViews* views = crystalViews())
        views->openCrystalWindow(new TCrystal(cell));
}
