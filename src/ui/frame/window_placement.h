#pragma once

// Where a new window opens: inside the screen's free area, right of the tool
// palette, and never on the spot of a window already there. The rule itself
// is a pure function of the screen it is given, so it can be checked against
// screens of any size; placeNewWindow applies it to the real screen and the
// windows open on it.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

struct PlacementScreen {
    // The screen's area free of panels and task bars.
    QRect available;
    // The tool palette's frame; a null rectangle when there is none.
    QRect palette;
    // The window manager's frame around a window's client area.
    QMargins frame;
    // The frame corners (top left) of the windows already open.
    QList<QPoint> taken;
};

// Steps of the cascade of new windows, right and down.
constexpr int kCascadeStep = 20;
// Where the cascade starts again when it has run down the screen (a client y).
constexpr int kCascadeTop = 90;

// The client rectangle of a new window that would like the client size
// wanted, at the cascade point (a client corner) or as near to it as the
// window fits: at the cascade's top (kCascadeTop, or higher as far as the
// window needs) where it would cross the area's bottom edge, so the cascade
// starts again there; moved left where it would cross the
// right edge, shrunk only where it is larger than the area, and stepped on
// by the cascade step where a window is already open at that spot.
QRect placeWindow(const PlacementScreen& screen, QPoint cascade, QSize wanted);

// The client rectangle moved (not resized) so that its frame lies inside the
// area beside the palette: a window that came out larger than the place it
// was given stays on the screen. A frame larger than the area goes to the
// area's top left.
QRect keepInside(const PlacementScreen& screen, const QRect& client);

// The cascade point after a window placed with its client corner at placed:
// one step right and down, x starting again at 150 after passing 960 and y at
// 90 after passing 700.
QPoint nextCascadePoint(QPoint placed);

// The placement screen of a new window: the available screen, the palette
// and the frames of the visible top-level windows other than window.
PlacementScreen currentPlacementScreen(const QWidget* window);

// Places a new window of the client size wanted at the next cascade point of
// the program's screen and moves the cascade on. Returns the client
// rectangle, which the caller gives the window (possibly after fitting its
// content to the size).
QRect placeNewWindow(const QWidget* window, QSize wanted);

// Gives a window its client rectangle from placeNewWindow, kept inside the
// screen (keepInside): the size, and the corner of its frame through move(),
// which the window system keeps for a window not shown yet (a client position
// may be taken for the frame's).
void applyPlacement(QWidget* window, const QRect& client);

// From now on every window and dialog the program shows for the first time
// is kept inside the screen's free area as it shows (moved up and left, and
// made smaller where it is larger than the area and may be): a window that
// grew past the place it was given, to the minimum size of its content, or
// that places itself, never opens partly off the screen. A window inside
// the screen stays where it was placed; the tool palette keeps its place.
void keepNewWindowsOnScreen();

// What keepNewWindowsOnScreen does to one window about to show: its frame
// kept inside the screen's free area.
void keepWindowOnScreen(QWidget* window);
