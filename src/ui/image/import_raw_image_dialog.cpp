/*
 * Turns form edits into a layout for raw values, mostly through signals. A new type or offset goes
 * to guessSize, which counts the values that fit in the file and proposes a near-square size; a
 * typed width or height divides that count to fill the other field. The constructor fills the
 * fields while these signals are live, so its order matters. accept reads the form afresh and
 * writes the caller's record only once its checks have passed.
 */
#include "ui/image/import_raw_image_dialog.h"

#include "model/image/image.h"
#include "model/image/pixel_type.h"
#include "ui/frame/number_fields.h"
#include "ui_import_raw_image_dialog.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {

// A decimal integer, or nothing.
bool parseInteger(const QString& text, qint64& out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

} // namespace

TImportRawImageDialog::TImportRawImageDialog(RawImageParameters* p, QWidget* parent)
    : QDialog(parent), form(new Ui::TImportRawImageDialog), parameters(p)
{
    form->setupUi(this);
    // Connected before the fields are filled, so a setText or setCurrentIndex below that changes
    // something runs its slot. The members those slots read are therefore loaded first.
    connect(form->imageWidth, &QLineEdit::textChanged, this, &TImportRawImageDialog::widthChanged);
    connect(form->imageHeight, &QLineEdit::textChanged, this, &TImportRawImageDialog::heightChanged);
    connect(form->byteOffset, &QLineEdit::textChanged, this, &TImportRawImageDialog::offsetChanged);
    connect(form->dataType, &QComboBox::currentIndexChanged, this, &TImportRawImageDialog::dataTypeChanged);

    bytesPerValue = p->bytesPerValue;
    fileLength = p->fileLength;
    pixelType = p->pixelType;
    byteOffset = p->byteOffset;
    if (pixelType >= kPixelInt8 && pixelType <= kPixelComplexDouble)
        form->dataType->setCurrentIndex(pixelType - 1); // a change runs dataTypeChanged
    form->swapBytes->setChecked(p->swapBytes);
    form->fileName->setText(p->fileName);
    form->fileLength->setText(QString::number(p->fileLength));
    // Needed when no signal came: setCurrentIndex sends none if the type was already shown, and a
    // type out of range never reaches it.
    guessSize();
    QString angle;
    angle.setNum(p->angle, 'g', 6);
    form->imageAngle->setText(angle);
    form->byteOffset->setText(QString::number(p->byteOffset)); // guesses once more

    // A file like the last one imported is offered the size chosen then.
    if (p->width > 0 && p->height > 0) {
        // Without the blockers the two edits would answer each other. With 6000 values, a stored
        // 100 by 50 would set height 60 for the width, then width 120 for the height, and end as
        // 120 by 50.
        const QSignalBlocker blockWidth(form->imageWidth);
        const QSignalBlocker blockHeight(form->imageHeight);
        form->imageWidth->setText(QString::number(p->width));
        form->imageHeight->setText(QString::number(p->height));
    }
}

TImportRawImageDialog::~TImportRawImageDialog()
{
    delete form;
}

void TImportRawImageDialog::guessSize()
{
    if (pixelType >= kPixelInt8 && pixelType <= kPixelComplexDouble)
        bytesPerValue = static_cast<std::int16_t>(pixelTypeBytes(pixelType));
    // No whole value after the offset proposes 0 x 0, which OK refuses.
    pixelCount = bytesPerValue > 0 && fileLength > byteOffset ? (fileLength - byteOffset) / bytesPerValue : 0;
    // With 1000 bytes, offset 100 and 2 bytes per value there are 450 values: width 21, the root
    // cut down, and height 450 / 21 = 21.
    const qint64 width = static_cast<qint64>(std::sqrt(static_cast<float>(pixelCount)));
    const qint64 height = width > 0 ? pixelCount / width : 0;
    form->imageWidth->setText(QString::number(width));
    form->imageHeight->setText(QString::number(height));
}

void TImportRawImageDialog::widthChanged(const QString& text)
{
    qint64 w = 0;
    // Zero would divide by zero, so it leaves the height alone, as does text that is no number.
    // With 450 values, 30 gives height 15, which gives width 30 again; unchanged text sends no
    // signal, so the exchange ends.
    if (parseInteger(text, w) && w > 0)
        form->imageHeight->setText(QString::number(pixelCount / w)); // answers through heightChanged
}

void TImportRawImageDialog::heightChanged(const QString& text)
{
    qint64 h = 0;
    if (parseInteger(text, h) && h > 0)
        form->imageWidth->setText(QString::number(pixelCount / h));
}

void TImportRawImageDialog::offsetChanged(const QString& text)
{
    qint64 offset = 0;
    byteOffset = parseInteger(text, offset) ? offset : 0;
    guessSize();
}

void TImportRawImageDialog::dataTypeChanged(int index)
{
    // The list starts with type 1, so index and type differ by one here, in the constructor and in
    // accept.
    pixelType = index + 1;
    guessSize();
}

void TImportRawImageDialog::accept()
{
    qint64 w = 0, h = 0, offset = 0;
    const QString whole = QStringLiteral("a whole number of 1 or more");
    if (!parseInteger(form->imageWidth->text(), w) || w < 1) {
        refuseField(form->imageWidth, QStringLiteral("Width"), whole);
        return;
    }
    if (!parseInteger(form->imageHeight->text(), h) || h < 1) {
        refuseField(form->imageHeight, QStringLiteral("Height"), whole);
        return;
    }
    // An empty angle is the right angle its placeholder shows. The rows lie
    // on one line at 0 and 180 degrees (the window would stay grey), and
    // beyond 180 they would run upwards.
    float angle = 90.0f;
    if (!form->imageAngle->text().trimmed().isEmpty()) {
        NumberRange between = numberFromTo(0.0, 180.0);
        between.aboveLow = between.belowHigh = true;
        const std::optional<double> typed = checkedField(form->imageAngle, QStringLiteral("Angle"), between);
        if (!typed)
            return;
        angle = static_cast<float>(*typed);
        const int rows = static_cast<int>(std::min<qint64>(h, 0x7FFFFFFF));
        if (imageRectOf(1, rows, angle).bottom < 1) {
            refuseField(form->imageAngle, QStringLiteral("Angle"),
                        QStringLiteral("far enough from 0 and 180 for the %1 rows to stand at least one pixel high")
                            .arg(rows));
            return;
        }
    }
    // An empty offset passes and keeps the 0 set above.
    if (!form->byteOffset->text().trimmed().isEmpty() && (!parseInteger(form->byteOffset->text(), offset) || offset < 0)) {
        refuseField(form->byteOffset, QStringLiteral("Data Offset In Bytes"), QStringLiteral("a whole number of 0 or more"));
        return;
    }
    // Until here the record is untouched, so a refusal leaves it as it was. A size above
    // 2147483647 is stored as that limit, the largest a signed 32-bit value holds.
    parameters->width = static_cast<std::int32_t>(std::min<qint64>(w, 0x7FFFFFFF));
    parameters->height = static_cast<std::int32_t>(std::min<qint64>(h, 0x7FFFFFFF));
    parameters->angle = angle;
    parameters->byteOffset = offset;
    parameters->pixelType = form->dataType->currentIndex() + 1;
    parameters->swapBytes = form->swapBytes->isChecked();
    QDialog::accept();
}
