/*
 * Tests how a plane keeps its corners, normal and offset consistent, and how the crystal surface
 * variant draws, hit-tests and answers its context menu. The surface tests place corners in
 * fractional units on a flat crystal, so expected pixels can be worked out by hand. They then
 * either render into a small black image and read single pixels, or pass screen points to the
 * plane. Menu tests must schedule the menu choice and queue any dialog answer before calling
 * contextMenu.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "model/crystal/crystal_object.h"
#include "model/nano/plane.h"
#include "scripted_user_interaction.h"

namespace {

std::vector<Vector3> cornersOf(TPlane& plane)
{
    std::vector<Vector3> out;
    for (int i = 0; i < plane.cornerCount(); ++i)
        out.push_back(*plane.cornerAt(i));
    return out;
}

// Order matters here: the same corners in another sequence fail. The size assertion leaves only
// this helper, so the calling test carries on after a mismatch.
void expectCorners(TPlane& plane, const std::vector<Vector3>& expected)
{
    const std::vector<Vector3> actual = cornersOf(plane);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_TRUE(actual[i] == expected[i]) << i;
}

// A crystal object seen straight along z at 100 pixels per fractional unit:
// (x, y, z) is drawn at (100 x, 200 - 100 y) with depth 100 z + depthOffset.
struct FlatCrystal {
    explicit FlatCrystal(double depthOffset = 0.0)
    {
        crystal.zoom = 100.0f;
        crystal.viewHeight = 200;
        crystal.screenOffset = Vector4(0, 0, depthOffset, 0);
    }
    TCrystalObject crystal;
};

QImage render(TObject& object)
{
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    object.draw(&painter);
    painter.end();
    return image;
}

// Chooses the entry with the given text in the next popup menu.
void chooseMenuEntry(const QString& text)
{
    // The zero timer fires once an event loop runs, which here is the popup menu's own loop, so
    // this must be called before the menu opens. The text is captured by value because the lambda
    // outlives this call.
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == text) {
                // Return triggers whichever entry is active, so the wanted one is made active
                // first.
                menu->setActiveAction(action);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
                return;
            }
        // Close before failing: FAIL returns from the lambda at once, and a menu left open would
        // keep the test waiting.
        menu->close();
        FAIL() << "no menu entry " << text.toStdString();
    });
}

} // namespace

TEST(Plane, ConstructionAndCopies)
{
    PlaneEquation e = planeFromNormal(0, 0, 2);
    TPlane fromEquation(e);
    EXPECT_TRUE(fromEquation.equationValid);
    EXPECT_EQ(fromEquation.opacity, 1.0f);
    EXPECT_EQ(fromEquation.d, -0.5);
    EXPECT_EQ(TPlane().color, kRedColor);
    EXPECT_FALSE(TPlane().equationValid);

    TPlane source(e);
    // These corners lie at z = 0.5, which satisfies z + d = 0 for the d of -0.5 expected above.
    for (const Vector3& c : {Vector3(0, 0, 0.5), Vector3(1, 0, 0.5), Vector3(1, 1, 0.5), Vector3(0, 1, 0.5)})
        source.addCorner(c);
    source.color = kCyanColor;
    source.opacity = 0.25f;
    // Set to true so that the false expected in the copy shows the flag is reset, not carried
    // over.
    source.visible = true;
    TPlane copy(source);
    expectCorners(copy, cornersOf(source));
    EXPECT_NE(copy.cornerAt(0), source.cornerAt(0));
    EXPECT_EQ(copy.color, kCyanColor);
    EXPECT_EQ(copy.opacity, 0.25f);
    EXPECT_EQ(copy.normal, source.normal);
    EXPECT_EQ(copy.pointOnPlane, source.pointOnPlane);
    EXPECT_EQ(copy.d, -0.5);
    EXPECT_FALSE(copy.equationValid);
    EXPECT_FALSE(copy.visible);
    EXPECT_EQ(copy.kind, kObjectKindPlane);
}

TEST(Plane, CornerOrderAndEquation)
{
    TPlane square;
    for (const Vector3& c : {Vector3(2, 3, 5), Vector3(0, 1, 5), Vector3(2, 1, 5), Vector3(0, 3, 5)})
        square.addCorner(c);
    square.normal = Vector4(0, 0, 1, 0);
    // Seen from +z about the centroid (1, 2, 5), the sorted corners run counterclockwise at 45,
    // 135, 225 and 315 degrees, starting with the first one added. Sorting also fills in
    // pointOnPlane and d, but leaves equationValid false until computeEquation runs.
    square.sortCorners();
    expectCorners(square, {{2, 3, 5}, {0, 3, 5}, {0, 1, 5}, {2, 1, 5}});
    EXPECT_TRUE(square.pointOnPlane == Vector3(0, 0, 5));
    EXPECT_EQ(square.d, -5);
    EXPECT_FALSE(square.equationValid);

    square.computeEquation();
    EXPECT_TRUE(square.equationValid);
    EXPECT_TRUE(Vector3(square.normal.x, square.normal.y, square.normal.z) == Vector3(0, 0, 1));

    TPlane face;
    for (const Vector3& c : {Vector3(1, 1, 3), Vector3(-1, -1, 3), Vector3(1, -1, 3), Vector3(-1, 1, 3)})
        face.addCorner(c);
    // The given direction has length 2 and points towards the origin from z = 3. The stored normal
    // is scaled to unit length and flipped to point away from it, giving d = -3.
    face.setNormalAndOrderCorners(Vector4(0, 0, -2, 0));
    EXPECT_TRUE(face.pointOnPlane == Vector3(0, 0, 3));
    EXPECT_EQ(face.normal, Vector4(0, 0, 1, 0));
    EXPECT_EQ(face.d, -3);
    // Ordered about the given (downward) direction.
    expectCorners(face, {{1, 1, 3}, {1, -1, 3}, {-1, -1, 3}, {-1, 1, 3}});

    // Fewer than three corners: nothing is computed or reordered.
    TPlane two;
    two.addCorner(Vector3(1, 0, 0));
    two.addCorner(Vector3(0, 1, 0));
    two.normal = Vector4(0, 0, 1, 0);
    two.computeEquation();
    two.sortCorners();
    EXPECT_FALSE(two.equationValid);
    expectCorners(two, {{1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(two.d, 0);
}

TEST(CrystalSurfacePlane, DrawingWhilePlacedAndWhenBehind)
{
    FlatCrystal flat;
    TCrystalSurfacePlane plane(&flat.crystal, Vector3(0.2, 0.2, 0));
    EXPECT_EQ(plane.opacity, 0.5f);
    EXPECT_EQ(plane.kind, kObjectKindCrystalSurfacePlane);
    plane.color = kBlueColor;

    // Two corners: crosses and the connecting line, no polygon yet.
    plane.addCorner(Vector3(0.6, 0.2, 0));
    QImage image = render(plane);
    // The corner (0.2, 0.2, 0) lands at (20, 180); sampling 3 pixels below it keeps clear of the
    // connecting line.
    EXPECT_EQ(image.pixelColor(20, 183), QColor(0, 255, 0)); // the first corner's cross
    EXPECT_EQ(image.pixelColor(45, 181), QColor(255, 0, 0)); // the line between the corners
    plane.drawGL();                                          // needs three corners: draws nothing

    // Four corners, closed: a translucent blue square.
    plane.addCorner(Vector3(0.6, 0.6, 0));
    plane.addCorner(Vector3(0.2, 0.6, 0));
    plane.completed = true;
    image = render(plane);
    const QColor inside = image.pixelColor(40, 160);
    EXPECT_EQ(inside.red(), 0);
    // Half opacity over black gives 255 * 0.5 = 127.5, hence the tolerance for rounding.
    EXPECT_NEAR(inside.blue(), 128, 2);
    EXPECT_EQ(image.pixelColor(20, 183), QColor(0, 0, 0)); // no crosses once completed

    // An offset of -1 moves the z = 0 corners to depth -1, so the pixel that was blue must stay
    // black.
    FlatCrystal behind(-1.0);
    plane.owner = &behind.crystal;
    image = render(plane);
    EXPECT_EQ(image.pixelColor(40, 160), QColor(0, 0, 0));
}

TEST(CrystalSurfacePlane, HitTest)
{
    // The square (20..60, 140..180) on the screen, centroid (40, 160).
    FlatCrystal flat;
    TCrystalSurfacePlane plane(&flat.crystal, Vector3(0.2, 0.2, 0));
    for (const Vector3& c : {Vector3(0.6, 0.2, 0), Vector3(0.6, 0.6, 0), Vector3(0.2, 0.6, 0)})
        plane.addCorner(c);
    // Being inside the square is not enough: a hit needs a point near the centroid or near an
    // edge. The cases put the centroid limit between 7 and 9 pixels and the edge limit between 4
    // and 6.
    struct Case {
        QPoint point;
        bool hit;
    } cases[] = {
        {{47, 160}, true},  // 7 pixels from the centroid
        {{40, 169}, false}, // 9 from the centroid, 11 from the nearest edge
        {{16, 160}, true},  // 4 from the closing edge (last corner to first)
        {{64, 150}, true},  // 4 from an inner edge
        {{66, 150}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plane.contains(c.point), c.hit) << c.point.x() << "," << c.point.y();
}

TEST(CrystalSurfacePlane, ContextMenuChangesOpacityAndColour)
{
    FlatCrystal flat;
    TCrystalSurfacePlane plane(&flat.crystal, Vector3(0.2, 0.2, 0));
    for (const Vector3& c : {Vector3(0.6, 0.2, 0), Vector3(0.6, 0.6, 0), Vector3(0.2, 0.6, 0)})
        plane.addCorner(c);

    QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(150, 20), QPoint(150, 20));
    // No menu choice is scheduled here, so a miss has to return before any popup opens.
    EXPECT_FALSE(plane.contextMenu(&outside));
    EXPECT_TRUE(scriptedUi().calls.empty());

    QContextMenuEvent inside(QContextMenuEvent::Mouse, QPoint(40, 160), QPoint(40, 160));
    plane.setSelected(true);
    // The answer is a percentage: 30 becomes an opacity of 0.3.
    scriptedUi().queueAnswer(30);
    chooseMenuEntry("Set Plane Transparency...");
    EXPECT_TRUE(plane.contextMenu(&inside));
    EXPECT_FLOAT_EQ(plane.opacity, 0.3f);
    EXPECT_FALSE(plane.selected);
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_EQ(scriptedUi().calls[0].title, "Plane Opacity");
    EXPECT_EQ(scriptedUi().calls[0].text, "Enter Opacity of plane in % (0-100):");

    scriptedUi().queueAnswer(QColor(0, 255, 0));
    chooseMenuEntry("Set Plane Color...");
    EXPECT_TRUE(plane.contextMenu(&inside));
    EXPECT_EQ(plane.color, kGreenColor);

    // Cancelled: nothing changes.
    chooseMenuEntry("Set Plane Color...");
    // No answer was queued for this run, so the green set by the previous run has to survive.
    EXPECT_TRUE(plane.contextMenu(&inside));
    EXPECT_EQ(plane.color, kGreenColor);
}
