/*
 * Formats printf-style text by walking the format itself and handing one conversion at a time to
 * snprintf. For each conversion vprintedText reads the stars and then the value from the va_list,
 * with the type its letters imply, and floating-point values take a detour through appendFloat
 * that removes the sign of a printed zero. Arguments must be read in the order and with the types
 * printf would use, since one wrong read spoils those after it. printedText and printedString only
 * wrap this walk.
 */
#include "core/printed_numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One conversion's text through the C library.
template <typename... Values>
void appendConversion(std::string& out, const std::string& spec, Values... values)
{
    char small[256];
    // snprintf returns the full length without the terminator, even when it had to cut the text.
    // Up to 255 characters therefore fit in the small buffer, and longer text is printed again
    // into one of the exact size.
    const int n = std::snprintf(small, sizeof small, spec.c_str(), values...);
    // A negative result is a failed conversion, which adds nothing to the text.
    if (n < 0)
        return;
    if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
    }
    std::vector<char> large(size_t(n) + 1);
    std::snprintf(large.data(), large.size(), spec.c_str(), values...);
    out.append(large.data(), size_t(n));
}

// Whether a printed number shows no digit but zeros before any exponent.
bool showsZero(const std::string& text)
{
    for (char c : text) {
        if (c == 'e' || c == 'E' || c == 'p' || c == 'P')
            break;
        if (c >= '1' && c <= '9')
            return false;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            return false; // hexadecimal digits of %a
    }
    return true;
}

// A floating-point conversion: a finite value whose text is a signed zero
// is printed as zero.
template <typename Float, typename... Stars>
void appendFloat(std::string& out, const std::string& spec, Float value, Stars... stars)
{
    std::string text;
    // The stars are a trailing parameter pack so that they can be deduced, but they go to snprintf
    // ahead of the value, as the format expects.
    appendConversion(text, spec, stars..., value);
    // With "%.2f", -0.004 prints as "-0.00" and is caught here, while -0.006 prints as "-0.01" and
    // keeps its sign. Infinities and NaN are left as printed.
    if (std::isfinite(value) && std::signbit(value) && showsZero(text)) {
        text.clear();
        // Printing a positive zero, not erasing the minus, keeps the width and flags right:
        // "%8.2f" still fills eight columns and "%+.2f" gives "+0.00".
        appendConversion(text, spec, stars..., Float(0));
    }
    out += text;
}

} // namespace

std::string vprintedText(const char* format, va_list args)
{
    std::string out;
    if (!format)
        return out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        // A doubled percent sign reads no argument, so it is settled before the conversion is
        // parsed.
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char* start = p++;
        // strchr also finds the terminating zero, so the test of *p is what stops this loop at the
        // end of the format.
        while (*p && std::strchr("-+ #0'", *p))
            ++p;
        int stars[2];
        int starCount = 0;
        if (*p == '*') {
            // A star's int stands before the value in the argument list, so it is read as soon as
            // the star is met, width before precision.
            stars[starCount++] = va_arg(args, int);
            ++p;
        } else {
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                stars[starCount++] = va_arg(args, int);
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    ++p;
            }
        }
        std::string length;
        while (*p && std::strchr("hlLjzt", *p))
            length += *p++;
        if (!*p)
            break; // a format cut short prints nothing of its last conversion
        const char conversion = *p++;
        // The spec runs from the percent sign through the conversion letter and still contains any
        // stars, so their values must be passed along with it.
        const std::string spec(start, p);
        // Each kind of value with the stars before it, as printf reads them.
        auto append = [&](auto value) {
            // The number of arguments in a call is fixed at compile time, hence one call for each
            // possible count of stars.
            if (starCount == 2)
                appendConversion(out, spec, stars[0], stars[1], value);
            else if (starCount == 1)
                appendConversion(out, spec, stars[0], value);
            else
                appendConversion(out, spec, value);
        };
        auto appendReal = [&](auto value) {
            if (starCount == 2)
                appendFloat(out, spec, value, stars[0], stars[1]);
            else if (starCount == 1)
                appendFloat(out, spec, value, stars[0]);
            else
                appendFloat(out, spec, value);
        };
        switch (conversion) {
        case 'd':
        case 'i':
            // Values of the h and hh lengths arrive promoted to int and take the last branch. The
            // spec keeps the letters, so snprintf does the narrowing.
            if (length == "ll" || length == "j")
                append(va_arg(args, long long));
            else if (length == "l" || length == "z" || length == "t")
                append(va_arg(args, long));
            else
                append(va_arg(args, int));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            if (length == "ll" || length == "j")
                append(va_arg(args, unsigned long long));
            else if (length == "l" || length == "z" || length == "t")
                append(va_arg(args, unsigned long));
            else
                append(va_arg(args, unsigned int));
            break;
        case 'c': append(va_arg(args, int)); break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // A float arrives promoted to double, so only L needs another type.
            if (length == "L")
                appendReal(va_arg(args, long double));
            else
                appendReal(va_arg(args, double));
            break;
        case 's': append(va_arg(args, const char*)); break;
        case 'p': append(va_arg(args, void*)); break;
        // No argument is read for an unknown letter.
        default: out += spec; break; // not a conversion: as written
        }
    }
    return out;
}

std::string printedText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vprintedText(format, args);
    va_end(args);
    return text;
}

QString printedString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vprintedText(format, args);
    va_end(args);
    return QString::fromStdString(text);
}
