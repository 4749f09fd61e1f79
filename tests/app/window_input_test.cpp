#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "app/app_state.h"
#include "app/tool_window.h"
#include "app/window.h"
#include "app/window_list.h"
#include "core/object.h"
#include "core/object_list.h"

namespace {

class WindowInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
        window = new TWindow;
    }

    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        palette.reset();
        frameworkHooks() = FrameworkHooks();
    }

    void press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), window->mapToGlobal(QPointF(at)), button, button,
                      modifiers);
        QApplication::sendEvent(window, &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(at), window->mapToGlobal(QPointF(at)), button,
                      Qt::NoButton, modifiers);
        QApplication::sendEvent(window, &r);
    }

    void wheel(int delta)
    {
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
    const Case cases[] = {{Qt::NoModifier, 1.1},
                          {Qt::ShiftModifier, 2.0},
                          {Qt::AltModifier, 1.0 / 1.1},
                          {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const Case& c : cases) {
        window->scale = 1.0;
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
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(window, &dbl);
    EXPECT_DOUBLE_EQ(window->scale, 1.0);
    EXPECT_DOUBLE_EQ(window->originX, 0.0);
}

TEST_F(WindowInputTest, WheelScalesByTwelveTenthsPerTwoSteps)
{
    struct Case {
        int delta;
        double factor;
    };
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
        const QPoint before = box->rect()->topLeft();
        key(a.key);
        EXPECT_EQ(box->rect()->topLeft(), before + a.shift) << a.key;
    }
    EXPECT_EQ(other->rect()->topLeft(), QPoint(40, 40));

    key(Qt::Key_Delete);
    EXPECT_EQ(window->displayList->countOfType(kObjectKindObject), 1);
    EXPECT_EQ(window->currentObject, nullptr);
    // Nothing selected: X deletes nothing.
    key(Qt::Key_X);
    EXPECT_EQ(window->displayList->countOfType(kObjectKindObject), 1);
}

} // namespace
