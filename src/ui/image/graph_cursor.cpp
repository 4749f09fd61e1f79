/*
 * Keeps the cursor's position both as data values and as widget pixels. Placing and dragging turn
 * a pixel into data with screenToData and back with graphToScreen, so the line stands where the
 * data point is and not where the mouse was. draw() starts from the data values, which lets the
 * line follow a changed scale. The window is used up to the destructor, so it must still exist
 * when the cursor is destroyed.
 */
#include "ui/image/graph_cursor.h"

#include "model/annotations/line_trace.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/image/array2d.h"
#include "ui/image/graph_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

TGraphCursor::TGraphCursor(TGraphWindow* owner, const QPoint& press, const IntRect& plotArea, short storeWidth,
                           float xMin, float xMax, float divisor, const QString& xUnitText, const QString& yUnitText)
    : grabRect(plotArea), plotRect(plotArea), valueDivisor(divisor), xUnit(xUnitText), yUnit(yUnitText), window(owner)
{
    valueDivisor = 1.0f;
    screenX = press.x();
    grabRect.left = press.x() - 2;
    grabRect.right = press.x() + 2;
    const double span = plotRect.right - plotRect.left;
    // Linear estimate, replaced below when there is a window. With a plot from 100 to 300 and x
    // from 0 to 50, a press at 150 gives 12.5.
    graphX = span != 0.0 ? (press.x() - plotRect.left) * (static_cast<double>(xMax) - xMin) / span + xMin : xMin;
    // True when the points lie one unit apart: 101 points from 0 to 100.
    integerReadout = storeWidth == roundToInt(xMax - xMin) + 1;
    if (storeWidth > 1) {
        const double step = std::abs(double(xMax) - xMin) / (storeWidth - 1);
        // A step of 0.005 gives ceil(2.3) + 1 = 4 decimals; a step of 1 gives 1, raised to 2.
        if (step > 0.0 && std::isfinite(step))
            xDecimals = std::clamp(int(std::ceil(-std::log10(step))) + 1, 2, 8);
    }
    if (!window)
        return;
    window->screenToData(press.x(), press.y(), &graphX, &graphY);
    window->graphToScreen(graphX, graphY, &screenX, &screenY);
    window->showTraceMarker(static_cast<float>(graphX), -1.0f);
    window->update();
}

TGraphCursor::~TGraphCursor()
{
    if (!window)
        return;
    if (window->lineTrace)
        window->lineTrace->hideGraphMarker();
    window->repaintView();
}

QString TGraphCursor::xReadout() const
{
    char text[256];
    const QByteArray unit = xUnit.toUtf8();
    if (integerReadout)
        std::snprintf(text, sizeof text, "%d%s", roundToInt(graphX), unit.constData());
    else
        std::snprintf(text, sizeof text, "%.*f%s", xDecimals, graphX, unit.constData());
    return QString::fromUtf8(text);
}

QString TGraphCursor::yReadout() const
{
    char text[256];
    std::snprintf(text, sizeof text, "%.4f%s", graphY / valueDivisor, yUnit.toUtf8().constData());
    return QString::fromUtf8(text);
}

void TGraphCursor::draw(QPainter* painter)
{
    if (!painter || !window)
        return;
    window->graphToScreen(graphX, graphY, &screenX, &screenY);
    // Keeps the marker box inside the plot when the value lies beyond the shown y range.
    screenY = std::clamp(screenY, double(plotRect.top), double(plotRect.bottom));
    const QFont saved = painter->font();
    QFont small = saved;
    small.setPointSize(9);
    painter->setFont(small);
    setPenColor(painter, kBlackColor);
    painter->drawLine(QPointF(screenX, grabRect.top), QPointF(screenX, grabRect.bottom));
    drawRectOutline(painter, IntRect{static_cast<int>(screenX - 3), static_cast<int>(screenY - 3),
                                     static_cast<int>(screenX + 3), static_cast<int>(screenY + 3)});
    drawLabel(painter, static_cast<float>(screenX + 2), static_cast<float>(grabRect.bottom - 10), xReadout());
    // Nine tenths of the way up: a plot from 100 down to 200 puts the label at 110.
    drawLabel(painter, static_cast<float>(screenX + 4),
              static_cast<float>(plotRect.bottom + (plotRect.top - plotRect.bottom) * 0.9), yReadout());
    painter->setFont(saved);
}

void TGraphCursor::drag(QMouseEvent* event)
{
    if (!window || !event)
        return;
    const QPoint p = event->position().toPoint();
    if (!(p.x() >= grabRect.left && p.x() <= grabRect.right && p.y() >= grabRect.top && p.y() <= grabRect.bottom))
        return;
    const int x = std::clamp(p.x(), plotRect.left, plotRect.right);
    // The strip is centred on the pointer, not on the snapped line. With widely spaced points the
    // line may jump away from the mouse, and the next move must still fall inside the strip.
    grabRect.left = x - 2;
    grabRect.right = x + 2;
    window->screenToData(x, p.y(), &graphX, &graphY);
    window->graphToScreen(graphX, graphY, &screenX, &screenY);
    window->update();
    window->showTraceMarker(static_cast<float>(graphX), -1.0f);
}

void TGraphCursor::updateScale()
{
    if (!window)
        return;
    // Without a curve the width counts as 0.
    const int width = window->curveStore ? window->curveStore->width : 0;
    integerReadout = width == roundToInt(window->dataMaxX - window->dataMinX) + 1;
    // The line's last screen position picks the point in the new data; the next draw() moves the
    // line onto it.
    window->screenToData(screenX, screenY, &graphX, &graphY);
    window->showTraceMarker(static_cast<float>(graphX), -1.0f);
}
