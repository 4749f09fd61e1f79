// How an image window answers the mouse with the palette's current tool,
// how it paints the image and its annotations, and its rendered pictures.

#include "ui/image/image_window.h"

#include "model/annotations/line.h"
#include "model/annotations/line_trace.h"
#include "model/annotations/oval_selection.h"
#include "model/annotations/polygon_selection.h"
#include "model/annotations/selection.h"
#include "ui/frame/picture_saving.h"
#include "ui/frame/selection_tools.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "core/color.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/image/image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace {

// Picks the class from the tool; the rectangle tool falls to the default. The caller keeps the
// result as the window's one selection, so it deletes the old one before it overwrites the
// pointer.
TSelection* newSelection(int tool, TImageWindow* window, const QPoint& point)
{
    switch (tool) {
    case kOvalSelectionTool: return new TOvalSelection(point, window);
    case kPolygonSelectionTool: return new TPolygonSelection(point, window);
    default: return new TSelection(point, window);
    }
}

// The newest display object of the kind, or null.
TObject* newestOfKind(TDisplayObjectList* list, ObjectKind kind)
{
    return list ? list->nthOfType(kind, 0) : nullptr;
}

} // namespace

// --- press ----------------------------------------------------------------------------------------

void TImageWindow::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Only a left press inside the view gets past this line. By then beginViewPress has stored the
    // mouse position, made this window the current one and set the modifier flags that the cases
    // below read.
    if (!beginViewPress(this, event, viewWidth(), viewHeight(), rightButtonDown))
        return;
    const QPoint p = event->position().toPoint();

    const int tool = currentTool();
    switch (tool) {
    case kPointerTool:
    case kRotateTool: pressObject(event); break;
    // The zoom frame goes into the display list and not into selection, so drawing one does not
    // replace the user's selection. mouseMoveEvent finds it there by its kind, and the release
    // hands over to zoomToRect.
    case kZoomTool: addObject(new TSelection(p, this)); break;
    case kRectSelectionTool:
    case kOvalSelectionTool:
        deselectAllObjects();
        // A press on the selection's handles or border drags or resizes it.
        if (!(selection && selection->contains(p))) {
            delete selection;
            selection = newSelection(tool, this, p);
        }
        break;
    case kPolygonSelectionTool:
        deselectAllObjects();
        // A press has three outcomes: an open polygon gains a vertex, a finished one that is hit
        // stays and may gain a vertex with Alt, and otherwise a new polygon replaces the
        // selection.
        if (selection && !selection->completed && selection->typeTag() == kObjectKindPolygonSelection) {
            selection->addVertex(p);
            if (selection->completed)
                setCurrentTool(kPointerTool);
        } else if (selection && selection->completed && selection->typeTag() == kObjectKindPolygonSelection &&
                   selection->contains(p)) {
            if (altDown && !shiftDown) {
                const DoublePoint at{double(p.x()), double(p.y())};
                selection->insertVertexAt(at, true);
            }
        } else {
            delete selection;
            selection = newSelection(tool, this, p);
            selection->setSelected(true);
        }
        break;
    case kRulerTool:
        deselectAllObjects();
        // Ruler and line enter the display list at the press. The moves are passed to the newest
        // object of that kind, and the release decides whether it stays.
        addObject(new TRuler(p, this, kBlackColor, nullptr));
        break;
    case kLineTool:
        deselectAllObjects();
        addObject(new TLine(p, this, kYellowColor, nullptr));
        break;
    case kLineTraceTool:
        deselectAllObjects();
        addObject(new TLineTrace(p, image, nullptr));
        break;
    default: return;
    }
    update();
}

// Offers the press to the current object first, then asks the list for a hit, and last turns to
// the selection.
bool TImageWindow::pressObject(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (currentObject) {
        // The list is asked before the object is called: a current object no longer in it is
        // forgotten and the press goes on without it.
        if (displayList && displayList->contains(currentObject)) {
            if (currentObject->mousePress(event, kPointerTool)) {
                currentObject = displayList->firstSelected();
                return true;
            }
        } else {
            currentObject = nullptr;
        }
    }
    // Shift keeps what was selected before, so a hit below adds to it. Without Shift the press
    // starts from nothing selected, and a press on empty ground leaves no current object.
    if (!shiftDown) {
        deselectAllObjects();
        currentObject = nullptr;
    }
    TObject* hit = displayList ? displayList->objectAt(p) : nullptr;
    if (hit) {
        hit->setSelected(true);
        currentObject = hit;
        if (selection && selection->isSelected())
            selection->setSelected(false);
    } else if (selection) {
        pointerPressOnSelection(this, p);
    }
    update();
    return true;
}

// --- move -------------------------------------------------------------------------------------------

void TImageWindow::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton)
        return;
    // Read again at each move, so that Alt pressed or let go in the middle of a drag counts from
    // the next step.
    takeModifiers(this, event->modifiers());
    mousePosition = event->position().toPoint();
    // A second event at the same pixel is no step: it would pan by 0 and, with Alt held, leave a
    // needless copy.
    if (mousePosition == lastMousePosition)
        return;

    switch (const int tool = currentTool()) {
    case kPointerTool: dragObject(event); break;
    case kZoomTool:
    case kRulerTool:
    case kLineTool:
    case kLineTraceTool: {
        // The press put the object into the list, so the newest of the matching kind is the one
        // being drawn. The kinds here must match what mousePressEvent adds for each tool.
        const ObjectKind k = tool == kZoomTool    ? kObjectKindSelection
                             : tool == kRulerTool ? kObjectKindRuler
                             : tool == kLineTool  ? kObjectKindLine
                                                  : kObjectKindLineTrace;
        if (TObject* newest = newestOfKind(displayList, k)) {
            newest->mouseMove(event, kPointerTool);
            update();
        }
        break;
    }
    case kRectSelectionTool:
        if (selection) {
            selection->mouseMove(event, kPointerTool);
            selection->updateScreenRect();
            update();
            const DoubleRect& s = selection->screenRect;
            if (selection->isSelected() && s.right - s.left == s.bottom - s.top)
                emit selectionChanged(this);
        }
        break;
    case kOvalSelectionTool:
        if (selection) {
            selection->mouseMove(event, kPointerTool);
            update();
        }
        break;
    case kPolygonSelectionTool:
        // The open edge follows the mouse while the polygon is drawn.
        if (selection && !selection->completed)
            update();
        break;
    case kHandTool: panBy(mousePosition); break;
    default: break;
    }
    lastMousePosition = mousePosition;
}

bool TImageWindow::dragObject(QMouseEvent* event)
{
    if (currentObject) {
        if (altDown) {
            // Alt leaves a copy behind at every step and drags the copy on.
            if (TObject* copy = currentObject->clone()) {
                currentObject->setSelected(false);
                copy->setSelected(true);
                addObject(copy);
            }
        }
        currentObject->mouseMove(event, kPointerTool);
    } else if (selection && selection->isSelected()) {
        selection->mouseMove(event, kPointerTool);
        selection->updateScreenRect();
        broadcastCode(kMessageSelectionChanged, this);
    } else {
        // From (100, 80) to (104, 77) the step is 4 and -3. The origin and imageRect must move by
        // the same amounts, or the two would disagree about where the image lies.
        const int dx = mousePosition.x() - lastMousePosition.x(), dy = mousePosition.y() - lastMousePosition.y();
        originX += dx;
        originY += dy;
        imageRect.translate(dx, dy);
    }
    update();
    return true;
}

// --- release and double click ----------------------------------------------------------------------

void TImageWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends press, release, double click, release. mouseDoubleClickEvent has already done the
    // work, so the second release is swallowed once and does not finish the tool again.
    if (doubleClicked) {
        doubleClicked = false;
        return;
    }
    const QPoint p = event->position().toPoint();
    switch (currentTool()) {
    case kZoomTool: zoomToRect(p); break;
    case kRectSelectionTool:
    case kOvalSelectionTool:
        if (selection) {
            // A click without a drag leaves a rectangle of no width or height, for example left
            // and right both 12; a difference below 0.0001 in either direction discards it. The
            // pointer is cleared because painting and the next press test it.
            const DoubleRect& m = selection->modelRect;
            if (std::fabs(m.left - m.right) < 1e-4 || std::fabs(m.top - m.bottom) < 1e-4) {
                delete selection;
                selection = nullptr;
            } else if (!selection->completed) {
                selection->creationFinished = true;
                selection->setCompleted(true);
            }
        }
        update();
        setCurrentTool(kPointerTool);
        break;
    case kPolygonSelectionTool:
        // Vertices come from presses, so the release after each leaves an open polygon and its
        // tool as they are.
        if (selection && selection->completed) {
            selection->setCompleted(true);
            update();
            setCurrentTool(kPointerTool);
        }
        break;
    case kRulerTool:
    case kLineTool: {
        auto* line = dynamic_cast<TLine*>(
            newestOfKind(displayList, currentTool() == kRulerTool ? kObjectKindRuler : kObjectKindLine));
        if (!line) {
            setCurrentTool(kPointerTool);
            break;
        }
        if (!line->isSelected()) {
            // A length of 4.9 is dropped, 5 is kept. currentObject is cleared before the removal
            // so that it does not go on pointing at the dropped line.
            if (line->length() < 5.0f) {
                // Too short to be meant: dropped.
                if (currentObject == line)
                    currentObject = nullptr;
                displayList->remove(line);
            } else {
                line->creationFinished = true;
                line->setSelected(true);
                currentObject = line;
            }
        }
        update();
        setCurrentTool(kPointerTool);
        break;
    }
    case kLineTraceTool:
        // finishTrace runs for the newest trace, and a false answer removes it; as with the line,
        // currentObject is let go first.
        if (auto* trace = dynamic_cast<TLineTrace*>(newestOfKind(displayList, kObjectKindLineTrace));
            trace && !trace->finishTrace()) {
            if (currentObject == trace)
                currentObject = nullptr;
            displayList->remove(trace);
        }
        update();
        setCurrentTool(kPointerTool);
        break;
    default: break;
    }
    mouseDown = false;
    rightButtonDown = false;
}

void TImageWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    doubleClicked = true;
    switch (currentTool()) {
    case kPointerTool:
        if (currentObject)
            currentObject->mouseDoubleClick(event, kPointerTool);
        update();
        break;
    case kZoomTool:
        resetView();
        update();
        break;
    case kPolygonSelectionTool:
        // The first press of the double click has already gone through mousePressEvent, so its
        // point is in the polygon when it is closed here.
        if (selection && !selection->completed) {
            selection->setCompleted(true);
            update();
            setCurrentTool(kPointerTool);
        }
        break;
    default: break;
    }
}

// --- painting ------------------------------------------------------------------------------------------

void TImageWindow::paintEvent(QPaintEvent*)
{
    // The view paints the image; the window shows only its background.
}

// Draws from back to front: image, display objects in list order, then the selection on top. The
// screen and the rendered picture both come through here, so a change shows in both.
void TImageWindow::paintPicture(QPainter* painter, const QRect& target)
{
    if (image) {
        image->setRect(target);
        // The whole picture: a sheared grid renders wider than its store.
        IntRect source;
        image->displayRect(source);
        IntRect to;
        intRectFromQRect(to, target);
        image->drawRegion(painter, source, to, false);
    }
    if (displayList)
        for (int i = 0; i < displayList->count; ++i)
            if (TObject* object = displayList->objectAtIndex(i))
                object->draw(painter);
    if (selection)
        selection->draw(painter);
}

void TImageWindow::paintView(QPainter* painter)
{
    // Every change to the image repaints it: Save (and its shortcut) follow.
    updateSaveEntry();
    paintPicture(painter, imageRect);
}

QImage TImageWindow::renderToImage(QImage* out)
{
    // The part of the view that the image covers, painted as the view paints
    // it (without the margin a window widened to its menus shows beside the
    // image), every row and column of it. The view stays as it is.
    const QRect whole(0, 0, viewWidth(), viewHeight());
    QRect shown = whole;
    if (image && image->store) {
        // imageRect's right and bottom are the pixels just past the image.
        const QRect covered(imageRect.topLeft(), QSize(imageRect.right() - imageRect.left(),
                                                       imageRect.bottom() - imageRect.top()));
        shown = covered.intersected(whole);
    }
    const QImage picture =
        paintedPicture(whole.size(), shown, [this](QPainter& painter) { paintPicture(&painter, imageRect); });
    if (out)
        *out = picture;
    return picture;
}

// The pixmap belongs to the caller, who must delete it. The painter ends with this scope, before
// the caller gets the pointer and can use the pixmap.
QPixmap* TImageWindow::createPixmap()
{
    const QImage picture = renderToImage(nullptr);
    auto* pixmap = new QPixmap(picture.width(), picture.height());
    QPainter painter(pixmap);
    painter.drawImage(pixmap->rect(), picture);
    return pixmap;
}
