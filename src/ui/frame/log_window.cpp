#include "ui/frame/log_window.h"

#include "ui/frame/app_state.h"
#include "ui/frame/window_list.h"
#include "core/object.h"
#include "core/user_interaction.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>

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
        edit->insertPlainText(text);
        edit->ensureCursorVisible();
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
