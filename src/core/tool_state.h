#pragma once

// The mouse tools: their ids, the current tool and the tool settings the
// views read. The floating tool palette (a window) keeps the current tool
// and installs the two functions that read and change it; without a
// palette, currentTool answers the pointer tool and setCurrentTool does
// nothing, so objects can ask for the tool without knowing the palette.

#include "core/color.h"

// Tool ids. 2, 3 and 10 have no button: views keep cases for them, but the
// palette never selects them; nor 25, the line trace of image windows.
// 17 and 19 to 23 name no tool.
enum ToolId : int {
    kPointerTool = 0,
    kZoomTool = 1,
    kRectSelectionTool = 2,
    kPolygonSelectionTool = 3,
    kRulerTool = 4,
    kAddAtomTool = 5,
    kMoveAtomTool = 6,
    kInterfaceTool = 7,
    kRotateTool = 8,
    kQuestionMarkTool = 9,
    kOvalSelectionTool = 10,
    kUnitCellTool = 11,
    kAnimateTool = 12,
    kAngleTool = 13,
    kDeleteAtomTool = 14,
    kPlaneTool = 15,
    kPickerTool = 16,
    kHandTool = 18,
    kLineTool = 24,
    kLineTraceTool = 25,
    kSelection3DRectTool = 26,
    kSelection3DOvalTool = 27,
    kSelection3DEllipsoidTool = 28,
    kSelection3DPolygonTool = 29,
};

// Tool settings read by the views.
extern int gAddAtomElement;     // atomic number the add-atom tool places; 29 at start
extern int gAnimationFrameTime; // frame time of the animate tool in ms; 20 at start
extern ColorRGB* gPickerColor;  // colour the picker applies; null when none (owned)

int currentTool();
void setCurrentTool(int id);
// A tool was chosen (the same one again included): calls every function
// added below.
void noteToolChosen();
// A function called at every tool choice, in the order added, until the
// handle it returns is removed: a view with a pick in progress drops it at
// once, not at its next click.
int addToolChoiceHandler(void (*handler)(void* context), void* context);
void removeToolChoiceHandler(int handle);

// The palette's side of the two functions above; null restores the defaults.
struct ToolPaletteFunctions {
    int (*current)() = nullptr;
    void (*select)(int id) = nullptr;
};
void setToolPaletteFunctions(const ToolPaletteFunctions& functions);
