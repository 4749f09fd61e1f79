// An image as an object under the mouse and the keyboard, and how images,
// volumes and stacks are shown: the windows, their menus and the property
// editor are reached through the installed image views.

#include "core/drawing.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "model/image/image_views.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int kPointerToolId = 0;
constexpr int kZoomToolId = 1;
constexpr int kHandToolId = 18;
constexpr int kLineTraceToolId = 25;

// Image grab codes: the whole image and its four corners.
constexpr int kGrabImage = 1;
// The corner codes are what contains and grabHandle leave in grabbedHandle; mouseMove switches on
// them to decide which sides follow the mouse.
constexpr int kGrabTopLeft = 2;
constexpr int kGrabTopRight = 4;
constexpr int kGrabBottomRight = 6;
constexpr int kGrabBottomLeft = 8;

// The state of the Alt and Shift keys at the moment of the call, asked of
// the window system (not the modifiers stored with the event).
bool altKeyDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

bool shiftKeyDown()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

} // namespace

// --- the image as an object --------------------------------------------------------------------

void TImage::moveBy(short dx, short dy)
{
    // The trace keeps its own window coordinates, so it has to be moved by the same amount or it
    // would slide off the pixels it measures.
    offsetQRect(bounds, dx, dy);
    if (lineTrace)
        lineTrace->moveBy(dx, dy);
}

// More than a hit test: it records in grabbedHandle and in the anchor what a following mouseMove
// will drag. Corners are tried first because they overlap the bounds, and a hit there must resize
// the image, not move it.
bool TImage::contains(const QPoint& p)
{
    grabbedHandle = 0;
    if (grabHandle(p))
        return true;
    if (!qPointInQRect(p, bounds))
        return false;
    // For a move the anchor is the point pressed; for a resize, grabHandle stores the opposite
    // corner instead.
    anchorX = p.x();
    anchorY = p.y();
    grabbedHandle = kGrabImage;
    return true;
}

// Corners can be grabbed only while the image is selected, which is also when draw paints them.
bool TImage::grabHandle(const QPoint& p)
{
    grabbedHandle = 0;
    if (!selected)
        return false;
    const int left = bounds.left(), top = bounds.top(), right = bounds.right(), bottom = bounds.bottom();
    struct Corner {
        int x, y, code, anchorX, anchorY;
    };
    // Each corner is paired with the one diagonally opposite, which stays fixed during the drag.
    // QRect edges are inclusive: bounds at (10, 20) of 100 x 50 pixels have right 109 and bottom
    // 69, so grabbing the top left anchors at (109, 69).
    const Corner corners[4] = {{left, top, kGrabTopLeft, right, bottom},
                               {right, top, kGrabTopRight, left, bottom},
                               {left, bottom, kGrabBottomLeft, right, top},
                               {right, bottom, kGrabBottomRight, left, top}};
    for (const Corner& c : corners) {
        if (pointInIntRect(p, IntRect{c.x - 2, c.y - 2, c.x + 2, c.y + 2})) {
            anchorX = c.anchorX;
            anchorY = c.anchorY;
            grabbedHandle = c.code;
            return true;
        }
    }
    return false;
}

// An installed hook replaces the whole handling, and its result is returned unchanged.
bool TImage::mousePress(QMouseEvent* event, int tool)
{
    if (mousePressHook)
        return mousePressHook(this, event, tool);
    const QPoint p = event->position().toPoint();
    switch (tool) {
    case kPointerToolId:
        if (!lineTrace)
            return false;
        // The trace lies over the image and gets the press first. Selecting it is what makes
        // mouseMove pass the drag on to it.
        if (lineTrace->contains(p)) {
            lineTrace->setSelected(true);
            lineTrace->mousePress(event, kPointerToolId);
            return true;
        }
        // A press beside the trace deselects it, so that the next drag acts on the image again.
        lineTrace->setSelected(false);
        update();
        return false;
    case kZoomToolId: {
        const bool alt = altKeyDown(), shift = shiftKeyDown();
        // A plain click enlarges by 1.1 and Shift doubles; Alt turns either into its reciprocal,
        // so an Alt click undoes a plain one up to rounding.
        zoomDisplay(alt ? (shift ? 0.5f : 1.0f / 1.1f) : (shift ? 2.0f : 1.1f));
        return true;
    }
    case kHandToolId: return true;
    case kLineTraceToolId:
        if (lineTrace) {
            // A press with this tool discards the old trace. The pointer is cleared before the
            // repaint is requested because draw uses any trace that is not null.
            delete lineTrace;
            lineTrace = nullptr;
            update();
        }
        return true;
    default: return false;
    }
}

bool TImage::mouseMove(QMouseEvent* event, int tool)
{
    const QPoint p = event->position().toPoint();
    if (tool == kLineTraceToolId) {
        if (lineTrace)
            lineTrace->mouseMove(event, kLineTraceToolId);
        return false;
    }
    if (tool != kPointerToolId)
        return false;
    // A selected trace takes the drag even if contains has also grabbed the image.
    if (lineTrace && lineTrace->isSelected()) {
        lineTrace->mouseMove(event, kPointerToolId);
        return true;
    }
    IntRect d;
    displayRect(d);
    // The proportions come from the displayed rectangle, not from width and height, because a
    // sheared picture is wider than its store. An empty height gives 1 instead of a division by
    // zero.
    const float aspect = d.bottom != d.top ? static_cast<float>(d.right - d.left) / (d.bottom - d.top) : 1.0f;
    auto truncatedProduct = [aspect](int distance) { return static_cast<int>(static_cast<float>(distance) * aspect); };
    switch (grabbedHandle) {
    case kGrabImage:
        offsetQRect(bounds, static_cast<short>(p.x() - anchorX), static_cast<short>(p.y() - anchorY));
        if (lineTrace)
            lineTrace->moveBy(static_cast<short>(p.x() - anchorX), static_cast<short>(p.y() - anchorY));
        // The anchor follows the mouse, so that the next event adds just the distance travelled
        // since this one. The size is unchanged, so the scale below is skipped.
        anchorX = p.x();
        anchorY = p.y();
        return false;
    // In the four corner cases the height follows the mouse and the width is derived from it; the
    // mouse's x is ignored. With the anchor at (109, 69), the mouse at y = 19 and an aspect of 2,
    // the distance is 50 and the new left edge 109 - 100 = 9.
    case kGrabTopLeft: {
        const int dist = anchorY - p.y();
        setQRect(bounds, anchorX - truncatedProduct(dist), p.y(), anchorX, anchorY);
        break;
    }
    case kGrabTopRight: {
        const int dist = anchorY - p.y();
        setQRect(bounds, anchorX, p.y(), anchorX + truncatedProduct(dist), anchorY);
        break;
    }
    // The lower corners have their anchor above the mouse, so the distance is taken the other way
    // round to stay positive.
    case kGrabBottomRight: {
        const int dist = p.y() - anchorY;
        setQRect(bounds, anchorX, anchorY, anchorX + truncatedProduct(dist), p.y());
        break;
    }
    case kGrabBottomLeft: {
        const int dist = p.y() - anchorY;
        setQRect(bounds, anchorX - truncatedProduct(dist), anchorY, anchorX, p.y());
        break;
    }
    default: return false;
    }
    // The 1 is added because QRect's right edge is inclusive: edges 0 and 199 span 200 screen
    // pixels, which is a scale of 2 for an image 100 wide.
    if (width > 0)
        scale = static_cast<double>(bounds.right() - bounds.left() + 1) / width;
    return false;
}

bool TImage::mouseDoubleClick(QMouseEvent*, int tool)
{
    if (tool == kPointerToolId) {
        // The clone is virtual, so double-clicking a volume's section opens a plain image of that
        // section, not a second view of the volume.
        if (auto* copy = static_cast<TImage*>(clone()))
            copy->showInWindow(nullptr, nullptr);
    } else if (tool == kZoomToolId) {
        // Returns to a scale of 1 about the present centre: bounds from 0 to 400 with a width of
        // 200 get their left edge at 200 - 100 = 100.
        scale = 1.0;
        const int left = (bounds.left() + bounds.right()) / 2 - width / 2;
        const int top = (bounds.top() + bounds.bottom()) / 2 - height / 2;
        bounds.setCoords(left, top, left + width, top + height);
    }
    return true;
}

// Both the deleting keys and the arrows act on the line trace. Without a trace they return false,
// as unknown keys do, so the caller can tell that nothing was done.
bool TImage::keyPress(QKeyEvent* event, bool)
{
    const int key = event->key();
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete || (key == Qt::Key_X && control)) {
        if (!lineTrace)
            return false;
        delete lineTrace;
        lineTrace = nullptr;
        update();
        return true;
    }
    short dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
    }
    if (!lineTrace)
        return false;
    lineTrace->moveBy(dx, dy);
    return true;
}

bool TImage::contextMenu(QContextMenuEvent* event)
{
    // The menu here is for complex data; a real image, or a program without installed views,
    // reports the event as not handled.
    if (!store || !store->isComplex || !imageViews())
        return false;
    return imageViews()->showComplexImageMenu(*this, event);
}

void TImage::editProperties()
{
    if (ImageViews* views = imageViews())
        views->editImageProperties(*this);
}

// --- showing images --------------------------------------------------------------------------------

void TImage::showInWindow(QWidget* target, const IntRect* rect)
{
    // Set before the views are called, since pixelsChanged does nothing for an image that is not
    // marked as shown.
    isShown = true;
    if (ImageViews* views = imageViews())
        views->showImage(*this, target, rect);
}

void TImage::showInWindowAt(short, short, QWidget* target, const IntRect* rect)
{
    // The position is ignored. The call is virtual, so sections and stack images still go through
    // their own showInWindow.
    showInWindow(target, rect);
}

void TImage::placeInWindow(const IntRect* rect)
{
    if (rect)
        bounds.setCoords(rect->left, rect->top, rect->right, rect->bottom);
    else
        setImageRect();
    // Renders only when there is no display picture yet, and supplies a grey palette if none is
    // set.
    prepareDisplay();
}

// --- volumes -----------------------------------------------------------------------------------------

void TImage3D::showInWindow(QWidget* target)
{
    if (sectionImage) {
        // The tag and the section are brought up to date before showing, because both may have
        // changed on the volume since the section image was made.
        sectionImage->windowTagNumber = windowTag;
        setSection(currentSection);
    } else {
        makeSectionImage();
        if (!sectionImage)
            return;
        sectionImage->windowTagNumber = windowTag;
    }
    sectionImage->showInWindow(target, nullptr);
    // Copied after the call, when the section image has the window it was shown in.
    window = sectionImage->window;
}

// Covers a section image that is shown directly and not through its volume: state is taken from
// the volume first, and the resulting window is handed back to it last.
void TSectionImage::showInWindow(QWidget* target, const IntRect* rect)
{
    if (!volume)
        return;
    windowTagNumber = volume->windowTag;
    volume->setSection(volume->currentSection);
    // The base version is named explicitly; an unqualified call would come back to this override
    // without end.
    TImage::showInWindow(target, rect);
    volume->window = window;
}

bool TSectionImage::contextMenu(QContextMenuEvent* event)
{
    ImageViews* views = imageViews();
    // Unlike the base version there is no test for complex data, so the sections of real volumes
    // have a menu too.
    return views && views->showSectionImageMenu(*this, event);
}

// --- stacks --------------------------------------------------------------------------------------------

void TStackImage::showInWindow(QWidget* target, const IntRect* rect)
{
    // The image must be shown first, because the stack's window is looked up from the image's own.
    // A stack that already has a window keeps it.
    TImage::showInWindow(target, rect);
    if (stack && !stack->window)
        if (ImageViews* views = imageViews())
            stack->window = views->documentWindow(window);
}

void TImageStack::showPosition()
{
    // The current image is looked up again from the position; if there is none, it becomes null
    // and the views are not called.
    currentImage = imageAt(position);
    if (!currentImage)
        return;
    if (ImageViews* views = imageViews())
        views->showStackPosition(*this);
}
