/*
 * Computes colour table entries by formula; buildColorTable fills its list by asking
 * colorTableEntry for each index.
 */
#include "model/gl3d/color_tables.h"

#include <QColor>
#include <algorithm>

QRgb colorTableEntry(ColorTableKind kind, int i, int alpha)
{
    switch (kind) {
    case ColorTableKind::Grey:
        return qRgba(i, i, i, alpha);
    case ColorTableKind::BlackRedYellowWhite:
        // Three ramps of 84 steps: red up to entry 84, green up to 169, blue
        // up to 254 (so 254 and 255 are both white).
        if (i < 85)
            return qRgba(255 * i / 84, 0, 0, alpha);
        // Integer division truncates: entry 127 gives green 255 * 42 / 84 = 127.
        if (i < 170)
            return qRgba(255, 255 * (i - 85) / 84, 0, alpha);
        // Entry 255 would come to 258, hence the cap.
        return qRgba(255, 255, std::min(255, 255 * (i - 170) / 84), alpha);
    case ColorTableKind::Rainbow: {
        QColor colour;
        // The hue makes one full turn, so entries 0 and 255 are both red.
        colour.setHsvF(static_cast<float>(i / 255.0), 1.0f, 1.0f, 1.0f);
        float r = 0, g = 0, b = 0;
        colour.getRgbF(&r, &g, &b);
        return qRgba(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255), alpha);
    }
    }
    // Reached only by a value outside the three kinds.
    return qRgba(0, 0, 0, alpha);
}

QList<QRgb> buildColorTable(ColorTableKind kind)
{
    QList<QRgb> table(kColorTableSize);
    for (int i = 0; i < kColorTableSize; ++i)
        table[i] = colorTableEntry(kind, i);
    return table;
}
