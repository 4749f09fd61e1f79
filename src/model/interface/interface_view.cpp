// The view of an interface: projection, zoom, fit, rotations of the view
// and the drags that turn or move one grain (which rebuild the bicrystal),
// and the 2-D drawing.

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/drawing.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/interface/interface.h"
#include "model/nano/coordination_shape.h"

// --- projection ------------------------------------------------------------------------------------

void TInterface::reprojectAtoms()
{
    // The slab atoms hold the valid state and position, and the records take both from them here.
    // A record with no slab atom keeps its old view position.
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        const AtomSite* atom = slabAtomOf(d);
        if (!atom)
            continue;
        d.state = atom->state;
        d.atom.state = atom->state;
        const Vector3 view = slabToView(atom->x, atom->y, atom->z);
        d.viewX = view.x;
        d.viewY = view.y;
        d.viewZ = view.z;
    }
    // The depth order follows from the view coordinates just computed, so the sort must come after
    // the loop.
    sortDisplayListByDepth();
    projectAtoms();
    if (pastedAtomCount() > 0)
        placePastedAtoms();
}

void TInterface::projectAtoms()
{
    projectDisplayRecords();
    update();
}

void TInterface::scaleBy(double factor)
{
    zoomAboutViewCentre(factor);
    reprojectAtoms();
}

// Also centres the diffraction patterns: a view of 800 by 600 puts both at (400, 300). A zero
// width or height leaves the pattern centres alone. mousePress takes its pivot for pattern drags
// from this centre.
void TInterface::fitView(float width, float height)
{
    fitSlabToView(width, height);
    if (width != 0.0f && height != 0.0f) {
        for (TCrystal* grain : {crystalA, crystalB}) {
            if (grain && grain->reciprocalLattice) {
                grain->reciprocalLattice->centreX = saturatingCast<int32_t>(width / 2.0f);
                grain->reciprocalLattice->centreY = saturatingCast<int32_t>(height / 2.0f);
            }
        }
    }
}

void TInterface::resetView()
{
    identityMatrix(orientationMatrix);
    identityMatrix(viewMatrix);
    if (crystalA)
        identityMatrix(crystalA->orientationMatrix);
    if (crystalB)
        identityMatrix(crystalB->orientationMatrix);
    // The grain's own turn outlives the reset: the identity matrix set above gives way to a z
    // rotation with the sign reversed.
    if (crystalA && rotationA != 0.0f)
        zRotationMatrix(crystalA->orientationMatrix, -rotationA);
    if (crystalB && rotationB != 0.0f)
        zRotationMatrix(crystalB->orientationMatrix, -rotationB);
    reprojectAtoms();
    sortDisplayListByDepth();
}

// --- rotations of the view ---------------------------------------------------------------------------

namespace {

Matrix4 transposed(const Matrix4& m)
{
    Matrix4 t;
    transposedMatrix(m, t);
    return t;
}

float radiansOf(double degrees)
{
    return static_cast<float>(degrees * gPi / 180.0);
}

// The angle (degrees) swept from u to v: positive when (u x v).z < 0. Zero
// for a vector of no length; the sine is clamped to 1.
double sweptAngle(const Vector4& u, const Vector4& v)
{
    const double lu = vectorLength(u), lv = vectorLength(v);
    if (!(lu > 0.0) || !(lv > 0.0))
        return 0.0;
    // The length of u x v is |u||v| times the sine of the angle. From (1, 0) to (0, 1) w.z is 1,
    // so the result is -90. The arc sine ends at 90 degrees, which suits the small steps of a
    // drag; a sweep of 120 would read as 60.
    const Vector4 w = cross(u, v);
    const double ratio = std::min(1.0, vectorLength(w) / (lu * lv));
    const double angle = std::asin(ratio) * 180.0 / gPi;
    return w.z < 0.0 ? angle : -angle;
}

} // namespace

// viewMatrix has to stay the transpose of orientationMatrix, which for a rotation is its inverse,
// and both grains take the orientation of the view. These change together before reprojectAtoms
// runs.
void TInterface::rotateAboutAxis(const Vector4& axis, double degrees)
{
    rotateOrientationAboutAxis(axis, radiansOf(degrees));
    transposedMatrix(orientationMatrix, viewMatrix);
    if (crystalA)
        crystalA->orientationMatrix = orientationMatrix;
    if (crystalB)
        crystalB->orientationMatrix = orientationMatrix;
    reprojectAtoms();
}

void TInterface::rotateAboutCoordinateAxis(double degrees, int axis)
{
    rotateOrientationAboutCoordinateAxis(axis, radiansOf(degrees));
    // The next swept angle then starts from the present cursor vector and does not count movement
    // already used for this turn.
    previousRotationVector = rotationVector;
    transposedMatrix(orientationMatrix, viewMatrix);
    if (crystalA)
        crystalA->orientationMatrix = orientationMatrix;
    if (crystalB)
        crystalB->orientationMatrix = orientationMatrix;
    reprojectAtoms();
}

void TInterface::rotateByDrag(int dx, int dy, bool shift)
{
    if (latticeView == 1)
        return;
    // Shift turns the view about axis 2 by the angle swept around dragOrigin since the last step.
    // The end vector is stored before the turn, so each part of the path counts once.
    if (shift) {
        const double angle = sweptAngle(previousRotationVector, rotationVector);
        previousRotationVector = rotationVector;
        if (angle != 0.0)
            rotateAboutCoordinateAxis(angle, 2);
        return;
    }
    // Each pixel is worth 0.75 degrees, so 40 pixels sideways turn the view by 30 degrees about
    // axis 1. Turns about different axes do not commute, so swapping the two steps would change
    // the result.
    if (dx != 0)
        rotateAboutCoordinateAxis(dx * 0.75, 1);
    if (dy != 0)
        rotateAboutCoordinateAxis(dy * 0.75, 0);
}

// --- grain drags ----------------------------------------------------------------------------------------

void TInterface::rebuildKeepingView(bool refreshLayers)
{
    // The layer and the orientation are saved before the build and put back after it, so that a
    // grain drag does not disturb the view. The restoring part runs even when no build was
    // possible.
    const int16_t layer = currentLayer;
    const Matrix4 rotation = orientationMatrix;
    if (refreshLayers)
        layersRequested = true;
    if (orientationUsable && prepareBuild(true)) {
        if (buildMode == 4)
            buildPenetrating();
        else
            buildStraightCut();
    }
    orientationMatrix = rotation;
    transposedMatrix(orientationMatrix, viewMatrix);
    reprojectAtoms();
    // The saved layer is kept if the new slab still has it. With layer 5 and a layerCount of 4 it
    // becomes -1, which drawDisplayList takes as no layer.
    currentLayer = layer >= 0 && layer < layerCount ? layer : static_cast<int16_t>(-1);
    parameters.orientation.rotationCrystalA = rotationA;
    parameters.orientation.rotationCrystalB = rotationB;
}

void TInterface::rotateGrainByDrag()
{
    const double angle = sweptAngle(previousRotationVector, rotationVector);
    previousRotationVector = rotationVector;
    discardDefinedUnitCell();
    // Cuts off whole turns but keeps the sign, so the result stays between -360 and 360: 350 + 20
    // gives 10, and -350 - 20 gives -10.
    auto turned = [angle](float rotation) {
        const float e = static_cast<float>(rotation + angle);
        return e - static_cast<float>(static_cast<int>(e / 360.0f)) * 360.0f;
    };
    // The test for null matters: without it, no selected grain would equal a missing crystalA.
    if (selectedGrain && selectedGrain == crystalA)
        rotationA = turned(rotationA);
    else if (selectedGrain && selectedGrain == crystalB)
        rotationB = turned(rotationB);
    rebuildKeepingView(false);
    update();
}

void TInterface::translateGrainByDrag(float dx, float dy)
{
    discardDefinedUnitCell();
    // Dividing by zoom turns pixels into model lengths, and the transposed orientation takes the
    // step from the view back to the slab axes. With no view rotation and zoom 20, a drag of (40,
    // 10) gives (2, 0.5, 0), of which just the 2 along x is applied.
    const Vector4 d(dx / zoom, dy / zoom, 0.0, 0.0);
    Vector4 step;
    transformVector(step, transposed(orientationMatrix), d);
    // Only the largest component moves the grain.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (std::fabs(step[k]) > std::fabs(step[axis]))
            axis = k;
    Vector4 along;
    along[axis] = step[axis];
    if (selectedGrain && selectedGrain == crystalA)
        translationA = translationA + along;
    else if (selectedGrain && selectedGrain == crystalB)
        translationB = translationB + along;
    // Unlike a turn, a shift asks for new layers, since a step along z changes the depths of the
    // atoms.
    rebuildKeepingView(true);
    update();
}

// crystalA is tested first and wins where reflections overlap. On a miss grain keeps the value it
// came with.
bool TInterface::patternHitAt(const QPoint& point, TCrystal*& grain)
{
    for (TCrystal* crystal : {crystalA, crystalB}) {
        TRecipLattice* lattice = crystal ? crystal->reciprocalLattice : nullptr;
        if (lattice && lattice->findReflectionAt(point)) {
            grain = crystal;
            return true;
        }
    }
    return false;
}

void TInterface::dragAt(const QPoint& point, float dx, float dy)
{
    if (latticeView == 1 || latticeView == 2) {
        for (TCrystal* crystal : {crystalA, crystalB}) {
            TRecipLattice* lattice = crystal ? crystal->reciprocalLattice : nullptr;
            const Reflection* r = lattice ? lattice->findReflectionAt(point) : nullptr;
            // A reflection with g = 0 has no length to divide by, so the search goes on with the
            // other crystal.
            if (!r || !(r->gSquared > 0.0f))
                continue;
            const double ddx = point.x() - lattice->centreX, ddy = point.y() - lattice->centreY;
            // Scales the pattern so that the reflection follows the cursor: pixels from the centre
            // divided by |g|. An offset of (72, 96) is 120 pixels, and with gSquared 0.25 the
            // length is 120 / 0.5 = 240. Both lattices receive it, which keeps the two patterns at
            // one scale.
            const float length = static_cast<float>(std::sqrt((ddx * ddx + ddy * ddy) / r->gSquared));
            for (TCrystal* other : {crystalA, crystalB})
                if (other && other->reciprocalLattice)
                    other->reciprocalLattice->cameraLength = length;
            return;
        }
        if (latticeView == 1)
            return;
    }
    QPoint p = point;
    Vector3 model;
    QPoint screen;
    DisplayAtom record;
    if (pickAtomOrPoint(p, model, screen, record, true) >= 0) {
        panX += dx;
        panY += dy;
    }
}

// --- drawing -----------------------------------------------------------------------------------------------

void TInterface::draw(QPainter* painter)
{
    if (!painter)
        return;
    painter->setRenderHint(QPainter::Antialiasing, true);
    auto drawPatterns = [&]() {
        if (crystalA && showCrystalA && crystalA->reciprocalLattice)
            crystalA->reciprocalLattice->draw(painter);
        if (crystalB && showCrystalB && crystalB->reciprocalLattice)
            crystalB->reciprocalLattice->draw(painter);
    };
    switch (latticeView) {
    case 0:
        drawDisplayList(painter);
        drawPastedAtoms(painter);
        break;
    case 1:
        // Returns at once, so the profile, the unit cell and the annotations are drawn just in the
        // views that show atoms.
        drawPatterns();
        return;
    case 2:
        drawDisplayList(painter);
        drawPastedAtoms(painter);
        drawPatterns();
        break;
    default:
        return;
    }
    if (profile)
        profile->draw(painter, *this);
    if (definedUnitCell)
        drawDefinedUnitCell(painter);
    drawAnnotations(painter);
}

void TInterface::drawDisplayList(QPainter* painter)
{
    if (displayCount <= 0 || !displayAtoms || !painter)
        return;
    const bool wireFrame = displayStyle == 1;
    const bool bonds = showBonds || wireFrame;
    if (bonds)
        createDefaultBondRules();
    viewHeight = static_cast<int16_t>(viewRect.height());
    viewWidth = static_cast<int16_t>(viewRect.width());
    const bool haveRules = listCount(&bondRules) > 0;
    const LayerRange* layer = currentLayer != -1 ? layerAt(currentLayer) : nullptr;

    // The records are in the depth order left by reprojectAtoms, and what is drawn later covers
    // what was drawn before.
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        if ((d.owner == crystalA && !showCrystalA) || (d.owner == crystalB && !showCrystalB))
            continue;
        const AtomSite* atom = slabAtomOf(d);
        if (!atom)
            continue;
        if (atom->state == kAtomRemoved || (atom->state == kAtomHidden && !showPolyhedra))
            continue;
        // With a layer chosen, negative occupancy is ruled out first. An atom beyond the depth
        // range gets at most an outline; one exactly on a limit counts as inside. Inside the
        // layer, as without one, occupancy must be positive.
        if (layer) {
            if (d.atom.occupancy < 0.0)
                continue;
            if (atom->z < layer->minimumDepth || atom->z > layer->maximumDepth) {
                if (outlineAtomsNotInLayer && d.atom.occupancy > 0.0 && !wireFrame)
                    drawAtomOutline(painter, &d);
                continue;
            }
            if (!(atom->occupancy > 0.0))
                continue;
        } else if (!(d.atom.occupancy > 0.0)) {
            continue;
        }
        TCoordinationShape* shape = layer ? atom->shape : d.atom.shape;
        if (bonds) {
            if (haveRules)
                drawAtomBonds(painter, d.atom.atomicNumber, i);
            // A wire frame ends here with the bonds and any shown polyhedron, so no disc is drawn.
            // Otherwise the disc follows the bonds and covers their ends.
            if (wireFrame) {
                if (showPolyhedra && shape && shape->shown) {
                    shape->setCenter(float(d.viewX), float(d.viewY), float(d.viewZ));
                    shape->draw(painter);
                }
                continue;
            }
        }
        drawAtomDisc(painter, &d);
    }
}
