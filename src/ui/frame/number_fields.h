#pragma once

// Number fields that a dialog checks before it uses them. A number the
// dialog cannot use (no number at all, an infinity, NaN, or a value outside
// the field's range) is refused with a message that names the field, and
// the caller changes nothing.

#include <QHash>
#include <QString>
#include <initializer_list>
#include <optional>

class QLineEdit;
class QWidget;

// The values a field accepts: finite numbers from low to high; either end
// itself refused when asked, whole numbers only when asked.
struct NumberRange {
    double low = 0.0;
    double high = 0.0;
    bool aboveLow = false;  // low itself is refused
    bool belowHigh = false; // high itself is refused
    bool whole = false;
};

// (0, high]: lengths, voltages, factors.
NumberRange positiveUpTo(double high);
// [low, high].
NumberRange numberFromTo(double low, double high);
// Whole numbers from low to high.
NumberRange wholeFromTo(int low, int high);

// The text (surrounding blanks ignored) as a number the range holds; nothing
// for empty text, text that is no number, infinities, NaN, or a number outside.
std::optional<double> numberInRange(const QString& text, const NumberRange& range);

// What the range asks for, to follow "must be": "a number greater than 0
// and at most 3000", "a whole number from 1 to 64".
QString rangeRequirement(const NumberRange& range);

// Shows `"<name>" must be <requirement>.` and then puts the keyboard focus
// into the field (when given) with its text selected, so that the user can
// type the number again at once.
void refuseField(QLineEdit* field, const QString& name, const QString& requirement);

// The field's number when its range holds it; otherwise the field is
// refused (message and focus) and nothing is returned.
std::optional<double> checkedField(QLineEdit* field, const QString& name, const NumberRange& range);

// What a refusal of an element text says after "must be": "the symbol of an
// element from H to U: "Og" names the element Og (Z = 118); ...". Every
// typed element is judged whole by the one element lookup: a text is never
// the element of its first letter or of its last known prefix.
QString elementRequirement(const QString& text);

// The atomic number whose symbol the field holds (blanks around it
// ignored); otherwise the field is refused (message and focus) and nothing
// is returned.
std::optional<int> checkedElementField(QLineEdit* field, const QString& name);

// The texts a modal dialog's fields showed when it opened. A field that still
// shows its opening text holds the value in use and is not judged again: the
// program may have set values no one would type (a camera length zoomed far
// out, a disc dragged to nothing), and OK must not refuse what the user left
// alone.
class OpeningTexts
{
public:
    void remember(std::initializer_list<QLineEdit*> fields);
    // Every line edit inside the widget.
    void rememberFieldsOf(const QWidget* widget);
    bool changed(const QLineEdit* field) const;
    // True when the field is unchanged or its range holds its number;
    // otherwise the field is refused and false is returned.
    bool check(QLineEdit* field, const QString& name, const NumberRange& range) const;

private:
    QHash<const QLineEdit*, QString> texts;
};
