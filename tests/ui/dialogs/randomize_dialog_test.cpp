/*
 * Exercises the randomize dialog as an editor for a parameter record. The constructor fills the
 * fields and lists from the record and the crystal's atom types, so the types must be built first.
 * Pair lines are made from one click in each atom list plus a distance; accepting reads them back
 * into the record, and rejecting leaves it alone. The last test takes the text format of a pair
 * line without a dialog.
 */
#include "dialog_test_support.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/randomize_dialog.h"

namespace {

// Types Cu (two B values) and O.
void copperOxide(TCrystal& crystal)
{
    setTestBasis(crystal, {{29, 0, 0, 0, 0.5}, {29, 0.5, 0.5, 0, 0.8}, {8, 0.5, 0, 0}}, true);
    crystal.buildAtomTypes();
}

QStringList lines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Emits the signal directly, with no mouse event: the connected slots run, but the list's current
// row stays where it was.
void click(QListWidget* list, int row)
{
    list->itemClicked(list->item(row));
}

} // namespace

using RandomizeDialogTest = DialogTest;

TEST_F(RandomizeDialogTest, FieldsAndListsFromTheRecordAndTheAtomTypes)
{
    TCrystal crystal;
    copperOxide(crystal);
    ASSERT_EQ(crystal.elementTypeCount, 3);
    RandomizeParameters parameters;
    auto* pair = new AtomPairDistance{"Cu", "O", 1.8};
    parameters.pairDistances.append(pair);
    TRandomizeDialog dialog(&crystal, &parameters, nullptr);
    EXPECT_EQ(child<QLineEdit>(&dialog, "maxDisplacementAmplitude")->text(), "0.5");
    EXPECT_EQ(child<QLineEdit>(&dialog, "maxAttempts")->text(), "10");
    EXPECT_EQ(child<QLineEdit>(&dialog, "distance")->text(), "1.25");
    // Three atom types but two elements: the two copper types, which differ in their B value,
    // share one line.
    EXPECT_EQ(lines(child<QListWidget>(&dialog, "firstAtom")), (QStringList{"Cu", "O"}));
    // A pair taken from the record shows six decimals here, while one added in the dialog shows
    // three, as in "1.500".
    EXPECT_EQ(lines(child<QListWidget>(&dialog, "bondList")), QStringList{"Cu - O : 1.800000"});
    // With no selection available the button is disabled, yet it remains the checked one.
    EXPECT_FALSE(child<QRadioButton>(&dialog, "randomizeInsideSelection")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(&dialog, "randomizeInsideSelection")->isChecked());
}

TEST_F(RandomizeDialogTest, PairsAreAddedFromBothListsAndReadBackAtOk)
{
    TCrystal crystal;
    copperOxide(crystal);
    RandomizeParameters parameters;
    parameters.selectionAvailable = true;
    TRandomizeDialog dialog(&crystal, &parameters, nullptr);
    auto* add = child<QPushButton>(&dialog, "addBond");
    auto* bonds = child<QListWidget>(&dialog, "bondList");
    EXPECT_TRUE(child<QRadioButton>(&dialog, "randomizeOutsideSelection")->isEnabled());

    // A click in one list is not enough; Add stays disabled until both lists have given an
    // element.
    click(child<QListWidget>(&dialog, "secondAtom"), 1);
    EXPECT_FALSE(add->isEnabled());
    click(child<QListWidget>(&dialog, "firstAtom"), 0);
    EXPECT_TRUE(add->isEnabled());
    child<QLineEdit>(&dialog, "distance")->setText("1.5");
    add->click();
    // An empty distance is not refused: the pair is added with 2.000.
    child<QLineEdit>(&dialog, "distance")->setText("");
    add->click();
    EXPECT_EQ(lines(bonds), (QStringList{"Cu - O  : 1.500", "Cu - O  : 2.000"}));

    // A clicked line shows its distance; Add still takes the elements clicked last.
    click(bonds, 0);
    EXPECT_EQ(child<QLineEdit>(&dialog, "distance")->text(), "1.500");
    EXPECT_TRUE(child<QPushButton>(&dialog, "deleteBond")->isEnabled());
    // The row has to be made current here because click() does not move it. Row 1 is the 2.000
    // line, so the 1.5 pair is the one left for the checks after accept.
    bonds->setCurrentRow(1);
    child<QPushButton>(&dialog, "deleteBond")->click();
    EXPECT_EQ(bonds->count(), 1);

    child<QRadioButton>(&dialog, "useSpecifiedDistances")->setChecked(true);
    dialog.accept();
    EXPECT_FALSE(parameters.useCommonDistance);
    ASSERT_EQ(parameters.pairDistances.count, 1);
    const AtomPairDistance* stored = parameters.pairDistances.at(0);
    EXPECT_STREQ(stored->firstSymbol, "Cu");
    EXPECT_STREQ(stored->secondSymbol, "O");
    EXPECT_DOUBLE_EQ(stored->distance, 1.5);
}

TEST_F(RandomizeDialogTest, SpecifiedDistancesWithoutLinesFallBackAndCancelKeepsTheRecord)
{
    TCrystal crystal;
    copperOxide(crystal);
    RandomizeParameters parameters;
    {
        TRandomizeDialog dialog(&crystal, &parameters, nullptr);
        child<QRadioButton>(&dialog, "useSpecifiedDistances")->setChecked(true);
        child<QLineEdit>(&dialog, "maxAttempts")->setText("25");
        dialog.accept();
    }
    // With no pair line to use, accepting returns to the common distance although the other button
    // was checked. The remaining fields are stored all the same.
    EXPECT_TRUE(parameters.useCommonDistance);
    EXPECT_EQ(parameters.maxAttempts, 25);

    TRandomizeDialog dialog(&crystal, &parameters, nullptr);
    click(child<QListWidget>(&dialog, "firstAtom"), 0);
    click(child<QListWidget>(&dialog, "secondAtom"), 0);
    // The new pair exists only as a line in the dialog until it is accepted, so after reject the
    // record still counts 0 pairs.
    child<QPushButton>(&dialog, "addBond")->click();
    child<QLineEdit>(&dialog, "commonDistance")->setText("3");
    dialog.reject();
    EXPECT_EQ(parameters.pairDistances.count, 0);
    EXPECT_EQ(parameters.commonDistance, 1.25);
}

TEST_F(RandomizeDialogTest, PairLinesAreReadIntoBoundedFields)
{
    AtomPairDistance pair;
    EXPECT_TRUE(parsePairLine("Cu - O  : 1.500", pair));
    EXPECT_DOUBLE_EQ(pair.distance, 1.5);
    // The first name is far longer than an element symbol, and the line is refused rather than cut
    // to fit.
    EXPECT_FALSE(parsePairLine("Unobtainium - O : 1", pair));
    EXPECT_FALSE(parsePairLine("garbage", pair));
    EXPECT_EQ(formatPairLine("Fe", "Cu", 0.0), "Fe - Cu : 0.000");
}
