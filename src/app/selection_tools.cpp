#include "app/selection_tools.h"

#include "app/tool_window.h"
#include "app/window.h"
#include "core/four_char_code.h"
#include "core/object.h"

#include <QMouseEvent>

namespace {

constexpr ObjectKind kPolygonSelectionKind = fourCharCode("psel");

bool isCompleted(TObject* selection)
{
    auto completed = selectionToolServices().completed;
    return !completed || completed(selection);
}

void replaceSelection(TWindow* window, int tool, const QPoint& point, bool select)
{
    delete window->selection;
    window->selection = nullptr;
    auto create = selectionToolServices().create;
    if (!create)
        return;
    window->selection = create(tool, window, point);
    if (window->selection && select)
        window->selection->setSelected(true);
}

} // namespace

SelectionToolServices& selectionToolServices()
{
    static SelectionToolServices services;
    return services;
}

void pointerPressOnSelection(TWindow* window, const QPoint& point)
{
    TObject* selection = window->selection;
    if (!selection)
        return;
    const bool onHandle = selection->contains(point);
    if (selection->isSelected()) {
        if (!onHandle)
            selection->setSelected(false);
        return;
    }
    if (!onHandle)
        return;
    auto inside = selectionToolServices().containsPixel;
    if (inside && inside(selection, point))
        return;
    selection->setSelected(true);
}

bool pressWithSelectionTool(TWindow* window, int tool, const QPoint& point)
{
    switch (tool) {
    case kRectSelectionTool:
    case kOvalSelectionTool:
        window->deselectAllObjects();
        if (window->selection && window->selection->contains(point))
            return true;
        replaceSelection(window, tool, point, false);
        return true;
    case kPolygonSelectionTool: {
        window->deselectAllObjects();
        TObject* selection = window->selection;
        if (!selection) {
            replaceSelection(window, tool, point, true);
        } else if (isCompleted(selection)) {
            if (selection->typeTag() == kPolygonSelectionKind && selection->contains(point))
                return true;
            replaceSelection(window, tool, point, true);
        } else if (auto addVertex = selectionToolServices().addVertex) {
            addVertex(selection, point);
            if (isCompleted(selection))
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
        return window->selection && !isCompleted(window->selection);
    default: return false;
    }
}

bool doubleClickWithSelectionTool(TWindow* window, int tool)
{
    if (tool != kPolygonSelectionTool || !window->selection || isCompleted(window->selection))
        return false;
    if (auto setCompleted = selectionToolServices().setCompleted)
        setCompleted(window->selection, true);
    setCurrentTool(kPointerTool);
    return true;
}
