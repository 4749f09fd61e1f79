#pragma once

// The program's reporting channels: the modal message box, the append-only
// log window with its output functions, and the two-button question. All
// modal parts go through the user-interaction layer.

#include "app/window.h"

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
    void doCommandSave() override;

    QPlainTextEdit* textEdit = nullptr; // owned through the widget tree
};

// The one log window; null before it is first created and after it is gone.
extern TLogWindow* gLogWindow;

// A modal message box with the application icon and one OK button.
void showMessage(const char* text);
void showMessage(const QString& text);

// Inserts the text (UTF-8) at the log's cursor, without a newline; nothing
// while there is no log window (it is never created here).
void logText(const char* text);
// The same for a QString.
void logString(const QString& text);
// Shows the log window (creating it when there is none) and logs the text
// followed by a newline.
void logLine(const char* text);
// Creates the log window when there is none and shows it.
void showLogWindow();

// A modal question with the application icon and two buttons; true when the
// first (OK) button was chosen, false for the other, Escape or closing.
bool askTwoButtonQuestion(const char* question, const char* okCaption, const char* cancelCaption,
                          QWidget* parent = nullptr);

// Fixes, once per run, where the first document window opens: beside the tool
// palette and below the log window.
void initWindowCascade();
