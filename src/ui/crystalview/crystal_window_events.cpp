// The crystal window's own input: the events that reach the window (in the
// OpenGL view all of them, since the OpenGL widget handles none; in 2-D what
// the drawing area leaves), the animation timer and movie recording. The
// crystal sees keys, presses, double clicks, moves and context menus first.

#include "ui/crystalview/crystal_window.h"

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "model/movie/video_encoder.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/gl3d/opengl_widget.h"
#include "model/nano/plane.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The same event at another position (the central widget's coordinates).
QMouseEvent movedTo(const QMouseEvent& event, const QPoint& at)
{
    // Only the local position changes. The global position, buttons and modifiers stay as they
    // were, so code that uses screen coordinates or modifier keys sees the original values.
    return QMouseEvent(event.type(), QPointF(at), event.globalPosition(), event.button(), event.buttons(),
                       event.modifiers());
}

// One step is 360 / 120 = 3 degrees. The number is also the default movie length and the length of
// each phase in the three-axis sequence.
constexpr int kFramesPerTurn = 120;

// The displayed atom under the view point, or null.
DisplayAtom* displayAtomAt(TCrystal& crystal, const QPoint& viewPoint)
{
    QPoint at = viewPoint;
    // A negative index means no atom was hit. Otherwise the pointer leads into the crystal's own
    // displayAtoms, so it is for immediate use and not for keeping.
    const int index = crystal.findAtomIndexAt(at);
    return index < 0 ? nullptr : &crystal.displayAtoms[index];
}

Vector3 positionOf(const DisplayAtom& record)
{
    return Vector3(record.atom.x, record.atom.y, record.atom.z);
}

} // namespace

// --- modifier flags ---------------------------------------------------------------------------------

bool TCrystalWindow::isShiftDown()
{
    // In 2-D the drawing area gets the keys first and keeps its own flags. The window's flags
    // count in the OpenGL view or when there is no drawing area. The Alt and Control queries
    // follow the same rule.
    return openGLMode || !crystalArea ? shiftDown : crystalArea->shiftDown;
}

bool TCrystalWindow::isAltDown()
{
    return openGLMode || !crystalArea ? altDown : crystalArea->altDown;
}

bool TCrystalWindow::isControlDown()
{
    return openGLMode || !crystalArea ? controlDown : crystalArea->controlDown;
}

QPoint TCrystalWindow::toView(const QPoint& windowPoint) const
{
    // mapFrom takes off the central widget's offset: with the widget at (0, 30) in the window,
    // (100, 50) becomes (100, 20). Without a central widget the point is returned unchanged.
    QWidget* view = centralWidget();
    return view ? view->mapFrom(this, windowPoint) : windowPoint;
}

void TCrystalWindow::repaintCentralView()
{
    // Both branches only queue a paint event, so several calls within one handler end in a single
    // repaint.
    if (openGLMode && glWidget)
        glWidget->update();
    else
        update();
}

// --- keys ---------------------------------------------------------------------------------------------

void TCrystalWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys are dropped during a recording, because a rotation or deletion here would show up in
    // the frames.
    if (recording)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    shiftDown = mods.testFlag(Qt::ShiftModifier);
    altDown = mods.testFlag(Qt::AltModifier);
    controlDown = mods.testFlag(Qt::ControlModifier);
    if (altDown && currentTool() == kZoomTool)
        setCursor(crystalZoomCursor(true));
    if (crystal && crystal->keyPress(event, shiftDown)) {
        update();
        return;
    }

    // The selections and selected objects handled below belong to the 2-D drawing area. With a
    // null area all three helpers return false, so in the OpenGL view they delete nothing.
    TCrystalDrawingArea* area = openGLMode ? nullptr : crystalArea;
    // Each helper returns true only if it deleted something, which lets the key cases chain them
    // and stop at the first success.
    auto deleteSelection3D = [&]() {
        if (!area || !area->selection3D || !area->selection3D->isSelected())
            return false;
        delete area->selection3D;
        // The pointer is cleared at once, since the next key press tests it again and would
        // otherwise read a deleted object.
        area->selection3D = nullptr;
        if (crystal)
            crystal->resetAtomOpacity();
        return true;
    };
    auto deleteSelection2D = [&]() {
        if (!area || !area->selection || !area->selection->isSelected())
            return false;
        delete area->selection;
        area->selection = nullptr;
        return true;
    };
    auto deleteAreaObjects = [&]() {
        if (!area || !area->findSelectedObject())
            return false;
        area->deleteSelectedObjects();
        // currentObject may point to one of the objects just deleted, so it must not outlive them.
        currentObject = nullptr;
        return true;
    };

    // Cases that break reach the update() at the end; cases that return changed nothing that needs
    // a repaint.
    switch (event->key()) {
    case Qt::Key_X:
        // One press removes one kind of thing: selected objects first, then the 2-D selection,
        // then the 3-D one.
        if (!deleteAreaObjects() && !deleteSelection2D() && !deleteSelection3D())
            return;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        // The selection goes first, whatever the modifiers. Without Shift, deleteAreaObjects() is
        // evaluated first in its condition and so runs even if a selection was deleted: one press
        // can remove both.
        const bool deleted = deleteSelection2D() || deleteSelection3D();
        if (altDown && shiftDown)
            resetLighting();
        else if (shiftDown)
            setBrightMaterial();
        else if (!deleteAreaObjects() && !deleted)
            return;
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        const int key = event->key();
        if (altDown && shiftDown) {
            switch (key) {
            case Qt::Key_Left: moveLightLeft(); break;
            case Qt::Key_Up: moveLightUp(); break;
            case Qt::Key_Right: moveLightRight(); break;
            default: moveLightDown(); break;
            }
            break;
        }
        // An arrow key acts like a drag of one unit. Up gives (0, -1) because y grows downwards.
        // Selected objects take the step; without them it turns the crystal.
        const short dx = key == Qt::Key_Left ? -1 : (key == Qt::Key_Right ? 1 : 0);
        const short dy = key == Qt::Key_Up ? -1 : (key == Qt::Key_Down ? 1 : 0);
        if (findSelectedObject())
            moveSelectedObjects(dx, dy);
        else if (crystal)
            crystal->rotateByDrag(dx, dy, shiftDown);
        break;
    }
    // The flag is also set from the key itself, because the modifiers reported with a modifier's
    // own press may not include it yet.
    case Qt::Key_Shift: shiftDown = true; return;
    case Qt::Key_Control: controlDown = true; return;
    // On Linux Alt arrives as Qt::Key_Alt; there is no Option key.
    case Qt::Key_Alt: altDown = true; return;
    default: QMainWindow::keyPressEvent(event); return;
    }
    update();
}

void TCrystalWindow::keyReleaseEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // The stored altDown describes the time before this release, so set there and absent from the
    // event means Alt has just gone up.
    if (altDown && !mods.testFlag(Qt::AltModifier) && currentTool() == kZoomTool)
        setCursor(crystalZoomCursor(false));
    TWindow::keyReleaseEvent(event);
}

// --- mouse ------------------------------------------------------------------------------------------------

void TCrystalWindow::mousePressEvent(QMouseEvent* event)
{
    QMainWindow::mousePressEvent(event);
    if (recording)
        return;
    if (gCurrentWindow != this) {
        gCurrentWindow = this;
        activateWindow();
        checkInWindowsMenus(this);
    }
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height())
        return;
    // Both positions start at the press point, so the first move of a drag measures its distance
    // from here.
    lastMousePosition = mousePosition = p;
    if (event->button() != Qt::LeftButton || !crystal)
        return;
    mouseDown = true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    shiftDown = mods.testFlag(Qt::ShiftModifier);
    altDown = mods.testFlag(Qt::AltModifier);
    controlDown = mods.testFlag(Qt::ControlModifier);

    const int tool = currentTool();
    // Two coordinate systems are in use from here on: p stays in window coordinates for
    // displayList and the drag positions, while the crystal's own methods take the mapped point.
    const QPoint at = toView(p);
    QMouseEvent local = movedTo(*event, at);
    // If the crystal consumes the press, the tool does nothing, but the view is still repainted
    // below.
    if (!crystal->mousePress(&local, tool)) {
        switch (tool) {
        case kPointerTool: {
            // Everything is deselected before the hit test, so a click leaves at most the hit
            // object selected, and a click on empty space clears the selection.
            deselectAllObjects();
            TObject* hit = displayList ? displayList->objectAt(p) : nullptr;
            if (hit) {
                hit->setSelected(true);
                currentObject = hit;
            } else {
                QPoint atom = at;
                crystal->findAtomIndexAt(atom);
            }
            break;
        }
        case kZoomTool: {
            const double factor = TDrawingArea::zoomClickFactor(shiftDown, altDown);
            const float before = float(scale);
            scale *= factor;
            // The view is scaled by the ratio of new to old scale, not by the total: going from
            // 1.5 to 3.0 passes 2.0.
            const float f = float(scale) / before;
            if (openGLMode && glWidget)
                glWidget->zoom(f);
            else
                crystal->scaleBy(f);
            break;
        }
        case kRulerTool: crystal->measureDistance(at, altDown); break;
        case kRotateTool:
        case kHandTool: {
            QPoint atom = at;
            crystal->findAtomIndexAt(atom);
            // The press only prepares a drag; mouseMoveEvent does the turning or panning and the
            // repainting.
            return;
        }
        case kQuestionMarkTool: crystal->showAtomInfo(at, altDown); break;
        case kAnimateTool:
            // A click while the animation runs stops it. Otherwise Alt picks axis 0 (x), Shift
            // axis 2 (z) and a plain click axis 1 (y); Alt wins if both are held.
            if (animating)
                stopAnimation();
            else
                startAnimation(altDown ? 0 : (shiftDown ? 2 : 1));
            return;
        case kAngleTool: crystal->measureAngle(at, altDown); break;
        case kPlaneTool:
            if (!planeToolClick(at, altDown))
                return;
            break;
        case kLineTool: crystal->connectAtoms(at, shiftDown); break;
        default: return;
        }
    }
    repaintCentralView();
}

void TCrystalWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    QMainWindow::mouseDoubleClickEvent(event);
    if (recording || !crystal)
        return;
    doubleClicked = true;
    const int tool = currentTool();
    const QPoint p = event->position().toPoint();
    QMouseEvent local = movedTo(*event, toView(p));
    if (crystal->mouseDoubleClick(&local, tool)) {
        repaintCentralView();
        return;
    }
    lastMousePosition = mousePosition = p;
    if (tool == kPlaneTool && planeToolDoubleClick(toView(p)))
        repaintCentralView();
}

void TCrystalWindow::mouseMoveEvent(QMouseEvent* event)
{
    QMainWindow::mouseMoveEvent(event);
    if (recording || !crystal)
        return;
    const QPoint p = event->position().toPoint();
    mousePosition = p;
    const int tool = currentTool();
    QMouseEvent local = movedTo(*event, toView(p));
    if (static_cast<TObject*>(crystal)->mouseMove(&local, tool)) {
        repaintCentralView();
        return;
    }
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (tool == kPointerTool || tool == kHandTool || (tool == kRotateTool && alt)) {
        // Panning takes the old position minus the new one, rotation the new minus the old. A move
        // from (100, 80) to (110, 80) gives panBy(-10, 0) but rotateByDrag(10, 0).
        crystal->panBy(float(lastMousePosition.x() - p.x()), float(lastMousePosition.y() - p.y()));
    } else if (tool == kRotateTool) {
        crystal->rotateByDrag(int16_t(p.x() - lastMousePosition.x()), int16_t(p.y() - lastMousePosition.y()), shift);
    } else {
        return;
    }
    // Moving the reference point each time makes every delta a small increment; otherwise the
    // whole drag would be applied again on each move.
    lastMousePosition = p;
    repaintCentralView();
}

void TCrystalWindow::wheelEvent(QWheelEvent* event)
{
    // Accepted even when nothing is done, so the event does not travel on to a parent widget.
    event->accept();
    if (!crystal || recording)
        return;
    const int d = event->angleDelta().y();
    if (std::abs(d) < 6)
        return;
    // An ordinary wheel notch is 120, giving 1.2^0.5, about 1.095; two notches give 1.2. Because
    // the factor is a power, a notch forward and a notch back cancel out.
    const double f = std::pow(1.2, d / 240.0);
    if (openGLMode && glWidget) {
        glWidget->zoom(f);
    } else if (isAltDown() && crystal->latticeView != 0 && crystal->reciprocalLattice) {
        crystal->reciprocalLattice->scaleBy(f);
    } else {
        crystal->scaleBy(f);
    }
    update();
}

void TCrystalWindow::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (recording || !crystal)
        return;
    QContextMenuEvent local(event->reason(), toView(event->pos()), event->globalPos(), event->modifiers());
    if (crystal->contextMenu(&local)) {
        repaintCentralView();
        return;
    }
    runCrystalViewMenu(*this, *crystal, event->globalPos(), true, [this] { repaintCentralView(); });
}

// --- plane tool -------------------------------------------------------------------------------------------

bool TCrystalWindow::planeToolClick(const QPoint& viewPoint, bool alt)
{
    DisplayAtom* record = crystal ? displayAtomAt(*crystal, viewPoint) : nullptr;
    if (!record)
        return false;
    const Vector3 corner = positionOf(*record);
    record->setState(kAtomSelected);
    if (!planeInProgress) {
        // The plane becomes an annotation with its first corner, so it exists in the crystal while
        // it grows. finishPlane later drops this pointer without deleting the plane.
        planeInProgress = new TCrystalSurfacePlane(crystal, corner);
        crystal->addAnnotation(planeInProgress);
        return true;
    }
    const Vector3* first = planeInProgress->cornerAt(0);
    // The same atom yields the same coordinates, so a distance of exactly zero means the first
    // corner was clicked again. The fallback 1.0 just means "not the first".
    const double fromFirst = first ? vectorLength(corner - *first) : 1.0;
    // With corners A, B and C, Alt-clicking D adds D and closes the plane, while Alt-clicking A
    // closes it without a duplicate corner. Below three corners Alt makes no difference.
    if (alt && planeInProgress->cornerCount() >= 3) {
        if (fromFirst > 0.0)
            planeInProgress->addCorner(corner);
        finishPlane();
    } else if (fromFirst == 0.0) {
        finishPlane();
    } else {
        planeInProgress->addCorner(corner);
    }
    return true;
}

bool TCrystalWindow::planeToolDoubleClick(const QPoint& viewPoint)
{
    DisplayAtom* record = crystal ? displayAtomAt(*crystal, viewPoint) : nullptr;
    if (!record)
        return false;
    if (planeInProgress && planeInProgress->cornerCount() > 2) {
        const Vector3 corner = positionOf(*record);
        const Vector3* first = planeInProgress->cornerAt(0);
        const Vector3* last = planeInProgress->cornerAt(planeInProgress->cornerCount() - 1);
        // Qt delivers the first click of a double click as a normal press, so planeToolClick has
        // usually added this atom already. The comparison with the last corner keeps it from being
        // added twice.
        if (first && last && vectorLength(corner - *first) > 0.0 && vectorLength(corner - *last) > 0.0) {
            planeInProgress->addCorner(corner);
            record->setState(kAtomSelected);
        }
        finishPlane();
    }
    return true;
}

void TCrystalWindow::finishPlane()
{
    if (!planeInProgress)
        return;
    if (crystal && crystal->annotations)
        crystal->annotations->deselectAll();
    planeInProgress->setSelected(true);
    planeInProgress->completed = true;
    // With the pointer cleared, the next plane starts afresh, and the switch to the pointer tool
    // keeps the next click from starting one.
    planeInProgress = nullptr;
    setCurrentTool(kPointerTool);
}

// --- animation --------------------------------------------------------------------------------------------

void TCrystalWindow::startAnimation(int axis)
{
    // This must come before the axis is set, because stopAnimation resets rotationAxis to 1. It
    // also removes a running timer, so two never turn the crystal at once.
    stopAnimation();
    rotationAxis = axis;
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TCrystalWindow::animate);
    timer->start(gAnimationFrameTime);
    animating = true;
}

void TCrystalWindow::stopAnimation()
{
    if (timer) {
        timer->stop();
        delete timer;
        timer = nullptr;
    }
    animating = false;
    rotationAxis = 1;
}

void TCrystalWindow::animate()
{
    if (!crystal)
        return;
    // One degree per tick, so a full turn takes 360 ticks.
    crystal->rotateAboutCoordinateAxis(-1.0, rotationAxis);
    update();
}

// --- movies -------------------------------------------------------------------------------------------------

bool TCrystalWindow::startMovie(const QString& path)
{
    if (!crystal || recording)
        return false;
    // The recorder's timer is the only one that runs meanwhile.
    if (animating)
        stopAnimation();
    // This picture only supplies the frame size for the recorder; it is not part of the movie.
    QImage first;
    renderToImage(&first);
    movieFrame = 0;
    if (movieFrameCount < 1)
        movieFrameCount = kFramesPerTurn;
    savedZoneAxisFlag = crystal->drawZoneAxis;
    crystal->drawZoneAxis = false;
    movieStartOrientation = crystal->orientationMatrix;
    movieStartAngles[0] = crystal->rotationAngleX;
    movieStartAngles[1] = crystal->rotationAngleY;
    if (!movieRecorder) {
        // The recorder is created once and reused, and connecting only here keeps movieFinished
        // from running several times per movie.
        movieRecorder = new MovieRecorder(this);
        connect(movieRecorder, &MovieRecorder::finished, this, [this](bool) { movieFinished(); });
    }
    // Set before start(), because recordNextVideoFrame returns a null image while the flag is
    // false.
    recording = true;
    if (!movieRecorder->start(path, first.size(), movieFrameCount + 1,
                              [this](int) { return recordNextVideoFrame(); })) {
        recording = false;
        crystal->drawZoneAxis = savedZoneAxisFlag;
        return false;
    }
    return true;
}

QImage TCrystalWindow::recordNextVideoFrame()
{
    if (!recording || !crystal)
        return QImage();
    const int n = movieFrame;
    // A full turn about each axis over 120 frames: the y-x-z sequence of
    // 360 frames turns as fast as a single axis.
    const int turnFrames = movieFrameCount == 360 ? kFramesPerTurn : std::max(1, movieFrameCount);
    const double degrees = -360.0 / turnFrames;
    const int savedAxis = rotationAxis;
    int axis = rotationAxis;
    if (axis == 4) {
        // Frames 0 to 119 turn about y, 120 to 239 about x and 240 to 359 about z. Frame 360, the
        // extra one, falls in phase 3 and is not turned.
        const int phase = n / kFramesPerTurn;
        axis = phase == 0 ? 1 : phase == 1 ? 0 : phase == 2 ? 2 : -1;
        rotationAxis = axis;
    }
    if (axis >= 0 && axis <= 2)
        crystal->rotateAboutCoordinateAxis(degrees, axis);
    else if (axis == 3)
        crystal->rotateAboutAxis(Vector4(1.0, 1.0, 1.0, 0.0), degrees);
    update();
    // Without this the next call would find 1 instead of 4 and the sequence would never leave its
    // first axis.
    rotationAxis = savedAxis;
    QImage frame;
    renderToImage(&frame);
    movieFrame = n + 1;
    return frame;
}

void TCrystalWindow::stopMovie()
{
    // While the recorder runs, the clean-up is left to its finished signal, which calls
    // movieFinished.
    if (movieRecorder && movieRecorder->isRecording())
        movieRecorder->stop();
    else if (recording)
        movieFinished();
}

void TCrystalWindow::movieFinished()
{
    recording = false;
    rotationAxis = 1;
    if (crystal) {
        crystal->drawZoneAxis = savedZoneAxisFlag;
        // The frames hold one step more than a turn (and a movie may be cut
        // short): the view goes back to where the user left it.
        crystal->orientationMatrix = movieStartOrientation;
        // The angles are restored together with the matrix, before the calls below bring the view
        // up to date.
        crystal->rotationAngleX = movieStartAngles[0];
        crystal->rotationAngleY = movieStartAngles[1];
        crystal->updateViewMatrix();
        crystal->centerInView();
        crystal->projectDisplayList();
        crystal->showRotationReadout();
    }
    update();
}

void TCrystalWindow::doMovieUpdate(int frame)
{
    char text[32];
    // Frames count from 0 but are shown from 1, so frame 0 reads "Frame #1".
    std::snprintf(text, sizeof text, "Frame #%d", frame + 1);
    showInfo(text);
    // repaint() draws immediately, where update() would wait for the event loop.
    if (QWidget* view = centralWidget())
        view->repaint();
    // This lets queued paints through during a long run, but it delivers other pending events too,
    // so handlers of this window can run inside this call.
    QCoreApplication::processEvents();
}
