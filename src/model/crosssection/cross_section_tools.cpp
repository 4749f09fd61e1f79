// The tools of a cross-section view: what each tool does at a press, the
// atom information, distance, angle and plane read-outs, line connectors,
// and the section's side of the unit cell defined by three clicks (the
// clicks themselves are the slab model's, slab_defined_cell.cpp).

#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "model/annotations/line_connect.h"
#include "model/annotations/measurements.h"
#include "model/annotations/unit_cell.h"
#include "core/drawing.h"
#include "core/log.h"
#include "core/printed_numbers.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "core/tool_state.h"
#include "core/user_interaction.h"
#include "model/crosssection/cross_section.h"
#include "model/crosssection/slab_views.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/lattice_translations.h"
#include "model/diffraction/recip_lattice.h"

// --- presses -------------------------------------------------------------------------------

bool TCrossSection::mousePress(QMouseEvent* event, int tool)
{
    if (!event)
        return false;
    const QPoint point = event->position().toPoint();
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // The lambda works on a copy because pickPoint takes its point by reference, while the tests
    // around it still need the press itself. Just the index is used; the slab position and the
    // picked copy are dropped.
    auto atomUnder = [&]() {
        QPoint p = point;
        Vector3 slab;
        DisplayAtom picked;
        return pickPoint(p, slab, picked, true) >= 0;
    };
    switch (tool) {
    case 0: {
        // A press inside an unselected cell selects it and goes no further. A press outside a
        // selected cell deselects it and falls through, so the same press can still pick a
        // reflection, an atom or an annotation.
        if (definedUnitCell && definedUnitCell->modelBox) {
            const bool inside = definedUnitCell->contains(point);
            if (definedUnitCell->isSelected() && !inside) {
                definedUnitCell->setSelected(false);
            } else if (!definedUnitCell->isSelected() && inside) {
                definedUnitCell->setSelected(true);
                update();
                return false;
            }
        }
        // In these two views the press never gets to the annotations below: view 1 tests
        // reflections alone, view 2 tries the atoms when no reflection is hit.
        if (latticeView == 1 || latticeView == 2) {
            if (reflectionUnder(point))
                return true;
            return latticeView == 2 && atomUnder();
        }
        if (atomUnder())
            return true;
        // The first annotation in list order that contains the point is toggled, and the break
        // keeps an overlapping one from changing with it. The result stays false even then.
        for (int i = 0; annotations && i < annotations->count; ++i) {
            TObject* annotation = annotations->objectAtIndex(i);
            if (annotation && annotation->contains(point)) {
                annotation->setSelected(!annotation->isSelected());
                break;
            }
        }
        return false;
    }
    case 5:
        addAtomAt(point);
        return true;
    case 6:
        return true;
    case 8:
        // View 2 tries a reflection before an atom, view 1 a reflection alone, and any other view
        // goes straight to the atoms.
        if ((latticeView == 1 || latticeView == 2) && reflectionUnder(point))
            return true;
        if (latticeView == 1)
            return false;
        return atomUnder();
    case 14:
        deleteAtomsAt(point, alt);
        return true;
    case 16:
        return pickColorAt(point, shift);
    default:
        return false;
    }
}

void TCrossSection::deleteAtomsAt(const QPoint& point, bool all)
{
    // Emptied before the search, so the window's list holds just the atoms of this press, and none
    // when the press hits nothing.
    if (ownerWindow)
        ownerWindow->clearRemovedAtoms();
    // With all set, the loop ends only when findAtomAt returns null, so it depends on a record
    // marked kAtomRemoved no longer being found. Otherwise one atom is taken per press.
    for (;;) {
        DoublePoint p{double(point.x()), double(point.y())};
        DisplayAtom* d = findAtomAt(p);
        if (!d)
            break;
        // Removal flips the sign and so keeps the value: 0.5 becomes -0.5, and flipping it again
        // gives 0.5 back. Code that sums or draws atoms must therefore test for occupancy above
        // zero.
        d->atom.occupancy = -d->atom.occupancy;
        // The display record holds its own copy of the atom, so the slab's atom has to be changed
        // too. Without a slab atom just the record is marked, and nothing goes to the window's
        // list.
        AtomSite* atom = cellAtomAt(d->cellAtomIndex);
        if (atom)
            atom->occupancy = -atom->occupancy;
        d->setState(kAtomRemoved);
        // Handed over after the sign flip, so the window receives the atom with its negative
        // occupancy.
        if (atom && ownerWindow)
            ownerWindow->addRemovedAtom(*atom);
        if (!all)
            break;
    }
}

bool TCrossSection::pickColorAt(const QPoint& point, bool shift)
{
    QPoint p = point;
    Vector3 slab;
    DisplayAtom picked;
    const int index = pickPoint(p, slab, picked, true);
    if (index < 0)
        return false;
    const std::optional<QColor> chosen =
        userInteraction().getColor(picked.atom.color.toQColor(), QStringLiteral("Select Color"));
    // A cancelled dialog still returns true, because the press did hit an atom; false means that
    // there was none under it.
    if (!chosen)
        return true;
    const ColorRGB color = toColorRGB(*chosen);
    // picked is a copy, so the colour has to go to the record itself, reached through the index.
    DisplayAtom& hit = displayAtoms[index];
    const int16_t element = hit.atom.atomicNumber;
    const int32_t type = hit.atom.typeIndex;
    hit.setColor(color);
    if (shift) {
        // Both the element and the type must agree, so atoms of the same element but another
        // typeIndex keep their colour.
        for (int i = 0; i < displayCount; ++i) {
            DisplayAtom& d = displayAtoms[i];
            if (d.atom.atomicNumber == element && d.atom.typeIndex == type)
                d.setColor(color);
        }
        if (SlabViews* views = slabViews())
            views->updateSiteBrowser(*this);
    }
    updateView();
    return true;
}

// --- read-outs -------------------------------------------------------------------------------------

void TCrossSection::showAtomInfo(const QPoint& point, bool alt)
{
    bool cleared = false;
    // Null comes back both for a press on empty space and for a second press on the selected atom.
    // cleared tells them apart, and the old read-out is emptied in the second case alone.
    DisplayAtom* d = atomInfoPick(point, PickMark::kRecord, cleared);
    if (cleared) {
        if (ownerWindow) {
            ownerWindow->showInfoText(QString());
        } else {
            showLogWindow();
            logText("");
        }
    }
    if (!d)
        return;
    const AtomSite* slabAtom = cellAtomAt(d->cellAtomIndex);
    const AtomSite& a = slabAtom ? *slabAtom : d->atom;
    // The temporary byte array behind constData() lives until the whole statement ends, so the
    // pointer is still good while the line is formatted.
    outputLine(toolLine("%s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f\n", atomLabel(a).constData(),
                        a.x, a.y, a.z, a.B, a.occupancy));
    // Without alt the atom stays selected and current, which is what lets the next press on it
    // clear the read-out.
    if (!alt)
        return;

    // Remembered before the dialog, which edits the record's atom in place. The element's style is
    // applied only if the element changed, so moving an atom keeps its present look.
    const int16_t element = d->atom.atomicNumber;
    SlabViews* views = slabViews();
    if (views && views->editAtom(d->atom, dialogParent(), QStringLiteral("Cross Section Atom Info"),
                                 QStringLiteral("Cross Section Coordinates [Å]"))) {
        d->viewX = d->atom.x;
        d->viewY = d->atom.y;
        d->viewZ = d->atom.z;
        if (d->atom.atomicNumber != element)
            d->atom.applyElementStyle();
        // Written back after the style, so that the slab's atom and the display record end up the
        // same in every field.
        if (AtomSite* atom = cellAtomAt(d->cellAtomIndex))
            *atom = d->atom;
        projectRecord(*d, viewportHeight());
    }
    // Reached after a cancelled dialog as well: an alt press never leaves the atom selected.
    d->setState(kAtomNormal);
    currentAtom = nullptr;
}

void TCrossSection::measureDistance(const QPoint& point, bool)
{
    DoublePoint p{double(point.x()), double(point.y())};
    // A press that hits no atom leaves the tool's stage alone, so a distance already begun goes on
    // waiting for its second atom.
    if (DisplayAtom* d = findAtomAt(p))
        distanceToolPick({*d, p, d}, PickMark::kRecord);
}

void TCrossSection::measureAngle(const QPoint& point, bool)
{
    DoublePoint p{double(point.x()), double(point.y())};
    if (DisplayAtom* d = findAtomAt(p))
        angleToolPick({*d, p, d}, PickMark::kRecord);
}

void TCrossSection::measurePlane(const QPoint& point, bool)
{
    if (latticeView == 1)
        return;
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    // planeToolPick is false after the first atom and true after the second. From here on,
    // firstPickedAtom and secondPickedAtom both belong to this measurement.
    if (!d || !planeToolPick(*d, p, PickMark::kRecord))
        return;
    if (!crystal)
        return;
    // The plane holds the line through both atoms and the viewing direction.
    const float dx = static_cast<float>(secondPickedAtom.atom.x - firstPickedAtom.atom.x);
    const float dy = static_cast<float>(secondPickedAtom.atom.y - firstPickedAtom.atom.y);
    Vector4 u;
    // (-dy, dx) is the line between the atoms turned by 90 degrees in the picture, hence the
    // plane's normal: an offset of (3, 1) gives (-1, 3). The zero w keeps it a direction, free of
    // any translation.
    transformVector(u, slabToFractional, Vector4(-dy, dx, 0.0, 0.0));
    Vector3 direction(u.x, u.y, u.z);
    toIntegerIndices(direction, 20);
    Vector4 hkl;
    // The metric tensor turns a direct-lattice direction into the indices of the plane normal to
    // it. In a cubic cell of edge a it multiplies [1 1 0] by a squared, and the reduction to whole
    // indices brings that back to (1 1 0).
    transformVector(hkl, crystal->metricTensor, Vector4(direction.x, direction.y, direction.z, 0.0));
    Vector3 plane(hkl.x, hkl.y, hkl.z);
    toIntegerIndices(plane, 20);
    // The spacing is the inverse of the reciprocal vector's length: for a cubic edge of 4 the
    // plane (2 0 0) has length 0.5 and so a spacing of 2.
    const double spacing = 1.0 / crystal->reciprocalVectorLength(Vector4(plane.x, plane.y, plane.z, 0.0));
    outputLine(QString::asprintf("Plane: \n(%.0f,%.0f,%.0f)\nd-spac.: \n%.2f", plane.x, plane.y, plane.z, spacing) +
               QStringLiteral("\u00c5\n"));
    finishPlaneMeasurement(plane, spacing);
}

// --- the defined unit cell -----------------------------------------------------------------------

void TCrossSection::defineUnitCell(const QPoint& point, bool alt, bool shift)
{
    // The state goes in by reference, and unitCellClick advances it: 0 for the origin, 1 for
    // corner A, 2 for corner B, then back to 0.
    unitCellClick(point, alt, shift, unitCellClickState);
}

// An empty string means that the depth is acceptable, or that there is no crystal to test against.
// Otherwise the text is the reason to show, and unitCellClick refuses the origin.
QString TCrossSection::depthRepeatProblem()
{
    if (!crystal)
        return QString();
    // c runs along the view, one slab depth long: it must move the crystal
    // onto itself as the edges A and B must.
    const double depth = blockDepth();
    Vector4 f;
    transformVector(f, slabToFractional, Vector4(0.0, 0.0, depth, 0.0));
    if (latticeTranslation(*crystal, Vector3(f.x, f.y, f.z)).isTranslation)
        return QString();
    // Two causes need different advice. With no lattice vector along the view, no depth can
    // repeat; with one, the depth is merely not a multiple of it, as 10 is 2.6 repeats of 3.84.
    bool lattice = false;
    const Vector4 indices(parameters.zoneAxisH, parameters.zoneAxisK, parameters.zoneAxisL, 0.0);
    crossSectionViewDirection(*crystal, indices, parameters.viewDirectionHKL, &lattice);
    if (!lattice)
        return QString::asprintf("Unit Cell edge C is no lattice translation: the viewing direction, the normal of "
                                 "the plane (%d %d %d), is along no lattice vector of the crystal, so the slab has "
                                 "no repeat in depth. Cut the cross-section along a zone axis to define a cell.",
                                 roundToInt(indices.x), roundToInt(indices.y), roundToInt(indices.z));
    const double repeat = crossSectionRepeat(*crystal, indices, parameters.viewDirectionHKL);
    return QString::asprintf("Unit Cell edge C is no lattice translation: the slab is %.3f \u00c5 deep, which is no "
                             "whole number of repeats (%.3f \u00c5) of the zone. Build the cross-section whole "
                             "repeats deep to define a cell.",
                             depth, repeat);
}

bool TCrossSection::grainToSlab(const TCrystalObject*, Matrix4& affine) const
{
    if (!crystal)
        return false;
    // Every lattice position f stands at slabToFractional^-1 f plus the
    // lattice offset.
    invertMatrix(slabToFractional, affine);
    // Has to follow the inversion, which fills the whole matrix. The last column then carries the
    // offset, so the fraction (0, 0, 0) lands on latticeOffset, and the bottom row is that of an
    // affine map.
    for (int k = 0; k < 3; ++k) {
        affine[k][3] = latticeOffset[k];
        affine[3][k] = 0.0;
    }
    affine[3][3] = 1.0;
    return true;
}

void TCrossSection::collectUnitCellAtoms()
{
    collectCellAtoms();
}

void TCrossSection::showDefinedUnitCell()
{
    // The crystal is this method's to pass on: it goes to the new window, or is deleted here when
    // there are no views to open one.
    TCrystal* made = takeDefinedCellCrystal();
    if (!made)
        return;
    made->setName(QStringLiteral("Unit Cell From Cross-Section"));
    if (SlabViews* views = slabViews())
        views->openCrystalWindow(made, QStringLiteral("Unit Cell From Cross-Section"), false);
    else
        delete made;
}

// --- measurement objects and the own lattice -------------------------------------------------------

bool TCrossSection::reflectionUnder(const QPoint& point)
{
    TRecipLattice* lattice = crystal ? crystal->reciprocalLattice : nullptr;
    return lattice && lattice->findReflectionAt(point);
}

namespace {

// The newest annotation of the kind, or null.
TObject* newestAnnotation(TObjectList* annotations, ObjectKind kind)
{
    return annotations ? annotations->nthOfType(kind, 0) : nullptr;
}

} // namespace

// Makes the annotation at the first pick, with its further atoms null; continueMeasurement fills
// them in at the later picks.
void TSlabModel::startMeasurement(ObjectKind kind, const DisplayAtom* atom)
{
    TObject* made = nullptr;
    if (kind == kObjectKindLineMeasurement) {
        auto* line = new TLineMeasurement(atom, nullptr);
        line->labelColour = gAnnotationColor;
        made = line;
    } else if (kind == kObjectKindAngleMeasurement) {
        auto* angle = new TAngleMeasurement(atom, nullptr, nullptr);
        angle->labelColour = gAnnotationColor;
        made = angle;
    } else if (kind == kObjectKindPlaneMeasurement) {
        auto* plane = new TPlaneMeasurement(atom, nullptr);
        plane->labelColour = gAnnotationColor;
        made = plane;
    }
    addAnnotation(made);
}

QString TSlabModel::toolLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vprintedText(format, args);
    va_end(args);
    // At most 255 bytes, as the tools' lines always were.
    if (text.size() > 255)
        text.resize(255);
    return QString::fromStdString(text);
}

QByteArray TSlabModel::atomLabel(const AtomSite& atom)
{
    char label[64];
    concatStrings(label, atom.symbol ? atom.symbol : "", atom.labelSuffix);
    return QByteArray(label);
}

// The common part of the distance, angle and plane tools: it keeps a copy of the atom in the slot
// of the step, starts or continues the annotation, and then marks the record. Only the first two
// steps keep their click point.
void TSlabModel::takeToolPick(ObjectKind kind, int step, const ToolPick& pick, PickMark mark)
{
    DisplayAtom& kept = step == 1 ? firstPickedAtom : step == 2 ? secondPickedAtom : thirdPickedAtom;
    kept = pick.atom;
    if (step == 1)
        firstClickPoint = pick.click;
    else if (step == 2)
        secondClickPoint = pick.click;
    // Without a display record the annotation is given the kept copy. That is a member, so the
    // pointer stays good after the call.
    const DisplayAtom* on = pick.record ? pick.record : &kept;
    if (step == 1)
        startMeasurement(kind, on);
    else
        continueMeasurement(kind, on, step);
    // Marked last, so the kept copy still has the state the atom had before this pick.
    if (pick.record)
        setPickedState(*pick.record, kAtomSelected, mark);
}

void TSlabModel::setPickedState(DisplayAtom& d, int32_t state, PickMark mark)
{
    if (mark == PickMark::kRecord)
        d.setState(state);
    else
        setRecordState(d, state);
}

// Works as a toggle: a press on the selected atom clears it, a press on another moves the
// selection there, and a press on nothing changes nothing.
DisplayAtom* TSlabModel::atomInfoPick(const QPoint& point, PickMark mark, bool& cleared)
{
    cleared = false;
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    if (!d)
        return nullptr;
    if (d->state == kAtomSelected) {
        setPickedState(*d, kAtomNormal, mark);
        currentAtom = nullptr;
        cleared = true;
        return nullptr;
    }
    // Runs before the new atom is marked, or it would unmark that one as well. Hidden and removed
    // records keep their states.
    for (int i = 0; i < displayCount; ++i)
        if (displayAtoms[i].state == kAtomSelected)
            setPickedState(displayAtoms[i], kAtomNormal, mark);
    setPickedState(*d, kAtomSelected, mark);
    currentAtom = d;
    return d;
}

void TSlabModel::distanceToolPick(const ToolPick& pick, PickMark mark)
{
    if (distanceToolStage == 0) {
        distanceToolStage = 1;
        takeToolPick(kObjectKindLineMeasurement, 1, pick, mark);
        return;
    }
    distanceToolStage = 0;
    takeToolPick(kObjectKindLineMeasurement, 2, pick, mark);
    double real = 0.0, projected = 0.0;
    // Measured between the copies kept at the two picks, so an atom moved after its pick counts
    // where it stood then.
    viewDistances(firstPickedAtom, secondPickedAtom, &real, &projected);
    outputLine(toolLine("Dist. between %s' and '%s' :Real: %.2f \u00c5,  Proj : %.2f \u00c5\n",
                        atomLabel(firstPickedAtom.atom).constData(), atomLabel(secondPickedAtom.atom).constData(),
                        real, projected));
}

void TSlabModel::angleToolPick(const ToolPick& pick, PickMark mark)
{
    // The stage runs 0, 1, 2 and back to 0, with the read-out at the third pick only.
    const int step = angleToolStage == 0 ? 1 : angleToolStage == 1 ? 2 : 3;
    angleToolStage = step == 3 ? 0 : step;
    takeToolPick(kObjectKindAngleMeasurement, step, pick, mark);
    if (step != 3)
        return;
    const auto viewOf = [](const DisplayAtom& d) { return Vector3(d.viewX, d.viewY, d.viewZ); };
    // The second atom picked is the vertex. Arms of (1, 0, 1) and (0, 1, 1) enclose 60 degrees in
    // space, but 90 degrees once their depths are left out.
    const Vector3 a = viewOf(firstPickedAtom), m = viewOf(secondPickedAtom), c = viewOf(thirdPickedAtom);
    outputLine(toolLine("Measured Angle:  %.2f Deg. Projected: %.2f\n", angleAtVertex(a, m, c, false),
                        angleAtVertex(a, m, c, true)));
}

bool TSlabModel::planeToolPick(DisplayAtom& record, const DoublePoint& click, PickMark mark)
{
    const int step = planeToolStage == 0 ? 1 : 2;
    planeToolStage = step == 1 ? 1 : 0;
    takeToolPick(kObjectKindPlaneMeasurement, step, {record, click, &record}, mark);
    return step == 2;
}

void TSlabModel::continueMeasurement(ObjectKind kind, const DisplayAtom* atom, int step)
{
    // A measurement removed meanwhile (Ctrl+Z, Delete) gets nothing.
    TObject* newest = newestAnnotation(annotations, kind);
    if (!newest)
        return;
    // The casts rest on the kind: the search was for this kind, and startMeasurement makes the
    // matching class for each.
    if (kind == kObjectKindLineMeasurement)
        static_cast<TLineMeasurement*>(newest)->setSecondAtom(atom);
    else if (kind == kObjectKindAngleMeasurement && step == 2)
        static_cast<TAngleMeasurement*>(newest)->setSecondAtom(atom);
    else if (kind == kObjectKindAngleMeasurement)
        static_cast<TAngleMeasurement*>(newest)->setThirdAtom(atom);
    else if (kind == kObjectKindPlaneMeasurement)
        static_cast<TPlaneMeasurement*>(newest)->setSecondAtom(atom);
}

// measurePlane calls this last, when the second atom is set and the indices are known.
void TSlabModel::finishPlaneMeasurement(const Vector3& plane, double spacing)
{
    if (TObject* newest = newestAnnotation(annotations, kObjectKindPlaneMeasurement))
        static_cast<TPlaneMeasurement*>(newest)->setPlane(plane.x, plane.y, plane.z, 0.0, static_cast<float>(spacing));
}

void TSlabModel::connectAtoms(const QPoint& point, bool shift)
{
    DoublePoint p{double(point.x()), double(point.y())};
    DisplayAtom* d = findAtomAt(p);
    if (!d) {
        if (SlabViews* views = slabViews())
            views->beep();
        return;
    }
    const DoublePoint press{double(point.x()), double(point.y())};
    // The stage, the picked atoms and the click points are the same members that distanceToolPick
    // uses. Stage 0 waits for a start, any other for an end.
    if (distanceToolStage == 0) {
        firstPickedAtom = *d;
        // A chain goes on from the end of the newest finished connector.
        auto* previous = static_cast<TLineConnect*>(newestAnnotation(annotations, kObjectKindLineConnect));
        // After a connector from A to B, a shift press on C joins B to C at once, and the next one
        // on D joins C to D. The stage stays 0 because each such connector is complete when made.
        if (shift && previous && previous->secondSet) {
            auto* connector = new TLineConnect(&secondPickedAtom, d, this);
            connector->colour = gAnnotationColor;
            addAnnotation(connector);
            firstClickPoint = secondClickPoint;
            secondClickPoint = press;
            // firstPickedAtom already holds the atom just pressed, which becomes the start of the
            // next link. The old end may be overwritten only now that the connector has been made
            // from it.
            secondPickedAtom = firstPickedAtom;
            return;
        }
        auto* connector = new TLineConnect(d, nullptr, this);
        connector->colour = gAnnotationColor;
        addAnnotation(connector);
        firstClickPoint = press;
        distanceToolStage = 1;
        return;
    }
    secondPickedAtom = *d;
    distanceToolStage = 0;
    if (auto* connector = static_cast<TLineConnect*>(newestAnnotation(annotations, kObjectKindLineConnect)))
        connector->setSecondAtom(d);
    secondClickPoint = press;
}
