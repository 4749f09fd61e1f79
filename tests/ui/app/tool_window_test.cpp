/*
 * Exercises the tool palette through the global tool functions and through clicks on its buttons.
 * The fixture builds a fresh palette for each test and publishes it as gToolWindow. The tests then
 * change tools and compare the current tool, the checked button, the prompts raised and the
 * cursors of open windows. Prompts are met by scripted answers, which must be queued before the
 * call that raises them. Because the tool settings are globals, each test starts from fixed
 * values.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QToolButton>
#include <memory>
#include <set>

#include "ui/frame/app_state.h"
#include "ui/frame/tool_window.h"
#include "ui/frame/window.h"
#include "ui/frame/window_list.h"
#include "ui/dialogs/periodic_table_dialog.h"
#include "scripted_user_interaction.h"

namespace {

class ToolPaletteTest : public ::testing::Test
{
protected:
    // gToolWindow is only an alias; the fixture's unique_ptr owns the palette. The element and
    // frame time are set to known values so that a test can tell a changed setting from a kept
    // one.
    void SetUp() override
    {
        palette = std::make_unique<TToolWindow>();
        gToolWindow = palette.get();
        gAddAtomElement = 29;
        gAnimationFrameTime = 20;
    }

    void TearDown() override
    {
        // The loop ends only because a deleted window leaves gWindowList, so the first entry is
        // always the next one to delete.
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
        palette.reset();
        // Nothing here clears the pointer, so this holds only if destroying the palette does.
        EXPECT_EQ(gToolWindow, nullptr);
        frameworkHooks() = FrameworkHooks();
        delete gPickerColor;
        gPickerColor = nullptr;
    }

    // Gathers every checked button rather than stopping at the first, so a test can see when two
    // are checked at once.
    std::vector<QToolButton*> checkedButtons() const
    {
        std::vector<QToolButton*> checked;
        for (QToolButton* b : palette->buttons)
            if (b->isChecked())
                checked.push_back(b);
        return checked;
    }

    std::unique_ptr<TToolWindow> palette;
};

// Tool ids that own a button. The numbering has gaps: 2 and 17, for example, have none.
const int kButtonTools[] = {0, 1, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 24, 26, 27, 28, 29};

TEST_F(ToolPaletteTest, StartsWithTheRotateToolAndTwentyPlacedButtons)
{
    EXPECT_EQ(currentTool(), kRotateTool);
    ASSERT_EQ(checkedButtons().size(), 1u);
    EXPECT_EQ(checkedButtons()[0]->objectName(), "rotateButton");
    // Two columns of 32 pixels give the width of 64; ten rows take 320 of the 324 in height.
    EXPECT_EQ(palette->size(), QSize(64, 324));
    EXPECT_EQ(palette->windowTitle(), "Tools");

    // Every button sits in its own cell of the two-by-ten grid.
    std::set<std::pair<int, int>> cells;
    for (int id : kButtonTools) {
        QToolButton* b = palette->buttonForTool(id);
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->size(), QSize(32, 32));
        // Positions that coincide collapse in the set, so 20 entries mean that no two buttons
        // share a corner.
        cells.insert({b->x(), b->y()});
    }
    EXPECT_EQ(cells.size(), 20u);
    EXPECT_EQ(palette->buttonForTool(2), nullptr);
    EXPECT_EQ(palette->buttonForTool(17), nullptr);
}

TEST_F(ToolPaletteTest, ClickingEachButtonChecksOnlyItAndMakesItsToolCurrent)
{
    for (int id : kButtonTools) {
        palette->buttonForTool(id)->click();
        EXPECT_EQ(currentTool(), id);
        const auto checked = checkedButtons();
        ASSERT_EQ(checked.size(), 1u) << id;
        EXPECT_EQ(checked[0], palette->buttonForTool(id));
    }
    // A second click on the current button leaves it selected.
    palette->buttonForTool(kLineTool)->click();
    palette->buttonForTool(kLineTool)->click();
    EXPECT_EQ(currentTool(), kLineTool);
    EXPECT_TRUE(palette->buttonForTool(kLineTool)->isChecked());

    setCurrentTool(kPointerTool);
    EXPECT_EQ(checkedButtons(), std::vector<QToolButton*>{palette->buttonForTool(kPointerTool)});
}

TEST_F(ToolPaletteTest, AddAtomToolAsksForTheElementEveryTime)
{
    // The periodic table opens at the cursor on the current element.
    QPoint placed;
    int offered = 0;
    // The callback runs while setCurrentTool is still executing, so the locals it captures by
    // reference are filled in by the time they are checked below.
    scriptedUi().queueDialog([&](QDialog* d) {
        auto* table = qobject_cast<TPeriodicTableDialog*>(d);
        ASSERT_NE(table, nullptr);
        placed = d->pos();
        offered = table->atomicNumber;
        d->findChild<TElementFrame*>("widget_26")->frameClicked();
        d->accept();
    });
    setCurrentTool(kAddAtomTool);
    EXPECT_EQ(offered, 29);
    EXPECT_EQ(placed, QCursor::pos());
    EXPECT_EQ(gAddAtomElement, 26);

    // Already current: asked again; cancelling keeps the element.
    setCurrentTool(kAddAtomTool);
    EXPECT_EQ(gAddAtomElement, 26);
    // Two recorded calls show that the second selection prompted too, although the tool was
    // already current.
    ASSERT_EQ(scriptedUi().calls.size(), 2u);
    EXPECT_EQ(scriptedUi().calls[1].title, "Choose Atomic Element");
}

TEST_F(ToolPaletteTest, AltPromptsForFrameTimeAndPickerColour)
{
    palette->runToolPrompts(kAnimateTool, false);
    EXPECT_TRUE(scriptedUi().calls.empty());

    scriptedUi().queueAnswer(QString("35"));
    palette->runToolPrompts(kAnimateTool, true);
    EXPECT_EQ(gAnimationFrameTime, 35);
    EXPECT_EQ(scriptedUi().calls.back().text, "Frame Time Duration in msec:");

    // Picker with Alt, dialog cancelled: red; chosen: that colour.
    palette->runToolPrompts(kPickerTool, true);
    ASSERT_NE(gPickerColor, nullptr);
    EXPECT_EQ(*gPickerColor, kRedColor);
    scriptedUi().queueAnswer(QColor(0, 0, 255));
    palette->runToolPrompts(kPickerTool, true);
    EXPECT_EQ(*gPickerColor, kBlueColor);

    // Without Alt the colour is cleared.
    palette->runToolPrompts(kPickerTool, false);
    EXPECT_EQ(gPickerColor, nullptr);
}

TEST_F(ToolPaletteTest, DisablingKeepsTheCurrentTool)
{
    // Selecting the add-atom tool prompts for an element, so an answer has to be waiting.
    scriptedUi().queueAnswer(28);
    setCurrentTool(kAddAtomTool);
    disableTool(kAddAtomTool);
    EXPECT_EQ(currentTool(), kAddAtomTool);
    EXPECT_FALSE(palette->buttonForTool(kAddAtomTool)->isEnabled());

    disableAllTools();
    for (QToolButton* b : palette->buttons)
        EXPECT_FALSE(b->isEnabled());
    // Done while every button is disabled, so the enabled state can come only from this call.
    enableTool(kZoomTool);
    EXPECT_TRUE(palette->buttonForTool(kZoomTool)->isEnabled());
    enableAllTools();
    for (QToolButton* b : palette->buttons)
        EXPECT_TRUE(b->isEnabled());
}

TEST_F(ToolPaletteTest, ClosingIsRefusedUnlessQuitting)
{
    palette->show();
    EXPECT_FALSE(palette->close());
    EXPECT_TRUE(palette->isVisible());
    gQuitting = true;
    EXPECT_TRUE(palette->close());
    // The flag is global and TearDown does not reset it; left true, it would carry over into later
    // tests.
    gQuitting = false;
}

TEST_F(ToolPaletteTest, ToolChangeSetsWindowAndDrawingAreaCursors)
{
    // Neither window is deleted here: TearDown does it through gWindowList, and the drawing area
    // goes with its parent.
    auto* window = new TWindow;
    window->drawingArea = new QWidget(window);
    auto* untouched = new TWindow;

    setCurrentTool(kPointerTool);
    setCurrentTool(kMoveAtomTool);
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    // The window and its drawing area carry separate cursors: this tool leaves an arrow on the one
    // and puts a bitmap on the other.
    EXPECT_EQ(window->drawingArea->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(window->drawingArea->cursor().hotSpot(), QPoint(8, 4));

    setCurrentTool(kPickerTool);
    EXPECT_EQ(window->cursor().hotSpot(), QPoint(8, 22));
    setCurrentTool(kHandTool);
    EXPECT_EQ(untouched->cursor().shape(), Qt::OpenHandCursor);
    setCurrentTool(kLineTool);
    EXPECT_EQ(window->drawingArea->cursor().shape(), Qt::CrossCursor);

    // Every bitmap cursor has its picture and mask in the resources.
    for (int id : kButtonTools) {
        const auto cursor = drawingAreaCursorForTool(id);
        ASSERT_TRUE(cursor.has_value()) << id;
        if (cursor->shape() == Qt::BitmapCursor) {
            EXPECT_EQ(cursor->bitmap().size(), QSize(32, 32)) << id;
            EXPECT_EQ(cursor->mask().size(), QSize(32, 32)) << id;
        }
    }
    // The window cursor is optional: this tool yields none, though the loop above requires a
    // drawing-area cursor for every button's tool.
    EXPECT_FALSE(windowCursorForTool(kRectSelectionTool).has_value());
}

} // namespace
