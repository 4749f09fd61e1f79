#pragma once

// Shared fixture of the image-window tests: a tool palette, an 800 x 600
// screen, a known cascade position, no windows left behind and an empty
// clipboard; helpers that open images and send mouse events to the view.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>
#include <vector>

#include "ui/frame/app_state.h"
#include "ui/frame/object_clipboard.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window_list.h"
#include "document_window_test.h"
#include "model/image/image.h"
#include "ui/image/image_window.h"
#include "ui/image/window_tag.h"

class ImageWindowTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        setAvailableScreenGeometryOverride(QRect(0, 0, 800, 600));
        gNextWindowPosition = QPoint(0, 0); // the first image window sits at (20, 20)
    }
    void TearDown() override
    {
        DocumentWindowTest::TearDown();
        setAvailableScreenGeometryOverride(QRect());
        gNextWindowPosition = QPoint(-1, -1);
    }

    // A real image of w x h whose pixel (x, y) holds x + 1000 y.
    static TImage* ramp(int w, int h, float angle = 90.0f)
    {
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = float(x + 1000 * y);
        return new TImage(w, h, v.data(), angle, kPixelFloat);
    }

    // Shows the image in a new window, titled, and returns the window.
    static TImageWindow* open(TImage* image, const char* title = "image")
    {
        image->setTitle(title);
        image->showInWindow(nullptr, nullptr);
        QCoreApplication::processEvents();
        return dynamic_cast<TImageWindow*>(image->window);
    }

    static void mouse(TImageWindow* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                      Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), w->view->mapToGlobal(QPointF(at)), button, held, modifiers);
        QApplication::sendEvent(w->view, &e);
    }
    static void drag(TImageWindow* w, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(w, QEvent::MouseButtonPress, from, modifiers);
        mouse(w, QEvent::MouseMove, to, modifiers);
        mouse(w, QEvent::MouseButtonRelease, to, modifiers);
    }
    static void wheel(TImageWindow* w, int delta)
    {
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->view, &e);
    }
};
