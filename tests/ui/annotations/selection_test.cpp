#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "model/annotations/selection.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "scaled_area.h"

namespace {

class SelectionTest : public ::testing::Test
{
protected:
    void SetUp() override { area = makeScaledArea(); }

    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
    }

    // A finished selection over the model rectangle, on the area.
    std::unique_ptr<TSelection> selectionOver(double left, double top, double right, double bottom)
    {
        auto s = std::make_unique<TSelection>(QPoint(0, 0), area.get());
        s->modelRect = DoubleRect{top, left, bottom, right};
        s->updateScreenRect();
        s->center = DoublePoint{(s->screenRect.left + s->screenRect.right) / 2,
                                (s->screenRect.top + s->screenRect.bottom) / 2};
        s->updateHandles();
        s->setCompleted(true);
        s->setSelected(false);
        return s;
    }

    static void expectScreenRect(const TSelection& s, double left, double top, double right, double bottom)
    {
        EXPECT_DOUBLE_EQ(s.screenRect.left, left);
        EXPECT_DOUBLE_EQ(s.screenRect.top, top);
        EXPECT_DOUBLE_EQ(s.screenRect.right, right);
        EXPECT_DOUBLE_EQ(s.screenRect.bottom, bottom);
    }

    std::unique_ptr<TDrawingArea> area;
};

TEST_F(SelectionTest, ConstructionAndInfoText)
{
    TSelection s(QPoint(25, 47), area.get());
    EXPECT_EQ(s.typeTag(), kObjectKindSelection);
    EXPECT_EQ(s.grabbedHandle, 6);
    EXPECT_FALSE(s.isSelected());
    EXPECT_FALSE(s.completed);
    EXPECT_EQ(s.drawingArea, area.get());
    EXPECT_DOUBLE_EQ(s.modelRect.left, 10.0);
    EXPECT_DOUBLE_EQ(s.modelRect.top, 20.0);
    EXPECT_DOUBLE_EQ(s.limits.right, 399.0);
    EXPECT_TRUE(s.isEmpty());
    // A press without a drag contains only its own point.
    EXPECT_TRUE(s.contains2D(DoublePoint{10, 20}, false));
    EXPECT_FALSE(s.contains2D(DoublePoint{10.5, 20}, false));

    s.modelRect = DoubleRect{20, 10, 84, 74};
    EXPECT_FALSE(s.isEmpty());
    char text[256];
    s.getInfoText(text);
    EXPECT_STREQ(text, "Selection: \nW=64 H=64\nRect(T,L,B,R):\n20,10,84,74");
}

TEST_F(SelectionTest, HitTestOrderAndSelection)
{
    // Model (10, 20)-(60, 70) is the screen rectangle (25, 47)-(125, 147).
    auto s = selectionOver(10, 20, 60, 70);
    const struct {
        QPoint press;
        bool selectedBefore;
        int grabbed;
        DoublePoint anchor;
    } cases[] = {
        {{27, 70}, false, 1, {27, 70}},     // the band just inside the border
        {{22, 70}, false, 1, {22, 70}},     // the band just outside
        {{75, 97}, false, 0, {75, 97}},     // deep inside an unselected selection
        {{75, 97}, true, 1, {75, 97}},      // deep inside a selected one
        {{27, 49}, false, 2, {125, 147}},   // a corner square beats the band
        {{125, 147}, false, 6, {25, 47}},   // bottom-right
        {{75, 47}, false, 3, {75, 147}},    // top edge
        {{125, 97}, false, 5, {25, 97}},    // right edge
        {{200, 200}, true, 0, {200, 200}},  // outside
    };
    for (const auto& c : cases) {
        s->setSelected(c.selectedBefore);
        const bool hit = s->contains(c.press);
        EXPECT_EQ(hit, c.grabbed != 0) << c.press.x() << "," << c.press.y();
        EXPECT_EQ(s->grabbedHandle, c.grabbed) << c.press.x() << "," << c.press.y();
        EXPECT_EQ(s->isSelected(), c.selectedBefore || hit);
        EXPECT_DOUBLE_EQ(s->anchor.x, c.anchor.x);
        EXPECT_DOUBLE_EQ(s->anchor.y, c.anchor.y);
    }
    // Model points go through the view first.
    s->setSelected(false);
    EXPECT_TRUE(s->hitTestHandle(DoublePoint{11, 40}, false));
    EXPECT_EQ(s->grabbedHandle, 1);
}

TEST_F(SelectionTest, CornerDragModes)
{
    auto s = selectionOver(10, 20, 60, 70); // screen (25, 47)-(125, 147)
    ASSERT_TRUE(s->contains(QPoint(125, 147)));

    // Past the anchor the rectangle flips: the anchor is now its right and bottom.
    s->dragCorner(DoublePoint{10, 20}, Qt::NoModifier);
    expectScreenRect(*s, 10, 20, 25, 47);
    EXPECT_DOUBLE_EQ(s->modelRect.left, 2.5);
    // Clamped to the view's rectangle.
    s->dragCorner(DoublePoint{-30, 500}, Qt::NoModifier);
    expectScreenRect(*s, 0, 47, 25, 299);

    // Shift: a square of the larger span from the anchor, which may leave the view.
    s->dragCorner(DoublePoint{385, 100}, Qt::ShiftModifier);
    expectScreenRect(*s, 25, 47, 385, 407);
    EXPECT_EQ(s->dragMode, TSelection::kPlainDrag); // restored after the call

    // Alt away from an image window: mirrored about the centre, which stays.
    auto m = selectionOver(10, 20, 60, 70);
    ASSERT_TRUE(m->contains(QPoint(125, 147)));
    m->dragCorner(DoublePoint{135, 157}, Qt::AltModifier);
    expectScreenRect(*m, 15, 37, 135, 157);
    EXPECT_DOUBLE_EQ(m->center.x, 75.0);
    // A mirror beyond the limits leaves that axis as it was.
    m->dragCorner(DoublePoint{200, 167}, Qt::AltModifier);
    expectScreenRect(*m, 15, 27, 135, 167);
}

TEST_F(SelectionTest, AltDragOnAnImageWindowSnapsToAPowerOfTwo)
{
    auto* window = new TWindow;
    window->kind = kImageWindowKind;
    TSelection s(QPoint(10, 10), window);
    s.dragCorner(DoublePoint{90, 60}, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(s.modelRect.left, 10.0);
    EXPECT_DOUBLE_EQ(s.modelRect.top, 10.0);
    EXPECT_DOUBLE_EQ(s.modelRect.right, 74.0);
    EXPECT_DOUBLE_EQ(s.modelRect.bottom, 74.0);
    expectScreenRect(s, 10, 10, 74, 74);

    // A span below one model unit has no logarithm: the side is 1.
    window->scale = 10.0;
    TSelection tiny(QPoint(100, 100), window);
    tiny.dragCorner(DoublePoint{105, 105}, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(tiny.modelRect.right - tiny.modelRect.left, 1.0);
    EXPECT_DOUBLE_EQ(tiny.modelRect.bottom - tiny.modelRect.top, 1.0);
    EXPECT_TRUE(std::isfinite(tiny.screenRect.left));

    // An oval on the same window mirrors instead.
    window->scale = 1.0;
    TSelection plain(QPoint(10, 10), window);
    plain.kind = kObjectKindOvalSelection;
    plain.dragCorner(DoublePoint{90, 60}, Qt::NoModifier);
    plain.dragCorner(DoublePoint{100, 70}, Qt::AltModifier);
    expectScreenRect(plain, 0, 0, 100, 70);
}

TEST_F(SelectionTest, EdgeDrags)
{
    auto s = selectionOver(47.5, 46.5, 97.5, 76.5); // screen (100, 100)-(200, 160), centre (150, 130)
    ASSERT_TRUE(s->contains(QPoint(200, 130)));
    ASSERT_EQ(s->grabbedHandle, 5);
    // Control: symmetric about the centre.
    s->dragEdge(DoublePoint{230, 130}, Qt::ControlModifier);
    expectScreenRect(*s, 70, 100, 230, 160);
    EXPECT_DOUBLE_EQ(s->center.x, 150.0);
    // Its mirror would leave the view: the axis stays.
    s->dragEdge(DoublePoint{330, 130}, Qt::ControlModifier);
    expectScreenRect(*s, 70, 100, 230, 160);
    // Plainly from the anchor (the left edge as the hit test found it), held inside the view.
    s->dragEdge(DoublePoint{500, 130}, Qt::NoModifier);
    expectScreenRect(*s, 100, 100, 399, 160);
    s->dragEdge(DoublePoint{40, 130}, Qt::NoModifier);
    expectScreenRect(*s, 40, 100, 100, 160);
}

TEST_F(SelectionTest, MovesStopAtTheBorderWithoutShrinking)
{
    auto s = selectionOver(10, 20, 60, 70); // screen (25, 47)-(125, 147)
    ASSERT_TRUE(s->contains(QPoint(27, 70)));
    ASSERT_EQ(s->grabbedHandle, 1);
    s->dragMove(DoublePoint{-1000, 60});
    expectScreenRect(*s, 0, 37, 100, 137);
    EXPECT_DOUBLE_EQ(s->modelRect.left, -2.5);
    EXPECT_DOUBLE_EQ(s->anchor.x, -1000.0);

    // Keyboard steps in model units; against the border the model size stays.
    auto k = selectionOver(10, 20, 60, 70);
    k->limits = k->viewBounds();
    k->moveBy(-3, 1);
    EXPECT_DOUBLE_EQ(k->modelRect.left, 7.0);
    EXPECT_DOUBLE_EQ(k->modelRect.top, 21.0);
    k->moveBy(-30, 0);
    EXPECT_DOUBLE_EQ(k->screenRect.left, 0.0);
    EXPECT_DOUBLE_EQ(k->modelRect.right - k->modelRect.left, 50.0);
    EXPECT_DOUBLE_EQ(k->modelRect.bottom - k->modelRect.top, 50.0);
}

TEST_F(SelectionTest, DrawsARedOutlineAndGreenHandlesWhenSelected)
{
    TSelection s(QPoint(0, 0), static_cast<TWindow*>(nullptr));
    s.modelRect = DoubleRect{20, 20, 80, 120};
    QImage image(160, 120, QImage::Format_RGB32);
    for (bool selected : {false, true}) {
        s.setSelected(selected);
        image.fill(Qt::white);
        QPainter painter(&image);
        s.draw(&painter);
        EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
        painter.end();
        EXPECT_EQ(image.pixel(60, 20), qRgb(255, 0, 0));
        EXPECT_EQ(image.pixel(70, 50), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(23, 23), selected ? qRgb(0, 255, 0) : qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(70, 83), selected ? qRgb(0, 255, 0) : qRgb(255, 255, 255));
    }
    EXPECT_EQ(s.bounds, QRect(QPoint(20, 20), QPoint(120, 80)));
}

} // namespace
