// The image window: construction and destruction, tags, the view transform
// with its zooms and fits, the view widget, and the listener messages.

#include "ui/image/image_window.h"

#include "model/annotations/line_trace.h"
#include "model/annotations/selection.h"
#include "ui/frame/log_window.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "ui/frame/window_placement.h"
#include "core/numeric.h"
#include "core/object.h"
#include "core/object_list.h"
#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "ui/image/window_view.h"

#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Deletes an image a window showed: a section or stack image with the volume
// or stack it belongs to, any other image by itself.
void deleteShownImage(TImage* shown, TImageWindow* w)
{
    if (!shown)
        return;
    if (shown->window == w)
        shown->window = nullptr;
    const ObjectKind k = shown->typeTag();
    if (k == kObjectKindSectionImage) {
        auto* section = static_cast<TSectionImage*>(shown);
        if (section->volume) {
            if (section->volume->window == w)
                section->volume->window = nullptr;
            delete section->volume;
            return;
        }
    } else if (k == kObjectKindStackImage) {
        auto* member = static_cast<TStackImage*>(shown);
        if (member->stack) {
            if (member->stack->window == w)
                member->stack->window = nullptr;
            delete member->stack;
            return;
        }
    }
    delete shown;
}

// Truncation toward zero of a conversion result.
int truncated(double v)
{
    return static_cast<int>(std::trunc(std::clamp(v, -2.0e9, 2.0e9)));
}

} // namespace

// --- construction and destruction -------------------------------------------------------

TImageWindow::TImageWindow(const IntRect&, const QString& title, TImage* shown, TCommander* commander)
    : TWindow(commander), image(shown)
{
    kind = kImageWindowKind;
    connectActions();
    displayList = new TDisplayObjectList;
    currentObject = nullptr;

    view = new TWindowView(this, this);
    installWindowView(this, view); // replaces (and deletes) the form's empty one
    form->centralWidget = view;

    // The zoom that fits the image into the screen's room beside the palette
    // (whole where it fits), then the place the window of that size gets.
    const QRect room = placeWindow(currentPlacementScreen(this), QPoint(), QSize(1 << 24, 1 << 24));
    double size[2] = {0.0, 0.0};
    initialZoom(size, room.size());
    // An image narrower than the menu bar keeps its zoom and the window is
    // widened to the menus (and may not be narrowed past them): a narrower
    // window folds its menus away behind one button.
    const int menuWidth = std::min(menuBar() ? menuBar()->sizeHint().width() : 0, room.width());
    if (menuWidth > 0) {
        setMinimumWidth(menuWidth);
        size[0] = std::max(size[0], static_cast<double>(menuWidth));
    }
    resizeView(static_cast<int>(size[0]), static_cast<int>(size[1]));
    const QRect placed = placeNewWindow(this, this->size());
    if (placed.width() < width() || placed.height() < height()) {
        // Made smaller to stay clear of the windows already there.
        scale = 1.0;
        initialZoom(size, placed.size());
        resizeView(std::max(static_cast<int>(size[0]), std::min(menuWidth, placed.width())),
                   static_cast<int>(size[1]));
    }
    applyPlacement(this, QRect(placed.topLeft(), this->size()));

    allocateWindowTag(image ? image->windowTagNumber : -1);
    setWindowTitle(taggedTitle(title.isEmpty() ? QStringLiteral("untitled") : title));
    show();
}

TImageWindow::~TImageWindow()
{
    stopListening();
    if (TListener* follower = findSubscriber(kMessageLiveFFT))
        follower->unsubscribe(kMessageLiveFFT);
    releaseWindowTag();

    // The objects drawn over the image may refer to it: they go first.
    delete displayList;
    displayList = nullptr;
    currentObject = nullptr;
    delete selection;
    selection = nullptr;

    TImage* shown = image;
    image = nullptr;
    deleteShownImage(shown, this);
}

void TImageWindow::replaceImage(TImage* replacement)
{
    TImage* old = image;
    image = replacement;
    if (replacement) {
        replacement->setWindow(this);
        replacement->windowTagNumber = old ? old->windowTagNumber : replacement->windowTagNumber;
    }
    deleteShownImage(old, this);
    for (TLineTrace* trace : lineTraces())
        trace->image = image;
}

void TImageWindow::allocateWindowTag(short requested)
{
    TTaggedWindow::allocateWindowTag(requested, image ? &image->windowTagNumber : nullptr);
}

// --- sizes ---------------------------------------------------------------------------------

int TImageWindow::viewWidth() const
{
    return view ? view->width() : width();
}

int TImageWindow::viewHeight() const
{
    return view ? view->height() : height();
}

void TImageWindow::resizeView(int w, int h)
{
    resizeWindowView(this, view, w, h);
}

int TImageWindow::frameHeight()
{
    return windowFrameHeight(this, view);
}

void TImageWindow::setWindowRect(const IntRect& r)
{
    setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QRect TImageWindow::viewRect()
{
    return imageRect;
}

QWidget* TImageWindow::ownerWidget()
{
    return view ? static_cast<QWidget*>(view) : this;
}

bool TImageWindow::lengthCalibration(float& pixelSizeX, float& pixelSizeY, std::int32_t& unitCode)
{
    if (!image)
        return false;
    pixelSizeX = image->pixelSizeX;
    pixelSizeY = image->pixelSizeY;
    unitCode = image->unitCode;
    return true;
}

void TImageWindow::repaintView()
{
    if (view)
        view->update();
    QMainWindow::update();
}

// --- view transform --------------------------------------------------------------------------

// A point of a line, ruler or trace is the image pixel under the mouse: at
// a zoom above 1 each pixel covers a square of screen pixels, and the whole
// square (not only its nearer half) belongs to it. Back on the screen the
// point goes to the first screen pixel of its square, which maps to the same
// image pixel again, so that dragging a line never creeps.
void TImageWindow::screenToModel(DoublePoint& p)
{
    constexpr double kSlack = 1e-9; // a screen pixel on a square's edge by rounding stays in it
    p.x = std::floor((p.x - originX) / scale + kSlack);
    p.y = std::floor((p.y - originY) / scale + kSlack);
}

void TImageWindow::modelToScreen(DoublePoint& p)
{
    constexpr double kSlack = 1e-9;
    p.x = std::ceil(p.x * scale + originX - kSlack);
    p.y = std::ceil(p.y * scale + originY - kSlack);
}

void TImageWindow::screenToModel(RoundedPoint& p)
{
    p.x = (p.x - originX) / scale;
    p.y = (p.y - originY) / scale;
}

void TImageWindow::screenToModel(QPoint& p)
{
    p = QPoint(truncated((p.x() - originX) / scale), truncated((p.y() - originY) / scale));
}

void TImageWindow::modelToScreen(DoubleRect& r)
{
    r.left = r.left * scale + originX;
    r.right = r.right * scale + originX;
    r.top = r.top * scale + originY;
    r.bottom = r.bottom * scale + originY;
}

void TImageWindow::modelToScreen(QPointF& p)
{
    p = QPointF(p.x() * scale + originX, p.y() * scale + originY);
}

void TImageWindow::modelToScreen(RoundedPoint& p)
{
    p.x = p.x * scale + originX;
    p.y = p.y * scale + originY;
}

void TImageWindow::modelToScreen(QPoint& p)
{
    p = QPoint(truncated(p.x() * scale + originX), truncated(p.y() * scale + originY));
}

// --- zoom and fit ----------------------------------------------------------------------------

void TImageWindow::initialZoom(double size[2], QSize room)
{
    // The menu bar above the view takes its share of the height.
    const int frameH = frameHeight();
    const int availW = room.width();
    const int availH = room.height() - frameH;
    const int storeW = image && image->store ? image->store->width : 0;
    const int storeH = image && image->store ? image->store->height : 0;
    int w = static_cast<int>(storeW * scale), h = static_cast<int>(storeH * scale);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // An image without pixels keeps scale 1 at the smallest size.
    if (w < 16) {
        const float k = fw > 0.0f ? 16.0f / fw : 1.0f;
        w = 16;
        h = std::min(roundToInt(k * fh), availH);
        scale = k;
    }
    if (h < 16) {
        const float k = fh > 0.0f ? 16.0f / fh : 1.0f;
        h = 16;
        w = std::min(roundToInt(k * fw), availW);
        scale = k;
    }
    if (w > availW && fw > 0.0f) {
        const float k = static_cast<float>(availW) / fw;
        w = availW;
        h = std::max(roundToInt(k * fh), 16);
        scale = k;
    }
    if (h > availH && fh > 0.0f) {
        const float k = static_cast<float>(availH) / fh;
        h = availH;
        w = std::max(roundToInt(k * fw), 16);
        scale = k;
    }
    // A tiny image is enlarged by a whole factor, so its pixels stay square
    // blocks, until the window is as wide as its menu bar (and at least 256
    // pixels): a narrower window folds its menus away behind one button.
    constexpr int kTinyEdge = 64;
    if (storeW > 0 && storeH > 0 && storeW < kTinyEdge && storeH < kTinyEdge) {
        const int menuWidth = menuBar() ? menuBar()->sizeHint().width() : 0;
        const int target = std::max(256, menuWidth);
        const int wanted = (target + storeW - 1) / storeW;
        const int fits = std::max(1, std::min(availW / storeW, availH / storeH));
        const int zoom = std::min(wanted, fits);
        if (zoom > 1 && storeW * zoom > w) {
            scale = zoom;
            w = storeW * zoom;
            h = storeH * zoom;
        }
    }
    if (std::fabs(scale - 1.0) < 0.001)
        scale = 1.0;
    originX = originY = 0.0;
    imageRect.setCoords(0, 0, w, h);
    size[0] = w;
    size[1] = h;
}

void TImageWindow::fitWindowToScreen()
{
    const QRect screen = availableScreenGeometry();
    const int frameH = frameHeight();
    const int availW = screen.width() - 100, availH = screen.height() - 100 - frameH;
    int a = imageRect.right() - imageRect.left(), b = imageRect.bottom() - imageRect.top();
    const float fa = static_cast<float>(a), fb = static_cast<float>(b);
    const float W = image && image->store ? static_cast<float>(image->store->width) : 0.0f;
    const float H = image && image->store ? static_cast<float>(image->store->height) : 0.0f;
    if (W > 0.0f && H > 0.0f && fa > 0.0f && fb > 0.0f) {
        if (a < 16) {
            a = 16;
            b = std::min(roundToInt(16.0f / fa * fb), availH);
            scale = (b / H + 16.0f / W) * 0.5f;
        }
        if (b < 16) {
            b = 16;
            a = std::min(roundToInt(16.0f / fb * fa), availW);
            scale = (a / W + 16.0f / H) * 0.5f;
        }
        if (a > availW) {
            a = availW;
            b = std::max(roundToInt(availW / fa * fb), 16);
            scale = (b / H + availW / W) * 0.5f;
        }
        if (b > availH) {
            b = availH;
            a = std::max(roundToInt(availH / fb * fa), 16);
            scale = (a / W + availH / H) * 0.5f;
        }
    }
    if (std::fabs(scale - 1.0) < 0.001)
        scale = 1.0;
    originX = originY = 0.0;
    imageRect.setCoords(0, 0, a, b);
    resizeView(a, b);
    if (image)
        image->sizeChanged = false;
    redraw();
}

void TImageWindow::placeImageRect()
{
    const int ox = roundToInt(originX), oy = roundToInt(originY);
    const int w = image && image->store ? image->store->width : 0;
    const int h = image && image->store ? image->store->height : 0;
    imageRect.setCoords(ox, oy, ox + roundToInt(w * scale), oy + roundToInt(h * scale));
}

void TImageWindow::redraw()
{
    if (image && image->sizeChanged) {
        image->sizeChanged = false;
        fitWindowToScreen();
    }
    update();
    // Line traces follow the image the window shows.
    for (TLineTrace* trace : lineTraces()) {
        trace->image = image;
        trace->computeProfile();
    }
}

std::vector<TLineTrace*> TImageWindow::lineTraces() const
{
    std::vector<TLineTrace*> traces;
    if (displayList)
        for (int i = 0; i < displayList->count; ++i)
            if (TObject* object = displayList->objectAtIndex(i); object && object->typeTag() == kObjectKindLineTrace)
                traces.push_back(static_cast<TLineTrace*>(object));
    return traces;
}

void TImageWindow::resetView()
{
    const int w = image && image->store ? image->store->width : 0;
    const int h = image && image->store ? image->store->height : 0;
    imageRect.setCoords(0, 0, w, h);
    scale = 1.0;
    originX = originY = 0.0;
    // The shown size is right - left: QRect's width counts one pixel more.
    resizeView(w, h);
    update();
}

// The whole (possibly sheared) image fitted into W x H with its aspect kept.
QSize TImageWindow::fittedImageSize(int W, int H, float* fitScale) const
{
    if (!image || !image->store || image->store->width <= 0 || image->store->height <= 0 || W <= 0 || H <= 0)
        return QSize();
    const float W0 = static_cast<float>(image->store->width), H0 = static_cast<float>(image->store->height);
    float a = image->angle;
    if (a > 90.0f)
        a = 180.0f - a;
    degreesToRadians(a);
    const float cw = std::cos(a) * H0 + W0;
    const float ch = std::sin(a) * H0;
    if (ch <= 0.0f)
        return QSize();
    int iw, ih;
    float k;
    if (static_cast<float>(H) / ch > static_cast<float>(W) / cw) {
        k = static_cast<float>(W) / cw;
        iw = roundToInt(static_cast<float>(cw * k));
        ih = roundToInt(static_cast<float>(iw / (cw / ch)));
    } else {
        k = static_cast<float>(H) / ch;
        ih = roundToInt(static_cast<float>(ch * k));
        iw = roundToInt(static_cast<float>(ih * (cw / ch)));
    }
    if (fitScale)
        *fitScale = k;
    return QSize(iw, ih);
}

void TImageWindow::viewResized(int W, int H)
{
    float k = 1.0f;
    const QSize fitted = fittedImageSize(W, H, &k);
    if (fitted.isEmpty())
        return;
    scale = k;
    imageRect.setCoords(0, 0, fitted.width(), fitted.height());
    imageRect.translate(roundToInt(originX), roundToInt(originY));
}

void TImageWindow::wheelEvent(QWheelEvent* event)
{
    QWidget::wheelEvent(event);
    const int dy = event->angleDelta().y();
    if (std::abs(dy) < 6)
        return;
    const double f = std::pow(1.2, dy / 240.0);
    if (std::fabs(1.0 - f) < 0.01)
        return;
    const int cx = viewWidth() / 2, cy = viewHeight() / 2;
    const int mx = roundToInt((cx - originX) / scale), my = roundToInt((cy - originY) / scale);
    scale *= f;
    originX = cx - scale * mx;
    originY = cy - scale * my;
    placeImageRect();
    event->accept();
    update();
}

void TImageWindow::panBy(const QPoint& position)
{
    const int dx = position.x() - lastMousePosition.x(), dy = position.y() - lastMousePosition.y();
    originX += dx;
    originY += dy;
    imageRect.translate(dx, dy);
    update();
}

void TImageWindow::zoomToRect(const QPoint& releasePoint)
{
    const int px = roundToInt((releasePoint.x() - originX) / scale);
    const int py = roundToInt((releasePoint.y() - originY) / scale);

    bool large = false;
    DoubleRect R;
    if (TObject* box = displayList ? displayList->nthOfType(kObjectKindSelection, 0) : nullptr) {
        if (auto* rectangle = dynamic_cast<TSelection*>(box)) {
            R = rectangle->modelRect;
            rectangle->modelRectToScreen(R);
            large = R.right - R.left > 16.0 && R.bottom - R.top > 16.0;
        }
        if (currentObject == box)
            currentObject = nullptr;
        displayList->remove(box);
    }

    if (large) {
        const double mLeft = (R.left - originX) / scale, mRight = (R.right - originX) / scale;
        const double mTop = (R.top - originY) / scale, mBottom = (R.bottom - originY) / scale;
        const double cx = (R.left + R.right) * 0.5, cy = (R.top + R.bottom) * 0.5;
        const int mcx = roundToInt((cx - originX) / scale), mcy = roundToInt((cy - originY) / scale);
        const float fx = static_cast<float>(viewWidth() / (mRight - mLeft));
        const float fy = static_cast<float>(viewHeight() / (mBottom - mTop));
        scale = std::min(fx, fy);
        originX = cx - scale * mcx;
        originY = cy - scale * mcy;
        const int w = image && image->store ? image->store->width : 0;
        const int h = image && image->store ? image->store->height : 0;
        imageRect.setCoords(0, 0, roundToInt(w * scale), roundToInt(h * scale));
        imageRect.translate(roundToInt(originX), roundToInt(originY));
        setCurrentTool(kPointerTool);
    } else {
        const bool shift = isShiftDown(), alt = isAltDown();
        const double factor = alt ? (shift ? 0.5 : static_cast<double>(1.0f / 1.1f)) : (shift ? 2.0 : 1.1);
        double cx = releasePoint.x(), cy = releasePoint.y();
        double mx = px, my = py;
        if (isControlDown()) {
            cx = viewWidth() / 2;
            cy = viewHeight() / 2;
            mx = roundToInt((cx - originX) / scale);
            my = roundToInt((cy - originY) / scale);
        }
        scale *= factor;
        originX = cx - scale * mx;
        originY = cy - scale * my;
        placeImageRect();
    }
    update();
}

// --- display objects ---------------------------------------------------------------------------

void TImageWindow::addObject(TObject* object)
{
    if (!object)
        return;
    if (!displayList)
        displayList = new TDisplayObjectList;
    displayList->add(object);
    object->window = this;
    object->drawingArea = nullptr;
    currentObject = object;
}

// --- messages ------------------------------------------------------------------------------------

void TImageWindow::broadcastCode(std::int64_t code, void* data)
{
    ListenerMessage message;
    message.code = code;
    message.data = data;
    broadcast(&message);
}

TImage* TImageWindow::transformOfSelection()
{
    TImage* copy = image ? copyOfSelection(*image, selection) : nullptr;
    if (copy)
        copy->fourierTransform();
    return copy;
}

void TImageWindow::sendLiveTransform()
{
    if (!hasSubscriber(kMessageLiveFFT))
        return;
    TImage* transform = transformOfSelection();
    if (!transform)
        return;
    broadcastCode(kMessageLiveFFT, transform);
    delete transform;
}

namespace {

// Adopts the pixels of the incoming image: copied into the window's image
// when the stores are as wide, otherwise the window's image is replaced by
// a copy.
void adoptPixels(TImageWindow* w, TImage* incoming)
{
    if (!w->image || !w->image->store || !incoming->store)
        return;
    if (incoming->store->width == w->image->store->width) {
        w->image->store->assign(*incoming->store);
        w->image->pixelsChanged(true);
        return;
    }
    w->replaceImage(new TImage(*incoming, nullptr));
}

} // namespace

bool TImageWindow::handleMessage(ListenerMessage* message)
{
    if (!message)
        return false;
    bool subscribed = false, own = false;
    isSubscribed(message->code, &subscribed, &own);
    if (!subscribed && message->code != kMessageClose)
        return false;
    if (message->code == kMessageLiveFFT) {
        if (auto* incoming = static_cast<TImage*>(message->data)) {
            adoptPixels(this, incoming);
            if (selection)
                sendLiveTransform();
        } else {
            unsubscribe(kMessageLiveFFT);
        }
        update();
    } else if (message->code == kMessageChangeImage) {
        if (auto* incoming = static_cast<TImage*>(message->data))
            adoptPixels(this, incoming);
        else
            unsubscribe(kMessageChangeImage);
        update();
    } else if (message->code == kMessageClose) {
        if (auto* closing = static_cast<TWindow*>(message->data))
            removeListener(closing);
    }
    return false;
}

void TImageWindow::on_actionSelectionChanged(TImageWindow* source)
{
    if (!source || !source->image)
        return;
    TImage* transform = source->transformOfSelection();
    if (!transform)
        return;
    replaceImage(transform);
    update();
}

void TImageWindow::on_actionMaskChanged(TImageWindow* source)
{
    on_actionSelectionChanged(source);
}

// --- the picture of a window ---------------------------------------------------------------------

const QImage* imageWindowPicture(QWidget* window)
{
    auto* w = qobject_cast<TImageWindow*>(window);
    return w && w->image ? w->image->displayImage : nullptr;
}
