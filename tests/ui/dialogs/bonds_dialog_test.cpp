/*
 * Opens the bond rule dialog on small crystals and cross sections and checks that its boxes, its
 * table and the object's rule list agree. Edits go in through child widgets found by name. The
 * outcome is read from the cells, from the BondRule behind the row, from the messages the scripted
 * UI recorded and from a window that counts redraws. The cell edit test keeps one dialog and one
 * rule throughout, so its steps build on each other and their order matters. The last test covers
 * the pointer from object to dialog, whichever of the two is deleted first.
 */
#include "dialog_test_support.h"

#include <QComboBox>
#include <QPushButton>

#include "../../model/crystal/test_crystal_builder.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/bonds_dialog.h"
#include "ui/dialogs/dialog_support.h"

namespace {

// A window that counts the redraws the dialog asks for.
class RedrawCounter : public TWindow
{
public:
    void redraw() override { ++redraws; }
    int redraws = 0;
};

BondRule* rule(int first, int second, float minimum, float maximum)
{
    auto* r = new BondRule;
    r->firstAtomicNumber = static_cast<int16_t>(first);
    r->secondAtomicNumber = static_cast<int16_t>(second);
    r->minimumDistance = minimum;
    r->maximumDistance = maximum;
    return r;
}

QStringList boxItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// A crystal with atom types Cu (two B values) and O and one Cu-O rule.
struct CopperOxide {
    CopperOxide()
    {
        // Two copper atoms with B values 0.5 and 0.8 give two atom types of one element, so an
        // element box lists Cu twice and O sits at index 2. The types are built from this basis,
        // so it must be set first.
        setTestBasis(crystal, {{29, 0, 0, 0, 0.5}, {29, 0.5, 0.5, 0, 0.8}, {8, 0.5, 0, 0}}, true);
        crystal.buildAtomTypes();
        crystal.setName("CuO");
        listRecreate(&crystal.bondRules);
        listAppend(&crystal.bondRules, rule(29, 8, 1.5, 2.5));
        crystal.window = &window;
    }
    // Both members are still alive in this body. The window pointer is cleared first, so that
    // neither the dialog's deletion nor the crystal's own teardown can reach the counter through
    // it. A dialog that a test declares after this struct is already gone by now, since locals are
    // destroyed in reverse order.
    ~CopperOxide()
    {
        crystal.window = nullptr;
        delete crystal.bondsDialog;
    }
    RedrawCounter window;
    TCrystal crystal;
};

class BondsDialogTest : public DialogTest
{
protected:
    // The loop takes the first entry each time and relies on a deleted window leaving the list;
    // otherwise the count would never reach 0.
    void TearDown() override
    {
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
    }
};

} // namespace

TEST_F(BondsDialogTest, ElementChoicesComeFromTheTypesOrTheRules)
{
    CopperOxide c;
    TBondsDialog withTypes(&c.crystal, nullptr);
    EXPECT_EQ(withTypes.windowTitle(), "Edit Bond Properties: CuO");
    EXPECT_EQ(boxItems(child<QComboBox>(&withTypes, "fromAtom")), (QStringList{"Cu", "Cu", "O"}));
    // Row 0 is selected at opening; the last matching entry wins.
    EXPECT_EQ(child<QComboBox>(&withTypes, "fromAtom")->currentIndex(), 1);
    EXPECT_EQ(child<QLineEdit>(&withTypes, "maxBondLength")->text(), "2.50");

    TCrossSection section; // no atom types
    // With no atom types to draw on, the choices come from these rules. Titanium (22) occurs three
    // times but is offered once, and 93 lies past uranium, so the dialog turns it into copper
    // (29), which then appears among the choices.
    for (BondRule* r : {rule(8, 22, 1, 2), rule(22, 22, 2, 3), rule(26, 93, 1, 2)})
        listAppend(&section.bondRules, r);
    TBondsDialog fromRules(&section, nullptr);
    EXPECT_EQ(boxItems(child<QComboBox>(&fromRules, "toAtom")), (QStringList{"O", "Ti", "Fe", "Cu"}));
    EXPECT_EQ(listItemAt(&section.bondRules, 2)->secondAtomicNumber, 29); // rewritten to copper
    EXPECT_EQ(cellText(child<QTableWidget>(&fromRules, "bondTable"), 2, 1), "Cu");
}

// A cell edit the rule cannot take changes nothing: the cell shows the
// rule's value again and a message names the column.
TEST_F(BondsDialogTest, CellEditsAreCheckedColumnByColumn)
{
    CopperOxide c;
    TBondsDialog dialog(&c.crystal, nullptr);
    auto* table = child<QTableWidget>(&dialog, "bondTable");
    BondRule* r = listItemAt(&c.crystal.bondRules, 0);
    // An element is taken only as its symbol whole: a charge or a symbol past
    // uranium is refused, naming the text.
    const auto element = [](const char* column, const char* typed, const char* why) {
        // The three texts go into a single arg call, which fills the places in one pass, so a
        // percent sign in the typed text could not be taken for another place.
        return QStringLiteral("\"%1\" must be the symbol of an element from H to U: \"%2\" %3.")
            .arg(QLatin1String(column), QLatin1String(typed), QLatin1String(why));
    };
    // The 1.50 in this text holds only while Min is untouched, so the rows that expect it must
    // stay ahead of the one that sets Min to 1.234.
    const QString maximum = "\"Max\" must be a number greater than Min (1.50) and at most 100.";
    // Columns 0 to 4 are From, To, Min, Max and Width. The rows run in order on one rule, so
    // "shown" for a refused row is whatever the rows before it left. Both limits are strict: Min
    // 2.5 against Max 2.50 and Max 1.5 against Min 1.50 are refused. 1e38 is a valid number but
    // above 100, and nan is refused with the same message.
    const struct {
        int column;
        const char* typed;
        const char* shown;
        QString message; // empty: taken
    } edits[] = {
        {0, "fe", "Fe", ""},
        {1, "Fe", "Fe", ""},
        {1, "Fe2+", "Fe", element("To", "Fe2+", "names no element")},
        {0, "Xq", "Fe", element("From", "Xq", "names no element")},
        {1, "Np", "Fe",
         element("To", "Np", "names the element Np (Z = 93); Quarvex holds the elements up to uranium (Z = 92)")},
        {2, "2.5", "1.50", "\"Min\" must be a number greater than 0 and less than Max (2.50)."},
        {3, "1.5", "2.50", maximum},
        {3, "-3", "2.50", maximum},
        {3, "abc", "2.50", maximum},
        {3, "", "2.50", maximum},
        {3, "1e38", "2.50", maximum},
        {3, "nan", "2.50", maximum},
        {4, "0", "0.250", "\"Width\" must be a number greater than 0 and at most 10."},
        {2, "1.234", "1.23", ""},
        {3, "3", "3.00", ""},
        {4, "0.1", "0.100", ""},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(testing::Message() << e.column << " '" << e.typed << "'");
        scriptedUi().clear();
        // A copy, not a pointer, because the dialog changes the rule in place and the old values
        // are needed for comparison.
        const BondRule before = *r;
        const int redraws = c.window.redraws;
        table->item(0, e.column)->setText(e.typed);
        QApplication::processEvents();
        EXPECT_EQ(cellText(table, 0, e.column), e.shown);
        EXPECT_EQ(scriptedUi().messages(), e.message.isEmpty() ? QStringList() : QStringList{e.message});
        // A refused edit must leave every value compared here as it was and cause no redraw, even
        // though the cell's text is set back.
        if (!e.message.isEmpty()) {
            EXPECT_EQ(r->firstAtomicNumber, before.firstAtomicNumber);
            EXPECT_EQ(r->secondAtomicNumber, before.secondAtomicNumber);
            EXPECT_EQ(r->minimumDistance, before.minimumDistance);
            EXPECT_EQ(r->maximumDistance, before.maximumDistance);
            EXPECT_EQ(r->width, before.width);
            EXPECT_EQ(c.window.redraws, redraws);
        }
    }
    // Both ends are iron (26) from the first two rows; the refused symbols after them left no
    // trace.
    EXPECT_EQ(r->firstAtomicNumber, 26);
    EXPECT_EQ(r->secondAtomicNumber, 26);
    EXPECT_FLOAT_EQ(r->minimumDistance, 1.23f); // the rewritten cell passes through again
    EXPECT_FLOAT_EQ(r->maximumDistance, 3.0f);
    EXPECT_FLOAT_EQ(r->width, 0.1f);

    // Typed into the cell's editor and committed, as a user does.
    scriptedUi().clear();
    // The message now quotes Min as 1.23, the value left by the table of edits above. Exactly one
    // message is expected, so putting the old text back must not raise a second.
    startEditing(table, 0, 3, "-3");
    commitOpenCellEditor(table);
    QApplication::processEvents();
    EXPECT_EQ(cellText(table, 0, 3), "3.00");
    EXPECT_EQ(scriptedUi().messages(), QStringList{"\"Max\" must be a number greater than Min (1.23) and at most 100."});
    EXPECT_FLOAT_EQ(r->maximumDistance, 3.0f);

    const int before = c.window.redraws;
    table->item(0, 5)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(r->enabled, 0);
    // Only an increase is required; how many redraws one tick causes is left open.
    EXPECT_GT(c.window.redraws, before);
    child<QPushButton>(&dialog, "activateAll")->click();
    EXPECT_EQ(r->enabled, 1);
    EXPECT_EQ(table->item(0, 5)->checkState(), Qt::Checked);
}

TEST_F(BondsDialogTest, AddingAndDeletingRules)
{
    CopperOxide c;
    TBondsDialog dialog(&c.crystal, nullptr);
    auto* table = child<QTableWidget>(&dialog, "bondTable");
    auto* remove = child<QPushButton>(&dialog, "deleteBond");
    auto* minimum = child<QLineEdit>(&dialog, "minBondLength");
    auto* maximum = child<QLineEdit>(&dialog, "maxBondLength");
    // Index 2 is oxygen, after the two copper types, which is why the added rule's second atomic
    // number is 8.
    child<QComboBox>(&dialog, "toAtom")->setCurrentIndex(2);

    // Distances that leave no window between Min and Max add no rule.
    const QString minimumMessage = "\"Min\" must be a number at least 0 and less than 100.";
    // Min is checked before Max, so two empty boxes give only the Min message. Equal distances are
    // refused too, and with Min 0 the Max message says "greater than 0" without a bracketed value.
    const struct {
        const char* min;
        const char* max;
        QString message;
    } refused[] = {
        {"", "", minimumMessage},
        {"abc", "2", minimumMessage},
        {"-1", "2", minimumMessage},
        {"1", "1", "\"Max\" must be a number greater than Min (1.00) and at most 100."},
        {"1", "0.5", "\"Max\" must be a number greater than Min (1.00) and at most 100."},
        {"1", "1e38", "\"Max\" must be a number greater than Min (1.00) and at most 100."},
        {"0", "nan", "\"Max\" must be a number greater than 0 and at most 100."},
    };
    for (const auto& e : refused) {
        SCOPED_TRACE(testing::Message() << "'" << e.min << "' '" << e.max << "'");
        scriptedUi().clear();
        minimum->setText(e.min);
        maximum->setText(e.max);
        child<QPushButton>(&dialog, "addBond")->click();
        EXPECT_EQ(scriptedUi().messages(), QStringList{e.message});
        EXPECT_EQ(listCount(&c.crystal.bondRules), 1);
        EXPECT_EQ(table->rowCount(), 1);
    }

    scriptedUi().clear();
    // A new rule may start at 0, while a Min typed into a cell must be greater than 0.
    minimum->setText("0");
    maximum->setText("2.5");
    child<QPushButton>(&dialog, "addBond")->click();
    EXPECT_TRUE(scriptedUi().messages().isEmpty());
    ASSERT_EQ(listCount(&c.crystal.bondRules), 2);
    const BondRule* added = listItemAt(&c.crystal.bondRules, 1);
    EXPECT_EQ(added->secondAtomicNumber, 8);
    EXPECT_EQ(added->minimumDistance, 0.0f);
    EXPECT_EQ(added->maximumDistance, 2.5f);
    EXPECT_EQ(cellText(table, 1, 2), "0.00");
    EXPECT_EQ(cellText(table, 1, 3), "2.50");
    EXPECT_EQ(dialog.selectedRow, 1);

    remove->click();
    EXPECT_EQ(listCount(&c.crystal.bondRules), 1);
    // Deleting leaves the button disabled although one rule remains; it takes a click in the table
    // to enable it again.
    EXPECT_FALSE(remove->isEnabled());
    dialog.drawClicked(0, 3);
    EXPECT_TRUE(remove->isEnabled());

    // No element to offer: "+" does nothing.
    TCrossSection empty;
    TBondsDialog bare(&empty, nullptr);
    child<QPushButton>(&bare, "addBond")->click();
    EXPECT_EQ(listCount(&empty.bondRules), 0);
}

TEST_F(BondsDialogTest, OneDialogPerObjectAndPointersClearedBothWays)
{
    auto* crystal = new TCrystal;
    crystal->showBondsDialog();
    TBondsDialog* first = crystal->bondsDialog;
    ASSERT_NE(first, nullptr);
    EXPECT_GT(listCount(&crystal->bondRules), 0); // default rules made on the way
    // Hiding does not end the dialog: showing it again must bring back the same object, not a
    // second one.
    first->hide();
    crystal->showBondsDialog();
    EXPECT_EQ(crystal->bondsDialog, first);
    EXPECT_TRUE(first->isVisible());

    // Default rules replaced by a rebuild: the dialog goes with them.
    ASSERT_TRUE(crystal->defaultBondRulesMade);
    // The rebuild deletes the dialog, so "first" must not be used from here on; the checks below
    // go through the crystal's own pointer.
    crystal->rebuildLattice();
    EXPECT_EQ(crystal->bondsDialog, nullptr);

    // A dialog deleted first clears the object's pointer; an object deleted
    // first deletes its dialog.
    crystal->showBondsDialog();
    delete crystal->bondsDialog;
    EXPECT_EQ(crystal->bondsDialog, nullptr);
    crystal->showBondsDialog();
    delete crystal; // the sanitizer run shows nothing is left dangling
}
