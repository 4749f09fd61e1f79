#pragma once

// Plotting onto a QPainter: a frame around the plot area, the bottom and
// left axes with ticks, grid lines, tick labels and power-of-ten labels, axis
// captions, and curves in five styles with three marker shapes.
//
// Three coordinate spaces: world (the data units of the curves), normalised
// (0 to 1 across the surface, y upwards) and device (pixels, y downwards).
// The caller gives the surface size, the viewport (normalised, where the axes
// go) and the world window (the ranges shown in the viewport); every later
// call maps through the latest values, kept in one program-wide PlotState.

#include "core/color.h"

#include <cstdint>
#include <vector>

class QPainter;

enum PlotStyle : std::int32_t {
    kPlotFilled = 0,
    kPlotLine = 1,
    kPlotFilledLine = 2,
    kPlotPoints = 3,
    kPlotPointsLine = 4,
};

enum MarkerShape : std::int32_t {
    kMarkerSquares = 0,
    kMarkerCrosses = 1,
    kMarkerCircles = 2,
};

// The drawing style of one curve.
struct CurveStyle {
    bool drawGrid = true;
    std::int32_t plotStyle = kPlotLine;
    ColorRGB color{0.0f, 0.0f, 35980.0f};
    std::int32_t markerShape = kMarkerSquares;
    std::int16_t markerSize = 4; // half the side of a marker, in pixels
    bool filledMarkers = true;
};

struct PlotState {
    std::int16_t deviceWidth = 0;
    std::int16_t deviceHeight = 0;
    float viewportLeft = 0.0f, viewportRight = 0.0f, viewportBottom = 0.0f, viewportTop = 0.0f;
    float xMin = 0.0f, xMax = 0.0f, yMin = 0.0f, yMax = 0.0f;
    // normalised = world x scale + offset, on each axis
    float xScale = 0.0f, xOffset = 0.0f, yScale = 0.0f, yOffset = 0.0f;
    float textX = 0.0f, textY = 0.0f; // the text position, device pixels
};

extern PlotState gPlotState;

// Device pixel of a normalised coordinate: (width - 1) nx, and
// height - (height - 1) ny (so 0 lies one row below the surface).
int plotDeviceX(float nx);
int plotDeviceY(float ny);

void plotSetDeviceSize(int width, int height);
void plotSetViewportOrigin(float left, float bottom);
// Right = left + width, top = bottom + height (after the origin).
void plotSetViewportExtent(float width, float height);
void plotSetTextPosition(float x, float y);

// The world window; draws both axes with their ticks.
// The ticks of an axis from from to to (axis 1 x, 2 y) for the current
// surface, viewport and world window: what plotXAxisTicks and plotYAxisTicks
// draw.
struct PlotTick {
    float position = 0.0f; // normalised, along the axis
    float value = 0.0f;
    bool major = false;
    bool labelled = false;
};
struct PlotAxisTicks {
    float unit = 0.0f;
    // The pixel length of one unit on the x axis; on the y axis the device
    // row of that normalised height.
    int unitPixels = 0;
    float step = 0.0f;
    float stepNorm = 0.0f;
    std::vector<PlotTick> ticks;
    bool powerLabel = false; // the axis carries "x 10 ** power"
    int power = 0;
};
PlotAxisTicks plotAxisTicks(float from, float to, int axis);

void plotSetWindow(QPainter* painter, float xMin, float xMax, float yMin, float yMax, bool gridX, bool gridY);
void plotDrawAxes(QPainter* painter, bool gridX, bool gridY);
void plotXAxisTicks(QPainter* painter, float from, float to, bool grid);
void plotYAxisTicks(QPainter* painter, float from, float to, bool grid);
// One tick label of axis 1 (x) or 2 (y) at the normalised point.
void plotFormatTick(QPainter* painter, float nx, float ny, float value, int axis);
// The text of a tick label of the value on an axis whose largest magnitude is m.
void plotTickText(float value, float m, char* out, int size);
// The power of ten that labels an axis whose largest magnitude is m.
int plotTickPower(float m);
void plotDrawFrame(QPainter* painter);
// One curve, clipped to the world window; the pen is black afterwards and
// the clip as it was.
void plotCurve(QPainter* painter, const float* x, const float* y, int count, const CurveStyle* style);
// A line between world points (each coordinate held to the viewport).
void plotLine(QPainter* painter, float x1, float y1, float x2, float y2);
void plotDeviceLine(QPainter* painter, float nx1, float ny1, float nx2, float ny2);
void plotDrawText(QPainter* painter, const char* text);
// Character by character, 4 pixels apart, from the normalised point.
void plotText(QPainter* painter, float nx, float ny, float size, float angle, const char* text);
// Axis captions, UTF-8 texts ("[Å]").
void plotXAxisLabel(QPainter* painter, const char* text, float sizeFactor);
// Left of the y axis, clear of its widest tick label: call it after
// plotSetWindow, whose ticks it measures.
void plotYAxisLabel(QPainter* painter, const char* text, float sizeFactor);
void plotPenBlack(QPainter* painter);
void plotPenGray(QPainter* painter);
void plotPenLightGray(QPainter* painter);
