#pragma once

// The colour table of an image: 256 ColorRGB records (channels 0 to 65535)
// and the QRgb table handed to the 8-bit display image.

#include "core/color.h"

#include <QList>
#include <QRgb>
#include <cstdint>

class TPalette
{
public:
    // The first n records (n at most 256); table entries beyond them are 0.
    TPalette(const ColorRGB* records, short n);
    TPalette(const TPalette& other);
    // From 8-bit colours: each channel times 255 (white gives 65025).
    explicit TPalette(const QList<QRgb>& colours);
    TPalette& operator=(const TPalette&) = delete;
    ~TPalette() = default;

    QList<QRgb> table;
    ColorRGB entries[256] = {};
    std::int16_t count = 0;
};

// The standard tables, 256 records each.
void grayScaleRecords(ColorRGB* out);
void blackBodyRecords(ColorRGB* out);
void rainbowRecords(ColorRGB* out);
