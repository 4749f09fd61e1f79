/*
 * Checks line, arrow and ruler objects directly: angle and length, mouse drags, hits, arrow heads,
 * the read-out text and cloning. A line keeps its ends in model units but follows the mouse in
 * screen pixels; with the fixture's area, screen = 2 * model + (5, 7). For a finished line a press
 * goes through contains, which stores the part hit in grabbedHandle and has to come before the
 * move that acts on it. A line made from a press point already holds its end and can be dragged at
 * once.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>
#include <memory>

#include "model/annotations/line.h"
#include "core/color.h"
#include "scaled_area.h"

namespace {

class LineTest : public ::testing::Test
{
protected:
    void SetUp() override { area = makeScaledArea(); }

    // Hands the event straight to mouseMove. A move has no button of its own, so the left one
    // appears only among those held down.
    static void moveMouse(TObject& object, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(at), Qt::NoButton, Qt::LeftButton, modifiers);
        object.mouseMove(&e, 0);
    }

    std::unique_ptr<TDrawingArea> area;
};

TEST_F(LineTest, AngleRunsFromTheLeftEnd)
{
    // Screen y grows downwards, so a line rising to the right has a positive angle. Swapping the
    // ends changes nothing: (0, 0) to (10, -10) and back both give 45. A vertical line has no left
    // end and gives 90 either way.
    const struct {
        short x1, y1, x2, y2;
        float degrees;
    } cases[] = {
        {0, 0, 10, -10, 45.0f}, {10, -10, 0, 0, 45.0f}, {0, 0, 10, 10, -45.0f}, {5, 0, 5, 20, 90.0f},
        {5, 20, 5, 0, 90.0f},   {0, 3, -10, 3, 0.0f},   {0, 0, 30, -10, 18.434948f},
    };
    for (const auto& c : cases) {
        TLine line(c.x1, c.y1, c.x2, c.y2, nullptr);
        EXPECT_NEAR(line.angle(), c.degrees, 1e-4) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
    TLine line(0, 0, 30, 40, nullptr);
    EXPECT_FLOAT_EQ(line.length(), 50.0f);
}

TEST_F(LineTest, ShiftSnapsTheDraggedEnd)
{
    // Press at screen (101, 101): the end follows the mouse from there.
    const struct {
        // The slope is taken from the press point. On the diagonal x follows the mouse and y goes
        // equally far: (121, 131) is 20 across and 30 down, ratio 1.5, and lands on (121, 121).
        // Both 0.5 and 1.5 still count as diagonal.
        QPoint mouse;
        DoublePoint end; // screen
    } cases[] = {
        {{121, 111}, {121, 121}}, // |dy/dx| = 0.5: diagonal
        {{121, 131}, {121, 121}}, // 1.5: diagonal
        {{81, 71}, {81, 81}},     // 1.5 up and left: diagonal
        {{121, 110}, {121, 101}}, // 0.45: horizontal
        {{121, 132}, {101, 132}}, // 1.55: vertical
        {{101, 150}, {101, 150}}, // dx = 0: vertical
    };
    for (const auto& c : cases) {
        TLine line(QPoint(101, 101), area.get(), kYellowColor);
        // Handle 11 is the end and 10 the start; 1 is the body and 0 nothing.
        EXPECT_EQ(line.grabbedHandle, 11);
        moveMouse(line, c.mouse, Qt::ShiftModifier);
        EXPECT_DOUBLE_EQ(line.screenEnd.x, c.end.x) << c.mouse.x() << "," << c.mouse.y();
        EXPECT_DOUBLE_EQ(line.screenEnd.y, c.end.y) << c.mouse.x() << "," << c.mouse.y();
        // The model end goes through the view transform.
        EXPECT_DOUBLE_EQ(line.end.x, (c.end.x - 5.0) / 2.0);
        EXPECT_DOUBLE_EQ(line.end.y, (c.end.y - 7.0) / 2.0);
        EXPECT_DOUBLE_EQ(line.start.x, 48.0);
    }

    // An end outside the limits changes nothing.
    const QRect limits(0, 0, 150, 150);
    TLine line(QPoint(101, 101), area.get(), kYellowColor, &limits);
    moveMouse(line, QPoint(120, 120));
    // The move is dropped whole, not cut back to the border: x stays 120 instead of becoming 150.
    moveMouse(line, QPoint(160, 120));
    EXPECT_DOUBLE_EQ(line.screenEnd.x, 120.0);
}

TEST_F(LineTest, PressesHitEndsAndBody)
{
    // Model (10, 10) to (50, 10) lies on the screen from (25, 27) to (105, 27).
    TLine line(10, 10, 50, 10, area.get());
    ASSERT_TRUE(line.creationFinished);
    EXPECT_TRUE(line.isSelected());
    EXPECT_TRUE(line.contains(QPoint(60, 30))); // 3 pixels off the body
    EXPECT_EQ(line.grabbedHandle, 1);
    EXPECT_FALSE(line.contains(QPoint(60, 31))); // 4 pixels: squared distance 16
    EXPECT_EQ(line.grabbedHandle, 0);
    EXPECT_FALSE(line.contains(QPoint(111, 27))); // beyond the end's box grown by 4

    // Dragging the start handle makes the old end the new start.
    ASSERT_TRUE(line.contains(QPoint(28, 24)));
    EXPECT_EQ(line.grabbedHandle, 10);
    moveMouse(line, QPoint(45, 67));
    // Dragging from the start swaps the ends, so the moving one is the end again: (45, 67) becomes
    // ((45 - 5) / 2, (67 - 7) / 2) = (20, 30).
    EXPECT_DOUBLE_EQ(line.start.x, 50.0);
    EXPECT_DOUBLE_EQ(line.start.y, 10.0);
    EXPECT_DOUBLE_EQ(line.end.x, 20.0);
    EXPECT_DOUBLE_EQ(line.end.y, 30.0);

    // A zero-length line has only its end squares.
    TLine dot(QPoint(50, 50), nullptr, kBlackColor);
    EXPECT_FALSE(dot.contains(QPoint(50, 56)));
}

TEST_F(LineTest, BodyDragMovesOnlyASelectedLineInsideItsLimits)
{
    const QRect limits(0, 0, 200, 200);
    TLine line(10, 10, 50, 10, area.get(), &limits);
    ASSERT_TRUE(line.contains(QPoint(60, 27)));
    moveMouse(line, QPoint(70, 37));
    EXPECT_DOUBLE_EQ(line.start.x, 15.0);
    EXPECT_DOUBLE_EQ(line.start.y, 15.0);
    // 100 pixels to the right would put the end at 115 + 100 = 215, past 200. In model units it
    // would be only 105, so the limits are in screen pixels.
    moveMouse(line, QPoint(170, 37)); // the end would leave the limits: stays, anchor follows
    EXPECT_DOUBLE_EQ(line.start.x, 15.0);
    line.setSelected(false);
    // From the anchor at 170 this is 10 pixels to the left, which would bring a selected line's
    // start to 10.
    moveMouse(line, QPoint(160, 47));
    EXPECT_DOUBLE_EQ(line.start.x, 15.0);

    // A keyboard step in model units, refused when an end would leave the limits.
    line.moveBy(5, 0);
    EXPECT_DOUBLE_EQ(line.end.x, 60.0);
    line.moveBy(150, 0);
    EXPECT_DOUBLE_EQ(line.end.x, 60.0);
}

TEST_F(LineTest, ShortArrowHasNoHead)
{
    // Counts coloured pixels two or more rows away from the shaft, so the shaft itself is left out
    // and a head shows up.
    const auto pixelsOffTheShaft = [](TArrow& arrow, int shaftY) {
        QImage image(60, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        arrow.draw(&painter);
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += std::abs(y - shaftY) >= 2 && image.pixel(x, y) != qRgb(255, 255, 255);
        return count;
    };
    TArrow shortArrow(10, 30, 14, 30, nullptr);
    TArrow longArrow(10, 30, 40, 30, nullptr);
    EXPECT_EQ(shortArrow.typeTag(), kObjectKindArrow);
    EXPECT_EQ(pixelsOffTheShaft(shortArrow, 30), 0);
    EXPECT_GT(pixelsOffTheShaft(longArrow, 30), 4);
}

TEST_F(LineTest, ReadOutByUnit)
{
    // The length is 50 pixels times the calibration, as in 50 * 0.5 = 25.0. Unit 0 ignores the
    // calibration, so the first two rows expect the same text. The unknown unit 9 gives an empty
    // text.
    const struct {
        bool ruler;
        int unit;
        float calibration;
        const char* text;
    } cases[] = {
        {true, 0, 1.0f, "Ruler=50.0 Angle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {true, 0, 0.5f, "Ruler=50.0 Angle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {true, 2, 0.5f, "Ruler=25.0nm (50.0Px) \nAngle = -53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {true, 5, 0.5f, "Ruler=25.00 1/nm(50.0Px) \nAngle = -53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {false, 0, 0.5f, "Line=50.0 \nAngle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        // Angstroms and reciprocal angstroms spelled as everywhere else.
        {false, 1, 2.0f, "Line=100.0\u00c5 (50.0Px) \nAngle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {true, 1, 2.0f, "Ruler=100.0\u00c5 (50.0Px) \nAngle = -53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {false, 4, 0.5f, "Line=25.00 \u00c5\u207b\u00b9 (50.0Px) \nAngle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {true, 4, 0.5f, "Ruler=25.00 \u00c5\u207b\u00b9 (50.0Px) \nAngle = -53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {false, 3, 0.5f, "Line=25.00 1/Px (50.0Px) \nAngle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {false, 5, 0.5f, "Line=25.00 1/nm (50.0Px) \nAngle=-53.13\nx1,y1 = 0,0\nx2,y2 = 30,40"},
        {false, 9, 0.5f, ""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TLine> line(c.ruler ? new TRuler(QPoint(0, 0), nullptr, kBlueColor)
                                            : new TLine(QPoint(0, 0), nullptr, kBlueColor));
        line->end = DoublePoint{30.0, 40.0};
        line->unitCode = c.unit;
        line->calibration = line->calibrationY = c.calibration;
        char text[256];
        // Filled beforehand so that the last row proves the text is cleared, not left alone.
        std::strcpy(text, "untouched");
        line->getInfoText(text);
        EXPECT_STREQ(text, c.text);
        // The label drawn beside a ruler, in the same spelling.
        if (c.ruler && (c.unit == 1 || c.unit == 4))
            EXPECT_EQ(static_cast<TRuler*>(line.get())->lengthLabel(),
                      QString::fromUtf8(c.unit == 1 ? "100.0 \u00c5" : "25.000 \u00c5\u207b\u00b9"));
    }
}

TEST_F(LineTest, ClonedRulerIsARedLine)
{
    TRuler ruler(QPoint(20, 30), area.get(), kBlueColor);
    EXPECT_EQ(ruler.typeTag(), kObjectKindRuler);
    EXPECT_EQ(ruler.colour, kRedColor);
    ruler.end = DoublePoint{40.0, 50.0};
    ruler.setSelected(true);
    std::unique_ptr<TObject> copy(ruler.clone());
    auto* line = dynamic_cast<TLine*>(copy.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->typeTag(), kObjectKindLine);
    // A ruler is a TLine as well, so the cast above would not show the change of type by itself.
    EXPECT_EQ(dynamic_cast<TRuler*>(copy.get()), nullptr);
    EXPECT_EQ(line->colour, kRedColor);
    EXPECT_STREQ(line->info->name, "Line");
    // The press at x = 20 was stored as model (20 - 5) / 2 = 7.5, and the copy keeps that value
    // although it has no window.
    EXPECT_DOUBLE_EQ(line->start.x, 7.5);
    EXPECT_DOUBLE_EQ(line->end.y, 50.0);
    EXPECT_FALSE(line->isSelected());
    EXPECT_EQ(line->window, nullptr);
    EXPECT_EQ(line->grabbedHandle, 0);
}

} // namespace
