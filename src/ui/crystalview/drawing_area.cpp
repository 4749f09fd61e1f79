/*
 * Gives a widget a list of drawable objects, a pinch zoom, the state of the modifier keys and the
 * arithmetic for placing a background picture. The display list is created by the first addObject,
 * so the methods that use it test for null. Moving, deleting and deselecting act on that list and
 * then schedule a repaint, on which paintEvent draws the whole list through drawObjects. A touch
 * stores the current scale in savedScale, and the pinch steps that follow are measured against it.
 * The picture functions work from their arguments alone and change nothing in the widget.
 */
#include "ui/crystalview/drawing_area.h"

#include "model/annotations/selection.h"
#include "ui/frame/tool_window.h"
#include "core/numeric.h"
#include "ui/crystalview/crystal_drawing_area.h"
#include "model/image/image.h"
#include "core/object.h"
#include "core/object_list.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

TDrawingArea::TDrawingArea(QWidget* parent) : QWidget(parent)
{
    // Without this attribute no TouchBegin would reach event(), and savedScale would not be set
    // before a pinch.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
}

TDrawingArea::~TDrawingArea()
{
    delete displayList;
    displayList = nullptr;
    // currentObject only refers to an object in the list, so it is cleared with the list and not
    // deleted itself.
    currentObject = nullptr;
    delete selection;
    selection = nullptr;
}

// --- view ---------------------------------------------------------------------------

void TDrawingArea::viewSize(float* width, float* height)
{
    const QRect r = rect();
    if (width)
        *width = float(r.width());
    if (height)
        *height = float(r.height());
}

void TDrawingArea::resetView()
{
    scale = 1.0;
    xOffset = 0.0;
    yOffset = 0.0;
    QWidget::update();
}

void TDrawingArea::unprojectPoint3D(Vector3& out, const Vector3& in)
{
    // No projection applies at this level, so the point comes back unchanged.
    out = in;
}

TObjectOwner* TDrawingArea::parentOwner()
{
    // Climbs the widget parents to the nearest one that is also a TObjectOwner, so the area may
    // sit inside splitters or docks. The result is null when no ancestor qualifies.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* owner = dynamic_cast<TObjectOwner*>(w))
            return owner;
    }
    return nullptr;
}

// --- pinch zoom ---------------------------------------------------------------------

void TDrawingArea::pinchTriggered(QPinchGesture* gesture)
{
    if (gesture)
        applyPinch(gesture->changeFlags(), gesture->scaleFactor(), gesture->state());
}

void TDrawingArea::applyPinch(QPinchGesture::ChangeFlags changes, qreal scaleFactor, Qt::GestureState state)
{
    if (changes & QPinchGesture::ScaleFactorChanged) {
        // Multiplying scale by f makes it scaleFactor * savedScale, whatever it was before: with
        // savedScale 2 and a factor of 1.5 it becomes 3. The same factor again gives f = 1 and no
        // repaint.
        const double f = scaleFactor * savedScale / scale;
        if (f != 1.0) {
            scale *= f;
            QWidget::update();
        }
    }
    if (state == Qt::GestureFinished) {
        scale = savedScale;
        savedScale = 1.0;
    }
}

bool TDrawingArea::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
        savedScale = scale;
        event->accept();
        // Accepting the touch and returning true makes Qt go on delivering the rest of the touch
        // sequence to this widget.
        return true;
    case QEvent::Gesture: {
        auto* gestureEvent = static_cast<QGestureEvent*>(event);
        if (QGesture* pinch = gestureEvent->gesture(Qt::PinchGesture))
            pinchTriggered(static_cast<QPinchGesture*>(pinch));
        event->accept();
        return true;
    }
    default:
        // Everything else must go on to QWidget, which dispatches it to handlers such as
        // paintEvent and keyReleaseEvent.
        return QWidget::event(event);
    }
}

// --- display objects ----------------------------------------------------------------

void TDrawingArea::addObject(TObject* object)
{
    if (!object)
        return;
    if (!displayList)
        displayList = new TDisplayObjectList;
    displayList->add(object);
    object->setWindow(this);
    currentObject = object;
}

void TDrawingArea::deleteSelectedObjects()
{
    if (!displayList)
        return;
    // Collected first: removing a node while walking the chain would lose the walk.
    std::vector<TObject*> doomed;
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next) {
        if (node->object && node->object->isSelected())
            doomed.push_back(node->object);
    }
    for (TObject* object : doomed)
        displayList->remove(object);
    // The current object may be among those just removed, so the pointer is dropped in any case.
    currentObject = nullptr;
    QWidget::update();
}

void TDrawingArea::deselectAllObjects()
{
    if (!displayList)
        return;
    displayList->deselectAll();
    currentObject = nullptr;
    QWidget::update();
}

void TDrawingArea::drawObjects(QPainter* painter)
{
    if (!displayList || !painter)
        return;
    // Drawn from tail to head, so an object nearer the head is painted later and covers those
    // behind it.
    for (DisplayObjectNode* node = displayList->displayTail; node; node = node->previous) {
        if (node->object)
            node->object->draw(painter);
    }
}

bool TDrawingArea::findSelectedObject()
{
    // More than a query: currentObject is replaced on each call, and becomes null when nothing is
    // selected.
    currentObject = displayList ? displayList->firstSelected() : nullptr;
    return currentObject != nullptr;
}

void TDrawingArea::moveSelectedObjects(short dx, short dy)
{
    if (!displayList || (dx == 0 && dy == 0))
        return;
    for (DisplayObjectNode* node = displayList->displayHead; node; node = node->next) {
        if (node->object && node->object->isSelected())
            node->object->moveBy(dx, dy);
    }
    QWidget::update();
}

void TDrawingArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawObjects(&painter);
}

// --- keys --------------------------------------------------------------------------------

void TDrawingArea::keyReleaseEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Compares the old altDown with the new modifiers, so it must come before altDown is
    // overwritten below.
    if (altDown && !(mods & Qt::AltModifier) && currentTool() == kZoomTool)
        setCursor(crystalZoomCursor(false));
    shiftDown = mods & Qt::ShiftModifier;
    altDown = mods & Qt::AltModifier;
    controlDown = mods & Qt::ControlModifier;
    // The modifiers of a release event may still include the key that was just let go, so its flag
    // is cleared by the key itself.
    switch (event->key()) {
    case Qt::Key_Shift: shiftDown = false; break;
    case Qt::Key_Control: controlDown = false; break;
    case Qt::Key_Alt:
    case Qt::Key_Option: altDown = false; break;
    default: break;
    }
}

// --- background pictures -------------------------------------------------------------------

QRect TDrawingArea::fittedPictureRect(const QSize& picture, const QSize& area)
{
    double w = picture.width(), h = picture.height();
    // An empty area would mean dividing by zero; the picture then keeps its own size and is placed
    // at (0, 0).
    if (area.width() > 0 && area.height() > 0) {
        const double fx = w / area.width(), fy = h / area.height();
        if (fx > 1.0 || fy > 1.0) {
            // Dividing both sides by the larger ratio keeps the proportions: 800 x 600 in 400 x
            // 400 gives ratios 2 and 1.5, so the picture becomes 400 x 300 at (0, 50). A picture
            // that already fits is centred without being enlarged.
            const double f = std::max(fx, fy);
            w = static_cast<int>(w / f);
            h = static_cast<int>(h / f);
        }
    }
    const int x = std::max(0, static_cast<int>((area.width() - w) / 2));
    const int y = std::max(0, static_cast<int>((area.height() - h) / 2));
    return QRect(x, y, int(w), int(h));
}

double TDrawingArea::zoomClickFactor(bool shift, bool alt)
{
    // Both keys together must be tested before either alone. Alt inverts the factor, so a click
    // and an Alt click cancel out: 1.1 against 1/1.1, or 2 against 0.5 with Shift.
    if (alt && shift)
        return 0.5;
    if (alt)
        return 1.0 / 1.1;
    if (shift)
        return 2.0;
    return 1.1;
}

bool TDrawingArea::pictureRectAtZoom(const TImage& image, float zoom, const QPoint& centre, QRect* out)
{
    // Angstroms per image pixel; nanometres are multiplied by 10. With any other unit the function
    // returns false and leaves *out untouched.
    float unit = 0.0f;
    switch (image.unitCode) {
    case kUnitAngstrom: unit = image.pixelSizeX; break;
    case kUnitNanometre: unit = 10.0f * image.pixelSizeX; break;
    default: return false;
    }
    // zoom is in screen pixels per angstrom. At 0.2 angstrom per pixel and zoom 10, k is about 2,
    // so an image 256 pixels wide covers 512 and, centred on x = 300, starts at 44.
    const float k = unit / (1.0f / zoom); // screen pixels per image pixel
    const float w = float(image.width) * k;
    const float h = float(image.height) * k;
    // The size is rounded, not truncated: a calibration meant to give whole
    // pixels (0.2 angstrom per pixel at 10 pixels per angstrom) lands a hair
    // below the whole number in single precision and would lose a pixel.
    if (out)
        *out = QRect(static_cast<int>(centre.x() - w * 0.5f), static_cast<int>(centre.y() - h * 0.5f), roundToInt(w),
                     roundToInt(h));
    // With a null out the call still tells whether the image's unit allows it to be placed to
    // scale.
    return true;
}
