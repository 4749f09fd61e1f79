/*
 * Converts colours between the 0 to 65535 float record and QColor: the way out clamps damaged
 * channels, and the way back rounds to whole steps.
 */
#include "core/color.h"

#include "core/numeric.h"

namespace {

double unitChannel(float channel)
{
    const double v = double(channel) / 65535.0;
    if (!(v > 0.0)) // also catches NaN
        return 0.0;
    // Overshoot and infinity end at full intensity: 70000 gives 1.0, while 32768 gives about
    // 0.500008.
    return v > 1.0 ? 1.0 : v;
}

} // namespace

void ColorRGB::toQColor(QColor& out) const
{
    out = QColor::fromRgbF(float(unitChannel(red)), float(unitChannel(green)),
                           float(unitChannel(blue)), 1.0f);
}

QColor ColorRGB::toQColor() const
{
    QColor c;
    toQColor(c);
    return c;
}

ColorRGB& toColorRGB(const QColor& color, ColorRGB& out)
{
    out.red = float(roundToInt(double(color.redF()) * 65535.0));
    out.green = float(roundToInt(double(color.greenF()) * 65535.0));
    out.blue = float(roundToInt(double(color.blueF()) * 65535.0));
    return out;
}

ColorRGB toColorRGB(const QColor& color)
{
    ColorRGB c;
    return toColorRGB(color, c);
}
