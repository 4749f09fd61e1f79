/*
 * Routes tool queries and changes to functions the palette installs, and tells registered handlers
 * of each choice. setCurrentTool runs the handlers before the palette's select, so a handler that
 * asks currentTool still gets the answer from before the change. The handlers run even when no
 * palette is installed.
 */
#include "core/tool_state.h"

#include <algorithm>
#include <vector>

int gAddAtomElement = 29;
int gAnimationFrameTime = 20;
ColorRGB* gPickerColor = nullptr;

namespace {

ToolPaletteFunctions& palette()
{
    static ToolPaletteFunctions functions;
    return functions;
}

} // namespace

int currentTool()
{
    return palette().current ? palette().current() : kPointerTool;
}

namespace {

struct ToolChoiceHandler {
    int handle;
    void (*function)(void*);
    void* context;
};

std::vector<ToolChoiceHandler>& toolChoiceHandlers()
{
    static std::vector<ToolChoiceHandler> handlers;
    return handlers;
}

// Counts up and is not reused on removal, so a handle noted before a round of calls cannot match a
// handler added during it.
int gNextHandle = 1;
} // namespace

void noteToolChosen()
{
    // A handler may remove itself or another: each is looked up again
    // before it is called.
    std::vector<int> handles;
    for (const ToolChoiceHandler& h : toolChoiceHandlers())
        handles.push_back(h.handle);
    for (int handle : handles) {
        const auto& handlers = toolChoiceHandlers();
        const auto it = std::find_if(handlers.begin(), handlers.end(),
                                     [handle](const ToolChoiceHandler& h) { return h.handle == handle; });
        if (it != handlers.end()) {
            // Copied, because the call may add or remove handlers and so invalidate the iterator.
            const ToolChoiceHandler h = *it;
            h.function(h.context);
        }
    }
}

int addToolChoiceHandler(void (*handler)(void* context), void* context)
{
    const int handle = gNextHandle++;
    toolChoiceHandlers().push_back({handle, handler, context});
    return handle;
}

void removeToolChoiceHandler(int handle)
{
    auto& handlers = toolChoiceHandlers();
    // An unknown or already removed handle matches nothing and leaves the list as it is.
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [handle](const ToolChoiceHandler& h) { return h.handle == handle; }),
                   handlers.end());
}

void setCurrentTool(int id)
{
    noteToolChosen();
    if (palette().select)
        palette().select(id);
}

void setToolPaletteFunctions(const ToolPaletteFunctions& functions)
{
    palette() = functions;
}
