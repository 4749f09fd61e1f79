// The interface model: construction, copy, destruction and the records it
// reads and applies (options, dimensions, orientation comparison).

#include "model/interface/interface.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"

namespace {

constexpr int kStartViewWidth = 880;
constexpr int kStartViewHeight = 657;

// Compares x, y and z exactly and ignores the fourth component, so two vectors that differ only
// there count as equal.
bool sameFirstThree(const Vector4& a, const Vector4& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

// --- construction ----------------------------------------------------------------------------

TInterface::TInterface() : TSlabModel()
{
    kind = kObjectKindInterface;
    // There is no orientation yet to derive these matrices from, so they start as identity;
    // orientationUsable stays false until one has been derived.
    identityMatrix(relationshipMatrix);
    identityMatrix(latticeFrameA);
    identityMatrix(latticeFrameB);
    identityMatrix(rangeMatrixA);
    identityMatrix(rangeMatrixB);
    identityMatrix(viewFrameMatrix);
    identityMatrix(tiltMatrix);
}

// Resets the view, layer and tool state for both building constructors. It sets definedUnitCell
// and profile to null without deleting them, so it may only run on an object that owns neither
// yet. It also overwrites scale, radiusScale and buildMode, so values to be kept must be assigned
// after the call.
void TInterface::startAsNewInterface()
{
    kind = kObjectKindInterface;
    currentLayer = -1;
    clearLayers();
    layersRequested = true;
    constrainClicks = true;
    showCrystalA = true;
    showCrystalB = true;
    scale = 1.0;
    radiusScale = 0.5f;
    viewWidth = kStartViewWidth;
    viewHeight = kStartViewHeight;
    viewRect = QRect(0, 0, kStartViewWidth, kStartViewHeight);
    bounds = QRect(0, 0, kStartViewWidth, kStartViewHeight);
    identityMatrix(orientationMatrix);
    identityMatrix(viewMatrix);
    buildMode = 3;
    definedUnitCell = nullptr;
    unitCellDefined = false;
    unitCellToolStep = 0;
    profile = nullptr;
    selectedGrain = nullptr;
}

// Replaces the element tables by A's entries followed by B's, without merging elements the
// crystals share. With 2 types in A and 3 in B there are 5 entries, B's starting at index 2. Both
// crystals must exist, as they are dereferenced unchecked.
void TInterface::takeOverElementTypes()
{
    delete elementTypes;
    elementTypes = nullptr;
    delete[] elementAtomicNumbers;
    elementAtomicNumbers = nullptr;
    delete[] elementSymbols;
    elementSymbols = nullptr;
    const TCrystal* grains[2] = {crystalA, crystalB};
    // The two totals are kept apart because a crystal's type count and the length of its
    // elementTypes array come from different fields. A negative type count adds nothing here, and
    // the copying loop below then skips that crystal too, so k stays within count.
    int count = 0, records = 0;
    for (const TCrystal* g : grains) {
        count += std::max<int>(g->elementTypeCount, 0);
        records += g->elementTypes ? g->elementTypes->count : 0;
    }
    elementTypeCount = static_cast<int16_t>(count);
    if (records > 0) {
        elementTypes = new AtomSiteArray(records);
        int k = 0;
        for (const TCrystal* g : grains)
            for (int i = 0; g->elementTypes && i < g->elementTypes->count; ++i)
                elementTypes->items[k++] = g->elementTypes->items[i];
    }
    if (count > 0) {
        elementAtomicNumbers = new int16_t[count];
        elementSymbols = new char[count][8];
        int k = 0;
        for (const TCrystal* g : grains) {
            for (int i = 0; i < g->elementTypeCount; ++i, ++k) {
                // A crystal without a table of atomic numbers still fills its slots, with 0, so
                // that B's entries keep their offset.
                elementAtomicNumbers[k] = g->elementAtomicNumbers ? g->elementAtomicNumbers[i] : 0;
                // All eight bytes are cleared and at most seven copied, so each symbol ends in a
                // null byte even if its source fills the field.
                std::memset(elementSymbols[k], 0, 8);
                if (g->elementSymbols)
                    std::memcpy(elementSymbols[k], g->elementSymbols[i], 7);
            }
        }
    }
}

// Works on deep copies, so later changes to a and b do not reach the interface; a null crystal
// becomes an empty one. The crystals, the reset state and the placement values must all be in
// place before the orientation is derived, and that before the build.
TInterface::TInterface(TCrystal* a, TCrystal* b, const InterfaceParameters& p) : TInterface()
{
    parameters = p;
    crystalA = a ? new TCrystal(*a) : new TCrystal;
    crystalB = b ? new TCrystal(*b) : new TCrystal;
    // The record arrived with the caller's pointers. It is pointed at the copies, since the caller
    // may delete its crystals while this interface lives on.
    parameters.crystalA = crystalA;
    parameters.crystalB = crystalB;
    startAsNewInterface();
    // setName keeps at most 255 characters.
    setName(QStringLiteral("Interface %1-%2").arg(crystalA->nameText(), crystalB->nameText()));
    takeOverElementTypes();

    translationA = Vector4();
    translationB = Vector4();
    topCrystalIsA = true;
    fixedDepth = false;
    proximityTop = 0.0f;
    proximityBottom = 0.0f;
    depth = 10.0f;
    rotationA = p.orientation.rotationCrystalA;
    rotationB = p.orientation.rotationCrystalB;
    rotationOfInterface = 0.0f;
    minDistance = p.minDistance;

    // Forced, because the argument is the very record already stored in parameters: an unforced
    // call would compare it with itself, find no change and derive nothing.
    setOrientation(parameters.orientation, true);
    // The size and mode of the region have to be known before prepareBuild, which allocates the
    // atom arrays for it.
    blockWidth = p.interfaceWidth;
    blockHeight = p.interfaceHeight;
    penetrating = p.orientation.drawPenetratingLattices;
    // With an unusable orientation prepareBuild is not called at all. In that case, or when the
    // build is refused, the object is still completed, only without atoms.
    if (orientationUsable && prepareBuild(penetrating)) {
        fitSlabToView(0.0f, 0.0f);
        if (penetrating)
            buildPenetrating();
        else
            buildStraightCut();
    }
    update();

    // Red and magenta mark A's diffraction pattern, blue and cyan B's, so that the two can be told
    // apart when drawn together. A crystal without a reciprocal lattice is skipped.
    if (crystalA->reciprocalLattice && showCrystalA) {
        crystalA->reciprocalLattice->spotColor = kRedColor;
        crystalA->reciprocalLattice->lineColor = kMagentaColor;
        crystalA->reciprocalLattice->spotColorSet = crystalA->reciprocalLattice->lineColorSet = true;
    }
    if (crystalB->reciprocalLattice && showCrystalB) {
        crystalB->reciprocalLattice->spotColor = kBlueColor;
        crystalB->reciprocalLattice->lineColor = kCyanColor;
        crystalB->reciprocalLattice->spotColorSet = crystalB->reciprocalLattice->lineColorSet = true;
    }
}

TInterface::TInterface(const TInterface& other) : TSlabModel(other)
{
    identityMatrix(relationshipMatrix);
    identityMatrix(latticeFrameA);
    identityMatrix(latticeFrameB);
    identityMatrix(rangeMatrixA);
    identityMatrix(rangeMatrixB);
    identityMatrix(viewFrameMatrix);
    identityMatrix(tiltMatrix);
    crystalA = other.crystalA ? new TCrystal(*other.crystalA) : new TCrystal;
    crystalB = other.crystalB ? new TCrystal(*other.crystalB) : new TCrystal;
    // Must come before the assignments below: run later, it would reset the scale, radius scale
    // and build mode taken from the source and drop the copied profile.
    startAsNewInterface();
    minDistance = other.minDistance;
    topCrystalIsA = other.topCrystalIsA;
    fixedDepth = other.fixedDepth;
    penetrating = other.penetrating;
    translationA = other.translationA;
    translationB = other.translationB;
    proximityTop = other.proximityTop;
    proximityBottom = other.proximityBottom;
    depth = other.depth;
    // The depth and atom count the user agreed to go along, so copying a large interface does not
    // ask the same questions again.
    depthAgreed = other.depthAgreed;
    atomsAgreed = other.atomsAgreed;
    rotationA = other.rotationA;
    rotationB = other.rotationB;
    rotationOfInterface = other.rotationOfInterface;
    blockWidth = other.blockWidth;
    blockHeight = other.blockHeight;
    blockDepthValue = other.blockDepthValue;
    scale = other.scale;
    radiusScale = other.radiusScale;
    std::memcpy(name, other.name, sizeof name);
    orientationMatrix = other.orientationMatrix;
    // The view matrix is derived instead of copied: for a rotation the transpose is the inverse.
    // The copy thus keeps the source's view rotation.
    transposedMatrix(orientationMatrix, viewMatrix);
    buildMode = other.buildMode;
    parameters = other.parameters;
    // As in the other constructor, the copied record must name this object's crystals, not those
    // of the source, which may be destroyed first.
    parameters.crystalA = crystalA;
    parameters.crystalB = crystalB;
    if (other.profile)
        profile = new InterfaceProfile(*other.profile);

    setOrientation(parameters.orientation, true);
    // A fresh build: edits of single atoms stay with the source.
    const bool whole = buildMode == 4;
    // The slab is not fitted to the view here, because the scale was taken over from the source.
    if (orientationUsable && prepareBuild(whole)) {
        if (whole)
            buildPenetrating();
        else
            buildStraightCut();
    }
}

// Frees what this class owns. selectedGrain only points at one of the two crystals, so it is not
// deleted.
TInterface::~TInterface()
{
    deleteDefinedUnitCell();
    delete profile;
    profile = nullptr;
    delete crystalA;
    crystalA = nullptr;
    delete crystalB;
    crystalB = nullptr;
}

TObject* TInterface::clone()
{
    return new TInterface(*this);
}

// --- records -------------------------------------------------------------------------------------

void TInterface::getOptions(InterfaceOptions& o) const
{
    // These are the interface's own crystals, not copies: whoever holds the record must not delete
    // them or use them after the interface is gone.
    o.crystalA = crystalA;
    o.crystalB = crystalB;
    o.translationA = translationA;
    o.translationB = translationB;
    o.proximityTop = proximityTop;
    o.proximityBottom = proximityBottom;
    o.rotationA = rotationA;
    o.rotationB = rotationB;
    o.rotationOfInterface = rotationOfInterface;
    o.depth = depth;
    o.depthA = depthA;
    o.depthB = depthB;
    o.commonDepth = static_cast<float>(commonDepth);
    o.blockHeight = blockHeight;
    o.topCrystalIsA = topCrystalIsA;
    o.fixedDepth = fixedDepth;
}

// Reads back only the adjustable values. The crystals, depthA, depthB, commonDepth and
// blockHeight, which getOptions also fills in, are ignored here.
void TInterface::setOptions(const InterfaceOptions& o)
{
    translationA = o.translationA;
    translationB = o.translationB;
    proximityTop = o.proximityTop;
    proximityBottom = o.proximityBottom;
    rotationOfInterface = o.rotationOfInterface;
    depth = o.depth;
    topCrystalIsA = o.topCrystalIsA;
    fixedDepth = o.fixedDepth;
    rotationA = o.rotationA;
    // The grain rotations are held twice, as members and in the orientation record. Both must
    // change together, or orientationDiffers would compare against outdated angles.
    parameters.orientation.rotationCrystalA = o.rotationA;
    rotationB = o.rotationB;
    parameters.orientation.rotationCrystalB = o.rotationB;
}

void TInterface::applyOptions()
{
    discardDefinedUnitCell();
    identityMatrix(orientationMatrix);
    identityMatrix(viewMatrix);
    layersRequested = true;
    if (orientationUsable && prepareBuild(penetrating)) {
        if (penetrating)
            buildPenetrating();
        else
            buildStraightCut();
    }
    // Runs even when the build was refused, and before the window's layer box is refilled.
    buildLayers();
    if (ownerWindow)
        ownerWindow->refillLayerBox();
}

void TInterface::applyDimensions(float width, float height, bool penetratingBuild)
{
    // The new values are written before the build because prepareBuild works from the members, so
    // the old ones are saved for a refusal. If W goes from 80 to 200 and the build is refused,
    // both blockWidth and the record return to 80. With an unusable orientation no build is tried
    // and the new values stay.
    const float oldWidth = blockWidth, oldHeight = blockHeight;
    const float oldRecordWidth = parameters.interfaceWidth, oldRecordHeight = parameters.interfaceHeight;
    const bool oldPenetrating = penetrating;
    blockWidth = width;
    blockHeight = height;
    parameters.interfaceWidth = width;
    parameters.interfaceHeight = height;
    penetrating = penetratingBuild;
    identityMatrix(orientationMatrix);
    identityMatrix(viewMatrix);
    if (orientationUsable && prepareBuild(penetrating)) {
        fitSlabToView(0.0f, 0.0f);
        if (penetrating)
            buildPenetrating();
        else
            buildStraightCut();
    } else if (orientationUsable) {
        // Refused: the atoms that stay keep the size they were built for.
        blockWidth = oldWidth;
        blockHeight = oldHeight;
        parameters.interfaceWidth = oldRecordWidth;
        parameters.interfaceHeight = oldRecordHeight;
        penetrating = oldPenetrating;
    }
    update();
}

bool TInterface::orientationDiffers(const InterfaceOrientation& o) const
{
    const InterfaceOrientation& s = parameters.orientation;
    if (o.specifyAsPlaneDirection != s.specifyAsPlaneDirection || o.interfaceIsRelativeToA != s.interfaceIsRelativeToA ||
        o.zoneAxisIsRelativeToA != s.zoneAxisIsRelativeToA || o.rotationAngle != s.rotationAngle ||
        o.drawPenetratingLattices != s.drawPenetratingLattices || o.rotationCrystalA != s.rotationCrystalA ||
        o.rotationCrystalB != s.rotationCrystalB)
        return true;
    if (!sameFirstThree(o.rotationAxis, s.rotationAxis) || !sameFirstThree(o.zoneAxis, s.zoneAxis) ||
        !sameFirstThree(o.interfacePlane, s.interfacePlane))
        return true;
    // The plane and direction pairs count only when the orientation is specified by them; the
    // first test has already made sure both records agree on that. A changed planeA in a record
    // that uses axis and angle is therefore no difference.
    if (o.specifyAsPlaneDirection &&
        (!sameFirstThree(o.planeA, s.planeA) || !sameFirstThree(o.planeB, s.planeB) ||
         !sameFirstThree(o.directionA, s.directionA) || !sameFirstThree(o.directionB, s.directionB)))
        return true;
    return false;
}

// Exact comparison: 80.0 and 80.001 differ. The build mode is not looked at, so a change of mode
// alone has to be noticed by the caller.
bool TInterface::dimensionsDiffer(float width, float height) const
{
    return blockWidth != width || blockHeight != height;
}

void TInterface::showInfoText(const char* text)
{
    // A null text is passed on as an empty line.
    outputLine(QString::fromUtf8(text ? text : ""));
}

void TInterface::outputLine(const QString& text)
{
    // The window gets the text as it is; only the log, opened first, needs the newline added.
    if (ownerWindow) {
        ownerWindow->showInfoText(text);
        return;
    }
    showLogWindow();
    logString(text + QLatin1Char('\n'));
}

void TInterface::discardDefinedUnitCell()
{
    deleteDefinedUnitCell();
    // Without this the tool would carry on in the middle of a cell that no longer exists.
    unitCellToolStep = 0;
}
