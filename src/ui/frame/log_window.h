#pragma once

// The log window, the program's log sink once the application installs it
// (the log functions themselves are in core/log.h).

#include "ui/frame/window.h"
#include "core/log.h"

#include <QString>

class QPlainTextEdit;
class QWidget;

// The log window: a plain-text log in a fixed-pitch font beside the tool
// palette. It carries the full menu bar but has no Windows-menu entry, and it
// closes only while the application quits.
class TLogWindow : public TWindow
{
    Q_OBJECT

public:
    TLogWindow();
    ~TLogWindow() override;

    bool canClose() override;
    void doCommandClear() override;
    // The selected text when there is one, else the window's picture.
    void doCommandCopy() override;
    void doCommandSave() override;

    QPlainTextEdit* textEdit = nullptr; // owned through the widget tree
};

// The one log window; null before it is first created and after it is gone.
extern TLogWindow* gLogWindow;

// Makes the log window the program's log sink (see core/log.h).
void installLogWindowSink();

// Fixes, once per run, where the first document window opens: beside the tool
// palette and below the log window.
void initWindowCascade();
