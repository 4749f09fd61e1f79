// The embeddable image widget: fitting, panning together through 'draw'
// messages, the wheel switch; and an image as a display object under the
// mouse and the keys.

#include "image_window_support.h"

#include <QKeyEvent>

#include "core/object_list.h"
#include "ui/image/image_widget.h"

namespace {

// Checks the image widget by sending synthetic mouse and wheel events straight to it, then reading
// back its scale, offsets and display rectangle. Two widgets that listen to each other show a pan
// or zoom in one reaching the other. The last test needs no widget: it calls an image's own hit
// test, mouse and key methods directly, where the hit test has to come before the move.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A release reports no button still down, while presses and moves report the left one held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, held, modifiers);
    QApplication::sendEvent(w, &e);
}

} // namespace

using ImageWidgetTest = ImageWindowTest;

TEST_F(ImageWidgetTest, FitsCentredAndPansTogether)
{
    TImageWidget a, b;
    a.resize(300, 300);
    b.resize(300, 300);
    a.setImage(ramp(512, 256), true);
    EXPECT_DOUBLE_EQ(a.scale, 300.0f / 512.0f);
    // The width limits the fit: 256 rows at 300/512 are 150 high, leaving (300 - 150) / 2 = 75
    // above and below.
    EXPECT_EQ(a.displayRect, QRect(QPoint(0, 75), QPoint(300, 225)));
    EXPECT_EQ(a.offsetY, 75.0f);

    b.setImage(ramp(512, 256), true);
    // The first argument sends and the second listens, so the two calls link the widgets both
    // ways.
    TCommander::addListener(&a, &b);
    b.subscribe(kMessageDraw);
    TCommander::addListener(&b, &a);
    a.subscribe(kMessageDraw);

    setCurrentTool(kHandTool);
    sendMouse(&a, QEvent::MouseButtonPress, QPoint(100, 100));
    sendMouse(&a, QEvent::MouseMove, QPoint(110, 95));
    sendMouse(&a, QEvent::MouseButtonRelease, QPoint(110, 95));
    EXPECT_EQ(a.offsetX, 10.0f);
    EXPECT_EQ(b.offsetX, 10.0f);
    // The drag goes 10 right and 5 up, so the fitted offset of 75 becomes 70.
    EXPECT_EQ(b.offsetY, 70.0f);
    EXPECT_EQ(b.displayRect, a.displayRect);

    // Wheel zoom is off until switched on.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&a, &wheel);
    EXPECT_DOUBLE_EQ(a.scale, 300.0f / 512.0f);
    a.wheelZoom = true;
    QApplication::sendEvent(&a, &wheel);
    // One notch of 120 scales by the square root of 1.2; reading b shows that the zoom made in a
    // arrived.
    EXPECT_NEAR(b.scale, 300.0f / 512.0f * std::sqrt(1.2), 1e-6);

    // A 'draw' without data ends the receiver's subscription.
    ListenerMessage stop;
    stop.code = kMessageDraw;
    EXPECT_FALSE(b.handleMessage(&stop));
    bool subscribed = false, own = false;
    b.isSubscribed(kMessageDraw, &subscribed, &own);
    EXPECT_FALSE(subscribed);
    // The widgets are locals linked to each other, so the links are cut before either is
    // destroyed.
    a.stopListening();
    b.stopListening();
}

TEST_F(ImageWidgetTest, ZoomToolDoubleClickRefits)
{
    TImageWidget w;
    w.resize(200, 100);
    w.setImage(ramp(100, 100), true);
    const double fitted = w.scale;
    setCurrentTool(kZoomTool);
    sendMouse(&w, QEvent::MouseButtonPress, QPoint(100, 50));
    sendMouse(&w, QEvent::MouseButtonRelease, QPoint(100, 50));
    EXPECT_NEAR(w.scale, fitted * 1.1, 1e-9);
    EXPECT_EQ(w.displayList->count, 0);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(100, 50), QPointF(100, 50), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &twice);
    EXPECT_DOUBLE_EQ(w.scale, fitted);
}

// --- an image as a display object -----------------------------------------------------------------

TEST(ImageObject, CornerDragsKeepTheAspectAndKeysNeedATrace)
{
    TImage image(200, 100, nullptr, 90.0f, kPixelFloat);
    image.bounds.setCoords(0, 0, 200, 100);
    image.setSelected(true);
    // One pixel beyond the right edge still hits the corner, and the call also sets the handle
    // that mouseMove drags.
    ASSERT_TRUE(image.contains(QPoint(201, 99)));
    EXPECT_EQ(image.grabbedHandle, 6);
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 150), QPointF(300, 150), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    image.mouseMove(&move, 0);
    EXPECT_EQ(image.bounds, QRect(QPoint(0, 0), QPoint(300, 150)));
    // QRect counts both end pixels, so 0 to 300 is 301 wide.
    EXPECT_DOUBLE_EQ(image.scale, 301.0 / 200.0);

    // Inside the bounds grabs the whole image, which then moves.
    ASSERT_TRUE(image.contains(QPoint(50, 50)));
    EXPECT_EQ(image.grabbedHandle, 1);
    QMouseEvent step(QEvent::MouseMove, QPointF(60, 55), QPointF(60, 55), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    image.mouseMove(&step, 0);
    // The move is measured from the point given to contains: (50, 50) to (60, 55) shifts by (10,
    // 5).
    EXPECT_EQ(image.bounds.topLeft(), QPoint(10, 5));

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_FALSE(image.keyPress(&del, false));
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier);
    EXPECT_FALSE(image.keyPress(&x, false));
}
