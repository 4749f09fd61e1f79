#include "dialog_test_support.h"

#include <QComboBox>
#include <QPushButton>

#include "../../model/crystal/test_crystal_builder.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/bonds_dialog.h"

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
        setTestBasis(crystal, {{29, 0, 0, 0, 0.5}, {29, 0.5, 0.5, 0, 0.8}, {8, 0.5, 0, 0}}, true);
        crystal.buildAtomTypes();
        crystal.setName("CuO");
        listRecreate(&crystal.bondRules);
        listAppend(&crystal.bondRules, rule(29, 8, 1.5, 2.5));
        crystal.window = &window;
    }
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
    for (BondRule* r : {rule(8, 22, 1, 2), rule(22, 22, 2, 3), rule(26, 93, 1, 2)})
        listAppend(&section.bondRules, r);
    TBondsDialog fromRules(&section, nullptr);
    EXPECT_EQ(boxItems(child<QComboBox>(&fromRules, "toAtom")), (QStringList{"O", "Ti", "Fe", "Cu"}));
    EXPECT_EQ(listItemAt(&section.bondRules, 2)->secondAtomicNumber, 29); // rewritten to copper
    EXPECT_EQ(cellText(child<QTableWidget>(&fromRules, "bondTable"), 2, 1), "Cu");
}

TEST_F(BondsDialogTest, CellEditsAreCheckedColumnByColumn)
{
    CopperOxide c;
    TBondsDialog dialog(&c.crystal, nullptr);
    auto* table = child<QTableWidget>(&dialog, "bondTable");
    BondRule* r = listItemAt(&c.crystal.bondRules, 0);
    const struct {
        int column;
        const char* typed;
        const char* shown;
    } edits[] = {
        {0, "fe", "Fe"},    {1, "Fe2+", "Fe"},  {0, "Xq", "Xq"},   {1, "Np", "Np"},     // elements
        {2, "2.5", "2.5"},  {3, "1.5", "1.5"},  {4, "0", "0"},     {2, "1.234", "1.23"}, // refused, then accepted
        {3, "3", "3.00"},   {4, "0.1", "0.100"},
    };
    for (const auto& e : edits) {
        table->item(0, e.column)->setText(e.typed);
        EXPECT_EQ(cellText(table, 0, e.column), e.shown) << e.column << " " << e.typed;
    }
    EXPECT_EQ(r->firstAtomicNumber, 26);
    EXPECT_EQ(r->secondAtomicNumber, 26);
    EXPECT_FLOAT_EQ(r->minimumDistance, 1.23f); // the rewritten cell passes through again
    EXPECT_FLOAT_EQ(r->maximumDistance, 3.0f);
    EXPECT_FLOAT_EQ(r->width, 0.1f);

    const int before = c.window.redraws;
    table->item(0, 5)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(r->enabled, 0);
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
    child<QComboBox>(&dialog, "toAtom")->setCurrentIndex(2);
    child<QLineEdit>(&dialog, "minBondLength")->setText("");
    child<QLineEdit>(&dialog, "maxBondLength")->setText("");
    child<QPushButton>(&dialog, "addBond")->click();
    ASSERT_EQ(listCount(&c.crystal.bondRules), 2);
    const BondRule* added = listItemAt(&c.crystal.bondRules, 1);
    EXPECT_EQ(added->secondAtomicNumber, 8);
    EXPECT_EQ(added->minimumDistance, 0.0f);
    EXPECT_EQ(added->maximumDistance, 0.0f);
    EXPECT_EQ(cellText(table, 1, 2), "0.00");
    EXPECT_EQ(dialog.selectedRow, 1);

    remove->click();
    EXPECT_EQ(listCount(&c.crystal.bondRules), 1);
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
    first->hide();
    crystal->showBondsDialog();
    EXPECT_EQ(crystal->bondsDialog, first);
    EXPECT_TRUE(first->isVisible());

    // Default rules replaced by a rebuild: the dialog goes with them.
    ASSERT_TRUE(crystal->defaultBondRulesMade);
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
