#pragma once

// The window-level selection tools of the base document window: rectangle
// (tool 2), oval (10) and polygon (3) selections, made as TSelection,
// TOvalSelection and TPolygonSelection on the window.

class QMouseEvent;
class QPoint;
class TWindow;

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

// The release that ends the drag of the rectangle or oval tool finishes a
// selection that was drawn out (a press without a drag leaves its point
// unfinished); true when the window should repaint.
bool releaseWithSelectionTool(TWindow* window, int tool);

// A double-click with the polygon tool closes an open polygon and hands the
// palette back to the pointer tool; true when the window should repaint.
bool doubleClickWithSelectionTool(TWindow* window, int tool);
