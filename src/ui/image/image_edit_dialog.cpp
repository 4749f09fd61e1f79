#include "ui/image/image_edit_dialog.h"

#include "ui_image_edit_dialog.h"

#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"

#include <cstring>

namespace {

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

TImageEditDialog::TImageEditDialog(TImage* shown, QWidget* parent)
    : QDialog(parent), form(new Ui::TImageEditDialog), image(shown)
{
    form->setupUi(this);
    connect(form->imageName, &QLineEdit::textChanged, this, &TImageEditDialog::imageNameEdited);
    connect(form->calibrationX, &QLineEdit::textEdited, this, &TImageEditDialog::xCalibrationEdited);
    connect(form->calibrationY, &QLineEdit::textEdited, this, &TImageEditDialog::yCalibrationEdited);
    connect(form->xEqualYcalibration, &QCheckBox::toggled, this, &TImageEditDialog::xEqualYcalibrationToggled);
    connect(form->pixel, &QRadioButton::clicked, this, &TImageEditDialog::pixelClicked);
    connect(form->inversePixel, &QRadioButton::clicked, this, &TImageEditDialog::inversePixelClicked);
    connect(form->angstrom, &QRadioButton::clicked, this, &TImageEditDialog::angstromClicked);
    connect(form->inverseAngstrom, &QRadioButton::clicked, this, &TImageEditDialog::inverseAngstromClicked);
    connect(form->nanometer, &QRadioButton::clicked, this, &TImageEditDialog::nanometerClicked);
    connect(form->inverseNanometer, &QRadioButton::clicked, this, &TImageEditDialog::inverseNanometerClicked);
    connect(form->realSpace, &QRadioButton::clicked, this, &TImageEditDialog::realSpaceClicked);
    connect(form->reciprocalSpace, &QRadioButton::clicked, this, &TImageEditDialog::reciprocalSpaceClicked);
    connect(form->realSpaceStorage, &QRadioButton::clicked, this, &TImageEditDialog::representationChanged);
    connect(form->reciprocalSpaceStorage, &QRadioButton::clicked, this, &TImageEditDialog::representationChanged);
    if (image)
        fill();
}

TImageEditDialog::~TImageEditDialog()
{
    delete form;
}

void TImageEditDialog::fill()
{
    TArray2D* store = image->store;
    form->width->setText(QString::number(store ? store->width : 0));
    form->height->setText(QString::number(store ? store->height : 0));

    const ObjectKind kind = image->typeTag();
    auto* section = kind == kObjectKindSectionImage ? static_cast<TSectionImage*>(image) : nullptr;
    auto* member = kind == kObjectKindStackImage ? static_cast<TStackImage*>(image) : nullptr;
    TImage3D* volume = section ? section->volume : nullptr;
    TImageStack* stack = member ? member->stack : nullptr;
    int depth = 1;
    if (volume)
        depth = volume->nz;
    else if (stack)
        depth = stack->imageCount();
    form->depth->setText(QString::number(depth));

    form->imageName->setText(image->name);

    if (store) {
        form->minimum->setText(number(store->minimum()));
        form->maximum->setText(number(store->maximum()));
        image->mean = store->mean();
        image->standardDeviation = store->standardDeviation();
        form->mean->setText(number(image->mean));
        form->sigma->setText(number(image->standardDeviation));
    }

    float x = image->pixelSizeX, y = image->pixelSizeY;
    if (volume) {
        x = volume->voxelSize[0];
        y = volume->voxelSize[1];
        form->calibrationZ->setText(number(volume->voxelSize[2]));
    } else if (stack) {
        form->calibrationZ->setText(number(stack->step));
    } else {
        form->zLabel->hide();
        form->calibrationZ->hide();
    }
    form->calibrationX->setText(number(x));
    form->calibrationY->setText(number(y));
    if (x == y) {
        form->xEqualYcalibration->setChecked(true);
        form->calibrationY->setEnabled(false);
    }
    // Axes in units that do not convert into each other each name their own.
    if (std::strcmp(image->unitX, image->unitY) != 0)
        form->calibrationLabel->setText(QStringLiteral("Calibration [unit/pixel]: X in %1, Y in %2")
                                            .arg(QString::fromLatin1(image->unitX), QString::fromLatin1(image->unitY)));

    selectedUnit = image->unitCode;
    switch (selectedUnit) {
    case kUnitPixels: form->pixel->setChecked(true); break;
    case kUnitAngstrom: form->angstrom->setChecked(true); break;
    case kUnitNanometre: form->nanometer->setChecked(true); break;
    case kUnitReciprocalPixels: form->inversePixel->setChecked(true); break;
    case kUnitReciprocalAngstrom: form->inverseAngstrom->setChecked(true); break;
    case kUnitReciprocalNanometre: form->inverseNanometer->setChecked(true); break;
    default: break; // the spectrum unit has no button
    }

    // The storage shows the order the pixels are in, for either representation.
    if (image->isRealSpace) {
        form->realSpace->setChecked(true);
        form->dataStorage->setEnabled(false);
    } else {
        form->reciprocalSpace->setChecked(true);
    }
    if (store && store->isWrapped)
        form->reciprocalSpaceStorage->setChecked(true);
    else
        form->realSpaceStorage->setChecked(true);
}

void TImageEditDialog::xEqualYcalibrationToggled(bool on)
{
    xEqualY = on;
    form->calibrationY->setEnabled(!on);
    if (on)
        form->calibrationY->setText(form->calibrationX->text());
}

void TImageEditDialog::xCalibrationEdited(const QString& text)
{
    if (xEqualY)
        form->calibrationY->setText(text);
    calibrationModified = true;
}

void TImageEditDialog::yCalibrationEdited(const QString& text)
{
    if (xEqualY)
        form->calibrationX->setText(text);
    calibrationModified = true;
}

void TImageEditDialog::imageNameEdited(const QString&)
{
    nameModified = true;
}

void TImageEditDialog::realSpaceClicked()
{
    form->dataStorage->setEnabled(false);
    representationModified = true;
}

void TImageEditDialog::reciprocalSpaceClicked()
{
    form->dataStorage->setEnabled(true);
    representationModified = true;
}

void TImageEditDialog::representationChanged()
{
    representationModified = true;
}

void TImageEditDialog::chooseUnit(int code)
{
    selectedUnit = code;
    unitModified = true;
}

void TImageEditDialog::pixelClicked() { chooseUnit(kUnitPixels); }
void TImageEditDialog::inversePixelClicked() { chooseUnit(kUnitReciprocalPixels); }
void TImageEditDialog::angstromClicked() { chooseUnit(kUnitAngstrom); }
void TImageEditDialog::inverseAngstromClicked() { chooseUnit(kUnitReciprocalAngstrom); }
void TImageEditDialog::nanometerClicked() { chooseUnit(kUnitNanometre); }
void TImageEditDialog::inverseNanometerClicked() { chooseUnit(kUnitReciprocalNanometre); }

void TImageEditDialog::accept()
{
    if (image) {
        if (nameModified)
            image->setTitle(form->imageName->text());
        if (calibrationModified) {
            image->pixelSizeX = form->calibrationX->text().toFloat();
            image->pixelSizeY = form->calibrationY->text().toFloat();
            image->calibratedWidth = image->width * image->pixelSizeX;
            image->calibratedHeight = image->height * image->pixelSizeY;
        }
        if (unitModified) {
            image->unitCode = selectedUnit;
            image->updateUnitStrings();
        }
        if (representationModified) {
            image->isRealSpace = form->realSpace->isChecked();
            // The order the pixels are in decides: only stored transform
            // order is centred and only centred pixels are wrapped. A
            // real-space image is always kept centred (the storage choice is
            // disabled for it).
            if (TArray2D* store = image->store) {
                const bool wantWrapped = !image->isRealSpace && form->reciprocalSpaceStorage->isChecked();
                if (wantWrapped)
                    store->wrapOrigin();
                else
                    store->centreOrigin();
            }
            image->pixelsChanged(true);
        }
        // The calibration and the pixel order are written with the image.
        if (calibrationModified || unitModified || representationModified)
            image->isModified = true;
    }
    QDialog::accept();
}
