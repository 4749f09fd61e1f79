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

namespace {
unsigned gToolChoices = 0;
} // namespace

unsigned toolChoiceCount()
{
    return gToolChoices;
}

void noteToolChosen()
{
    ++gToolChoices;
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
