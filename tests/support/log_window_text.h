#pragma once

// The log window's text as the user reads it, for tests of what a command
// writes there.

#include <QPlainTextEdit>
#include <QString>

#include "ui/frame/log_window.h"

// The log window's text since the last clear.
inline QString loggedText()
{
    showLogWindow();
    return gLogWindow->textEdit->toPlainText();
}

inline void clearLog()
{
    showLogWindow();
    gLogWindow->textEdit->clear();
}
