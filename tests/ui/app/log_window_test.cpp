#include "window_test_support.h"

#include <QClipboard>
#include <QFontInfo>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QTextDocument>

#include "scripted_user_interaction.h"

namespace {

QString logContents()
{
    return gLogWindow ? gLogWindow->textEdit->toPlainText() : QString();
}

TEST_F(WindowTest, LogTextNeedsALogWindowAndLogLineMakesOne)
{
    logText("dropped");
    logString("dropped too");
    EXPECT_EQ(gLogWindow, nullptr);

    logLine("first");
    ASSERT_TRUE(gLogWindow);
    EXPECT_TRUE(gLogWindow->isVisible());
    EXPECT_EQ(gLogWindow->windowTitle(), "Log Window");
    EXPECT_EQ(gLogWindow->kind, kLogWindowKind);
    EXPECT_EQ(gLogWindow->textEdit->font().family(), "Courier");
    EXPECT_EQ(gLogWindow->textEdit->font().pointSize(), 10);
    EXPECT_EQ(gLogWindow->textEdit->tabStopDistance(), 40.0);
    EXPECT_EQ(gLogWindow->windowsMenuAction, nullptr);

    logText("a");
    logText("b");
    logLine("c");
    EXPECT_EQ(logContents(), "first\nabc\n");

    gLogWindow->doCommandClear();
    logText("again");
    EXPECT_EQ(logContents(), "again");
}

TEST_F(WindowTest, LogKeepsNonAsciiTextIntact)
{
    showLogWindow();
    const QString angstrom = QString::fromUtf8("d = 2.35 \xC3\x85 \xC2\xB1 0.01, \xCE\xB1 = 90\xC2\xB0");
    logString(angstrom + '\n');
    logText("Gr\xC3\xB6\xC3\x9F" "e\t\xE2\x86\x92\n");
    logLine("\xCE\xBB = 0.0251");
    TWindow* any = new TWindow;
    any->showInfo("Zone [1 1 \xE2\x80\x93" "1]");
    EXPECT_EQ(logContents(), angstrom + QString::fromUtf8("\nGr\xC3\xB6\xC3\x9F" "e\t\xE2\x86\x92\n\xCE\xBB = 0.0251\nZone [1 1 \xE2\x80\x93" "1]\n"));
    EXPECT_FALSE(logContents().contains(QChar::ReplacementCharacter));
}

// Closed while the program runs, the log window hides and keeps its text;
// it goes only while the program quits.
TEST_F(WindowTest, LogWindowClosesOnlyWhileQuitting)
{
    showLogWindow();
    QPointer<TLogWindow> log(gLogWindow);
    logLine("kept");
    log->close();
    flushDeletes();
    ASSERT_FALSE(log.isNull());
    EXPECT_FALSE(log->isVisible());
    showLogWindow();
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(logContents().contains("kept"));

    gQuitting = true;
    log->close();
    flushDeletes();
    EXPECT_TRUE(log.isNull());
    EXPECT_EQ(gLogWindow, nullptr);
    logText("after the log window went");
}

// A batch hands its text to the log window in one insertion when it ends,
// and before anything else reaches the user, so the order stays the same.
TEST_F(WindowTest, BatchedLogTextArrivesInOnePieceAndInOrder)
{
    showLogWindow();
    int insertions = 0;
    QObject::connect(gLogWindow->textEdit->document(), &QTextDocument::contentsChange,
                     [&insertions](int, int, int added) { insertions += added > 0 ? 1 : 0; });
    {
        const LogBatch batch;
        logText("block a\n");
        {
            const LogBatch inner;
            logText("block b\n");
        }
        logString("block c\n");
        EXPECT_EQ(logContents(), "");
        logLine("a line");
        EXPECT_EQ(logContents(), "block a\nblock b\nblock c\na line\n");
        EXPECT_EQ(insertions, 2);
        logText("before the message\n");
        showMessage("shown");
        EXPECT_EQ(logContents(), "block a\nblock b\nblock c\na line\nbefore the message\n");
        logText("last\n");
        logText("of all\n");
        // Text gathered before the log changes hands stays with its log.
        struct Dropped : LogSink {
            void logString(const QString&) override {}
            void logLine(const QString&) override {}
            void show() override {}
        } dropped;
        LogSink* window = setLogSink(&dropped);
        logText("not for the window\n");
        setLogSink(window);
    }
    EXPECT_EQ(logContents(), "block a\nblock b\nblock c\na line\nbefore the message\nlast\nof all\n");
    EXPECT_EQ(insertions, 4);
    logText("unbatched\n");
    EXPECT_EQ(insertions, 5);
}

// New lines go at the end of the log, wherever the user's cursor stands and
// whatever is selected; earlier lines never change, a selection stays, and
// nothing typed reaches the log.
TEST_F(WindowTest, NewLinesGoAtTheEndWhateverTheCursorAndSelection)
{
    showLogWindow();
    QPlainTextEdit* edit = gLogWindow->textEdit;
    const QString before = "Attempting to read file si.cif\nSi: 8 atoms in the unit cell\n";
    const int end = int(before.size());
    const struct {
        const char* what;
        int anchor, position;
    } places[] = {
        {"cursor at the start", 0, 0},     {"cursor inside a line", 5, 5},   {"cursor at a line's end", 30, 30},
        {"cursor at the end", end, end},   {"all selected", 0, end},         {"a word selected", 11, 15},
        {"selected backwards", 40, 3},     {"selected to the end", 31, end}, {"selected from the end", end, 20},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.what);
        gLogWindow->doCommandClear();
        logText(before.toUtf8().constData());
        QTextCursor cursor(edit->document());
        cursor.setPosition(p.anchor);
        cursor.setPosition(p.position, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        const QString selected = edit->textCursor().selectedText();

        QTest::keyClicks(edit, "typed");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Delete);
        logLine("Opened ZnO.cif");
        logText("d(100) = 2.814 \xC3\x85\n");
        EXPECT_EQ(logContents().toStdString(),
                  (before + QString::fromUtf8("Opened ZnO.cif\nd(100) = 2.814 \u00c5\n")).toStdString());
        EXPECT_EQ(edit->textCursor().selectedText(), selected);
        if (p.anchor != p.position) {
            EXPECT_EQ(edit->textCursor().anchor(), p.anchor);
            EXPECT_EQ(edit->textCursor().position(), p.position);
        }
    }
}

// Ctrl+C in the log copies what is selected, and with nothing selected the
// window's picture, as Edit > Copy does in every window.
TEST_F(WindowTest, CtrlCInTheLogCopiesTheSelectionOrThePicture)
{
    showLogWindow();
    logLine("Structure factors of 1200 reflections");
    QPlainTextEdit* edit = gLogWindow->textEdit;
    QApplication::setActiveWindow(gLogWindow);
    edit->setFocus();
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        QGuiApplication::clipboard()->clear();
        QTextCursor cursor(edit->document());
        cursor.setPosition(selected ? 10 : 4);
        if (selected)
            cursor.setPosition(17, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        if (selected) {
            EXPECT_EQ(copied->text(), "factors");
        } else {
            EXPECT_TRUE(copied->hasImage());
        }
    }
}

TEST_F(WindowTest, MessagesAndQuestionsGoThroughTheUserInteractionLayer)
{
    showMessage("Unable to open file");
    ASSERT_EQ(scriptedUi().messages(), QStringList({"Unable to open file"}));

    scriptedUi().queueAnswer(0);
    EXPECT_TRUE(askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No"));
    scriptedUi().queueAnswer(1);
    EXPECT_FALSE(askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No"));
    // Escape or closing the box.
    EXPECT_FALSE(askTwoButtonQuestion("There are Hidden Atoms. Include in the Unit Cell?", "Yes", "No"));
}

} // namespace
