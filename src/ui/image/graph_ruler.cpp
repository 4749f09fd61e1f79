/*
 * Draws a horizontal ruler over a graph and measures between the curve samples nearest to its two
 * ends. The ends are kept as graph x values and turned into screen positions whenever they are
 * needed, so zooming or resizing the window carries the ruler along. A press goes through
 * contains, which records in grabbedHandle and grabX what was hit; mouseMove then reads both to
 * move one end or the whole ruler. The readouts first take unit and pixel size from the window's
 * current source image. After each change moveMarkers shows the same two samples on the line
 * trace, if there is one.
 */
#include "ui/image/graph_ruler.h"

#include "model/annotations/line_trace.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "model/image/array2d.h"
#include "ui/image/graph_window.h"
#include "model/image/image.h"
#include "model/image/plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Values of grabbedHandle; 0 stands for nothing grabbed, and mouseMove then refuses the drag.
constexpr int kWholeRuler = 1;
constexpr int kStartHandle = 10;
constexpr int kEndHandle = 11;

} // namespace

TGraphRuler::TGraphRuler(const QPoint& press, TGraphWindow* owner, const ColorRGB* colour)
    : TObject(owner), graphWindow(owner)
{
    if (colour)
        color = *colour;
    creationFinished = false;
    setName("Ruler");
    kind = kObjectKindGraphRuler;
    // Without a window image stays null, so draw returns at once.
    if (!owner)
        return;
    if (owner->lineTrace)
        owner->lineTrace->hideGraphMarker();
    image = owner->sourceImage;
    followSource();
    double gx = 0.0;
    owner->screenToGraph(press.x(), press.y(), &gx, nullptr);
    grabX = static_cast<float>(gx);
    // A press in the margin beside the curve starts the ruler on its end
    // sample, as a drag there would: the ruler measures between samples.
    const double lo = owner->dataMinX, hi = owner->dataMaxX;
    // std::clamp needs its lower bound first, so the two limits are ordered here in case the first
    // sample's x is the larger one.
    startX = endX = std::clamp(gx, std::min(lo, hi), std::max(lo, hi));
    // Nine tenths of the way up the y range: with limits 0 and 100 this is 40 + 50 = 90.
    rulerY = 0.4 * (static_cast<double>(owner->yMax) - owner->yMin) + (static_cast<double>(owner->yMin) + owner->yMax) / 2.0;
    // The drag that follows the creating press moves endX, while startX stays where the press was.
    grabbedHandle = kEndHandle;
}

TGraphRuler::~TGraphRuler() = default;

void TGraphRuler::followSource()
{
    if (!graphWindow)
        return;
    // A line trace's graph gets a new curve, spacing and unit at every edit
    // of the trace: the readout takes them as they are now.
    if (const TImage* source = graphWindow->sourceImage) {
        image = graphWindow->sourceImage;
        pixelSize = source->pixelSizeX;
        unitCode = source->unitCode;
    }
    const int width = graphWindow->curveStore ? graphWindow->curveStore->width : 0;
    // True when the samples lie one graph unit apart: 101 samples from 0 to 100 give 100 + 1 =
    // 101. At a spacing of 0.5 they end at 50, 51 differs from 101, and the readout shows
    // decimals.
    integerReadout = width == roundToInt(graphWindow->dataMaxX - graphWindow->dataMinX) + 1;
}

void TGraphRuler::screenPoints(double& sx, double& ex, double& ry) const
{
    // Needs a graphWindow, which the callers check beforehand.
    graphWindow->graphToScreen(startX, rulerY, &sx, &ry);
    graphWindow->graphToScreen(endX, rulerY, &ex, nullptr);
}

double TGraphRuler::snapped(double x) const
{
    if (!graphWindow)
        return x;
    double sx = 0.0, sy = 0.0, dataX = 0.0, dataY = 0.0;
    // The detour over the screen rounds x to a whole pixel before the nearest sample is sought, so
    // where samples lie closer than pixels the result depends on the zoom.
    graphWindow->graphToScreen(x, rulerY, &sx, &sy);
    // screenToData writes through both pointers without testing them, so dataY is passed although
    // its value is not used.
    graphWindow->screenToData(sx, sy, &dataX, &dataY);
    return dataX;
}

double TGraphRuler::snappedLength() const
{
    return std::fabs(snapped(endX) - snapped(startX));
}

QString TGraphRuler::lengthLabel()
{
    followSource();
    const double L = snappedLength();
    // L is already in calibrated units; dividing by the pixel size gives pixels, so 2.0 at 0.1 per
    // pixel is 20. A pixel size of zero leaves L undivided.
    const double pixels = pixelSize != 0.0f ? L / pixelSize : L;
    char text[256];
    switch (unitCode) {
    case 0:
        if (integerReadout)
            std::snprintf(text, sizeof text, "%d Px", roundToInt(L));
        else
            std::snprintf(text, sizeof text, "%.1f Px", L);
        break;
    case 1: std::snprintf(text, sizeof text, "%.2f \u00c5 (%.1f Px)", L, pixels); break;
    case 2: std::snprintf(text, sizeof text, "%.3f nm (%.1f Px)", L, pixels); break;
    case 3: std::snprintf(text, sizeof text, "%.3f 1/Px (%.1f Px)", L, pixels); break;
    case 4: std::snprintf(text, sizeof text, "%.3f \u00c5\u207b\u00b9 (%.1f Px)", L, pixels); break;
    case 5: std::snprintf(text, sizeof text, "%.4f 1/nm (%.1f Px)", L, pixels); break;
    default: text[0] = '\0'; break; // a spectrum has no length unit
    }
    return QString::fromUtf8(text);
}

void TGraphRuler::getInfoText(char* out)
{
    // The caller's buffer needs room for 256 bytes. A unit code outside 0 to 5 leaves its content
    // untouched.
    if (!out)
        return;
    followSource();
    const double L = snappedLength();
    const double pixels = pixelSize != 0.0f ? L / pixelSize : L;
    // Indexed by unitCode below, so the order of the names must follow the codes.
    static const char* const kNames[] = {"Px", "\u00c5", "nm", "1/Px", "\u00c5\u207b\u00b9", "1/nm"};
    switch (unitCode) {
    case 0:
        if (integerReadout)
            std::snprintf(out, 256, "Ruler:\nL=%d %s", roundToInt(L), kNames[0]);
        else
            std::snprintf(out, 256, "Ruler:\nL=%.1f %s", L, kNames[0]);
        break;
    case 2: std::snprintf(out, 256, "Ruler:\nL=%.3f %s(%.1f Px)", L, kNames[2], pixels); break;
    case 1:
    case 3:
    case 4:
    case 5: std::snprintf(out, 256, "Ruler:\nL=%.2f %s(%.1f Px)", L, kNames[unitCode], pixels); break;
    default: break;
    }
}

void TGraphRuler::draw(QPainter* painter)
{
    if (!image || !graphWindow || !painter)
        return;
    const TGraphWindow& w = *graphWindow;
    // Worked out again at each draw, so the ruler keeps its height in the window when the y limits
    // change.
    rulerY = 0.4 * (static_cast<double>(w.yMax) - w.yMin) + (static_cast<double>(w.yMin) + w.yMax) / 2.0;
    double sx = 0.0, ex = 0.0, ry = 0.0, yb = 0.0, yt = 0.0;
    screenPoints(sx, ex, ry);
    w.graphToScreen(startX, w.yMin, nullptr, &yb);
    w.graphToScreen(startX, w.yMax, nullptr, &yt);
    auto line = [&](double x1, double y1, double x2, double y2) {
        drawLine(painter, float(x1), float(y1), float(x2), float(y2), color);
    };
    line(sx, yb, sx, yt);
    line(ex, yb, ex, yt);
    line(sx, ry, ex, ry);
    // Sorting the ends makes both arrowheads point outwards even when the end was dragged to the
    // left of the start.
    const double l = std::min(sx, ex), r = std::max(sx, ex);
    line(l, ry, l + 8, ry - 4);
    line(l, ry, l + 8, ry + 4);
    line(r, ry, r - 8, ry - 4);
    line(r, ry, r - 8, ry + 4);
    setPenColor(painter, kBlackColor);
    const QString label = lengthLabel();
    const QByteArray text = label.toLatin1();
    plotSetTextPosition(static_cast<float>((sx + ex) / 2 - textWidth(painter, label) / 2), static_cast<float>(ry - 6));
    plotDrawText(painter, text.constData());
    if (isSelected()) {
        for (double x : {ex, sx}) {
            const int cx = static_cast<int>(x), cy = static_cast<int>(ry);
            fillRectColor(painter, IntRect{cx - 3, cy - 3, cx + 4, cy + 4}, kGreenColor);
        }
        setPenColor(painter, kBlackColor);
    }
}

bool TGraphRuler::grabHandle(const QPoint& p)
{
    if (!graphWindow)
        return false;
    double sx = 0.0, ex = 0.0, ry = 0.0;
    screenPoints(sx, ex, ry);
    auto onHandle = [&](double hx) {
        return std::fabs(p.x() - hx) <= 6.0 && std::fabs(p.y() - ry) <= 6.0;
    };
    // The start is tested first, so it wins when both handles lie on the same spot. The reach of 6
    // pixels is wider than the drawn square.
    if (onHandle(sx)) {
        grabbedHandle = kStartHandle;
        grabX = static_cast<float>(sx);
        return true;
    }
    if (onHandle(ex)) {
        grabbedHandle = kEndHandle;
        grabX = static_cast<float>(ex);
        return true;
    }
    return false;
}

bool TGraphRuler::contains(const QPoint& p)
{
    // Cleared first, so a miss leaves nothing for mouseMove to drag.
    grabbedHandle = 0;
    if (grabHandle(p))
        return true;
    if (!graphWindow)
        return false;
    double sx = 0.0, ex = 0.0, ry = 0.0;
    screenPoints(sx, ex, ry);
    // A ruler whose end lies left of its start has an empty body.
    const int left = static_cast<int>(sx), right = static_cast<int>(ex);
    const int top = static_cast<int>(ry - 4), bottom = static_cast<int>(ry + 4);
    if (p.x() < left || p.x() > right || p.y() < top || p.y() > bottom)
        return false;
    double gx = 0.0;
    graphWindow->screenToGraph(p.x(), p.y(), &gx, nullptr);
    // A graph x here: mouseMove shifts the whole ruler by the difference between the pointer's new
    // x and this one.
    grabX = static_cast<float>(gx);
    grabbedHandle = kWholeRuler;
    return true;
}

bool TGraphRuler::mousePress(QMouseEvent* event, int)
{
    if (graphWindow && graphWindow->lineTrace)
        graphWindow->lineTrace->hideGraphMarker();
    // contains also chooses the handle for the coming drag, so this is more than a test. Without
    // an event the ruler is deselected and the handle stays as it was.
    selected = event && contains(event->position().toPoint());
    moveMarkers();
    return true;
}

void TGraphRuler::setSelected(bool value)
{
    selected = value;
    if (value)
        moveMarkers();
}

void TGraphRuler::moveMarkers()
{
    // The trace marks the samples the readout measures between.
    if (graphWindow && graphWindow->lineTrace)
        graphWindow->showTraceMarker(static_cast<float>(snapped(startX)), static_cast<float>(snapped(endX)));
}

bool TGraphRuler::mouseMove(QMouseEvent* event, int)
{
    if (grabbedHandle == 0 || !graphWindow || !event)
        return false;
    double gx = 0.0;
    const QPoint p = event->position().toPoint();
    graphWindow->screenToGraph(p.x(), p.y(), &gx, nullptr);
    const double lo = graphWindow->dataMinX, hi = graphWindow->dataMaxX;
    auto held = [lo, hi](double v) { return std::clamp(v, std::min(lo, hi), std::max(lo, hi)); };
    selected = false;
    bool changed = true;
    switch (grabbedHandle) {
    case kWholeRuler: {
        const double len = endX - startX;
        const double s = held(gx - grabX + startX);
        endX = held(s + len);
        // Taking the start from the held end keeps the length at the border: with data from 0 to
        // 100, dragging a ruler at 20 to 50 by 60 gives s = 80, the end is held at 100 and the
        // start becomes 70.
        startX = endX - len;
        // The next move counts from here, as the ends have already taken this shift.
        grabX = static_cast<float>(gx);
        break;
    }
    case kStartHandle: startX = held(gx); break;
    case kEndHandle: endX = held(gx); break;
    default: changed = false; break;
    }
    if (changed) {
        moveMarkers();
        graphWindow->update();
    }
    selected = true;
    return true;
}

void TGraphRuler::moveBy(short dx, short)
{
    if (dx == 0 || !graphWindow)
        return;
    double sx = 0.0, ex = 0.0, ry = 0.0;
    screenPoints(sx, ex, ry);
    double gx = 0.0;
    // The pixel step becomes a graph distance by converting the shifted screen position, so one
    // step covers less of the graph at a higher zoom.
    graphWindow->screenToGraph(sx + dx, ry, &gx, nullptr);
    const double lo = graphWindow->dataMinX, hi = graphWindow->dataMaxX;
    auto held = [lo, hi](double v) { return std::clamp(v, std::min(lo, hi), std::max(lo, hi)); };
    const double len = endX - startX;
    endX = held(held(gx) + len);
    startX = endX - len;
    moveMarkers();
    graphWindow->update();
}
