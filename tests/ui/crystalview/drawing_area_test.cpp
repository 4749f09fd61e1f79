/*
 * Checks how a drawing area converts between model and screen coordinates, reacts to a pinch and
 * keeps its annotations. The conversion checks send one model point out through screen = model *
 * scale + offset and back again in place, so the return leg starts from the result of the outward
 * one. The object checks take two recorders through adding, painting, selecting, moving and
 * deleting, where later steps rely on the selection and list left by earlier ones.
 */
#include <gtest/gtest.h>

#include "core/object.h"
#include "core/object_list.h"
#include "ui/crystalview/drawing_area.h"

#include <QCoreApplication>
#include <QImage>
#include <QTouchEvent>
#include <QPainter>
#include <vector>

namespace {

// Model (10, 20) in a point type with x and y fields, out to the screen and back.
template <typename Point>
void expectFieldPointRoundTrip(TDrawingArea& area, double sx, double sy)
{
    // The braces need x and y to be the first two members, in that order; that is all the two
    // point types must share.
    Point p{10, 20};
    area.modelToScreen(p);
    EXPECT_DOUBLE_EQ(p.x, sx);
    EXPECT_DOUBLE_EQ(p.y, sy);
    area.screenToModel(p);
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 20);
}

// Model (10, 20) through every overload of the family, out to the screen and
// back, compared with the expected screen point.
void expectRoundTrip(TDrawingArea& area, double sx, double sy)
{
    // The helper runs more than once in a test, so a failure has to name the screen point it was
    // called with.
    SCOPED_TRACE(testing::Message() << "screen (" << sx << ", " << sy << ")");

    expectFieldPointRoundTrip<DoublePoint>(area, sx, sy);

    QPointF qpf(10, 20);
    area.modelToScreen(qpf);
    EXPECT_EQ(qpf, QPointF(sx, sy));
    area.screenToModel(qpf);
    EXPECT_EQ(qpf, QPointF(10, 20));

    expectFieldPointRoundTrip<RoundedPoint>(area, sx, sy);

    QPoint qp(10, 20);
    area.modelToScreen(qp);
    EXPECT_EQ(qp, QPoint(int(sx), int(sy)));
    area.screenToModel(qp);
    EXPECT_EQ(qp, QPoint(10, 20));

    // Both corners sit on the same model point, so an edge converted with the wrong axis shows up
    // as 10 and 20 swapped.
    DoubleRect dr{20, 10, 20, 10}; // top, left, bottom, right
    area.modelToScreen(dr);
    EXPECT_DOUBLE_EQ(dr.left, sx);
    EXPECT_DOUBLE_EQ(dr.top, sy);
    area.screenToModel(dr);
    EXPECT_DOUBLE_EQ(dr.left, 10);
    EXPECT_DOUBLE_EQ(dr.bottom, 20);

    IntRect ir{10, 20, 10, 20};
    area.modelToScreen(ir);
    EXPECT_EQ(ir.left, int(sx));
    EXPECT_EQ(ir.bottom, int(sy));
    area.screenToModel(ir);
    EXPECT_EQ(ir.right, 10);
    EXPECT_EQ(ir.top, 20);

    // setCoords sets the edges themselves; a QRect with equal left and right is one pixel wide,
    // not empty.
    QRect qr;
    qr.setCoords(10, 20, 10, 20);
    area.modelToScreen(qr);
    EXPECT_EQ(qr.topLeft(), QPoint(int(sx), int(sy)));
    area.screenToModel(qr);
    EXPECT_EQ(qr.bottomRight(), QPoint(10, 20));

    QRectF qrf(QPointF(10, 20), QPointF(10, 20));
    area.modelToScreen(qrf);
    EXPECT_EQ(qrf.topLeft(), QPointF(sx, sy));
    area.screenToModel(qrf);
    EXPECT_EQ(qrf.bottomRight(), QPointF(10, 20));

    // X is checked with int arguments and Y with double ones; the casts lose nothing because the
    // expected points are whole numbers.
    EXPECT_EQ(area.modelToScreenX(10), int(sx));
    EXPECT_DOUBLE_EQ(area.modelToScreenY(20.0), sy);
    EXPECT_EQ(area.screenToModelX(int(sx)), 10);
    EXPECT_DOUBLE_EQ(area.screenToModelY(sy), 20.0);
}

// Records the order in which objects are painted.
class PaintRecorder : public TObject
{
public:
    PaintRecorder(int id, std::vector<int>* order) : id(id), order(order) {}
    void draw(QPainter*) override { order->push_back(id); }
    int id;
    std::vector<int>* order;
};

} // namespace

TEST(DrawingArea, ConvertsThroughScaleAndOffsetsInEveryOverload)
{
    TDrawingArea area;
    expectRoundTrip(area, 10, 20);

    // With these values x gives 10 * 2 + 5 = 25 and y gives 20 * 2 + 7 = 47; different offsets
    // expose a mix-up of the axes.
    area.scale = 2.0;
    area.xOffset = 5.0;
    area.yOffset = 7.0;
    expectRoundTrip(area, 25, 47);

    // Annotations convert through the area they are placed on.
    auto* object = new TObject;
    area.addObject(object);
    DoublePoint p{10, 20};
    object->modelToScreen(p);
    EXPECT_DOUBLE_EQ(p.x, 25);
    EXPECT_DOUBLE_EQ(p.y, 47);
}

TEST(DrawingArea, RectFormTruncatesWherePointFormRounds)
{
    TDrawingArea area;
    area.scale = 2.0;
    // At scale 2, x = 3 becomes 1.5: the rectangle keeps 1, the point takes 2. The negative case
    // tells truncation from flooring: -1.5 becomes -1 in the rectangle, but -2 in the point.
    const struct {
        int x, rectLeft, pointX;
    } cases[] = {{3, 1, 2}, {-3, -1, -2}};
    for (const auto& c : cases) {
        QRect r;
        r.setCoords(c.x, 0, 10, 10);
        area.screenToModel(r);
        EXPECT_EQ(r.left(), c.rectLeft) << c.x;
        QPoint p(c.x, 0);
        area.screenToModel(p);
        EXPECT_EQ(p.x(), c.pointX) << c.x;
    }
}

TEST(DrawingArea, FinishedPinchRestoresTheScaleOfTheTouchBegin)
{
    // Makes event() callable from the test, which hands the touch over directly without a window
    // system.
    struct TouchArea : TDrawingArea {
        using TDrawingArea::event;
    } area;
    area.scale = 1.5;
    QTouchEvent touchBegin(QEvent::TouchBegin);
    EXPECT_TRUE(area.event(&touchBegin));
    EXPECT_DOUBLE_EQ(area.savedScale, 1.5);

    // The update shows 1.5 * 2.0 = 3.0. Finishing drops the factor 2.5, returns to the saved 1.5
    // and resets savedScale to 1.0.
    area.applyPinch(QPinchGesture::ScaleFactorChanged, 2.0, Qt::GestureUpdated);
    EXPECT_DOUBLE_EQ(area.scale, 3.0);
    area.applyPinch(QPinchGesture::ScaleFactorChanged, 2.5, Qt::GestureFinished);
    EXPECT_DOUBLE_EQ(area.scale, 1.5);
    EXPECT_DOUBLE_EQ(area.savedScale, 1.0);
}

TEST(DrawingArea, KeepsItsObjectsInPaintingAndSelectionOrder)
{
    // Declared before the area, so the vector the recorders point to outlives it.
    std::vector<int> order;
    TDrawingArea area;
    area.deleteSelectedObjects(); // no list yet: nothing
    auto* first = new PaintRecorder(1, &order);
    auto* second = new PaintRecorder(2, &order);
    area.addObject(first);
    area.addObject(second);
    ASSERT_NE(area.displayList, nullptr);
    EXPECT_EQ(area.currentObject, second);
    EXPECT_EQ(second->drawingArea, &area);

    // The pixels are never read; the image only gives the painter a device, and must outlive it.
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    area.drawObjects(&painter);
    EXPECT_EQ(order, (std::vector<int>{1, 2})); // the newest on top

    first->setSelected(true);
    second->setSelected(true);
    area.deselectAllObjects();
    EXPECT_FALSE(first->isSelected());
    EXPECT_FALSE(second->isSelected());
    EXPECT_FALSE(area.findSelectedObject());
    EXPECT_EQ(area.currentObject, nullptr);

    // Only the first object is selected, so the move and the deletion must leave the second one in
    // the list, now at index 0.
    first->setSelected(true);
    area.moveSelectedObjects(3, 4);
    EXPECT_EQ(first->bounds.topLeft(), QPoint(3, 4));
    EXPECT_TRUE(area.findSelectedObject());
    EXPECT_EQ(area.currentObject, first);
    area.deleteSelectedObjects();
    EXPECT_EQ(area.displayList->count, 1);
    EXPECT_EQ(area.displayList->objectAtIndex(0), second);
    EXPECT_EQ(area.currentObject, nullptr);
}
