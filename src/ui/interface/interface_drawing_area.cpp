/*
 * Turns mouse, wheel, pinch and menu input into operations on a two-crystal TInterface, leaving
 * other cases to TSlabDrawingArea. In a drag, toolDrag stores the pointer's vector from the
 * rotation centre in the model, lets the active tool move or turn something, repaints, and keeps
 * that vector as the start of the next step. The two precipitate preview flags are shared by the
 * dimming methods, the selection tools and the selection menu. They are crossed: previewing one
 * crystal's precipitate dims the atoms of the other crystal inside the 3-D selection.
 */
#include "ui/interface/interface_drawing_area.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "model/annotations/3d_oval_selection.h"
#include "model/annotations/selection.h"
#include "model/annotations/unit_cell.h"
#include "ui/frame/log_window.h"
#include "ui/frame/tool_window.h"
#include "core/numeric.h"
#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/guide.h"
#include "model/diffraction/recip_lattice.h"
#include "model/image/image.h"
#include "model/interface/interface.h"
#include "ui/interface/interface_window.h"

namespace {

// Accepts null, so callers can pass currentObject without testing it first.
bool isGuide(TObject* object)
{
    return object && object->typeTag() == kObjectKindGuide;
}

// A missing crystal gives an empty string, so the menus can still be built when one of the two is
// absent.
QString crystalName(const TCrystal* crystal)
{
    return crystal ? crystal->nameText() : QString();
}

} // namespace

TInterfaceDrawingArea::TInterfaceDrawingArea(TInterface* model_, TInterfaceWindow* window_)
    : TSlabDrawingArea(model_, window_)
{
    // Moves without a button set the guide controls' cursors.
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
}

TInterfaceDrawingArea::~TInterfaceDrawingArea() = default;

TInterface* TInterfaceDrawingArea::interfaceModel() const
{
    // The cast is unchecked and relies on the constructor having taken a TInterface. A null model
    // stays null, so callers still have to test for it.
    return static_cast<TInterface*>(model);
}

// --- document hooks ---------------------------------------------------------------------------

void TInterfaceDrawingArea::fitModelToView(int w, int h)
{
    if (model)
        interfaceModel()->fitView(float(w), float(h));
}

// Recalculates the projection without repainting; the caller has to request the update.
void TInterfaceDrawingArea::projectModel()
{
    if (model)
        interfaceModel()->projectAtoms();
}

void TInterfaceDrawingArea::resetModelOrientation()
{
    if (model)
        interfaceModel()->resetView();
}

void TInterfaceDrawingArea::moveSelectedModelAtoms(float dx, float dy, float dz)
{
    if (model)
        interfaceModel()->moveSelectedAtoms(dx, dy, dz);
}

// Ends both previews and restores the atoms they dimmed. It needs the selection to find those
// atoms, so it must run before selection3D is deleted or replaced.
void TInterfaceDrawingArea::undimSelection()
{
    TSlabDrawingArea::undimSelection();
    if (!model || !selection3D)
        return;
    if (previewBPrecipitate) {
        previewBPrecipitate = false;
        interfaceModel()->dimCrystalAInSelection(selection3D, false);
    }
    if (previewAPrecipitate) {
        previewAPrecipitate = false;
        interfaceModel()->dimCrystalBInSelection(selection3D, false);
    }
}

// Applies the dimming again for the previews that are on, leaving the flags alone. It is used
// after the selection has moved or the atom states have been reset.
void TInterfaceDrawingArea::redimSelection()
{
    TSlabDrawingArea::redimSelection();
    if (!model || !selection3D)
        return;
    if (previewBPrecipitate)
        interfaceModel()->dimCrystalAInSelection(selection3D, true);
    if (previewAPrecipitate)
        interfaceModel()->dimCrystalBInSelection(selection3D, true);
}

// Crystal A's pattern stands for the pair here, and the result is null when there is no model or
// no crystal A. Work on both patterns goes through zoomBothPatterns.
TObject* TInterfaceDrawingArea::latticeObject() const
{
    TInterface* i = interfaceModel();
    return i && i->crystalA ? i->crystalA->reciprocalLattice : nullptr;
}

// One factor for both patterns keeps their relative size unchanged. The model is not tested here,
// so callers must have done that; a missing crystal or pattern is skipped.
void TInterfaceDrawingArea::zoomBothPatterns(double factor)
{
    TInterface* i = interfaceModel();
    for (TCrystal* crystal : {i->crystalA, i->crystalB})
        if (crystal && crystal->reciprocalLattice)
            crystal->reciprocalLattice->scaleBy(factor);
}

// The point from which the press and drag vectors are measured, taken from the model's dragOrigin.
// It requires a model.
QPointF TInterfaceDrawingArea::rotationCentre() const
{
    const DoublePoint& o = interfaceModel()->dragOrigin;
    return QPointF(o.x, o.y);
}

// --- mouse ----------------------------------------------------------------------------------------

void TInterfaceDrawingArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (model) {
        const QPointF c = rotationCentre();
        // Gives the pointer relative to the rotation centre: with the centre at (200, 150), a
        // press at (230, 110) yields (30, -40), as y grows downwards on screen.
        pressVector = Vector4(p.x() - c.x(), p.y() - c.y(), 0.0, 0.0);
    }
    TSlabDrawingArea::mousePressEvent(event);
    // Tested after the base handler has dealt with the press. The top guide control gets the
    // vertical cursor, any other grip on a guide the horizontal one.
    if (event->button() == Qt::LeftButton && isGuide(currentObject))
        setCursor(topGuideControl && topGuideControl->contains(p) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

void TInterfaceDrawingArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    // Idle moves, guide drags and the pointer tool go to the base class, so the code below sees
    // just drags made with another tool.
    if (!mouseDown || !model || isGuide(currentObject) || currentTool() == kPointerTool) {
        TSlabDrawingArea::mouseMoveEvent(event);
        return;
    }
    // Another tool dragging an object: the object moves, not the tool.
    if (currentObject) {
        currentObject->mouseMove(event, currentTool());
        // Moves the reference point along, so that the next step is measured from here and not
        // from the original press.
        previousPoint = position;
        update();
        return;
    }
    TSlabDrawingArea::mouseMoveEvent(event);
}

void TInterfaceDrawingArea::mouseReleaseEvent(QMouseEvent* event)
{
    // A guide drag ends here without the base handler. The cursor is set after setCurrentTool, so
    // the arrow remains whatever that call does to the cursor.
    if (!releaseAfterDoubleClick && isGuide(currentObject)) {
        mouseDown = false;
        currentObject->setSelected(false);
        currentObject = nullptr;
        setCurrentTool(currentTool());
        setCursor(Qt::ArrowCursor);
        return;
    }
    TSlabDrawingArea::mouseReleaseEvent(event);
}

void TInterfaceDrawingArea::toolPress(int tool, QMouseEvent* event, const QPoint& p)
{
    TInterface* i = interfaceModel();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (tool) {
    case kPointerTool: pointerPress(event, p, true); return;
    case kZoomTool: {
        const bool alt = modifiers & Qt::AltModifier, shift = modifiers & Qt::ShiftModifier;
        const double factor = zoomClickFactor(shift, alt);
        const double old = scale;
        scale = old * factor;
        // zoomModel receives the step, not the total: with a scale of 2 and a factor of 1.5 the
        // scale becomes 3 and the model is zoomed by 1.5.
        zoomModel(static_cast<float>(scale / old));
        update();
        return;
    }
    case kInterfaceTool:
        // Build mode 4 is the display of interpenetrating lattices, and profile points are
        // accepted in that mode alone. The selection menu uses the same test.
        if (i->buildMode == 4) {
            i->addProfilePoint(p, modifiers & Qt::ShiftModifier);
            update();
        } else {
            showMessage(QStringLiteral("You must be displaying penetrating lattices"));
        }
        return;
    case kRotateTool: i->mousePress(event, kRotateTool); return;
    case kUnitCellTool:
        i->defineUnitCell(p, modifiers & Qt::AltModifier, modifiers & Qt::ShiftModifier);
        return;
    case kPickerTool:
        i->mousePress(event, kPickerTool);
        update();
        return;
    case kSelection3DOvalTool:
        // The cylinder is drawn directly, without a 2-D oval first.
        deselectAllObjects();
        delete selection;
        selection = nullptr;
        // A press inside the existing cylinder keeps it. As that cylinder is already completed,
        // the release then leaves its preview flags alone too.
        if (selection3D && selection3D->contains(p)) {
            update();
            return;
        }
        // The old selection is still needed to restore its dimmed atoms, hence undim first and
        // delete second.
        undimSelection();
        delete selection3D;
        selection3D = new T3DOvalSelection(p, i);
        // Marks the cylinder as still being drawn; toolRelease looks for this state to finish it.
        selection3D->completed = false;
        update();
        return;
    case kSelection3DEllipsoidTool:
        update();
        TSlabDrawingArea::toolPress(tool, event, p);
        return;
    default: TSlabDrawingArea::toolPress(tool, event, p); return;
    }
}

void TInterfaceDrawingArea::refreshSelectionAfterRebuild()
{
    if (!selection3D)
        return;
    // The reset has to come before the dimming, because the previews are applied on top of the
    // fresh atom states.
    model->resetAtomStates();
    redimSelection();
}

// Chooses what an Alt drag moves: pasted atoms first, then the selected atoms if the caller asks
// for them, otherwise the grain. The pointer tool passes true for selectedAtomsFirst and the hand
// tool false, so the hand moves the grain even while atoms are selected.
void TInterfaceDrawingArea::moveAtomsOrGrain(const QPoint& position, float dx, float dy, bool selectedAtomsFirst)
{
    TInterface* i = interfaceModel();
    if (i->pastedAtomCount() > 0) {
        const Vector3 d = slabDelta(position, true);
        i->movePastedAtoms(float(d.x), float(d.y), float(d.z));
    } else if (selectedAtomsFirst && !i->selectedIndices.isEmpty()) {
        const Vector3 d = slabDelta(position, true);
        i->moveSelectedAtoms(d.x, d.y, d.z);
    } else {
        i->clearPastedAtoms();
        i->translateGrainByDrag(dx, dy);
        previousPoint = position;
        // The grain has shifted, so the atoms are projected again before the selection's dimming
        // is restored.
        i->projectAtoms();
        refreshSelectionAfterRebuild();
    }
}

void TInterfaceDrawingArea::toolDrag(int tool, QMouseEvent* event, float dx, float dy)
{
    TInterface* i = interfaceModel();
    const QPoint position = event->position().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier, shift = modifiers & Qt::ShiftModifier;
    const QPointF c = rotationCentre();
    const Vector4 v(position.x() - c.x(), position.y() - c.y(), 0.0, 0.0);
    // Set before the switch because the swept-angle calls take no position and rely on the model's
    // vectors. Going from (10, 0) to (0, 10) around the centre, for example, sweeps a quarter
    // turn.
    i->rotationVector = v;

    switch (tool) {
    case kPointerTool: {
        if (currentObject) {
            currentObject->mouseMove(event, 0);
            update();
            return;
        }
        if (backgroundImage && backgroundImage->isSelected()) {
            backgroundImage->mouseMove(event, tool);
            previousPoint = position;
            update();
            return;
        }
        TUnitCell* cell = i->definedUnitCell;
        // When the cell's mouseMove returns false the drag is not consumed and falls through to
        // the selection or view handling below.
        if (cell && i->unitCellDefined && cell->isSelected() && cell->mouseMove(event, 0)) {
            update();
            return;
        }
        if (selection && selection->isSelected()) {
            selection->mouseMove(event, 0);
        } else if (selection3D && selection3D->isSelected()) {
            selection3D->mouseMove(event, 0);
            // The moved selection covers different atoms, so active previews have to be applied
            // again.
            redimSelection();
        } else if (!alt) {
            // Without Alt the drag acts on the view as a whole; with Alt it acts on atoms or a
            // grain.
            i->dragAt(previousPoint, dx, dy);
            previousPoint = position;
            i->projectAtoms();
        } else {
            moveAtomsOrGrain(position, dx, dy, true);
        }
        break;
    }
    case kAddAtomTool: return;
    case kMoveAtomTool: {
        const Vector3 d = slabDelta(position, true);
        i->moveSelectedAtoms(d.x, d.y, d.z);
        break;
    }
    case kRotateTool:
        if (!alt && !shift) {
            // The casts drop fractions and the vertical step changes sign: dx = 3.7 and dy = 2 are
            // passed as 3 and -2.
            i->rotateByDrag(static_cast<int>(dx), static_cast<int>(-dy), false);
            i->projectAtoms();
        } else if (!alt) {
            // The model turns by the angle swept about the rotation centre
            // since the last step; a zero vector turns nothing.
            i->rotateByDrag(0, 0, true);
            i->projectAtoms();
        } else {
            i->clearPastedAtoms();
            // Alt turns a grain instead of the whole model. Pasted atoms are cleared first, and
            // the projection and dimming are renewed afterwards.
            i->rotateGrainByDrag();
            i->projectAtoms();
            refreshSelectionAfterRebuild();
        }
        break;
    case kHandTool:
        if (backgroundImage && backgroundImage->isSelected()) {
            backgroundImage->mouseMove(event, tool);
        } else if (!alt) {
            i->dragAt(previousPoint, dx, dy);
            previousPoint = position;
            i->projectAtoms();
        } else if (i->pastedAtomCount() > 0) {
            TSlabDrawingArea::toolDrag(tool, event, dx, dy);
        } else {
            moveAtomsOrGrain(position, dx, dy, false);
        }
        break;
    default: TSlabDrawingArea::toolDrag(tool, event, dx, dy); break;
    }
    update();
    // Closes the step by making the current position and vector the start of the next one. Cases
    // that return early skip this, so a new case should leave the switch with break if it depends
    // on these values.
    previousPoint = position;
    pressVector = v;
    i->previousRotationVector = i->rotationVector;
}

void TInterfaceDrawingArea::toolRelease(int tool, QMouseEvent* event)
{
    switch (tool) {
    case kPolygonSelectionTool:
        if (selection && selection->completed)
            selection->setCompleted(true);
        return;
    case kSelection3DOvalTool:
        // Completes a newly drawn cylinder once. The flags can be cleared directly, since the
        // press has already undimmed the previous selection.
        if (selection3D && !selection3D->completed) {
            selection3D->setCompleted(true);
            selection3D->setSelected(true);
            dimInside = dimOutside = previewAPrecipitate = previewBPrecipitate = false;
        }
        update();
        setCurrentTool(kPointerTool);
        return;
    case kSelection3DRectTool:
        TSlabDrawingArea::toolRelease(tool, event);
        previewAPrecipitate = previewBPrecipitate = false;
        return;
    case kSelection3DEllipsoidTool:
        TSlabDrawingArea::toolRelease(tool, event);
        model->resetAtomStates();
        return;
    case kSelection3DPolygonTool:
        // Acts only when the polygon is complete; until then a release changes nothing, and the
        // base handler is not called either way.
        if (selection3D && selection3D->completed) {
            dimInside = dimOutside = previewAPrecipitate = previewBPrecipitate = false;
            model->resetAtomStates();
        }
        return;
    default: TSlabDrawingArea::toolRelease(tool, event); return;
    }
}

// --- keys, wheel and pinch ---------------------------------------------------------------------------

bool TInterfaceDrawingArea::keysMovePastedAtoms() const
{
    return false;
}

void TInterfaceDrawingArea::discardSelection3D()
{
    previewAPrecipitate = previewBPrecipitate = false;
    TSlabDrawingArea::discardSelection3D();
}

void TInterfaceDrawingArea::startingSelection3DPolygon()
{
    // Clearing the flags alone would leave atoms dimmed, so the atom states are reset as well.
    previewAPrecipitate = previewBPrecipitate = false;
    if (model)
        model->resetAtomStates();
}

void TInterfaceDrawingArea::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing is zoomed, so the event does not travel on to a parent widget.
    event->accept();
    if (!model)
        return;
    const int delta = event->angleDelta().y();
    // Steps smaller than 6 are dropped, not added up.
    if (std::abs(delta) < 6)
        return;
    shiftDown = event->modifiers() & Qt::ShiftModifier;
    // Kept in a member because applyPinch, which gets no modifiers of its own, reads it as well.
    altDown = event->modifiers() & Qt::AltModifier;
    // A wheel notch of 120 gives the square root of 1.2, about 1.095, and two notches give 1.2. A
    // negative delta gives the inverse, about 0.913 for one notch, so equal turns back and forth
    // cancel out.
    const double factor = std::pow(1.2, delta / 240.0);
    if (model->latticeView == 1 || altDown)
        zoomBothPatterns(factor);
    else
        zoomModel(factor);
    update();
}

void TInterfaceDrawingArea::applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState)
{
    // Gesture changes that do not affect the scale, and a factor of exactly 1, need no zoom or
    // repaint.
    if (!model || !(changes & QPinchGesture::ScaleFactorChanged) || scaleFactor == 1.0)
        return;
    if (model->latticeView == 1 || altDown)
        zoomBothPatterns(scaleFactor);
    else
        zoomModel(scaleFactor);
    update();
}

// --- context menus ----------------------------------------------------------------------------------------

void TInterfaceDrawingArea::addMainMenuHead(QMenu* menu)
{
    TInterface* i = interfaceModel();
    addWindowEntry(menu, "Edit...", "doCommandInterfaceEdit");
    addWindowEntry(menu, "More Options...", "doCommandInterfaceOptions");
    menu->addSeparator();
    // The pattern entries appear only while a reciprocal lattice view is on. They are added with
    // an empty text that is then replaced, as the crystal's name is known only at run time.
    if (i->latticeView != 0) {
        // Each crystal has a pattern of its own.
        addWindowEntry(menu, "", "doSetReciprocalLatticeOptionsCrystalA")
            ->setText(QStringLiteral("Edit Reciprocal Lattice for %1").arg(crystalName(i->crystalA)));
        addWindowEntry(menu, "", "doSetReciprocalLatticeOptionsCrystalB")
            ->setText(QStringLiteral("Edit Reciprocal Lattice for %1").arg(crystalName(i->crystalB)));
        menu->addSeparator();
    }
}

void TInterfaceDrawingArea::addMainMenuDocumentEntries(QMenu* menu)
{
    TInterface* i = interfaceModel();
    // The visibility switches act here, on the model the menu was made for.
    const struct {
        QString text;
        // A pointer to member lets one loop and one handler serve both visibility flags.
        bool TInterface::*shown;
    } switches[2] = {{QStringLiteral("Show Crystal %1 (A)").arg(crystalName(i->crystalA)), &TInterface::showCrystalA},
                     {QStringLiteral("Show Crystal %1 (B)").arg(crystalName(i->crystalB)), &TInterface::showCrystalB}};
    for (const auto& s : switches) {
        QAction* entry = menu->addAction(s.text);
        entry->setCheckable(true);
        entry->setChecked(i->*s.shown);
        // The member pointer is captured by value, because the array is gone by the time the entry
        // is triggered.
        connect(entry, &QAction::triggered, this, [this, i, shown = s.shown] {
            // The area may show another model by then, so the pointers are compared before i is
            // dereferenced.
            if (model == i) {
                i->*shown = !(i->*shown);
                update();
            }
        });
    }
    menu->addSeparator();
}

void TInterfaceDrawingArea::addSelectionMenuDocumentEntries(QMenu* menu)
{
    TInterface* i = interfaceModel();
    const QString nameA = crystalName(i->crystalA), nameB = crystalName(i->crystalB);
    const bool penetrating = i->buildMode == 4;
    // Previewing A as a precipitate hides B inside the selection, hence the crossed slots.
    const struct {
        QString text;
        const char* slot;
        bool checkable, checked;
    } entries[] = {
        {QStringLiteral("Preview ") + nameA + QStringLiteral(" Precipitate"), "doCommandDimCrystalBInSelection", true,
         previewAPrecipitate},
        {QStringLiteral("Preview ") + nameB + QStringLiteral(" Precipitate"), "doCommandDimCrystalAInSelection", true,
         previewBPrecipitate},
        {QStringLiteral("Create ") + nameA + QStringLiteral(" Precipitate"), "doCommandCreateAPrecipitate", false, false},
        {QStringLiteral("Create ") + nameB + QStringLiteral(" Precipitate"), "doCommandCreateBPrecipitate", false, false},
    };
    // The odd indices, 1 and 3, close the preview pair and the create pair with a separator. All
    // four entries stay listed in other build modes but are disabled there.
    for (int k = 0; k < 4; ++k) {
        QAction* action = addWindowEntry(menu, "", entries[k].slot, entries[k].checkable, entries[k].checked);
        action->setText(entries[k].text);
        action->setEnabled(penetrating);
        if (k % 2 == 1)
            menu->addSeparator();
    }
}
