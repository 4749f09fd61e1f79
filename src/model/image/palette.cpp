/*
 * Keeps an image's colours in two parallel forms, float records and packed 8-bit values, which the
 * constructors fill index by index. The free functions write 256 records into the caller's array,
 * which must have room for them.
 */
#include "model/image/palette.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace {

int channel8(float value)
{
    // Cuts, does not round: 32896 (128 x 257) gives exactly 128, but 65534 gives 254.
    return static_cast<int>(std::trunc(static_cast<double>(value) * 255.0 / 65535.0));
}

} // namespace

TPalette::TPalette(const ColorRGB* records, short n)
{
    // More than 256 records cannot be held: the rest are dropped.
    count = static_cast<std::int16_t>(std::clamp<int>(n, 0, 256));
    table.fill(0, 256);
    if (!records)
        return;
    for (int i = 0; i < count; ++i) {
        entries[i] = records[i];
        table[i] = qRgb(channel8(records[i].red), channel8(records[i].green), channel8(records[i].blue));
    }
}

TPalette::TPalette(const TPalette& other) : count(other.count)
{
    const int n = std::clamp<int>(count, 0, 256);
    // Cut to count: the copy of a 10-record palette has 10 table entries, not 256.
    table = other.table.mid(0, n);
    for (int i = 0; i < n; ++i)
        entries[i] = other.entries[i];
}

TPalette::TPalette(const QList<QRgb>& colours)
{
    const int n = std::min<int>(static_cast<int>(colours.size()), 256);
    count = static_cast<std::int16_t>(n);
    // Taken as given, because channel8 would turn white's record value 65025 into 253.
    table = colours.mid(0, n);
    for (int i = 0; i < n; ++i)
        entries[i] = ColorRGB{float(qRed(colours[i]) * 255), float(qGreen(colours[i]) * 255),
                              float(qBlue(colours[i]) * 255)};
}

void grayScaleRecords(ColorRGB* out)
{
    for (int i = 0; i < 256; ++i)
        out[i] = ColorRGB{float(i * 257), float(i * 257), float(i * 257)};
}

void blackBodyRecords(ColorRGB* out)
{
    for (int i = 0; i < 256; ++i) {
        // Ramps of 85, 85 and 86 entries: the last divides by 85 so that entry 255 is full white.
        if (i < 85)
            out[i] = ColorRGB{float(65535 * i / 84), 0.0f, 0.0f};
        else if (i < 170)
            out[i] = ColorRGB{65535.0f, float(65535 * (i - 85) / 84), 0.0f};
        else
            out[i] = ColorRGB{65535.0f, 65535.0f, float(65535 * (i - 170) / 85)};
    }
}

void rainbowRecords(ColorRGB* out)
{
    for (int i = 0; i < 256; ++i) {
        // The hue runs full circle, so entries 0 and 255 are both red.
        const QColor c = QColor::fromHsvF(i / 255.0f, 1.0f, 1.0f);
        out[i] = ColorRGB{float(c.redF() * 65535.0), float(c.greenF() * 65535.0), float(c.blueF() * 65535.0)};
    }
}
