#pragma once

// The program's windows: the list of every document window from construction
// to destruction, the current window, the cascade of new window positions and
// the Windows menu of every window, which lists the document windows below
// its five fixed entries with a check on the current one.

#include <QPoint>
#include <QRect>

class QWidget;
class TWindow;

// A non-owning, doubly linked list of window pointers. New windows go to the
// head; at() counts from the tail, so index 0 is the oldest window.
struct WindowList {
    struct Node {
        QWidget* window;
        Node* previous; // toward newer nodes
        Node* next;     // toward older nodes
    };

    WindowList() = default;
    ~WindowList() { clear(); }
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;

    // Forgets the nodes without freeing them; only for a list never used yet.
    void init()
    {
        count = 0;
        head = nullptr;
    }
    void prepend(QWidget* window);
    // Unlinks the first node holding the window; nothing when absent.
    void remove(QWidget* window);
    // Counted from the oldest (0); null out of range.
    QWidget* at(int index) const;
    bool contains(const QWidget* window) const;
    // Frees every node; the windows are not touched.
    void clear();

    int count = 0;
    Node* head = nullptr;
};

extern WindowList gWindowList;
// The window the user last activated or clicked; null when none.
extern TWindow* gCurrentWindow;
// Top-left corner of the next window of the cascade; (-1, -1) until the first
// window sets it (initWindowCascade).
extern QPoint gNextWindowPosition;

// Windows menus. The entries belong to the application object, so they outlive
// the menus they are put into; each window's entry is named "action<n>" with a
// number no other open window shares.

// Gives the window its own entry, copies into its menu the entries of the
// windows added before it, puts its entry into every other window's menu,
// registers it as a listener of the application object and checks it. Called
// right after a document window is shown.
void addToWindowsMenus(QWidget* window);
// Removes the window's entry from every other window's menu. When the window
// list is empty afterwards, the program ends. Nothing while quitting.
void removeFromWindowsMenus(TWindow* window);

// Ends the program, as the close of its last document window does, when no
// window is left: no document window and no other window of its own (a text
// editor) shown; the tool palette does not count. For the windows that are
// not document windows, once one of them has closed.
void endProgramWhenNoWindowIsLeft();
// Checks the window's entry in every Windows menu and unchecks all others.
void checkInWindowsMenus(QWidget* window);

// Raises the window and makes it current, unless it already is.
void makeCurrentWindow(QWidget* window);

// The part of the primary screen not covered by task bars, or the override.
QRect availableScreenGeometry();
// Makes availableScreenGeometry answer the rectangle (a null rectangle
// restores the screen's own), so that window sizing can be checked on a
// screen of known size.
void setAvailableScreenGeometryOverride(const QRect& geometry);
