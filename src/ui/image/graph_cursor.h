#pragma once

// The graph cursor: a vertical line that the pointer tool places in a graph
// window's plot area and drags along the current curve. It snaps to the
// curve's data points and reads out their x and y values; on a line trace's
// graph it mirrors its position as a marker on the trace.

#include "core/geometry.h"

#include <QPoint>
#include <QString>

class QMouseEvent;
class QPainter;
class TGraphWindow;

class TGraphCursor
{
public:
    TGraphCursor(TGraphWindow* window, const QPoint& press, const IntRect& plotArea, short storeWidth,
                 float xMin, float xMax, float valueDivisor, const QString& xUnit, const QString& yUnit);
    // Hides the trace's marker and repaints the window.
    ~TGraphCursor();
    TGraphCursor(const TGraphCursor&) = delete;
    TGraphCursor& operator=(const TGraphCursor&) = delete;

    void draw(QPainter* painter);
    // Follows the mouse when it lies in the grab rectangle.
    void drag(QMouseEvent* event);
    // After the window's data changed: snaps to the new data.
    void updateScale();
    // The two read-outs: x with its unit, y / valueDivisor with its unit.
    QString xReadout() const;
    QString yReadout() const;

    IntRect grabRect; // 2 pixels either side of the line, over the plot's height
    IntRect plotRect;
    double graphX = 0.0, graphY = 0.0;
    double screenX = 0.0, screenY = 0.0;
    bool integerReadout = false;
    // Decimals of the x read-out: enough to tell neighbouring points apart
    // (a transform's axis may step 0.005 1/eV), at least two.
    int xDecimals = 2;
    float valueDivisor = 1.0f;
    QString xUnit, yUnit;
    TGraphWindow* window = nullptr;
};
