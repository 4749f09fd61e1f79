// The cross-section model: construction, copy, the slab build and the view
// (projection, fit, zoom, pan, rotations, refresh), and the atom moves and
// additions.

#include "model/crosssection/cross_section.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/task_progress.h"
#include "core/numeric.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/lattice_translations.h"
#include "model/diffraction/recip_lattice.h"

namespace {

// The view size a section has until a window fits it.
constexpr int kStartViewWidth = 880;
constexpr int kStartViewHeight = 657;

void showBuildMessage(const QString& text)
{
    showMessage(text);
}

// The frame of a zone: rows e1, e2, e3 (cartesian unit vectors). False when
// the zone or its g vector has no direction.
bool slabFrame(const TCrystal& crystal, const Vector4& zone, Vector3 axes[3])
{
    // This test comes first because the casts to int below are undefined for a NaN or an infinity.
    if (!std::isfinite(zone.x) || !std::isfinite(zone.y) || !std::isfinite(zone.z))
        return false;
    // The search for g works on whole indices: a zone that truncates to
    // [0 0 0] has none.
    if (static_cast<int>(zone.x) == 0 && static_cast<int>(zone.y) == 0 && static_cast<int>(zone.z) == 0)
        return false;
    Vector4 g;
    if (!crystal.shortestPerpendicularLatticeVector(zone, g))
        return false;
    Matrix4 toCartesian;
    transposedMatrix(crystal.structureMatrix, toCartesian);
    Vector4 e3;
    // The transposed structure matrix takes direct-lattice indices to cartesian, so e3 is the
    // viewing direction. g is a plane normal and goes through the reciprocal conversion below
    // instead.
    transformVector(e3, toCartesian, Vector4(zone.x, zone.y, zone.z, 0.0));
    Vector4 gc;
    crystal.reciprocalToCartesian(Vector4(g.x, g.y, g.z, 0.0), gc);
    Vector3 z(e3.x, e3.y, e3.z), n(gc.x, gc.y, gc.z);
    const double zLength = z.normalize();
    const double gLength = n.normalize();
    // Written as !(length > 0.0) rather than length <= 0.0 so that a NaN length is refused as
    // well.
    if (!(zLength > 0.0) || !(gLength > 0.0) || !std::isfinite(zLength) || !std::isfinite(gLength))
        return false;
    // With n the unit g and z the unit zone, x = n x z is horizontal and y = z x x comes out along
    // g, so g points up the slab. For z = (0, 0, 1) and n = (0, 1, 0) this gives x = (1, 0, 0) and
    // y = (0, 1, 0), a right-handed set.
    Vector3 x = cross(n, z);
    const double xLength = x.normalize();
    // Both factors are unit vectors, so this length is the sine of the angle between g and the
    // zone.
    if (!(xLength > 1e-9) || !std::isfinite(xLength))
        return false; // g along the zone: no plane to lay horizontal
    axes[0] = x;
    axes[1] = cross(z, x);
    axes[2] = z;
    return true;
}

// What a slab of the crystal along the zone takes: its frame (Q, from
// cartesian to slab axes), the lattice offset, the depth, the range of cells
// it spans and the atoms it needs room for (INT64_MAX for a range too large
// to count). False when the zone gives no frame.
struct SlabPlan {
    Matrix4 Q;
    // The transpose of Q. It takes slab coordinates, once the lattice offset is taken off, to
    // fractional ones.
    Matrix4 toFractional;
    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f;
    float depth = 0.0f;
    // First cell along a, b and c in 0 to 2, last cell in 3 to 5, both ends included; whole
    // numbers held as floats.
    float range[6] = {};
    // Includes a tenth more than the cells hold, and is at least 1, so it is room to reserve and
    // not a count of atoms.
    int64_t capacity = 0;
};

// Writes nothing but plan, so crossSectionAtomsNeeded can size a slab with the same arithmetic
// buildSlab uses to make it. The size comes from width and height; parameters supplies only the
// depth choice and the indices for the repeat.
bool planSlab(const TCrystal& c, const Vector4& zone, float width, float height,
              const CrossSectionParameters& parameters, SlabPlan& plan)
{
    Vector3 axes[3];
    if (!slabFrame(c, zone, axes))
        return false;

    // Q = R x S^-1, R with rows e1, e2, e3.
    Matrix4 R, inverseS;
    Matrix4& Q = plan.Q;
    identityMatrix(R);
    for (int i = 0; i < 3; ++i) {
        R[i][0] = axes[i].x;
        R[i][1] = axes[i].y;
        R[i][2] = axes[i].z;
    }
    invertMatrix(c.structureMatrix, inverseS);
    // The transpose of S takes fractional to cartesian, and the transpose of R undoes R because
    // its rows are orthonormal. So transpose(Q) = transpose(S^-1) x transpose(R) takes slab to
    // cartesian and then to fractional, which is how toFractional is made below.
    multiplyMatrices(Q, R, inverseS);
    // Leaves a pure 3 x 3 map, so neither the transpose nor the inverse taken later carries a
    // translation. The shift travels separately as x0, y0 and z0.
    for (int i = 0; i < 3; ++i) {
        Q[i][3] = 0.0;
        Q[3][i] = 0.0;
    }
    Q[3][3] = 1.0;

    // Lattice offset: the repeats along x and y set the atom rows off the faces.
    const float L1 = static_cast<float>(c.directVectorLength(Vector4(axes[0].x, axes[0].y, axes[0].z, 0.0)));
    const float L2 = static_cast<float>(c.directVectorLength(Vector4(axes[1].x, axes[1].y, axes[1].z, 0.0)));
    const float t = width / 2.0f - L1 / 2.0f;
    // Keeps what is left of t after whole steps of L1: with width 100 and L1 8, t is 46, five
    // steps come off and x0 is 6. The remainder has the sign of t, so it is negative when L1
    // exceeds the width. An L1 of zero skips the division.
    const float x0 = plan.x0 = L1 > 0.0f ? t - std::trunc(t / L1) * L1 : t;
    const float y0 = plan.y0 = -(L2 * 0.5f);
    const float z0 = plan.z0 = 0.0f;

    // Depth: fixed, or one repeat of the zone.
    float& depth = plan.depth;
    depth = static_cast<float>(parameters.depth);
    // The repeat is asked for with the indices of the record, not with zone: in plane mode zone
    // has already been turned into a direction, and crossSectionRepeat does that conversion
    // itself.
    if (!parameters.useFixedDepth)
        depth = static_cast<float>(crossSectionRepeat(
            c, Vector4(parameters.zoneAxisH, parameters.zoneAxisK, parameters.zoneAxisL, 0.0),
            parameters.viewDirectionHKL));

    // Cell range: the box corners in fractional coordinates, the lattice
    // offset taken off first since the atoms are placed with it.
    Matrix4& toFractional = plan.toFractional;
    transposedMatrix(Q, toFractional);
    // Starting from infinities lets the first corner set both bounds. If every corner gives NaN
    // along an axis, min and max keep the infinities and the range is marked unusable below.
    double lowest[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::infinity()};
    double highest[3] = {-lowest[0], -lowest[1], -lowest[2]};
    // The bits of corner choose the box corner: bit 0 takes x at 0 or width, bit 1 y at minus or
    // plus half the height, bit 2 z at 0 or depth. Corner 5 is (width, -height / 2, depth). The
    // map is linear, so the extremes over the box lie at its corners.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector4 p(((corner & 1) ? width : 0.0) - x0, ((corner & 2) ? height / 2.0 : -height / 2.0) - y0,
                        ((corner & 4) ? depth : 0.0) - z0, 0.0);
        Vector4 f;
        transformVector(f, toFractional, p);
        for (int k = 0; k < 3; ++k) {
            lowest[k] = std::min(lowest[k], f[k]);
            highest[k] = std::max(highest[k], f[k]);
        }
    }
    float* range = plan.range;
    bool rangeUsable = true;
    for (int k = 0; k < 3; ++k) {
        // The 1e9 limit lies inside the range of int, to which buildSlab casts these bounds. A
        // range beyond it leaves capacity at INT64_MAX.
        if (!std::isfinite(lowest[k]) || !std::isfinite(highest[k]) || std::fabs(lowest[k]) > 1e9 ||
            std::fabs(highest[k]) > 1e9)
            rangeUsable = false;
        // Rounded outwards, one cell more on each side for atoms a little
        // outside [0, 1) of their cell.
        range[k] = static_cast<float>(std::floor(lowest[k]) - 1.0);
        // Fractional bounds of 0.3 and 4.2 give cells -1 to 5.
        range[k + 3] = static_cast<float>(std::floor(highest[k]) + 1.0);
    }

    // Capacity in 64 bits: big slabs overflow an int long before memory ends.
    const int cellAtomsPerCell = std::max(c.unitCellAtomCount, 0);
    int64_t& capacity = plan.capacity;
    capacity = std::numeric_limits<int64_t>::max();
    if (rangeUsable) {
        // Both end cells belong to the range, hence the + 1: -1 to 5 is seven cells. Seven cells
        // each way with 8 atoms per cell give 343 x 8 x 1.1 = 3018.4, so room for 3018 atoms.
        const double na = double(range[3]) - range[0] + 1.0;
        const double nb = double(range[4]) - range[1] + 1.0;
        const double nc = double(range[5]) - range[2] + 1.0;
        const double cells = std::trunc(na * nb * nc);
        const double wanted = std::trunc(cells * cellAtomsPerCell * 1.1);
        // 9e18 is just under the largest int64_t, so the cast stays defined. The lower limit of 1
        // gives a crystal without atoms an array of one record rather than of none.
        if (wanted < 9e18)
            capacity = std::max<int64_t>(static_cast<int64_t>(wanted), 1);
    }
    return true;
}

} // namespace

// --- construction --------------------------------------------------------------------------

TCrossSection::TCrossSection() : TSlabModel()
{
    kind = kObjectKindCrossSection;
    identityMatrix(slabToFractional);
}

// The common starting state of both constructors, which set their own values over it afterwards.
// It nulls ownerWindow and definedUnitCell without freeing anything, so it suits only an object
// that owns no defined cell yet; applyParameters, working on a live section, calls
// deleteDefinedUnitCell instead.
void TCrossSection::startAsNewSection()
{
    kind = kObjectKindCrossSection;
    identityMatrix(slabToFractional);
    latticeOffset = Vector3();
    std::fill(std::begin(cellRange), std::end(cellRange), 0.0f);
    currentLayer = -1;
    clearLayers();
    layersRequested = true;
    constrainClicks = true;
    scale = 1.0;
    radiusScale = 0.5f;
    ownerWindow = nullptr;
    viewWidth = kStartViewWidth;
    viewHeight = kStartViewHeight;
    viewRect = QRect(0, 0, kStartViewWidth, kStartViewHeight);
    bounds = QRect(0, 0, kStartViewWidth, kStartViewHeight);
    unitCellDefined = false;
    definedUnitCell = nullptr;
    unitCellClickState = 0;
}

// Replaces the three element tables with deep copies, so source may be destroyed afterwards. The
// old tables are freed before source is read, so source must not be this object. A table that
// source lacks stays null, and a negative count becomes 0.
void TCrossSection::takeOverElementTypes(const TCrystalObject& source)
{
    delete elementTypes;
    elementTypes = nullptr;
    delete[] elementAtomicNumbers;
    elementAtomicNumbers = nullptr;
    delete[] elementSymbols;
    elementSymbols = nullptr;
    elementTypeCount = std::max<int16_t>(source.elementTypeCount, 0);
    if (source.elementTypes) {
        elementTypes = new AtomSiteArray(source.elementTypes->count);
        for (int i = 0; i < source.elementTypes->count; ++i)
            elementTypes->items[i] = source.elementTypes->items[i];
    }
    if (elementTypeCount > 0 && source.elementAtomicNumbers) {
        elementAtomicNumbers = new int16_t[elementTypeCount];
        std::copy(source.elementAtomicNumbers, source.elementAtomicNumbers + elementTypeCount, elementAtomicNumbers);
    }
    if (elementTypeCount > 0 && source.elementSymbols) {
        elementSymbols = new char[elementTypeCount][8];
        for (int i = 0; i < elementTypeCount; ++i) {
            std::copy(source.elementSymbols[i], source.elementSymbols[i] + 8, elementSymbols[i]);
            // The row is copied as eight raw bytes, so a symbol that fills it is cut to seven
            // characters to make sure it ends.
            elementSymbols[i][7] = '\0';
        }
    }
}

// Appends copies of the rules to whatever the list already holds; it does not clear it first. The
// flag goes up even when source has no rules, so createDefaultBondRules will not add a second set
// later.
void TCrossSection::copyBondRulesOf(const TCrystalObject& source)
{
    if (!bondRules)
        listCreate(&bondRules);
    for (int i = 0; source.bondRules && i < source.bondRules->count; ++i) {
        if (const BondRule* rule = source.bondRules->at(i))
            listAppend(&bondRules, new BondRule(*rule));
    }
    defaultBondRulesMade = true;
}

// Works on its own copy of source, which the destructor deletes; a null source gives an empty
// crystal. The crystal must be in place before the naming, the element tables and buildSlab, which
// all read it, and the bond rules come from it at the end.
TCrossSection::TCrossSection(TCrystal* source, const CrossSectionParameters& p) : TSlabModel()
{
    startAsNewSection();
    crystal = source ? new TCrystal(*source) : new TCrystal;
    parameters = p;
    // The record never refers to another window's crystal.
    parameters.crystal = crystal;
    nameAfterParameters(p);
    takeOverElementTypes(*crystal);
    identityMatrix(orientationMatrix);
    transposedMatrix(orientationMatrix, viewMatrix);
    buildSlab(zoneOfParameters(p), p.width, p.height);
    if (crystal->reciprocalLattice)
        crystal->reciprocalLattice->drawZoneCaption = false;
    createDefaultBondRules();
}

// The slab is built again from the copied parameters, not taken atom by atom. scale has to be
// copied before buildSlab, which derives zoom from it. The zone, block size, outline, orientation
// and slab matrix taken from other hold only if the build is refused, since a build that gets as
// far as taking over sets them itself.
TCrossSection::TCrossSection(const TCrossSection& other) : TSlabModel(other)
{
    startAsNewSection();
    crystal = other.crystal ? new TCrystal(*other.crystal) : new TCrystal;
    parameters = other.parameters;
    parameters.crystal = crystal;
    std::copy(std::begin(other.name), std::end(other.name), std::begin(name));
    scale = other.scale;
    radiusScale = other.radiusScale;
    zoneAxis = other.zoneAxis;
    blockWidth = other.blockWidth;
    blockHeight = other.blockHeight;
    blockDepthValue = other.blockDepthValue;
    outlineRect = other.outlineRect;
    orientationMatrix = other.orientationMatrix;
    slabToFractional = other.slabToFractional;
    transposedMatrix(orientationMatrix, viewMatrix);
    takeOverElementTypes(other);
    buildSlab(zoneOfParameters(parameters), parameters.width, parameters.height);
    if (crystal->reciprocalLattice)
        crystal->reciprocalLattice->drawZoneCaption = false;
    // When other has made no rules yet, the flag stays down here too and createDefaultBondRules
    // can still make them from the crystal.
    if (other.defaultBondRulesMade)
        copyBondRulesOf(other);
}

TCrossSection::~TCrossSection()
{
    delete crystal;
    crystal = nullptr;
}

TObject* TCrossSection::clone()
{
    return new TCrossSection(*this);
}

Vector4 TCrossSection::zoneOfParameters(const CrossSectionParameters& p) const
{
    const Vector4 indices(p.zoneAxisH, p.zoneAxisK, p.zoneAxisL, 0.0);
    return crystal ? crossSectionViewDirection(*crystal, indices, p.viewDirectionHKL) : indices;
}

// Gives the viewing direction in direct-lattice indices. Without planeNormal the indices already
// are that direction and come back unchanged; with it they name a plane and are replaced by its
// normal, in whole numbers where these fit. All-zero indices come back as zeros.
Vector4 crossSectionViewDirection(const TCrystal& crystal, const Vector4& indices, bool planeNormal,
                                  bool* latticeDirection)
{
    Vector4 zone(indices.x, indices.y, indices.z, 0.0);
    const bool none = zone.x == 0.0 && zone.y == 0.0 && zone.z == 0.0;
    // Set before the early returns. For a plane normal it starts false and is raised only when
    // whole indices are found below, which is how crossSectionRepeat knows whether a lattice
    // repeat exists.
    if (latticeDirection)
        *latticeDirection = !planeNormal && !none;
    if (!planeNormal || none)
        return zone;
    crystal.directionNormalToPlane(zone);
    // The normal of a plane is a lattice direction only in some lattices (a
    // cubic one, a hexagonal one's basal and prism planes): it is then taken
    // as the shortest lattice vector along it, whose length is the slab's
    // repeat. Smaller multiples are tried first.
    const double largest = std::max({std::fabs(zone.x), std::fabs(zone.y), std::fabs(zone.z)});
    if (!(largest > 0.0) || !std::isfinite(largest))
        return zone;
    constexpr int kLargestIndex = 48;
    // Dividing by the largest component makes that component exactly n, so no index exceeds 48. A
    // normal of (0.5, 0.25, 0) gives (1, 0.5, 0) for n = 1, which fails, and (2, 1, 0) for n = 2,
    // which is returned. Since n rises from 1, the first fit is the smallest multiple.
    for (int n = 1; n <= kLargestIndex; ++n) {
        Vector4 whole;
        bool fits = true;
        for (int k = 0; k < 3 && fits; ++k) {
            const double scaled = n * zone[k] / largest;
            whole[k] = std::round(scaled);
            fits = std::fabs(scaled - whole[k]) < 1e-4;
        }
        if (!fits)
            continue;
        if (latticeDirection)
            *latticeDirection = true;
        return whole;
    }
    // No multiple fitted, so the normal is returned with its fractional components and
    // latticeDirection stays false.
    return zone;
}

double crossSectionRepeat(const TCrystal& crystal, const Vector4& indices, bool planeNormal)
{
    bool lattice = false;
    const Vector4 direction = crossSectionViewDirection(crystal, indices, planeNormal, &lattice);
    // Without a lattice vector along the direction there is no true repeat, and the length of the
    // indices as given stands in for it.
    if (!lattice)
        return crystal.directVectorLength(Vector4(indices.x, indices.y, indices.z, 0.0));
    // The repeat is the shortest lattice vector along the direction, which
    // in a centred lattice may be a fraction of the whole-index direction
    // (fcc [1 1 0] and (1 1 0): 1/2 [1 1 0]).
    const Vector3 shortest = shortestLatticeVectorAlong(crystal, Vector3(direction.x, direction.y, direction.z));
    // For an fcc cell of 4 angstroms seen along [1 1 0] this gives 2.83, half the 5.66 of the
    // whole-index vector.
    return crystal.directVectorLength(Vector4(shortest.x, shortest.y, shortest.z, 0.0));
}

void TCrossSection::nameAfterParameters(const CrossSectionParameters& p)
{
    // setName keeps at most 255 characters.
    setName(QStringLiteral("Cross-Section of %1 [%2 %3 %4]")
                .arg(crystal ? crystal->nameText() : QString())
                .arg(roundToInt(p.zoneAxisH))
                .arg(roundToInt(p.zoneAxisK))
                .arg(roundToInt(p.zoneAxisL)));
}

// Runs at most once per section, guarded by the flag that copyBondRulesOf raises. The crystal
// makes its rules first and the section then takes copies of them.
void TCrossSection::createDefaultBondRules()
{
    if (defaultBondRulesMade || !crystal)
        return;
    crystal->createDefaultBondRules();
    copyBondRulesOf(*crystal);
}

// Rebuilds an existing section in place, keeping its crystal and bond rules but dropping layers,
// defined cell, rotation and zoom. The parameters are stored before buildSlab because the depth is
// read from the member, and the layers are built after it because they depend on the new slab.
void TCrossSection::applyParameters(const CrossSectionParameters& p)
{
    parameters = p;
    parameters.crystal = crystal;
    nameAfterParameters(p);
    currentLayer = -1;
    clearLayers();
    defaultBondRulesMade = true; // the current rules stay
    constrainClicks = true;
    scale = 1.0;
    radiusScale = 0.5f;
    deleteDefinedUnitCell();
    unitCellClickState = 0;
    identityMatrix(orientationMatrix);
    transposedMatrix(orientationMatrix, viewMatrix);
    buildSlab(zoneOfParameters(parameters), parameters.width, parameters.height);

    if (crystal) {
        auto* lattice = new TRecipLattice(crystal, kSADPattern);
        lattice->drawZoneCaption = false;
        if (drawingArea)
            lattice->setDrawingArea(drawingArea);
        else if (window)
            lattice->setWindow(window);
        // The new pattern takes over colours, display options, camera length and centre, so only
        // the pattern itself starts afresh. A setting added to TRecipLattice that should survive a
        // rebuild has to be copied here too.
        if (TRecipLattice* old = crystal->reciprocalLattice) {
            lattice->spotColor = old->spotColor;
            lattice->lineColor = old->lineColor;
            lattice->cbedLineColor = old->cbedLineColor;
            lattice->textColor = old->textColor;
            lattice->windowColor = old->windowColor;
            lattice->spotColorSet = lattice->lineColorSet = lattice->cbedLineColorSet = lattice->textColorSet =
                lattice->windowColorSet = true;
            lattice->drawWhiteOnBlack = old->drawWhiteOnBlack;
            lattice->indexDiffractionSpots = old->indexDiffractionSpots;
            lattice->showSecondLabel = old->showSecondLabel;
            lattice->includeStructureFactors = old->includeStructureFactors;
            lattice->showDSpacings = old->showDSpacings;
            lattice->dspacingReciprocaUnits = old->dspacingReciprocaUnits;
            lattice->drawKikuchiLines = old->drawKikuchiLines;
            lattice->indexKikuchiLines = old->indexKikuchiLines;
            lattice->zeroOrderZoneOnly = old->zeroOrderZoneOnly;
            lattice->grayScale = old->grayScale;
            lattice->drawCenterSpot = old->drawCenterSpot;
            lattice->labelPosition = old->labelPosition;
            lattice->cameraLength = old->cameraLength;
            lattice->lockCameraLength = old->lockCameraLength;
            lattice->centreX = old->centreX;
            lattice->centreY = old->centreY;
            // Freed only after its settings have been read. crystal->reciprocalLattice dangles
            // until the assignment below, so nothing that uses the crystal's pattern may be put in
            // between.
            delete old;
        }
        crystal->reciprocalLattice = lattice;
    }
    buildLayers();
    if (ownerWindow)
        ownerWindow->refillLayerBox();
}

// --- the slab build -----------------------------------------------------------------------------

int64_t crossSectionAtomsNeeded(const TCrystal& crystal, const CrossSectionParameters& parameters)
{
    // Returns -1 when the zone gives no frame and INT64_MAX when the cell range is too large to
    // count, so a caller has to tell both from an ordinary size. Nothing is allocated or changed.
    const Vector4 zone = crossSectionViewDirection(
        crystal, Vector4(parameters.zoneAxisH, parameters.zoneAxisK, parameters.zoneAxisL, 0.0),
        parameters.viewDirectionHKL);
    SlabPlan plan;
    if (!planSlab(crystal, zone, parameters.width, parameters.height, parameters, plan))
        return -1;
    return plan.capacity;
}

// Plans, allocates, takes over, then gathers the lattice positions in the box and hands them to
// takePlacements. False has two outcomes: with no crystal, no frame or no memory the old slab is
// still there, while after a cancel the section is empty.
bool TCrossSection::buildSlab(const Vector4& zone, float width, float height)
{
    if (!crystal)
        return false;
    // Everything is worked out first and taken over only once the atoms are
    // allocated, so a refused build leaves the section as it was.
    SlabPlan plan;
    if (!planSlab(*crystal, zone, width, height, parameters, plan)) {
        showBuildMessage(QStringLiteral("Failed to find the shortest g-vector for the zone"));
        return false;
    }
    const Matrix4& Q = plan.Q;
    const Matrix4& toFractional = plan.toFractional;
    const float x0 = plan.x0, y0 = plan.y0, z0 = plan.z0;
    const float depth = plan.depth;
    const float* range = plan.range;
    const int64_t capacity = plan.capacity;
    const TCrystal& c = *crystal;
    const int cellAtomsPerCell = std::max(c.unitCellAtomCount, 0);
    // A rebuild that needs as many records as the slab holds keeps its
    // arrays: no fresh pages to fault in, no old records to destroy.
    const bool reuse = cellAtoms && displayAtoms && capacity == cellAtomCapacity;
    AtomSite* newCells = nullptr;
    DisplayAtom* newShown = nullptr;
    // The estimate is asked first so that a hopeless size never reaches new; the nothrow form then
    // turns a failed allocation into a null pointer instead of an exception.
    if (!reuse && atomsFitInMemory(double(capacity), kSlabBytesPerAtom)) {
        newCells = new (std::nothrow) AtomSite[capacity];
        newShown = newCells ? new (std::nothrow) DisplayAtom[capacity] : nullptr;
    }
    if (!reuse && (!newCells || !newShown)) {
        // newShown is null whenever this point is reached, so only newCells can need freeing.
        delete[] newCells;
        showBuildMessage(QStringLiteral("Failed to allocate the %1 atoms needed for the view").arg(capacity));
        return false;
    }

    // From here on the new slab replaces the old one.
    zoneAxis = zone;
    crystal->zoneAxis = zone;
    blockWidth = width;
    blockHeight = height;
    latticeOffset = Vector3(x0, y0, z0);
    blockDepthValue = depth;
    std::copy(range, range + 6, std::begin(cellRange));
    currentAtom = nullptr;
    selectedIndices.clear();
    // Kept arrays still hold the records of the previous slab, and takePlacements is told how
    // many. This has to be read before displayCount is cleared below; fresh arrays hold none.
    const int oldCount = reuse ? std::clamp(displayCount, 0, cellAtomCapacity) : 0;
    if (!reuse) {
        delete[] cellAtoms;
        delete[] displayAtoms;
        cellAtoms = newCells;
        displayAtoms = newShown;
        cellAtomCapacity = static_cast<int32_t>(capacity);
    }
    displayCount = 0;

    // Fractional to slab: M = R x S^T = transpose(Q^-1).
    slabToFractional = toFractional;
    Matrix4 inverseQ, M;
    invertMatrix(Q, inverseQ);
    // transpose(Q) takes slab to fractional, so its inverse, which equals the transposed inverse
    // of Q, takes fractional to slab. The offset is added separately to each atom below.
    transposedMatrix(inverseQ, M);
    crystal->viewMatrix = M;
    identityMatrix(orientationMatrix);
    identityMatrix(viewMatrix);

    // Provisional fit to the stored view size.
    const float largest = std::max(width, height);
    // Both view sides are divided by the larger slab side, so the slab fits either way. A 100 x 80
    // slab in an 880 x 657 view at scale 1 gives min(7.92, 5.913) = 5.913. The test avoids
    // dividing by zero.
    if (largest > 0.0f) {
        zoom = static_cast<float>(scale) *
               std::min(0.9f * viewWidth / largest, 0.9f * viewHeight / largest);
    }
    const int w2 = viewWidth / 2, h2 = viewHeight / 2;
    // top takes the larger y and bottom the smaller. In the example above, half the height is
    // 236.52 pixels about 328, so top is 564 and bottom 91.
    outlineRect.top = std::trunc(h2 + height * zoom / 2.0f);
    outlineRect.left = std::trunc(w2 - width * zoom / 2.0f);
    outlineRect.bottom = std::trunc(h2 - height * zoom / 2.0f);
    outlineRect.right = std::trunc(w2 + width * zoom / 2.0f);
    viewCentre.x = w2;
    viewCentre.y = h2;

    // Every lattice position inside the box, faces included, in the order
    // of the cells (a, then b, then c) and of the unit-cell atoms.
    std::vector<SlabPlacement>& found = placementScratch();
    float m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = static_cast<float>(M[i][j]);
    const int first[3] = {static_cast<int>(range[0]), static_cast<int>(range[1]), static_cast<int>(range[2])};
    const int last[3] = {static_cast<int>(range[3]), static_cast<int>(range[4]), static_cast<int>(range[5])};
    const float halfHeight = height / 2.0f;
    // Every step of a large build reports in one progress window, counted
    // by cells, and may be cancelled: the section is then left empty.
    TaskProgressSteps steps;
    qint64 cells = 1, cellsDone = 0;
    // Widened to 64 bits before the subtraction so that neither the difference nor the + 1 can
    // overflow an int.
    for (int a = 0; a < 3; ++a)
        cells *= std::max<qint64>(qint64(last[a]) - first[a] + 1, 0);
    TaskProgress progress(QStringLiteral("Building the cross-section"), std::max<qint64>(cells, 1));
    const PlacementGroup group{c.cellAtoms, this, 1.0f};
    // The former slab has already been given up by the time this can run, so a cancel hands
    // takePlacements an empty list instead of restoring anything. It returns false so that
    // buildSlab can return its result directly.
    auto cancelled = [&]() {
        found.clear();
        takePlacements(found, &group, oldCount);
        buildCancelled = true;
        update();
        return false;
    };
    for (int i = first[0]; i <= last[0]; ++i) {
        for (int j = first[1]; j <= last[1]; ++j) {
            for (int k = first[2]; k <= last[2]; ++k) {
                if (!progress.advance(++cellsDone))
                    return cancelled();
                for (int n = 0; n < cellAtomsPerCell; ++n) {
                    const AtomSite& source = c.cellAtoms[n];
                    const float fx = static_cast<float>(i + source.x);
                    const float fy = static_cast<float>(j + source.y);
                    const float fz = static_cast<float>(k + source.z);
                    float px = m[0][0] * fx + m[0][1] * fy + m[0][2] * fz + x0;
                    float py = m[1][0] * fx + m[1][1] * fy + m[1][2] * fz + y0;
                    float pz = m[2][0] * fx + m[2][1] * fy + m[2][2] * fz + z0;
                    // Every face of the closed box takes the same tolerance,
                    // the lower face across the slab as well as the upper one.
                    snapNearValue(&px, width);
                    snapNearValue(&py, halfHeight);
                    snapNearValue(&py, -halfHeight);
                    snapNearValue(&pz, depth);
                    // The comparisons include the faces, so with a depth of one repeat an atom at
                    // z = 0 and its image at z = depth are both kept. The size test stops the list
                    // from outgrowing the arrays, and further atoms are left out.
                    if (px >= 0.0f && px <= width && py >= -halfHeight && py <= halfHeight && pz >= 0.0f &&
                        pz <= depth && int64_t(found.size()) < cellAtomCapacity)
                        found.push_back({px, py, pz, n, static_cast<int32_t>(found.size()), 0});
                }
            }
        }
    }
    // A false answer counts as a cancel only together with buildCancelled; otherwise the build
    // finishes as usual.
    if (!takePlacements(found, &group, oldCount) && buildCancelled)
        return cancelled();
    // Reached only by a build that went through, so a refused or cancelled one leaves the
    // annotations alone.
    removeAnnotations();
    update();
    return true;
}
// --- view ------------------------------------------------------------------------------------------------

void TCrossSection::updateView()
{
    // The slab atoms are the source and the display records follow them. The list is sorted by
    // depth, so record i need not belong to atom i and finds its own through cellAtomIndex. View
    // coordinates have to be renewed before the sort that uses them.
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const AtomSite* a = cellAtomAt(d.cellAtomIndex);
        if (!a || d.cellAtomIndex >= cellAtomCapacity)
            continue;
        d.atom.radius = a->radius;
        d.atom.color = a->color;
        d.atom.state = a->state;
        d.state = a->state;
        const Vector3 view = slabToView(a->x, a->y, a->z);
        d.viewX = view.x;
        d.viewY = view.y;
        d.viewZ = view.z;
    }
    sortDisplayListByDepth();
    projectAtoms();
    if (pastedAtomCount() > 0)
        placePastedAtoms();
}

void TCrossSection::projectAtoms()
{
    projectDisplayRecords();
}

void TCrossSection::fitToViewSize(float w, float h)
{
    fitSlabToView(w, h);
    // A view of zero width or height leaves the pattern's centre where it was. Only the projection
    // is renewed afterwards, since a new view size does not turn the atoms.
    if (w != 0.0f && h != 0.0f && crystal && crystal->reciprocalLattice) {
        crystal->reciprocalLattice->centreX = saturatingCast<int32_t>(w * 0.5);
        crystal->reciprocalLattice->centreY = saturatingCast<int32_t>(h * 0.5);
    }
    projectAtoms();
}

void TCrossSection::scaleBy(double factor)
{
    zoomAboutViewCentre(factor);
    updateView();
}

void TCrossSection::moveBy(short dx, short dy)
{
    // dy is added to panY but taken off centreY, so the signs must be kept opposite for atoms and
    // pattern to move together. Only offsets change here; the display records are not projected
    // again.
    panX += dx;
    panY += dy;
    if (crystal && crystal->reciprocalLattice) {
        crystal->reciprocalLattice->centreX += dx;
        crystal->reciprocalLattice->centreY -= dy;
    }
}

namespace {

float radiansOf(double degrees)
{
    return static_cast<float>(degrees * gPi / 180.0);
}

} // namespace

void TCrossSection::rotateAboutAxis(const Vector4& axis, double degrees)
{
    // The orientation is changed first and then passed on: to the crystal, so that it carries the
    // same rotation, and transposed to viewMatrix, the transpose of a rotation being its inverse.
    // updateView comes last because it needs the finished matrices.
    rotateOrientationAboutAxis(axis, radiansOf(degrees));
    if (crystal)
        crystal->orientationMatrix = orientationMatrix;
    transposedMatrix(orientationMatrix, viewMatrix);
    updateView();
}

void TCrossSection::rotateAboutCoordinateAxis(double degrees, int axis)
{
    rotateOrientationAboutCoordinateAxis(axis, radiansOf(degrees));
    if (crystal)
        crystal->orientationMatrix = orientationMatrix;
    transposedMatrix(orientationMatrix, viewMatrix);
    updateView();
}

void TCrossSection::rotateByDrag(int dx, int dy, bool shift)
{
    if (shift) {
        // A quarter turn takes 120 units of drag at 0.75 degrees each. With shift, dx = 10 and dy
        // = -10 add up to 15 degrees about axis 2, while equal dx and dy cancel out.
        const double angle = (dx - dy) * 0.75;
        if (angle != 0.0)
            rotateAboutCoordinateAxis(angle, 2);
        return;
    }
    // Rotations do not commute, so a slanted drag depends on the turn about axis 1 coming before
    // the one about axis 0. A zero component is skipped, which also saves a full updateView.
    if (dx != 0)
        rotateAboutCoordinateAxis(dx * 0.75, 1);
    if (dy != 0)
        rotateAboutCoordinateAxis(dy * 0.75, 0);
}

void TCrossSection::resetOrientation()
{
    identityMatrix(viewMatrix);
    identityMatrix(orientationMatrix);
    if (crystal)
        identityMatrix(crystal->orientationMatrix);
    updateView();
    sortDisplayListByDepth();
}

void TCrossSection::refreshAtomProperties()
{
    // Radius, colour and state pass from the basis atoms to the unit-cell atoms and the slab
    // atoms, and from there to the display records through updateView. An atom whose basisIndex is
    // out of range keeps what it has. Since state is overwritten too, changes made only on slab
    // atoms are lost.
    if (crystal && crystal->basisAtoms) {
        auto basisOf = [&](const AtomSite& atom) -> const AtomSite* {
            const int b = atom.basisIndex;
            return b >= 0 && b < crystal->basisAtomCount ? &crystal->basisAtoms[b] : nullptr;
        };
        for (int i = 0; crystal->cellAtoms && i < crystal->unitCellAtomCount; ++i) {
            AtomSite& atom = crystal->cellAtoms[i];
            if (const AtomSite* basis = basisOf(atom)) {
                atom.radius = basis->radius;
                atom.color = basis->color;
                atom.state = basis->state;
            }
        }
        for (int i = 0; cellAtoms && i < displayCount; ++i) {
            AtomSite& atom = cellAtoms[i];
            if (const AtomSite* basis = basisOf(atom)) {
                atom.radius = basis->radius;
                atom.color = basis->color;
                atom.state = basis->state;
            }
        }
    }
    // updateView takes radius, colour and states from the slab atoms.
    updateView();
    update();
}

void TCrossSection::draw(QPainter* painter)
{
    if (!painter)
        return;
    TRecipLattice* lattice = crystal ? crystal->reciprocalLattice : nullptr;
    // 0 draws the atoms, 1 the diffraction pattern alone, 2 the pattern over the atoms. Case 1
    // returns rather than breaks, so the defined cell and the annotations are left out of it;
    // another value draws nothing.
    switch (latticeView) {
    case 0:
        drawDisplayList(painter);
        drawPastedAtoms(painter);
        break;
    case 1:
        if (lattice)
            lattice->draw(painter);
        return;
    case 2:
        drawDisplayList(painter);
        drawPastedAtoms(painter);
        if (lattice)
            lattice->draw(painter);
        break;
    default:
        return;
    }
    if (definedUnitCell)
        drawDefinedUnitCell(painter);
    drawAnnotations(painter);
}

// --- edits -------------------------------------------------------------------------------------------------

void TCrossSection::moveSelectedAtoms(float dx, float dy, float dz)
{
    // The list only tells whether anything is selected; the loop picks the atoms to move by their
    // state. The shifts are added to slab coordinates, so in a rotated view they follow the slab's
    // axes and not the screen's.
    if (selectedIndices.isEmpty())
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        AtomSite* atom = cellAtomAt(d.cellAtomIndex);
        if (!atom || atom->state != kAtomSelected)
            continue;
        atom->x += dx;
        atom->y += dy;
        atom->z += dz;
        d.atom = *atom;
        d.viewX = atom->x;
        d.viewY = atom->y;
        d.viewZ = atom->z;
    }
    updateView();
}

void TCrossSection::addAtomAt(const QPoint& point)
{
    QPoint p = point;
    Vector3 position;
    DisplayAtom record;
    pickPoint(p, position, record, false);
    // Full arrays grow; only when they cannot does the atom wait among the
    // pasted atoms until it is merged.
    if (appendSlabAtom(record.atom, record)) {
        // The new atom needs its view position and its place in the depth order, and it may widen
        // a layer, so both are renewed before returning.
        updateView();
        updateLayerRanges();
        return;
    }
    if (!pastedAtoms)
        listCreate(&pastedAtoms);
    // The list gets its own heap copy because record ends with this function. The calls below
    // depend on their order: display records are created from the list, then set up, placed and
    // projected.
    pastedAtoms->append(new AtomSite(record.atom));
    createPastedDisplayAtoms();
    setUpPastedDisplayAtoms();
    placePastedAtoms();
    projectPastedAtoms();
}
