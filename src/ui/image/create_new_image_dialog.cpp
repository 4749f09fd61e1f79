/*
 * Edits a parameter record through a form and builds a synthetic image from it. The constructor
 * copies the record into the fields, and accept() checks them into a copy that replaces the record
 * only when every test has passed. newImageDocument() runs the dialog on the global record, then
 * makes the pixels from that same record, so the next dialog opens with the values last accepted.
 */
#include "ui/image/create_new_image_dialog.h"

#include "ui_create_new_image_dialog.h"

#include "ui/frame/log_window.h"
#include "ui/frame/number_fields.h"
#include "core/system_memory.h"
#include "core/user_files.h"
#include "model/image/new_image_pattern.h"
#include "core/user_interaction.h"
#include "model/image/image.h"

#include <memory>
#include <optional>
#include <vector>

namespace {

QString number(float value)
{
    return QString::number(value, 'g', 6);
}

// Image sides are 16-bit; pixel values stay well inside single precision; a
// narrower Gaussian is a single pixel, a wider one flat across any image.
constexpr int kLargestSide = 32767;
// Below the largest float, about 3.4e38, so a value in range stays finite when cast.
constexpr double kLargestValue = 1e38;
constexpr double kNarrowestSigma = 0.01;
constexpr double kWidestSigma = 1e5;

} // namespace

TCreateNewImageDialog::TCreateNewImageDialog(NewImageParameters* parameters, QWidget* parent)
    : QDialog(parent), form(new Ui::TCreateNewImageDialog), record(parameters)
{
    form->setupUi(this);
    form->imageWidth->setText(QString::number(record->width));
    form->imageHeight->setText(QString::number(record->height));
    form->realData->setChecked(!record->complex);
    form->complexData->setChecked(record->complex != 0);
    form->realValue->setText(number(record->constantReal));
    form->imaginaryValue->setText(number(record->constantImaginary));
    form->heightGaussian->setText(number(record->gaussianAmplitude));
    form->sigmaGaussian->setText(number(record->gaussianWidth));
    form->gridSpacingX->setText(QString::number(record->gridSpacingX));
    form->gridSpacingY->setText(QString::number(record->gridSpacingY));
    // Any kind other than 2, 3 or 4 selects the constant fill, so one button is checked whatever
    // the record holds.
    switch (record->patternKind) {
    case 2: form->gaussian->setChecked(true); break;
    case 3: form->discreteGrid->setChecked(true); break;
    case 4: form->randomValue->setChecked(true); break;
    default: form->constantValue->setChecked(true); break;
    }
    // OK reads only the chosen fill's fields: the others are greyed, so that
    // nothing typed is silently dropped.
    auto enableChosen = [this] {
        form->realValue->setEnabled(form->constantValue->isChecked());
        form->imaginaryValue->setEnabled(form->constantValue->isChecked());
        form->heightGaussian->setEnabled(form->gaussian->isChecked());
        form->sigmaGaussian->setEnabled(form->gaussian->isChecked());
        form->gridSpacingX->setEnabled(form->discreteGrid->isChecked());
        form->gridSpacingY->setEnabled(form->discreteGrid->isChecked());
    };
    // A change of fill toggles two buttons, the old one off and the new one on. The lambda reads
    // all the buttons it needs each time, so the order of the two signals does not matter.
    for (QRadioButton* fill : {form->constantValue, form->gaussian, form->discreteGrid, form->randomValue})
        connect(fill, &QRadioButton::toggled, this, enableChosen);
    // The buttons were set before the connections existed, so the first state has to be applied by
    // hand.
    enableChosen();
}

TCreateNewImageDialog::~TCreateNewImageDialog()
{
    // Frees only the struct of pointers; the widgets are children of the dialog and go with it.
    delete form;
}

// Works on a copy, so that any early return leaves the record as it was and the dialog open.
void TCreateNewImageDialog::accept()
{
    // Every number is checked, and the image's memory, before the record changes.
    NewImageParameters next = *record;
    // Writes the value only when the field passes, and answers whether it did. The range of 1 to
    // high keeps the cast to 32 bits exact.
    auto whole = [](QLineEdit* field, const QString& name, int high, std::int32_t& value) {
        const std::optional<double> n = checkedField(field, name, wholeFromTo(1, high));
        if (n)
            value = static_cast<std::int32_t>(*n);
        return n.has_value();
    };
    auto real = [](QLineEdit* field, const QString& name, const NumberRange& range, float& value) {
        const std::optional<double> n = checkedField(field, name, range);
        if (n)
            value = static_cast<float>(*n);
        return n.has_value();
    };
    const NumberRange value = numberFromTo(-kLargestValue, kLargestValue);
    // The || stops at the first field that fails, so one press of OK reports one problem at most.
    if (!whole(form->imageWidth, QStringLiteral("Width"), kLargestSide, next.width)
        || !whole(form->imageHeight, QStringLiteral("Height"), kLargestSide, next.height))
        return;
    // Only the chosen fill's fields are read. The other fills' numbers keep the values they had in
    // the record, even if their greyed fields show something else.
    if (form->constantValue->isChecked()) {
        next.patternKind = 1;
        if (!real(form->realValue, QStringLiteral("Constant Real"), value, next.constantReal)
            || !real(form->imaginaryValue, QStringLiteral("Constant Imag."), value, next.constantImaginary))
            return;
    } else if (form->gaussian->isChecked()) {
        next.patternKind = 2;
        if (!real(form->heightGaussian, QStringLiteral("Gaussian Height"), value, next.gaussianAmplitude)
            || !real(form->sigmaGaussian, QStringLiteral("Gaussian Sigma"),
                     numberFromTo(kNarrowestSigma, kWidestSigma), next.gaussianWidth))
            return;
    } else if (form->discreteGrid->isChecked()) {
        next.patternKind = 3;
        if (!whole(form->gridSpacingX, QStringLiteral("DeltaX"), kLargestSide, next.gridSpacingX)
            || !whole(form->gridSpacingY, QStringLiteral("DeltaY"), kLargestSide, next.gridSpacingY))
            return;
    } else if (form->randomValue->isChecked()) {
        next.patternKind = 4;
    }
    next.complex = form->complexData->isChecked() ? 1 : 0;
    // Tested last, since the size depends on the sides and on the real or complex choice. Without
    // a memory function, -1 stands for an unknown amount and the memory limit is not applied.
    if (const QString problem = sizeProblem(next, memoryFree ? memoryFree() : -1); !problem.isEmpty()) {
        showMessage(problem);
        return;
    }
    *record = next;
    QDialog::accept();
}

// The pixel limit comes before the memory test, so an image that breaks both is reported as too
// large.
QString TCreateNewImageDialog::sizeProblem(const NewImageParameters& next, qint64 available)
{
    // Reads, for example, "640 × 480 complex pixels".
    const QString size = QStringLiteral("%1 × %2%3 pixels")
                             .arg(next.width)
                             .arg(next.height)
                             .arg(next.complex ? QStringLiteral(" complex") : QString());
    // Widened before multiplying, because this function takes any record, not just sides the
    // dialog has checked. An image of exactly the limit is allowed.
    if (std::int64_t(next.width) * next.height > kMaxNewImagePixels)
        return QStringLiteral("A new image of %1 is too large: Quarvex makes new images of at most %2 pixels.")
            .arg(size)
            .arg(kMaxNewImagePixels);
    const qint64 bytes = newImageBytes(next);
    return memoryProblem(QStringLiteral("a new image of %1").arg(size), bytes, available);
}

// Cancel returns before any image is made. The inner block destroys the dialog before the pixels
// are computed.
void newImageDocument()
{
    {
        TCreateNewImageDialog dialog(&gNewImageParameters, nullptr);
        if (userInteraction().runDialog(&dialog) != QDialog::Accepted)
            return;
    }
    const NewImageParameters& record = gNewImageParameters;
    const bool complex = record.complex != 0;
    auto* image = new TImage(record.width, record.height, nullptr, 90.0f, complex ? kPixelComplexFloat : kPixelFloat);
    const NewImagePixels pixels = makeNewImagePixels(record);
    const std::size_t n = pixels.real.size();
    // With no pixels the image is still titled and shown, but receives no data.
    if (n > 0) {
        if (complex) {
            std::vector<float> interleaved(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                // Real and imaginary parts alternate: pixel 3 fills elements 6 and 7. A pixel
                // without an imaginary value gets 0.
                interleaved[2 * i] = pixels.real[i];
                interleaved[2 * i + 1] = i < pixels.imaginary.size() ? pixels.imaginary[i] : 0.0f;
            }
            image->setPixelData(interleaved.data(), kPixelComplexFloat, false);
        } else {
            image->setPixelData(pixels.real.data(), kPixelFloat, false);
        }
    }
    image->setTitle("untitled");
    image->showInWindow(nullptr, nullptr);
}
