/*
 * Drives the symmetry-operator table against a real crystal. Each operator is split at its commas
 * into three cells, edited there, and joined again when the dialog is accepted; a refused list
 * leaves both the dialog open and the crystal's operators alone. The space-group number does not
 * wait for that: adding a row sets it to 1 immediately, and cancelling does not bring the old
 * number back.
 */
#include "dialog_test_support.h"

#include <QPushButton>
#include <cstring>

#include "model/crystal/crystal.h"
#include "ui/dialogs/symmops_dialog.h"

namespace {

// A fatal assertion needs a function returning void and leaves only this helper, so the calling
// test still runs on after a failure here.
void setOperators(TCrystal& crystal, std::initializer_list<const char*> texts)
{
    std::vector<const char*> list(texts);
    ASSERT_TRUE(crystal.setSymmetryOperators(list.data(), static_cast<int>(list.size())));
}

QStringList operators(const TCrystal& crystal)
{
    QStringList out;
    for (int i = 0; i < crystal.symmetryOperatorCount; ++i)
        out << QString::fromLatin1(crystal.symmetryOperatorText[i]);
    return out;
}

} // namespace

using SymmopsDialogTest = DialogTest;

TEST_F(SymmopsDialogTest, OperatorsAreSplitSimplifiedAndJoinedAgain)
{
    TCrystal crystal;
    setOperators(crystal, {"x,y,z", "-x+1/2, y,z", "  -y +  1/2 ,x,z"});
    TSymmopsDialog dialog(&crystal, nullptr);
    ASSERT_EQ(dialog.table->rowCount(), 3);
    EXPECT_EQ((QStringList{cellText(dialog.table, 1, 0), cellText(dialog.table, 1, 1), cellText(dialog.table, 1, 2)}),
              (QStringList{"-x+1/2", "y", "z"}));
    EXPECT_EQ(cellText(dialog.table, 2, 0), "-y + 1/2");
    // Without a comma the whole text goes into the first part, and the list is filled up to three.
    EXPECT_EQ(TSymmopsDialog::splitOperator("x y"), (QStringList{"x y", "", ""}));
    // Tidying the spaces for display does not count as an edit.
    EXPECT_FALSE(dialog.modified);

    dialog.show();
    dialog.table->item(0, 2)->setText(""); // a cleared cell drops its operator
    // The new text must reach the crystal through accept() alone; nothing else in the test ends
    // the edit.
    startEditing(dialog.table, 2, 2, "-z");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.modified);
    EXPECT_EQ(operators(crystal), (QStringList{"-x+1/2,y,z", "-y + 1/2,x,-z"}));
}

TEST_F(SymmopsDialogTest, AddAndDeleteSetGroupOneAtOnce)
{
    TCrystal crystal;
    crystal.setSpaceGroup(2, false); // x,y,z and -x,-y,-z
    TSymmopsDialog dialog(&crystal, nullptr);
    auto* add = child<QPushButton>(&dialog, "addSymmop");
    // With no current cell the new row goes to the end, here row 2 after the two operators of
    // group 2.
    dialog.table->setCurrentCell(-1, -1);
    add->click();
    EXPECT_EQ(cellText(dialog.table, 2, 0), "x");
    EXPECT_EQ(crystal.spaceGroupNumber, 1);
    // With a current cell the new row goes right below it: x,y,z lands in row 1 and pushes
    // -x,-y,-z down to row 2.
    dialog.table->setCurrentCell(0, 1);
    add->click();
    EXPECT_EQ(dialog.table->rowCount(), 4);
    EXPECT_EQ(cellText(dialog.table, 1, 1), "y");
    EXPECT_EQ(cellText(dialog.table, 2, 0), "-x");

    dialog.reject(); // Cancel keeps the group 1, not the operators
    EXPECT_EQ(crystal.spaceGroupNumber, 1);
    EXPECT_EQ(crystal.symmetryOperatorCount, 2);
}

TEST_F(SymmopsDialogTest, OperatorsTheCrystalCannotHoldAreRefusedWithTheDialogOpen)
{
    TCrystal crystal;
    TSymmopsDialog dialog(&crystal, nullptr);
    dialog.show();
    const QString longPart(31, 'x');
    struct Case {
        std::function<void()> arrange;
        QString message;
    };
    // The order matters, since each case starts from the table the one before it left: the second
    // and third rely on the "x" that the first put in the third cell.
    const Case cases[] = {
        {[&] {
             dialog.table->setRowCount(201);
             for (int r = 0; r < 201; ++r)
                 for (int c = 0; c < 3; ++c)
                     dialog.table->setItem(r, c, new QTableWidgetItem("x"));
         },
         "Row 201 holds one symmetry operator too many: at most 200 can be used."},
        {[&] {
             dialog.table->setRowCount(1);
             // 31 + 1 + 31 + 1 + 1 = 65 characters once the two commas and the remaining "x" are
             // joined in, two over the limit.
             dialog.table->item(0, 0)->setText(longPart);
             dialog.table->item(0, 1)->setText(longPart);
         },
         "The symmetry operator in row 1 is longer than 63 characters."},
        {[&] { dialog.table->item(0, 0)->setText("q"), dialog.table->item(0, 1)->setText("y"); },
         "The symmetry operator in row 1 cannot be read: "},
        {[&] { dialog.table->setRowCount(0); }, "There are no symmetry operators"},
    };
    for (const Case& c : cases) {
        c.arrange();
        scriptedUi().calls.clear();
        dialog.accept();
        // Fatal because the next line reads the first message, which is not there if accept()
        // raised none.
        ASSERT_EQ(scriptedUi().messages().size(), 1) << c.message.toStdString();
        // Only the beginning is compared, as the message for an unreadable operator goes on after
        // the colon.
        EXPECT_TRUE(scriptedUi().messages()[0].startsWith(c.message)) << scriptedUi().messages()[0].toStdString();
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(operators(crystal), QStringList{"x,y,z"});
}
