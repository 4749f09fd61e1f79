/*
 * Finds the two ends of a brightness/contrast line clipped to the unit square and paints that line
 * together with a staircase of bars. The slots of the display widget only store a setting and ask
 * for a repaint; its paintEvent hands both settings to lookupCurve and scales the ends to pixels.
 * The dock paints the same picture on itself, through drawLookupCurve, from the settings of a
 * child widget.
 */
#include "ui/gl3d/lut_display.h"

#include <QPainter>
#include <QPen>
#include <cstdint>

#include "core/numeric.h"

LookupCurve lookupCurve(double c, double b)
{
    LookupCurve curve;
    // The rising line is y = c(x - 1) + (c + 1)b, through (1 - b, b). Each end starts where the
    // line meets y = 0 or y = 1 and moves to the edge x = 0 or x = 1 when that point lies outside.
    // With c = 0.5 and b = 0.5, x0 = -0.5 becomes (0, 0.25) and x1 = 1.5 becomes (1, 0.75).
    if (c > 0) {
        curve.x0 = 1 - (1 / c + 1) * b;
        curve.y0 = 0;
        if (curve.x0 < 0) {
            curve.x0 = 0;
            curve.y0 = (c + 1) * b - c;
        }
        curve.x1 = (1 - b) * (c + 1) / c;
        curve.y1 = 1;
        if (curve.x1 > 1) {
            curve.x1 = 1;
            curve.y1 = (c + 1) * b;
        }
    } else if (c < 0) {
        // The falling line is y = cx + f, through (b, b); c = -1 and b = 0.5 give f = 1 and the
        // diagonal from (0, 1) to (1, 0).
        const double f = (1 - c) * b;
        curve.x0 = (1 - f) / c;
        curve.y0 = 1;
        if (curve.x0 < 0) {
            curve.x0 = 0;
            curve.y0 = f;
        }
        curve.x1 = (1 - 1 / c) * b;
        curve.y1 = 0;
        if (curve.x1 > 1) {
            curve.x1 = 1;
            curve.y1 = c + f;
        }
    } else {
        // Kept apart because both other branches divide by c.
        curve = {0, b, 1, b};
    }
    return curve;
}

namespace {

// Widget coordinates of a unit-square point in a w x h area, y upward.
QPoint curvePoint(double x, double y, int w, int h)
{
    return QPoint(saturatingRound<int>((w - 1) * x), (h - 1) - saturatingRound<int>((h - 1) * y));
}

void drawCurveLine(QPainter* painter, const LookupCurve& curve, int w, int h)
{
    painter->drawLine(curvePoint(curve.x0, curve.y0, w, h), curvePoint(curve.x1, curve.y1, w, h));
}

// The fixed staircase of 32 bars rising to 80 % of the rectangle's height.
void drawBars(QPainter* painter, int* barValues, const QRect& r)
{
    const int w = r.width();
    const std::int16_t h = static_cast<std::int16_t>(r.height());
    for (int i = 0; i < 32; ++i) {
        barValues[i] = i;
        // Dividing by 34 for 32 bars leaves a margin on the right: with w = 126 the last bar
        // stands at x = 115.
        const int x = i * w / 34 + 1;
        painter->drawLine(x, h - 2, x, static_cast<int>(h - h * 0.8 * barValues[i] / 31));
    }
}

} // namespace

// --- TLUTDisplay ---------------------------------------------------------------------------

TLUTDisplay::TLUTDisplay(QWidget* parent) : QWidget(parent) {}

void TLUTDisplay::setContrastValue(int v)
{
    // The extra 0.001 avoids a division by zero at v = 100, which gives about 100000; v = 50 gives
    // almost 1. The result is not negative for a slider value, so moving the slider undoes an
    // inversion.
    contrast = static_cast<float>(v / (100.001 - v));
    update();
}

void TLUTDisplay::setBrightnessValue(int v)
{
    brightness = static_cast<float>(v / 100.0);
    update();
}

void TLUTDisplay::invertContrast()
{
    contrast = -contrast;
    update();
}

void TLUTDisplay::resetLUT()
{
    contrast = 1.0f;
    brightness = 0.5f;
    update();
}

void TLUTDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(1, 1, -1, -1);
    QPen pen = painter.pen();
    pen.setColor(Qt::black);
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(r);
    pen.setColor(Qt::red);
    painter.setPen(pen);
    drawCurveLine(&painter, lookupCurve(contrast, brightness), r.width(), r.height());
    pen.setColor(Qt::blue);
    pen.setWidth(1);
    painter.setPen(pen);
    drawBars(&painter, barValues, r.adjusted(1, 1, -1, -1));
}

// --- TLookupDisplayWidget ----------------------------------------------------------------------

TLookupDisplayWidget::TLookupDisplayWidget(QWidget* parent) : QWidget(parent) {}

void TLookupDisplayWidget::setContrastValue(int) {}

void TLookupDisplayWidget::setBrightnessValue(int) {}

void drawLookupCurve(TLookupDisplayWidget* widget, QPainter* painter)
{
    const QRect r = widget->rect();
    painter->drawRect(r);
    painter->drawRect(r);
    drawCurveLine(painter, lookupCurve(widget->contrast, widget->brightness), r.width(), r.height());
    drawBars(painter, widget->barValues, r.adjusted(1, 1, -1, -1));
}

// --- TImageControlDockWidget ---------------------------------------------------------------------

TImageControlDockWidget::TImageControlDockWidget(QWidget* parent)
    : QDockWidget(parent), lookupWidget(std::make_unique<TLookupDisplayWidget>())
{
    // Created without a parent, so the unique_ptr alone owns it.
    lookupWidget->setGeometry(76, 4, 128, 128);
}

TImageControlDockWidget::~TImageControlDockWidget() = default;

void TImageControlDockWidget::paintEvent(QPaintEvent*)
{
    auto* curve = findChild<TLookupDisplayWidget*>(QStringLiteral("displayLUT"));
    if (!curve)
        return;
    QPainter painter(this);
    drawLookupCurve(curve, &painter);
}
