/*
 * Checks the dialog that edits a single atom: what its fields show, and what OK or Cancel does to
 * the atom behind it. The dialog works on the caller's atom through a pointer, so a test builds an
 * atom, types into named fields, closes the dialog and compares the atom with its former values.
 * Fields show rounded text, hence the stress on exact equality for values the user left alone.
 * Refused input is recognised by the message collected by the scripted user interface and by an
 * unchanged atom.
 */
#include "dialog_test_support.h"

#include <QGroupBox>

#include "model/crystal/atom_site.h"
#include "ui/dialogs/atom_info_dialog.h"

namespace {

AtomSite labelledCopper()
{
    // No element is set here: a new AtomSite is already copper, which the tests rely on when they
    // expect "Cu" and 29. The x has more digits than the dialog shows, so writing the displayed
    // text back would change it.
    AtomSite atom;
    atom.x = 0.123456;
    atom.y = 0.12;
    atom.z = 0.5;
    atom.B = 0.4;
    atom.occupancy = 0.75;
    atom.setLabelSuffix("A");
    return atom;
}

// Types into the named fields, then OK.
void editAndAccept(AtomSite& atom, std::initializer_list<std::pair<const char*, QString>> edits)
{
    TAtomInfoDialog dialog(&atom, nullptr);
    for (const auto& [name, text] : edits)
        typeInto(child<QLineEdit>(&dialog, name), text);
    dialog.accept();
}

} // namespace

using AtomInfoDialogTest = DialogTest;

TEST_F(AtomInfoDialogTest, OpensWithFourDigitsAndOnlyTypingMarksAnEdit)
{
    AtomSite atom = labelledCopper();
    atom.x = 123.456; // a cartesian position of a cross-section atom
    TAtomInfoDialog dialog(&atom, nullptr);
    EXPECT_EQ(child<QLineEdit>(&dialog, "symbol")->text(), "Cu");
    EXPECT_EQ(child<QLineEdit>(&dialog, "tag")->text(), "A");
    // Four significant digits, not four decimals: 123.456 shows as 123.5.
    EXPECT_EQ(child<QLineEdit>(&dialog, "xPos")->text(), "123.5");
    EXPECT_EQ(child<QLineEdit>(&dialog, "occupancy")->text(), "0.75");
    // QLineEdit does not emit textEdited for setText, so a change made by the program must not
    // count as an edit.
    child<QLineEdit>(&dialog, "dw")->setText("9");
    EXPECT_FALSE(dialog.wasEdited);
    dialog.setCoordinateTitle("Cross Section Coordinates [A]");
    EXPECT_EQ(child<QGroupBox>(&dialog, "coordinateBox")->title(), "Cross Section Coordinates [A]");

    // Typing and restoring the text still counts as an edit, and writes nothing.
    typeInto(child<QLineEdit>(&dialog, "occupancy"), "0.75");
    EXPECT_TRUE(dialog.wasEdited);
}

TEST_F(AtomInfoDialogTest, OkWritesOnlyFieldsTheUserChanged)
{
    AtomSite atom = labelledCopper();
    editAndAccept(atom, {{"occupancy", "0.5"}});
    EXPECT_EQ(atom.x, 0.123456);
    EXPECT_EQ(atom.occupancy, 0.5);

    // Here the shown text is 123.5, so a needless write-back would move the atom by 0.044.
    AtomSite far = labelledCopper();
    far.x = 123.456;
    editAndAccept(far, {{"occupancy", "0.5"}});
    EXPECT_EQ(far.x, 123.456);

    // The values start from y = 0.12. 0.125 is exact in single precision too, so it is 0.14 and
    // 0.2 that would reveal a detour through float; "0.120" is new text for the same number.
    const struct {
        QString typed;
        double y;
    } nearby[] = {{"0.125", 0.125}, {"0.14", 0.14}, {"0.2", 0.2}, {"0.120", 0.12}};
    for (const auto& c : nearby) {
        AtomSite a = labelledCopper();
        editAndAccept(a, {{"yPos", c.typed}});
        // The value typed, not its single-precision neighbour.
        EXPECT_EQ(a.y, c.y) << c.typed.toStdString();
    }

    // A typed value has none of the uncertainty its file gave the old one.
    AtomSite read = labelledCopper();
    // Nonzero marks, so that the zeros below prove the typed fields were cleared.
    read.coordinateUncertainty[0] = read.occupancyUncertainty = read.displacementUncertainty = 7;
    editAndAccept(read, {{"xPos", "0.3"}, {"occupancy", "0.5"}, {"dw", "1.5"}});
    EXPECT_EQ(read.coordinateUncertainty[0], 0);
    EXPECT_EQ(read.occupancyUncertainty, 0);
    EXPECT_EQ(read.displacementUncertainty, 0);
    EXPECT_EQ(read.B, 1.5);

    // An emptied box is no number: refused by name, the atom unchanged.
    for (const char* typed : {"", "nan", "2"}) {
        // Drops the messages of the previous round, since the check below compares the whole list.
        scriptedUi().calls.clear();
        AtomSite refused = labelledCopper();
        editAndAccept(refused, {{"occupancy", typed}});
        EXPECT_EQ(refused.occupancy, 0.75) << typed;
        EXPECT_EQ(scriptedUi().messages(), QStringList{"\"Occupancy\" must be a number from 0 to 1."}) << typed;
    }
}

TEST_F(AtomInfoDialogTest, SymbolAndTag)
{
    AtomSite iron = labelledCopper();
    editAndAccept(iron, {{"symbol", "fe"}, {"tag", "B"}});
    EXPECT_EQ(iron.atomicNumber, 26);
    // Compares pointers, not text: the atom must refer to the table's own string. The table starts
    // at hydrogen, so Z = 26 is index 25.
    EXPECT_EQ(iron.symbol, gElementSymbols[25]);
    EXPECT_STREQ(iron.labelSuffix, "A"); // other text leaves the label

    AtomSite cleared = labelledCopper();
    editAndAccept(cleared, {{"tag", "no-tag"}});
    EXPECT_EQ(cleared.atomicNumber, 29);
    EXPECT_STREQ(cleared.labelSuffix, "");

    // A symbol judged whole: what names no element of the table is refused
    // by name, the atom untouched (never the element of its first letter).
    const struct {
        const char* typed;
        const char* why;
    } refused[] = {{"Xx", "names no element"},
                   {"Fe3+", "names no element"},
                   {"Np", "names the element Np (Z = 93); Quarvex holds the elements up to uranium (Z = 92)"},
                   {"N\u00ffa", "holds the byte 0xFF, which no element symbol holds"}};
    for (const auto& r : refused) {
        scriptedUi().clear();
        AtomSite kept = labelledCopper();
        // The tag edit is valid by itself and would clear the label; that "A" stays shows that one
        // refused field holds back the whole OK.
        editAndAccept(kept, {{"symbol", QString::fromUtf8(r.typed)}, {"tag", "no-tag"}});
        EXPECT_EQ(kept.atomicNumber, 29) << r.typed;
        EXPECT_STREQ(kept.labelSuffix, "A") << r.typed;
        EXPECT_EQ(scriptedUi().messages(),
                  QStringList{QStringLiteral("\"Chemical Element\" must be the symbol of an element from H to U: "
                                             "\"%1\" %2.")
                                  .arg(QString::fromUtf8(r.typed), QLatin1String(r.why))});
    }
}

TEST_F(AtomInfoDialogTest, CancelWritesNothing)
{
    // Both a number and the symbol are changed, so Cancel is checked for the two kinds of field.
    AtomSite atom = labelledCopper();
    TAtomInfoDialog dialog(&atom, nullptr);
    typeInto(child<QLineEdit>(&dialog, "xPos"), "0.9");
    typeInto(child<QLineEdit>(&dialog, "symbol"), "Au");
    dialog.reject();
    EXPECT_EQ(atom.x, 0.123456);
    EXPECT_EQ(atom.atomicNumber, 29);
}
