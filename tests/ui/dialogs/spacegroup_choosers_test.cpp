/*
 * Follows a space-group choice from the mouse to the caller. The clickable map turns a pixel into
 * a cell index, the chooser turns that index, or a typed number, into a group of its own crystal
 * system, and the runner writes the accepted group and second-setting box through the caller's
 * pointers. Answers to the modal chooser are lambdas queued in scriptedUi(), so they must be
 * queued before the runner is called; with an empty queue the chooser ends as cancelled.
 */
#include "dialog_test_support.h"

#include <QCheckBox>
#include <QImage>
#include <QPixmap>

#include "ui/dialogs/clickable_map.h"
#include "ui/dialogs/spacegroup_dialogs.h"

using SpaceGroupChooserTest = DialogTest;

TEST_F(SpaceGroupChooserTest, MapHitTestTruncatesTowardZeroAndIgnoresTheRestOfTheWidget)
{
    TClickableMap map;
    map.originX = 6;
    map.originY = 6;
    map.columnCount = 5;
    map.rowCount = 6;
    // Cells are 57 by 23 pixels. From the origin at 6, x = 62 gives 56 / 57 = 0, x = 63 gives 1,
    // and x = 291 gives 285 / 57 = 5, one column too far, hence -1. At (0, 0) the offset of -6
    // divides to 0, so the margin counts as the first cell. y = 144 gives 138 / 23 = 6, past the
    // last row.
    const struct {
        QPoint point;
        int index;
    } cases[] = {{{6, 6}, 0},   {{62, 6}, 0},    {{63, 6}, 1},
                 {{291, 6}, -1}, {{0, 0}, 0},     {{10, 144}, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(map.cellIndexAt(c.point), c.index) << c.point.x() << "," << c.point.y();

    // Any button reports the cell.
    int reported = -2;
    QObject::connect(&map, &TClickableMap::clicked, [&](int index) { reported = index; });
    // Column 57 / 57 = 1 and row 24 / 23 = 1 give 1 * 5 + 1 = 6. The starting value -2 is neither
    // a cell nor the -1 of a miss, so a signal that never arrives is noticed.
    pressAt(&map, QPoint(63, 30), Qt::RightButton);
    EXPECT_EQ(reported, 6);
}

TEST_F(SpaceGroupChooserTest, OutlineIsDrawnOnlyForACellWithAnEntry)
{
    // The hexagonal form counts from group 168, so 194 has index 26, which is row 5, column 1 in
    // rows of five cells.
    THexagonalSpacegroupDialog chooser(194, nullptr);
    auto* map = child<TClickableMap>(&chooser, "mapLabel");
    EXPECT_EQ(map->selectedIndex, 26);
    // Row 5, column 1: the outline's left edge runs through x = 63.
    const QPoint onOutline(6 + 57 + 1, 6 + 5 * 23 + 11);
    EXPECT_EQ(map->grab().toImage().pixelColor(onOutline), QColor(Qt::darkBlue));

    map->selectedIndex = map->cellCount; // the empty cell after the last group
    EXPECT_NE(map->grab().toImage().pixelColor(onOutline), QColor(Qt::darkBlue));
}

TEST_F(SpaceGroupChooserTest, ClicksAndTypedNumbersChooseOnlyGroupsOfTheSystem)
{
    THexagonalSpacegroupDialog hexagonal(194, nullptr);
    auto* hexMap = child<TClickableMap>(&hexagonal, "mapLabel");
    // The point (125, 126) lies in row 5, column 2, where index 27 would mean group 195, already
    // cubic; the choice must stay at 194.
    hexagonal.chooseSpaceGroup(hexMap->cellIndexAt(QPoint(6 + 2 * 57 + 5, 6 + 5 * 23 + 5))); // empty cell
    EXPECT_EQ(hexagonal.spaceGroup, 194);

    TCubicSpacegroupDialog cubic(195, false, nullptr);
    auto* cubicMap = child<TClickableMap>(&cubic, "mapLabel");
    // The cubic form has eight cells in a row and starts at 195: row 1, column 1 is index 9, group
    // 204.
    pressAt(cubicMap, QPoint(61, 30));
    EXPECT_EQ(cubic.spaceGroup, 204);
    EXPECT_EQ(child<QLineEdit>(&cubic, "lineEdit")->text(), "204");
    pressAt(cubicMap, QPoint(0, 30)); // left of the origin: still column 0
    EXPECT_EQ(cubic.spaceGroup, 203);

    TOrthorhombicSpacegroupDialog orthorhombic(62, true, nullptr);
    EXPECT_TRUE(orthorhombic.secondSettingChecked());
    // 100 is a valid group number but not an orthorhombic one, so both the group and the marked
    // cell stay.
    child<QLineEdit>(&orthorhombic, "lineEdit")->setText("100");
    EXPECT_EQ(orthorhombic.spaceGroup, 62);
    EXPECT_EQ(child<TClickableMap>(&orthorhombic, "mapLabel")->selectedIndex, 62 - 16);

    // This form counts from group 1, so group 14 sits at index 13.
    TMonoclinicSpacegroupDialog monoclinic(1, nullptr);
    child<QLineEdit>(&monoclinic, "lineEdit")->setText("14");
    EXPECT_EQ(monoclinic.spaceGroup, 14);
    EXPECT_EQ(child<TClickableMap>(&monoclinic, "mapLabel")->selectedIndex, 13);
    EXPECT_FALSE(monoclinic.secondSettingChecked()); // no box in this form
}

TEST_F(SpaceGroupChooserTest, RunnerStartsInRangeAndHandsBackTheBoxState)
{
    int group = 0;
    bool setting = true;
    scriptedUi().queueDialog([](QDialog* d) {
        auto* chooser = static_cast<TSpaceGroupChooser*>(d);
        EXPECT_TRUE(chooser->windowFlags() & Qt::FramelessWindowHint);
        // The true passed as the setting belonged to group 12, so it is dropped together with that
        // group.
        EXPECT_EQ(chooser->spaceGroup, 75); // current group 12 is not tetragonal
        EXPECT_FALSE(chooser->secondSettingChecked());
        child<QCheckBox>(d, "secondSetting")->setChecked(true);
        d->accept();
    });
    EXPECT_TRUE(runSpaceGroupChooser(nullptr, QPoint(40, 50), 12, true, 2, &group, &setting));
    EXPECT_EQ(group, 75);
    EXPECT_TRUE(setting);

    // Rows without a box leave the setting as it was; Cancel hands back nothing.
    setting = true;
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    EXPECT_TRUE(runSpaceGroupChooser(nullptr, QPoint(), 170, true, 4, &group, &setting));
    EXPECT_EQ(group, 170);
    EXPECT_TRUE(setting);
    // No answer is queued, so the chooser is cancelled. The cubic form could not have started on
    // 170, so finding 170 afterwards shows that nothing was written.
    EXPECT_FALSE(runSpaceGroupChooser(nullptr, QPoint(), 170, true, 5, &group, &setting));
    EXPECT_EQ(group, 170);
}

TEST_F(SpaceGroupChooserTest, PicturesFitTheirMapsGrid)
{
    const struct {
        int row;
        QSize size;
    } pictures[] = {{0, {296, 78}},  {1, {582, 149}}, {2, {583, 170}},
                    {3, {297, 124}}, {4, {295, 147}}, {5, {467, 125}}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.row);
        const SpaceGroupChooserGrid grid = spaceGroupChooserGrid(p.row);
        int group = 0;
        bool setting = false;
        QImage image;
        QRect label;
        // The dialog exists only while the runner is running, so the picture and the label's
        // geometry are copied out here for the checks below.
        scriptedUi().queueDialog([&](QDialog* d) {
            auto* map = child<TClickableMap>(d, "mapLabel");
            image = map->pixmap().toImage();
            label = map->geometry();
        });
        runSpaceGroupChooser(nullptr, QPoint(), grid.first, false, p.row, &group, &setting);
        // Fatal on purpose: had the lambda not run, the image would be empty and the pixel reads
        // below would fall outside it.
        ASSERT_EQ(image.size(), p.size);
        EXPECT_EQ(image.pixelColor(1, 1), QColor(108, 143, 147));
        EXPECT_EQ(image.pixelColor(p.size.width() - 2, p.size.height() - 2), QColor(108, 143, 147));
        // The label centres the picture vertically; the grid lines must fall
        // on the map's cell boundaries (within a pixel).
        const int shift = (label.height() - p.size.height()) / 2;
        // The search runs across the line only, one pixel to either side. The validity test
        // matters for the outer lines, where a neighbour may lie outside the picture.
        auto blackNear = [&](int x, int y, bool vertical) {
            for (int d = -1; d <= 1; ++d) {
                const QPoint q = vertical ? QPoint(x + d, y) : QPoint(x, y + d);
                if (image.valid(q) && image.pixelColor(q) == QColor(Qt::black))
                    return true;
            }
            return false;
        };
        // One more line than there are columns, for the closing edge. Probing 2 pixels below the
        // top line keeps that horizontal line from passing for a vertical one; the 3 pixels in the
        // row loop do the same for the left edge.
        for (int c = 0; c <= grid.columns; ++c)
            EXPECT_TRUE(blackNear(grid.originX + c * 57, grid.originY - shift + 2, true)) << "column " << c;
        for (int r = 0; r <= grid.rows; ++r)
            EXPECT_TRUE(blackNear(grid.originX + 3, grid.originY - shift + r * 23, false)) << "row " << r;
    }
}
