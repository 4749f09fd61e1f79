/*
 * Checks a text editor whose left gutter numbers the blocks, mostly by measuring rendered pixels.
 * The fixture shows a fresh editor for each test, and its helpers turn a block number into a band
 * of rows and count pixels of an exact colour within it, so a number's place and shade can be
 * tested without reading glyphs. Gutter width is checked against the font's digit width. Other
 * tests cover tab stops, the cascade of new editors and saving through a scripted answer to the
 * file name question.
 */
#include <gtest/gtest.h>

#include "scripted_user_interaction.h"
#include "ui/frame/log_window.h"
#include "ui/frame/window_list.h"
#include "ui/texteditor/code_editor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QTextBlock>
#include <memory>

namespace {

// Shown offscreen with an unantialiased font, so the glyphs of the numbers
// carry their exact colour.
class CodeEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = std::make_unique<CodeEditor>();
        QFont font = editor->font();
        font.setStyleStrategy(QFont::NoAntialias);
        editor->setFont(font);
        // The expected widths come from the metrics of the font just set, so the margin is worked
        // out again after the change.
        editor->updateLineNumberAreaWidth(0);
        editor->show();
        // Delivers the pending show and layout events before a test measures or grabs anything.
        QApplication::processEvents();
    }

    int digitAdvance() const { return editor->fontMetrics().horizontalAdvance(QLatin1Char('9')); }

    // Where the text area starts, right of the frame.
    int leftMargin() const { return editor->viewport()->x() - editor->contentsRect().left(); }

    QImage gutterImage() const { return editor->gutter->grab().toImage(); }

    // Number of pixels of the colour in the rows [top, bottom) of the image.
    static int count(const QImage& image, QColor colour, int top, int bottom)
    {
        int n = 0;
        // Rows outside the image are clipped, so a band that is partly scrolled out counts only
        // its visible part.
        for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).rgb() == colour.rgb();
        return n;
    }

    // The rows a block covers, from the top of its first line to the bottom
    // of its last, in viewport (and so gutter) coordinates.
    QRect blockBand(int number) const
    {
        // The cursor rectangles at both ends of the block are united: an unwrapped block gives one
        // line's height, a wrapped one everything from its first line to its last.
        const QTextBlock block = editor->document()->findBlockByNumber(number);
        QTextCursor start(block);
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        return editor->cursorRect(start).united(editor->cursorRect(end));
    }

    void moveTo(int blockNumber)
    {
        editor->setTextCursor(QTextCursor(editor->document()->findBlockByNumber(blockNumber)));
        QApplication::processEvents();
    }

    std::unique_ptr<CodeEditor> editor;
};

TEST_F(CodeEditorTest, ColoursAreTheNamedOnes)
{
    EXPECT_EQ(CodeEditor::gutterColor().rgb(), 0xffe6e6e6u);
    EXPECT_EQ(CodeEditor::lineNumberColor().rgb(), 0xffa0a0a4u);
    EXPECT_EQ(CodeEditor::currentLineNumberColor().rgb(), 0xff505050u);
    EXPECT_EQ(CodeEditor::currentLineColor().rgb(), 0xffffffccu);
    EXPECT_EQ(editor->kind, kEditorWindowKind);
}

TEST_F(CodeEditorTest, EmptyDocumentShowsOneInAOneDigitGutter)
{
    // An empty document still has one block, so there is room for one digit plus 3 pixels.
    const int width = 3 + digitAdvance();
    EXPECT_EQ(editor->lineNumberAreaWidth(), width);
    EXPECT_EQ(leftMargin(), width);
    EXPECT_EQ(editor->gutter->width(), width);
    EXPECT_EQ(editor->gutter->sizeHint(), QSize(width, 0));

    const QImage image = gutterImage();
    EXPECT_EQ(image.pixelColor(0, 0).rgb(), CodeEditor::gutterColor().rgb());
    EXPECT_GT(count(image, CodeEditor::currentLineNumberColor(), 0, image.height()), 0);
    // The only block holds the cursor, so nothing is drawn in the ordinary number colour.
    EXPECT_EQ(count(image, CodeEditor::lineNumberColor(), 0, image.height()), 0);
}

TEST_F(CodeEditorTest, TheMarginGrowsAndShrinksWithTheDigitsOfTheBlockCount)
{
    editor->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
    const int oneDigit = leftMargin();
    EXPECT_EQ(oneDigit, 3 + digitAdvance());

    // Going from nine blocks to ten is the smallest change that adds a digit. The insertion is a
    // single undo step, so one undo below takes away both the line break and the text.
    QTextCursor end(editor->document());
    end.movePosition(QTextCursor::End);
    end.insertText("\n10");
    EXPECT_EQ(leftMargin(), oneDigit + digitAdvance());
    // The gutter keeps pace, so "10" is not cut off.
    EXPECT_EQ(editor->gutter->width(), oneDigit + digitAdvance());

    editor->document()->undo();
    EXPECT_EQ(editor->document()->blockCount(), 9);
    EXPECT_EQ(leftMargin(), oneDigit);
    EXPECT_EQ(editor->gutter->width(), oneDigit);
}

TEST_F(CodeEditorTest, TheCursorsNumberIsDarkerAndItsLineHighlighted)
{
    editor->setPlainText("alpha\nbeta\ngamma");
    moveTo(1);
    EXPECT_EQ(editor->currentBlock, 1);

    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "editable");
        editor->setReadOnly(readOnly);
        // Switching to read-only does not move the cursor, so the highlight is refreshed by hand.
        editor->highlightCurrentLine();
        QApplication::processEvents();

        const QImage gutter = gutterImage();
        for (int number = 0; number < 3; ++number) {
            const QRect band = blockBand(number);
            const bool current = number == 1;
            // QRect::bottom() is the last row inside the band while count() stops before its end
            // row, hence the + 1.
            EXPECT_EQ(count(gutter, CodeEditor::currentLineNumberColor(), band.top(), band.bottom() + 1) > 0,
                      current);
            EXPECT_EQ(count(gutter, CodeEditor::lineNumberColor(), band.top(), band.bottom() + 1) > 0, !current);
        }

        // The highlight spans the whole width of the cursor's line.
        const QImage view = editor->viewport()->grab().toImage();
        // Ten pixels in from the right edge is well past these short words, so the pixel sampled
        // is line background and not a glyph.
        const QPoint farRight(view.width() - 10, blockBand(1).center().y());
        const QPoint otherLine(view.width() - 10, blockBand(0).center().y());
        EXPECT_EQ(view.pixelColor(farRight).rgb() == CodeEditor::currentLineColor().rgb(), !readOnly);
        EXPECT_NE(view.pixelColor(otherLine).rgb(), CodeEditor::currentLineColor().rgb());
        EXPECT_EQ(editor->extraSelections().size(), readOnly ? 0 : 1);
    }
}

TEST_F(CodeEditorTest, AWrappedParagraphIsNumberedOnItsLastLine)
{
    // A thousand characters without a line break form one block; the height check below makes sure
    // it wraps to more than two lines.
    editor->setPlainText(QString("word ").repeated(200));
    moveTo(0);
    const QRect band = blockBand(0);
    const int lineHeight = editor->fontMetrics().height();
    ASSERT_GT(band.height(), 2 * lineHeight);
    const QImage gutter = gutterImage();
    EXPECT_EQ(count(gutter, CodeEditor::currentLineNumberColor(), band.top(), band.bottom() - lineHeight), 0);
    EXPECT_GT(count(gutter, CodeEditor::currentLineNumberColor(), band.bottom() - lineHeight, band.bottom() + 1),
              0);
}

TEST_F(CodeEditorTest, ATabAdvancesFortyPixels)
{
    // Both texts must put the x at 40 pixels from the line start, so the tab runs to a stop and
    // does not add a fixed width after "ab".
    for (const char* text : {"\tx", "ab\tx"}) {
        SCOPED_TRACE(text);
        editor->setPlainText(text);
        QTextCursor cursor(editor->document());
        const int start = editor->cursorRect(cursor).left();
        // The position just before the final x, which is just after the tab: 3 for "ab\tx".
        cursor.setPosition(int(std::strlen(text)) - 1);
        EXPECT_EQ(editor->cursorRect(cursor).left() - start, 40);
    }
}

TEST(CodeEditorPlacement, EditorsCascadeTwentyPixelsApart)
{
    gNextWindowPosition = QPoint(-1, -1);
    initWindowCascade();
    const QPoint first = gNextWindowPosition;
    // Put back to (-1, -1) so that the first editor has to arrive at the same starting point by
    // itself.
    gNextWindowPosition = QPoint(-1, -1);

    CodeEditor a;
    CodeEditor b;
    EXPECT_EQ(a.geometry(), QRect(first, QSize(600, 400)));
    EXPECT_EQ(b.geometry(), QRect(first + QPoint(20, 20), QSize(600, 400)));
    // Each of the two editors moved the next position on by 20 pixels.
    EXPECT_EQ(gNextWindowPosition, first + QPoint(40, 40));
    EXPECT_FALSE(a.isVisible());
}

} // namespace

// The text is plain whatever its name: the name typed is the file written,
// and only a bare name gets ".txt".
TEST_F(CodeEditorTest, SaveWritesTheNameTyped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"code.cpp", "code.cpp"}, {"notes", "notes.txt"}, {"Na0.8CoO2", "Na0.8CoO2"}, {"run.sh", "run.sh"}};
    for (const auto& [typed, written] : cases) {
        SCOPED_TRACE(typed);
        // A new directory for each name lets the listing below prove that exactly one file was
        // written.
        QTemporaryDir dir;
        editor->setPlainText("int a = 5;\n");
        scriptedUi().clear();
        // Queued before saveText() runs, since the path is taken from this answer during the call.
        scriptedUi().queueAnswer(dir.filePath(typed));
        EXPECT_TRUE(editor->saveText());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
        QFile file(dir.filePath(written));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "int a = 5;\n");
    }
}
