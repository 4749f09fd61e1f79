#include "core/tool_state.h"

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

void setCurrentTool(int id)
{
    if (palette().select)
        palette().select(id);
}

void setToolPaletteFunctions(const ToolPaletteFunctions& functions)
{
    palette() = functions;
}
