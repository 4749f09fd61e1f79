/*
 * Tests the site browser, a tree over a crystal's basis atoms with element rows at the top, site
 * rows below them and atom rows below those; the site level is left out when an element has a
 * single site. Column 1 holds the show box, column 2 the colour and column 3 the radius. Edits on
 * a row go straight into the crystal and down to the atoms under it, while show boxes are also
 * summarised upwards. The tests change a row first and then call the click handler themselves,
 * since that call is what applies the change.
 */
#include "dialog_test_support.h"

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/site_browser.h"
#include "model/interface/interface.h"

namespace {

// The first index picks a top-level row and each later one a child of the row before: {0, 1, 0} is
// the first atom of the second site of the first element. The whole path must exist, because a
// null row stands for the top level.
QTreeWidgetItem* rowAt(TSiteBrowser& browser, std::initializer_list<int> path)
{
    QTreeWidgetItem* row = nullptr;
    for (int index : path)
        row = row ? row->child(index) : browser.treeWidget->topLevelItem(index);
    return row;
}

QStringList labels(const TCrystal& crystal)
{
    QStringList out;
    for (int i = 0; i < crystal.basisAtomCount; ++i)
        out << QString::fromLatin1(crystal.basisAtoms[i].labelSuffix);
    return out;
}

} // namespace

using SiteBrowserTest = DialogTest;

TEST_F(SiteBrowserTest, UnlabelledSitesAreNumberedAndLabelledOnesKept)
{
    TCrystal crystal;
    crystal.setName("oxide");
    setTestBasis(crystal, {{8, 0, 0, 0, 0.5}, {8, 0.5, 0, 0, 0.5}, {8, 0, 0.5, 0, 0.8}}, true);
    // Cleared after the basis is set, so that the check below shows that numbering the sites does
    // not count as a change to the crystal.
    crystal.modified = false;
    TSiteBrowser browser(&crystal, nullptr);
    EXPECT_EQ(browser.windowTitle(), "Site Properties: oxide");
    // The B values 0.5, 0.5 and 0.8 make two sites, and their numbers are written into the
    // crystal's own atoms.
    EXPECT_EQ(labels(crystal), (QStringList{"1", "1", "2"}));
    EXPECT_FALSE(crystal.modified);
    QTreeWidgetItem* oxygen = rowAt(browser, {0});
    ASSERT_EQ(oxygen->childCount(), 2);
    EXPECT_EQ(rowAt(browser, {0, 0})->text(0), "O1");
    EXPECT_EQ(rowAt(browser, {0, 1})->text(0), "O2");
    EXPECT_EQ(rowAt(browser, {0, 0, 1})->text(0), "O1");
    EXPECT_EQ(rowAt(browser, {0, 1, 0})->text(0), "O2");

    TCrystal labelled;
    setTestBasis(labelled, {{8, 0, 0, 0, 0.5, 1, "1"}, {8, 0.5, 0, 0, 0.5, 1, "2"}, {8, 0, 0.5, 0, 0.5, 1, "1"}}, true);
    TSiteBrowser three(&labelled, nullptr);
    // Existing labels decide the rows, not the B value, which is the same for all three atoms. The
    // "1" that returns after "2" gets its own row instead of joining the first.
    EXPECT_EQ(rowAt(three, {0})->childCount(), 3);
    EXPECT_EQ(labels(labelled), (QStringList{"1", "2", "1"}));

    // One site: the atoms hang directly under the element.
    TCrystal single;
    setTestBasis(single, {{29, 0, 0, 0}, {29, 0.5, 0.5, 0}}, true);
    TSiteBrowser direct(&single, nullptr);
    EXPECT_EQ(rowAt(direct, {0})->childCount(), 2);
    // An atom row points at the crystal's own basis atom, not at a copy.
    EXPECT_EQ(static_cast<TSitePropertyTreeWidgetItem*>(rowAt(direct, {0, 1}))->atom, &single.basisAtoms[1]);
    EXPECT_EQ(labels(single), (QStringList{"", ""}));
}

TEST_F(SiteBrowserTest, ShowBoxesHideAtomsAndSummariseUpwards)
{
    TCrystal crystal;
    setTestBasis(crystal, {{8, 0, 0, 0, 0.5, 1, "1"}, {8, 0.5, 0, 0, 0.5, 1, "1"}, {8, 0, 0.5, 0, 0.5, 1, "2"}}, true);
    crystal.fillUnitCell();
    TSiteBrowser browser(&crystal, nullptr);
    // The second atom of site O1, which is basisAtoms[1].
    QTreeWidgetItem* atomRow = rowAt(browser, {0, 0, 1});
    atomRow->setCheckState(1, Qt::Unchecked);
    browser.itemClicked(atomRow, 1);
    EXPECT_EQ(crystal.basisAtoms[1].state, kAtomHidden);
    EXPECT_EQ(crystal.basisAtoms[1].opacity, 0.0f);
    // One of the site's two atoms is hidden, so its box is half ticked, and so is the element's
    // above it.
    EXPECT_EQ(rowAt(browser, {0, 0})->checkState(1), Qt::PartiallyChecked);
    EXPECT_EQ(rowAt(browser, {0})->checkState(1), Qt::PartiallyChecked);

    QTreeWidgetItem* element = rowAt(browser, {0});
    // Ticking the element reaches all three atoms, including the one hidden before.
    element->setCheckState(1, Qt::Checked);
    browser.itemClicked(element, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(crystal.basisAtoms[i].state, kAtomNormal) << i;
    EXPECT_EQ(atomRow->checkState(1), Qt::Checked);
}

TEST_F(SiteBrowserTest, RadiusOfAnElementRowReachesEveryAtom)
{
    TCrystal crystal;
    setTestBasis(crystal, {{8, 0, 0, 0, 0.5}, {8, 0.5, 0, 0, 0.8}, {29, 0.5, 0.5, 0.5}}, true);
    crystal.fillUnitCell();
    TSiteBrowser browser(&crystal, nullptr);
    QTreeWidgetItem* oxygen = rowAt(browser, {0});
    // The double click starts the radius edit; without it the new text would not reach the atoms.
    browser.onTreeWidgetItemDoubleClicked(oxygen, 3);
    oxygen->setText(3, "1.234");
    // The row is rewritten with two decimals, but the atoms receive the full 1.234.
    EXPECT_EQ(oxygen->text(3), "1.23");
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[0].radius, 1.234);
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[1].radius, 1.234);
    // Copper is under another element row and keeps its radius.
    EXPECT_NE(crystal.basisAtoms[2].radius, 1.234);
    EXPECT_EQ(rowAt(browser, {0, 1, 0})->text(3), "1.23");
    // The unit-cell atoms follow.
    for (int i = 0; i < crystal.unitCellAtomCount; ++i)
        if (crystal.cellAtoms[i].atomicNumber == 8)
            EXPECT_DOUBLE_EQ(crystal.cellAtoms[i].radius, 1.234);

    // The slot only listened while the radius was edited.
    oxygen->setText(3, "9");
    EXPECT_DOUBLE_EQ(crystal.basisAtoms[0].radius, 1.234);
}

TEST_F(SiteBrowserTest, ColourOnlyOnTheRowClickedLastAndNotWhenCancelled)
{
    TCrystal crystal;
    setTestBasis(crystal, {{29, 0, 0, 0}, {29, 0.5, 0.5, 0}}, true);
    TSiteBrowser browser(&crystal, nullptr);
    const ColorRGB before = crystal.basisAtoms[0].color;
    QTreeWidgetItem* atomRow = rowAt(browser, {0, 0});
    browser.itemClicked(atomRow, 2); // selects only
    browser.itemClicked(atomRow, 2); // chooser cancelled
    EXPECT_TRUE(crystal.basisAtoms[0].color == before);
    // One call for two clicks: the first click only selected the row, and the second opened the
    // chooser.
    ASSERT_EQ(scriptedUi().calls.size(), 1u);

    scriptedUi().queueAnswer(QColor(0, 0, 255));
    QTreeWidgetItem* element = rowAt(browser, {0});
    // Selects the element row through another column, so that the next click on its colour opens
    // the chooser.
    browser.itemClicked(element, 0);
    browser.itemClicked(element, 2);
    // The second atom is checked because the colour was set on the element row, not on an atom.
    EXPECT_TRUE(crystal.basisAtoms[1].color == kBlueColor);
}

TEST_F(SiteBrowserTest, PlacedBesideItsParentAndServingEveryKindOfObject)
{
    QWidget parent;
    parent.setGeometry(30, 40, 500, 300);
    const QPoint beside(parent.width(), parent.y());
    TCrystal crystal;
    TSiteBrowser placed(&crystal, &parent);
    EXPECT_EQ(placed.size(), QSize(260, 400));
    EXPECT_EQ(placed.pos(), beside);

    TCrossSection section;
    section.crystal = new TCrystal;
    TSiteBrowser ofSection(&section, nullptr);
    EXPECT_EQ(ofSection.treeWidget->topLevelItemCount(), 1);

    TInterface interface;
    interface.crystalA = new TCrystal;
    interface.crystalA->setName("A");
    interface.crystalB = new TCrystal;
    interface.crystalB->setName("B");
    TSiteBrowser ofInterface(&interface, nullptr);
    ASSERT_EQ(ofInterface.treeWidget->topLevelItemCount(), 2);
    // An interface has one header row for each crystal, named after it; {1} is the header of
    // crystalB.
    QTreeWidgetItem* header = rowAt(ofInterface, {1});
    EXPECT_EQ(header->text(0), "B");
    header->setCheckState(1, Qt::Unchecked);
    ofInterface.itemClicked(header, 1); // header rows ignore clicks
    EXPECT_EQ(interface.crystalB->basisAtoms[0].state, kAtomNormal);

    TCrystalObject other;
    // An object that is neither a crystal, a cross section nor an interface gives an empty tree.
    TSiteBrowser empty(&other, nullptr);
    EXPECT_EQ(empty.treeWidget->topLevelItemCount(), 0);
}
