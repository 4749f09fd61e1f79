/*
 * Formats numbers into named child widgets of a window and reads one back. Each function looks its
 * child up afresh on every call, so no widget pointer is kept between calls.
 */
#include "ui/gl3d/surface_readouts.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace {

QString readoutText(float value)
{
    return QString::number(value, 'g', 6);
}

// The child must match in both name and type, at any depth; otherwise the answer is null.
template <class Child>
Child* childNamed(QWidget* window, const char* name)
{
    return window ? window->findChild<Child*>(QLatin1String(name)) : nullptr;
}

} // namespace

void showMinValue(QWidget* window, float value)
{
    if (auto* label = childNamed<QLabel>(window, "minValue"))
        label->setText(readoutText(value));
}

void showMaxValue(QWidget* window, float value)
{
    if (auto* label = childNamed<QLabel>(window, "maxValue"))
        label->setText(readoutText(value));
}

void showIsoValue(QWidget* window, float value)
{
    if (auto* field = childNamed<QLineEdit>(window, "isoSurfaceValue"))
        field->setText(readoutText(value));
}

int samplingInterval(QWidget* window)
{
    auto* field = childNamed<QLineEdit>(window, "samplingInterval");
    if (!field)
        return 0;
    bool ok = false;
    const int step = field->text().toInt(&ok, 10);
    // Text such as "2.5" gives 0, the same as a typed 0.
    return ok ? step : 0;
}
