/*
 * Sends synthetic mouse, wheel and key events to a window and checks what they do to its scale,
 * its selection and its display objects. The fixture builds a fresh tool palette and window for
 * each test, and its helpers deliver events through QApplication::sendEvent, which returns only
 * after the window has handled them. A test can therefore read the window's fields right after a
 * helper call. Mouse tests first choose a tool with setCurrentTool, since the same press zooms,
 * adds a vertex or selects depending on it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "ui/frame/app_state.h"
#include "model/annotations/oval_selection.h"
#include "model/annotations/polygon_selection.h"
#include "model/annotations/selection.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "core/object.h"
#include "core/object_list.h"

namespace {

class WindowInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        palette = std::make_unique<TToolWindow>();
        // The global only borrows the palette; the unique_ptr keeps ownership until TearDown.
        gToolWindow = palette.get();
        window = new TWindow;
    }

    void TearDown() override
    {
        // The loop ends only because deleting a window takes it out of gWindowList. This also
        // frees the fixture's window, so it must not be deleted separately. The palette goes
        // afterwards, so it outlives the windows.
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        palette.reset();
        // The hooks are global state; resetting them keeps one test's settings from reaching the
        // next.
        frameworkHooks() = FrameworkHooks();
    }

    // A full click: press and release at one point. The release reports no buttons held, as Qt
    // does once the last button is up.
    void press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), window->mapToGlobal(QPointF(at)), button, button,
                      modifiers);
        QApplication::sendEvent(window, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(at), window->mapToGlobal(QPointF(at)), button,
                      Qt::NoButton, modifiers);
        QApplication::sendEvent(window, &r);
    }

    // Sends the double-click event alone, without the press and release that Qt delivers before
    // it, so a test that needs the earlier click must call press first.
    void doubleClick(QPoint at)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    }

    // A press, moves to each point with the button held, and the release.
    void drag(QPoint from, std::initializer_list<QPoint> path)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(from), window->mapToGlobal(QPointF(from)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
        // The release has to land on the last point visited, or on the starting point when the
        // path is empty.
        QPoint last = from;
        for (QPoint p : path) {
            move(p);
            last = p;
        }
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(last), window->mapToGlobal(QPointF(last)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &r);
    }

    void move(QPoint at)
    {
        // For a move, Qt expects no causing button; the held left button appears only in the
        // button state, which is what marks it as a drag.
        QMouseEvent e(QEvent::MouseMove, QPointF(at), window->mapToGlobal(QPointF(at)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    }

    void wheel(int delta)
    {
        // The vertical angle delta is in eighths of a degree, so 120 is one notch of an ordinary
        // wheel.
        QWheelEvent e(QPointF(5, 5), window->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window, &e);
    }

    void key(int code)
    {
        QKeyEvent e(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(window, &e);
    }

    TObject* addBox(QRect r, bool selected)
    {
        auto* object = new TObject;
        object->setRect(r);
        window->addObject(object);
        object->setSelected(selected);
        return object;
    }

    std::unique_ptr<TToolWindow> palette;
    TWindow* window = nullptr;
};

TEST_F(WindowInputTest, ZoomToolScalesByModifiers)
{
    setCurrentTool(kZoomTool);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        double factor;
    };
    // Shift changes the step from 1.1 to 2, and Alt inverts whichever step applies, so both
    // together give 1/2.
    const Case cases[] = {{Qt::NoModifier, 1.1},
                          {Qt::ShiftModifier, 2.0},
                          {Qt::AltModifier, 1.0 / 1.1},
                          {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const Case& c : cases) {
        window->scale = 1.0;
        // A nonzero origin makes an unwanted reset or shift by the zoom visible.
        window->originX = 3.0;
        press(QPoint(10, 10), c.modifiers);
        EXPECT_DOUBLE_EQ(window->scale, c.factor);
        EXPECT_DOUBLE_EQ(window->originX, 3.0);
    }

    // Other buttons and presses outside the window change nothing; the
    // right edge itself is inside.
    window->scale = 1.0;
    press(QPoint(10, 10), Qt::NoModifier, Qt::RightButton);
    press(QPoint(window->width() + 1, 10));
    EXPECT_DOUBLE_EQ(window->scale, 1.0);
    press(QPoint(window->width(), 10));
    EXPECT_DOUBLE_EQ(window->scale, 1.1);

    // A double-click with the zoom tool restores the view.
    doubleClick(QPoint(10, 10));
    // The scale was 1.1 and originX still 3.0 from the loop above, so both checks see a real
    // change.
    EXPECT_DOUBLE_EQ(window->scale, 1.0);
    EXPECT_DOUBLE_EQ(window->originX, 0.0);
}

TEST_F(WindowInputTest, WheelScalesByTwelveTenthsPerTwoSteps)
{
    struct Case {
        int delta;
        double factor;
    };
    // The factor is 1.2^(delta/240): 120 gives 1.2^0.5, about 1.095, and 14 gives about 1.011.
    // Deltas of 13 either way are ignored, so the pair 13 and 14 pins the threshold.
    const Case cases[] = {{120, std::sqrt(1.2)}, {-120, 1.0 / std::sqrt(1.2)}, {240, 1.2},
                          {13, 1.0},           {-13, 1.0},                   {14, std::pow(1.2, 14.0 / 240)}};
    for (const Case& c : cases) {
        window->scale = 1.0;
        wheel(c.delta);
        EXPECT_NEAR(window->scale, c.factor, 1e-12) << c.delta;
    }
    // A selected display object scales along.
    TObject* box = addBox(QRect(0, 0, 10, 10), true);
    box->scale = 1.0;
    window->scale = 1.0;
    wheel(240);
    EXPECT_NEAR(box->scale, 1.2, 1e-12);
}

TEST_F(WindowInputTest, KeysMoveAndDeleteSelectedObjects)
{
    TObject* box = addBox(QRect(10, 10, 5, 5), true);
    TObject* other = addBox(QRect(40, 40, 5, 5), false);
    const struct {
        int key;
        QPoint shift;
    } arrows[] = {{Qt::Key_Left, {-1, 0}}, {Qt::Key_Up, {0, -1}}, {Qt::Key_Right, {1, 0}}, {Qt::Key_Down, {0, 1}}};
    for (const auto& a : arrows) {
        // Read anew for each key, because the box keeps the shift from the previous arrow.
        const QPoint before = box->rect()->topLeft();
        key(a.key);
        EXPECT_EQ(box->rect()->topLeft(), before + a.shift) << a.key;
    }
    EXPECT_EQ(other->rect()->topLeft(), QPoint(40, 40));

    key(Qt::Key_Delete);
    // Two boxes were added and only the selected one goes. The window must also drop its current
    // object rather than keep pointing at the removed box.
    EXPECT_EQ(window->displayList->countOfType(kObjectKindObject), 1);
    EXPECT_EQ(window->currentObject, nullptr);
    // Nothing selected: X deletes nothing.
    key(Qt::Key_X);
    EXPECT_EQ(window->displayList->countOfType(kObjectKindObject), 1);
}

TEST_F(WindowInputTest, PolygonToolClosesNearTheFirstVertexOrByDoubleClick)
{
    setCurrentTool(kPolygonSelectionTool);
    press(QPoint(10, 10));
    // The cast gives null both for no selection and for another kind, so the assertion guards the
    // dereferences below.
    auto* polygon = dynamic_cast<TPolygonSelection*>(window->selection);
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->isSelected());
    press(QPoint(50, 10));
    press(QPoint(50, 50));
    EXPECT_EQ(currentTool(), kPolygonSelectionTool);
    // The offset from (10, 10) is (2, 1), a squared distance of 5, well under 30.
    press(QPoint(12, 11)); // within sqrt 30 of the first vertex: closes, adds nothing
    EXPECT_TRUE(polygon->completed);
    EXPECT_EQ(polygon->vertices->count, 3);
    // Closing switches back to the pointer, which is why the polygon tool is chosen again below.
    EXPECT_EQ(currentTool(), kPointerTool);
    EXPECT_TRUE(polygon->containsPixel(QPoint(40, 20), true));

    // A press away from the closed polygon starts a new one, which a
    // double-click closes.
    setCurrentTool(kPolygonSelectionTool);
    press(QPoint(200, 200));
    // Fetched again because the press replaced the selection; the old pointer must not be used for
    // the new polygon.
    polygon = dynamic_cast<TPolygonSelection*>(window->selection);
    ASSERT_NE(polygon, nullptr);
    ASSERT_EQ(polygon->vertices->count, 1);
    EXPECT_DOUBLE_EQ(polygon->vertices->at(0)->x, 200.0);
    EXPECT_FALSE(polygon->completed);
    press(QPoint(250, 200));
    press(QPoint(250, 250));
    // Repeats the position of the last press, so the count of 3 shows that the closing
    // double-click adds no fourth vertex.
    doubleClick(QPoint(250, 250));
    EXPECT_TRUE(polygon->completed);
    EXPECT_EQ(polygon->vertices->count, 3);
    EXPECT_EQ(currentTool(), kPointerTool);
}

TEST_F(WindowInputTest, RectangleToolReplacesItsSelectionAndPointerSelectsByHandle)
{
    setCurrentTool(kRectSelectionTool);
    press(QPoint(20, 20));
    TSelection* first = window->selection;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->typeTag(), kObjectKindSelection);
    EXPECT_FALSE(first->completed); // a click draws nothing out
    press(QPoint(21, 21));          // on its border band: kept
    EXPECT_EQ(window->selection, first);
    move(QPoint(30, 30)); // the band grabbed the body: it moves along
    // Grabbed at 21 and moved to 30, the body shifts by 9, taking its left and top edges from 20
    // to 29.
    EXPECT_DOUBLE_EQ(first->screenRect.left, 29.0);
    EXPECT_DOUBLE_EQ(first->screenRect.top, 29.0);
    press(QPoint(100, 100)); // elsewhere: replaced
    ASSERT_NE(window->selection, nullptr);
    EXPECT_TRUE(window->selection->contains2D(DoublePoint{100, 100}, true));
    // A click with the rectangle tool leaves the new selection unselected; the pointer tool has to
    // pick it.
    EXPECT_FALSE(window->selection->isSelected());

    setCurrentTool(kPointerTool);
    press(QPoint(100, 100));
    EXPECT_TRUE(window->selection->isSelected());
    press(QPoint(300, 300));
    EXPECT_FALSE(window->selection->isSelected());

    // Delete removes a selected selection.
    press(QPoint(100, 100));
    // The press at (300, 300) had deselected it, so it is picked again first: the key acts on a
    // selected selection.
    key(Qt::Key_Backspace);
    EXPECT_EQ(window->selection, nullptr);
}

TEST_F(WindowInputTest, DrawnRectangleAndOvalAreFinishedAtTheRelease)
{
    setCurrentTool(kRectSelectionTool);
    drag(QPoint(20, 30), {QPoint(40, 40), QPoint(60, 50)});
    TSelection* rectangle = window->selection;
    ASSERT_NE(rectangle, nullptr);
    EXPECT_TRUE(rectangle->completed);
    EXPECT_TRUE(rectangle->isSelected());
    // The corners come from the press and the last move; the intermediate point (40, 40) leaves no
    // trace.
    EXPECT_DOUBLE_EQ(rectangle->modelRect.left, 20.0);
    EXPECT_DOUBLE_EQ(rectangle->modelRect.top, 30.0);
    EXPECT_DOUBLE_EQ(rectangle->modelRect.right, 60.0);
    EXPECT_DOUBLE_EQ(rectangle->modelRect.bottom, 50.0);
    // An arrow key moves the selected selection.
    key(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(rectangle->modelRect.left, 21.0);

    setCurrentTool(kOvalSelectionTool);
    drag(QPoint(100, 100), {QPoint(140, 140)});
    auto* oval = dynamic_cast<TOvalSelection*>(window->selection);
    ASSERT_NE(oval, nullptr);
    EXPECT_TRUE(oval->completed);
    // Half the drawn box: (140 - 100) / 2 = 20, centred on (120, 120).
    EXPECT_FLOAT_EQ(oval->radiusX, 20.0f);
    EXPECT_FLOAT_EQ(oval->radiusY, 20.0f);
    EXPECT_TRUE(oval->containsPixel(QPoint(120, 120), true));
    // The offset from the centre is (18, 18), a distance of about 25.5, beyond the radius of 20.
    EXPECT_FALSE(oval->containsPixel(QPoint(102, 102), true)); // inside the box, outside the circle
}

} // namespace
