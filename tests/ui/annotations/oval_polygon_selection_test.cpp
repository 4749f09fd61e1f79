#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "model/annotations/oval_selection.h"
#include "model/annotations/polygon_selection.h"
#include "scaled_area.h"

namespace {

class OvalPolygonTest : public ::testing::Test
{
protected:
    void SetUp() override { area = makeScaledArea(); }

    // An oval drawn from the press to the opposite corner and completed.
    std::unique_ptr<TOvalSelection> ovalFrom(QPoint press, QPoint corner)
    {
        auto oval = std::make_unique<TOvalSelection>(press, area.get());
        oval->dragCorner(DoublePoint{double(corner.x()), double(corner.y())}, Qt::NoModifier);
        oval->creationFinished = true;
        oval->setCompleted(true);
        return oval;
    }

    // A closed triangle with screen vertices (100, 100), (200, 100), (200, 200).
    std::unique_ptr<TPolygonSelection> triangle()
    {
        auto polygon = std::make_unique<TPolygonSelection>(QPoint(100, 100), area.get());
        polygon->addVertex(QPoint(200, 100));
        polygon->addVertex(QPoint(200, 200));
        polygon->addVertex(QPoint(100, 100));
        return polygon;
    }

    QImage render(TObject& object)
    {
        QImage image(area->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        object.draw(&painter);
        return image;
    }

    std::unique_ptr<TDrawingArea> area;
};

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kGreen = qRgb(0, 255, 0);

TEST_F(OvalPolygonTest, SquareDragMakesACircleWithEdgeHandlesOnly)
{
    auto oval = ovalFrom(QPoint(100, 100), QPoint(140, 140));
    EXPECT_EQ(oval->typeTag(), kObjectKindOvalSelection);
    EXPECT_FLOAT_EQ(oval->radiusX, 10.0f); // 40 pixels at zoom 2
    EXPECT_FLOAT_EQ(oval->radiusY, 10.0f);
    EXPECT_DOUBLE_EQ(oval->modelCenter.x, 57.5);
    ASSERT_EQ(oval->screenOutline.size(), 181);
    EXPECT_EQ(oval->screenOutline.first(), oval->screenOutline.last());
    EXPECT_TRUE(oval->isSelected());

    const QImage image = render(*oval);
    EXPECT_EQ(image.pixel(140, 120), kGreen);   // right edge handle
    EXPECT_EQ(image.pixel(120, 100), kGreen);   // top edge handle
    EXPECT_EQ(image.pixel(101, 101), kWhite);   // no corner handle
    EXPECT_EQ(image.pixel(103, 103), kWhite);   // outside the circle
    EXPECT_FALSE(oval->contains(QPoint(100, 100)));

    // A circle's edge drag changes both radii; the opposite edge stays.
    ASSERT_TRUE(oval->contains(QPoint(140, 120)));
    ASSERT_EQ(oval->grabbedHandle, 5);
    oval->dragEdge(DoublePoint{103, 122}, Qt::NoModifier); // under 4 pixels from the anchor
    EXPECT_FLOAT_EQ(oval->radiusX, 10.0f);
    oval->dragEdge(DoublePoint{160, 120}, Qt::NoModifier);
    EXPECT_FLOAT_EQ(oval->radiusX, 15.0f);
    EXPECT_FLOAT_EQ(oval->radiusY, 15.0f);
    EXPECT_DOUBLE_EQ(oval->center.x, 130.0);
    EXPECT_DOUBLE_EQ(oval->modelCenter.x, 62.5);
    EXPECT_NEAR(oval->screenRect.left, 100.0, 1e-9);
    // Control or Alt changes nothing.
    oval->dragEdge(DoublePoint{190, 120}, Qt::ControlModifier);
    oval->dragEdge(DoublePoint{190, 120}, Qt::AltModifier);
    EXPECT_FLOAT_EQ(oval->radiusX, 15.0f);
}

TEST_F(OvalPolygonTest, RimGrabsAnUnselectedOvalAndTheInsideOnlyASelectedOne)
{
    auto oval = ovalFrom(QPoint(100, 100), QPoint(180, 140)); // radii 40 and 20 pixels about (140, 120)
    oval->setSelected(false);
    EXPECT_FALSE(oval->contains(QPoint(140, 120)));
    EXPECT_TRUE(oval->contains(QPoint(168, 134))); // on the rim at 45 degrees
    EXPECT_EQ(oval->grabbedHandle, 1);
    EXPECT_TRUE(oval->isSelected());
    EXPECT_TRUE(oval->contains(QPoint(140, 120)));
    // Containment by the outline, in screen and in model coordinates.
    EXPECT_TRUE(oval->contains2D(DoublePoint{175, 120}, true));
    EXPECT_FALSE(oval->contains2D(DoublePoint{178, 135}, true));
    EXPECT_TRUE(oval->contains2D(DoublePoint{67.5, 56.5}, false));
    // Corner handles rotate it about its centre.
    ASSERT_TRUE(oval->contains(QPoint(180, 140)));
    EXPECT_EQ(oval->grabbedHandle, 6);
    EXPECT_DOUBLE_EQ(oval->anchor.x, 180.0);
}

TEST_F(OvalPolygonTest, RotationLosesWholeTurnsOnlyAbove360)
{
    const struct {
        float before;
        QPoint to; // from the anchor to the right of the centre a quarter turn either way
        float after;
    } cases[] = {{280.0f, {140, 160}, 10.0f}, {270.0f, {140, 160}, 360.0f}, {-270.0f, {140, 80}, -360.0f}};
    for (const auto& c : cases) {
        auto oval = ovalFrom(QPoint(100, 100), QPoint(180, 140));
        oval->angle = c.before;
        oval->anchor = DoublePoint{180, 120};
        oval->dragCorner(DoublePoint{double(c.to.x()), double(c.to.y())}, Qt::NoModifier);
        EXPECT_NEAR(oval->angle, c.after, 1e-4) << c.before;
        EXPECT_DOUBLE_EQ(oval->anchor.y, c.to.y());
    }
}

TEST_F(OvalPolygonTest, PolygonClosesNearItsFirstVertexOnce)
{
    // 5 pixels from the first vertex closes, 6 pixels adds a vertex.
    auto open = std::make_unique<TPolygonSelection>(QPoint(100, 100), area.get());
    EXPECT_EQ(open->typeTag(), kObjectKindPolygonSelection);
    open->addVertex(QPoint(200, 100));
    open->addVertex(QPoint(106, 100));
    EXPECT_EQ(open->vertices->count, 3);
    EXPECT_FALSE(open->completed);
    open->addVertex(QPoint(103, 104));
    EXPECT_TRUE(open->completed);
    EXPECT_EQ(open->vertices->count, 3);
    EXPECT_EQ(open->screenOutline.size(), 4);
    // Vertices are model points.
    EXPECT_DOUBLE_EQ(open->vertices->at(1)->x, 97.5);
    EXPECT_DOUBLE_EQ(open->vertices->at(1)->y, 46.5);

    // Later completions and clicks add no closing point and no vertex.
    open->setCompleted(true);
    open->addVertex(QPoint(300, 250));
    EXPECT_EQ(open->screenOutline.size(), 4);
    EXPECT_EQ(open->vertices->count, 3);
}

TEST_F(OvalPolygonTest, PolygonVertexDragAndInsertion)
{
    auto polygon = triangle();
    ASSERT_TRUE(polygon->completed);
    polygon->setSelected(false);

    // Dragging vertex 0 keeps the outline closed.
    ASSERT_TRUE(polygon->contains(QPoint(102, 98)));
    EXPECT_EQ(polygon->grabbedHandle, 2);
    EXPECT_EQ(polygon->draggedVertex, 0);
    polygon->dragCorner(DoublePoint{91, 81}, Qt::NoModifier);
    EXPECT_EQ(polygon->screenOutline.first(), QPointF(91, 81));
    EXPECT_EQ(polygon->screenOutline.last(), QPointF(91, 81));
    EXPECT_DOUBLE_EQ(polygon->vertices->at(0)->x, 43.0);
    EXPECT_DOUBLE_EQ(polygon->vertices->at(0)->y, 37.0);

    // A press on an edge grabs the body; inside only when selected.
    polygon->setSelected(false);
    EXPECT_TRUE(polygon->contains(QPoint(200, 150)));
    EXPECT_EQ(polygon->grabbedHandle, 1);
    polygon->setSelected(false);
    EXPECT_FALSE(polygon->contains(QPoint(180, 120)));
    polygon->setSelected(true);
    EXPECT_TRUE(polygon->contains(QPoint(180, 120)));

    // Inserting on the closing edge appends; on the first edge it goes second.
    auto inserted = triangle();
    inserted->insertVertexAt(DoublePoint{150, 150}, true);
    ASSERT_EQ(inserted->vertices->count, 4);
    EXPECT_DOUBLE_EQ(inserted->vertices->at(3)->x, 72.5);
    EXPECT_EQ(inserted->screenOutline.size(), 5);
    EXPECT_EQ(inserted->screenOutline.last(), QPointF(100, 100));
    EXPECT_EQ(inserted->grabbedHandle, 1);
    inserted->insertVertexAt(DoublePoint{150, 101}, true);
    ASSERT_EQ(inserted->vertices->count, 5);
    EXPECT_DOUBLE_EQ(inserted->vertices->at(1)->x, 72.5);
    EXPECT_DOUBLE_EQ(inserted->vertices->at(2)->x, 97.5);
    inserted->insertVertexAt(DoublePoint{300, 20}, true); // on no edge
    EXPECT_EQ(inserted->vertices->count, 5);
}

TEST_F(OvalPolygonTest, PolygonMovesWithItsRectangle)
{
    auto polygon = triangle();
    ASSERT_TRUE(polygon->contains(QPoint(200, 150)));
    polygon->dragMove(DoublePoint{210, 170});
    // Moved by (10, 20) screen pixels: (5, 10) model units.
    EXPECT_NEAR(polygon->vertices->at(0)->x, 52.5, 1e-9);
    EXPECT_NEAR(polygon->vertices->at(0)->y, 56.5, 1e-9);
    EXPECT_EQ(polygon->screenOutline.last(), polygon->screenOutline.first());
    EXPECT_TRUE(polygon->contains2D(DoublePoint{190, 140}, true));

    // Keyboard steps are screen pixels.
    polygon->moveBy(-4, 0);
    EXPECT_NEAR(polygon->vertices->at(0)->x, 50.5, 1e-9);
}

TEST_F(OvalPolygonTest, PolygonDrawsItsClosingSegmentOnceCompleted)
{
    TPolygonSelection polygon(QPoint(0, 0), static_cast<TWindow*>(nullptr));
    polygon.addVertex(QPoint(100, 0));
    polygon.addVertex(QPoint(100, 100));
    polygon.setSelected(false);
    EXPECT_EQ(render(polygon).pixel(50, 50), kWhite);
    polygon.setCompleted(true);
    polygon.setSelected(false);
    const QImage closed = render(polygon);
    EXPECT_NE(closed.pixel(50, 50), kWhite);
    EXPECT_NE(closed.pixel(100, 50), kWhite);
}

} // namespace
