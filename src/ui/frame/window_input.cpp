// Default mouse, wheel and keyboard handling of TWindow: the display objects,
// the window-level selection and the zoom and rotate tools of the palette.

#include "model/annotations/selection.h"
#include "ui/frame/app_state.h"
#include "ui/frame/selection_tools.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/object.h"
#include "core/object_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

namespace {

// The tool ids handled directly in this file. Other ids fall to the default branches and go to the
// selection-tool functions; so does kRotateTool on a press, because mousePressEvent has no case
// for it.
constexpr int kPointerTool = 0;
constexpr int kZoomTool = 1;
constexpr int kRotateTool = 8;

// Kind tag by which a zoom-tool drag finds its rectangle in the display list.
constexpr ObjectKind kRectangleSelectionKind = fourCharCode("tsel");

// Asks the hook anew on each call, so a tool change takes effect at the next event. Without a hook
// it returns -1, which equals none of the ids above and so lands in the default branches.
int currentToolId()
{
    auto query = frameworkHooks().currentTool;
    return query ? query() : -1;
}

} // namespace

// The object under the pointer gets the press first, and the tool acts only if there is none or it
// declines. The early returns skip the repaint.
void TWindow::mousePressEvent(QMouseEvent* event)
{
    QMainWindow::mousePressEvent(event);
    // Runs before the button test, so a right or middle press also brings the window to the front.
    // The menus are updated only when the current window really changes.
    if (gCurrentWindow != this) {
        raise();
        gCurrentWindow = this;
        checkInWindowsMenus(this);
    }

    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // Both positions start at the press point, so the first move measures its distance from here.
    lastMousePosition = mousePosition = p;
    if (event->button() != Qt::LeftButton)
        return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    mouseDown = true;

    const int tool = currentToolId();
    TObject* hit = displayList ? displayList->objectAt(p) : nullptr;
    if (!hit || !hit->mousePress(event, tool)) {
        switch (tool) {
        case kPointerTool:
            if (!selection)
                return;
            pointerPressOnSelection(this, p);
            break;
        case kZoomTool: {
            const bool shift = modifiers.testFlag(Qt::ShiftModifier);
            // From a scale of 1.0, a plain click gives 1.1, Shift 2.0, Alt about 0.91 and Alt with
            // Shift 0.5. Each Alt variant undoes its counterpart.
            if (modifiers.testFlag(Qt::AltModifier))
                scale = shift ? scale * 0.5 : scale / 1.1;
            else
                scale = shift ? scale * 2.0 : scale * 1.1;
            break;
        }
        default:
            if (!pressWithSelectionTool(this, tool, p))
                return;
            break;
        }
    }
    update();
}

void TWindow::mouseMoveEvent(QMouseEvent* event)
{
    QMainWindow::mouseMoveEvent(event);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Refreshed from the event itself, so a modifier pressed while another window had the keyboard
    // still counts.
    shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    altDown = modifiers.testFlag(Qt::AltModifier);
    controlDown = modifiers.testFlag(Qt::ControlModifier);

    const QPoint p = event->position().toPoint();
    mousePosition = p;
    const int dx = p.x() - lastMousePosition.x();
    const int dy = p.y() - lastMousePosition.y();

    switch (currentToolId()) {
    case kPointerTool:
        // A current object takes the drag ahead of the window-level selection, which moves only
        // when there is no such object.
        if (currentObject) {
            if (altDown) {
                // Alt drags a copy; the original stays where it is.
                TObject* original = currentObject;
                TObject* copy = original->clone();
                original->setSelected(false);
                copy->setSelected(true);
                addObject(copy);
            }
            currentObject->mouseMove(event, 0);
            update();
        } else if (selection && selection->isSelected()) {
            selection->mouseMove(event, 0);
            update();
        }
        break;
    case kZoomTool:
        if (displayList) {
            // Only the first rectangle in the list follows the drag; with none, the move changes
            // nothing.
            if (TObject* box = displayList->nthOfType(kRectangleSelectionKind, 0)) {
                box->mouseMove(event, 0);
                update();
            }
        }
        break;
    case kRotateTool:
        if (currentObject) {
            // Qt's y grows downward, so dy is negated to make upward positive: a move from (100,
            // 100) to (103, 95) passes 3 and 5.
            if (altDown)
                currentObject->moveBy(static_cast<short>(dx), static_cast<short>(-dy));
            else
                currentObject->rotateByDrag(dx, -dy, shiftDown);
            lastMousePosition = p;
            update();
        }
        break;
    default:
        if (moveWithSelectionTool(this, currentToolId(), event))
            update();
        break;
    }
    // Makes the deltas incremental: x going 100, 103, 107 yields 3 and then 4, not 3 and then 7.
    lastMousePosition = p;
}

// The current object hears of the release whichever tool is active, but a repaint is requested
// here only when the selection tool reports a change.
void TWindow::mouseReleaseEvent(QMouseEvent* event)
{
    mouseDown = false;
    if (currentObject)
        currentObject->mouseRelease(event, 0);
    if (releaseWithSelectionTool(this, currentToolId()))
        update();
}

// The base handler is left out on purpose: QWidget's version forwards a double click to
// mousePressEvent, which would run the press logic again.
void TWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    doubleClicked = true;
    if (currentToolId() == kZoomTool) {
        resetView();
        update();
    } else if (doubleClickWithSelectionTool(this, currentToolId())) {
        update();
    }
}

void TWindow::wheelEvent(QWheelEvent* event)
{
    QMainWindow::wheelEvent(event);
    // Comes after the base call because QWidget's wheel handler ignores the event, which would
    // otherwise pass on to the parent.
    event->accept();
    // One usual notch of 120 gives 1.2^0.5, about 1.095, and a notch back gives about 0.913, so
    // the two cancel out.
    const double factor = std::pow(1.2, event->angleDelta().y() / 240.0);
    // Drops deltas from -13 to 13, including the zero of a purely horizontal scroll.
    if (std::fabs(1.0 - factor) < 0.01)
        return;
    scale *= factor;
    if (displayList)
        if (TObject* selected = displayList->firstSelected())
            selected->scaleBy(factor);
    update();
}

void TWindow::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    altDown = modifiers.testFlag(Qt::AltModifier);
    controlDown = modifiers.testFlag(Qt::ControlModifier);

    switch (event->key()) {
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (findSelectedObject()) {
            deleteSelectedObjects();
            // The current object may be among those just deleted, and the move and release
            // handlers would dereference it.
            currentObject = nullptr;
        } else if (selection && selection->isSelected()) {
            delete selection;
            // Must be cleared with the delete, since the handlers take a non-null selection as a
            // live one.
            selection = nullptr;
        } else {
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        // One unit per key event: Left gives (-1, 0), and Up gives (0, -1) in the downward y
        // direction.
        const short dx = event->key() == Qt::Key_Left ? -1 : (event->key() == Qt::Key_Right ? 1 : 0);
        const short dy = event->key() == Qt::Key_Up ? -1 : (event->key() == Qt::Key_Down ? 1 : 0);
        if (findSelectedObject())
            moveSelectedObjects(dx, dy);
        else if (selection && selection->isSelected())
            selection->moveBy(dx, dy);
        else
            return;
        break;
    }
    // Set by hand because on some platforms modifiers() does not yet include the key being
    // pressed.
    case Qt::Key_Shift:
        shiftDown = true;
        return;
    case Qt::Key_Control:
        controlDown = true;
        return;
    case Qt::Key_Alt: // the Alt key plays the part of the Option key here
        altDown = true;
        return;
    default:
        QMainWindow::keyPressEvent(event);
        return;
    }
    update();
}

void TWindow::keyReleaseEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    altDown = modifiers.testFlag(Qt::AltModifier);
    controlDown = modifiers.testFlag(Qt::ControlModifier);
    // Has to follow the assignments above: on some platforms the released key is still reported in
    // modifiers(), which would leave its flag set.
    switch (event->key()) {
    case Qt::Key_Shift: shiftDown = false; break;
    case Qt::Key_Control: controlDown = false; break;
    case Qt::Key_Alt: altDown = false; break;
    default: break;
    }
    QMainWindow::keyReleaseEvent(event);
}
