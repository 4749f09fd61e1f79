#pragma once

// The window-level selection tools of the base document window: rectangle
// (tool 2), oval (10) and polygon (3) selections. The selection classes come
// with the annotations, which install the services below; until then these
// tools make no selection.

class QMouseEvent;
class QPoint;
class TObject;
class TWindow;

struct SelectionToolServices {
    // A new selection of the tool's shape on the window, started at the point.
    TObject* (*create)(int tool, TWindow* window, const QPoint& point) = nullptr;
    // Whether a selection is complete (a polygon is open until it closes).
    bool (*completed)(TObject* selection) = nullptr;
    void (*setCompleted)(TObject* selection, bool completed) = nullptr;
    // Adds a vertex to an open polygon, which may close it.
    void (*addVertex)(TObject* selection, const QPoint& point) = nullptr;
    // Whether the screen point lies inside the selection's outline.
    bool (*containsPixel)(TObject* selection, const QPoint& point) = nullptr;
};

SelectionToolServices& selectionToolServices();

// A pointer-tool press where no display object took it: a selected selection
// lets go unless one of its handles was grabbed; an unselected one is
// selected by a handle that lies outside its outline.
void pointerPressOnSelection(TWindow* window, const QPoint& point);

// A press with a selection tool: starts a new selection, keeps the current
// one when its handle was grabbed, or adds a polygon vertex (a closed polygon
// hands the palette back to the pointer tool). False for other tools.
bool pressWithSelectionTool(TWindow* window, int tool, const QPoint& point);

// A mouse move with a selection tool; true when the window should repaint.
bool moveWithSelectionTool(TWindow* window, int tool, QMouseEvent* event);

// A double-click with the polygon tool closes an open polygon and hands the
// palette back to the pointer tool; true when the window should repaint.
bool doubleClickWithSelectionTool(TWindow* window, int tool);
