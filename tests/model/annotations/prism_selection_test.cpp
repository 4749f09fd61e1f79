#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <initializer_list>
#include <memory>

#include "model/annotations/3d_polygon_selection.h"
#include "identity_owner.h"

namespace {

void expectPoint(const Vector3& p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

class PrismSelectionTest : public ::testing::Test
{
protected:
    // A prism over the vertices, closed by a click on the first one.
    std::unique_ptr<T3DPolygonSelection> prism(std::initializer_list<QPoint> vertices)
    {
        auto it = vertices.begin();
        auto p = std::make_unique<T3DPolygonSelection>(*it, &owner);
        for (++it; it != vertices.end(); ++it)
            p->addVertex(*it);
        p->addVertex(*vertices.begin());
        return p;
    }

    std::unique_ptr<T3DPolygonSelection> square()
    {
        return prism({QPoint(0, 0), QPoint(100, 0), QPoint(100, 100), QPoint(0, 100)});
    }

    IdentityOwner owner{-20.0f, 20.0f};
};

TEST_F(PrismSelectionTest, ClicksBuildPairsAndCloseNearTheFirstVertex)
{
    IdentityOwner slab(-10.0f, 30.0f);
    T3DPolygonSelection p(QPoint(0, 0), &slab);
    EXPECT_EQ(p.typeTag(), kObjectKind3DPolygonSelection);
    p.addVertex(QPoint(100, 0));
    p.addVertex(QPoint(0, 100));
    EXPECT_EQ(p.screenVolume->count(), 6);
    expectPoint(p.screenVolume->pointAt(1), 0, 0, 30);
    expectPoint(p.screenVolume->pointAt(3), 100, 0, 32); // later backs lie 2 deeper
    p.addVertex(QPoint(3, 4));
    ASSERT_TRUE(p.completed);
    EXPECT_TRUE(p.isSelected());
    ASSERT_EQ(p.modelVolume->count(), 6);
    expectPoint(p.modelVolume->pointAt(0), 0, 0, -10);
    expectPoint(p.modelVolume->pointAt(1), 100, 0, -10);
    expectPoint(p.modelVolume->pointAt(2), 0, 100, -10);
    expectPoint(p.modelVolume->pointAt(3), 0, 0, 30);
    expectPoint(p.modelVolume->pointAt(5), 0, 100, 32);
    // Completed: clicks and a second completion change nothing.
    p.addVertex(QPoint(300, 300));
    p.setCompleted(true);
    EXPECT_EQ(p.modelVolume->count(), 6);
    expectPoint(p.modelVolume->pointAt(1), 100, 0, -10);

    // Squared distance 29 closes, 32 adds a pair.
    T3DPolygonSelection near(QPoint(0, 0), &slab);
    near.addVertex(QPoint(5, 2));
    EXPECT_TRUE(near.completed);
    T3DPolygonSelection far(QPoint(0, 0), &slab);
    far.addVertex(QPoint(4, 4));
    EXPECT_FALSE(far.completed);
    EXPECT_EQ(far.screenVolume->count(), 4);
    EXPECT_FALSE(far.isDegenerate());
}

TEST_F(PrismSelectionTest, RingNeighboursAndPartners)
{
    auto p = square();
    const struct {
        int vertex, previous, next, partner;
    } cases[] = {{0, 3, 1, 4}, {7, 6, 4, 3}, {2, 1, 3, 6}, {4, 7, 5, 0}};
    for (const auto& c : cases) {
        int previous = -1, next = -1, partner = -1;
        p->ringNeighbours(c.vertex, previous, next, partner);
        EXPECT_EQ(previous, c.previous) << c.vertex;
        EXPECT_EQ(next, c.next) << c.vertex;
        EXPECT_EQ(partner, c.partner) << c.vertex;
    }
}

TEST_F(PrismSelectionTest, ContainmentByAxisReachAndCrossings)
{
    auto p = square();
    auto l = prism({QPoint(0, 0), QPoint(100, 0), QPoint(100, 40), QPoint(40, 40), QPoint(40, 100), QPoint(0, 100)});
    const struct {
        T3DPolygonSelection* prism;
        Vector3 point;
        bool inside;
    } cases[] = {
        {p.get(), {50, 50, 0}, true},    {p.get(), {10, 90, -19}, true}, {p.get(), {50, 50, 25}, false},
        {p.get(), {150, 50, 0}, false},  {p.get(), {-1, 50, 0}, false},  {l.get(), {20, 20, 0}, true},
        {l.get(), {70, 70, 0}, false},   {l.get(), {80, 20, 0}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.prism->contains3D(c.point, false), c.inside)
            << c.point.x << "," << c.point.y << "," << c.point.z;
}

TEST_F(PrismSelectionTest, HitTestInsertionAndDeletion)
{
    // Alt+press 2 pixels from the middle of a front edge adds a pair there.
    auto p = square();
    p->insertVertexAt(QPoint(50, 2));
    ASSERT_EQ(p->screenVolume->count(), 10);
    EXPECT_EQ(p->grabbedHandle, 1);
    expectPoint(p->screenVolume->pointAt(1), 50, 0, -20);
    expectPoint(p->screenVolume->pointAt(2), 100, 0, -20);
    expectPoint(p->screenVolume->pointAt(6), 50, 0, 20);
    expectPoint(p->screenVolume->pointAt(7), 100, 0, 22);
    expectPoint(p->modelVolume->pointAt(6), 50, 0, 20);
    p->insertVertexAt(QPoint(300, 300)); // on no edge
    EXPECT_EQ(p->screenVolume->count(), 10);

    // Overlapping squares: a press grabs the later point, a delete takes the
    // earlier vertex with its partner.
    auto close = prism({QPoint(0, 0), QPoint(8, 0), QPoint(50, 60)});
    close->setSelected(false);
    ASSERT_TRUE(close->hitTestHandle(DoublePoint{4, 0}, true));
    EXPECT_EQ(close->grabbedVertex, 4);
    EXPECT_EQ(close->grabbedHandle, 2);
    EXPECT_TRUE(close->isSelected());
    close->deleteVertexAt(QPoint(4, 0));
    ASSERT_EQ(close->screenVolume->count(), 4);
    expectPoint(close->screenVolume->pointAt(0), 8, 0, -20);
    expectPoint(close->screenVolume->pointAt(2), 8, 0, 22);

    // An edge press arms a move anchored on the edge.
    ASSERT_TRUE(close->hitTestHandle(DoublePoint{29, 32}, true));
    EXPECT_EQ(close->grabbedHandle, 1);

    // Reduced to no vertices it contains nothing.
    close->deleteVertexAt(QPoint(8, 0));
    close->deleteVertexAt(QPoint(50, 60));
    EXPECT_EQ(close->modelVolume->count(), 0);
    EXPECT_TRUE(close->isDegenerate());
    EXPECT_FALSE(close->contains3D(Vector3(8, 0, 0), false));
    EXPECT_FALSE(close->hitTestHandle(DoublePoint{8, 0}, true));
}

TEST_F(PrismSelectionTest, VertexDragsJumpOrSlideTheRing)
{
    // Seen face-on, an in-plane drag puts the vertex under the mouse with its partner.
    auto p = square();
    ASSERT_TRUE(p->hitTestHandle(DoublePoint{100, 100}, true));
    ASSERT_EQ(p->grabbedVertex, 6); // the back vertex, tested after the front one
    p->dragCorner(DoublePoint{120, 110}, Qt::NoModifier);
    expectPoint(p->modelVolume->pointAt(6), 120, 110, 22);
    expectPoint(p->modelVolume->pointAt(2), 120, 110, -20);

    // Turned so that depth runs along screen x: a drag along the side edges
    // slides the whole front ring and leaves the back ring.
    auto turned = square();
    owner.permuted = true;
    turned->updateScreenVolume();
    ASSERT_TRUE(turned->hitTestHandle(DoublePoint{-20, 0}, true));
    ASSERT_EQ(turned->grabbedVertex, 1); // vertices 0 and 1 overlap on screen
    turned->dragCorner(DoublePoint{-10, 0}, Qt::NoModifier);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(turned->modelVolume->pointAt(i).z, -10.0, 1e-9) << i;
    EXPECT_NEAR(turned->modelVolume->pointAt(5).z, 22.0, 1e-9);

    // Nothing grabbed: nothing moves.
    turned->grabbedVertex = -1;
    turned->dragCorner(DoublePoint{30, 0}, Qt::NoModifier);
    EXPECT_NEAR(turned->modelVolume->pointAt(0).z, -10.0, 1e-9);
}

TEST_F(PrismSelectionTest, DrawsTheOpenPolylineWhileBuilt)
{
    T3DPolygonSelection p(QPoint(10, 10), &owner);
    p.addVertex(QPoint(100, 10));
    p.addVertex(QPoint(100, 100));
    p.setSelected(true);
    QImage image(160, 160, QImage::Format_RGB32);
    const auto render = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        p.draw(&painter);
    };
    render();
    EXPECT_EQ(image.pixel(55, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(55, 55), qRgb(255, 255, 255)); // no closing line yet
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 255, 0));
    p.setCompleted(true);
    render();
    EXPECT_EQ(image.pixel(55, 55), qRgb(255, 0, 0));
}

} // namespace
