/*
 * Three scaling factors and the three lengths they give are kept in step: an edit in one field
 * recomputes its partner through textChanged. factorEdited and lengthEdited do the arithmetic
 * against the edges read when the dialog opened, and write only when the fields differ by more
 * than a tolerance. accept checks the factors and the atoms that would be left but hands nothing
 * back; getScaling does that and has to be called while the dialog still exists.
 */
#include "ui/dialogs/change_bounding_volume_dialog.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/log.h"
#include "model/crystal/crystal.h"
#include "ui/frame/number_fields.h"
#include "ui_change_bounding_volume_dialog.h"

namespace {

// Two fields closer than this agree: writing one makes the other's slot
// find nothing to do, which ends the echo between them.
constexpr float kAgreement = 0.001f;

// A cell scaled beyond these is no longer a crystal one could look at, and
// its coordinates soon leave single precision.
constexpr double kSmallestFactor = 0.01;
constexpr double kLargestFactor = 100.0;

// Six significant digits hide the float's excess: 1.2f shows as 1.2, not as 1.2000000477.
QString numberText(float value)
{
    return QString::number(static_cast<double>(value), 'g', 6);
}

} // namespace

TChangeBoundingVolumeDialog::TChangeBoundingVolumeDialog(const TCrystal* crystal, float* factors, QWidget* parent)
    : QDialog(parent), crystal(crystal), factors(factors), form(new Ui::TChangeBoundingVolumeDialog)
{
    form->setupUi(this);
    connect(form->scalingA, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeAPercentChanged);
    connect(form->scalingB, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeBPercentChanged);
    connect(form->scalingC, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeCPercentChanged);
    connect(form->valueA, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeAChanged);
    connect(form->valueB, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeBChanged);
    connect(form->valueC, &QLineEdit::textChanged, this, &TChangeBoundingVolumeDialog::sizeCChanged);

    // The edges have to be set before the first setText, because the slots connected above already
    // run on it and compute with them.
    a = static_cast<float>(crystal->a);
    b = static_cast<float>(crystal->b);
    c = static_cast<float>(crystal->c);
    constexpr float kProposed = 1.2f;
    form->valueA->setText(numberText(kProposed * a));
    form->valueB->setText(numberText(kProposed * b));
    form->valueC->setText(numberText(kProposed * c));
    // With a positive edge the slots have already put 1.2 here. An edge of 0 gives no factor in
    // lengthEdited, so the proposal is also written directly.
    form->scalingA->setText(numberText(kProposed));
    form->scalingB->setText(numberText(kProposed));
    form->scalingC->setText(numberText(kProposed));
    form->valueA->selectAll();
}

TChangeBoundingVolumeDialog::~TChangeBoundingVolumeDialog()
{
    delete form;
}

void TChangeBoundingVolumeDialog::getScaling()
{
    factors[0] = form->scalingA->text().toFloat();
    factors[1] = form->scalingB->text().toFloat();
    factors[2] = form->scalingC->text().toFloat();
}

void TChangeBoundingVolumeDialog::accept()
{
    const std::pair<QLineEdit*, const char*> fields[] = {
        {form->scalingA, "Scaling of A"}, {form->scalingB, "Scaling of B"}, {form->scalingC, "Scaling of C"}};
    float scaling[3] = {};
    for (int k = 0; k < 3; ++k) {
        const auto& [field, name] = fields[k];
        if (!checkedField(field, QString::fromLatin1(name), numberFromTo(kSmallestFactor, kLargestFactor)))
            return;
        scaling[k] = field->text().toFloat(); // as getScaling reads it
    }
    // A cell shrunk past every atom would leave a crystal of none.
    if (crystal->atomsKeptByScaling(scaling[0], scaling[1], scaling[2]) == 0) {
        showMessage(QStringLiteral("The unit cell scaled by %1 x %2 x %3 would hold no atom.")
                        .arg(numberText(scaling[0]), numberText(scaling[1]), numberText(scaling[2])));
        // The smallest factor gets the focus; of equal ones the first is picked, so 0.5, 0.1 and
        // 0.1 lead to B.
        QLineEdit* shrunk = std::min_element(fields, fields + 3, [](const auto& p, const auto& q) {
                                return p.first->text().toFloat() < q.first->text().toFloat();
                            })->first;
        shrunk->setFocus(Qt::OtherFocusReason);
        shrunk->selectAll();
        return;
    }
    QDialog::accept();
}

// On an edge of 5, typing 1.3 gives 6.5 and replaces a length of 6. An emptied field reads as 0
// and sets the length to 0; the echo then finds 0 on both sides and leaves the field empty.
void TChangeBoundingVolumeDialog::factorEdited(const QString& text, float length, QLineEdit* lengthField)
{
    const float s = text.toFloat();
    const float v = lengthField->text().toFloat();
    const float product = s * length;
    if (std::fabs(product - v) > kAgreement)
        lengthField->setText(numberText(product));
}

// On an edge of 3, a typed 4 sets the factor to 1.33333. The echo computes 3.99999, within the
// tolerance of 4, so the typed text is not overwritten.
void TChangeBoundingVolumeDialog::lengthEdited(const QString& text, float length, QLineEdit* factorField)
{
    // A cell edge of no length gives no factor.
    if (!(length > 0.0f))
        return;
    const float v = text.toFloat();
    const float s = factorField->text().toFloat();
    const float quotient = v / length;
    if (std::fabs(quotient - s) > kAgreement)
        factorField->setText(numberText(quotient));
}

void TChangeBoundingVolumeDialog::sizeAPercentChanged(const QString& text)
{
    factorEdited(text, a, form->valueA);
}

void TChangeBoundingVolumeDialog::sizeBPercentChanged(const QString& text)
{
    factorEdited(text, b, form->valueB);
}

void TChangeBoundingVolumeDialog::sizeCPercentChanged(const QString& text)
{
    factorEdited(text, c, form->valueC);
}

// The edge stays the one from opening, so typing 6 and then 7 on an edge of 5 gives 1.2 and then
// 1.4; factors do not build on each other.
void TChangeBoundingVolumeDialog::sizeAChanged(const QString& text)
{
    lengthEdited(text, a, form->scalingA);
}

void TChangeBoundingVolumeDialog::sizeBChanged(const QString& text)
{
    lengthEdited(text, b, form->scalingB);
}

void TChangeBoundingVolumeDialog::sizeCChanged(const QString& text)
{
    lengthEdited(text, c, form->scalingC);
}
