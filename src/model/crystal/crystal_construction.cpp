// Construction of crystals: the default structure, a deep copy, and P1
// crystals whose orthogonal cell is a box around atoms taken from elsewhere
// (atoms made by the particle and nanotube builders, the shown atoms of a
// cross-section or interface slab). Every constructor except the copy runs
// the same common start and ends in buildCellAndView (through
// finishConstruction, except the structure-file one, whose cell and symmetry
// come from the file), which makes the unit cell, the lattice, the view and
// the display list.

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "model/annotations/3d_selection.h"
#include "model/annotations/unit_cell.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/task_progress.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/cell_atom_copies.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/microscope.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/unit_cell_fill.h"
#include "model/interface/interface.h"
#include "model/nano/coordination_shape.h"
#include "model/nano/plane.h"

namespace {

// Orthogonal boxes keep their angles in degrees until the tail converts them.
constexpr double kRightAngleDegrees = 90.0;

// An array of the crystal's; one that cannot be held ends the construction
// with an OutOfMemory naming it.
template <typename T>
T* allocateOrThrow(size_t count, const char* what)
{
    T* items = new (std::nothrow) T[count];
    if (!items)
        crystalOutOfMemory(int64_t(count), int64_t(sizeof(T)), what);
    return items;
}

void identityMatrices(Matrix4* matrices, int count)
{
    for (int i = 0; i < count; ++i)
        identityMatrix(matrices[i]);
}

} // namespace

// --- common start and tail -------------------------------------------------------------------

TCrystal::TCrystal(CommonStart) : TCrystalObject()
{
    kind = kObjectKindCrystal;
    showPolyhedra = false;
    displayStyle = 0;
    viewWidth = 750;
    viewHeight = 620;
    viewRect = QRect(0, 0, 750, 620);
    panX = panY = panZ = 0.0f;
    showBonds = false;
    drawUnitCellOutline = true;
    radiusScale = 0.5f;
    lightX = 1.0f;
    lightY = 1.0f;
    lightZ = 3.0f;
    identityMatrix(orientationMatrix);
    identityMatrix(structureMatrix);
    identityMatrix(metricTensor);
    scale = 1.0;
    zoom = 1.0f;
    minimumAtomDistance = 10000.0f;
    a = b = c = 4.0;
    alpha = beta = gamma = kRightAngleDegrees;
    basisAtomCount = 0;
    unitCellAtomCount = 0;
    blockWidth = blockHeight = blockDepthValue = 0.0f;
}

void TCrystal::finishConstruction(bool sortBasis, bool orthogonal)
{
    // The single operator x,y,z.
    Matrix4* matrices = allocateOrThrow<Matrix4>(kMaxSymmetryOperators, "symmetry operators");
    delete[] symmetryMatrices;
    symmetryMatrices = matrices;
    identityMatrices(symmetryMatrices, kMaxSymmetryOperators);
    symmetryOperatorCount = 1;
    spaceGroupNumber = 1;
    std::strcpy(symmetryOperatorText[0], "x,y,z");
    parseSymmetryOperator(symmetryOperatorText[0], symmetryMatrices[0]);

    if (sortBasis)
        sortBasisByAtomicNumber();
    buildAtomTypes();
    if (sortBasis)
        sortBasisByType();

    // The cell's angles and trigonometry come before the unit-cell fill, whose
    // shortest atom distance (for the default bond rules) is measured through
    // the structure matrix.
    degreesToRadians(alpha);
    degreesToRadians(beta);
    degreesToRadians(gamma);
    identityMatrix(orientationMatrix);
    if (orthogonal) {
        cosAlpha = cosBeta = cosGamma = 0.0;
        sinAlpha = sinBeta = sinGamma = 1.0;
        volume = a * b * c;
    } else {
        computeCellTrigonometry();
    }
    buildCellAndView(true);
}

void TCrystal::buildCellAndView(bool markModified)
{
    computeStructureMatrix();

    // A fresh unit-cell array: the fill allocates it, under its progress.
    unitCellCapacity = 0;
    fillUnitCell();

    computeReciprocalLattice();
    CellOutlineFace* faces = allocateOrThrow<CellOutlineFace>(6, "faces of a cell outline");
    delete[] cellOutlineFaces;
    cellOutlineFaces = faces;
    // The display list of a large cell is a step of its own while the
    // crystal may still be dropped (a file being opened).
    std::optional<TaskProgress> listing;
    const int64_t shownAtoms = int64_t(std::max<int16_t>(numCellsA, 0)) * std::max<int16_t>(numCellsB, 0) *
                               std::max<int16_t>(numCellsC, 0) * std::max(unitCellAtomCount, 0);
    if (shownAtoms >= kLongStepAtoms && CancellableFillScope::active())
        listing.emplace(QStringLiteral("Building the display list: %1 atoms").arg(shownAtoms), shownAtoms);
    setNumberOfUnitCells(numCellsA, numCellsB, numCellsC);
    computeStructureMatrix();
    computeMetricTensor();
    viewWidth = static_cast<int16_t>(viewRect.width());
    viewHeight = static_cast<int16_t>(viewRect.height());
    scale = 1.0;
    // The orientation setZoneAxis leaves stays: the view matrix is made from it.
    setZoneAxis(zoneAxis);
    buildDisplayList(listing ? &*listing : nullptr);
    modified = markModified;

    auto* crystalInfo = new TCrystalInfo;
    crystalInfo->describe(name, zoneAxis);
    setInfo(crystalInfo);
    unitCellDefined = false;
    definedUnitCell = nullptr;
    unitCellToolStep = 0;
    reciprocalLattice = nullptr;
}

void TCrystal::placeBoxAtoms(const std::vector<AtomSite>& atoms, const Vector3& minimum, const Vector3& boxLengths,
                             bool wrap)
{
    // A source without atoms (or a flat selection) spans no box; such an
    // axis gets the default 4 angstroms instead of a cell of no or negative length.
    Vector3 lengths = boxLengths;
    for (int axis = 0; axis < 3; ++axis)
        if (!(lengths[axis] > 1e-6) || !std::isfinite(lengths[axis]))
            lengths[axis] = 4.0;
    // Allocated before the old basis goes: a basis that cannot be held
    // leaves the crystal as it was.
    AtomSite* placed = atoms.empty() ? nullptr : allocateOrThrow<AtomSite>(atoms.size(), "atoms of a crystal's basis");
    delete[] basisAtoms;
    basisAtoms = placed;
    basisAtomCount = static_cast<int32_t>(atoms.size());
    for (int i = 0; i < basisAtomCount; ++i) {
        AtomSite& atom = basisAtoms[i];
        atom = atoms[i];
        atom.x = (atoms[i].x - minimum.x) / lengths.x;
        atom.y = (atoms[i].y - minimum.y) / lengths.y;
        atom.z = (atoms[i].z - minimum.z) / lengths.z;
        // Places in the box's own axes are worked out, not read.
        std::fill_n(atom.coordinateUncertainty, 3, uint16_t(0));
        if (wrap) {
            atom.x = fractionalPart(atom.x);
            atom.y = fractionalPart(atom.y);
            atom.z = fractionalPart(atom.z);
        }
    }
    a = lengths.x;
    b = lengths.y;
    c = lengths.z;
    alpha = beta = gamma = kRightAngleDegrees;
    blockWidth = static_cast<float>(a);
    blockHeight = static_cast<float>(b);
    blockDepthValue = static_cast<float>(c);
}

void TCrystal::copyBondRulesFrom(const TCrystalObject& source)
{
    if (!source.bondRules || source.bondRules->count == 0)
        return;
    if (!bondRules)
        listCreate(&bondRules);
    for (int i = 0; i < source.bondRules->count; ++i)
        if (const BondRule* rule = source.bondRules->at(i))
            listAppend(&bondRules, new BondRule(*rule));
    defaultBondRulesMade = true;
}

// --- the default structure ---------------------------------------------------------------------

TCrystal::TCrystal() : TCrystal(CommonStart{})
{
    a = b = c = 4.0;
    basisAtoms = allocateOrThrow<AtomSite>(1, "atoms of a crystal's basis");
    basisAtomCount = 1;
    for (int i = 0; i < basisAtomCount; ++i) {
        AtomSite& atom = basisAtoms[i];
        if (atom.atomicNumber >= 1 && atom.atomicNumber <= kElementCount)
            atom.symbol = gElementSymbols[atom.atomicNumber - 1];
        atom.applyElementStyle();
    }
    finishConstruction(false, true);
}

// --- a structure file -----------------------------------------------------------------------------

TCrystal::TCrystal(StructureFileRecord* record) : TCrystal(CommonStart{})
{
    if (!record)
        record = new StructureFileRecord; // the default structure
    useAlternateSetting = record->useAlternateSetting;
    hexagonalAxes = record->hexagonalAxes;
    hasAlternateSetting = false;
    centrosymmetric = false;
    sourceRecord = record; // from here on the crystal frees it, also when it throws

    a = record->a;
    b = record->b;
    c = record->c;
    alpha = record->alpha;
    beta = record->beta;
    gamma = record->gamma;
    unitCellAtomCount = 0;
    blockWidth = 20.0f;
    blockHeight = 20.0f;
    blockDepthValue = 1.0f;

    basisAtoms = record->atoms;
    basisAtomCount = basisAtoms ? std::max(record->atomCount, 0) : 0;
    record->atoms = nullptr;
    sortBasisByAtomicNumber();
    buildAtomTypes();
    sortBasisByType();

    symmetryMatrices = allocateOrThrow<Matrix4>(kMaxSymmetryOperators, "symmetry operators");
    identityMatrices(symmetryMatrices, kMaxSymmetryOperators);
    const int operators = std::clamp<int>(record->symmetryOperatorCount, 0, kMaxSymmetryOperators);
    symmetryOperatorCount = static_cast<int16_t>(operators);
    spaceGroupNumber = record->spaceGroupNumber;
    if (spaceGroupNumber > 1 && spaceGroupNumber <= 230 && operators == 1) {
        readSpaceGroup(spaceGroupNumber);
    } else {
        for (int i = 0; i < operators; ++i) {
            std::memcpy(symmetryOperatorText[i], record->symmetryOperatorText[i], kSymmetryOperatorTextSize);
            symmetryOperatorText[i][kSymmetryOperatorTextSize - 1] = 0;
            // A translation written "0.6667" is held, shown and saved as 2/3.
            const std::string exact = exactTranslationsText(symmetryOperatorText[i]);
            if (exact.size() < size_t(kSymmetryOperatorTextSize))
                std::memcpy(symmetryOperatorText[i], exact.c_str(), exact.size() + 1);
            parseSymmetryOperator(symmetryOperatorText[i], symmetryMatrices[i]);
        }
    }

    // Angles in radians; an angle given as exactly 90 has cosine 0 and sine 1.
    const double degrees[3] = {alpha, beta, gamma};
    double* cosines[3] = {&cosAlpha, &cosBeta, &cosGamma};
    double* sines[3] = {&sinAlpha, &sinBeta, &sinGamma};
    degreesToRadians(alpha);
    degreesToRadians(beta);
    degreesToRadians(gamma);
    const double radians[3] = {alpha, beta, gamma};
    const double asRead[6] = {a, b, c, alpha, beta, gamma};
    std::copy_n(asRead, 6, cellAsRead);
    std::copy_n(record->cellUncertainty, 6, cellUncertainty);
    for (int k = 0; k < 3; ++k) {
        *cosines[k] = degrees[k] == kRightAngleDegrees ? 0.0 : std::cos(radians[k]);
        *sines[k] = degrees[k] == kRightAngleDegrees ? 1.0 : std::sin(radians[k]);
    }
    volume = cellVolumeFromCosines();
    identityMatrix(orientationMatrix);
    // The unit cell holds an image of the basis for every operator, each
    // with its display record: a structure whose cell cannot be held is
    // refused before it is built.
    requireAtomsFitInMemory(double(basisAtomCount) * std::max<int>(symmetryOperatorCount, 1), kSlabBytesPerAtom,
                            "atoms of a unit cell");
    buildCellAndView(false);

    if (basisAtomCount < 100)
        createDefaultBondRules();

    const TMicroscope microscope(*record);
    gStructureFileMicroscope = microscope;
}

uint16_t TCrystal::cellValueUncertainty(int k) const
{
    const double values[6] = {a, b, c, alpha, beta, gamma};
    return k >= 0 && k < 6 && values[k] == cellAsRead[k] ? cellUncertainty[k] : uint16_t(0);
}

// --- deep copy -------------------------------------------------------------------------------------

TCrystal::TCrystal(const TCrystal& other) : TCrystalObject(other)
{
    kind = kObjectKindCrystal;
    useAlternateSetting = other.useAlternateSetting;
    hexagonalAxes = other.hexagonalAxes;
    hasAlternateSetting = other.hasAlternateSetting;
    centrosymmetric = other.centrosymmetric;
    showPlane = other.showPlane;
    hideAtomsInside = other.hideAtomsInside;
    hideAtomsOutside = other.hideAtomsOutside;
    planeIndices = other.planeIndices;
    planeVertexCount = other.planeVertexCount;
    planeOffset = other.planeOffset;
    planeOpacity = other.planeOpacity;
    planeColor = other.planeColor;
    useOpenGL = other.useOpenGL;
    drawOrigin = other.drawOrigin;
    a = other.a;
    b = other.b;
    c = other.c;
    alpha = other.alpha;
    beta = other.beta;
    gamma = other.gamma;
    std::copy_n(other.cellAsRead, 6, cellAsRead);
    std::copy_n(other.cellUncertainty, 6, cellUncertainty);
    volume = other.volume;
    cosAlpha = other.cosAlpha;
    cosBeta = other.cosBeta;
    cosGamma = other.cosGamma;
    sinAlpha = other.sinAlpha;
    sinBeta = other.sinBeta;
    sinGamma = other.sinGamma;
    aStar = other.aStar;
    bStar = other.bStar;
    cStar = other.cStar;
    alphaStar = other.alphaStar;
    betaStar = other.betaStar;
    gammaStar = other.gammaStar;
    sinAlphaStar = other.sinAlphaStar;
    cosAlphaStar = other.cosAlphaStar;
    cosBetaStar = other.cosBetaStar;
    sinBetaStar = other.sinBetaStar;
    cosGammaStar = other.cosGammaStar;
    sinGammaStar = other.sinGammaStar;
    reciprocalVolume = other.reciprocalVolume;
    numCellsA = other.numCellsA;
    numCellsB = other.numCellsB;
    numCellsC = other.numCellsC;
    zoneAxis = other.zoneAxis;
    spaceGroupNumber = other.spaceGroupNumber;
    boundaryImageCount = other.boundaryImageCount;
    fitFactor = other.fitFactor;
    basisAtomCount = other.basisAtomCount;
    unitCellAtomCount = other.unitCellAtomCount;
    symmetryOperatorCount = other.symmetryOperatorCount;
    structureMatrix = other.structureMatrix;
    metricTensor = other.metricTensor;
    perspectiveDistance = other.perspectiveDistance;
    std::memcpy(name, other.name, sizeof name);
    showBonds = other.showBonds;
    drawUnitCellOutline = other.drawUnitCellOutline;
    radiusScale = other.radiusScale;
    screenOffset = other.screenOffset;
    outlineRect = other.outlineRect;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    blockWidth = other.blockWidth;
    blockHeight = other.blockHeight;
    blockDepthValue = other.blockDepthValue;
    viewMatrix = other.viewMatrix;
    orientationMatrix = other.orientationMatrix;

    plane = other.plane ? new TPlane(*other.plane) : nullptr;
    drawZoneAxis = true;
    atomsEdited = false;
    hasSelectedAtoms = false;
    nextGroupNumber = 1;
    polyhedraShown = false;
    startZoneAxis = zoneAxis;
    for (Vector4& vertex : planeVertices)
        vertex = Vector4();
    cellOutlineFaces = allocateOrThrow<CellOutlineFace>(6, "faces of a cell outline");

    if (basisAtomCount > 0) {
        basisAtoms = allocateOrThrow<AtomSite>(size_t(basisAtomCount), "atoms of a crystal's basis");
        for (int i = 0; i < basisAtomCount; ++i) {
            basisAtoms[i] = other.basisAtoms[i];
            basisAtoms[i].state = kAtomNormal;
        }
    }

    symmetryMatrices = allocateOrThrow<Matrix4>(kMaxSymmetryOperators, "symmetry operators");
    identityMatrices(symmetryMatrices, kMaxSymmetryOperators);
    for (int i = 0; i < symmetryOperatorCount && i < kMaxSymmetryOperators; ++i) {
        std::memcpy(symmetryOperatorText[i], other.symmetryOperatorText[i], kSymmetryOperatorTextSize);
        parseSymmetryOperator(symmetryOperatorText[i], symmetryMatrices[i]);
    }

    // The copy holds the source's unit-cell atoms and no spare room: a copy
    // is made before every pattern, slab and working-copy dialog, and room
    // for an image of every basis atom under every possible operator would
    // cost a large cell hundreds of megabytes it never uses. A later fill
    // makes the room it needs (fillUnitCell grows the array).
    const int held = other.cellAtoms ? std::max(unitCellAtomCount, 0) : 0;
    unitCellAtomCount = held;
    unitCellCapacity = held;
    if (held > 0) {
        cellAtoms = allocateOrThrow<AtomSite>(size_t(held), "atoms of a unit cell");
        for (int i = 0; i < held; ++i) {
            cellAtoms[i] = other.cellAtoms[i];
            if (const TCoordinationShape* shape = other.cellAtoms[i].shape) {
                auto* copy = new TCoordinationShape(*shape);
                copy->owner = this;
                cellAtoms[i].shape = copy;
            }
        }
    }

    sortBasisByAtomicNumber();
    buildAtomTypes();

    auto* crystalInfo = new TCrystalInfo;
    crystalInfo->describe(name, zoneAxis);
    setInfo(crystalInfo);
    unitCellDefined = false;
    definedUnitCell = nullptr;
    unitCellToolStep = 0;

    if (other.defaultBondRulesMade)
        copyBondRulesFrom(other);
    if (other.polyhedraShown) {
        TLinkedList<TCoordinationShape>& styles = const_cast<TLinkedList<TCoordinationShape>&>(other.polyhedronStyles);
        for (int i = 0; i < styles.count; ++i)
            if (const TCoordinationShape* style = styles.at(i))
                polyhedronStyles.append(new TCoordinationShape(*style));
        polyhedraShown = true;
    }

    // A copy has no file of its own yet.
    modified = true;
    setNumberOfUnitCells(numCellsA, numCellsB, numCellsC);
    buildDisplayList();
}

TObject* TCrystal::clone()
{
    return new TCrystal(*this);
}

// --- P1 boxes ---------------------------------------------------------------------------------------

TCrystal::TCrystal(AtomSite* atoms, int count) : TCrystal(CommonStart{})
{
    basisAtoms = count > 0 ? atoms : nullptr;
    basisAtomCount = std::max(count, 0);
    if (count <= 0)
        delete[] atoms;

    Vector3 lo(0.0, 0.0, 0.0), hi(0.0, 0.0, 0.0);
    for (int i = 0; i < basisAtomCount; ++i) {
        const AtomSite& atom = basisAtoms[i];
        const Vector3 p(atom.x, atom.y, atom.z);
        for (int axis = 0; axis < 3; ++axis) {
            if (i == 0 || p[axis] < lo[axis])
                lo[axis] = p[axis];
            if (i == 0 || p[axis] > hi[axis])
                hi[axis] = p[axis];
        }
    }
    // Two angstroms of margin on every side, in single precision; with no
    // atoms at all the box is the default 4 angstrom cell.
    Vector3 minimum, lengths(4.0, 4.0, 4.0);
    for (int axis = 0; axis < 3; ++axis) {
        const float low = static_cast<float>(lo[axis]) - 2.0f;
        const float high = static_cast<float>(hi[axis]) + 2.0f;
        minimum[axis] = low;
        if (basisAtomCount > 0)
            lengths[axis] = high - low;
    }
    for (int i = 0; i < basisAtomCount; ++i) {
        AtomSite& atom = basisAtoms[i];
        atom.x = (atom.x - minimum.x) / lengths.x;
        atom.y = (atom.y - minimum.y) / lengths.y;
        atom.z = (atom.z - minimum.z) / lengths.z;
        std::fill_n(atom.coordinateUncertainty, 3, uint16_t(0));
        const int z1 = atom.atomicNumber - 1;
        if (z1 >= 0 && z1 < kElementCount) {
            atom.symbol = gElementSymbols[z1];
            atom.radius = gElementRadii[z1];
            atom.color = gElementColors[z1];
        }
    }
    a = lengths.x;
    b = lengths.y;
    c = lengths.z;
    alpha = beta = gamma = kRightAngleDegrees;
    blockWidth = static_cast<float>(a);
    blockHeight = static_cast<float>(b);
    blockDepthValue = static_cast<float>(c);
    finishConstruction(true, true);
}

void TCrystal::placeUnitCellAtoms(AtomSite* atoms, int count, const double lengths[3], const double anglesInDegrees[3])
{
    // An atom found on both sides of a face is one atom of the cell.
    dropCellImageCopies(atoms, count, lengths);
    const int kept = dropBaseFaceCopies(atoms, count);
    AtomSite* basis = kept > 0 ? allocateOrThrow<AtomSite>(size_t(kept), "atoms of a crystal's basis") : nullptr;
    delete[] basisAtoms;
    basisAtoms = basis;
    basisAtomCount = kept;
    for (int i = 0, k = 0; i < count; ++i)
        if (isListedOccupancy(atoms[i].occupancy)) {
            basisAtoms[k] = atoms[i];
            basisAtoms[k].state = kAtomNormal;
            // Places in the defined cell's axes are worked out, not read.
            std::fill_n(basisAtoms[k].coordinateUncertainty, 3, uint16_t(0));
            ++k;
        }
    a = lengths[0];
    b = lengths[1];
    c = lengths[2];
    alpha = anglesInDegrees[0];
    beta = anglesInDegrees[1];
    gamma = anglesInDegrees[2];
}

namespace {

// The occupancy an atom of a slab has in its crystal. A display record's
// occupancy also weighs its grain in the interface's projection (a thinner
// grain counts more), which a crystal made from the atoms must not keep; the
// unit-cell record behind it holds the crystal's own value.
double ownOccupancy(const TCrystalObject& slab, const DisplayAtom& d)
{
    const int index = d.cellAtomIndex;
    if (index < 0 || index >= slab.cellAtomCapacity || !slab.cellAtoms)
        return d.atom.occupancy;
    return slab.cellAtoms[index].occupancy;
}

// The shown atoms of a slab (cross-section or interface) as copies placed at
// their view positions, with the box around them: (largest - smallest) +
// margin per axis over the atoms that are neither hidden nor removed. When
// hidden atoms are shown the user decides whether they come along.
void collectSlabAtoms(const TCrystalObject& slab, float margin, std::vector<AtomSite>& atoms, Vector3& smallest,
                      Vector3& lengths)
{
    smallest = Vector3(slab.blockWidth, slab.blockHeight, slab.blockDepthValue);
    Vector3 largest(0.0, -slab.blockHeight, -slab.blockDepthValue);
    bool hidden = false;
    for (int i = 0; i < slab.displayCount; ++i) {
        const DisplayAtom& d = slab.displayAtoms[i];
        if (!(d.atom.occupancy > 0.0))
            continue;
        if (d.state == kAtomHidden)
            hidden = true;
        if (d.state == kAtomHidden || d.state == kAtomRemoved)
            continue;
        const Vector3 p(d.viewX, d.viewY, d.viewZ);
        for (int axis = 0; axis < 3; ++axis) {
            smallest[axis] = std::min(smallest[axis], p[axis]);
            largest[axis] = std::max(largest[axis], p[axis]);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        lengths[axis] = (largest[axis] - smallest[axis]) + margin;

    const bool includeHidden =
        hidden && askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No");
    atoms.reserve(size_t(std::max(slab.displayCount, 0)));
    for (int i = 0; i < slab.displayCount; ++i) {
        const DisplayAtom& d = slab.displayAtoms[i];
        if (!(d.atom.occupancy > 0.0) || d.state == kAtomRemoved || (d.state == kAtomHidden && !includeHidden))
            continue;
        AtomSite atom = d.atom;
        atom.x = d.viewX;
        atom.y = d.viewY;
        atom.z = d.viewZ;
        atom.occupancy = ownOccupancy(slab, d);
        atom.state = kAtomNormal;
        atoms.push_back(atom);
    }
}

void nameAfter(char* name, size_t size, const char* sourceName)
{
    std::snprintf(name, size, "Crystal from %s", sourceName);
}

} // namespace

TCrystal::TCrystal(TCrossSection& section) : TCrystal(CommonStart{})
{
    std::vector<AtomSite> atoms;
    Vector3 smallest, lengths;
    collectSlabAtoms(section, 1.0f, atoms, smallest, lengths);
    // Positions measured from half an angstrom below the smallest.
    placeBoxAtoms(atoms, smallest - Vector3(0.5, 0.5, 0.5), lengths, false);
    nameAfter(name, sizeof name, section.name);
    copyBondRulesFrom(section);
    finishConstruction(true, true);
}

TCrystal::TCrystal(TInterface& source) : TCrystal(CommonStart{})
{
    std::vector<AtomSite> atoms;
    Vector3 smallest, lengths;
    collectSlabAtoms(source, 2.0f, atoms, smallest, lengths);
    placeBoxAtoms(atoms, smallest - Vector3(1.0, 1.0, 1.0), lengths, true);
    nameAfter(name, sizeof name, source.name);
    finishConstruction(true, true);
}

// --- P1 boxes from a 3-D selection and from a defined cell ------------------------------------------

namespace {

// The corner of the selection's model volume and its extent per axis.
void selectionExtent(T3DSelection& selection, Vector3& minimum, Vector3& lengths)
{
    minimum = Vector3();
    lengths = Vector3();
    if (const TVolume* volume = selection.modelVolume) {
        minimum = Vector3(volume->minX(), volume->minY(), volume->minZ());
        lengths = Vector3(volume->width(), volume->height(), volume->depth());
    }
}

// The unit-cell atoms behind the shown atoms of a slab that lie inside the
// selection, at their own positions.
std::vector<AtomSite> slabCellAtomsInside(const TCrystalObject& slab, T3DSelection& selection)
{
    std::vector<AtomSite> atoms;
    for (int i = 0; i < slab.displayCount; ++i) {
        const int index = slab.displayAtoms[i].cellAtomIndex;
        if (index < 0 || index >= slab.cellAtomCapacity || !slab.cellAtoms)
            continue;
        const AtomSite& cellAtom = slab.cellAtoms[index];
        if (selection.contains3D(Vector3(cellAtom.x, cellAtom.y, cellAtom.z), false))
            atoms.push_back(cellAtom);
    }
    return atoms;
}

} // namespace

TCrystal::TCrystal(const TCrystal& other, T3DSelection& selection) : TCrystal(CommonStart{})
{
    // Shown atoms hold block positions; the selection lives in cartesian space.
    Matrix4 toCartesian;
    transposedMatrix(other.structureMatrix, toCartesian);
    std::vector<AtomSite> atoms;
    for (int i = 0; i < other.displayCount; ++i) {
        const AtomSite& shown = other.displayAtoms[i].atom;
        Vector4 c(shown.x, shown.y, shown.z, 0.0);
        transformVector(c, toCartesian, c);
        if (!selection.contains3D(Vector3(c.x, c.y, c.z), false))
            continue;
        AtomSite atom = shown;
        atom.x = c.x;
        atom.y = c.y;
        atom.z = c.z;
        atoms.push_back(atom);
    }
    Vector3 minimum, lengths;
    selectionExtent(selection, minimum, lengths);
    placeBoxAtoms(atoms, minimum, lengths, false);
    finishConstruction(true, true);
}

TCrystal::TCrystal(TCrossSection& section, T3DSelection& selection) : TCrystal(CommonStart{})
{
    Vector3 minimum, lengths;
    selectionExtent(selection, minimum, lengths);
    placeBoxAtoms(slabCellAtomsInside(section, selection), minimum, lengths, true);
    finishConstruction(true, true);
}

TCrystal::TCrystal(TInterface& source, T3DSelection& selection) : TCrystal(CommonStart{})
{
    Vector3 minimum, lengths;
    selectionExtent(selection, minimum, lengths);
    placeBoxAtoms(slabCellAtomsInside(source, selection), minimum, lengths, true);
    finishConstruction(true, true);
}

TCrystal::TCrystal(const TUnitCell& cell) : TCrystal(CommonStart{})
{
    const double lengths[3] = {cell.lengthA, cell.lengthB, cell.lengthC};
    const double angles[3] = {cell.alpha, cell.beta, cell.gamma};
    placeUnitCellAtoms(cell.cellAtoms, std::max(cell.cellAtomCount, 0), lengths, angles);
    finishConstruction(true, false);
    if (basisAtomCount < 100)
        createDefaultBondRules();
}
