#include "core/log.h"

#include "core/user_interaction.h"

#include <cstdio>

namespace {

LogSink* gSink = nullptr;

// The open batches and the text they gathered.
int gBatchDepth = 0;
QString gBatched;

void writeToStandardError(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

void deliver(const QString& text)
{
    if (gSink)
        gSink->logString(text);
    else
        writeToStandardError(text);
}

// Hands the gathered text to the log before anything else reaches the user.
void flushBatch()
{
    if (gBatched.isEmpty())
        return;
    QString text;
    text.swap(gBatched);
    deliver(text);
}

// A batch that gathers this much passes it on, so that the text is not held
// twice over for long.
constexpr qsizetype kLargestBatch = qsizetype(1) << 22;

} // namespace

LogSink::~LogSink() = default;

LogBatch::LogBatch()
{
    ++gBatchDepth;
}

LogBatch::~LogBatch()
{
    if (--gBatchDepth == 0)
        flushBatch();
}

LogSink* setLogSink(LogSink* sink)
{
    // Text gathered so far belongs to the sink it was logged for.
    flushBatch();
    LogSink* previous = gSink;
    gSink = sink;
    return previous;
}

void logString(const QString& text)
{
    if (gBatchDepth == 0) {
        deliver(text);
        return;
    }
    gBatched += text;
    if (gBatched.size() >= kLargestBatch)
        flushBatch();
}

void logText(const char* text)
{
    if (text)
        logString(QString::fromUtf8(text));
}

void logLine(const char* text)
{
    const QString line = QString::fromUtf8(text ? text : "");
    flushBatch();
    if (gSink)
        gSink->logLine(line);
    else
        writeToStandardError(line + '\n');
}

void showLogWindow()
{
    flushBatch();
    if (gSink)
        gSink->show();
}

void showMessage(const QString& text)
{
    flushBatch();
    userInteraction().showMessage(text, QString(), UserInteraction::kApplicationIcon);
}

void showMessage(const char* text)
{
    showMessage(QString::fromUtf8(text ? text : ""));
}

bool askTwoButtonQuestion(const char* question, const char* okCaption, const char* cancelCaption,
                          QWidget* parent)
{
    Q_UNUSED(parent);
    flushBatch();
    const QStringList buttons{QString::fromUtf8(okCaption ? okCaption : ""),
                              QString::fromUtf8(cancelCaption ? cancelCaption : "")};
    return userInteraction().askQuestion(QString::fromUtf8(question ? question : ""), "Quarvex", buttons, 0,
                                         1) == 0;
}
