#pragma once

// The widget an image or graph window draws in: the window's central widget,
// below the menu bar (which on this platform lies inside the window), so that
// no part of the picture hides behind the bar. It hands its paint and resize
// and its mouse, wheel and context-menu events to the window, in its own
// coordinates; sizes the window speaks of are the view's.

#include <QWidget>

class QMainWindow;
class TWindow;

class TViewWindow
{
public:
    virtual ~TViewWindow();
    virtual void paintView(QPainter* painter) = 0;
    virtual void viewResized(int width, int height) = 0;
};

class TWindowView : public QWidget
{
public:
    // The window is the parent and receives the view's input events.
    TWindowView(TViewWindow* owner, QWidget* window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The window's own handler runs with the view's coordinates; the event
    // is taken here, so that it does not travel on to the window a second
    // time in the window's coordinates.
    void forward(QEvent* event);
    TViewWindow* owner;
    QObject* window;
};

// Makes the view the window's central widget (the old one is deleted).
void installWindowView(QMainWindow* window, QWidget* view);
// The height of the window above and below its view (the menu bar).
int windowFrameHeight(QMainWindow* window, QWidget* view);
// Resizes the window so that its view gets width x height.
void resizeWindowView(QMainWindow* window, QWidget* view, int width, int height);

// The start of a press in a window's view: false for a press outside the
// view. Otherwise the press becomes the last and current mouse position and
// the window the current window; a right press sets rightButtonDown, a left
// one the modifier flags and the button flag. True for a left press.
bool beginViewPress(TWindow* window, QMouseEvent* event, int viewWidth, int viewHeight, bool& rightButtonDown);
// The window's Shift, Alt and Control flags from an event's modifiers.
void takeModifiers(TWindow* window, Qt::KeyboardModifiers modifiers);
