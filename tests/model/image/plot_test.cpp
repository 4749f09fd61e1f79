// The plotting routines: tick units, steps and labels, and curves drawn on
// a QImage.

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/image/plot.h"

namespace {

// A white 500 x 620 surface with the graph window's viewport (0.1 .. 0.9).
struct Surface {
    QImage image{500, 620, QImage::Format_ARGB32};
    QPainter painter;
    Surface()
    {
        image.fill(Qt::white);
        painter.begin(&image);
        plotSetDeviceSize(500, 620);
        plotSetViewportOrigin(0.1f, 0.1f);
        plotSetViewportExtent(0.8f, 0.8f);
    }
    std::string label(float value, float m)
    {
        char text[80];
        plotTickText(value, m, text, sizeof text);
        return text;
    }
};

} // namespace

TEST(Plot, TickUnitsStepsAndLabels)
{
    Surface s;
    const struct {
        float from, to;
        int axis;
        float unit, step;
        int unitPixels;
        float labelled;            // a value whose label is checked
        const char* text;          // its label
    } cases[] = {
        {0.0f, 9.0f, 1, 1.0f, 0.5f, 44, 3.0f, " 3.00"},
        {0.0f, 0.05f, 1, 0.01f, 0.002f, 80, 0.01f, "0.010"},
        {0.0f, 20000.0f, 1, 10000.0f, 1000.0f, 200, 10000.0f, "1.00"},
        {-1.0f, 1.0f, 1, 1.0f, 0.1f, 200, 0.0f, "0"},
        {0.0f, 9.0f, 2, 1.0f, 0.2f, 55, 4.0f, " 4.00"}, // the y axis steps by its pixel length too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        plotSetWindow(&s.painter, c.from, c.to, c.from, c.to, false, false);
        const PlotAxisTicks t = plotAxisTicks(c.from, c.to, c.axis);
        EXPECT_FLOAT_EQ(t.unit, c.unit);
        EXPECT_EQ(t.unitPixels, c.unitPixels);
        EXPECT_FLOAT_EQ(t.step, c.step);
        bool found = false;
        for (const PlotTick& tick : t.ticks)
            if (std::fabs(tick.value - c.labelled) < c.step * 0.01f) {
                found = true;
                EXPECT_TRUE(tick.major);
                EXPECT_TRUE(tick.labelled);
                EXPECT_EQ(s.label(tick.value, std::max(std::fabs(c.from), std::fabs(c.to))), c.text);
                if (c.labelled == 0.0f)
                    EXPECT_EQ(tick.value, 0.0f); // exactly, not a rounding remainder
            }
        EXPECT_TRUE(found);
    }

    // 0 .. 9: majors at the integers, unlabelled minors at the halves.
    plotSetWindow(&s.painter, 0.0f, 9.0f, 0.0f, 9.0f, false, false);
    const PlotAxisTicks nine = plotAxisTicks(0.0f, 9.0f, 1);
    ASSERT_EQ(nine.ticks.size(), 19u);
    EXPECT_TRUE(nine.ticks[2].major);
    EXPECT_FALSE(nine.ticks[3].major);
    EXPECT_FALSE(nine.ticks[3].labelled);
    EXPECT_FALSE(nine.powerLabel);
    // 0 .. 20000 carries "* 10 ** 4" at the end of the axis.
    const PlotAxisTicks big = plotAxisTicks(0.0f, 20000.0f, 1);
    EXPECT_TRUE(big.powerLabel);
    EXPECT_EQ(big.power, 4);
    EXPECT_TRUE(plotAxisTicks(3.0f, 3.0f, 1).ticks.empty());
}

TEST(Plot, CurvesBarsAndMarkers)
{
    Surface s;
    s.painter.setClipRect(QRect(0, 0, 400, 400));
    plotSetWindow(&s.painter, 0.0f, 4.0f, -2.0f, 2.0f, false, false);
    CurveStyle bars;
    bars.plotStyle = kPlotFilled;
    bars.color = kRedColor;
    const float x[] = {0.0f, 1.0f, 2.0f};
    const float y[] = {1.0f, -1.0f, 5.0f};
    plotCurve(&s.painter, x, y, 3, &bars);
    EXPECT_EQ(s.painter.pen().color(), QColor(Qt::black));
    EXPECT_TRUE(s.painter.hasClipping());
    EXPECT_EQ(s.painter.clipBoundingRect().toRect(), QRect(0, 0, 400, 400));
    s.painter.setClipping(false);
    s.painter.end();
    auto red = [&](float wx, float wy) {
        const int px = plotDeviceX(wx * gPlotState.xScale + gPlotState.xOffset);
        const int py = plotDeviceY(wy * gPlotState.yScale + gPlotState.yOffset);
        return s.image.pixel(px, py) == qRgb(255, 0, 0);
    };
    EXPECT_TRUE(red(0.5f, 0.5f));   // up from the baseline
    EXPECT_FALSE(red(0.5f, -0.5f));
    EXPECT_TRUE(red(1.5f, -0.5f));  // a negative value hangs down
    EXPECT_FALSE(red(1.5f, 0.5f));
    EXPECT_TRUE(red(2.5f, 1.9f));   // cut at the top of the range
    EXPECT_TRUE(red(2.5f, 1.0f));   // the last bar as wide as the one before

    // A single point: one bar (xMax - xMin) - 0.1 wide; an unknown marker draws nothing.
    Surface t;
    plotSetWindow(&t.painter, 0.0f, 4.0f, 0.0f, 2.0f, false, false);
    const float one[] = {0.0f}, height[] = {1.0f};
    plotCurve(&t.painter, one, height, 1, &bars);
    CurveStyle odd;
    odd.plotStyle = kPlotPoints;
    odd.markerShape = 5;
    odd.color = kGreenColor;
    const float px[] = {2.0f}, py[] = {1.5f};
    plotCurve(&t.painter, px, py, 1, &odd);
    EXPECT_FALSE(t.painter.hasClipping());
    t.painter.end();
    const int yRow = plotDeviceY(0.5f * gPlotState.yScale + gPlotState.yOffset);
    EXPECT_EQ(t.image.pixel(plotDeviceX(3.8f * gPlotState.xScale + gPlotState.xOffset), yRow), qRgb(255, 0, 0));
    EXPECT_NE(t.image.pixel(plotDeviceX(3.95f * gPlotState.xScale + gPlotState.xOffset), yRow), qRgb(255, 0, 0));
    int green = 0;
    for (int yy = 0; yy < t.image.height(); ++yy)
        for (int xx = 0; xx < t.image.width(); ++xx)
            green += t.image.pixel(xx, yy) == qRgb(0, 255, 0);
    EXPECT_EQ(green, 0);
}

// The y-axis caption reads upwards beside the axis in whole glyphs: its ink
// is as tall as the text is wide and about one line wide, centred on the
// viewport's height.
TEST(Plot, YAxisLabelStandsUprightBesideTheAxis)
{
    Surface s;
    const char* text = "[Counts]";
    plotYAxisLabel(&s.painter, text, 1.2f);
    const int advance = s.painter.fontMetrics().horizontalAdvance(QString::fromLatin1(text));
    s.painter.end();
    int left = s.image.width(), right = -1, top = s.image.height(), bottom = -1;
    for (int y = 0; y < s.image.height(); ++y)
        for (int x = 0; x < s.image.width(); ++x)
            if (qGray(s.image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing drawn";
    EXPECT_GT(bottom - top, advance * 3 / 4);
    EXPECT_LT(right - left, advance / 2);
    EXPECT_LE(right, plotDeviceX(0.1f)); // left of the axis
    EXPECT_NEAR((top + bottom) / 2, plotDeviceY(0.5f), advance / 4);
}

// Either axis, over ranges of a fraction of its unit to several units (the
// profiles of line traces, spectra), carries at least two labelled ticks,
// and labels between the units stand clear of each other: 50 pixels apart
// across, 30 up.
TEST(Plot, EveryAxisReadsAsSeveralNumbers)
{
    Surface s;
    const std::pair<float, float> ranges[] = {{0.42f, 0.58f}, {1.33f, 1.97f}, {0.325f, 1.975f}, {16938.0f, 17662.0f},
                                              {0.0f, 9.0f},    {2.6f, 9.9f},   {-0.03f, 0.031f},  {240.0f, 444.7f}};
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(to);
        for (int axis : {1, 2}) {
            SCOPED_TRACE(axis);
            plotSetWindow(&s.painter, from, to, from, to, false, false);
            const PlotAxisTicks t = plotAxisTicks(from, to, axis);
            const float pixels = axis == 1 ? 499.0f : 619.0f;
            std::vector<const PlotTick*> labelled;
            for (const PlotTick& tick : t.ticks)
                if (tick.labelled)
                    labelled.push_back(&tick);
            EXPECT_GE(labelled.size(), 2u);
            for (std::size_t i = 1; i < labelled.size(); ++i) {
                if (labelled[i - 1]->major && labelled[i]->major)
                    continue;
                EXPECT_GE(std::fabs(labelled[i]->position - labelled[i - 1]->position) * pixels + 0.5f,
                          axis == 1 ? 50.0f : 30.0f)
                    << labelled[i - 1]->value << " and " << labelled[i]->value;
            }
        }
    }
}

// Each labelled tick, read with the axis's power of ten, gives its value:
// the "*10**n" label is drawn exactly when the tick texts are scaled. The
// ranges are those of real graphs: a line trace across a detector image
// (counts 16938 to 19938 with the 5 % margins), spectra, frequencies.
TEST(Plot, PowerOfTenLabelGoesWithScaledTicks)
{
    Surface s;
    const struct {
        float from, to;
    } cases[] = {
        {16788.0f, 20088.0f}, {0.0f, 9995.0f},     {-0.0009999f, 0.0009999f}, {0.0f, 3.76e7f},
        {-5.0f, 4.995f},      {1.0e6f, 1.2e6f},    {0.0f, 0.00098f},           {240.0f, 444.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        for (int axis : {1, 2}) {
            plotSetWindow(&s.painter, c.from, c.to, c.from, c.to, false, false);
            const PlotAxisTicks t = plotAxisTicks(c.from, c.to, axis);
            const float m = std::max(std::fabs(c.from), std::fabs(c.to));
            const double factor = t.powerLabel ? std::pow(10.0, t.power) : 1.0;
            int labelled = 0;
            for (const PlotTick& tick : t.ticks) {
                if (!tick.labelled)
                    continue;
                ++labelled;
                const std::string text = s.label(tick.value, m);
                const double read = std::stod(text) * factor;
                // Within the rounding of the text's last decimal.
                const std::size_t point = text.find('.');
                const int decimals = point == std::string::npos ? 0 : int(text.size() - point - 1);
                EXPECT_NEAR(read, tick.value, 0.51 * std::pow(10.0, -decimals) * factor) << text;
            }
            EXPECT_GT(labelled, 1);
        }
    }
}

// The y axis's power label lies on the surface, above the top of the axis,
// however narrow the range is beside its size.
TEST(Plot, PowerLabelOfTheYAxisShows)
{
    Surface s;
    QFont font = s.painter.font();
    font.setPointSize(11);
    s.painter.setFont(font);
    plotSetWindow(&s.painter, 0.0f, 1000.0f, 16788.0f, 20088.0f, false, false);
    s.painter.end();
    const int top = plotDeviceY(0.9f), left = plotDeviceX(0.1f);
    // Only the label is drawn above the top tick's text.
    int dark = 0;
    for (int y = 0; y < top - 8; ++y)
        for (int x = 0; x < left + 12; ++x)
            dark += qGray(s.image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 20);
}

// More points than pixel columns: each column shows the extremes of its
// points. A noisy transform of 2048 channels whose zero-frequency bin
// stands five times above its neighbours, and one deep negative point,
// keep their heights in bars and in lines.
TEST(Plot, DenseCurvesShowEachColumnsExtremes)
{
    const int n = 2048;
    std::vector<float> x(n), y(n);
    for (int k = 0; k < n; ++k) {
        x[k] = (k - n / 2) * 0.0048828125f;
        const float f = std::fabs(x[k]);
        y[k] = 7.2e6f / (1.0f + 40.0f * f * f) + 2.0e5f * std::sin(k * 12.9898f) * std::sin(k * 4.1414f);
    }
    y[n / 2] = 3.58e7f;   // the zero-frequency bin
    y[n / 2 + 301] = -1.5e7f; // one deep negative value
    for (int style : {int(kPlotFilled), int(kPlotLine)}) {
        SCOPED_TRACE(style);
        Surface s;
        plotSetWindow(&s.painter, x.front(), x.back(), -1.8e7f, 3.76e7f, false, false);
        CurveStyle curve;
        curve.plotStyle = style;
        curve.color = kRedColor;
        plotCurve(&s.painter, x.data(), y.data(), n, &curve);
        s.painter.end();
        auto columnReaches = [&](float wx, float wy) {
            const int px = plotDeviceX(wx * gPlotState.xScale + gPlotState.xOffset);
            const int py = plotDeviceY(wy * gPlotState.yScale + gPlotState.yOffset);
            for (int column = px - 1; column <= px + 1; ++column)
                if (s.image.pixel(column, py) == qRgb(255, 0, 0))
                    return true;
            return false;
        };
        EXPECT_TRUE(columnReaches(x[n / 2], 3.5e7f));         // the peak, not its neighbours' 0.72e7
        EXPECT_TRUE(columnReaches(x[n / 2 + 301], -1.45e7f)); // the dip
        EXPECT_FALSE(columnReaches(x[n / 2 + 150], 3.5e7f));  // nothing drawn where no point is
    }
}
