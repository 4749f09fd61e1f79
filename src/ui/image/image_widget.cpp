/*
 * Draws one image in a widget and lets the user pan and zoom it, optionally in step with other
 * widgets. The view is held in scale, offsetX and offsetY, where screen = model * scale + offset,
 * and displayRect is the whole-pixel rectangle derived from them for painting. Mouse and wheel
 * handlers change the view, bring displayRect into line, request a repaint and then broadcast the
 * view. A listening widget copies that view in handleMessage() and repaints without sending it on,
 * so widgets that follow each other do not echo messages for ever.
 */
#include "ui/image/image_widget.h"

#include "model/annotations/selection.h"
#include "ui/frame/log_window.h"
#include "ui/frame/tool_window.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/image/image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Clamping comes first because converting a double outside the range of int is undefined. The
// fraction is dropped towards zero, so 3.7 gives 3 and -3.7 gives -3.
int truncated(double v)
{
    return static_cast<int>(std::trunc(std::clamp(v, -2.0e9, 2.0e9)));
}

// No image counts as size 0, which fit() takes as nothing to fit.
int imageWidthOf(const TImage* image)
{
    return image ? image->width : 0;
}

int imageHeightOf(const TImage* image)
{
    return image ? image->height : 0;
}

} // namespace

TImageWidget::TImageWidget(QWidget* parent) : TDrawingArea(parent), TListener(nullptr) {}

TImageWidget::~TImageWidget()
{
    // Message links are cut before any image is deleted, and a follower of this widget's view is
    // made to drop its subscription.
    stopListening();
    if (TListener* follower = findSubscriber(kMessageDraw))
        follower->unsubscribe(kMessageDraw);
    if (ownsImages) {
        if (image) {
            delete image;
        } else if (images) {
            for (int i = 0; i < imageCount; ++i)
                delete images[i];
            delete[] images;
        }
    }
    image = nullptr;
    images = nullptr;
}

// No path here requests a repaint; a caller that needs one at once has to call update().
void TImageWidget::setImage(TImage* shown, bool owns)
{
    ownsImages = owns;
    if (images) {
        image = shown;
        if (displayRect.isEmpty())
            fit();
        return;
    }
    if (image) {
        // The comparison keeps an image that is set a second time from being deleted while still
        // in use.
        if (owns && image != shown)
            delete image;
        image = shown;
        return;
    }
    image = shown;
    fit();
}

// --- view ------------------------------------------------------------------------------------

void TImageWidget::fit()
{
    // The smaller of the two ratios makes the whole image fit. A 200 x 100 image in a 400 x 300
    // widget gets min(2, 3) = 2, half sizes 200 and 100, and a rectangle from (0, 50) to (400,
    // 250). With an empty image only the centre is updated, which also avoids a division by zero.
    const int w = imageWidthOf(image), h = imageHeightOf(image);
    centreX = width() * 0.5;
    centreY = height() * 0.5;
    if (w <= 0 || h <= 0)
        return;
    scale = std::min(static_cast<float>(width()) / static_cast<float>(w),
                     static_cast<float>(height()) / static_cast<float>(h));
    const float hw = static_cast<float>(w * scale * 0.5f), hh = static_cast<float>(h * scale * 0.5f);
    displayRect.setCoords(truncated(centreX - hw), truncated(centreY - hh), truncated(hw + centreX),
                          truncated(hh + centreY));
    // Taken from the truncated rectangle, so after a fit the offsets are whole pixels and agree
    // exactly with what is drawn.
    offsetX = static_cast<float>(displayRect.left());
    offsetY = static_cast<float>(displayRect.top());
}

// Followers are not told; a caller that wants them to move along calls broadcastView() afterwards,
// as the double click does.
void TImageWidget::resetView()
{
    fit();
    update();
}

void TImageWidget::placeDisplayRect()
{
    // The far edges are rounded from the exact offsets, not from ox and oy, so rounding errors do
    // not add up. With offset 10.4, scale 1.5 and width 101 the left edge is 10 and the right edge
    // is round(161.9) = 162.
    const int ox = roundToInt(offsetX), oy = roundToInt(offsetY);
    displayRect.setCoords(ox, oy, roundToInt(static_cast<float>(imageWidthOf(image) * scale + offsetX)),
                          roundToInt(static_cast<float>(imageHeightOf(image) * scale + offsetY)));
}

void TImageWidget::broadcastView()
{
    if (!hasSubscriber(kMessageDraw))
        return;
    // The state and the message live on this stack frame, so a listener must copy what it needs
    // during the call.
    ImageViewState state;
    state.offsetX = offsetX;
    state.offsetY = offsetY;
    state.scale = scale;
    ListenerMessage message;
    message.code = kMessageDraw;
    message.data = &state;
    broadcast(&message);
}

bool TImageWidget::handleMessage(ListenerMessage* message)
{
    if (!message || message->code != kMessageDraw)
        return false;
    if (!message->data) {
        unsubscribe(kMessageDraw);
        return false;
    }
    const auto* state = static_cast<const ImageViewState*>(message->data);
    scale = state->scale;
    offsetX = state->offsetX;
    offsetY = state->offsetY;
    placeDisplayRect();
    update();
    return true;
}

// --- conversions: the widget's own scale and offsets ----------------------------------------------

void TImageWidget::screenToModel(DoubleRect& r)
{
    // The overloads share one formula but differ in rounding. With offset 10 and scale 4, screen x
    // 25 becomes 3.75 here and for QPointF, 4 for DoublePoint and IntRect, and 3 for QPoint and
    // QRect. The scale must not be 0.
    r.left = (r.left - offsetX) / scale;
    r.right = (r.right - offsetX) / scale;
    r.top = (r.top - offsetY) / scale;
    r.bottom = (r.bottom - offsetY) / scale;
}

void TImageWidget::screenToModel(DoublePoint& p)
{
    p.x = roundToInt((p.x - offsetX) / scale);
    p.y = roundToInt((p.y - offsetY) / scale);
}

void TImageWidget::screenToModel(QPointF& p)
{
    p = QPointF((p.x() - offsetX) / scale, (p.y() - offsetY) / scale);
}

void TImageWidget::screenToModel(QRectF& r)
{
    r.setCoords((r.left() - offsetX) / scale, (r.top() - offsetY) / scale, (r.right() - offsetX) / scale,
                (r.bottom() - offsetY) / scale);
}

void TImageWidget::screenToModel(QRect& r)
{
    r.setCoords(truncated((r.left() - offsetX) / scale), truncated((r.top() - offsetY) / scale),
                truncated((r.right() - offsetX) / scale), truncated((r.bottom() - offsetY) / scale));
}

void TImageWidget::screenToModel(IntRect& r)
{
    r.left = roundToInt((r.left - offsetX) / scale);
    r.right = roundToInt((r.right - offsetX) / scale);
    r.top = roundToInt((r.top - offsetY) / scale);
    r.bottom = roundToInt((r.bottom - offsetY) / scale);
}

void TImageWidget::screenToModel(RoundedPoint& p)
{
    p.x = (p.x - offsetX) / scale;
    p.y = (p.y - offsetY) / scale;
}

void TImageWidget::screenToModel(QPoint& p)
{
    // Truncation towards zero maps points just left of or above the image to pixel 0 too: offset
    // 10, scale 2 and x 9 give -0.5, hence 0.
    p = QPoint(truncated((p.x() - offsetX) / scale), truncated((p.y() - offsetY) / scale));
}

void TImageWidget::modelToScreen(DoubleRect& r)
{
    r.left = r.left * scale + offsetX;
    r.right = r.right * scale + offsetX;
    r.top = r.top * scale + offsetY;
    r.bottom = r.bottom * scale + offsetY;
}

void TImageWidget::modelToScreen(DoublePoint& p)
{
    p.x = roundToInt(p.x * scale + offsetX);
    p.y = roundToInt(p.y * scale + offsetY);
}

void TImageWidget::modelToScreen(QPointF& p)
{
    p = QPointF(p.x() * scale + offsetX, p.y() * scale + offsetY);
}

void TImageWidget::modelToScreen(QRectF& r)
{
    r.setCoords(r.left() * scale + offsetX, r.top() * scale + offsetY, r.right() * scale + offsetX,
                r.bottom() * scale + offsetY);
}

void TImageWidget::modelToScreen(QRect& r)
{
    r.setCoords(truncated(r.left() * scale + offsetX), truncated(r.top() * scale + offsetY),
                truncated(r.right() * scale + offsetX), truncated(r.bottom() * scale + offsetY));
}

void TImageWidget::modelToScreen(IntRect& r)
{
    r.left = roundToInt(r.left * scale + offsetX);
    r.right = roundToInt(r.right * scale + offsetX);
    r.top = roundToInt(r.top * scale + offsetY);
    r.bottom = roundToInt(r.bottom * scale + offsetY);
}

void TImageWidget::modelToScreen(RoundedPoint& p)
{
    p.x = p.x * scale + offsetX;
    p.y = p.y * scale + offsetY;
}

void TImageWidget::modelToScreen(QPoint& p)
{
    p = QPoint(truncated(p.x() * scale + offsetX), truncated(p.y() * scale + offsetY));
}

// --- mouse ----------------------------------------------------------------------------------------

void TImageWidget::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The modifier keys are remembered at the press, and the release handler picks its zoom factor
    // from these, not from the keys held at that moment.
    shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    altDown = modifiers.testFlag(Qt::AltModifier);
    controlDown = modifiers.testFlag(Qt::ControlModifier);
    previousPoint = currentPoint = event->position().toPoint();
    mouseDown = true;
    if (currentTool() == kZoomTool) {
        // The box starts at the pressed point; the move handler drags it and the release handler
        // measures and removes it.
        addObject(new TSelection(currentPoint, this));
        update();
    }
}

void TImageWidget::mouseMoveEvent(QMouseEvent* event)
{
    currentPoint = event->position().toPoint();
    if (currentPoint == previousPoint)
        return;
    switch (currentTool()) {
    case kPointerTool:
    case kRotateTool:
    case kHandTool: {
        // The offsets and displayRect move by the same whole number of pixels, so they stay in
        // step without placeDisplayRect().
        const int dx = currentPoint.x() - previousPoint.x(), dy = currentPoint.y() - previousPoint.y();
        offsetX += static_cast<float>(dx);
        offsetY += static_cast<float>(dy);
        centreX += dx;
        centreY += dy;
        displayRect.translate(dx, dy);
        update();
        broadcastView();
        break;
    }
    case kZoomTool:
        if (TObject* box = displayList ? displayList->nthOfType(kObjectKindSelection, 0) : nullptr) {
            box->mouseMove(event, kPointerTool);
            update();
        }
        break;
    default: break;
    }
    // Updated last, because the pan above needs the step since the previous event.
    previousPoint = currentPoint;
}

// With the zoom tool, a box of more than 16 screen pixels both ways zooms to its size; anything
// smaller counts as a click and zooms by a fixed factor.
void TImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    mouseDown = false;
    if (currentTool() != kZoomTool)
        return;
    const QPoint at = event->position().toPoint();
    bool large = false;
    DoubleRect R;
    if (TObject* box = displayList ? displayList->nthOfType(kObjectKindSelection, 0) : nullptr) {
        if (auto* rectangle = dynamic_cast<TSelection*>(box)) {
            // R is a copy, so it can be converted to screen coordinates without changing the box
            // and is still valid after the box is removed.
            R = rectangle->modelRect;
            rectangle->modelRectToScreen(R);
            large = R.right - R.left > 16.0 && R.bottom - R.top > 16.0;
        }
        // Cleared before the removal so that currentObject is not left pointing at a removed box.
        if (currentObject == box)
            currentObject = nullptr;
        displayList->remove(box);
    }
    if (large) {
        // These model coordinates have to be worked out with the old scale and offsets, before the
        // lines below replace them.
        const double mLeft = (R.left - offsetX) / scale, mRight = (R.right - offsetX) / scale;
        const double mTop = (R.top - offsetY) / scale, mBottom = (R.bottom - offsetY) / scale;
        const double cx = (R.left + R.right) * 0.5, cy = (R.top + R.bottom) * 0.5;
        const int mcx = roundToInt((cx - offsetX) / scale), mcy = roundToInt((cy - offsetY) / scale);
        // In an 800 x 600 widget at scale 1, a box of 200 x 100 gives min(4, 6) = 4, so all of the
        // box's extent fits.
        scale = std::min(static_cast<float>(width() / (mRight - mLeft)),
                         static_cast<float>(height() / (mBottom - mTop)));
        offsetX = static_cast<float>(cx - scale * mcx);
        offsetY = static_cast<float>(cy - scale * mcy);
        setCurrentTool(kPointerTool);
    } else {
        // A plain click enlarges by 1.1 and Shift makes it 2; Alt inverts either one, to 1/1.1 or
        // 0.5.
        const double factor = altDown ? (shiftDown ? 0.5 : static_cast<double>(1.0f / 1.1f))
                                      : (shiftDown ? 2.0 : 1.1);
        double cx = at.x(), cy = at.y();
        if (controlDown) {
            cx = width() / 2;
            cy = height() / 2;
        }
        // The image pixel under the anchor point stays there. With scale 2 and offset 10, a Shift
        // click at x 110 finds pixel 50; the scale becomes 4 and the offset 110 - 200 = -90, which
        // puts pixel 50 at 110 again.
        const int mx = roundToInt((cx - offsetX) / scale), my = roundToInt((cy - offsetY) / scale);
        scale *= factor;
        offsetX = static_cast<float>(cx - scale * mx);
        offsetY = static_cast<float>(cy - scale * my);
    }
    placeDisplayRect();
    update();
    broadcastView();
}

void TImageWidget::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!image)
        return;
    // The hook goes first and can replace both the zoom reset and the new window by returning
    // true.
    if (doubleClickHook && doubleClickHook(doubleClickData, this))
        return;
    if (currentTool() == kZoomTool) {
        resetView();
        broadcastView();
        return;
    }
    // The new window gets a copy, so this widget keeps its own image.
    auto* copy = new TImage(*image, nullptr);
    copy->showInWindow(nullptr, nullptr);
}

void TImageWidget::wheelEvent(QWheelEvent* event)
{
    // Accepted even when wheel zoom is off, so the event is not passed on to a parent widget.
    event->accept();
    if (!wheelZoom)
        return;
    const int dy = event->angleDelta().y();
    if (std::abs(dy) < 6)
        return;
    // A usual wheel notch is 120, giving 1.2^0.5, about 1.095; two notches give 1.2. The check
    // below also drops steps under 14, whose change stays below one percent, and such steps are
    // not added up.
    const double f = std::pow(1.2, dy / 240.0);
    if (std::fabs(1.0 - f) < 0.01)
        return;
    // The wheel zooms about the widget's centre, not the cursor, by the same anchoring as a click.
    const int cx = width() / 2, cy = height() / 2;
    const double mx = roundToInt((cx - offsetX) / scale), my = roundToInt((cy - offsetY) / scale);
    scale *= f;
    offsetX = static_cast<float>(cx - scale * mx);
    offsetY = static_cast<float>(cy - scale * my);
    char text[256];
    std::snprintf(text, sizeof text, "ImageLocation = %f,%f  : ScreenLocation = %f,%f  -- Magnification = %f\n", mx,
                  my, double(cx), double(cy), scale);
    logText(text);
    placeDisplayRect();
    update();
    broadcastView();
}

void TImageWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (image) {
        // The image is given its rectangle before it is asked for the source region. The outline
        // and the objects are painted after it so that they lie on top.
        image->setRect(displayRect);
        IntRect source;
        image->displayRect(source);
        IntRect target;
        intRectFromQRect(target, displayRect);
        image->drawRegion(&painter, source, target, false);
    }
    drawRectOutline(&painter, rect(), 2.0f);
    drawObjects(&painter);
}
