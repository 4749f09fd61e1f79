// What a crystal does with the pointer and the keyboard once its view hands
// an event to it: finding the atom under a point, the atom-information,
// distance, angle and connector tools, the colour picker, selecting
// annotations, the context menu, the keys of the 2-D view and the double
// clicks of the zoom and rotate tools; and the operations that apply a 3-D
// selection to the atoms (cut, select, dim, draw only, tag group).

#include "model/crystal/crystal.h"

#include "model/annotations/3d_selection.h"
#include "model/annotations/line_connect.h"
#include "model/annotations/measurements.h"
#include "core/numeric.h"
#include "core/printed_numbers.h"
#include "core/object_list.h"
#include "core/tool_state.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/crystal_window_appearance.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_text.h"
#include "model/nano/plane.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Read-outs of the info line are cut to this many characters.
constexpr int kInfoLineLength = 79;

// The formatted read-out (UTF-8), cut to the info line's length, never
// inside a character.
template <class... Args>
QByteArray infoLine(const char* format, Args... args)
{
    // The buffer starts zeroed and at most 255 bytes are copied in, so the text stays terminated
    // even when the printed string is longer than the buffer.
    char text[256] = {};
    const std::string printed = printedText(format, args...);
    std::memcpy(text, printed.data(), std::min(printed.size(), sizeof text - 1));
    int end = kInfoLineLength;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If byte 79 is one, the cut moves back
    // to that character's first byte and drops it whole: a two-byte Å at bytes 78 and 79 is cut at
    // 78. For a shorter text byte 79 is already zero and the loop does not run.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text[end] = '\0';
    return QByteArray(text);
}

bool isPickable(const DisplayAtom& record)
{
    // Cut atoms stay in the display list with their state set to kAtomRemoved, so a hit test has
    // to skip them itself. The state read here is the record's, not the one inside record.atom.
    return record.state != kAtomHidden && record.state != kAtomRemoved;
}

bool fullyShown(float opacity)
{
    // Opacity is not confined to 0 to 1: the dim operations store 10 and the draw operations 0.
    // Just a value within 0.001 of 1 counts as shown in full.
    return std::fabs(opacity - 1.0f) < 0.001f;
}

// The element symbol followed by the label suffix.
QByteArray atomLabel(const AtomSite& atom)
{
    QByteArray label(atom.symbol ? atom.symbol : "");
    label.append(atom.labelSuffix);
    return label;
}

void repaintOwnerWindow(TObjectOwner* owner)
{
    if (owner)
        owner->updateDocumentWindow();
}

SelectionDrawFlags selectionDrawFlags(TObjectOwner* owner)
{
    // An owner that is not a crystal window, or no owner, yields default flags, so the dim and
    // draw operations need no null test of their own.
    const CrystalWindowLink* window = crystalWindowLinkOf(owner);
    return window ? window->selectionDrawFlags() : SelectionDrawFlags();
}

} // namespace

// --- picking --------------------------------------------------------------------------------

int TCrystal::findAtomIndexAt(QPoint& point)
{
    // On a hit the caller's point is overwritten with the atom's centre, and the measuring tools
    // store that as the click position. On a miss it is left as it was and -1 is returned.
    if (!displayAtoms)
        return -1;
    if (!useOpenGL) {
        // The list is walked from its end, so where atoms overlap the one later in display order
        // wins.
        for (int i = displayCount - 1; i >= 0; --i) {
            const DisplayAtom& record = displayAtoms[i];
            if (!isPickable(record))
                continue;
            const float dx = float(point.x() - record.screenX);
            const float dy = float(point.y() - record.screenY);
            const float radius = float(record.pixelRadius);
            // The squared limit is at least 10, about 3.2 pixels, so tiny atoms can still be hit:
            // with a pixel radius of 2, a click 3 pixels away gives 9 and counts, although 2
            // squared is 4.
            if (dx * dx + dy * dy < std::max(10.0f, radius * radius)) {
                point = QPoint(int(viewRect.left() + record.screenX), int(viewRect.top() + record.screenY));
                return i;
            }
        }
        return -1;
    }

    // OpenGL: the pixel in the plane the OpenGL view draws the atoms in,
    // compared with the atoms' positions about the view centre.
    CrystalWindowLink* owner = crystalWindowLinkOf(window);
    if (!owner)
        return -1;
    const DoublePoint model = owner->windowToModel(point);
    Vector4 origin(0.0, 0.0, 0.0, 0.0);
    fractionalToViewInPlace(origin);
    // Subtracting cx and cy adds the view position of the fractional origin to each atom's view
    // position, which puts the atoms in the same frame as the model point.
    const double cx = -origin.x, cy = -origin.y;
    for (int i = displayCount - 1; i >= 0; --i) {
        const DisplayAtom& record = displayAtoms[i];
        if (!isPickable(record))
            continue;
        // The radius here is in model units, not pixels, so the minimum hit size of the other
        // branch does not apply.
        const float radius = radiusScale * float(record.atom.radius);
        const float dx = float(model.x - (record.viewX - cx));
        const float dy = float(model.y - (record.viewY - cy));
        if (dx * dx + dy * dy < radius * radius) {
            // In this mode the point comes back in model units cut to whole numbers, not in window
            // pixels.
            point = QPoint(int(record.viewX - cx), int(record.viewY - cy));
            return i;
        }
    }
    return -1;
}

bool TCrystal::findAtomAt(QPoint& point, DisplayAtom& out)
{
    // The record is copied out, so later changes to the display list do not reach the caller's
    // copy. On a miss, out keeps its old contents.
    const int index = findAtomIndexAt(point);
    if (index < 0)
        return false;
    out = displayAtoms[index];
    return true;
}

bool TCrystal::contains(const QPoint& point)
{
    // The search moves the point it is given onto the atom, so it works on a copy of the const
    // argument.
    QPoint p = point;
    return findAtomIndexAt(p) >= 0;
}

int TCrystal::pickAtomOrPoint(QPoint& point, Vector3& model, DisplayAtom& out, bool snapToAtom)
{
    // Without snapping, the pixel is turned back into view coordinates by undoing offset and zoom.
    // With a view height of 600, a y offset of 300 and a zoom of 20, pixel y 100 becomes (600 -
    // 100 - 300) / 20 = 10.
    if (!snapToAtom) {
        // View angstroms of the pixel at depth 0, with the view's y upwards.
        model = Vector3((point.x() - screenOffset.x) / zoom, (viewRect.height() - point.y() - screenOffset.y) / zoom,
                        0.0);
        out = DisplayAtom();
        // The free point is returned as an atom record so that callers can treat both cases alike.
        // The symbol table counts from 0, hence index 28 for atomic number 29.
        out.atom.symbol = gElementSymbols[28];
        out.atom.atomicNumber = 29;
        out.atom.x = model.x;
        out.atom.y = model.y;
        out.atom.z = 0.0;
        out.atom.B = 0.5;
        out.atom.occupancy = 1.0;
        out.viewX = model.x;
        out.viewY = model.y;
        out.viewZ = 0.0;
        // This 1 just reports success; unlike the value returned for a picked atom, it is not an
        // index into displayAtoms.
        return 1;
    }
    if (!displayAtoms)
        return -1;
    // Both bounds are inclusive. A current layer of -1, or one with no range, leaves the whole
    // list searchable.
    int first = 0, last = displayCount - 1;
    if (currentLayer != -1)
        if (const LayerRange* layer = layerAt(currentLayer)) {
            // The layer's range is clamped to the list, so a range reaching past the present
            // displayCount cannot index outside it.
            first = std::max(0, int(layer->firstIndex));
            last = std::min(last, int(layer->lastIndex));
        }
    for (int i = last; i >= first; --i) {
        const DisplayAtom& record = displayAtoms[i];
        // Cutting an atom negates its occupancy, and that sign is what excludes it here.
        if (record.atom.occupancy < 0.0)
            continue;
        const int dx = int(point.x() - record.screenX);
        const int dy = int(point.y() - record.screenY);
        if (dx * dx + dy * dy < record.pixelRadius * record.pixelRadius) {
            point = QPoint(int(record.screenX), int(record.screenY));
            model = Vector3(record.viewX, record.viewY, record.viewZ);
            out = record;
            return i;
        }
    }
    return -1;
}

// --- the atom-information tool ------------------------------------------------------------------

double shiftedKeepingDecimals(double value, double wholeCells)
{
    // With no shift the value is returned bit for bit, with no trip through text. Infinities and
    // NaN have no decimals to count and also pass through.
    if (wholeCells == 0.0 || !std::isfinite(value))
        return value;
    // The decimals are counted in the number's text, and the difference is rounded to as many. For
    // 1.2 less 1 cell the text has one decimal, so 0.19999999999999996 prints as 0.2 and is read
    // back as that.
    const std::string text = exactNumberText(value);
    const double moved = value - wholeCells;
    const size_t point = text.find('.');
    // With an exponent or no decimal point there are no decimals to count this way, so the plain
    // difference is returned.
    if (text.find_first_of("eE") != std::string::npos || point == std::string::npos)
        return moved;
    const int decimals = int(text.size() - point - 1);
    char shifted[64];
    std::snprintf(shifted, sizeof shifted, "%.*f", decimals, moved);
    return std::strtod(shifted, nullptr);
}

void TCrystal::showAtomInfo(const QPoint& point, bool openDialog)
{
    QPoint p = point;
    const int index = findAtomIndexAt(p);
    if (index < 0)
        return;
    DisplayAtom& record = displayAtoms[index];
    // A click on the selected atom just deselects it: no read-out is shown and no dialog opens.
    if (record.state == kAtomSelected) {
        record.setState(kAtomNormal);
        return;
    }
    // The tool keeps a single selected atom, so earlier selections are cleared before the new one
    // is marked.
    for (int i = 0; i < displayCount; ++i)
        if (displayAtoms[i].state == kAtomSelected)
            displayAtoms[i].setState(kAtomNormal);
    record.setState(kAtomSelected);
    // This points into the display list itself, so it holds only as long as that array is neither
    // reallocated nor reordered.
    currentAtom = &record;

    // Basis indices count from 0 inside the program and are shown from 1.
    showInfo(infoLine("(Basis Atom # %d)  %s: at\tx: %.3f\ty: %.3f\tz: %.3f\tdw: %.3f\tocc: %.3f",
                      record.atom.basisIndex + 1, atomLabel(record.atom).constData(), record.atom.x, record.atom.y,
                      record.atom.z, record.atom.B, record.atom.occupancy)
                 .constData());
    // Without the dialog the atom stays selected and currentAtom stays set; the reset at the end
    // belongs to the dialog path.
    if (!openDialog)
        return;

    AtomSite* cellAtom = cellAtomAt(record.cellAtomIndex);
    // An index at or past unitCellAtomCount does not name a unit-cell atom. An edit then changes
    // the clicked record alone, because everything that follows the cell atom is skipped.
    if (record.cellAtomIndex >= unitCellAtomCount)
        cellAtom = nullptr;
    // The record sits in some cell of the block; its unit-cell atom in cell 0.
    const Vector3 cellShift = cellAtom ? Vector3(std::round(record.atom.x - cellAtom->x),
                                                 std::round(record.atom.y - cellAtom->y),
                                                 std::round(record.atom.z - cellAtom->z))
                                       : Vector3();
    const int16_t atomicNumberBefore = record.atom.atomicNumber;
    // The dialog edits the record in place, so the old element and coordinates are saved first.
    // They tell afterwards which values were really changed.
    const double before[3] = {record.atom.x, record.atom.y, record.atom.z};
    QWidget* parent = window ? window->ownerWidget() : nullptr;
    CrystalViews* views = crystalViews();
    const bool changed = views && views->editAtomInfo(&record.atom, parent);
    if (changed) {
        // The 3 by 3 part of the view matrix gives view coordinates; its fourth column is the
        // screen offset, added after zooming. Both have to be recomputed by hand, since no full
        // projection is run here.
        const Matrix4& m = viewMatrix;
        const float x = float(record.atom.x), y = float(record.atom.y), z = float(record.atom.z);
        const float vx = float(m[0][0]) * x + float(m[0][1]) * y + float(m[0][2]) * z;
        const float vy = float(m[1][0]) * x + float(m[1][1]) * y + float(m[1][2]) * z;
        const float vz = float(m[2][0]) * x + float(m[2][1]) * y + float(m[2][2]) * z;
        record.viewX = vx;
        record.viewY = vy;
        record.viewZ = vz;
        // The element's style is applied just on a change of element, so editing a coordinate or
        // occupancy does not reset the atom's look.
        if (record.atom.atomicNumber != atomicNumberBefore)
            record.atom.applyElementStyle();
        if (cellAtom) {
            // The record shows its position in single precision: a
            // coordinate left as it was keeps the unit-cell atom's own, and a
            // typed one is moved into cell 0 with the decimals it was typed
            // with (1.2 in the next cell is 0.2, not 0.19999999999999996).
            const double kept[3] = {cellAtom->x, cellAtom->y, cellAtom->z};
            const double typed[3] = {record.atom.x, record.atom.y, record.atom.z};
            const double shift[3] = {cellShift.x, cellShift.y, cellShift.z};
            double placed[3];
            for (int k = 0; k < 3; ++k)
                placed[k] = typed[k] == before[k] ? kept[k] : shiftedKeepingDecimals(typed[k], shift[k]);
            // The assignment below copies the whole atom, shape pointer included. The unit-cell
            // atom's own pointer is put back so that it does not end up sharing the record's
            // shape.
            TCoordinationShape* shape = cellAtom->shape;
            *cellAtom = record.atom;
            cellAtom->shape = shape;
            cellAtom->x = placed[0];
            cellAtom->y = placed[1];
            cellAtom->z = placed[2];
            // The atom's other images in the block (on the cell's faces and
            // in other cells) show the edit too: a save keeps one image of
            // each atom, which need not be the one clicked.
            for (int i = 0; i < displayCount; ++i) {
                DisplayAtom& image = displayAtoms[i];
                // Images of one atom share its cellAtomIndex. The clicked record already holds the
                // edit and is skipped.
                if (&image == &record || image.cellAtomIndex != record.cellAtomIndex)
                    continue;
                const double at[3] = {image.atom.x, image.atom.y, image.atom.z};
                double moved[3];
                // Each image keeps its distance in whole cells from the unit-cell atom. With x
                // moved from 0.2 to 0.3, an image at 2.2 lies round(2.0) = 2 cells away and goes
                // to 2.3. The old position must come from kept, as cellAtom already holds the new
                // one.
                for (int k = 0; k < 3; ++k)
                    moved[k] = placed[k] + std::round(at[k] - kept[k]);
                // Selection state, opacity and shape belong to the single image, so they are saved
                // and restored around the copy; the rest of the edit is taken over.
                const int state = image.atom.state;
                const float opacity = image.atom.opacity;
                TCoordinationShape* own = image.atom.shape;
                image.atom = *cellAtom;
                image.atom.shape = own;
                image.atom.state = state;
                image.atom.opacity = opacity;
                image.atom.x = moved[0];
                image.atom.y = moved[1];
                image.atom.z = moved[2];
                const float ix = float(moved[0]), iy = float(moved[1]), iz = float(moved[2]);
                image.viewX = float(m[0][0]) * ix + float(m[0][1]) * iy + float(m[0][2]) * iz;
                image.viewY = float(m[1][0]) * ix + float(m[1][1]) * iy + float(m[1][2]) * iz;
                image.viewZ = float(m[2][0]) * ix + float(m[2][1]) * iy + float(m[2][2]) * iz;
                image.screenX = float(zoom * float(image.viewX) + float(m[0][3]));
                // View y points up and screen y down, hence the subtraction from the view height.
                image.screenY = viewRect.height() - float(zoom * float(image.viewY) + float(m[1][3]));
                image.screenZ = float(zoom * float(image.viewZ) + float(m[2][3]));
                image.pixelRadius = roundToInt(zoom * radiusScale * image.atom.radius);
            }
        }
        // The loop above left out the clicked record, so its screen position and radius are set
        // here, whether or not it has a unit-cell atom.
        record.screenX = float(zoom * vx + float(m[0][3]));
        record.screenY = viewRect.height() - float(zoom * vy + float(m[1][3]));
        record.screenZ = float(zoom * vz + float(m[2][3]));
        record.pixelRadius = roundToInt(zoom * radiusScale * record.atom.radius);
        // The edit was written to the display list and the unit cell, not to basisAtoms, so the
        // flag is needed for a save to write the view's atoms.
        atomsEdited = true;
    }
    // This runs after a cancelled dialog too, so the atom does not stay marked and currentAtom
    // does not keep pointing at it.
    record.setState(kAtomNormal);
    currentAtom = nullptr;
}

// --- distance, angle and connector tools -----------------------------------------------------------

void TCrystal::measureDistance(const QPoint& point, bool)
{
    // The measurement takes two clicks, with distanceToolStage carrying the progress between them.
    // A click that hits no atom changes nothing, so the user can try again.
    QPoint p = point;
    const int index = findAtomIndexAt(p);
    if (index < 0)
        return;
    DisplayAtom& record = displayAtoms[index];
    if (distanceToolStage == 0) {
        // The atom is copied into a member and the annotation gets the member's address, which
        // stays valid when the display list is sorted or rebuilt between the clicks.
        firstPickedAtom = record;
        distanceToolStage = 1;
        addAnnotation(new TLineMeasurement(&firstPickedAtom, nullptr));
        firstClickPoint = DoublePoint{double(p.x()), double(p.y())};
        record.setState(kAtomSelected);
        return;
    }
    secondPickedAtom = record;
    distanceToolStage = 0;
    // The unfinished measurement is looked up as entry 0 of its kind. If it was deleted after the
    // first click the lookup gives null, and the distance is still computed and shown.
    if (annotations)
        if (auto* measurement = dynamic_cast<TLineMeasurement*>(annotations->nthOfType(kObjectKindLineMeasurement, 0)))
            measurement->setSecondAtom(&secondPickedAtom);
    record.setState(kAtomSelected);
    secondClickPoint = DoublePoint{double(p.x()), double(p.y())};
    // Going back to the rotate tool ends the measurement; the tool has to be chosen again for
    // another one.
    setCurrentTool(kRotateTool);

    double real = 0.0, projected = 0.0;
    viewDistances(firstPickedAtom, secondPickedAtom, &real, &projected);
    showInfo(infoLine("Dist. between %s' and '%s' :Real: %.2f \u00c5,  Proj : %.2f \u00c5\n",
                      atomLabel(firstPickedAtom.atom).constData(), atomLabel(secondPickedAtom.atom).constData(), real,
                      projected)
                 .constData());
}

void TCrystal::measureAngle(const QPoint& point, bool)
{
    // Three clicks make an angle, with angleToolStage going 0, 1, 2 and back to 0. The second atom
    // clicked is the vertex.
    QPoint p = point;
    const int index = findAtomIndexAt(p);
    if (index < 0)
        return;
    DisplayAtom& record = displayAtoms[index];
    const DoublePoint at{double(p.x()), double(p.y())};
    // The annotation is looked up again at each click instead of being kept as a pointer, so one
    // deleted in the meantime is simply not found.
    auto newest = [this]() {
        return annotations ? dynamic_cast<TAngleMeasurement*>(annotations->nthOfType(kObjectKindAngleMeasurement, 0))
                           : nullptr;
    };
    if (angleToolStage == 0) {
        firstPickedAtom = record;
        angleToolStage = 1;
        addAnnotation(new TAngleMeasurement(&firstPickedAtom, nullptr, nullptr));
        firstClickPoint = at;
        record.setState(kAtomSelected);
        return;
    }
    if (angleToolStage == 1) {
        secondPickedAtom = record;
        angleToolStage = 2;
        if (TAngleMeasurement* measurement = newest())
            measurement->setSecondAtom(&secondPickedAtom);
        secondClickPoint = at;
        record.setState(kAtomSelected);
        return;
    }
    thirdPickedAtom = record;
    if (TAngleMeasurement* measurement = newest())
        measurement->setThirdAtom(&thirdPickedAtom);
    angleToolStage = 0;
    record.setState(kAtomSelected);
    setCurrentTool(kRotateTool);

    // The angle is taken from the copies made at each click, in view coordinates. The last
    // argument of angleAtVertex chooses between the angle in space and the projected one.
    const Vector3 a(firstPickedAtom.viewX, firstPickedAtom.viewY, firstPickedAtom.viewZ);
    const Vector3 m(secondPickedAtom.viewX, secondPickedAtom.viewY, secondPickedAtom.viewZ);
    const Vector3 c(thirdPickedAtom.viewX, thirdPickedAtom.viewY, thirdPickedAtom.viewZ);
    showInfo(infoLine("Measured Angle:  %.2f Deg. Projected: %.2f\n", angleAtVertex(a, m, c, false),
                      angleAtVertex(a, m, c, true))
                 .constData());
}

void TCrystal::connectAtoms(const QPoint& point, bool chain)
{
    QPoint p = point;
    const int index = findAtomIndexAt(p);
    if (index < 0)
        return;
    const DoublePoint at{double(p.x()), double(p.y())};
    // The stage and the picked-atom members are shared with the distance tool, so a non-zero stage
    // means a first atom is waiting for its partner, and this click completes the connector.
    if (distanceToolStage != 0) {
        secondPickedAtom = displayAtoms[index];
        distanceToolStage = 0;
        if (annotations)
            if (auto* connector = dynamic_cast<TLineConnect*>(annotations->nthOfType(kObjectKindLineConnect, 0)))
                connector->setSecondAtom(&secondPickedAtom);
        secondClickPoint = at;
        modified = true;
        return;
    }
    firstPickedAtom = displayAtoms[index];
    // A chain continues from the end of the previous connector; before any
    // connector of this crystal has an end there is nothing to continue from.
    if (chain && secondPickedAtom.owner == this) {
        // A chain link needs one click and leaves the stage at 0. With atoms 1 and 2 connected,
        // clicking atom 3 adds 2 to 3 and makes 3 the new end, so a click on atom 4 adds 3 to 4.
        addAnnotation(new TLineConnect(&secondPickedAtom, &firstPickedAtom, this));
        firstClickPoint = secondClickPoint;
        secondClickPoint = at;
        // The end moves on after the connector has been created, because its constructor still
        // needs the previous end.
        secondPickedAtom = firstPickedAtom;
        return;
    }
    addAnnotation(new TLineConnect(&firstPickedAtom, nullptr, this));
    firstClickPoint = at;
    distanceToolStage = 1;
}

void TCrystal::applyPickedColor(int index, const ColorRGB& color, bool sameKind, bool sameType)
{
    if (index < 0 || index >= displayCount)
        return;
    // The colour goes to the display record, its unit-cell atom and its basis atom, so the three
    // lists agree. The basis index is checked because it may not name a basis atom.
    auto paint = [this, &color](DisplayAtom& record) {
        record.setColor(color);
        if (AtomSite* cellAtom = cellAtomAt(record.cellAtomIndex)) {
            cellAtom->color = color;
            if (cellAtom->basisIndex >= 0 && cellAtom->basisIndex < basisAtomCount)
                basisAtoms[cellAtom->basisIndex].color = color;
        }
    };
    if (!sameKind) {
        paint(displayAtoms[index]);
        return;
    }
    // The clicked atom sets the pattern: same element and same display state, and with sameType
    // the same type index as well. Atoms dimmed or hidden through their opacity are passed over.
    const int16_t element = displayAtoms[index].atom.atomicNumber;
    const int32_t type = displayAtoms[index].atom.typeIndex;
    const int32_t state = displayAtoms[index].state;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& record = displayAtoms[i];
        if (fullyShown(record.atom.opacity) && record.atom.atomicNumber == element && record.state == state
            && (!sameType || record.atom.typeIndex == type))
            paint(record);
    }
}

// --- events ------------------------------------------------------------------------------------------

bool TCrystal::mousePress(QMouseEvent* event, int tool)
{
    if (!event)
        return false;
    const QPoint p = event->position().toPoint();
    // The start position and the vector from the view centre are stored before the tool is looked
    // at, so they are set for every tool, even when the press is then reported as unhandled.
    lastMouseX = int16_t(p.x());
    lastMouseY = int16_t(p.y());
    previousRotationVector = Vector4(p.x() - viewCentre.x, p.y() - viewCentre.y, 0.0, 0.0);
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);

    switch (tool) {
    case kPointerTool: {
        if (!annotations)
            return false;
        // Deselecting comes before the hit test, so a click on empty space clears the selection.
        annotations->deselectAll();
        TObject* hit = annotations->objectAt(p);
        if (!hit)
            return false;
        hit->setSelected(true);
        bool handled = false;
        // The type tag is checked before the static_cast, which does no check of its own. A plain
        // selection returns false; the press counts as handled just when the plane's dialogs were
        // shown.
        if (alt && hit->typeTag() == kObjectKindCrystalSurfacePlane) {
            auto* plane = static_cast<TCrystalSurfacePlane*>(hit);
            plane->askForColor();
            plane->askForOpacity();
            handled = true;
        }
        repaintOwnerWindow(window);
        return handled;
    }
    case kPickerTool: {
        // Surface planes are tested before atoms, so a plane under the pointer is coloured even
        // where an atom lies at the same place.
        if (annotations) {
            TObject* hit = annotations->objectAt(p);
            if (hit && hit->typeTag() == kObjectKindCrystalSurfacePlane) {
                hit->setSelected(true);
                static_cast<TCrystalSurfacePlane*>(hit)->askForColor();
                return true;
            }
        }
        QPoint q = p;
        const int index = findAtomIndexAt(q);
        if (index < 0)
            return false;
        // Alt loads the clicked atom's colour into the picker. The colour is then applied at once,
        // so Alt with Shift spreads it to the atoms of the same kind.
        if (alt) {
            if (!gPickerColor)
                gPickerColor = new ColorRGB;
            *gPickerColor = displayAtoms[index].atom.color;
        }
        // Once a picker colour exists it is used directly, and the colour dialog no longer opens.
        if (gPickerColor) {
            applyPickedColor(index, *gPickerColor, shift);
        } else if (const std::optional<QColor> chosen =
                       userInteraction().getColor(displayAtoms[index].atom.color.toQColor(), QString())) {
            applyPickedColor(index, toColorRGB(*chosen), shift);
        }
        refreshAtomProperties();
        if (siteBrowser)
            if (CrystalViews* views = crystalViews())
                views->updateSiteBrowser(*this);
        modified = true;
        return true;
    }
    case kLineTool:
        if (annotations)
            if (TObject* hit = annotations->objectAt(p))
                hit->setSelected(true);
        return false;
    default: return false;
    }
}

bool TCrystal::mouseDoubleClick(QMouseEvent* event, int tool)
{
    // An installed hook replaces the built-in behaviour entirely, and its result is returned as it
    // is. The same holds for the context menu and the keys.
    if (doubleClickHook)
        return doubleClickHook(this, event, tool);
    switch (tool) {
    case kZoomTool: return true;
    case kRotateTool: snapToNearestZoneAxis(); return true;
    default: return false;
    }
}

bool TCrystal::contextMenu(QContextMenuEvent* event)
{
    if (contextMenuHook)
        return contextMenuHook(this, event);
    if (!event || !annotations || annotations->count == 0)
        return false;
    if (currentTool() == kPickerTool) {
        QPoint p = event->pos();
        const int index = findAtomIndexAt(p);
        if (index >= 0) {
            // A right click with the picker takes up the atom's colour without painting anything.
            // The colour object is created on first use and then reused.
            if (!gPickerColor)
                gPickerColor = new ColorRGB;
            *gPickerColor = displayAtoms[index].atom.color;
            return true;
        }
    }
    for (int i = 0; i < annotations->count; ++i) {
        TObject* annotation = annotations->objectAtIndex(i);
        if (!annotation || !annotation->isSelected())
            continue;
        // The first selected annotation decides: if the pointer is not on it, the search ends
        // without a menu. A later one gets its turn when this one contains the pointer but shows
        // no menu.
        if (!annotation->contains(event->pos()))
            return false;
        if (annotation->contextMenu(event))
            return true;
    }
    return false;
}

bool TCrystal::keyPress(QKeyEvent* event, bool shiftFlag)
{
    // The hook runs before the null test below, so it has to cope with a null event itself.
    if (keyHook)
        return keyHook(this, event, shiftFlag);
    if (!event)
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = mods.testFlag(Qt::AltModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const bool control = mods.testFlag(Qt::ControlModifier);
    const bool planeShown = showPlane && plane;

    switch (event->key()) {
    case Qt::Key_Z:
        if (!control || !annotations || annotations->count == 0)
            return false;
        // Entry 0 of the annotation list is removed, and the count test above guarantees that
        // there is one.
        annotations->removeAt(0);
        deselectAll();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Selected annotations take precedence, so the Alt shortcut for the radius works just when
        // none is selected.
        if (annotations && annotations->firstSelected()) {
            deleteSelectedAnnotations();
            return false;
        }
        if (alt && shift)
            return !useOpenGL;
        if (alt) {
            // Pixel radii are stored in the records, so a new scale shows after they have been
            // recomputed.
            radiusScale = 0.5f;
            updateAtomPixelRadii();
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int key = event->key();
        if (alt && !shift) {
            const bool grow = key == Qt::Key_Up || key == Qt::Key_Right;
            // Growing and shrinking use the same factor, so one step each way cancels out: 0.5
            // becomes 0.55 and then 0.5 again.
            radiusScale = grow ? radiusScale * 1.1f : radiusScale / 1.1f;
            updateAtomPixelRadii();
            return true;
        }
        // Alt alone was handled above, so what passes is either no modifier or Alt and Shift
        // together; Shift alone is refused. A plane must also be shown.
        if (shift != alt || !planeShown)
            return false;
        switch (key) {
        case Qt::Key_Up: movePlaneUp(); break;
        case Qt::Key_Down: movePlaneDown(); break;
        // Opacity moves in steps of 0.01 and is held between 0 and 1: from 0.995 a step up gives
        // 1, not 1.005.
        case Qt::Key_Right: planeOpacity = std::min(1.0f, planeOpacity + 0.01f); break;
        default: planeOpacity = std::max(0.0f, planeOpacity - 0.01f); break;
        }
        return true;
    }
    default: return false;
    }
}

// --- 3-D selections applied to the atoms ------------------------------------------------------------

namespace {

// Calls f(record, inside) for every display record, inside telling whether
// the record's cartesian position lies in the selection. The selection's
// own preparation and the lattice matrix are taken once for the pass.
template <class Visit>
void visitRecords(TCrystal& crystal, T3DSelection* selection, Visit visit)
{
    if (!crystal.displayAtoms)
        return;
    const std::unique_ptr<T3DContainmentTest> test = selection ? selection->containmentTest() : nullptr;
    // With no selection, or one that supplies no test, each record is reported as inside. Callers
    // that must not act on the whole crystal have to check for null first.
    if (!test) {
        for (int i = 0; i < crystal.displayCount; ++i)
            visit(crystal.displayAtoms[i], true);
        return;
    }
    const Matrix4& s = crystal.structureMatrix;
    for (int i = 0; i < crystal.displayCount; ++i) {
        DisplayAtom& record = crystal.displayAtoms[i];
        // The rows of the structure matrix are the lattice vectors, so the cartesian position is x
        // times row 0 plus y times row 1 plus z times row 2.
        const double x = record.atom.x, y = record.atom.y, z = record.atom.z;
        const Vector3 c(s[0][0] * x + s[1][0] * y + s[2][0] * z, s[0][1] * x + s[1][1] * y + s[2][1] * z,
                        s[0][2] * x + s[1][2] * y + s[2][2] * z);
        visit(record, test->inside(c));
    }
}

} // namespace

void TCrystal::cutAtomsIn3DSelection(T3DSelection* selection, bool inside)
{
    // This guard matters: visitRecords would report the atoms as inside a null selection, and the
    // cut would then take the whole crystal.
    if (!selection)
        return;
    CrystalWindowLink* owner = crystalWindowLinkOf(window);
    // The window's list is emptied once before the pass, so afterwards it holds the atoms of this
    // cut alone.
    if (owner)
        owner->clearCutAtoms();
    visitRecords(*this, selection, [&](DisplayAtom& record, bool in) {
        if (in != inside)
            return;
        // The record is marked, not taken out of the array, so indices into the display list stay
        // valid.
        record.setState(kAtomRemoved);
        record.atom.opacity = 1.0f;
        // The sign marks an atom as cut and the size keeps its occupancy: 0.5 becomes -0.5. The
        // test for a positive value stops a second cut from turning it back and from listing the
        // atom twice.
        if (record.atom.occupancy > 0.0) {
            record.atom.occupancy = -record.atom.occupancy;
            if (owner)
                owner->addCutAtom(&record.atom);
        }
        AtomSite* cellAtom = cellAtomAt(record.cellAtomIndex);
        // Several records can share one unit-cell atom. The first flips its occupancy and the
        // positive test stops the next image from flipping it back.
        if (cellAtom && record.cellAtomIndex < unitCellAtomCount && cellAtom->occupancy > 0.0)
            cellAtom->occupancy = -cellAtom->occupancy;
    });
    modified = true;
    atomsEdited = true;
}

void TCrystal::selectAtomsIn3DSelection(T3DSelection* selection)
{
    visitRecords(*this, selection, [&](DisplayAtom& record, bool in) {
        const AtomSite* cellAtom = cellAtomAt(record.cellAtomIndex);
        // The opacity tested is the unit-cell atom's, not the record's. Atoms selected earlier
        // stay selected, so repeated calls add to the selection.
        if (in && cellAtom && fullyShown(cellAtom->opacity))
            record.setState(kAtomSelected);
    });
    hasSelectedAtoms = true;
}

void TCrystal::clearAtomSelection()
{
    // The null test sits in the loop condition, so a crystal without a display list just has its
    // flag cleared.
    for (int i = 0; i < displayCount && displayAtoms; ++i)
        displayAtoms[i].setState(kAtomNormal);
    hasSelectedAtoms = false;
}

void TCrystal::resetAtomOpacity()
{
    for (int i = 0; i < displayCount && displayAtoms; ++i) {
        DisplayAtom& record = displayAtoms[i];
        record.atom.opacity = 1.0f;
        const int index = record.cellAtomIndex;
        // A record need not have a unit-cell atom, so the index is checked against the array's
        // capacity before it is used.
        if (cellAtoms && index >= 0 && index < cellAtomCapacity)
            cellAtoms[index].opacity = 1.0f;
    }
}

void TCrystal::dimAtomsInside3DSelection(T3DSelection* selection, bool on)
{
    // The pass rewrites both sides, so the side not being switched takes its value from the
    // window's current flag; otherwise switching one side would undo the other.
    const float outside = selectionDrawFlags(window).dimOutside ? 10.0f : 1.0f;
    const float inside = on ? 10.0f : 1.0f;
    visitRecords(*this, selection,
                 [&](DisplayAtom& record, bool in) { record.atom.opacity = in ? inside : outside; });
}

void TCrystal::dimAtomsOutside3DSelection(T3DSelection* selection, bool on)
{
    // Mirror of the inside version: here the flag supplies the inside value and the argument the
    // outside one.
    const float inside = selectionDrawFlags(window).dimInside ? 10.0f : 1.0f;
    const float outside = on ? 10.0f : 1.0f;
    visitRecords(*this, selection,
                 [&](DisplayAtom& record, bool in) { record.atom.opacity = in ? inside : outside; });
}

void TCrystal::drawAtomsInside3DSelection(T3DSelection* selection, bool on)
{
    // Drawing uses opacity 1 or 0 in the same field that dimming writes, so whichever operation
    // ran last decides how an atom appears.
    const float outside = selectionDrawFlags(window).drawOutside ? 1.0f : 0.0f;
    const float inside = on ? 1.0f : 0.0f;
    visitRecords(*this, selection,
                 [&](DisplayAtom& record, bool in) { record.atom.opacity = in ? inside : outside; });
}

void TCrystal::drawAtomsOutside3DSelection(T3DSelection* selection, bool on)
{
    // The inside value comes from the window's flag, so hiding the outside leaves the inside as it
    // was switched.
    const float inside = selectionDrawFlags(window).drawInside ? 1.0f : 0.0f;
    const float outside = on ? 1.0f : 0.0f;
    visitRecords(*this, selection,
                 [&](DisplayAtom& record, bool in) { record.atom.opacity = in ? inside : outside; });
}

void TCrystal::createTagGroup(T3DSelection* selection)
{
    int number = nextGroupNumber;
    bool useColor = false;
    ColorRGB color;
    CrystalViews* views = crystalViews();
    // Nothing has been changed up to here, so a cancelled dialog uses up no group number.
    if (!views || !views->askTagGroup(nextGroupNumber, window ? window->ownerWidget() : nullptr, number, useColor, color))
        return;
    // The label holds four characters and the terminator; snprintf cuts a longer number, so 12345
    // becomes 1234.
    char label[5];
    std::snprintf(label, sizeof label, "%d", number);
    visitRecords(*this, selection, [&](DisplayAtom& record, bool in) {
        AtomSite* cellAtom = cellAtomAt(record.cellAtomIndex);
        // Besides lying inside, an atom needs a real unit-cell atom at full opacity; the rest stay
        // untagged.
        if (!in || !cellAtom || record.cellAtomIndex >= unitCellAtomCount || !fullyShown(cellAtom->opacity))
            return;
        AtomSite* basis = cellAtom->basisIndex >= 0 && cellAtom->basisIndex < basisAtomCount
                              ? &basisAtoms[cellAtom->basisIndex]
                              : nullptr;
        // The tag goes to the display record, the unit-cell atom and, where its index is valid,
        // the basis atom, so the lists carry the same label. Images sharing an atom write the same
        // text again, which changes nothing.
        record.atom.setLabelSuffix(label);
        cellAtom->setLabelSuffix(label);
        if (basis)
            basis->setLabelSuffix(label);
        if (useColor) {
            record.setColor(color);
            cellAtom->color = color;
            if (basis)
                basis->color = color;
        }
    });
    refreshAtomProperties();
    deleteSiteBrowser();
    modified = true;
    resetAtomStates();
    // The unit-cell atoms carry a state of their own, which is cleared here together with the
    // selection flag.
    for (int i = 0; i < unitCellAtomCount && cellAtoms; ++i)
        cellAtoms[i].state = kAtomNormal;
    hasSelectedAtoms = false;
    // The counter itself goes up by one, not the number entered: if it stands at 3 and 7 is typed,
    // this step adds 1 to the counter and does not continue from 7.
    nextGroupNumber += 1;
}
