/*
 * Passes a view's events to its window and fits the window's size to the view. Painting and
 * resizing go to the owner through TViewWindow, while input goes through forward to the window's
 * own handlers. Such a handler calls beginViewPress at the start of a press; the position and
 * flags it stores are what the moves that follow start from.
 */
#include "ui/image/window_view.h"

#include "ui/frame/window.h"
#include "ui/frame/window_list.h"

#include <QLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

TViewWindow::~TViewWindow() = default;

TWindowView::TWindowView(TViewWindow* viewOwner, QWidget* parentWindow)
    : QWidget(parentWindow), owner(viewOwner), window(parentWindow)
{
}

void TWindowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    owner->paintView(&painter);
}

void TWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    owner->viewResized(width(), height());
}

void TWindowView::forward(QEvent* event)
{
    window->event(event); // QObject's public entry to the window's handlers
    event->accept();
}

void TWindowView::mousePressEvent(QMouseEvent* event) { forward(event); }
void TWindowView::mouseReleaseEvent(QMouseEvent* event) { forward(event); }
void TWindowView::mouseDoubleClickEvent(QMouseEvent* event) { forward(event); }
void TWindowView::mouseMoveEvent(QMouseEvent* event) { forward(event); }
void TWindowView::wheelEvent(QWheelEvent* event) { forward(event); }
void TWindowView::contextMenuEvent(QContextMenuEvent* event) { forward(event); }

void installWindowView(QMainWindow* window, QWidget* view)
{
    window->setCentralWidget(view);
}

int windowFrameHeight(QMainWindow* window, QWidget* view)
{
    if (!view)
        return 0;
    // Recomputes the layout at once, so that the two heights compared below belong to the same
    // state.
    window->layout()->invalidate();
    window->layout()->activate();
    return std::max(0, window->height() - view->height());
}

void resizeWindowView(QMainWindow* window, QWidget* view, int w, int h)
{
    // The menu bar may take more or less room at another width: measure the
    // frame around the view at the new size and correct once.
    for (int pass = 0; pass < 2; ++pass) {
        window->layout()->invalidate();
        window->layout()->activate();
        if (pass == 1 && view->width() == w && view->height() == h)
            break;
        // Adds the frame around the view to the wanted size. For a view 400 high and a frame of 30
        // the window becomes 430; if the bar then takes 50, the view is 380 and the second pass
        // asks for 400 + 430 - 380 = 450.
        window->resize(w + window->width() - view->width(), h + window->height() - view->height());
    }
    window->layout()->invalidate();
    window->layout()->activate();
}

void takeModifiers(TWindow* window, Qt::KeyboardModifiers modifiers)
{
    window->shiftDown = modifiers.testFlag(Qt::ShiftModifier);
    window->altDown = modifiers.testFlag(Qt::AltModifier);
    window->controlDown = modifiers.testFlag(Qt::ControlModifier);
}

bool beginViewPress(TWindow* window, QMouseEvent* event, int viewWidth, int viewHeight, bool& rightButtonDown)
{
    const QPoint p = event->position().toPoint();
    if (p.x() < 0 || p.x() > viewWidth || p.y() < 0 || p.y() > viewHeight)
        return false;
    window->lastMousePosition = window->mousePosition = p;
    // The menu marks are renewed only when another window becomes current.
    if (gCurrentWindow != window) {
        gCurrentWindow = window;
        checkInWindowsMenus(window);
    }
    if (event->button() == Qt::RightButton) {
        // The position and the current window are already set here, so a caller that gets false
        // may still act on rightButtonDown.
        rightButtonDown = true;
        return false;
    }
    if (event->button() != Qt::LeftButton)
        return false;
    takeModifiers(window, event->modifiers());
    window->mouseDown = true;
    return true;
}
