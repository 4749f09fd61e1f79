/*
 * Checks the small input widgets and the table window without a person at the screen: the scripted
 * user interaction hands queued answers to the prompts and dialogs, and records each call with its
 * text. An answer is queued before the call that consumes it; with none queued, the prompt or
 * dialog counts as cancelled. The table test instead sends listener messages in by hand and
 * collects those the table sends out.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include "ui/frame/small_widgets.h"
#include "ui/frame/table.h"
#include "ui/frame/window_list.h"
#include "model/image/array2d.h"
#include "scripted_user_interaction.h"

namespace {

// A whole number of the range is taken; anything else is refused, naming
// the prompt, and asked again with what was typed; Cancel keeps the value.
TEST(NumberPrompts, WholeNumbersOfTheRangeAreTakenTheRestAskedAgain)
{
    struct Case {
        QVariant answer; // null: cancelled
        int expected;
    };
    const QString refusal = "\"Frame Time Duration in msec\" must be a whole number from 1 to 100.";
    // 100 is accepted and 101 refused, so the upper limit belongs to the range; 0 lies just below
    // the lower one. Blanks around a number are ignored, as " 7 " gives 7.
    const Case cases[] = {{QVariant(), 20},       {QString("35"), 35},   {QString(" 7 "), 7},  {QString("100"), 100},
                          {QString("abc"), 20},   {QString("12.5"), 20}, {QString(""), 20},    {QString("nan"), 20},
                          {QString("0"), 20},     {QString("101"), 20},  {QString("-1"), 20},  {QString("1e38"), 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toString().toStdString());
        scriptedUi().clear();
        // An empty string is still a valid QVariant, so it is queued and refused as typed text,
        // while the null one queues nothing.
        if (c.answer.isValid())
            scriptedUi().queueAnswer(c.answer);
        EXPECT_EQ(askForInteger("Frame Time Duration in msec:", 20, 1, 100), c.expected);
        EXPECT_EQ(scriptedUi().calls[0].text, "Frame Time Duration in msec:");
        // The default 20 marks a refusal here, so no accepted answer in the table may itself be
        // 20.
        const bool taken = !c.answer.isValid() || c.expected != 20;
        // Refused: the message, then the prompt again (cancelled here).
        EXPECT_EQ(scriptedUi().messages(), taken ? QStringList() : QStringList{refusal});
        // Three calls for a refusal: prompt, message, prompt.
        EXPECT_EQ(scriptedUi().calls.size(), taken ? 1u : 3u);
    }

    const QString prompt = QString::fromUtf8("Shell radius in Å:");
    EXPECT_FLOAT_EQ(askForRealNumber(prompt, 10.0f), 10.0f); // cancelled
    scriptedUi().queueAnswer(QString("2.5e-3"));
    EXPECT_FLOAT_EQ(askForRealNumber(prompt, 10.0f), 0.0025f);
    // Unlike the whole-number prompt, text that is no number gives 0 here, not the default 10.
    scriptedUi().queueAnswer(QString("ten"));
    EXPECT_FLOAT_EQ(askForRealNumber(prompt, 10.0f), 0.0f);
    // The calls of the last loop case are still recorded, so the newest is looked at, not the
    // first.
    EXPECT_EQ(scriptedUi().calls.back().text, prompt);

    // Six significant digits: enough to hide the float error of 0.1f, while 1234567 is rounded to
    // 1.23457e+06.
    EXPECT_EQ(realNumberPromptText(0.1f), "0.1");
    EXPECT_EQ(realNumberPromptText(1234567.0f), "1.23457e+06");
}

TEST(NumberPrompts, DialogFormCarriesTheTexts)
{
    TGetNumberDialog dialog("Heading", "Enter # Planes for half-Height", "3");
    EXPECT_EQ(dialog.windowTitle(), "Input");
    EXPECT_EQ(dialog.size(), QSize(295, 101));
    EXPECT_EQ(dialog.form->secondString->text(), "Enter # Planes for half-Height");
    EXPECT_EQ(dialog.value(), "3");
    // Closing the prompt must not count as closing the application's last window.
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_QuitOnClose));
}

TEST(ColorButton, SignalsTheColourAlsoWhenCancelled)
{
    TColorButton button;
    std::vector<QColor> signalled;
    QObject::connect(&button, &TColorButton::modified, [&](QColor c) { signalled.push_back(c); });
    // Setting the colour from code emits nothing; only a click does.
    button.setColorRGB(kGreenColor);
    EXPECT_TRUE(signalled.empty());

    // The cancelled dialog leaves green in place, and the button signals that unchanged colour.
    button.click(); // dialog cancelled
    ASSERT_EQ(signalled.size(), 1u);
    EXPECT_EQ(signalled[0], QColor(0, 255, 0));

    scriptedUi().queueAnswer(QColor(10, 20, 30));
    button.click();
    ASSERT_EQ(signalled.size(), 2u);
    EXPECT_EQ(signalled[1], QColor(10, 20, 30));
    EXPECT_EQ(button.buttonColor, QColor(10, 20, 30));
}

// Records the row and column messages a table broadcasts.
class SelectionListener : public TListener
{
public:
    bool handleMessage(ListenerMessage* message) override
    {
        const int value = *static_cast<int*>(message->data);
        if (message->code == kMessageSelectRow)
            rows.push_back(value);
        else if (message->code == kMessageSelectColumn)
            columns.push_back(value);
        return true;
    }
    std::vector<int> rows, columns;
};

TEST(Table, FillsCellsAndFollowsRowAndColumnMessages)
{
    auto* table = new TTable;
    EXPECT_EQ(gTable, table);
    EXPECT_EQ(table->table->item(2, 5)->text(), "2005");
    EXPECT_EQ(table->table->verticalHeaderItem(0)->text(), "C1");
    EXPECT_EQ(table->table->horizontalHeaderItem(9)->text(), "10");
    EXPECT_EQ(table->size(), QSize(660, 216));

    // Messages count columns from 1, so 3 selects the widget's column 2. The same message again
    // takes the selection back, leaving -1.
    int column = 3;
    ListenerMessage message{kMessageSelectColumn, &column};
    EXPECT_TRUE(table->handleMessage(&message));
    EXPECT_EQ(table->selectedColumn, 3);
    EXPECT_TRUE(table->table->selectionModel()->isColumnSelected(2, QModelIndex()));
    EXPECT_TRUE(table->handleMessage(&message));
    EXPECT_EQ(table->selectedColumn, -1);

    int outside = 11;
    ListenerMessage far{kMessageSelectColumn, &outside};
    // A column outside the table still counts as handled, but selects nothing.
    EXPECT_TRUE(table->handleMessage(&far));
    EXPECT_EQ(table->selectedColumn, -1);
    ListenerMessage other{kMessageDraw, &outside};
    EXPECT_FALSE(table->handleMessage(&other));

    // Its own selection goes out to its listeners; closing clears it.
    SelectionListener listener;
    TCommander::addListener(table, &listener);
    // Cell (4, 6), counted from 0, goes out as row 5 and column 7.
    table->table->setCurrentCell(4, 6);
    EXPECT_EQ(listener.rows.back(), 5);
    EXPECT_EQ(listener.columns.back(), 7);
    table->array = new TArray2D(4, 4, 1, nullptr); // owned: freed with the table
    // The destructor broadcasts -1 for row and column, so the listener has to outlive the table.
    delete table;
    EXPECT_EQ(gTable, nullptr);
    EXPECT_EQ(listener.rows.back(), -1);
    EXPECT_EQ(listener.columns.back(), -1);
}

} // namespace
