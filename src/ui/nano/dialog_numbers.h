#pragma once

// How the generator dialogs read and show numbers: text that is not a
// base-10 integer or not a finite number counts as 0, and values are shown
// in the shortest form with six significant digits (3.0 shows as 3).

#include <QString>
#include <cmath>

inline int intOfText(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

inline float floatOfText(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0f;
}

inline QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}
