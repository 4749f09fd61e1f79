#pragma once

// Small pieces shared by the structure-file readers and writers: the line
// source of the line-oriented readers, printf-style appending
// to a byte buffer (numbers are written in the "C" numeric locale the
// program runs in) and the defocus line of files written from a microscope.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/numeric.h"
#include "model/crystal/microscope.h"

// The longest part of a line a message quotes: a long line (a comment of
// many properties, a garbage file without line ends) would run the message
// off the screen.
inline constexpr int kQuotedCharacters = 60;

// The text as a message quotes it: at most its first kQuotedCharacters
// characters, followed by "..." when there are more; control characters
// show as '?'.
inline QString excerpt(const char* text, size_t length)
{
    const bool longer = length > size_t(kQuotedCharacters);
    QString quoted = QString::fromLatin1(text, qsizetype(longer ? kQuotedCharacters : length));
    for (QChar& c : quoted)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            c = QLatin1Char('?');
    return longer ? quoted + QStringLiteral("...") : quoted;
}

inline QString excerpt(const char* text)
{
    return excerpt(text, std::strlen(text));
}

inline QString excerpt(const std::string& text)
{
    return excerpt(text.c_str(), text.size());
}

// Line buffers of the line-oriented readers: 255 characters and the NUL.
inline constexpr int kStructureLineSize = 256;

// Takes the lines of a NUL-terminated text one by one (readTextLine rules:
// leading spaces and line ends skipped, at most size - 1 characters a line).
class StructureLineSource
{
public:
    explicit StructureLineSource(const char* text) : buffer_(text ? text : "")
    {
        cursor_ = buffer_.data();
        counted_ = cursor_;
    }

    bool next(char* line, int size = kStructureLineSize)
    {
        // The line begins after the spaces and line ends readTextLine skips.
        const char* start = cursor_;
        while (*start == '\n' || *start == '\r' || *start == ' ')
            ++start;
        countLineEnds(start);
        if (!readTextLine(line, size, &cursor_))
            return false;
        // A full buffer: readTextLine stopped before the character that did
        // not fit, which ends the line only when it is a line end.
        cut_ = std::strlen(line) == size_t(size - 1) && *cursor_ != '\0' && *cursor_ != '\n' && *cursor_ != '\r';
        return true;
    }

    // Whether the line next() returned last was longer than its buffer: the
    // rest is still to be read (next() would return it as a line of its own).
    bool lastLineCut() const { return cut_; }

    // Passes over the rest of a cut line; the number of characters passed.
    qsizetype skipRestOfLine()
    {
        const char* start = cursor_;
        while (*cursor_ != '\0' && *cursor_ != '\n' && *cursor_ != '\r')
            ++cursor_;
        cut_ = false;
        return cursor_ - start;
    }

    // The number in the text (from 1) of the line next() returned last; CR,
    // LF and CR LF each end a line. The rest of a line cut at size - 1
    // characters keeps its number.
    int lineNumber() const { return lineNumber_; }

    // Characters not yet read.
    qsizetype remaining() const { return buffer_.constData() + buffer_.size() - cursor_; }

    // The most lines of at least minimumLength characters the rest can hold.
    qsizetype maxLines(int minimumLength) const { return (remaining() + 1) / (minimumLength + 1); }

private:
    void countLineEnds(const char* upTo)
    {
        for (; counted_ < upTo; ++counted_) {
            if (*counted_ == '\r') {
                ++lineNumber_;
                if (counted_ + 1 < upTo && counted_[1] == '\n')
                    ++counted_;
            } else if (*counted_ == '\n') {
                ++lineNumber_;
            }
        }
    }

    QByteArray buffer_;
    char* cursor_ = nullptr;
    const char* counted_ = nullptr; // line ends before here are counted
    int lineNumber_ = 1;
    bool cut_ = false;
};

#if defined(__GNUC__)
#define QUARVEX_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define QUARVEX_PRINTF_FORMAT(f, a)
#endif

// Appends the formatted text to out.
inline void appendFormat(QByteArray& out, const char* format, ...) QUARVEX_PRINTF_FORMAT(2, 3);

inline void appendFormat(QByteArray& out, const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        out.append(small, length);
    } else {
        const qsizetype start = out.size();
        out.resize(start + length + 1);
        std::vsnprintf(out.data() + start, static_cast<size_t>(length) + 1, format, again);
        out.resize(start + length);
    }
    va_end(again);
}

// The shortest decimal text of shown (fixed with one to 24 decimals, else
// in exponent form) from which read gives back stored; nothing when no text
// does.
template <typename Read>
std::optional<std::string> shortestNumberText(double shown, double stored, Read read)
{
    char text[400];
    for (int decimals = 1; decimals <= 24; ++decimals) {
        const int length = std::snprintf(text, sizeof text, "%.*f", decimals, shown);
        if (length > 0 && length < int(sizeof text) && read(std::strtod(text, nullptr)) == stored)
            return std::string(text);
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, shown);
        if (read(std::strtod(text, nullptr)) == stored)
            return std::string(text);
    }
    return std::nullopt;
}

// The shortest text that reads back as exactly this value.
inline std::string exactNumberText(double value)
{
    return shortestNumberText(value, value, [](double v) { return v; }).value_or("?");
}

// A cell angle kept in radians, as the degrees that the readers turn back
// into the same radians.
inline std::string exactDegreesText(double radians)
{
    double degrees = radians;
    radiansToDegrees(degrees);
    if (const auto text = shortestNumberText(degrees, radians, [](double d) {
            degreesToRadians(d);
            return d;
        }))
        return *text;
    return exactNumberText(degrees);
}

// A crystal's name bytes as characters: UTF-8 when they read as such (a
// file's block name), else Latin-1 (a name typed in the program).
inline QString structureNameText(const char* name, size_t size)
{
    const QByteArray bytes(name, static_cast<qsizetype>(strnlen(name, size)));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// A cell angle in radians as the degrees written to a file.
inline float degreesOf(double radians)
{
    float value = static_cast<float>(radians);
    radiansToDegrees(value);
    return value;
}

// The defocus line of a file written from a microscope: the triple when its
// third value is not 0 and its first two differ, else the first value.
inline void appendMicroscopeDefocusLine(QByteArray& out, const TMicroscope& microscope)
{
    const float* d = microscope.defocus;
    if (d[2] != 0.0f && d[0] != d[1])
        appendFormat(out, "%f,%f,%f\n", d[0], d[1], d[2]);
    else
        appendFormat(out, "%f\n", d[0]);
}
