/*
 * Turns a window's mouse events into the making, shaping and finishing of its one selection
 * object. A press creates or keeps the object, moves go to it, and a release or double-click
 * completes it. What has to last between events is held in window->selection, which may be null,
 * and in that object's own flags. The functions that take a tool return false for tools they do
 * not handle, so a caller may offer them the events of other tools.
 */
#include "ui/frame/selection_tools.h"

#include "model/annotations/oval_selection.h"
#include "model/annotations/polygon_selection.h"
#include "model/annotations/selection.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window.h"

#include <QMouseEvent>

namespace {

TSelection* newSelection(int tool, TWindow* window, const QPoint& point)
{
    switch (tool) {
    case kOvalSelectionTool: return new TOvalSelection(point, window);
    case kPolygonSelectionTool: return new TPolygonSelection(point, window);
    default: return new TSelection(point, window);
    }
}

// The window holds its selection by raw pointer and the old object is freed here, so no pointer to
// it may be used after this call. Deleting null does nothing, which covers the first press in a
// window.
void replaceSelection(TWindow* window, int tool, const QPoint& point, bool select)
{
    delete window->selection;
    window->selection = newSelection(tool, window, point);
    if (select)
        window->selection->setSelected(true);
}

} // namespace

void pointerPressOnSelection(TWindow* window, const QPoint& point)
{
    TSelection* selection = window->selection;
    if (!selection)
        return;
    const bool onHandle = selection->contains(point);
    if (selection->isSelected()) {
        if (!onHandle)
            selection->setSelected(false);
        // Returning here keeps the press that let the selection go from selecting it again below.
        return;
    }
    if (!onHandle || selection->containsPixel(point, true))
        return;
    selection->setSelected(true);
}

bool pressWithSelectionTool(TWindow* window, int tool, const QPoint& point)
{
    switch (tool) {
    case kRectSelectionTool:
    case kOvalSelectionTool:
        window->deselectAllObjects();
        // The kind is not checked: the rectangle tool on an oval's handle keeps the oval for the
        // moves that follow.
        if (window->selection && window->selection->contains(point))
            return true;
        replaceSelection(window, tool, point, false);
        return true;
    case kPolygonSelectionTool: {
        window->deselectAllObjects();
        TSelection* selection = window->selection;
        if (!selection) {
            replaceSelection(window, tool, point, true);
        } else if (selection->completed) {
            // Here the kind counts too: a completed rectangle or oval is replaced even when the
            // press hits one of its handles.
            if (selection->typeTag() == kObjectKindPolygonSelection && selection->contains(point))
                return true;
            replaceSelection(window, tool, point, true);
        } else {
            selection->addVertex(point);
            // addVertex may have closed the polygon, so the flag is read again after the call.
            if (selection->completed)
                setCurrentTool(kPointerTool);
        }
        return true;
    }
    default: return false;
    }
}

bool moveWithSelectionTool(TWindow* window, int tool, QMouseEvent* event)
{
    switch (tool) {
    case kRectSelectionTool:
    case kOvalSelectionTool:
        if (!window->selection)
            return false;
        window->selection->mouseMove(event, 0);
        return true;
    case kPolygonSelectionTool:
        // The open edge of a polygon follows the mouse.
        return window->selection && !window->selection->completed;
    default: return false;
    }
}

bool releaseWithSelectionTool(TWindow* window, int tool)
{
    if (tool != kRectSelectionTool && tool != kOvalSelectionTool)
        return false;
    TSelection* selection = window->selection;
    // A completed selection, such as one whose handle was just dragged, needs no finishing.
    if (!selection || selection->completed || selection->isEmpty())
        return false;
    selection->creationFinished = true;
    selection->setCompleted(true);
    return true;
}

bool doubleClickWithSelectionTool(TWindow* window, int tool)
{
    if (tool != kPolygonSelectionTool || !window->selection || window->selection->completed)
        return false;
    window->selection->setCompleted(true);
    setCurrentTool(kPointerTool);
    return true;
}
