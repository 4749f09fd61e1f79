#pragma once

// The mouse tools: their ids. Views hand the current tool to the mouse
// handlers of the objects they show.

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
