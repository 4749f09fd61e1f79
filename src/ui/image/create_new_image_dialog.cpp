#include "ui/image/create_new_image_dialog.h"

#include "ui_create_new_image_dialog.h"

#include "ui/frame/log_window.h"
#include "model/image/new_image_pattern.h"
#include "core/user_interaction.h"
#include "model/image/image.h"

#include <memory>
#include <vector>

namespace {

QString number(float value)
{
    return QString::number(value, 'g', 6);
}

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
    switch (record->patternKind) {
    case 2: form->gaussian->setChecked(true); break;
    case 3: form->discreteGrid->setChecked(true); break;
    case 4: form->randomValue->setChecked(true); break;
    default: form->constantValue->setChecked(true); break;
    }
}

TCreateNewImageDialog::~TCreateNewImageDialog()
{
    delete form;
}

void TCreateNewImageDialog::accept()
{
    const int w = form->imageWidth->text().toInt(nullptr, 10);
    const int h = form->imageHeight->text().toInt(nullptr, 10);
    if (w < 0 || h < 0 || w > 32767 || h > 32767) {
        showMessage("The width and the height of an image must lie between 0 and 32767 pixels.");
        return;
    }
    record->width = w;
    record->height = h;
    if (form->constantValue->isChecked()) {
        record->patternKind = 1;
        record->constantReal = form->realValue->text().toFloat();
        record->constantImaginary = form->imaginaryValue->text().toFloat();
    } else if (form->gaussian->isChecked()) {
        record->patternKind = 2;
        record->gaussianAmplitude = form->heightGaussian->text().toFloat();
        record->gaussianWidth = form->sigmaGaussian->text().toFloat();
    } else if (form->discreteGrid->isChecked()) {
        record->patternKind = 3;
        record->gridSpacingX = form->gridSpacingX->text().toInt(nullptr, 10);
        record->gridSpacingY = form->gridSpacingY->text().toInt(nullptr, 10);
    } else if (form->randomValue->isChecked()) {
        record->patternKind = 4;
    }
    record->complex = form->complexData->isChecked() ? 1 : 0;
    QDialog::accept();
}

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
    if (n > 0) {
        if (complex) {
            std::vector<float> interleaved(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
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
