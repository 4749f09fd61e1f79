/*
 * Turns a run of bytes into display text, one UTF-8 sequence at a time. The length decodeUtf8
 * returns is also the step to the next sequence, and its 0 makes shownText escape a single byte
 * and try again at the next one. Decoded characters are kept or escaped according to their Unicode
 * category.
 */
#include "core/shown_text.h"

#include <QChar>

#include <cstring>

namespace {

// The length of the UTF-8 sequence at p (at most n bytes) and its code
// point; 0 when the bytes there are no well-formed sequence.
int decodeUtf8(const unsigned char* p, qsizetype n, char32_t& code)
{
    const unsigned char lead = p[0];
    int length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
    // past it.
    if (n < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C2 85 gives 2, then 2 * 64 + 5 = 0x85.
        code = (code << 6) | (p[k] & 0x3F);
    }
    // A code below least was written with more bytes than it needs, such as C0 80 for zero.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool showsItself(char32_t code)
{
    if (code == ' ')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    // Spaces other than the plain one, such as U+00A0, are escaped because they would look just
    // like it.
    case QChar::Separator_Space:
        return code == ' ';
    default:
        return true;
    }
}

QString hexDigits(uint value, int width)
{
    // The width is a minimum, so U+E0001 keeps its five digits.
    return QString::number(value, 16).toUpper().rightJustified(width, QChar('0'));
}

} // namespace

QString shownText(const char* bytes, qsizetype length)
{
    if (!bytes)
        return QString();
    if (length < 0)
        length = qsizetype(std::strlen(bytes));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    QString shown;
    shown.reserve(length);
    for (qsizetype at = 0; at < length;) {
        char32_t code = 0;
        const int n = decodeUtf8(p + at, length - at, code);
        if (n == 0) {
            shown += QLatin1String("\\x") + hexDigits(p[at], 2);
            ++at;
            continue;
        }
        if (showsItself(code))
            shown += QString::fromUcs4(&code, 1);
        else
            shown += QLatin1String("\\u") + hexDigits(uint(code), 4);
        at += n;
    }
    return shown;
}
