/*
 * Runs the crystal data command from start to finish, with its dialogs answered by handlers queued
 * beforehand. The handlers must be queued in the order in which the dialogs open, because the
 * command runs through them before it returns. The tests then look at the crystal itself and at
 * its modified flag.
 */
#include "dialog_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include "ui/app/open_commands.h"
#include "ui/frame/window_list.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/dialogs/view_crystal_data_dialog.h"

namespace {

class CrystalDataCommandTest : public DialogTest
{
protected:
    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        // Objects released with deleteLater wait for an event loop, and none is running here, so
        // their deletion is forced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

TEST_F(CrystalDataCommandTest, NewDocumentTakesTheChosenGroupAndAddedAtoms)
{
    scriptedUi().queueDialog([](QDialog* d) {
        auto* dialog = static_cast<TViewCrystalDataDialog*>(d);
        EXPECT_EQ(d->parentWidget(), gCurrentWindow);
        dialog->aAxis->setText("3.61");
        // Entry 5 leads to a prompt for the group number, answered by the second handler; the
        // basis button opens the third.
        child<QComboBox>(d, "spacegroupChooser")->setCurrentIndex(5);
        dialog->setSpacegroup(5);
        child<QPushButton>(d, "basisButton")->click();
        d->accept();
    });
    scriptedUi().queueDialog([](QDialog* d) {
        child<QLineEdit>(d, "lineEdit")->setText("225");
        d->accept();
    });
    scriptedUi().queueDialog([](QDialog* d) {
        auto* table = child<QTableWidget>(d, "tableWidget");
        child<QPushButton>(d, "addAtom")->click();
        // Row 1 is the atom just added. Half an edge away from copper it fills a fourfold site of
        // its own, hence 4 + 4 atoms in the cell.
        table->item(1, 0)->setText("Au");
        table->item(1, 2)->setText("0.5");
        d->accept();
    });

    TCrystalWindow* window = newCrystalDocument();
    ASSERT_NE(window, nullptr);
    const TCrystal& crystal = *window->crystal;
    EXPECT_EQ(crystal.spaceGroupNumber, 225);
    // Only a was typed; b follows it because group 225 is cubic.
    EXPECT_EQ(crystal.b, 3.61); // as typed, in double precision
    EXPECT_EQ(crystal.basisAtomCount, 2);
    EXPECT_EQ(crystal.unitCellAtomCount, 8); // Cu and Au, four of each
    EXPECT_TRUE(crystal.modified);
}

TEST_F(CrystalDataCommandTest, OkWithoutAChangeAndCancelLeaveTheCrystal)
{
    TCrystalWindow* window = newCrystalDocument(); // cancelled at once
    TCrystal& crystal = *window->crystal;
    // Cleared so that the checks below see only what the command itself does.
    crystal.modified = false;
    const double a = crystal.a;

    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    window->doCommandShowCrystalData();
    EXPECT_FALSE(crystal.modified);

    scriptedUi().queueDialog([](QDialog* d) {
        static_cast<TViewCrystalDataDialog*>(d)->aAxis->setText("9");
        d->reject();
    });
    window->doCommandShowCrystalData();
    EXPECT_FALSE(crystal.modified);
    EXPECT_EQ(crystal.a, a);
}
