#include "ui/frame/log_window.h"

#include "ui/frame/app_state.h"
#include "ui/frame/window_list.h"
#include "core/object.h"
#include "core/user_interaction.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

TLogWindow* gLogWindow = nullptr;

namespace {

// Where the tool palette stands; before the palette exists, its usual place
// (at (0, 20), 64 x 324 pixels).
QRect toolPaletteGeometry()
{
    return gToolWindow ? gToolWindow->geometry() : QRect(0, 20, 64, 324);
}

} // namespace

// --- log window -----------------------------------------------------------------

TLogWindow::TLogWindow() : TWindow(nullptr, false)
{
    textEdit = new QPlainTextEdit(this);
    // The log is the program's record: lines are read, selected and copied,
    // never typed over. Read-only, the text leaves Ctrl+C to the window's
    // Copy, which copies the selection, or the window's picture when nothing
    // is selected.
    textEdit->setReadOnly(true);
    textEdit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setCentralWidget(textEdit);
    QFont font("Courier");
    font.setPointSize(10);
    textEdit->setFont(font);
    textEdit->setTabStopDistance(40);
    kind = kLogWindowKind;
    setGeometry(toolPaletteGeometry().right() + 2, 30, 750, 100);
    gLogWindow = this;
    // Info lines of objects (the occupancy warning of a unit-cell fill) end up here.
    setInfoLineLogger(&logLine);
    TWindow::connectActions();
    setWindowTitle("Log Window");
    checkInWindowsMenus(this);
}

TLogWindow::~TLogWindow()
{
    stopListening();
    if (gLogWindow == this) {
        gLogWindow = nullptr;
        setInfoLineLogger(nullptr);
    }
}

void TLogWindow::doCommandCopy()
{
    if (textEdit->textCursor().hasSelection())
        textEdit->copy();
    else
        TWindow::doCommandCopy();
}

bool TLogWindow::canClose()
{
    // The log goes only while the program quits. Closed before, by File >
    // Close, Ctrl+W or the title-bar button, the window hides with its text
    // kept, until Open Log Window or the next line shows it again.
    if (gQuitting)
        return true;
    hide();
    return false;
}

void TLogWindow::doCommandClear()
{
    textEdit->clear();
    textEdit->viewport()->update();
}

void TLogWindow::doCommandSave() {}

// --- output -----------------------------------------------------------------------

namespace {

// The log window as the program's log: text goes into it while it exists
// (nothing is kept before it is first shown), and a line opens it.
class LogWindowSink : public LogSink
{
public:
    void logString(const QString& text) override
    {
        if (!gLogWindow)
            return;
        QPlainTextEdit* edit = gLogWindow->textEdit;
        // New text goes at the end, wherever the user's cursor is and
        // whatever is selected: inserted at the cursor it would split a line
        // or replace the selection (select all before copying, and the next
        // line would wipe the log). A selection stays as it was; a cursor at
        // the end follows the text.
        QScrollBar* scroll = edit->verticalScrollBar();
        const bool following = scroll->value() >= scroll->maximum();
        const QTextCursor user = edit->textCursor();
        const int anchor = user.anchor(), position = user.position();
        QTextCursor end(edit->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text);
        if (user.hasSelection()) {
            QTextCursor kept(edit->document());
            kept.setPosition(anchor);
            kept.setPosition(position, QTextCursor::KeepAnchor);
            edit->setTextCursor(kept);
        }
        // The view follows the new lines unless the user scrolled back to
        // read earlier ones.
        if (following)
            scroll->setValue(scroll->maximum());
        edit->viewport()->update();
    }

    void logLine(const QString& text) override
    {
        show();
        logString(text + '\n');
    }

    void show() override
    {
        if (!gLogWindow)
            new TLogWindow;
        gLogWindow->show();
    }
};

} // namespace

void installLogWindowSink()
{
    static LogWindowSink sink;
    setLogSink(&sink);
}

// --- cascade ---------------------------------------------------------------------

void initWindowCascade()
{
    if (gNextWindowPosition.x() != -1)
        return;
    // Beside the palette, in line with the log window: a window under the
    // palette would have its File menu hidden.
    const int x = toolPaletteGeometry().right() + 2;
    const int y = gLogWindow ? gLogWindow->geometry().bottom() + 4 : 160;
    gNextWindowPosition = QPoint(x, y);
}
