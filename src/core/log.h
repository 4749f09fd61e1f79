#pragma once

// The program's reporting channels as the model sees them: the log (text
// appended to the log window), the modal message box and the two-button
// question. The log goes to a sink the application installs at start-up (the
// log window); until then, and in tools and tests that install none, log
// text goes to standard error. Message boxes and questions go through the
// user-interaction layer.

#include <QString>

class QWidget;

class LogSink
{
public:
    virtual ~LogSink();
    // Appends the text as it stands, without a newline.
    virtual void logString(const QString& text) = 0;
    // Shows the log and appends the text followed by a newline.
    virtual void logLine(const QString& text) = 0;
    // Brings the log into view (creating its window when there is none).
    virtual void show() = 0;
};

// Installs the sink of every later log call; null restores the default that
// writes to standard error. Returns the one installed before (null for the
// default).
LogSink* setLogSink(LogSink* sink);

// Inserts the text at the log's end, without a newline.
void logString(const QString& text);
// The same for UTF-8 text; nothing for null.
void logText(const char* text);
// Shows the log and appends the text (UTF-8) followed by a newline.
void logLine(const char* text);
// Brings the log into view; nothing without an installed sink.
void showLogWindow();

// While a batch lives, logString and logText gather their text, and the log
// receives it in one piece when the outermost batch ends, or as soon as
// anything else is shown (a log line, the log itself, a message box or a
// question), so that the order of what the user sees stays the same. A file
// of thousands of data blocks logs a few lines for each: one insertion into
// the log window instead of one per line.
class LogBatch
{
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;
};

// A modal message box with the application icon and one OK button.
void showMessage(const char* text);
void showMessage(const QString& text);

// A modal question with the application icon and two buttons; true when the
// first (OK) button was chosen, false for the other, Escape or closing.
bool askTwoButtonQuestion(const char* question, const char* okCaption, const char* cancelCaption,
                          QWidget* parent = nullptr);
