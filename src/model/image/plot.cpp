#include "model/image/plot.h"

#include "core/drawing.h"
#include "core/numeric.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

PlotState gPlotState;

namespace {

PlotState& S = gPlotState;

// Far more ticks than a surface could show: a guard against ranges that
// floating point cannot step through.
constexpr int kMaxTicks = 100000;

float mapX(float x)
{
    return x * S.xScale + S.xOffset;
}

float mapY(float y)
{
    return y * S.yScale + S.yOffset;
}

void setPenColour(QPainter* painter, Qt::GlobalColor colour)
{
    QPen pen = painter->pen();
    pen.setColor(colour);
    painter->setPen(pen);
}

void setPenStyle(QPainter* painter, Qt::PenStyle style)
{
    QPen pen = painter->pen();
    pen.setStyle(style);
    painter->setPen(pen);
}

void drawTextAt(QPainter* painter, int x, int y, const char* text)
{
    S.textX = static_cast<float>(x);
    S.textY = static_cast<float>(y);
    painter->drawText(x, y, QString::fromLatin1(text));
}

} // namespace

// --- state ------------------------------------------------------------------------------------

int plotDeviceX(float nx)
{
    return roundToInt(static_cast<float>(S.deviceWidth - 1) * nx);
}

int plotDeviceY(float ny)
{
    return S.deviceHeight - roundToInt(static_cast<float>(S.deviceHeight - 1) * ny);
}

void plotSetDeviceSize(int width, int height)
{
    S.deviceWidth = static_cast<std::int16_t>(width);
    S.deviceHeight = static_cast<std::int16_t>(height);
}

void plotSetViewportOrigin(float left, float bottom)
{
    S.viewportLeft = left;
    S.viewportBottom = bottom;
}

void plotSetViewportExtent(float width, float height)
{
    S.viewportRight = S.viewportLeft + width;
    S.viewportTop = S.viewportBottom + height;
}

void plotSetTextPosition(float x, float y)
{
    S.textX = x;
    S.textY = y;
}

void plotPenBlack(QPainter* painter)
{
    setPenColour(painter, Qt::black);
}

void plotPenGray(QPainter* painter)
{
    setPenColour(painter, Qt::gray);
}

void plotPenLightGray(QPainter* painter)
{
    setPenColour(painter, Qt::lightGray);
}

// --- world window and axes ----------------------------------------------------------------------

void plotSetWindow(QPainter* painter, float xMin, float xMax, float yMin, float yMax, bool gridX, bool gridY)
{
    S.xMin = xMin;
    S.xMax = xMax;
    S.yMin = yMin;
    S.yMax = yMax;
    S.xScale = (S.viewportRight - S.viewportLeft) / (xMax - xMin);
    S.xOffset = S.viewportLeft - S.xScale * xMin;
    S.yScale = (S.viewportTop - S.viewportBottom) / (yMax - yMin);
    S.yOffset = S.viewportBottom - S.yScale * yMin;
    plotDrawAxes(painter, gridX, gridY);
}

void plotDrawAxes(QPainter* painter, bool gridX, bool gridY)
{
    plotLine(painter, S.xMin, S.yMin, S.xMax, S.yMin);
    plotLine(painter, S.xMin, S.yMin, S.xMin, S.yMax);
    plotXAxisTicks(painter, S.xMin, S.xMax, gridX);
    plotYAxisTicks(painter, S.yMin, S.yMax, gridY);
}

int plotTickPower(float m)
{
    const float L = std::log10(m);
    if (!std::isfinite(L))
        return 0;
    const float whole = std::trunc(L);
    int power = static_cast<int>(whole);
    // Values within 0.001 of a power of ten count as that power.
    if (L < 0.0f) {
        if (std::fabs(L - whole) >= 0.001f)
            power -= 1;
    } else if (std::fabs(L - whole) > 0.999f) {
        power += 1;
    }
    return power;
}

void plotTickText(float value, float m, char* out, int size)
{
    if (value == 0.0f) {
        std::snprintf(out, size, "0");
        return;
    }
    const int power = plotTickPower(m);
    if (power > 3 || power < -3)
        std::snprintf(out, size, "%.2f", static_cast<double>(static_cast<float>(value / std::pow(10.0, power))));
    else if (power == 0)
        std::snprintf(out, size, "%5.2f", static_cast<double>(value));
    else if (power > 0)
        std::snprintf(out, size, "%.0f", static_cast<double>(value));
    else
        std::snprintf(out, size, "%.*f", 1 - power, static_cast<double>(value));
}

PlotAxisTicks plotAxisTicks(float from, float to, int axis)
{
    PlotAxisTicks t;
    const double range = static_cast<double>(to) - from;
    // A range of 0 (or one that is no number, or reversed) has no ticks.
    if (!(range > 0.0) || !std::isfinite(range))
        return t;
    double L = std::log10(range);
    if (L < 0.0)
        L -= 1.0;
    t.unit = static_cast<float>(std::pow(10.0, std::trunc(L)));
    const bool isX = axis == 1;
    const float extent = isX ? S.viewportRight - S.viewportLeft : S.viewportTop - S.viewportBottom;
    const float pixels = static_cast<float>((isX ? S.deviceWidth : S.deviceHeight) - 1);
    const float fraction = static_cast<float>(t.unit * extent / range);
    // The pixel length of one unit on either axis: the steps follow how far
    // apart they are drawn.
    t.unitPixels = roundToInt(pixels * fraction);
    if (t.unitPixels > 100)
        t.step = t.unit / 10.0f;
    else if (t.unitPixels > 50)
        t.step = t.unit / 5.0f;
    else if (t.unitPixels > 25)
        t.step = t.unit * 0.5f;
    else
        t.step = t.unit;
    t.stepNorm = static_cast<float>(t.step * extent / range);
    // Every unit is labelled. Between the units, labels stand at least this
    // far apart (normalised): at the smallest multiple of the step among 1, 2
    // and 5 steps that divides the unit and leaves that room, so that an axis
    // spanning less than two units still reads as more than one number.
    const float labelSpan = isX ? 50.0f / pixels : 30.0f / pixels;
    const double stepsPerUnit = double(t.unit) / double(t.step); // 10, 5, 2 or 1
    double labelSteps = 0.0;                                     // none between the units
    for (const double k : {1.0, 2.0, 5.0}) {
        const double labelsPerUnit = stepsPerUnit / k;
        if (labelsPerUnit > 1.5 && std::fabs(labelsPerUnit - std::round(labelsPerUnit)) < 1e-6 &&
            t.stepNorm * k >= labelSpan) {
            labelSteps = k;
            break;
        }
    }
    const double labelStep = labelSteps > 0.0 ? double(t.step) * labelSteps : double(t.unit);

    float v = std::trunc(from / t.step) * t.step;
    if (from > v)
        v += t.step;
    float position = isX ? mapX(v) : mapY(v);
    const double limit = to + range / 10000.0;
    for (int k = 0; v <= limit && k < kMaxTicks; ++k) {
        const float q = v / t.unit;
        const float frac = std::fabs(q - std::trunc(q));
        PlotTick tick;
        tick.major = frac < 0.05f || frac > 0.95f;
        if (tick.major && std::fabs(v) < t.unit * 0.1f)
            v = 0.0f; // the tick at zero reads "0", not a rounding remainder
        tick.position = position;
        tick.value = v;
        const double l = double(v) / labelStep;
        const double lf = std::fabs(l - std::trunc(l));
        tick.labelled = tick.major || lf < 0.05 || lf > 0.95;
        t.ticks.push_back(tick);
        v += t.step;
        position += t.stepNorm;
    }

    // The label goes with every axis whose tick texts are scaled by a power
    // of ten (plotTickText), and only with those.
    const float m = std::fabs(to) > std::fabs(from) ? std::fabs(to) : std::fabs(from);
    const int power = plotTickPower(m);
    if (m > 0.0f && (power > 3 || power < -3)) {
        t.powerLabel = true;
        t.power = power;
    }
    return t;
}

void plotXAxisTicks(QPainter* painter, float from, float to, bool grid)
{
    const PlotAxisTicks t = plotAxisTicks(from, to, 1);
    const float gridInset = 2.0f / static_cast<float>(S.deviceHeight - 1);
    for (const PlotTick& tick : t.ticks) {
        const float nx = tick.position;
        if (grid && S.viewportLeft < nx && nx < S.viewportRight) {
            tick.major ? plotPenGray(painter) : plotPenLightGray(painter);
            setPenStyle(painter, Qt::DashLine);
            plotDeviceLine(painter, nx, S.viewportBottom + gridInset, nx, S.viewportTop - gridInset);
            setPenStyle(painter, Qt::SolidLine);
            plotPenBlack(painter);
        }
        plotDeviceLine(painter, nx, S.viewportBottom, nx, S.viewportBottom + (tick.major ? 0.015f : 0.01f));
        if (tick.labelled)
            plotFormatTick(painter, nx, S.viewportBottom, tick.value, 1);
    }
    if (t.powerLabel) {
        char text[64];
        std::snprintf(text, sizeof text, "* 10 ** %d", t.power);
        const int x = plotDeviceX(mapX(to)), y = plotDeviceY(S.viewportBottom - 0.03f);
        drawTextAt(painter, x - textWidth(painter, text) - 4, y + 6, text);
    }
}

void plotYAxisTicks(QPainter* painter, float from, float to, bool grid)
{
    const PlotAxisTicks t = plotAxisTicks(from, to, 2);
    const float gridInset = 2.0f / static_cast<float>(S.deviceWidth - 1);
    for (const PlotTick& tick : t.ticks) {
        const float ny = tick.position;
        if (grid && S.viewportBottom < ny && ny < S.viewportTop) {
            tick.major ? plotPenGray(painter) : plotPenLightGray(painter);
            setPenStyle(painter, Qt::DashLine);
            plotDeviceLine(painter, S.viewportLeft + gridInset, ny, S.viewportRight - gridInset, ny);
            setPenStyle(painter, Qt::SolidLine);
            plotPenBlack(painter);
        }
        plotDeviceLine(painter, S.viewportLeft, ny, S.viewportLeft + (tick.major ? 0.0105f : 0.007f), ny);
        if (tick.labelled)
            plotFormatTick(painter, S.viewportLeft, ny, tick.value, 2);
    }
    if (t.powerLabel) {
        char text[64];
        std::snprintf(text, sizeof text, "*10**%d", t.power);
        // Above the top of the axis, where the tick labels it scales begin,
        // and always on the surface: a point taken from the values (1.02
        // times the top) leaves it when the range is narrow beside its size.
        const int x = plotDeviceX(S.viewportLeft);
        const int baseline = std::max(plotDeviceY(S.viewportTop) - 6, painter->fontMetrics().ascent() + 1);
        drawTextAt(painter, std::max(x - textWidth(painter, text) + 8, 2), baseline, text);
    }
}

void plotFormatTick(QPainter* painter, float nx, float ny, float value, int axis)
{
    const float m = axis == 1 ? std::max(std::fabs(S.xMax), std::fabs(S.xMin))
                              : std::max(std::fabs(S.yMax), std::fabs(S.yMin));
    char text[80];
    plotTickText(value, m, text, sizeof text);
    const int dx = static_cast<std::int16_t>(plotDeviceX(nx)), dy = static_cast<std::int16_t>(plotDeviceY(ny));
    const int w = textWidth(painter, text);
    if (axis == 1)
        drawTextAt(painter, dx - w / 2, dy + 15, text);
    else
        drawTextAt(painter, dx - w - 4, dy + 6, text);
}

// --- frame, lines, text ---------------------------------------------------------------------------

void plotDrawFrame(QPainter* painter)
{
    QPen pen = painter->pen();
    pen.setWidthF(2.0);
    painter->setPen(pen);
    plotDeviceLine(painter, S.viewportLeft, S.viewportBottom, S.viewportRight, S.viewportBottom);
    plotDeviceLine(painter, S.viewportRight, S.viewportBottom, S.viewportRight, S.viewportTop);
    plotDeviceLine(painter, S.viewportRight, S.viewportTop, S.viewportLeft, S.viewportTop);
    plotDeviceLine(painter, S.viewportLeft, S.viewportTop, S.viewportLeft, S.viewportBottom);
    pen = painter->pen();
    pen.setWidthF(1.0);
    painter->setPen(pen);
}

void plotLine(QPainter* painter, float x1, float y1, float x2, float y2)
{
    // Held to the surface, not clipped: a far point slides along the edge.
    auto held = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    plotDeviceLine(painter, held(mapX(x1)), held(mapY(y1)), held(mapX(x2)), held(mapY(y2)));
}

void plotDeviceLine(QPainter* painter, float nx1, float ny1, float nx2, float ny2)
{
    const int x1 = plotDeviceX(nx1), y1 = plotDeviceY(ny1);
    const int x2 = plotDeviceX(nx2), y2 = plotDeviceY(ny2);
    S.textX = static_cast<float>(x1);
    S.textY = static_cast<float>(y1);
    painter->drawLine(x1, y1, x2, y2);
}

void plotDrawText(QPainter* painter, const char* text)
{
    painter->drawText(static_cast<int>(S.textX), static_cast<int>(S.textY), QString::fromLatin1(text ? text : ""));
}

void plotText(QPainter* painter, float nx, float ny, float, float, const char* text)
{
    const int dx = plotDeviceX(nx), dy = plotDeviceY(ny);
    if (dx < 0 || dy < 0)
        return;
    S.textX = static_cast<float>(dx);
    S.textY = static_cast<float>(dy);
    if (!text)
        return;
    for (const char* c = text; *c; ++c) {
        painter->drawText(static_cast<int>(S.textX), static_cast<int>(S.textY), QString(QLatin1Char(*c)));
        S.textX += 4.0f;
    }
}

namespace {

// Scales the painter's font for the length of a caption.
class ScaledFont
{
public:
    ScaledFont(QPainter* painter, float factor) : painter_(painter), saved_(painter->font())
    {
        QFont f = saved_;
        if (f.pointSizeF() > 0.0)
            f.setPointSizeF(f.pointSizeF() * factor);
        painter->setFont(f);
    }
    ~ScaledFont() { painter_->setFont(saved_); }

private:
    QPainter* painter_;
    QFont saved_;
};

} // namespace

void plotXAxisLabel(QPainter* painter, const char* text, float sizeFactor)
{
    ScaledFont scaled(painter, sizeFactor);
    const int x = static_cast<std::int16_t>(plotDeviceX((S.viewportLeft + S.viewportRight) / 2.0f));
    const int y = static_cast<std::int16_t>(plotDeviceY(S.viewportBottom) + 30);
    drawLabel(painter, static_cast<float>(x - textWidth(painter, text) / 2), static_cast<float>(y),
              QString::fromUtf8(text ? text : ""));
}

void plotYAxisLabel(QPainter* painter, const char* text, float sizeFactor)
{
    if (!painter || !text || !*text)
        return;
    // The widest labelled tick of the y axis, in the font the ticks are
    // drawn in; each ends 4 pixels left of the axis (plotFormatTick).
    int widestTick = 0;
    const float m = std::max(std::fabs(S.yMax), std::fabs(S.yMin));
    for (const PlotTick& tick : plotAxisTicks(S.yMin, S.yMax, 2).ticks) {
        if (!tick.labelled)
            continue;
        char tickText[80];
        plotTickText(tick.value, m, tickText, sizeof tickText);
        widestTick = std::max(widestTick, textWidth(painter, tickText));
    }
    ScaledFont scaled(painter, sizeFactor);
    const QFontMetrics metrics = painter->fontMetrics();
    // The label reads upwards along the axis, centred on it, in whole glyphs:
    // stepping a fixed few pixels per character piles wide glyphs on top of
    // each other. Turned, its glyphs reach from its baseline an ascent to
    // the left and a descent to the right: the baseline stands clear of the
    // widest tick label, and on the surface.
    const int clear = plotDeviceX(S.viewportLeft) - 4 - widestTick - 4 - metrics.descent();
    const int x = std::max(std::min(plotDeviceX(S.viewportLeft - sizeFactor * 0.04f), clear), metrics.ascent() + 1);
    const int y = plotDeviceY((S.viewportBottom + S.viewportTop) / 2.0f);
    if (y < 0)
        return;
    const QString label = QString::fromUtf8(text);
    const int width = metrics.horizontalAdvance(label);
    painter->save();
    painter->translate(x, y);
    painter->rotate(-90.0);
    painter->drawText(-width / 2, 0, label);
    painter->restore();
}

// --- curves --------------------------------------------------------------------------------------------

namespace {

// The points of a curve that fall in one device column of the world window.
struct ColumnExtremes {
    int column = 0;
    float low = 0.0f, high = 0.0f;   // the smallest and the largest y
    float first = 0.0f, last = 0.0f; // the y of the first and of the last point
};

// Where the points inside the world window outnumber the device columns
// they span, one entry per column that holds points, in order, and the
// indices of the first and last point inside. Empty when the points are
// no more than the columns, or when their x does not run upwards (x-y
// pairs): those curves are drawn point by point.
std::vector<ColumnExtremes> denseColumns(const float* x, const float* y, int count, int* firstInside,
                                         int* lastInside)
{
    std::vector<ColumnExtremes> columns;
    const float left = std::min(S.xMin, S.xMax), right = std::max(S.xMin, S.xMax);
    int inside = 0, first = -1, last = -1;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !(x[i] >= x[i - 1]))
            return {};
        if (x[i] >= left && x[i] <= right) {
            ++inside;
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const int spanned = std::abs(plotDeviceX(mapX(right)) - plotDeviceX(mapX(left))) + 1;
    if (inside <= spanned)
        return {};
    for (int i = first; i <= last; ++i) {
        if (std::isnan(y[i]))
            continue;
        const int column = plotDeviceX(mapX(x[i]));
        if (columns.empty() || columns.back().column != column) {
            ColumnExtremes c;
            c.column = column;
            c.low = c.high = c.first = c.last = y[i];
            columns.push_back(c);
        } else {
            ColumnExtremes& c = columns.back();
            c.low = std::min(c.low, y[i]);
            c.high = std::max(c.high, y[i]);
            c.last = y[i];
        }
    }
    *firstInside = first;
    *lastInside = last;
    return columns;
}

// The device row of a world y, held to the surface as plotLine holds it.
int heldDeviceY(float y)
{
    return plotDeviceY(std::clamp(mapY(y), 0.0f, 1.0f));
}

// Bars from the baseline to each column's extremes, one pixel wide.
void drawDenseBars(QPainter* painter, const std::vector<ColumnExtremes>& columns, const ColorRGB& colour)
{
    for (const ColumnExtremes& c : columns) {
        auto bar = [&](float from, float to) {
            const float low = std::max(S.yMin, from), high = std::min(S.yMax, to);
            if (!(high >= low))
                return;
            const IntRect r{c.column, plotDeviceY(mapY(high)), c.column + 1, plotDeviceY(mapY(low))};
            fillRectColor(painter, r, colour);
        };
        if (c.high > 0.0f)
            bar(0.0f, c.high);
        if (c.low < 0.0f)
            bar(c.low, 0.0f);
    }
}

// A vertical stroke over each column's extremes, joined from the last point
// of one column to the first of the next, and to the points just outside
// the window.
void drawDenseLine(QPainter* painter, const std::vector<ColumnExtremes>& columns, const float* x, const float* y,
                   int count, int firstInside, int lastInside)
{
    if (firstInside > 0)
        plotLine(painter, x[firstInside - 1], y[firstInside - 1], x[firstInside], y[firstInside]);
    const ColumnExtremes* previous = nullptr;
    for (const ColumnExtremes& c : columns) {
        if (previous)
            painter->drawLine(previous->column, heldDeviceY(previous->last), c.column, heldDeviceY(c.first));
        painter->drawLine(c.column, heldDeviceY(c.high), c.column, heldDeviceY(c.low));
        previous = &c;
    }
    if (lastInside + 1 < count)
        plotLine(painter, x[lastInside], y[lastInside], x[lastInside + 1], y[lastInside + 1]);
}

} // namespace

void plotCurve(QPainter* painter, const float* x, const float* y, int count, const CurveStyle* style)
{
    if (!painter || !style || !x || !y || count <= 0)
        return;
    const bool hadClip = painter->hasClipping();
    const QRegion savedClip = painter->clipRegion();
    const QRect window(QPoint(plotDeviceX(mapX(S.xMin)), plotDeviceY(mapY(S.yMax))),
                       QPoint(plotDeviceX(mapX(S.xMax)), plotDeviceY(mapY(S.yMin))));
    painter->setClipRect(window);
    setPenColor(painter, style->color);

    const int kind = style->plotStyle;
    // More points than pixel columns: each column shows the extremes of its
    // points, so that no peak falls between two columns.
    int firstInside = 0, lastInside = 0;
    const std::vector<ColumnExtremes> dense = denseColumns(x, y, count, &firstInside, &lastInside);
    if (!dense.empty() && (kind == kPlotFilled || kind == kPlotFilledLine))
        drawDenseBars(painter, dense, style->color);
    else if (kind == kPlotFilled || kind == kPlotFilledLine) {
        for (int i = 0; i < count; ++i) {
            float width;
            if (count == 1)
                width = std::max((S.xMax - S.xMin) - 0.1f, 0.1f);
            else if (i + 1 < count)
                width = x[i + 1] - x[i];
            else
                width = x[i] - x[i - 1];
            // The bar runs from the baseline 0 to the value, both held to the shown range.
            float low, high;
            if (y[i] < 0.0f) {
                low = std::max(S.yMin, y[i]);
                high = std::min(S.yMax, 0.0f);
            } else {
                low = std::max(S.yMin, 0.0f);
                high = std::min(S.yMax, y[i]);
            }
            if (!(high >= low))
                continue; // wholly outside the shown range
            IntRect bar;
            bar.left = plotDeviceX(mapX(x[i]));
            bar.right = plotDeviceX(mapX(x[i] + width));
            bar.top = plotDeviceY(mapY(high));
            bar.bottom = plotDeviceY(mapY(low));
            fillRectColor(painter, bar, style->color);
        }
    }
    if (!dense.empty() && (kind == kPlotLine || kind == kPlotFilledLine || kind == kPlotPointsLine))
        drawDenseLine(painter, dense, x, y, count, firstInside, lastInside);
    else if (kind == kPlotLine || kind == kPlotFilledLine || kind == kPlotPointsLine)
        for (int j = 1; j < count; ++j)
            plotLine(painter, x[j - 1], y[j - 1], x[j], y[j]);
    if (kind == kPlotPoints || kind == kPlotPointsLine) {
        const int s = style->markerSize;
        for (int i = 0; i < count; ++i) {
            const int dx = plotDeviceX(mapX(x[i])), dy = plotDeviceY(mapY(y[i]));
            const IntRect square{dx - s, dy - s, dx + s, dy + s};
            switch (style->markerShape) {
            case kMarkerSquares:
                if (style->filledMarkers)
                    fillRectColor(painter, square, style->color);
                else
                    drawRectOutline(painter, square, style->color, -1.0f);
                break;
            case kMarkerCrosses:
                S.textX = static_cast<float>(dx - s);
                S.textY = static_cast<float>(dy);
                painter->drawLine(dx - s, dy, dx + s, dy);
                S.textX = static_cast<float>(dx);
                S.textY = static_cast<float>(dy - s);
                painter->drawLine(dx, dy - s, dx, dy + s);
                break;
            case kMarkerCircles:
                if (style->filledMarkers)
                    fillEllipse(painter, square, style->color);
                else
                    drawEllipseOutline(painter, square, style->color, -1.0f);
                break;
            default: break;
            }
        }
    }

    if (hadClip)
        painter->setClipRegion(savedClip);
    else
        painter->setClipping(false);
    setPenColor(painter, kBlackColor);
}
