#pragma once

// The three built-in 256-entry colour tables of the volume display (grey,
// black-red-yellow-white, rainbow).

#include <QList>
#include <QRgb>

// Which built-in table.
enum class ColorTableKind : int {
    Grey = 1,
    BlackRedYellowWhite = 2,
    Rainbow = 3,
};

inline constexpr int kColorTableSize = 256;

// Entry i (0..255) of a built-in table with the given alpha.
QRgb colorTableEntry(ColorTableKind kind, int i, int alpha = 255);
// The whole table, every entry opaque.
QList<QRgb> buildColorTable(ColorTableKind kind);
