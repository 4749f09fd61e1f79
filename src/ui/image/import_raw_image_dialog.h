#pragma once

// TImportRawImageDialog ("Import Raw Image"): how the values of a headerless
// file are laid out: element type, width, height, axis angle, byte offset of
// the first value and byte order. It proposes a size from the file length
// and keeps width and height consistent while the user types. It works on
// the caller's RawImageParameters and writes them on OK only.

#include "model/imagefiles/raw_image_reader.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace Ui {
class TImportRawImageDialog;
}

class TImportRawImageDialog : public QDialog
{
    Q_OBJECT

public:
    // Fills the form from the record: the type, offset and swap choice, the
    // record's size when it offers one (width and height above 0), else the
    // size guessed from the file length.
    TImportRawImageDialog(RawImageParameters* parameters, QWidget* parent);
    ~TImportRawImageDialog() override;

public slots:
    void widthChanged(const QString& text);
    void heightChanged(const QString& text);
    void offsetChanged(const QString& text);
    void dataTypeChanged(int index);
    // Copies the form into the record and closes; refused (the dialog stays)
    // while the width or the height is not a number above 0, or the angle
    // lays the rows on one line (0, 180 or beyond, or too close to either for
    // the height). An empty angle is 90.
    void accept() override;

public:
    Ui::TImportRawImageDialog* form = nullptr; // owned
    RawImageParameters* parameters = nullptr;  // the caller's
    std::int16_t bytesPerValue = 0;
    qint64 pixelCount = 0; // values between the offset and the end of the file
    qint64 fileLength = 0;
    qint64 byteOffset = 0;
    std::int32_t pixelType = 0;

private:
    // The size proposal for the current type and offset, into the edits.
    void guessSize();
};
