/*
 * Shows an image's name, size, statistics, calibration, unit and representation, and writes edits
 * back to the model on OK. fill() copies the model into the form, the slots only record in flags
 * which groups were touched, and accept() checks the numbers first and then applies the flagged
 * groups. Calibration and unit go to the owning volume or stack when the image belongs to one,
 * otherwise to the image itself. Apart from the mean and standard deviation, which fill() stores
 * in the image, the model stays as it was until accept() passes its check.
 */
#include "ui/image/image_edit_dialog.h"

#include "ui_image_edit_dialog.h"

#include "model/image/image.h"
#include "model/image/image_3d.h"
#include "model/image/image_stack.h"
#include "ui/frame/number_fields.h"

#include <QStringDecoder>

namespace {

// The largest calibration a field takes, in the image's unit per pixel:
// beyond any microscope's field of view, and far from where the calibrated
// sizes (pixels times this) leave single precision.
constexpr double kLargestCalibration = 1e5;

// Six significant digits are shown, so 0.123456789 appears as 0.123457. A shown text is therefore
// not a faithful copy of the value, which is why accept() reads untouched fields from the model
// again.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// The type tag is tested before the static_cast, because the cast itself checks nothing. Any other
// kind of image gives null, which callers read as "not a section". The image itself must not be
// null.
TImage3D* volumeOf(TImage* image)
{
    return image->typeTag() == kObjectKindSectionImage ? static_cast<TSectionImage*>(image)->volume : nullptr;
}

TImageStack* stackOf(TImage* image)
{
    return image->typeTag() == kObjectKindStackImage ? static_cast<TStackImage*>(image)->stack : nullptr;
}

} // namespace

// The slots are connected before fill() runs, because ticking the X = Y box there has to reach
// xEqualYcalibrationToggled() and set xEqualY. That works since toggled also answers setChecked().
// In contrast, textEdited and clicked answer the user alone, so filling the form leaves the
// calibration, unit and representation flags clear.
TImageEditDialog::TImageEditDialog(TImage* shown, QWidget* parent)
    : QDialog(parent), form(new Ui::TImageEditDialog), image(shown)
{
    form->setupUi(this);
    connect(form->imageName, &QLineEdit::textChanged, this, &TImageEditDialog::imageNameEdited);
    connect(form->calibrationX, &QLineEdit::textEdited, this, &TImageEditDialog::xCalibrationEdited);
    connect(form->calibrationY, &QLineEdit::textEdited, this, &TImageEditDialog::yCalibrationEdited);
    connect(form->calibrationZ, &QLineEdit::textEdited, this, &TImageEditDialog::zCalibrationEdited);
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

// Needs a non-null image, which the constructor checks before calling.
void TImageEditDialog::fill()
{
    // An image may have no pixel store; its size is then shown as 0 by 0 and the statistics fields
    // are left as the form has them.
    TArray2D* store = image->store;
    form->width->setText(QString::number(store ? store->width : 0));
    form->height->setText(QString::number(store ? store->height : 0));

    TImage3D* volume = volumeOf(image);
    TImageStack* stack = stackOf(image);
    int depth = 1;
    if (volume)
        depth = volume->nz;
    else if (stack)
        depth = stack->imageCount();
    form->depth->setText(QString::number(depth));
    // The figures are those of the section or image shown.
    if (volume)
        form->statisticsGroup->setTitle(
            QStringLiteral("Image Statistics of Section %1 of %2").arg(volume->currentSection + 1).arg(depth));
    else if (stack)
        form->statisticsGroup->setTitle(
            QStringLiteral("Image Statistics of Image %1 of %2").arg(stack->position + 1).arg(depth));

    form->imageName->setText(image->name);

    if (store) {
        form->minimum->setText(number(store->minimum()));
        form->maximum->setText(number(store->maximum()));
        image->mean = store->mean();
        image->standardDeviation = store->standardDeviation();
        form->mean->setText(number(image->mean));
        form->sigma->setText(number(image->standardDeviation));
    }

    // These defaults also serve a stack image, whose own pixel sizes are shown for X and Y. A
    // section takes all three sizes from its volume instead.
    float x = image->pixelSizeX, y = image->pixelSizeY;
    QString unitZ; // of the z step, when there is one
    if (volume) {
        x = volume->voxelSize[0];
        y = volume->voxelSize[1];
        form->calibrationZ->setText(number(volume->voxelSize[2]));
        unitZ = shownUnitText(volume->unitX);
    } else if (stack) {
        form->calibrationZ->setText(number(stack->step));
        unitZ = shownUnitText(stack->unitZ);
    } else {
        // A plain image has no z step. Its hidden field cannot be edited, and the empty unitZ
        // keeps Z out of the label below.
        form->zLabel->hide();
        form->calibrationZ->hide();
    }
    form->calibrationX->setText(number(x));
    form->calibrationY->setText(number(y));
    // The X text must already be in place here, because ticking the box runs the slot that copies
    // it into Y.
    if (x == y) {
        form->xEqualYcalibration->setChecked(true);
        form->calibrationY->setEnabled(false);
    }
    // Axes in units that do not convert into each other each name their own.
    const QString unitX = shownUnitText(image->unitX), unitY = shownUnitText(image->unitY);
    // When the units agree, neither branch runs and the label keeps the form's own text.
    if (!unitZ.isEmpty() && (unitZ != unitX || unitZ != unitY))
        form->calibrationLabel->setText(
            QStringLiteral("Calibration [unit/pixel]: X in %1, Y in %2, Z in %3").arg(unitX, unitY, unitZ));
    else if (unitX != unitY)
        form->calibrationLabel->setText(QStringLiteral("Calibration [unit/pixel]: X in %1, Y in %2").arg(unitX, unitY));

    // An image whose unit has no button keeps its code in selectedUnit with no radio button set by
    // this switch. The code is not written back unless a unit button is clicked.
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
        // setChecked() does not emit clicked, so realSpaceClicked() does not run and the storage
        // choice has to be disabled here as well.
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

// While X = Y is ticked the text is mirrored at each keystroke. setText() does not emit
// textEdited, so the two calibration slots cannot call each other in a loop.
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

void TImageEditDialog::zCalibrationEdited(const QString&)
{
    zCalibrationModified = true;
}

void TImageEditDialog::imageNameEdited(const QString&)
{
    nameModified = true;
}

void TImageEditDialog::realSpaceClicked()
{
    // accept() ignores the storage choice for real space, so it is greyed out to match.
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

// Only the code is recorded. The calibration numbers in the fields are not converted to the new
// unit.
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

// Checks run in the order X, Y, Z and stop at the first failure, so at most one field is reported
// per attempt.
bool TImageEditDialog::calibrationUsable()
{
    // Only the fields that OK writes back are judged; a size of 0 or less
    // would make every calibrated length, FFT scale and profile meaningless.
    const NumberRange sizes = positiveUpTo(kLargestCalibration);
    // Editing either X or Y brings both under the check, because accept() writes the two together.
    if (calibrationModified
        && (!checkedField(form->calibrationX, QStringLiteral("Calibration X"), sizes)
            || !checkedField(form->calibrationY, QStringLiteral("Calibration Y"), sizes)))
        return false;
    const bool hasZ = volumeOf(image) || stackOf(image);
    return !(zCalibrationModified && hasZ && !checkedField(form->calibrationZ, QStringLiteral("Calibration Z"), sizes));
}

// Returning early skips QDialog::accept(), so the dialog stays open with the user's input for
// correction.
void TImageEditDialog::accept()
{
    // Nothing is written unless every changed number can be used.
    if (image && !calibrationUsable())
        return;
    if (image) {
        if (nameModified)
            image->setTitle(form->imageName->text());
        // A section's calibration and unit are its volume's, a stack
        // image's those of the whole stack: each is written as one file.
        TImage3D* volume = volumeOf(image);
        TImageStack* stack = stackOf(image);
        // All sizes are gathered first and written in one call, since the volume and stack setters
        // take x, y and z together. Editing only z thus passes x and y on unrounded.
        if (calibrationModified || zCalibrationModified) {
            // A field left alone keeps its value as it is, not as shown.
            float x = image->pixelSizeX, y = image->pixelSizeY, z = 1.0f;
            if (volume) {
                x = volume->voxelSize[0];
                y = volume->voxelSize[1];
                z = volume->voxelSize[2];
            } else if (stack) {
                z = stack->step;
            }
            if (calibrationModified) {
                // toFloat() would give 0 for unreadable text; calibrationUsable() has already
                // checked these fields by now.
                x = form->calibrationX->text().toFloat();
                y = form->calibrationY->text().toFloat();
            }
            if (zCalibrationModified)
                z = form->calibrationZ->text().toFloat();
            if (volume) {
                volume->setVoxelSize(x, y, z);
            } else if (stack) {
                stack->setCalibration(x, y, z);
            } else {
                // The calibrated size is derived from the pixel size and has to follow it: 512
                // pixels at 0.5 per pixel give a width of 256.
                image->pixelSizeX = x;
                image->pixelSizeY = y;
                image->calibratedWidth = image->width * image->pixelSizeX;
                image->calibratedHeight = image->height * image->pixelSizeY;
            }
        }
        if (unitModified) {
            if (volume) {
                volume->unitCode = selectedUnit;
                volume->updateUnitStrings();
            } else if (stack) {
                stack->setUnits(selectedUnit);
            } else {
                image->unitCode = selectedUnit;
                image->updateUnitStrings();
            }
        }
        if (representationModified) {
            // This must be assigned before wantWrapped is worked out, which reads the new value
            // and not the old one.
            image->isRealSpace = form->realSpace->isChecked();
            // The order the pixels are in decides: only stored transform
            // order is centred and only centred pixels are wrapped. A
            // real-space image is always kept centred (the storage choice is
            // disabled for it).
            if (TArray2D* store = image->store) {
                // Wrapped order needs both reciprocal space and the transform storage choice. If
                // the user picks real space while the disabled storage button is still checked,
                // the result is false and the pixels are centred.
                const bool wantWrapped = !image->isRealSpace && form->reciprocalSpaceStorage->isChecked();
                if (wantWrapped)
                    store->wrapOrigin();
                else
                    store->centreOrigin();
            }
            image->pixelsChanged(true);
        }
        // The calibration and the pixel order are written with the image.
        if (calibrationModified || zCalibrationModified || unitModified || representationModified)
            image->isModified = true;
    }
    // Also reached without an image, in which case the dialog just closes.
    QDialog::accept();
}
