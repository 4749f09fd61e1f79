// The tools of an interface view: picking an atom or a free point, what each
// tool does at a press (which also picks the grain a drag will turn or
// move), the atom information, distance, angle and plane read-outs, adding
// atoms and moving the selected ones.

#include <QMouseEvent>
#include <QString>
#include <algorithm>
#include <cmath>

#include "model/annotations/measurements.h"
#include "model/annotations/unit_cell.h"
#include "core/numeric.h"
#include "core/log.h"
#include "core/object_list.h"
#include "core/user_interaction.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/diffraction/recip_lattice.h"
#include "model/interface/interface.h"

// Returns the index given by pickPoint and fills in the model position, the record and the screen
// position. With snap, a hit sets screen to point as it stands after the pick, while a miss leaves
// the cursor position. Without snap, screen comes from the record, limited to the int range. The
// callers hand in a copy of point, since it goes by reference.
int TInterface::pickAtomOrPoint(QPoint& point, Vector3& model, QPoint& screen, DisplayAtom& record, bool snap)
{
    screen = point;
    const int index = pickPoint(point, model, record, snap);
    if (snap && index >= 0)
        screen = point;
    else if (!snap)
        screen = QPoint(saturatingCast<int>(record.screenX), saturatingCast<int>(record.screenY));
    return index;
}

// --- presses ----------------------------------------------------------------------------------------

bool TInterface::mousePress(QMouseEvent* event, int tool)
{
    if (!event)
        return false;
    const QPoint point = event->position().toPoint();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Takes the owner of the atom under the cursor as the grain. An atom owned by neither crystal
    // still counts as a hit but leaves selectedGrain null, so a following grain drag moves neither
    // grain.
    auto pickGrain = [&]() {
        QPoint p = point;
        Vector3 model;
        QPoint screen;
        DisplayAtom record;
        const int index = pickAtomOrPoint(p, model, screen, record, true);
        if (index < 0)
            return false;
        selectedGrain = displayAtoms[index].owner == crystalA ? crystalA
                        : displayAtoms[index].owner == crystalB ? crystalB
                                                                : nullptr;
        dragOrigin = DoublePoint{panX + viewCentre.x, panY + viewCentre.y};
        return true;
    };
    auto patternGrain = [&]() {
        TCrystal* grain = nullptr;
        if (!patternHitAt(point, grain))
            return false;
        selectedGrain = grain;
        // fitView writes the same centre into both lattices, so the one of crystalA serves for a
        // hit on either grain.
        TRecipLattice* lattice = crystalA ? crystalA->reciprocalLattice : nullptr;
        dragOrigin = lattice ? DoublePoint{double(lattice->centreX), double(lattice->centreY)} : DoublePoint{};
        return true;
    };
    auto widgetCentreOrigin = [&]() {
        dragOrigin = DoublePoint{panX + double(viewportWidth() / 2), panY + double(viewportHeight() / 2)};
    };

    // A case that returns false does so before previousRotationVector is set; those that break,
    // and an unknown tool, reach the common end. latticeView limits what can be hit: 0 shows the
    // atoms, 1 the diffraction patterns, 2 both.
    switch (tool) {
    case 0: {
        bool handled = false;
        if (definedUnitCell && definedUnitCell->modelBox) {
            const bool inside = definedUnitCell->contains(point);
            // A press outside a selected cell deselects it and goes on to the grain pick. One
            // inside an unselected cell selects it and skips the pick, and one inside a selected
            // cell goes straight to the pick.
            if (definedUnitCell->isSelected() && !inside) {
                definedUnitCell->setSelected(false);
            } else if (!definedUnitCell->isSelected() && inside) {
                definedUnitCell->setSelected(true);
                update();
                handled = true;
            }
        }
        if (!handled) {
            selectedGrain = nullptr;
            if (latticeView == 0) {
                if (!pickGrain()) {
                    if (annotations)
                        if (TObject* annotation = annotations->objectAt(point))
                            annotation->setSelected(!annotation->isSelected());
                    return false;
                }
            } else if (latticeView == 1) {
                if (!patternGrain())
                    return false;
            } else if (latticeView == 2) {
                if (!pickGrain() && !patternGrain())
                    return false;
            }
        }
        break;
    }
    case 5:
        addAtomAt(point);
        break;
    case 8:
        // Cleared first, so that a failed pick or a Shift press does not leave the grain of an
        // earlier press to be dragged.
        selectedGrain = nullptr;
        if (latticeView == 1) {
            if (!patternGrain())
                return false;
        } else if (shift) {
            // Shift needs no atom under the cursor: the pivot is the middle of the viewport plus
            // the pan.
            widgetCentreOrigin();
        } else if (!pickGrain() && !(latticeView == 2 && patternGrain())) {
            return false;
        }
        break;
    case 14: {
        if (ownerWindow)
            ownerWindow->clearRemovedAtoms();
        // With Alt held, the loop works through the atoms under the cursor until findAtomAt
        // returns none. It relies on findAtomAt not returning a record again once its occupancy
        // has been negated.
        for (;;) {
            DoublePoint p{double(point.x()), double(point.y())};
            DisplayAtom* d = findAtomAt(p);
            if (!d)
                break;
            // The sign of the occupancy marks a removed atom: 0.5 becomes -0.5, which keeps the
            // amount while drawDisplayList skips the atom. Slab atom and record are negated
            // together to stay in step.
            AtomSite* atom = slabAtomOf(*d);
            if (atom)
                atom->occupancy = -atom->occupancy;
            d->atom.occupancy = -d->atom.occupancy;
            if (atom && ownerWindow)
                ownerWindow->addRemovedAtom(*atom);
            if (!alt)
                break;
        }
        break;
    }
    case 16: {
        if (annotations)
            annotations->deselectAll();
        QPoint p = point;
        Vector3 model;
        QPoint screen;
        DisplayAtom record;
        const int index = pickAtomOrPoint(p, model, screen, record, true);
        if (index < 0)
            return false;
        const std::optional<QColor> chosen =
            userInteraction().getColor(record.atom.color.toQColor(), QStringLiteral("Select Color"));
        if (chosen) {
            const ColorRGB color = toColorRGB(*chosen);
            DisplayAtom& hit = displayAtoms[index];
            hit.atom.color = color;
            if (AtomSite* atom = slabAtomOf(hit))
                atom->color = color;
            auto* grain = hit.owner == crystalA ? crystalA : hit.owner == crystalB ? crystalB : nullptr;
            // Shift carries the colour to the atoms of this grain that match in both atomic number
            // and type index: first the basis atoms, then the display records with their slab
            // atoms.
            if (shift && grain) {
                const int16_t element = hit.atom.atomicNumber;
                const int32_t type = hit.atom.typeIndex;
                for (int b = 0; grain->basisAtoms && b < grain->basisAtomCount; ++b) {
                    AtomSite& basis = grain->basisAtoms[b];
                    if (basis.typeIndex == type && basis.atomicNumber == element)
                        basis.color = color;
                }
                grain->refreshAtomProperties();
                for (int i = 0; i < displayCount; ++i) {
                    DisplayAtom& d = displayAtoms[i];
                    if (d.owner != grain || d.atom.atomicNumber != element || d.atom.typeIndex != type)
                        continue;
                    d.atom.color = color;
                    if (AtomSite* atom = slabAtomOf(d))
                        atom->color = color;
                }
                update();
            }
        }
        break;
    }
    default:
        break;
    }
    // Start vector, from dragOrigin to the press, for the angle that a drag sweeps. With
    // dragOrigin at (200, 150) and a press at (260, 150) it is (60, 0).
    previousRotationVector = Vector4(point.x() - dragOrigin.x, point.y() - dragOrigin.y, 0.0, 0.0);
    return true;
}

// --- read-outs ----------------------------------------------------------------------------------------

void TInterface::showAtomInfo(const QPoint& point, bool openDialog)
{
    bool cleared = false;
    DisplayAtom* d = atomInfoPick(point, PickMark::kRecordAndAtoms, cleared);
    if (cleared)
        outputLine(QString());
    if (!d)
        return;
    AtomSite* atom = slabAtomOf(*d);
    const AtomSite& a = atom ? *atom : d->atom;
    outputLine(toolLine("%s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f\n", atomLabel(a).constData(),
                        double(float(a.x)), double(float(a.y)), double(float(a.z)), a.B, a.occupancy));
    if (!openDialog)
        return;

    AtomSite copy = a;
    SlabViews* views = slabViews();
    if (views && views->editAtom(copy, dialogParent(), QStringLiteral("Interface Atom Info"),
                                 QStringLiteral("Interface Coordinates [Å]"))) {
        // The style is replaced just when the element changes, so after an edit of position or
        // occupancy alone the atom keeps a colour chosen with the colour tool.
        if (copy.atomicNumber != a.atomicNumber) {
            copy.applyElementStyle();
            for (AtomSite* target : {atom, &d->atom}) {
                if (!target)
                    continue;
                target->radius = copy.radius;
                target->color = copy.color;
                target->symbol = copy.symbol;
                target->atomicNumber = copy.atomicNumber;
            }
        }
        for (AtomSite* target : {atom, &d->atom}) {
            if (!target)
                continue;
            target->x = copy.x;
            target->y = copy.y;
            target->z = copy.z;
            target->B = copy.B;
            target->displacementGiven = copy.displacementGiven;
            target->occupancy = copy.occupancy;
        }
        d->viewX = copy.x;
        d->viewY = copy.y;
        d->viewZ = copy.z;
        projectRecord(*d, viewportHeight());
    }
    // Done whether or not the dialog was accepted, and before reprojectAtoms, which sorts the
    // display list and may leave d pointing at another atom.
    setRecordState(*d, kAtomNormal);
    currentAtom = nullptr;
    reprojectAtoms();
    updateLayerRanges();
}

// Builds the pick for the distance and angle tools. A free point needs no atom and takes the
// screen position of the unsnapped pick as its click. Otherwise pick.record is what findAtomAt
// returns, null on a miss, and the callers test it before going on.
TSlabModel::ToolPick TInterface::measuringPick(const QPoint& point, bool freePoint)
{
    ToolPick pick;
    if (freePoint) {
        QPoint p = point;
        Vector3 model;
        QPoint screen;
        pickAtomOrPoint(p, model, screen, pick.atom, false);
        pick.click = DoublePoint{double(screen.x()), double(screen.y())};
        return pick;
    }
    DoublePoint p{double(point.x()), double(point.y())};
    pick.record = findAtomAt(p);
    if (pick.record) {
        pick.atom = *pick.record;
        pick.click = p;
    }
    return pick;
}

// Ignored in view 1, where the atoms are not drawn. When an atom is required and none is hit, the
// tool is not advanced, so a stray click does not count as a point.
void TInterface::measureDistance(const QPoint& point, bool freePoints)
{
    if (latticeView == 1)
        return;
    const ToolPick pick = measuringPick(point, freePoints);
    if (freePoints || pick.record)
        distanceToolPick(pick, PickMark::kRecordAndAtoms);
}

void TInterface::measureAngle(const QPoint& point, bool freePoints)
{
    if (latticeView == 1)
        return;
    const ToolPick pick = measuringPick(point, freePoints);
    if (freePoints || pick.record)
        angleToolPick(pick, PickMark::kRecordAndAtoms);
}

// Needs two atoms, picked in separate calls, and prints the indices and spacing of the plane
// through them. The second argument goes unused: a free point has no grain whose cell could index
// the plane.
void TInterface::measurePlane(const QPoint& point, bool)
{
    if (latticeView == 1)
        return;
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    if (!d)
        return;
    // Both atoms must belong to one grain: the plane is indexed in its cell.
    if (planeToolStage != 0 && d->owner != firstPickedAtom.owner) {
        showMessage(QStringLiteral("The two atoms belong to different grains"));
        return;
    }
    if (!planeToolPick(*d, p, PickMark::kRecordAndAtoms))
        return;

    TCrystal* grain = d->owner == crystalA ? crystalA : d->owner == crystalB ? crystalB : nullptr;
    if (!grain)
        return;
    // The plane holding the line between the atoms and the viewing direction.
    const float dx = float(secondPickedAtom.atom.x - firstPickedAtom.atom.x);
    const float dy = float(secondPickedAtom.atom.y - firstPickedAtom.atom.y);
    Vector4 t;
    // (-dy, dx, 0) is the normal of the plane: for dx 3 and dy 1 it is (-1, 3, 0), at right angles
    // to the line because -1*3 + 3*1 = 0. The matrix of the grain that owns the atoms brings it to
    // that grain's axes.
    transformVector(t, grain == crystalA ? rangeMatrixA : rangeMatrixB, Vector4(-dy, dx, 0.0, 0.0));
    Vector3 direction(t.x, t.y, t.z);
    toIntegerIndices(direction, 20);
    // The metric tensor turns a direction [uvw] into the indices (hkl) of the plane at right
    // angles to it. In a cubic cell the two agree, so [110] gives (110); in other cells they can
    // differ.
    Matrix4 metricT;
    transposedMatrix(grain->metricTensor, metricT);
    Vector4 h;
    transformVector(h, metricT, Vector4(direction.x, direction.y, direction.z, 0.0));
    Vector3 plane(h.x, h.y, h.z);
    toIntegerIndices(plane, 20);
    // The spacing is the inverse length of the reciprocal vector: in a cubic cell of 4 Å, (200)
    // has length 0.5 and spacing 2 Å.
    const double spacing = 1.0 / grain->reciprocalVectorLength(Vector4(plane.x, plane.y, plane.z, 0.0));
    outputLine(
        QString::asprintf("Plane: (%.0f,%.0f,%.0f)\td-spac.: %.2f \u00c5\n", plane.x, plane.y, plane.z, spacing));
    finishPlaneMeasurement(plane, spacing);
}

// --- atom edits ------------------------------------------------------------------------------------------

void TInterface::addAtomAt(const QPoint& point)
{
    QPoint p = point;
    Vector3 model;
    QPoint screen;
    DisplayAtom record;
    pickAtomOrPoint(p, model, screen, record, false);
    // Both states are set, because reprojectAtoms copies the state of the slab atom over the one
    // in the record.
    record.atom.state = kAtomSelected;
    record.state = kAtomSelected;
    // Full arrays grow; only when they cannot does the atom wait among the
    // pasted atoms until it is merged.
    if (appendSlabAtom(record.atom, record)) {
        reprojectAtoms();
        updateLayerRanges();
        return;
    }
    if (!pastedAtoms)
        listCreate(&pastedAtoms);
    pastedAtoms->append(new AtomSite(record.atom));
    createPastedDisplayAtoms();
    setUpPastedDisplayAtoms();
    placePastedAtoms();
    projectPastedAtoms();
}

// Shifts the selected atoms by a step in slab coordinates. selectedIndices is just a quick test
// for an empty selection; the state of the slab atom decides whether it moves. The view fields
// first receive plain slab coordinates, which reprojectAtoms then replaces with those of the
// current view.
void TInterface::moveSelectedAtoms(double dx, double dy, double dz)
{
    if (selectedIndices.isEmpty())
        return;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& d = displayAtoms[i];
        AtomSite* atom = slabAtomOf(d);
        if (!atom || atom->state != kAtomSelected)
            continue;
        atom->x += dx;
        atom->y += dy;
        atom->z += dz;
        d.atom.x = atom->x;
        d.atom.y = atom->y;
        d.atom.z = atom->z;
        d.viewX = atom->x;
        d.viewY = atom->y;
        d.viewZ = atom->z;
    }
    reprojectAtoms();
}
