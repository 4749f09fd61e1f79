/*
 * Tests how TObject keeps its name record and bounds, passes events to hooks, and converts
 * coordinates through the owner it is placed in. FakeOwner supplies only a zoom, an origin and a
 * parent, so the conversions that run are the ones TObjectOwner inherits to it, where screen =
 * model * zoom + origin. An object asks its drawing area first, then its window, and with neither
 * falls back on its own scale. Much of the checking is about rounding, which differs by coordinate
 * type and direction, so the inputs are chosen to land on halves and thirds.
 */
#include <gtest/gtest.h>

#include "core/object.h"

#include <QRect>
#include <memory>
#include <string>

namespace {

// A view with a plain zoom and origin that counts repaint requests.
class FakeOwner : public TObjectOwner
{
public:
    // The parent is borrowed, so it must outlive this owner; without one, a drawing area serves as
    // its own window.
    explicit FakeOwner(double zoom = 1.0, double ox = 0.0, double oy = 0.0, TObjectOwner* parent = nullptr)
        : zoom(zoom), ox(ox), oy(oy), parent(parent)
    {
    }
    QWidget* ownerWidget() override { return nullptr; }
    TObjectOwner* parentOwner() override { return parent; }
    double viewScale() const override { return zoom; }
    double viewOriginX() const override { return ox; }
    double viewOriginY() const override { return oy; }
    void repaintView() override { ++viewRepaints; }
    void repaintWindow() override { ++windowRepaints; }

    double zoom, ox, oy;
    TObjectOwner* parent;
    int viewRepaints = 0;
    int windowRepaints = 0;
};

// Lives at namespace scope because the logger lambda captures nothing and can only reach a global.
std::string gLogged;

} // namespace

// The order matters to the value: 't', 'o', 'b', 'j' are 0x74, 0x6F, 0x62, 0x6A and give
// 0x746F626A.
TEST(ObjectKind, CodesHoldTheFourCharactersFirstInTheHighByte)
{
    const struct {
        ObjectKind kind;
        std::uint32_t value;
    } cases[] = {
        {kObjectKindObject, 0x746F626A},      // tobj
        {kObjectKindCrystal, 0x63727973},     // crys
        {kObjectKindStackImage, 0x73746B49},  // stkI
        {kObjectKindGraphRuler, 0x52756C52},  // RulR
        {kObjectKindLineConnect, 0x4C6E436E}, // LnCn
        {kObjectKindCoordinationShape, 0x53485045}, // SHPE
        {kObjectKind3DEllipsoidSelection, 0x65736C33}, // esl3
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(c.kind), c.value) << fourCharCodeText(c.kind).toStdString();
}

TEST(Object, DefaultsAndInfo)
{
    TObject object;
    EXPECT_EQ(object.typeTag(), fourCharCode("tobj"));
    EXPECT_TRUE(object.rect()->isNull());
    EXPECT_TRUE(object.isOwnedByList());
    // Filled beforehand, so the empty result shows that getInfoText writes a terminator even for
    // an object without a name.
    char text[256] = "garbage";
    object.getInfoText(text);
    EXPECT_STREQ(text, "");

    // A replaced name record is freed, the new one points back at the object.
    object.setName("first");
    TObjectInfo* info = object.setName("second");
    EXPECT_EQ(info->object, &object);
    object.getInfoText(text);
    EXPECT_STREQ(text, "second");

    setInfoLineLogger([](const char* line) { gLogged = line; });
    object.logInfo();
    // The logger is set for the whole program, so it is taken out again before other tests log.
    setInfoLineLogger(nullptr);
    EXPECT_EQ(gLogged, "second");

    // Over-long names are cut to 255 characters.
    const std::string longName(300, 'x');
    object.setName(longName.c_str());
    // With its terminator such a name fills 256 bytes, exactly the size of the text buffer above.
    EXPECT_EQ(std::string(object.info->name).size(), 255u);
    EXPECT_STREQ(TObjectInfo(nullptr).name, "");
}

TEST(Object, GeometryDefaults)
{
    TObject object;
    // QRect takes a width and a height and its right is left + width - 1, so these edges are 20
    // and 10.
    object.setRect(QRect(0, 0, 21, 11));
    EXPECT_TRUE(object.contains(QPoint(20, 10))); // right and bottom edges are inside
    EXPECT_FALSE(object.contains(QPoint(21, 10)));

    // Half of each size goes to either side of the centre (10, 5): x from 5 to 15, y from 2 to 8.
    // Counted with both edges, that is 11 by 7.
    object.resizeAboutCenter(10, 6);
    EXPECT_EQ(object.bounds.topLeft(), QPoint(5, 2));
    EXPECT_EQ(object.bounds.bottomRight(), QPoint(15, 8));

    object.moveTo(10, 20); // vertical coordinate first
    EXPECT_EQ(object.bounds.topLeft(), QPoint(20, 10));
    // Unlike moveTo, this takes the horizontal step first: (20, 10) becomes (15, 13).
    object.moveBy(-5, 3);
    EXPECT_EQ(object.bounds.topLeft(), QPoint(15, 13));
    EXPECT_EQ(object.bounds.size(), QSize(11, 7));
    object.moveCenterTo(100, 50);
    EXPECT_EQ(object.bounds.center(), QPoint(100, 50));

    object.setRect(0, 0, 10, 10);
    EXPECT_FALSE(object.intersects(IntRect{5, 5, 5, 8}));  // zero width: empty
    EXPECT_TRUE(object.intersects(IntRect{5, 5, 6, 8}));
    EXPECT_FALSE(object.intersects(IntRect{11, 0, 20, 5}));
}

TEST(Object, ConversionsWithoutOwnerUseTheOwnScale)
{
    TObject object;
    object.setScale(2.0);
    EXPECT_EQ(object.modelToScreenX(3), 6);
    EXPECT_EQ(object.screenToModelX(5), 3); // 2.5 rounds away from zero
    EXPECT_EQ(object.screenToModelX(-5), -3);
    EXPECT_DOUBLE_EQ(object.screenToModelY(5.0), 2.5);
    EXPECT_DOUBLE_EQ(object.viewScale(), 2.0);

    // The point form needs an owner: without one it leaves the point alone, although the single
    // coordinates above were divided by the scale.
    QPoint p(7, 9);
    object.screenToModel(p);
    EXPECT_EQ(p, QPoint(7, 9));
    Vector3 out;
    EXPECT_EQ(object.projectPoint3D(out, Vector3(1, 2, 3)), Vector3(1, 2, 3));
}

TEST(Object, ConversionsGoToTheDrawingAreaBeforeTheWindow)
{
    // The two zooms differ, so viewScale tells which owner answered.
    FakeOwner window(4.0), area(1.0, 0.5, -0.5);
    TObject object;
    object.setWindow(&window);
    EXPECT_EQ(object.drawingArea, &window); // a window alone also converts
    EXPECT_DOUBLE_EQ(object.viewScale(), 4.0);

    object.setDrawingArea(&area);
    // setWindow fills in the drawing area only when there is none, so the order of the two setters
    // does not lose the area.
    object.setWindow(&window); // keeps the drawing area
    EXPECT_EQ(object.drawingArea, &area);
    EXPECT_DOUBLE_EQ(object.viewScale(), 1.0);

    // The default family: halves go away from zero.
    QPoint p(2, 2), q(-3, -3);
    // With the origin added, p is (2.5, 1.5) and q is (-2.5, -3.5) before rounding.
    object.modelToScreen(p);
    object.modelToScreen(q);
    EXPECT_EQ(p, QPoint(3, 2));
    EXPECT_EQ(q, QPoint(-3, -4));

    // Repaints go to the drawing area; with only a window, to the window.
    object.update();
    EXPECT_EQ(area.viewRepaints, 1);
    // Cleared directly, because setWindow had filled the window in and the area must be absent for
    // the fallback. A count of 1 below also shows that the first update did not reach the window.
    object.drawingArea = nullptr;
    object.update();
    EXPECT_EQ(window.windowRepaints, 1);
}

TEST(Object, DefaultConversionFamilyRoundsPerType)
{
    FakeOwner owner(1.5);
    QRect r(3, 3, 4, 4); // right and bottom 6
    owner.modelToScreen(r);
    EXPECT_EQ(r.left(), 4); // 4.5 truncated
    EXPECT_EQ(r.right(), 9);

    DoublePoint dp{1.0, 1.0};
    owner.modelToScreen(dp);
    EXPECT_DOUBLE_EQ(dp.x, 2.0); // 1.5 rounded, kept as a double
    owner.screenToModel(dp);
    EXPECT_DOUBLE_EQ(dp.x, 2.0 / 1.5); // not rounded on the way back

    // Holds doubles like DoublePoint, but is rounded on the way back to the model too.
    RoundedPoint rp{2.0, 0.0};
    owner.screenToModel(rp);
    EXPECT_DOUBLE_EQ(rp.x, 1.0); // 1.333 rounded

    // Rounds where QRect truncates: the left edge 1.5 becomes 2, and 4.5 becomes 5 instead of 4.
    IntRect ir{1, 1, 3, 3};
    owner.modelToScreen(ir);
    EXPECT_EQ(ir.left, 2);
    EXPECT_EQ(ir.right, 5); // 4.5 away from zero
}

// The Qt forms through both directions, with x and y maps that differ (an
// origin only in y) so a swapped axis shows.
TEST(Object, DefaultConversionFamilyQtFormsRoundAsTheirTypes)
{
    FakeOwner owner(1.5, 0.0, 10.0);

    QPointF pf(1.0, 1.0);
    owner.modelToScreen(pf);
    EXPECT_EQ(pf, QPointF(2.0, 12.0)); // 1.5 and 11.5 rounded away from zero
    // y takes the origin off before dividing, (12 - 10) / 1.5, which is why both axes end at the
    // same value.
    owner.screenToModel(pf);
    EXPECT_DOUBLE_EQ(pf.x(), 2.0 / 1.5); // not rounded on the way back
    EXPECT_DOUBLE_EQ(pf.y(), 2.0 / 1.5);

    QPoint pi(1, 1);
    owner.modelToScreen(pi);
    EXPECT_EQ(pi, QPoint(2, 12));
    owner.screenToModel(pi);
    EXPECT_EQ(pi, QPoint(1, 1)); // 1.33 rounded

    // Unlike QPointF, a QRectF keeps its fractions on the way to the screen as well.
    QRectF rf(QPointF(1.0, 1.0), QPointF(3.0, 3.0));
    owner.modelToScreen(rf);
    EXPECT_DOUBLE_EQ(rf.left(), 1.5);
    EXPECT_DOUBLE_EQ(rf.top(), 11.5);
    EXPECT_DOUBLE_EQ(rf.right(), 4.5);
    EXPECT_DOUBLE_EQ(rf.bottom(), 14.5);

    // The edges are converted, not the width: right is 7 / 1.5 and bottom (17 - 10) / 1.5, both
    // 4.67. Rounding would have given 5.
    QRect r(4, 14, 4, 4); // right 7, bottom 17
    owner.screenToModel(r);
    EXPECT_EQ(r, QRect(QPoint(2, 2), QPoint(4, 4))); // 2.67 and 4.67 truncated

    // Each edge divides out whole, for example top (13 - 10) / 1.5 = 2.
    DoubleRect dr;
    dr.left = 3.0;
    dr.top = 13.0;
    dr.right = 6.0;
    dr.bottom = 16.0;
    owner.screenToModel(dr);
    EXPECT_DOUBLE_EQ(dr.left, 2.0);
    EXPECT_DOUBLE_EQ(dr.top, 2.0);
    EXPECT_DOUBLE_EQ(dr.right, 4.0);
    EXPECT_DOUBLE_EQ(dr.bottom, 4.0);
}

TEST(Object, DrawingAreaWithoutWindowProvidesOne)
{
    FakeOwner window;
    // The object takes its window from the area's parent when there is one, as for the first of
    // these, and otherwise uses the area itself.
    FakeOwner enclosed(1.0, 0, 0, &window), loose;

    TObject a;
    a.setDrawingArea(&enclosed);
    EXPECT_EQ(a.window, &window);

    TObject b;
    b.setDrawingArea(&loose);
    EXPECT_EQ(b.window, &loose);

    TObject c;
    c.setWindow(&window);
    c.setDrawingArea(&loose); // the window stays
    EXPECT_EQ(c.window, &window);
    EXPECT_EQ(c.drawingArea, &loose);
}

TEST(Object, EachEventCallsOnlyItsOwnHook)
{
    TObject object;
    EXPECT_FALSE(object.mousePress(nullptr, 0));
    // The hook's answer becomes the result of the event, and an event without a hook answers
    // false. Null events will do here because the hooks look only at their last argument.
    object.mousePressHook = [](TObject*, QMouseEvent*, int tool) { return tool == 4; };
    EXPECT_TRUE(object.mousePress(nullptr, 4));
    EXPECT_FALSE(object.mouseMove(nullptr, 4));
    EXPECT_FALSE(object.mouseRelease(nullptr, 4));
    object.keyHook = [](TObject*, QKeyEvent*, bool shift) { return shift; };
    EXPECT_TRUE(object.keyPress(nullptr, true));
    EXPECT_FALSE(object.contextMenu(nullptr));
}

TEST(Object, CopyHasItsOwnInfoAndNoPlacementOrHooks)
{
    FakeOwner window;
    TObject original(&window);
    original.setName("original");
    original.setRect(QRect(1, 2, 3, 4));
    original.setScale(3.0);
    original.kind = kObjectKindLine;
    original.setSelected(true);
    original.keyHook = [](TObject*, QKeyEvent*, bool) { return true; };

    // clone hands over ownership of the new object, so the unique_ptr frees it.
    std::unique_ptr<TObject> copy(original.clone());
    EXPECT_EQ(copy->bounds, original.bounds);
    EXPECT_EQ(copy->typeTag(), kObjectKindLine);
    EXPECT_DOUBLE_EQ(copy->scale, 3.0);
    EXPECT_FALSE(copy->isSelected());
    EXPECT_EQ(copy->window, nullptr);
    EXPECT_EQ(copy->keyHook, nullptr);
    // A shared record would let the renaming below change the original's name too.
    ASSERT_NE(copy->info, original.info);
    EXPECT_STREQ(copy->info->name, "original");

    copy->setName("renamed");
    EXPECT_STREQ(original.info->name, "original");
}
