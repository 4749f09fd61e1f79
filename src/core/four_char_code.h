#pragma once

// Four-character codes name window kinds, object kinds, clipboard kinds,
// listener messages and command codes. The first character goes into the most
// significant byte, so fourCharCode("tobj") == 0x746F626A.

#include <QString>
#include <cstdint>

constexpr std::int32_t fourCharCode(const char (&code)[5])
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

// The four characters of a code (the low 32 bits), for logs and debugging.
inline QString fourCharCodeText(std::int64_t code)
{
    const auto bits = static_cast<std::uint32_t>(code);
    const char text[5] = {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                          static_cast<char>(bits >> 8), static_cast<char>(bits), '\0'};
    return QString::fromLatin1(text, 4);
}
