#include "core/log.h"

#include "core/user_interaction.h"

#include <cstdio>

namespace {

LogSink* gSink = nullptr;

void writeToStandardError(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

} // namespace

LogSink::~LogSink() = default;

LogSink* setLogSink(LogSink* sink)
{
    LogSink* previous = gSink;
    gSink = sink;
    return previous;
}

void logString(const QString& text)
{
    if (gSink)
        gSink->logString(text);
    else
        writeToStandardError(text);
}

void logText(const char* text)
{
    if (text)
        logString(QString::fromUtf8(text));
}

void logLine(const char* text)
{
    const QString line = QString::fromUtf8(text ? text : "");
    if (gSink)
        gSink->logLine(line);
    else
        writeToStandardError(line + '\n');
}

void showLogWindow()
{
    if (gSink)
        gSink->show();
}

void showMessage(const QString& text)
{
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
    const QStringList buttons{QString::fromUtf8(okCaption ? okCaption : ""),
                              QString::fromUtf8(cancelCaption ? cancelCaption : "")};
    return userInteraction().askQuestion(QString::fromUtf8(question ? question : ""), "Dialog", buttons, 0,
                                         1) == 0;
}
