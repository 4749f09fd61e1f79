/*
 * Checks the grid and the guide line by their visible effects: pixels drawn into an image, hit
 * tests, and model positions after simulated mouse moves. Grid lines are found by scanning a
 * picture for the grid's colour, while the inspector dialog is driven through its slider and must
 * survive the deletion of the grid it edits. The guide is placed and dragged in screen pixels but
 * keeps its position in model units, so its expected values depend on the view's scale and offset.
 */
#include <gtest/gtest.h>

#include "ui/crystalview/drawing_area.h"
#include "ui/crystalview/grid.h"
#include "ui/crystalview/guide.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

namespace {

const QColor kPaper(Qt::white);

// Columns (or rows) of a 100 x 100 picture that carry the grid colour along
// the line y = 30 (or x = 30), which no grid line of these cases touches.
std::vector<int> gridLines(float spacing, bool vertical)
{
    TDrawingArea view;
    TGrid grid(&view);
    grid.spacing = spacing;
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kPaper);
    {
        // The painter's scope ends before the scan, so painting is finished when the pixels are
        // read.
        QPainter painter(&image);
        grid.drawGrid(&painter, QRect(QPoint(5, 5), QPoint(65, 65)));
    }
    std::vector<int> found;
    for (int i = 0; i < 100; ++i) {
        const QColor c = vertical ? image.pixelColor(i, 31) : image.pixelColor(31, i);
        if (c == grid.color)
            found.push_back(i);
    }
    return found;
}

QMouseEvent mouseAt(QEvent::Type type, QPoint p)
{
    // Built in the return statement, so the event needs no copy.
    return QMouseEvent(type, QPointF(p), QPointF(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

} // namespace

TEST(Grid, DrawsLinesAtWholeMultiplesOfTheSpacingInsideTheRectangle)
{
    EXPECT_EQ(gridLines(20.0f, true), (std::vector<int>{20, 40, 60}));
    EXPECT_EQ(gridLines(20.0f, false), (std::vector<int>{20, 40, 60}));
    // Spacing 0 must draw nothing; the slider can reach it, as the next test shows.
    EXPECT_TRUE(gridLines(0.0f, true).empty());
}

TEST(Grid, InspectorLetsGoOfADeletedGridAndChangesSpacingOnlyByDragging)
{
    TDrawingArea view;
    auto* grid = new TGrid(&view);
    TGridInspectorDialog inspector(grid);
    EXPECT_EQ(gGridInspector, &inspector);
    EXPECT_EQ(inspector.form->slider->value(), 20);

    inspector.form->slider->setValue(40); // a click on the track, no drag
    EXPECT_FLOAT_EQ(grid->spacing, 20.0f);
    // QSlider reports a move by the user only while the slider is down, so press, position and
    // release together stand for a drag.
    inspector.form->slider->setSliderDown(true);
    inspector.form->slider->setSliderPosition(0);
    inspector.form->slider->setSliderDown(false);
    EXPECT_FLOAT_EQ(grid->spacing, 0.0f);

    // Shown first, so that being hidden after the deletion means something.
    inspector.show();
    delete grid;
    EXPECT_EQ(inspector.grid, nullptr);
    EXPECT_FALSE(inspector.isVisible());
    inspector.colorChangeRequested(Qt::red); // nothing to change, no crash
    inspector.spacingChanged(10);
}

TEST(Guide, IsHitWithinFourPixelsAboveAndThreeBelowAndClampsToTheWindow)
{
    TDrawingArea view;
    view.resize(200, 100);
    view.scale = 2.0;
    view.yOffset = 10.0;
    TGuide guide(&view, 0, 50, TGuide::kHorizontal);
    // Screen y 50 is model (50 - 10) / 2 = 20.
    EXPECT_FLOAT_EQ(guide.modelY, 20.0f);
    EXPECT_EQ(guide.bounds, QRect(0, 50, 200, 1));
    for (int dy = -6; dy <= 6; ++dy)
        EXPECT_EQ(guide.contains(QPoint(100, 50 + dy)), dy >= -4 && dy <= 3) << dy;

    QMouseEvent inside = mouseAt(QEvent::MouseMove, QPoint(30, 70));
    EXPECT_TRUE(guide.mouseMove(&inside, 0));
    EXPECT_FLOAT_EQ(guide.modelY, 30.0f);
    // y = 150 is below the 100 pixel window: the move returns false and the guide goes to screen y
    // 0, which is model (0 - 10) / 2 = -5.
    QMouseEvent outside = mouseAt(QEvent::MouseMove, QPoint(30, 150));
    EXPECT_FALSE(guide.mouseMove(&outside, 0));
    EXPECT_FLOAT_EQ(guide.modelY, -5.0f); // screen y 0: the top edge

    QImage image(200, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    guide.draw(&painter);
    EXPECT_EQ(guide.bounds, QRect(0, 0, 200, 1));
}
