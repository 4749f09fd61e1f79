/*
 * Exercises the crystal data dialog, which edits workingCrystal, a copy, and leaves the caller's
 * crystal alone. Picking a system row opens a space-group chooser; the accepted group then decides
 * which cell fields are free, which follow another field and which are forced, and the operator
 * and atom counts are refreshed. Cell fields are read back and checked on accept(), where a field
 * whose text is unchanged keeps its stored value in full precision. Nested dialogs are answered
 * from a queue, so each answer is queued before the call that opens its dialog.
 */
#include "dialog_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/spacegroup_dialogs.h"
#include "ui/dialogs/view_crystal_data_dialog.h"

namespace {

// Queues the chooser's answer: the group typed into its field and the
// second-setting box (where the form has one), then OK.
void chooseInChooser(int group, bool secondSetting = false, int* openedOn = nullptr)
{
    // Captured by value because the lambda runs after this function has returned. The openedOn
    // pointer is copied too, so the caller's variable must still exist when the chooser opens.
    scriptedUi().queueDialog([=](QDialog* d) {
        auto* chooser = static_cast<TSpaceGroupChooser*>(d);
        // Read before the group is typed, so it holds the group the chooser started with.
        if (openedOn)
            *openedOn = chooser->spaceGroup;
        child<QLineEdit>(d, "lineEdit")->setText(QString::number(group));
        if (auto* box = d->findChild<QCheckBox*>("secondSetting"))
            box->setChecked(secondSetting);
        d->accept();
    });
}

// The row the user picks in the system combo box.
void pickRow(TViewCrystalDataDialog& dialog, int row)
{
    // QComboBox does not emit activated for an index set in code, so the dialog's handler is
    // called directly. The index is set first, as it is for a user, which gives a cancelled
    // chooser a row to undo.
    child<QComboBox>(&dialog, "spacegroupChooser")->setCurrentIndex(row);
    dialog.setSpacegroup(row);
}

// In the order a, b, c, alpha, beta, gamma, so mid(0, 3) takes the lengths and mid(3) the angles.
// enabled() uses the same order.
QStringList texts(const TViewCrystalDataDialog& d)
{
    return {d.aAxis->text(), d.bAxis->text(), d.cAxis->text(), d.alpha->text(), d.beta->text(), d.gamma->text()};
}

QList<bool> enabled(const TViewCrystalDataDialog& d)
{
    return {d.aAxis->isEnabled(), d.bAxis->isEnabled(), d.cAxis->isEnabled(),
            d.alpha->isEnabled(), d.beta->isEnabled(),  d.gamma->isEnabled()};
}

} // namespace

using CrystalDataDialogTest = DialogTest;

TEST_F(CrystalDataDialogTest, OpensOnTheStoredValuesWithOnlyTheLocking)
{
    TCrystal crystal;
    // Tetragonal group with angles the group would not allow: shown as stored.
    crystal.spaceGroupNumber = 123;
    // Angles are stored in radians and shown in degrees: 1.5 rad appears as 85.94. The b of 4.2
    // differs from a on purpose, to show that opening locks the field without making it equal to
    // a.
    setTestCell(crystal, 4.5, 4.2, 7.25, 1.5, 1.6, 1.7);
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    EXPECT_EQ(texts(dialog), (QStringList{"4.5000", "4.2000", "7.2500", "85.94", "91.67", "97.40"}));
    EXPECT_EQ(enabled(dialog), (QList<bool>{true, false, true, false, false, false}));
    EXPECT_EQ(child<QComboBox>(&dialog, "spacegroupChooser")->currentIndex(), 2);
    EXPECT_EQ(child<QLineEdit>(&dialog, "spacegroupNumber")->text(), "123");
    EXPECT_FALSE(dialog.modified);
    EXPECT_NE(dialog.workingCrystal, &crystal);
}

TEST_F(CrystalDataDialogTest, CubicGroupForcesTheCellAndCountsFollow)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    dialog.aAxis->setText("5.43");
    // Cleared after the edit above, so that the flag found later can only come from the chosen
    // group.
    dialog.modified = false;
    int openedOn = 0;
    chooseInChooser(225, false, &openedOn);
    pickRow(dialog, 5);

    // Group 1 is not cubic, so the chooser starts on the first cubic group.
    EXPECT_EQ(openedOn, 195);
    // The a field keeps the text as entered, while b and c are filled in by the dialog with its
    // four decimals.
    EXPECT_EQ(texts(dialog), (QStringList{"5.43", "5.4300", "5.4300", "90.00", "90.00", "90.00"}));
    EXPECT_EQ(enabled(dialog), (QList<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(child<QLineEdit>(&dialog, "spacegroupNumber")->text(), "225");
    // 48 point operations times the 4 centring translations of an F lattice.
    EXPECT_EQ(child<QLabel>(&dialog, "numSymmetryOperators")->text(), "192");
    EXPECT_EQ(child<QLabel>(&dialog, "numUnitCellAtoms")->text(), "4"); // Cu at the origin of F m -3 m
    EXPECT_TRUE(dialog.modified);
    EXPECT_EQ(dialog.workingCrystal->spaceGroupNumber, 225);
    EXPECT_EQ(crystal.spaceGroupNumber, 1); // the caller's crystal is never touched
}

TEST_F(CrystalDataDialogTest, CancelledChooserRestoresTheRowAndChangesNothing)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    pickRow(dialog, 3); // nothing queued: the chooser is cancelled
    EXPECT_EQ(child<QComboBox>(&dialog, "spacegroupChooser")->currentIndex(), 0);
    EXPECT_FALSE(dialog.modified);
    EXPECT_EQ(dialog.workingCrystal->spaceGroupNumber, 1);
}

TEST_F(CrystalDataDialogTest, TrigonalGroupsOnRhombohedralAxes)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    dialog.alpha->setText("75.50");
    chooseInChooser(148, true);
    pickRow(dialog, 3);
    // On rhombohedral axes one length and one angle describe the cell, so only a and alpha stay
    // open.
    EXPECT_EQ(enabled(dialog), (QList<bool>{true, false, false, true, false, false}));
    EXPECT_EQ(texts(dialog).mid(3), (QStringList{"75.50", "75.50", "75.50"}));
    // A typed alpha carries beta and gamma along, so that OK keeps the
    // cell rhombohedral.
    typeInto(dialog.alpha, "60");
    EXPECT_EQ(texts(dialog).mid(3), (QStringList{"60", "60", "60"}));
    EXPECT_TRUE(dialog.workingCrystal->useAlternateSetting);

    // R 3 on rhombohedral axes keeps alpha free as well; the groups below
    // it, which have no rhombohedral axes, lock every angle at 90.
    chooseInChooser(146, true);
    pickRow(dialog, 3);
    // Choosing a group rewrites the tied angles with two decimals, whereas typing copies the text
    // as it is; alpha itself is left untouched.
    EXPECT_EQ(texts(dialog).mid(3), (QStringList{"60", "60.00", "60.00"}));
    EXPECT_EQ(enabled(dialog), (QList<bool>{true, false, false, true, false, false}));
    chooseInChooser(145, true);
    pickRow(dialog, 3);
    EXPECT_EQ(texts(dialog).mid(3), (QStringList{"90.00", "90.00", "90.00"}));
    EXPECT_EQ(enabled(dialog), (QList<bool>{true, false, false, false, false, false}));
}

// A crystal opened on rhombohedral axes (R -3 c) keeps its operators and
// gets the typed alpha for all three angles.
TEST_F(CrystalDataDialogTest, TypedAlphaOfARhombohedralCellSetsBetaAndGamma)
{
    TCrystal crystal;
    const double angle = 53.74 * M_PI / 180.0;
    setTestCell(crystal, 5.47, 5.47, 5.47, angle, angle, angle);
    crystal.setSpaceGroup(167, true);
    // Taken before the dialog opens, so that changing alpha can be shown not to rebuild the
    // operators for another setting.
    const int operators = crystal.symmetryOperatorCount;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    typeInto(dialog.alpha, "55");
    EXPECT_EQ(texts(dialog).mid(3), (QStringList{"55", "55", "55"}));
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const TCrystal& w = *dialog.workingCrystal;
    // A tolerance is needed because the typed degrees pass through radians and back.
    for (const double value : {w.alpha, w.beta, w.gamma})
        EXPECT_NEAR(value * 180.0 / M_PI, 55.0, 1e-5);
    EXPECT_TRUE(w.useAlternateSetting);
    EXPECT_EQ(w.symmetryOperatorCount, operators);
}

TEST_F(CrystalDataDialogTest, TypedLengthsAreMirroredAsTyped)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    chooseInChooser(123);
    pickRow(dialog, 2);
    // In a tetragonal group b follows a letter for letter, without being reformatted to 4.1000.
    typeInto(dialog.aAxis, "4.1");
    EXPECT_EQ(dialog.bAxis->text(), "4.1");
    EXPECT_EQ(dialog.cAxis->text(), "4.0000"); // c is free in tetragonal groups
    typeInto(dialog.gamma, "95");              // angles are never mirrored
    EXPECT_EQ(dialog.beta->text(), "90.00");

    chooseInChooser(221);
    pickRow(dialog, 5);
    // In a cubic group c follows a as well, unlike in the tetragonal case above.
    typeInto(dialog.aAxis, "3.9");
    EXPECT_EQ(texts(dialog).mid(0, 3), (QStringList{"3.9", "3.9", "3.9"}));
}

TEST_F(CrystalDataDialogTest, FieldsLeftAloneKeepTheirValuesExactly)
{
    // A primitive rhombohedral-like cell in P1, with more digits than the
    // fields show (5.9353 and 28.05).
    const double a = 5.93526274, angle = 28.0491861 * M_PI / 180.0;
    TCrystal crystal;
    setTestCell(crystal, a, a, a, angle, angle, angle);
    {
        // Only alpha typed: everything else stays as stored.
        TViewCrystalDataDialog dialog(&crystal, nullptr);
        // The group is 1, where nothing is tied, so beta and gamma must not follow alpha here.
        typeInto(dialog.alpha, "28.5");
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const TCrystal& w = *dialog.workingCrystal;
        EXPECT_EQ(w.a, a);
        EXPECT_EQ(w.b, a);
        EXPECT_EQ(w.c, a);
        EXPECT_NEAR(w.alpha * 180.0 / M_PI, 28.5, 1e-6);
        EXPECT_EQ(w.beta, angle);
        EXPECT_EQ(w.gamma, angle);
        EXPECT_TRUE(dialog.modified);
    }
    {
        // a typed away and back to its text counts as left alone; the group
        // chosen on rhombohedral axes ties b, c, beta and gamma to the exact
        // a and alpha, not to their texts.
        TViewCrystalDataDialog dialog(&crystal, nullptr);
        // What counts is the text at the end, not whether the field was edited: 5.9353 is what the
        // dialog showed for the stored length.
        typeInto(dialog.aAxis, "5.9");
        typeInto(dialog.aAxis, "5.9353");
        chooseInChooser(148, true);
        pickRow(dialog, 3);
        EXPECT_EQ(texts(dialog), (QStringList{"5.9353", "5.9353", "5.9353", "28.05", "28.05", "28.05"}));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const TCrystal& w = *dialog.workingCrystal;
        // Exact equality shows that b and c were taken from the stored a; a value read from the
        // text would be off by about 0.00004.
        for (const double length : {w.a, w.b, w.c})
            EXPECT_EQ(length, a);
        for (const double value : {w.alpha, w.beta, w.gamma})
            EXPECT_EQ(value, angle);
    }
    {
        // A cubic group forces 90 degrees; a typed length is read as typed.
        TViewCrystalDataDialog dialog(&crystal, nullptr);
        chooseInChooser(225);
        pickRow(dialog, 5);
        typeInto(dialog.aAxis, "5.43");
        dialog.accept();
        const TCrystal& w = *dialog.workingCrystal;
        // 5.43 has no stored value behind it, so all three lengths must equal the number parsed
        // from the text.
        for (const double length : {w.a, w.b, w.c})
            EXPECT_EQ(length, 5.43);
        for (const double value : {w.alpha, w.beta, w.gamma})
            EXPECT_DOUBLE_EQ(value, M_PI / 2.0);
    }
}

TEST_F(CrystalDataDialogTest, HexagonalAxesStayMarkedAfterAnotherSystem)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    chooseInChooser(194);
    pickRow(dialog, 4);
    EXPECT_EQ(dialog.gamma->text(), "120.00");
    EXPECT_TRUE(dialog.workingCrystal->hexagonalAxes);
    chooseInChooser(225);
    pickRow(dialog, 5);
    // The flag outlives the change of system, though the cubic group forces its own angles.
    EXPECT_TRUE(dialog.workingCrystal->hexagonalAxes);
}

TEST_F(CrystalDataDialogTest, LargeP1BasisGivenACubicGroupFills)
{
    auto* atoms = new AtomSite[1200];
    // The indices run over 10 by 10 by 12 positions, so the 1200 atoms all sit on different sites.
    // Atom 1199, for example, gets the steps 9, 9 and 11.
    for (int i = 0; i < 1200; ++i) {
        atoms[i].x = (i % 10) * 1.1;
        atoms[i].y = (i / 10 % 10) * 1.1;
        atoms[i].z = (i / 100) * 1.1;
    }
    TCrystal crystal(atoms, 1200);
    // The test depends on this: with spare room at the start, filling the cell would not show that
    // the array grows.
    ASSERT_EQ(crystal.unitCellCapacity, 1200); // room for each atom's image, no more
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    chooseInChooser(225);
    pickRow(dialog, 5);
    const TCrystal& w = *dialog.workingCrystal;
    // Group 225 has 192 operators, so the images outnumber the 1200 places and the capacity has to
    // rise along with the count.
    EXPECT_GT(w.unitCellAtomCount, 1200);
    EXPECT_LE(w.unitCellAtomCount, w.unitCellCapacity);
}

TEST_F(CrystalDataDialogTest, AcceptStoresTheFieldsAndRefusesImpossibleCells)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    // Shown first because a refused accept() is recognised by the dialog still being visible.
    dialog.show();
    // The first number indexes the fields array below. The values 0 and 180 are the limits
    // themselves, which are already refused.
    const struct {
        int field;
        const char* text;
        const char* message;
    } refused[] = {
        {0, "0", "\"Unit Cell Axis A [Å]\" must be a number greater than 0."},
        {1, "abc", "\"Unit Cell Axis B [Å]\" must be a number greater than 0."},
        {4, "180", "\"Beta [°]\" must be a number greater than 0 and less than 180."},
        {3, "-5", "\"Alpha [°]\" must be a number greater than 0 and less than 180."},
    };
    QLineEdit* fields[6] = {dialog.aAxis, dialog.bAxis, dialog.cAxis, dialog.alpha, dialog.beta, dialog.gamma};
    for (const auto& r : refused) {
        const QString kept = fields[r.field]->text();
        fields[r.field]->setText(r.text);
        scriptedUi().calls.clear();
        dialog.accept();
        EXPECT_EQ(scriptedUi().messages(), QStringList{r.message});
        EXPECT_TRUE(dialog.isVisible());
        // Put back so that the next round has a single wrong field and therefore a single message.
        fields[r.field]->setText(kept);
    }
    // Each angle is within its own range, but three times 120 makes 360 degrees: the axes lie in
    // one plane and the cell has no volume.
    for (QLineEdit* f : {dialog.alpha, dialog.beta, dialog.gamma})
        f->setText("120");
    scriptedUi().calls.clear();
    dialog.accept();
    EXPECT_EQ(scriptedUi().messages(), QStringList{"The angles Alpha, Beta and Gamma do not form a unit cell."});

    // The group is still 1, so all three angles can be set freely; these form a real cell and
    // replace the flat one, and accept() goes through.
    dialog.aAxis->setText("5.5");
    dialog.alpha->setText("80");
    dialog.beta->setText("85");
    dialog.gamma->setText("100");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.workingCrystal->a, 5.5);
    EXPECT_NEAR(dialog.workingCrystal->gamma, 100.0 * M_PI / 180.0, 1e-6);
}

TEST_F(CrystalDataDialogTest, BasisAndOperatorDialogsUpdateTheCountsOnlyWhenChanged)
{
    TCrystal crystal;
    TViewCrystalDataDialog dialog(&crystal, nullptr);
    // OK without an edit: nothing happens here.
    scriptedUi().queueDialog([](QDialog* d) { d->accept(); });
    // Accepting the basis dialog is not enough to mark the crystal as changed; an actual edit is
    // needed.
    dialog.showBasis();
    EXPECT_FALSE(dialog.modified);

    scriptedUi().queueDialog([](QDialog* d) {
        child<QPushButton>(d, "addAtom")->click();
        d->accept();
    });
    dialog.showBasis();
    EXPECT_TRUE(dialog.modified);
    EXPECT_EQ(child<QLabel>(&dialog, "numBasisAtoms")->text(), "2");
    EXPECT_EQ(child<QLabel>(&dialog, "numUnitCellAtoms")->text(), "1"); // the copy sits on the same site
    // The added atom is in the working copy only.
    EXPECT_EQ(crystal.basisAtomCount, 1);

    scriptedUi().queueDialog([](QDialog* d) {
        auto* table = child<QTableWidget>(d, "tableWidget");
        // With no current cell the new operator is appended, so it is row 1 below x,y,z. Changing
        // its first cell makes it -x,y,z, a second operator distinct from the first.
        table->setCurrentCell(-1, -1);
        child<QPushButton>(d, "addSymmop")->click();
        table->item(1, 0)->setText("-x");
        d->accept();
    });
    dialog.showSymmops();
    EXPECT_EQ(child<QLabel>(&dialog, "numSymmetryOperators")->text(), "2");
    EXPECT_EQ(dialog.workingCrystal->spaceGroupNumber, 1);
}
