#include "ui/frame/window_placement.h"

#include "ui/frame/app_state.h"
#include "ui/frame/log_window.h"
#include "ui/frame/window_list.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

namespace {

// The gap left between the palette and the windows beside it.
constexpr int kPaletteGap = 4;
// Two windows whose corners lie closer than this in both directions hide
// each other's title and menus.
constexpr int kSameSpot = kCascadeStep / 2;
// A window made smaller to find a free spot keeps at least this much.
constexpr int kMinimumEdge = 160;
// Enough tries to walk the cascade across any screen.
constexpr int kMaxTries = 200;

// The part of the available area beside the palette, on the side with more room.
QRect roomBesidePalette(const PlacementScreen& screen)
{
    QRect room = screen.available;
    const QRect& palette = screen.palette;
    if (palette.isNull() || !palette.intersects(room))
        return room;
    if (palette.center().x() <= room.center().x())
        room.setLeft(std::max(room.left(), palette.right() + 1 + kPaletteGap));
    else
        room.setRight(std::min(room.right(), palette.left() - 1 - kPaletteGap));
    return room;
}

// Moves a frame corner to the nearest place where a frame of the size lies in
// the room (at the room's top left when the frame is larger than the room).
QPoint fitCorner(const QRect& room, QSize frame, QPoint corner)
{
    return QPoint(std::max(room.left(), std::min(corner.x(), room.right() + 1 - frame.width())),
                  std::max(room.top(), std::min(corner.y(), room.bottom() + 1 - frame.height())));
}

bool spotTaken(const PlacementScreen& screen, QPoint corner)
{
    return std::any_of(screen.taken.begin(), screen.taken.end(), [corner](QPoint t) {
        return std::abs(t.x() - corner.x()) < kSameSpot && std::abs(t.y() - corner.y()) < kSameSpot;
    });
}

} // namespace

QRect placeWindow(const PlacementScreen& screen, QPoint cascade, QSize wanted)
{
    const QMargins& m = screen.frame;
    const QRect room = roomBesidePalette(screen);
    if (room.isEmpty())
        return QRect(cascade, wanted);
    QSize frame(std::min(wanted.width() + m.left() + m.right(), room.width()),
                std::min(wanted.height() + m.top() + m.bottom(), room.height()));
    auto fit = [&room, &frame](QPoint p) { return fitCorner(room, frame, p); };
    const QPoint step(kCascadeStep, kCascadeStep);

    // A cascade that has run down so far that the window would cross the
    // room's bottom starts again at its top (or higher, as far as the window
    // needs): moved up instead, the window would cover the one placed before it.
    QPoint corner = cascade - QPoint(m.left(), m.top());
    if (corner.y() + frame.height() > room.bottom() + 1)
        corner.setY(kCascadeTop - m.top());
    corner = fit(corner);
    int restarts = 0;
    for (int tries = 0; tries < kMaxTries && spotTaken(screen, corner); ++tries) {
        QPoint next = fit(corner + step);
        if (next == corner) {
            // Pinned at the bottom right: start again at the top left, a
            // step further right each time; a window that fills the room
            // gets a step smaller instead.
            next = fit(room.topLeft() + QPoint(++restarts * kCascadeStep, 0));
            if (next == corner || restarts * kCascadeStep >= room.width()) {
                auto smaller = [](int edge) {
                    return std::max(edge - kCascadeStep, std::min(edge, kMinimumEdge));
                };
                frame = QSize(smaller(frame.width()), smaller(frame.height()));
                restarts = 0;
                next = fit(corner + step);
            }
        }
        corner = next;
    }
    return QRect(corner + QPoint(m.left(), m.top()),
                 QSize(std::max(frame.width() - m.left() - m.right(), 1),
                       std::max(frame.height() - m.top() - m.bottom(), 1)));
}

QPoint nextCascadePoint(QPoint placed)
{
    int x = placed.x() + kCascadeStep;
    int y = placed.y() + kCascadeStep;
    if (x > 960)
        x = 150;
    if (y > 700)
        y = kCascadeTop;
    return QPoint(x, y);
}

PlacementScreen currentPlacementScreen(const QWidget* window)
{
    PlacementScreen screen;
    screen.available = availableScreenGeometry();
    const QWindow* own = window ? window->windowHandle() : nullptr;
    for (QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other == own || !other->isVisible())
            continue;
        const Qt::WindowType type = other->type();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
            continue;
        const QMargins m = other->frameMargins();
        screen.frame = QMargins(std::max(screen.frame.left(), m.left()), std::max(screen.frame.top(), m.top()),
                                std::max(screen.frame.right(), m.right()),
                                std::max(screen.frame.bottom(), m.bottom()));
        screen.taken << other->framePosition();
    }
    // Before the window manager has told the frames of the first windows
    // (at start-up), a usual title bar and border stand in for them.
    const QString platform = QGuiApplication::platformName();
    if (screen.frame.isNull() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        screen.frame = QMargins(4, 32, 4, 4);
    if (gToolWindow && gToolWindow->isVisible())
        screen.palette = gToolWindow->frameGeometry();
    return screen;
}

QRect placeNewWindow(const QWidget* window, QSize wanted)
{
    initWindowCascade();
    const QRect placed = placeWindow(currentPlacementScreen(window), gNextWindowPosition, wanted);
    gNextWindowPosition = nextCascadePoint(placed.topLeft());
    return placed;
}

QRect keepInside(const PlacementScreen& screen, const QRect& client)
{
    const QMargins& m = screen.frame;
    const QRect room = roomBesidePalette(screen);
    if (room.isEmpty())
        return client;
    const QSize frame(client.width() + m.left() + m.right(), client.height() + m.top() + m.bottom());
    const QPoint corner = fitCorner(room, frame, client.topLeft() - QPoint(m.left(), m.top()));
    return QRect(corner + QPoint(m.left(), m.top()), client.size());
}

void applyPlacement(QWidget* window, const QRect& client)
{
    const PlacementScreen screen = currentPlacementScreen(window);
    const QRect inside = keepInside(screen, client);
    window->resize(inside.size());
    window->move(inside.topLeft() - QPoint(screen.frame.left(), screen.frame.top()));
}

namespace {

// Set on a window once it was kept on the screen at its first showing; later
// showings leave it where the user put it.
constexpr char kKeptOnScreen[] = "quarvexKeptOnScreen";

class NewWindowsOnScreen : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            keepWindowOnScreen(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void keepWindowOnScreen(QWidget* window)
{
    if (!window || !window->isWindow() || window->property(kKeptOnScreen).toBool())
        return;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return;
    window->setProperty(kKeptOnScreen, true);
    if (window == gToolWindow || window->isMaximized() || window->isFullScreen())
        return;
    // Only the screen's edges: where a window stands beside or over the
    // palette was chosen by whatever placed it.
    PlacementScreen screen = currentPlacementScreen(window);
    screen.palette = QRect();
    // The frame as the placement reckons it, so that a window placed to fill
    // the screen stays as placed.
    const QMargins& m = screen.frame;
    // Not shown yet, a window's position is its frame's corner.
    QRect client(window->pos() + QPoint(m.left(), m.top()), window->size());
    QRect room = roomBesidePalette(screen);
    if (room.isEmpty())
        return;
    room = room.marginsRemoved(m);
    const QSize fitted = client.size().boundedTo(room.size()).expandedTo(window->minimumSize());
    if (fitted != client.size()) {
        client.setSize(fitted);
        window->resize(fitted);
    }
    const QRect inside = keepInside(screen, client);
    if (inside.topLeft() != client.topLeft())
        window->move(inside.topLeft() - QPoint(m.left(), m.top()));
}

void keepNewWindowsOnScreen()
{
    static QPointer<NewWindowsOnScreen> filter;
    if (filter || !qApp)
        return;
    filter = new NewWindowsOnScreen(qApp);
    qApp->installEventFilter(filter);
}
