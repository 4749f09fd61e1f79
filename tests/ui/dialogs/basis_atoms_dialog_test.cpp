#include "dialog_test_support.h"

#include <QPushButton>
#include <cmath>

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/atom_dialog.h"
#include "ui/dialogs/atom_table.h"
#include "ui/dialogs/basis_atoms_dialog.h"

namespace {

// Cu (type 1), Fe (type 2) with an exact third, O with a tag.
void threeAtoms(TCrystal& crystal)
{
    setTestBasis(crystal,
                 {{29, 0.0, 0.0, 0.0}, {26, 0.123456, 0.5, 0.25, 0.7, 1.0 / 3.0}, {8, 0.5, 0.5, 0.5, 0.5, 1.0, "O1"}},
                 true);
    crystal.buildAtomTypes();
}

} // namespace

using BasisAtomsDialogTest = DialogTest;

TEST_F(BasisAtomsDialogTest, RowsShowTheAtomsAndAnUntouchedOkKeepsTheirPrecision)
{
    TCrystal crystal;
    threeAtoms(crystal);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    EXPECT_EQ(dialog.table->rowCount(), 3);
    const QStringList row1 = {cellText(dialog.table, 1, 0), cellText(dialog.table, 1, 1), cellText(dialog.table, 1, 2),
                              cellText(dialog.table, 1, 6)};
    EXPECT_EQ(row1, (QStringList{"Fe", "-", "0.1235", "0.33"}));
    EXPECT_EQ(cellText(dialog.table, 2, 1), "O1");
    EXPECT_FALSE(dialog.modified);

    dialog.show();
    dialog.accept();
    EXPECT_EQ(crystal.basisAtoms[1].occupancy, 1.0 / 3.0);
    EXPECT_EQ(crystal.basisAtoms[1].x, 0.123456);
    EXPECT_STREQ(crystal.basisAtoms[2].labelSuffix, "O1");
}

TEST_F(BasisAtomsDialogTest, SymbolEditsFollowAnotherRowOrTheElementTable)
{
    TCrystal crystal;
    threeAtoms(crystal);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    const AtomSite fe = *dialog.atoms.at(1);

    // Another row holds "Fe": the atom takes that atom's symbol, colour, radius and type.
    dialog.table->item(0, 0)->setText("fe");
    const AtomSite* edited = dialog.atoms.at(0);
    EXPECT_EQ(edited->symbol, fe.symbol);
    EXPECT_EQ(edited->typeIndex, fe.typeIndex);
    EXPECT_EQ(edited->radius, fe.radius);
    EXPECT_TRUE(edited->color == fe.color);
    EXPECT_TRUE(dialog.modified);

    // No such element: the atom keeps its element.
    dialog.table->item(2, 0)->setText("Xx");
    EXPECT_STREQ(dialog.atoms.at(2)->symbol, "O");

    // A new element gets the table's style and a type of its own.
    dialog.table->item(2, 0)->setText("Ti");
    EXPECT_STREQ(dialog.atoms.at(2)->symbol, "Ti");
    EXPECT_EQ(dialog.atoms.at(2)->radius, gElementRadii[21]);
    EXPECT_GT(dialog.atoms.at(2)->typeIndex, fe.typeIndex);

    dialog.show();
    // A cell left naming no element is refused by row on OK, never passed over.
    dialog.table->item(1, 0)->setText("Np");
    scriptedUi().clear();
    dialog.accept();
    EXPECT_EQ(scriptedUi().messages(),
              QStringList{"\"Symbol of atom 2\" must be the symbol of an element from H to U: \"Np\" names the element "
                          "Np (Z = 93); Quarvex holds the elements up to uranium (Z = 92)."});
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.table->item(1, 0)->setText("Fe");
    dialog.accept();
    EXPECT_EQ(crystal.basisAtoms[0].atomicNumber, 26);
    EXPECT_EQ(crystal.basisAtoms[2].atomicNumber, 22);
}

TEST_F(BasisAtomsDialogTest, TagsAndNumbersAreReadAsTyped)
{
    TCrystal crystal;
    threeAtoms(crystal);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    dialog.show();
    dialog.table->item(2, 1)->setText("-x");
    dialog.table->item(1, 1)->setText("ABCDEFG");
    dialog.table->item(0, 2)->setText("0.25");
    dialog.table->item(0, 5)->setText("1.5");
    // A cell still being edited at OK is taken.
    startEditing(dialog.table, 0, 3, "0.75");
    dialog.accept();
    EXPECT_STREQ(crystal.basisAtoms[2].labelSuffix, "");
    EXPECT_STREQ(crystal.basisAtoms[1].labelSuffix, "ABCDE");
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[0].x, 0.25);
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[0].y, 0.75);
    EXPECT_EQ(crystal.basisAtoms[0].B, 1.5);
}

// A number its column cannot hold (no number, NaN, a B of 1e38, an
// occupancy of -1) is refused at OK with a message naming the column and the
// atom; the dialog stays open on that cell and the basis is as it was, also
// for a row added from the refused one.
TEST_F(BasisAtomsDialogTest, NumbersAColumnCannotHoldAreRefused)
{
    const QString coordinate = "a number from -10 to 10.";
    const struct {
        int column;
        const char* typed;
        QString message;
    } cases[] = {
        {2, "nan", "\"X of atom 2\" must be " + coordinate},
        {3, "abc", "\"Y of atom 2\" must be " + coordinate},
        {4, "1e38", "\"Z of atom 2\" must be " + coordinate},
        {5, "1e38", "\"DW of atom 2\" must be a number from 0 to 100."},
        {5, "-1", "\"DW of atom 2\" must be a number from 0 to 100."},
        {6, "-1", "\"OCC of atom 2\" must be a number greater than 0 and at most 1."},
        {6, "0", "\"OCC of atom 2\" must be a number greater than 0 and at most 1."},
        {6, "inf", "\"OCC of atom 2\" must be a number greater than 0 and at most 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.typed);
        scriptedUi().clear();
        TCrystal crystal;
        threeAtoms(crystal);
        const AtomSite fe = crystal.basisAtoms[1];
        TBasisAtomsDialog dialog(&crystal, nullptr);
        dialog.show();
        dialog.table->item(1, c.column)->setText(c.typed);
        dialog.table->setCurrentCell(1, 0);
        child<QPushButton>(&dialog, "addAtom")->click();
        dialog.table->setCurrentCell(0, 0);
        dialog.accept();
        EXPECT_EQ(scriptedUi().messages(), QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.table->currentRow(), 1);
        EXPECT_EQ(dialog.table->currentColumn(), c.column);
        ASSERT_EQ(crystal.basisAtomCount, 3);
        EXPECT_EQ(crystal.basisAtoms[1].x, fe.x);
        EXPECT_EQ(crystal.basisAtoms[1].B, fe.B);
        EXPECT_EQ(crystal.basisAtoms[1].occupancy, fe.occupancy);

        // Typed again as a number the column holds, OK takes it; the added
        // row kept the atom's numbers.
        dialog.table->item(1, c.column)->setText("0.5");
        dialog.accept();
        EXPECT_EQ(dialog.result(), 1);
        ASSERT_EQ(crystal.basisAtomCount, 4);
        const double* numbers[] = {&crystal.basisAtoms[1].x, &crystal.basisAtoms[1].y, &crystal.basisAtoms[1].z,
                                   &crystal.basisAtoms[1].B, &crystal.basisAtoms[1].occupancy};
        EXPECT_EQ(*numbers[c.column - 2], 0.5);
        EXPECT_TRUE(std::isfinite(crystal.basisAtoms[2].x));
        EXPECT_GT(crystal.basisAtoms[2].occupancy, 0.0);
        EXPECT_LE(crystal.basisAtoms[2].B, 100.0);
    }
}

// A typed B is the user's own; a row copied or left alone keeps the
// default B as a default (which the CIF writer leaves out).
TEST_F(BasisAtomsDialogTest, OnlyATypedBCountsAsGiven)
{
    TCrystal crystal; // copper with the default B
    ASSERT_FALSE(crystal.basisAtoms[0].displacementGiven);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    dialog.show();
    dialog.table->setCurrentCell(0, 0);
    child<QPushButton>(&dialog, "addAtom")->click();
    dialog.table->item(0, 5)->setText("0.8");
    dialog.accept();
    ASSERT_EQ(crystal.basisAtomCount, 2);
    EXPECT_TRUE(crystal.basisAtoms[0].displacementGiven);
    EXPECT_FLOAT_EQ(float(crystal.basisAtoms[0].B), 0.8f);
    EXPECT_FALSE(crystal.basisAtoms[1].displacementGiven);
}

// A coordinate typed over one read from a file has none of the file's
// standard uncertainty, which the unit cell's fill would still allow its
// images; the coordinates left as they were keep theirs.
TEST_F(BasisAtomsDialogTest, ATypedCoordinateDropsTheFilesUncertainty)
{
    TCrystal crystal;
    for (uint16_t& packed : crystal.basisAtoms[0].coordinateUncertainty)
        packed = packUncertainty(6, 4);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    dialog.show();
    dialog.table->item(0, 2)->setText("0.25");
    dialog.accept();
    EXPECT_EQ(crystal.basisAtoms[0].positionUncertainty(0), 0.0);
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[0].positionUncertainty(1), 0.0006);
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[0].positionUncertainty(2), 0.0006);
}

TEST_F(BasisAtomsDialogTest, AddingAndDeletingRows)
{
    TCrystal crystal;
    threeAtoms(crystal);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    dialog.show();
    auto* add = child<QPushButton>(&dialog, "addAtom");
    auto* remove = child<QPushButton>(&dialog, "deleteAtom");

    // "+" after the current row copies its atom, the occupancy now with four decimals.
    dialog.table->setCurrentCell(1, 0);
    add->click();
    EXPECT_EQ(dialog.numberOfAtoms, 4);
    EXPECT_EQ(cellText(dialog.table, 2, 0), "Fe");
    EXPECT_EQ(cellText(dialog.table, 2, 6), "0.3333");
    EXPECT_EQ(dialog.atoms.at(2)->typeIndex, dialog.atoms.at(1)->typeIndex);
    EXPECT_STREQ(dialog.atoms.at(3)->symbol, "O");

    // Removing every row, then "+": copper at the origin.
    for (int i = 0; i < 4; ++i) {
        dialog.table->setCurrentCell(0, 0);
        remove->click();
    }
    EXPECT_EQ(dialog.table->rowCount(), 0);
    add->click();
    EXPECT_EQ(dialog.table->rowCount(), 1);
    EXPECT_EQ(cellText(dialog.table, 0, 0), "Cu");
    EXPECT_EQ(cellText(dialog.table, 0, 2), "0.0000");
    EXPECT_EQ(cellText(dialog.table, 0, 6), "1.0000");

    dialog.table->setCurrentCell(0, 0);
    remove->click();
    remove->click(); // no current row: nothing
    dialog.accept();
    EXPECT_EQ(crystal.basisAtomCount, 0);
}

TEST_F(BasisAtomsDialogTest, CancelWritesNothing)
{
    TCrystal crystal;
    threeAtoms(crystal);
    TBasisAtomsDialog dialog(&crystal, nullptr);
    dialog.table->item(0, 0)->setText("Au");
    child<QPushButton>(&dialog, "addAtom")->click();
    dialog.reject();
    EXPECT_EQ(crystal.basisAtomCount, 3);
    EXPECT_STREQ(crystal.basisAtoms[0].symbol, "Cu");
}

TEST_F(BasisAtomsDialogTest, UnitCellDialogOnlyShowsTheAtoms)
{
    TCrystal crystal;
    threeAtoms(crystal);
    crystal.fillUnitCell();
    TAtomDialog dialog(&crystal, nullptr);
    auto* table = child<TAtomTable>(&dialog, "tableWidget");
    ASSERT_EQ(table->rowCount(), crystal.unitCellAtomCount);
    EXPECT_EQ(cellText(table, 0, 1), "-");
    EXPECT_EQ(cellText(table, 0, 6), "1.0000");
    table->item(0, 2)->setText("0.9");
    dialog.accept();
    EXPECT_EQ(crystal.cellAtoms[0].x, 0.0);

    crystal.unitCellAtomCount = 0;
    TAtomDialog empty(&crystal, nullptr);
    EXPECT_EQ(child<TAtomTable>(&empty, "tableWidget")->rowCount(), 0);
}
