#pragma once

// A log sink that keeps what the program logs while it lives, so that a
// test can read the lines a user would see in the log window.

#include "core/log.h"

#include <QString>
#include <QStringList>

class RecordedLog : public LogSink
{
public:
    RecordedLog() : previous(setLogSink(this)) {}
    ~RecordedLog() override { setLogSink(previous); }
    void logString(const QString& text) override { lines += text; }
    void logLine(const QString& text) override { lines += text; }
    void show() override {}
    QString text() const { return lines.join('\n'); }
    QStringList lines;

private:
    LogSink* previous;
};
