#pragma once

// CodeEditor: a top-level plain-text editor with a gutter of line numbers
// along its left edge and a highlight across the line holding the cursor.

#include "ui/frame/window.h"
#include "core/listener.h"

#include <QPlainTextEdit>
#include <QWidget>

class CodeEditor;

// The gutter: a child of the editor laid over the left viewport margin; the
// editor paints it.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(CodeEditor* editor);

    QSize sizeHint() const override;

    CodeEditor* editor; // not owned

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CodeEditor : public QPlainTextEdit, public TListener
{
    Q_OBJECT

public:
    // Built hidden at the next cascade position, 600 x 400; the creator shows
    // it. Closing hides the editor without deleting it. Ctrl+W closes it,
    // Ctrl+Q quits, as in the other windows.
    explicit CodeEditor(QWidget* parent = nullptr);

    // True when the editor may close: nothing was typed since it opened or
    // was saved, or the user saved the text (as a plain-text file) or chose
    // to discard it (it then counts as unmodified, so that the close that
    // follows does not ask again; while Quit asks, it stays modified until
    // every window agreed).
    bool canClose();
    // Asks for a file and writes the text there; true when it was written.
    bool saveText();

    // Gutter width in pixels: room for the digits of the block count.
    int lineNumberAreaWidth() const;
    void paintLineNumbers(QPaintEvent* event);

    // Colours of the gutter and of the current line.
    static QColor gutterColor();
    static QColor lineNumberColor();
    static QColor currentLineNumberColor();
    static QColor currentLineColor();

    WindowKind kind = kEditorWindowKind;
    LineNumberArea* gutter = nullptr;
    int currentBlock = 0;

public slots:
    void updateLineNumberAreaWidth(int blockCount);
    void highlightCurrentLine();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void placeGutter();
};
