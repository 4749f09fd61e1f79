/*
 * Turns the text of line edits into usable numbers or atomic numbers, or refuses the field with a
 * message. numberInRange() judges a text, rangeRequirement() puts the same range into words, and
 * checkedField() joins the two through refuseField(). OpeningTexts stands in front of
 * checkedField(), so that only fields edited since they were remembered are judged.
 */
#include "ui/frame/number_fields.h"

#include <QLineEdit>
#include <cmath>

#include "core/log.h"
#include "model/crystal/element_table.h"

NumberRange positiveUpTo(double high)
{
    return {0.0, high, true, false, false};
}

NumberRange numberFromTo(double low, double high)
{
    return {low, high, false, false, false};
}

NumberRange wholeFromTo(int low, int high)
{
    return {double(low), double(high), false, false, true};
}

std::optional<double> numberInRange(const QString& text, const NumberRange& range)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // Judged by value, not by spelling: "64.0" passes as whole, "1.5" does not.
    if (range.whole && value != std::trunc(value))
        return std::nullopt;
    const bool lowHolds = range.aboveLow ? value > range.low : value >= range.low;
    const bool highHolds = range.belowHigh ? value < range.high : value <= range.high;
    if (!lowHolds || !highHolds)
        return std::nullopt;
    return value;
}

QString rangeRequirement(const NumberRange& range)
{
    const QString low = QString::number(range.low, 'g', 6);
    const QString high = QString::number(range.high, 'g', 6);
    const QString kind = range.whole ? QStringLiteral("a whole number") : QStringLiteral("a number");
    // The short wording includes both ends, so it serves only when neither is refused. A range
    // from positiveUpTo() refuses 0 and takes the longer wording.
    if (!range.aboveLow && !range.belowHigh)
        return QStringLiteral("%1 from %2 to %3").arg(kind, low, high);
    const QString lower = range.aboveLow ? QStringLiteral("greater than %1").arg(low)
                                         : QStringLiteral("at least %1").arg(low);
    const QString upper = range.belowHigh ? QStringLiteral("less than %1").arg(high)
                                          : QStringLiteral("at most %1").arg(high);
    return QStringLiteral("%1 %2 and %3").arg(kind, lower, upper);
}

void refuseField(QLineEdit* field, const QString& name, const QString& requirement)
{
    showMessage(QStringLiteral("\"%1\" must be %2.").arg(name, requirement));
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }
}

std::optional<double> checkedField(QLineEdit* field, const QString& name, const NumberRange& range)
{
    // The field must not be null here, although refuseField() allows it; OpeningTexts::check()
    // filters null out before calling.
    const std::optional<double> value = numberInRange(field->text(), range);
    if (!value)
        refuseField(field, name, rangeRequirement(range));
    return value;
}

QString elementRequirement(const QString& text)
{
    const ElementReading reading = readElementText(text, ElementTextForm::Symbol);
    return QStringLiteral("the symbol of an element from H to U: \"%1\" %2").arg(text.trimmed(), reading.fault);
}

std::optional<int> checkedElementField(QLineEdit* field, const QString& name)
{
    const ElementReading reading = readElementText(field->text(), ElementTextForm::Symbol);
    if (isValidAtomicNumber(reading.z))
        return reading.z;
    refuseField(field, name, elementRequirement(field->text()));
    return std::nullopt;
}

void OpeningTexts::remember(std::initializer_list<QLineEdit*> fields)
{
    // Null entries are skipped. Remembering a field again replaces its stored text with the
    // present one.
    for (QLineEdit* field : fields)
        if (field)
            texts.insert(field, field->text());
}

void OpeningTexts::rememberFieldsOf(const QWidget* widget)
{
    if (widget)
        for (QLineEdit* field : widget->findChildren<QLineEdit*>())
            texts.insert(field, field->text());
}

bool OpeningTexts::changed(const QLineEdit* field) const
{
    // A field that was never remembered counts as changed and so gets judged. One edited and then
    // set back to its opening text counts as unchanged.
    const auto found = texts.constFind(field);
    return found == texts.constEnd() || *found != field->text();
}

bool OpeningTexts::check(QLineEdit* field, const QString& name, const NumberRange& range) const
{
    // The order matters: a null or unchanged field passes before checkedField() can show its
    // message.
    return !field || !changed(field) || checkedField(field, name, range).has_value();
}
