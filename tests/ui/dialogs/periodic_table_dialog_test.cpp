/*
 * Checks the periodic table dialog: where the 92 element cells lie over the picture, how a mouse
 * press moves the red outline and the chosen atomic number, and what happens when the starting
 * number has no cell. Cells are found by object name, pressed, and the dialog's selected frame and
 * number are read back.
 */
#include "dialog_test_support.h"

#include <QImage>
#include <QLabel>

#include "ui/dialogs/periodic_table_dialog.h"

namespace {

TElementFrame* frameOf(const QDialog& dialog, int z)
{
    return child<TElementFrame>(&dialog, QStringLiteral("widget_%1").arg(z).toLatin1().constData());
}

// Judged from one rendered pixel, one in from the left edge at half height, so the outline must
// cover that spot in exactly this red.
bool outlinedInRed(TElementFrame* frame)
{
    return frame->grab().toImage().pixelColor(1, frame->height() / 2) == QColor(255, 0, 0);
}

} // namespace

using PeriodicTableDialogTest = DialogTest;

TEST_F(PeriodicTableDialogTest, CellsLieOverThePicture)
{
    TPeriodicTableDialog dialog(29, nullptr);
    const struct {
        int z;
        QPoint corner;
    } spots[] = {{1, {12, 16}}, {2, {470, 16}}, {26, {200, 104}}, {71, {66, 162}}, {57, {92, 226}}, {92, {174, 260}}};
    for (const auto& s : spots) {
        const QRect r = frameOf(dialog, s.z)->geometry();
        // The x and y differences are added: for cell 26 at (200, 104), a corner at (201, 105)
        // passes and (202, 105) does not.
        EXPECT_LE((r.topLeft() - s.corner).manhattanLength(), 2) << s.z;
        EXPECT_EQ(r.size(), QSize(24, 27));
    }
    EXPECT_EQ(dialog.findChildren<TElementFrame*>().size(), 92);
    const QPixmap picture = child<QLabel>(&dialog, "label")->pixmap();
    EXPECT_EQ(picture.size(), QSize(491, 280));
}

TEST_F(PeriodicTableDialogTest, ClickingMovesTheOutline)
{
    TPeriodicTableDialog dialog(29, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.selectedFrame, frameOf(dialog, 29));
    EXPECT_TRUE(outlinedInRed(frameOf(dialog, 29)));

    pressAt(frameOf(dialog, 29), QPoint(5, 5)); // the selected cell: nothing changes
    EXPECT_EQ(dialog.atomicNumber, 29);

    pressAt(frameOf(dialog, 26), QPoint(5, 5), Qt::RightButton);
    EXPECT_EQ(dialog.atomicNumber, 26);
    EXPECT_FALSE(frameOf(dialog, 29)->selected);
    EXPECT_FALSE(outlinedInRed(frameOf(dialog, 29)));
    EXPECT_TRUE(outlinedInRed(frameOf(dialog, 26)));

    pressAt(&dialog, QPoint(300, 20)); // between cells
    dialog.accept();
    EXPECT_EQ(dialog.atomicNumber, 26);
}

TEST_F(PeriodicTableDialogTest, NumbersOutsideTheTableOutlineNothing)
{
    // Just below and just above the range 1 to 92. A press must still work with no earlier cell to
    // clear.
    for (int z : {0, 93}) {
        TPeriodicTableDialog dialog(z, nullptr);
        EXPECT_EQ(dialog.selectedFrame, nullptr);
        pressAt(frameOf(dialog, 8), QPoint(3, 3));
        EXPECT_EQ(dialog.atomicNumber, 8);
    }
}
