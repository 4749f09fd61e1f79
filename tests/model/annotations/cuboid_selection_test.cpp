#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <memory>

#include "model/annotations/3d_cuboid_selection.h"
#include "identity_owner.h"

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);

class CuboidSelectionTest : public ::testing::Test
{
protected:
    // A box drawn from the press to the mouse, completed and painted once
    // (which places its handles), seen face-on: front at depth -10, back at 30.
    std::unique_ptr<T3DCuboidSelection> drawnBox(QPoint press, QPoint mouse)
    {
        auto box = std::make_unique<T3DCuboidSelection>(press, &owner);
        box->dragCorner(DoublePoint{double(mouse.x()), double(mouse.y())}, Qt::NoModifier);
        box->creationFinished = true;
        box->setCompleted(true);
        render(*box);
        return box;
    }

    QImage render(T3DCuboidSelection& box)
    {
        QImage image(240, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        box.draw(&painter);
        return image;
    }

    static void expectCorner(const TVolume& v, int i, double x, double y, double z)
    {
        const Vector3 p = v.pointAt(i);
        EXPECT_DOUBLE_EQ(p.x, x) << "corner " << i;
        EXPECT_DOUBLE_EQ(p.y, y) << "corner " << i;
        EXPECT_DOUBLE_EQ(p.z, z) << "corner " << i;
    }

    IdentityOwner owner;
};

TEST_F(CuboidSelectionTest, CreationSpansTheDepthAndFollowsTheMouse)
{
    T3DCuboidSelection box(QPoint(100, 100), &owner);
    EXPECT_EQ(box.typeTag(), kObjectKindSelection);
    EXPECT_EQ(box.grabbedHandle, 6);
    EXPECT_FALSE(box.completed);
    EXPECT_FALSE(box.creationFinished);
    EXPECT_STREQ(box.info->name, "Selection 3D");
    for (int i = 0; i < 8; ++i)
        expectCorner(*box.screenVolume, i, 100, 100, i < 4 ? -10 : 30);

    // Drawn up and to the left: corner 0 stays at the press.
    box.dragCorner(DoublePoint{60, 140}, Qt::NoModifier);
    const double xs[4] = {100, 60, 60, 100}, ys[4] = {100, 100, 140, 140};
    for (int i = 0; i < 8; ++i) {
        expectCorner(*box.screenVolume, i, xs[i % 4], ys[i % 4], i < 4 ? -10 : 30);
        expectCorner(*box.modelVolume, i, xs[i % 4], ys[i % 4], i < 4 ? -10 : 30);
    }

    // Degenerate while corners 0 and 1 are closer than 6 pixels in x and in y.
    box.dragCorner(DoublePoint{105, 300}, Qt::NoModifier);
    EXPECT_TRUE(box.isDegenerate());
    box.dragCorner(DoublePoint{106, 300}, Qt::NoModifier);
    EXPECT_FALSE(box.isDegenerate());
    T3DSelection bare(&owner);
    EXPECT_TRUE(bare.isDegenerate());
    EXPECT_FALSE(bare.containsPixel(QPoint(0, 0), true));
}

TEST_F(CuboidSelectionTest, DrawsRedEdgesAndGreenHandles)
{
    auto box = drawnBox(QPoint(100, 100), QPoint(160, 140));
    const QImage image = render(*box);
    EXPECT_EQ(image.pixel(120, 100), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(130, 120), kWhite);
    EXPECT_EQ(image.pixel(97, 97), qRgb(0, 255, 0)); // corner 0's square
    EXPECT_EQ(image.pixel(133, 97), qRgb(0, 255, 0)); // edge 0's square
    EXPECT_DOUBLE_EQ(box->screenCentre.x, 130.0);
    box->setSelected(false);
    EXPECT_EQ(render(*box).pixel(97, 97), kWhite);
}

TEST_F(CuboidSelectionTest, HitTestArmsCornersEdgesAndMoves)
{
    auto box = drawnBox(QPoint(100, 100), QPoint(160, 140));
    box->setSelected(false);
    const struct {
        DoublePoint press;
        int part, code;
        Vector3 anchor;
    } cases[] = {
        {{100, 100}, 0, 2, {160, 140, -10}},  // corner 0 before corner 4 under it
        {{160, 140}, 2, 6, {100, 100, -10}},  // corner 2
        {{130, 100}, 8, 3, {130, 140, -10}},  // edge 0 midpoint, anchored on edge 2
        {{160, 120}, 9, 5, {100, 120, -10}},  // edge 1
        {{115, 104.9}, -1, 1, {115, 104.9, 0}}, // 4.9 pixels from edge 0: a move
        {{115, 105}, -1, 0, {115, 105, 0}},     // 5 pixels: nothing
        {{130, 120}, -1, 0, {130, 120, 0}},     // deep inside: nothing
    };
    for (const auto& c : cases) {
        const bool hit = box->hitTestHandle(c.press, true);
        EXPECT_EQ(hit, c.code != 0) << c.press.x << "," << c.press.y;
        EXPECT_EQ(box->grabbedPart, c.part) << c.press.x << "," << c.press.y;
        EXPECT_EQ(box->grabbedHandle, c.code) << c.press.x << "," << c.press.y;
        EXPECT_DOUBLE_EQ(box->anchor.x, c.anchor.x);
        EXPECT_DOUBLE_EQ(box->anchor.y, c.anchor.y);
        EXPECT_DOUBLE_EQ(box->anchor.z, c.anchor.z);
        EXPECT_DOUBLE_EQ(box->dragPoint.x, c.press.x);
    }
    EXPECT_TRUE(box->isSelected());

    // Containment in model space, or from a screen point through the owner.
    EXPECT_TRUE(box->contains3D(Vector3(130, 120, 0), false));
    EXPECT_FALSE(box->contains3D(Vector3(130, 120, 40), false));
    EXPECT_TRUE(box->contains3D(Vector3(101, 139, 29), true));
}

TEST_F(CuboidSelectionTest, HandleSquaresTruncateAndInfoTextRounds)
{
    auto box = drawnBox(QPoint(0, 0), QPoint(20, 20));
    box->modelVolume->setPoint(0, Vector3(10.5, 30, 0));
    box->modelVolume->setPoint(3, Vector3(-0.5, 30, 0));
    box->updateScreenVolume();
    box->updateHandles(false);
    EXPECT_EQ(box->handles[0].left, 4);
    EXPECT_EQ(box->handles[0].right, 16);
    EXPECT_EQ(box->handles[3].left, -6);
    EXPECT_EQ(box->handles[3].right, 5);
    box->updateHandles(true);
    EXPECT_EQ(box->handles[0].right, 0);

    auto flat = drawnBox(QPoint(0, 0), QPoint(20, 20));
    const double xs[4] = {0, 10.4, 10.4, 0}, ys[4] = {0, 0, 3.6, 3.6};
    for (int i = 0; i < 8; ++i)
        flat->modelVolume->setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? 0 : 5));
    char text[256];
    flat->getInfoText(text);
    EXPECT_STREQ(text, "Selection: \nW=10 H=4\nRect(T,L,B,R):\n0,0,4,10");
    flat->moveBy(20, 20);
    EXPECT_DOUBLE_EQ(flat->screenVolume->pointAt(2).x, 30.4);
    EXPECT_DOUBLE_EQ(flat->modelVolume->pointAt(5).z, 5.0);
}

TEST_F(CuboidSelectionTest, CornerDragSlidesTheFaceAlongTheDominantEdge)
{
    auto box = drawnBox(QPoint(100, 100), QPoint(160, 140));
    ASSERT_TRUE(box->hitTestHandle(DoublePoint{100, 100}, true));
    box->dragCorner(DoublePoint{110, 100}, Qt::NoModifier); // exactly along edge 0-1
    for (int i : {0, 3, 4, 7})
        EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(i).x, 110.0) << i;
    for (int i : {1, 2, 5, 6})
        EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(i).x, 160.0) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(i).y, i % 4 < 2 ? 100.0 : 140.0) << i;
    EXPECT_DOUBLE_EQ(box->dragPoint.x, 110.0);

    // Equal pulls along both face edges: the earlier neighbour (edge 0-1) wins.
    box->dragCorner(DoublePoint{115, 105}, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).x, 115.0);
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).y, 100.0);
}

TEST_F(CuboidSelectionTest, EdgeDragPutsTheMidpointOnTheMouseLine)
{
    const struct {
        DoublePoint press, mouse;
        double top; // the new y of corners 0, 1, 4, 5
    } cases[] = {
        {{130, 100}, {130, 85}, 85},   // 15 pixels up
        {{130, 103}, {130, 88}, 88},   // pressed 3 below: raised by 12
        {{130, 100}, {145, 100}, 100}, // sideways: nothing
        {{130, 100}, {150, 120}, 120}, // the midpoint goes to the mouse's height
    };
    for (const auto& c : cases) {
        auto box = drawnBox(QPoint(100, 100), QPoint(160, 140));
        ASSERT_TRUE(box->hitTestHandle(c.press, true));
        ASSERT_EQ(box->grabbedPart, 8);
        box->dragEdge(c.mouse, Qt::NoModifier);
        for (int i : {0, 1, 4, 5}) {
            EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(i).y, c.top) << c.mouse.x << "," << c.mouse.y;
            EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(i).z, i < 4 ? -10.0 : 30.0);
        }
        EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(2).y, 140.0);
        // The drag point advances only when something counted.
        EXPECT_DOUBLE_EQ(box->dragPoint.x, c.top == 100 ? c.press.x : c.mouse.x);
    }
}

TEST_F(CuboidSelectionTest, MovesAlongTheDominantVisibleAxis)
{
    owner.zoom = 4.0; // 5 angstrom steps are 20 pixels long
    auto box = drawnBox(QPoint(100, 100), QPoint(160, 140));
    ASSERT_TRUE(box->hitTestHandle(DoublePoint{115, 102}, true));
    ASSERT_EQ(box->grabbedHandle, 1);
    box->dragMove(DoublePoint{135, 110}); // 20 right, 8 down: x dominates
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).x, 30.0);
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).y, 25.0);
    EXPECT_DOUBLE_EQ(box->anchor.x, 135.0);
    EXPECT_DOUBLE_EQ(box->anchor.y, 102.0); // the anchor follows the step, not the mouse
    // Equal projections move along both axes.
    box->dragMove(DoublePoint{145, 112});
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).x, 32.5);
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).y, 27.5);
    // At unit zoom the 5 angstrom images are too short to move along.
    owner.zoom = 1.0;
    box->dragMove(DoublePoint{500, 500});
    EXPECT_DOUBLE_EQ(box->modelVolume->pointAt(0).x, 32.5);

    // With the model x axis seen end-on only y or z can move.
    owner.zoom = 4.0;
    owner.permuted = true;
    T3DCuboidSelection turned(QPoint(100, 100), &owner);
    turned.dragCorner(DoublePoint{160, 140}, Qt::NoModifier);
    turned.setCompleted(true);
    turned.anchor = Vector3(100, 100, 0);
    const Vector3 before = turned.modelVolume->pointAt(0);
    turned.dragMove(DoublePoint{130, 107});
    const Vector3 after = turned.modelVolume->pointAt(0);
    EXPECT_DOUBLE_EQ(after.x, before.x);
    EXPECT_DOUBLE_EQ(after.z, before.z + 7.5); // screen x is model z
    EXPECT_DOUBLE_EQ(after.y, before.y);
}

} // namespace
