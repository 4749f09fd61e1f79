/*
 * Drives the polyhedra style editor over a crystal carrying three styles and checks that the tree,
 * slider, preview and the crystal's own style objects agree. The fixture builds crystal, window
 * and dialog in that order, and each test then sets widget state or calls the click handler
 * directly. Results are read twice, from the row's text or check box and from the style in the
 * crystal, so an edit that reaches only one side fails. Expected values depend on the order in
 * which the styles are added.
 */
#include "dialog_test_support.h"

#include <QPushButton>
#include <QSlider>

#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/frame/window_list.h"
#include "ui/dialogs/edit_polyhedra_style_dialog.h"
#include "model/nano/coordination_shape.h"

namespace {

// Style entries: Ti-O six-fold, Ti-O four-fold, Si-O four-fold.
void addStyles(TCrystal& crystal)
{
    const struct {
        int central, ligand, vertices;
        float opacity;
    } kinds[] = {{22, 8, 6, 0.5f}, {22, 8, 4, 1.0f}, {14, 8, 4, 0.8f}};
    for (const auto& k : kinds) {
        TCoordinationShape shape;
        shape.centralAtomicNumber = static_cast<int16_t>(k.central);
        shape.ligandAtomicNumber = static_cast<int16_t>(k.ligand);
        // The points differ only in x and form no real solid; the row test reads just their
        // number, which column 1 shows as "6" for the first style.
        for (int i = 0; i < k.vertices; ++i)
            shape.addVertex(Vector3(i, 0, 0));
        shape.opacity = k.opacity;
        crystal.addPolyhedronStyle(shape);
    }
}

// The index is the order of adding: 0 and 1 are the titanium styles, 2 is silicon.
TCoordinationShape* styleAt(TCrystal& crystal, int i)
{
    return crystal.polyhedronStyles.at(i);
}

class PolyhedraEditorTest : public DialogTest
{
protected:
    void SetUp() override
    {
        crystal = new TCrystal;
        crystal->setName("TiSiO");
        addStyles(*crystal);
        window = new TCrystalWindow(crystal, QString());
        // The window must hold the dialog too, since the dismiss test checks that this pointer
        // survives hiding.
        window->polyhedraDialog = dialog = new TEditPolyhedraStyleDialog(crystal, window);
        dialog->show();
    }
    void TearDown() override
    {
        // Ends only because deleting a window takes it out of the list, so index 0 is a different
        // window each time round.
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
    }
    // A click as the tree reports it (the box has toggled already).
    void click(QTreeWidgetItem* row, int column) { dialog->itemClicked(row, column); }

    TCrystal* crystal = nullptr;
    TCrystalWindow* window = nullptr;
    TEditPolyhedraStyleDialog* dialog = nullptr;
};

} // namespace

TEST_F(PolyhedraEditorTest, RowsGroupByCentralElement)
{
    EXPECT_EQ(dialog->windowTitle(), "Polyhedra Editor for TiSiO");
    QTreeWidget* tree = dialog->sites;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* titanium = tree->topLevelItem(0);
    EXPECT_EQ(titanium->text(0), "Ti");
    ASSERT_EQ(titanium->childCount(), 2);
    EXPECT_TRUE(titanium->isExpanded());
    EXPECT_EQ(titanium->child(0)->text(0), "Ti-O");
    EXPECT_EQ(titanium->child(0)->text(1), "6");
    QTreeWidgetItem* silicon = tree->topLevelItem(1);
    // A centre with a single style gets no parent row: its top-level row is itself the leaf.
    EXPECT_EQ(silicon->text(0), "Si-O");
    EXPECT_EQ(silicon->childCount(), 0);
    // Opening re-quantises the first entry's opacity onto the slider's n/99 grid.
    EXPECT_EQ(dialog->opacitySlider->value(), 50);
    // 0.5 x 99 = 49.5 rounds to 50, and 50/99 = 0.505 shows as 0.51.
    EXPECT_EQ(titanium->child(0)->text(4), "0.51");
    // Compares addresses: the preview works on the crystal's own style, not on a copy.
    EXPECT_EQ(dialog->polyhedra->entry, styleAt(*crystal, 0));
}

TEST_F(PolyhedraEditorTest, ShowBoxesSummariseAndSpread)
{
    QTreeWidgetItem* titanium = dialog->sites->topLevelItem(0);
    titanium->child(1)->setCheckState(2, Qt::Unchecked);
    click(titanium->child(1), 2);
    EXPECT_EQ(titanium->checkState(2), Qt::PartiallyChecked);
    EXPECT_FALSE(styleAt(*crystal, 1)->shown);

    titanium->setCheckState(2, Qt::Checked);
    click(titanium, 2);
    EXPECT_EQ(titanium->child(1)->checkState(2), Qt::Checked);
    EXPECT_TRUE(styleAt(*crystal, 0)->shown);
    EXPECT_TRUE(styleAt(*crystal, 1)->shown);
}

TEST_F(PolyhedraEditorTest, ColourCellOpensTheChooserOnlyOnTheRowClickedLast)
{
    QTreeWidgetItem* silicon = dialog->sites->topLevelItem(1);
    // Just one answer is queued: the second click uses it up, leaving the third without a colour.
    scriptedUi().queueAnswer(QColor(0, 255, 0));
    click(silicon, 3); // only selects
    EXPECT_TRUE(scriptedUi().calls.empty());
    click(silicon, 3);
    ASSERT_EQ(scriptedUi().calls.size(), 1u);
    EXPECT_TRUE(styleAt(*crystal, 2)->color == kGreenColor);

    click(silicon, 3); // cancelled: the colour stays
    EXPECT_TRUE(styleAt(*crystal, 2)->color == kGreenColor);
}

TEST_F(PolyhedraEditorTest, SliderWritesTheCurrentLeafOnly)
{
    QTreeWidgetItem* silicon = dialog->sites->topLevelItem(1);
    click(silicon, 0);
    EXPECT_EQ(dialog->opacitySlider->value(), 79); // 0.80 x 99 rounded
    dialog->opacitySlider->setValue(99);
    EXPECT_EQ(silicon->text(4), "1.00");
    EXPECT_FLOAT_EQ(styleAt(*crystal, 2)->opacity, 1.0f);
    dialog->opacitySlider->setValue(0);
    EXPECT_EQ(silicon->text(4), "0.00");
    EXPECT_EQ(styleAt(*crystal, 2)->opacity, 0.0f);

    // An element row: white preview, the slider stays and moving it changes nothing.
    click(dialog->sites->topLevelItem(0), 0);
    EXPECT_EQ(dialog->polyhedra->entry, nullptr);
    // Still 0 from the silicon edit above; an element row loads no value of its own.
    EXPECT_EQ(dialog->opacitySlider->value(), 0);
    dialog->opacitySlider->setValue(40);
    // Had the slider written through, 40/99 would show here as 0.40.
    EXPECT_EQ(dialog->sites->topLevelItem(0)->child(0)->text(4), "0.51");
    EXPECT_EQ(silicon->text(4), "0.00");
}

TEST_F(PolyhedraEditorTest, DismissHidesThroughTheWindowAndAnEmptyListShowsNothing)
{
    child<QPushButton>(dialog, "dismissButton")->click();
    EXPECT_FALSE(dialog->isVisible());
    // Dismissing hides the dialog without deleting it, so the window keeps the same object.
    EXPECT_EQ(window->polyhedraDialog, dialog);

    TCrystal bare;
    TEditPolyhedraStyleDialog empty(&bare, nullptr);
    EXPECT_EQ(empty.sites->topLevelItemCount(), 0);
    EXPECT_EQ(empty.polyhedra->entry, nullptr);
    // Grabbing renders the widget although the dialog was never shown; a white centre pixel means
    // no shape was drawn there.
    const QImage preview = empty.polyhedra->grab().toImage();
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(Qt::white));
}
