#pragma once

// Text of numbers printed for the user with printf formats (the log, the
// info lines of the windows). It is printf's text but for one thing: a
// floating-point value that rounds to zero at the precision printed shows
// as zero without a minus sign ("0.0000", never "-0.0000"), as rounding
// leaves tiny negative remainders (cos 90 degrees, a difference of equal
// coordinates) that mean nothing to the reader.

#include <cstdarg>
#include <string>

#include <QString>

#if defined(__GNUC__)
#define QUARVEX_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define QUARVEX_PRINTF_FORMAT(f, a)
#endif

std::string vprintedText(const char* format, va_list args);
std::string printedText(const char* format, ...) QUARVEX_PRINTF_FORMAT(1, 2);
// The same text read as UTF-8.
QString printedString(const char* format, ...) QUARVEX_PRINTF_FORMAT(1, 2);

// Into a character array as snprintf writes it (cut to fit, always ended).
template <size_t N, typename... Values>
void printInto(char (&buffer)[N], const char* format, Values... values)
{
    const std::string text = printedText(format, values...);
    const size_t n = text.size() < N ? text.size() : N - 1;
    text.copy(buffer, n);
    buffer[n] = '\0';
}
