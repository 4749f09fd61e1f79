#pragma once

// The program's colour record: three channels from 0 (none) to 65535 (full),
// no alpha. Atom records, bond rules, the element table, annotations and the
// drawing helpers all carry colours in this form.

#include <QColor>

struct ColorRGB {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

    // Each channel / 65535, alpha 1. Channels outside 0..65535 are clamped so
    // that a damaged record never yields an invalid QColor.
    void toQColor(QColor& out) const;
    QColor toQColor() const;

    friend bool operator==(const ColorRGB&, const ColorRGB&) = default;
};

// Each channel = the QColor's floating channel x 65535, rounded half away from
// zero. Returns out.
ColorRGB& toColorRGB(const QColor& color, ColorRGB& out);
ColorRGB toColorRGB(const QColor& color);

inline constexpr ColorRGB kWhiteColor{65535.0f, 65535.0f, 65535.0f};
inline constexpr ColorRGB kBlackColor{0.0f, 0.0f, 0.0f};
inline constexpr ColorRGB kRedColor{65535.0f, 0.0f, 0.0f};
inline constexpr ColorRGB kGreenColor{0.0f, 65535.0f, 0.0f};
inline constexpr ColorRGB kBlueColor{0.0f, 0.0f, 65535.0f};
inline constexpr ColorRGB kYellowColor{65535.0f, 65535.0f, 0.0f};
inline constexpr ColorRGB kOrangeColor{65535.0f, 32768.0f, 0.0f};
inline constexpr ColorRGB kCyanColor{0.0f, 65535.0f, 65535.0f};
inline constexpr ColorRGB kMagentaColor{65535.0f, 0.0f, 65535.0f};
inline constexpr ColorRGB kOliveColor{32768.0f, 32768.0f, 0.0f};
inline constexpr ColorRGB kPurpleColor{32768.0f, 0.0f, 65535.0f};

// The colour every new measurement, connector and defined unit cell of the
// slab views takes; one for the whole program.
inline ColorRGB gAnnotationColor = kGreenColor;

// The plain backgrounds the crystal views offer by number: 1 black, 2 white,
// 3 red, 4 green, 5 blue; nullptr for any other number.
inline const ColorRGB* plainBackgroundColor(int kind)
{
    switch (kind) {
    case 1: return &kBlackColor;
    case 2: return &kWhiteColor;
    case 3: return &kRedColor;
    case 4: return &kGreenColor;
    case 5: return &kBlueColor;
    default: return nullptr;
    }
}
