/*
 * Checks colour conversion, rectangle arithmetic and the painting helpers by their results. The
 * painting tests work on a Canvas, a 120 x 120 image with an active painter, and then look either
 * at the pen, brush and font left on that painter or at the pixels. Pixels are read through
 * Canvas::at, which ends the painter, or from the image after an explicit end, so drawing on a
 * canvas has to be complete before its first read. The exact expected pixels and colours fix the
 * edge rules: which row is the last one covered, which angle ends an arc, how a gradient is
 * capped.
 */
#include <gtest/gtest.h>

#include "core/color.h"
#include "core/drawing.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// A white canvas with a painter whose pen starts 5 pixels wide and dark grey,
// so that every change a helper leaves behind is visible.
struct Canvas {
    // Declared before the painter on purpose of lifetime: members are destroyed in reverse order,
    // so the painter goes first and does not outlive the image it paints on.
    QImage image{120, 120, QImage::Format_ARGB32};
    QPainter painter;

    // The sphere tests pass black instead of white, because they search for the brightest pixel
    // and a white background would win.
    explicit Canvas(const QColor& background = Qt::white)
    {
        image.fill(background);
        painter.begin(&image);
        painter.setPen(QPen(QColor(60, 60, 60), 5));
    }
    QColor at(int x, int y)
    {
        // The check lets a test call this repeatedly: the first call ends the painter, later ones
        // find it inactive. Nothing more can be drawn on this canvas afterwards.
        if (painter.isActive())
            painter.end();
        return image.pixelColor(x, y);
    }
};

// Compares red, green and blue separately and ignores alpha. The limit is inclusive: with the
// default, a channel that is 3 apart passes and one that is 4 apart fails.
bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Searches a square of 2 x radius + 1 pixels a side, 5 x 5 by default, for an exact match, so a
// blended edge pixel does not count. The valid() test allows centres close to the image border.
bool anyNear(const QImage& image, int cx, int cy, const QColor& colour, int radius = 2)
{
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(ColorRGB, ConvertsToAndFromQColor)
{
    const ColorRGB constants[] = {kWhiteColor,  kBlackColor,   kRedColor,   kGreenColor,
                                  kBlueColor,   kYellowColor,  kOrangeColor, kCyanColor,
                                  kMagentaColor, kOliveColor,  kPurpleColor};
    // The two conversions have to be exact inverses for the named colours, since the result is
    // compared with ==. The streamed channels tell which constant failed.
    for (const ColorRGB& c : constants) {
        QColor q;
        c.toQColor(q);
        EXPECT_EQ(q.alpha(), 255);
        ColorRGB back;
        toColorRGB(q, back);
        EXPECT_EQ(back, c) << c.red << " " << c.green << " " << c.blue;
    }
    EXPECT_EQ(kRedColor.toQColor(), QColor(255, 0, 0));
    EXPECT_EQ(toColorRGB(QColor(Qt::white)), kWhiteColor);
    // Half a channel rounds away from zero: 0.5 x 65535 = 32767.5.
    EXPECT_EQ(toColorRGB(QColor::fromRgbF(0.5f, 0.0f, 1.0f)).red, 32768.0f);
    // A damaged record still converts to a valid colour.
    const ColorRGB damaged{70000.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()};
    // Out-of-range channels are clamped one by one: 70000 gives 255, while -5 and the NaN both
    // give 0.
    EXPECT_EQ(damaged.toQColor(), QColor(255, 0, 0));
}

TEST(DrawingRects, InsetOffsetUnionAndHitTests)
{
    IntRect ir{10, 20, 30, 40};
    // The inset moves opposite edges toward each other: left 10 + 2 = 12 and right 30 - 2 = 28,
    // top 20 + 3 = 23 and bottom 40 - 3 = 37.
    insetIntRect(ir, 2, 3);
    EXPECT_EQ((std::array{ir.left, ir.top, ir.right, ir.bottom}), (std::array{12, 23, 28, 37}));
    offsetIntRect(ir, -2, 1);
    EXPECT_EQ((std::array{ir.left, ir.top, ir.right, ir.bottom}), (std::array{10, 24, 26, 38}));

    DoubleRect dr{};
    setDoubleRect(dr, 1, 2, 3, 4); // left, top, right, bottom
    insetDoubleRect(dr, 0.5f, 0.25f);
    offsetDoubleRect(dr, 1, 1);
    EXPECT_EQ((std::array{dr.left, dr.top, dr.right, dr.bottom}), (std::array{2.5, 3.25, 3.5, 4.75}));

    QRect q;
    // The last two arguments are the inclusive right and bottom, not a size, so this is a 10 x 10
    // rectangle. The inset then gives the corners (1, 2) and (8, 7).
    setQRect(q, 0, 0, 9, 9);
    insetQRect(q, 1, 2);
    EXPECT_EQ(q, QRect(QPoint(1, 2), QPoint(8, 7)));
    offsetQRect(q, 3, -2);
    EXPECT_EQ(q, QRect(QPoint(4, 0), QPoint(11, 5)));

    QRect u;
    // The two rectangles do not touch, so the result is the box around both, including the gap
    // between them.
    unionQRect(QRect(QPoint(0, 0), QPoint(4, 4)), QRect(QPoint(10, 20), QPoint(12, 25)), u);
    EXPECT_EQ(u, QRect(QPoint(0, 0), QPoint(12, 25)));

    // The right and bottom edges count as inside here, unlike in fillRectColor, which stops one
    // pixel short of them. The QRect test below covers 0 to 9 for a width of 10, so x = 10 is
    // outside.
    const IntRect box{0, 0, 10, 10};
    EXPECT_TRUE(pointInIntRect(QPoint(10, 5), box));
    EXPECT_TRUE(pointInIntRect(QPointF(0.0, 10.0), box));
    EXPECT_FALSE(pointInIntRect(QPointF(10.01, 5), box));
    EXPECT_TRUE(qPointInQRect(QPoint(9, 9), QRect(0, 0, 10, 10)));
    EXPECT_FALSE(qPointInQRect(QPoint(10, 9), QRect(0, 0, 10, 10)));
    // dr still holds the moved values from above, with right 3.5 and bottom 4.75. Its corner
    // counts as inside, while x = 3.6 is beyond the right edge.
    EXPECT_TRUE(pointInDoubleRect(QPointF(3.5, 4.75), dr));
    EXPECT_FALSE(pointInDoubleRect(QPointF(3.6, 4.0), dr));
}

// What each pen helper leaves on the painter: the initial pen is 5 wide and dark grey.
TEST(DrawingPen, HelpersLeaveWidthAndColourAsDocumented)
{
    const QColor grey(60, 60, 60);
    const QColor red(255, 0, 0);
    const QRect r(10, 10, 40, 30);
    const IntRect ir{10, 10, 50, 40};
    // One helper call with the pen width and colour it must leave behind. An expected width of 5
    // or a grey colour means the initial pen value is still there.
    struct Case {
        const char* name;
        std::function<void(QPainter*)> draw;
        double width;
        QColor colour;
    };
    // A negative width keeps the pen's own width. Crosses and lines drawn 3 wide leave the pen at
    // 1, whereas arcs and rectangles leave the width they were given. A float line of width 1
    // leaves the pen at 5. Width 0 depends on the overload: the ellipse without a colour sets the
    // pen to 0, the ellipse and arc with a colour leave it at 5. Callers that draw on with the
    // same painter depend on these differences.
    const Case cases[] = {
        {"cross keeps width", [](QPainter* p) { drawCross(p, DoublePoint{50, 50}, kRedColor, 5, -1); }, 5, red},
        {"cross with width", [](QPainter* p) { drawCross(p, QPoint(50, 50), kRedColor, 5, 3); }, 1, red},
        {"cross current colour", [](QPainter* p) { drawCross(p, 50.f, 50.f, 5.f, 3.f); }, 1, grey},
        {"line width then 1", [](QPainter* p) { drawLine(p, QPoint(0, 0), QPoint(9, 9), 3); }, 1, grey},
        {"line keeps width", [](QPainter* p) { drawLine(p, QPointF(0, 0), QPointF(9, 9), -1, kRedColor); }, 5, red},
        {"float line width 1", [](QPainter* p) { drawLine(p, 0.f, 0.f, 9.f, 9.f, 1.f, kRedColor); }, 5, red},
        {"float line width -1", [](QPainter* p) { drawLine(p, 0.f, 0.f, 9.f, 9.f, -1.f); }, 5, grey},
        {"float line width 3", [](QPainter* p) { drawLine(p, 0.f, 0.f, 9.f, 9.f, 3.f); }, 1, grey},
        {"integer line", [](QPainter* p) { drawLine(p, 0.f, 0.f, 9.f, 9.f, kRedColor); }, 5, red},
        {"arc width 0", [r](QPainter* p) { drawArcDegrees(p, r, 0, 90, kRedColor, 0); }, 5, red},
        {"arc width 2", [r](QPainter* p) { drawArcDegrees(p, r, 0, 90, kRedColor, 2); }, 2, red},
        {"ellipse width 0", [r](QPainter* p) { drawEllipseOutline(p, r, 0.f); }, 0, grey},
        {"ellipse colour width 0", [ir](QPainter* p) { drawEllipseOutline(p, ir, kRedColor, 0); }, 5, red},
        {"ellipse colour width -1", [r](QPainter* p) { drawEllipseOutline(p, r, kRedColor, -1); }, 5, red},
        {"rect width 2", [ir](QPainter* p) { drawRectOutline(p, ir, kRedColor, 2); }, 2, red},
        {"rect width -1", [r](QPainter* p) { drawRectOutline(p, r, -1.f); }, 5, grey},
        {"fill leaves pen", [ir](QPainter* p) { fillEllipse(p, ir, kRedColor); }, 5, grey},
    };
    for (const Case& c : cases) {
        // A new canvas for each case, because the helpers change the pen and one case would
        // otherwise set the start values of the next.
        Canvas canvas;
        // Gives the brush a known state, so that a fill helper which left its own brush on the
        // painter would fail the check below.
        canvas.painter.setBrush(Qt::NoBrush);
        c.draw(&canvas.painter);
        EXPECT_DOUBLE_EQ(canvas.painter.pen().widthF(), c.width) << c.name;
        EXPECT_EQ(canvas.painter.pen().color(), c.colour) << c.name;
        EXPECT_EQ(canvas.painter.brush().style(), Qt::NoBrush) << c.name;
    }
}

TEST(DrawingPixels, StrokesAndFillsLandWhereExpected)
{
    const QColor white(255, 255, 255);
    const QColor red(255, 0, 0);
    {
        // A cross 3 pixels wide around (50, 50), arms reaching 10 pixels.
        Canvas c;
        drawCross(&c.painter, 50.f, 50.f, kRedColor, 10, 3);
        // The horizontal arm covers rows 49 to 51, which makes row 53 white, and x = 63 lies past
        // the end of the arm at 60.
        EXPECT_EQ(c.at(58, 51), red);
        EXPECT_EQ(c.at(58, 49), red);
        EXPECT_EQ(c.at(51, 42), red);
        EXPECT_EQ(c.at(58, 53), white);
        EXPECT_EQ(c.at(63, 50), white);
    }
    {
        // 30 to 90 degrees: the top of the circle is drawn, 3 and 9 o'clock are not.
        Canvas c;
        // Angles run counterclockwise from 3 o'clock around the centre (60, 60) with radius 50. At
        // 60 degrees that gives x = 60 + 25 = 85 and y = 60 - 43.3, about 17. The second angle is
        // an end and not a span: a span of 90 would reach 120 degrees, which is checked to be
        // blank.
        drawArcDegrees(&c.painter, QRect(10, 10, 100, 100), 30, 90, kRedColor, 1);
        // anyNear reads the image directly and not through at(), so the painter is ended here.
        c.painter.end();
        EXPECT_TRUE(anyNear(c.image, 60, 10, red));
        EXPECT_TRUE(anyNear(c.image, 85, 17, red));
        EXPECT_FALSE(anyNear(c.image, 110, 60, red));
        EXPECT_FALSE(anyNear(c.image, 60, 110, red));
        EXPECT_FALSE(anyNear(c.image, 109, 51, red)); // 10 degrees
        EXPECT_FALSE(anyNear(c.image, 35, 17, red));  // 120 degrees
    }
    {
        // An IntRect covers left .. right - 1.
        Canvas c;
        fillRectColor(&c.painter, IntRect{10, 10, 20, 30}, kRedColor);
        fillIntRectBlack(&c.painter, IntRect{40, 40, 45, 45});
        EXPECT_EQ(c.at(19, 29), red);
        EXPECT_EQ(c.at(20, 15), white);
        EXPECT_EQ(c.at(15, 30), white);
        EXPECT_EQ(c.at(44, 44), QColor(0, 0, 0));
        EXPECT_EQ(c.at(45, 44), white);
    }
    {
        Canvas c;
        fillEllipse(&c.painter, QRect(0, 0, 40, 40), QColor(0, 0, 255));
        EXPECT_EQ(c.at(20, 20), QColor(0, 0, 255));
        // The pixel (2, 2) is inside the bounding rectangle but about 25 pixels from the centre,
        // outside the radius of 20, so it shows that an ellipse was filled and not its rectangle.
        EXPECT_EQ(c.at(2, 2), white);
    }
}

TEST(DrawingLabel, FontAndColourStayForLaterText)
{
    Canvas c;
    // Sets size and weight explicitly, so that the comparisons below do not depend on the
    // platform's default font.
    QFont base = c.painter.font();
    base.setPointSize(8);
    base.setWeight(QFont::Normal);
    c.painter.setFont(base);
    const int smallWidth = textWidth(&c.painter, "Quarvex");
    EXPECT_GT(smallWidth, 0);

    // Size -1: the font, bold included, stays as it was.
    drawLabel(&c.painter, QPoint(5, 20), "a", &kRedColor, -1, true);
    EXPECT_EQ(c.painter.font().pointSize(), 8);
    EXPECT_EQ(c.painter.font().weight(), QFont::Normal);
    // The colour is applied even when the size of -1 leaves the font alone.
    EXPECT_EQ(c.painter.pen().color(), QColor(255, 0, 0));

    drawLabel(&c.painter, 10.7f, 60.9f, "H", kBlueColor, 24, true);
    EXPECT_EQ(c.painter.font().pointSize(), 24);
    EXPECT_EQ(c.painter.font().weight(), QFont::Bold);
    // Going from 8 to 24 points triples the size. Asking for just more than double leaves room for
    // font hinting and rounding.
    EXPECT_GT(textWidth(&c.painter, "Quarvex"), 2 * smallWidth);

    // The "H" stands on its baseline at y = 60 and starts near x = 10.
    c.painter.end();
    // The start values lie outside the canvas, so the first matching pixel replaces them. If no
    // blue is found, inkBottom stays -1 and the check below fails.
    int inkTop = 1000, inkBottom = -1, inkLeft = 1000;
    // Scans below the red "a" drawn earlier. Requiring strong blue with little red leaves out the
    // white background and the pale, smoothed edges of the letter.
    for (int y = 25; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (c.image.pixelColor(x, y).blue() > 200 && c.image.pixelColor(x, y).red() < 100) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
                inkLeft = std::min(inkLeft, x);
            }
    // The position 60.9 is cut to 60, not rounded. The lowest inked row is the one just above the
    // baseline; with a baseline at 61 it would be row 60.
    EXPECT_EQ(inkBottom, 59);
    EXPECT_LT(inkTop, 45);
    EXPECT_GE(inkLeft, 10);
    EXPECT_LE(inkLeft, 14);
}

TEST(DrawingShading, BondBandAndSphereGradients)
{
    const QColor white(255, 255, 255);
    {
        // Horizontal and vertical bands are offset straight across.
        Canvas c;
        // The width of 2 applies to both sides of the axis: the band covers rows 18 to 21 around y
        // = 20, and the vertical one columns 78 to 81 around x = 80.
        drawBondBand(&c.painter, 20, 20, 40, 20, 2, QColor(0, 0, 255));
        drawBondBand(&c.painter, 80, 20, 80, 40, 2, QColor(0, 0, 255));
        EXPECT_NE(c.at(30, 18), white);
        EXPECT_NE(c.at(30, 21), white);
        EXPECT_EQ(c.at(30, 22), white);
        EXPECT_EQ(c.at(30, 17), white);
        EXPECT_NE(c.at(78, 30), white);
        EXPECT_NE(c.at(81, 30), white);
        EXPECT_EQ(c.at(82, 30), white);
        EXPECT_EQ(c.at(77, 30), white);
    }
    {
        // A wide band shows the stops: edges x 0.45, middle x 1.2 capped at 1.
        Canvas c;
        // The band covers rows 10 to 109. In the middle 0.9 x 1.2 = 1.08 is capped at 1, 0.2
        // becomes 0.24 and 0.5 becomes 0.6; at the edges 0.9 x 0.45 = 0.405. The tolerance is
        // needed because pixel centres do not fall exactly on the gradient stops.
        drawBondBand(&c.painter, 0, 60, 119, 60, 50, QColor::fromRgbF(0.9f, 0.2f, 0.5f));
        EXPECT_TRUE(near(c.at(60, 60), QColor::fromRgbF(1.0f, 0.24f, 0.6f), 4)) << c.at(60, 60).name().toStdString();
        EXPECT_TRUE(near(c.at(60, 10), QColor::fromRgbF(0.405f, 0.09f, 0.225f), 4)) << c.at(60, 10).name().toStdString();
        EXPECT_TRUE(near(c.at(60, 109), QColor::fromRgbF(0.405f, 0.09f, 0.225f), 4));
    }
    // Spheres: the brightest pixel marks the highlight.
    auto brightest = [](const QImage& image) {
        QPoint best;
        // Starts below the sum of a black pixel, which is 0, so best is set at the first pixel.
        // The strict comparison further down keeps the first of several equally bright pixels in
        // row order.
        int bestValue = -1;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 45; ++x) {
                const QColor p = image.pixelColor(x, y);
                const int v = p.red() + p.green() + p.blue();
                if (v > bestValue) {
                    bestValue = v;
                    best = QPoint(x, y);
                }
            }
        return best;
    };
    const QColor green(0, 200, 0);
    {
        Canvas c(Qt::black);
        drawShadedSphere(&c.painter, QRect(0, 0, 41, 41), green);
        c.painter.end();
        EXPECT_LE((brightest(c.image) - QPoint(20, 20)).manhattanLength(), 2);
        EXPECT_EQ(c.at(1, 1), QColor(0, 0, 0));
        // Near the rim the colour darkens toward a quarter of itself.
        const QColor rim = c.at(20, 1);
        // The sphere's green is 200, so a quarter is 50. Row 1 lies just inside the rim, where the
        // value is still slightly higher.
        EXPECT_EQ(rim.red(), 0);
        EXPECT_GT(rim.green(), 50);
        EXPECT_LT(rim.green(), 80);
    }
    {
        // Light from the upper left, ahead of the screen: focal point near (16.95, 18.36).
        Canvas c(Qt::black);
        // The light's y axis points up while image rows grow downward, so the positive 0.7 moves
        // the highlight to a row above the centre.
        drawShadedSphere(&c.painter, QRect(0, 0, 41, 41), green, Vector3(-1.3, 0.7, 4));
        c.painter.end();
        const QPoint h = brightest(c.image);
        EXPECT_NEAR(h.x(), 16.5, 1.0);
        EXPECT_NEAR(h.y(), 18, 1.0);
    }
    {
        // The smaller highlight reaches pure colour sooner, and a light along
        // the view axis keeps it centred.
        Canvas normal, small(Qt::black);
        // This canvas keeps its white background, which does no harm because just one pixel well
        // inside the sphere is read from it.
        drawShadedSphere(&normal.painter, IntRect{0, 0, 41, 41}, green);
        drawShadedSphereSmallHighlight(&small.painter, IntRect{0, 0, 41, 41}, green, Vector3(0, 0, 1));
        // The base colour has no red, so red at this point, five pixels right of the centre,
        // measures how much of the white highlight remains. The at() call also ends the painter of
        // small, whose image is read directly below.
        const QColor n = normal.at(25, 20), s = small.at(25, 20);
        EXPECT_GT(n.red(), s.red() + 10);
        EXPECT_LE((brightest(small.image) - QPoint(20, 20)).manhattanLength(), 2);
    }
}
