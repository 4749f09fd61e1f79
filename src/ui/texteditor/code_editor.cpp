/*
 * Keeps a gutter of line numbers aligned with the text and guards unsaved text when the window
 * closes. Qt's signals drive the gutter: a new block count changes the margin, a scroll or repaint
 * is passed on, and a cursor move shifts the highlight and currentBlock, which the number painting
 * reads. Closing runs from closeEvent through canClose to saveText, and a false result from either
 * keeps the window open. The shared gQuitStage tells whether Quit is still asking or already
 * closing.
 */
#include "ui/texteditor/code_editor.h"
#include "ui/frame/window_placement.h"

#include "core/user_files.h"
#include "core/user_interaction.h"
#include "ui/frame/app_state.h"
#include "ui/frame/log_window.h"
#include "ui/frame/window_list.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QTextBlock>

// --- gutter ---------------------------------------------------------------------------

LineNumberArea::LineNumberArea(CodeEditor* owner) : QWidget(owner), editor(owner) {}

// The height is 0 because placeGutter sets the real one.
QSize LineNumberArea::sizeHint() const
{
    return QSize(editor->lineNumberAreaWidth(), 0);
}

// The editor does the painting because the block geometry it needs is protected in QPlainTextEdit.
void LineNumberArea::paintEvent(QPaintEvent* event)
{
    editor->paintLineNumbers(event);
}

// --- editor ---------------------------------------------------------------------------

CodeEditor::CodeEditor(QWidget* parent) : QPlainTextEdit(parent), TListener(nullptr)
{
    // Made before anything that can resize the editor, since resizeEvent places the gutter through
    // this pointer.
    gutter = new LineNumberArea(this);
    setTabStopDistance(40);

    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &CodeEditor::highlightCurrentLine);

    // The signals report changes only, so the first margin and highlight are set by hand.
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
    highlightCurrentLine();
    currentBlock = 0;

    applyPlacement(this, placeNewWindow(this, QSize(600, 400)));
    setWindowTitle(tr("Code Editor"));

    auto* close = new QAction(tr("Close"), this);
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(close, &QAction::triggered, this, &QWidget::close);
    // There is no menu here; adding the action to the widget is what makes its shortcut work.
    addAction(close);
    auto* quit = new QAction(tr("Quit"), this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [] {
        QObject* application = QCoreApplication::instance();
        // Looked up by name, so the editor needs no knowledge of the application's class; where
        // the method is absent, Ctrl+Q does nothing.
        if (application && application->metaObject()->indexOfMethod("quitApplication()") >= 0)
            QMetaObject::invokeMethod(application, "quitApplication");
    });
    addAction(quit);
}

bool CodeEditor::saveText()
{
    // Any text is written as plain text, so the name typed is the file
    // written (code.cpp stays code.cpp); only a bare name, without a suffix
    // of any kind, gets ".txt".
    const std::optional<QString> target =
        askSaveTarget(tr("Save Text"), QString(), tr("Text Files (*.txt);;All Files (*)"), [](const QString& chosen) {
            return QFileInfo(chosen).fileName().contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".txt");
        });
    // No target means no save, and canClose passes the false on, so the window stays open.
    if (!target)
        return false;
    QString reason;
    if (!writeUserFile(*target, toPlainText().toUtf8(), &reason)) {
        userInteraction().showMessage(unableToSaveMessage(*target, reason), windowTitle(),
                                      UserInteraction::kWarningIcon);
        return false;
    }
    // Cleared only after a successful write; after a failure the text still counts as unsaved.
    document()->setModified(false);
    return true;
}

bool CodeEditor::canClose()
{
    if (!document()->isModified())
        return true;
    const int answer = userInteraction().askQuestion(
        tr("The %1 '%2'\nhas been modified.\nDo you want to save your changes?").arg(tr("text"), windowTitle()),
        QString(), {tr("Save"), tr("Discard"), tr("Cancel")}, 0, 2);
    if (answer == 0)
        return saveText();
    // Any answer other than Save or Discard counts as Cancel.
    if (answer != 1)
        return false;
    // Quit keeps the text until every window agreed to close.
    if (gQuitStage != QuitStage::Asking)
        document()->setModified(false);
    return true;
}

void CodeEditor::closeEvent(QCloseEvent* event)
{
    // In the Closing stage the question is skipped, as each window has already agreed.
    if (gQuitStage != QuitStage::Closing && !canClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

QColor CodeEditor::gutterColor()
{
    return QColor(Qt::lightGray).lighter(120);
}

QColor CodeEditor::lineNumberColor()
{
    return QColor(Qt::gray);
}

QColor CodeEditor::currentLineNumberColor()
{
    return QColor(Qt::darkGray).darker(160);
}

// Yellow is already at full brightness, so lighter() takes the excess from the saturation: 255 *
// 1.8 is 204 too much, which leaves 51 and a pale yellow near (255, 255, 204).
QColor CodeEditor::currentLineColor()
{
    return QColor(Qt::yellow).lighter(180);
}

// Counts digits by dividing by ten: 128, 12, 1 makes three, so the width is three times that of a
// "9" plus 3 pixels. An extra digit appears at 10, 100 and so on.
int CodeEditor::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int n = qMax(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 3 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

// The argument is unused because the width is worked out from blockCount(), so any value may be
// passed.
void CodeEditor::updateLineNumberAreaWidth(int /*blockCount*/)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
    // The gutter follows the margin at once; left at its old width until the
    // next resize it would cut off the first digit of a longer number.
    placeGutter();
}

void CodeEditor::updateLineNumberArea(const QRect& rect, int dy)
{
    // A scroll moves the pixels already painted, and Qt repaints only the strip uncovered;
    // otherwise the rows that changed in the text are repainted.
    if (dy != 0)
        gutter->scroll(0, dy);
    else
        gutter->update(0, rect.y(), gutter->width(), rect.height());
    // A repaint of the whole viewport may follow a change of font, so the width is measured again.
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void CodeEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    placeGutter();
}

void CodeEditor::placeGutter()
{
    const QRect contents = contentsRect();
    gutter->setGeometry(QRect(contents.left(), contents.top(), lineNumberAreaWidth(), contents.height()));
}

// Extra selections belong to the view, so the highlight neither marks the document as modified nor
// enters its undo history.
void CodeEditor::highlightCurrentLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly()) {
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(currentLineColor());
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        selection.cursor = textCursor();
        // textCursor() gives a copy, so collapsing it marks just the caret's line and leaves the
        // user's selection alone.
        selection.cursor.clearSelection();
        selections.append(selection);
    }
    // Set for a read-only editor too, since the gutter uses it to pick the number's colour.
    currentBlock = textCursor().blockNumber();
    setExtraSelections(selections);
}

void CodeEditor::paintLineNumbers(QPaintEvent* event)
{
    QPainter painter(gutter);
    painter.fillRect(event->rect(), gutterColor());

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    // The offset turns document coordinates into viewport ones, whose vertical origin the gutter
    // shares.
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    const int textHeight = fontMetrics().height();

    // A wrapped paragraph gets its number on its last line.
    while (block.isValid() && top <= event->rect().bottom()) {
        // Blocks above the area to repaint are not drawn but still advance top and number, or
        // later numbers would be wrong.
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(number == currentBlock ? currentLineNumberColor() : lineNumberColor());
            // A paragraph from 40 to 88 with text 16 high gets its number at 72. Block numbers
            // start at 0, hence the added 1.
            painter.drawText(0, bottom - textHeight, gutter->width(), textHeight, Qt::AlignRight,
                             QString::number(number + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++number;
    }
}
