#pragma once

// "Image Information": the name, size and statistics of an image, and the
// calibration, unit and representation a user may change. Only the groups
// the user touched are written back on OK.

#include <QDialog>
#include <cstdint>

class TImage;

namespace Ui {
class TImageEditDialog;
}

class TImageEditDialog : public QDialog
{
    Q_OBJECT

public:
    // Fills the fields from the image (and stores its mean and standard
    // deviation in it).
    TImageEditDialog(TImage* image, QWidget* parent);
    ~TImageEditDialog() override;

public slots:
    void xEqualYcalibrationToggled(bool on);
    void xCalibrationEdited(const QString& text);
    void yCalibrationEdited(const QString& text);
    void zCalibrationEdited(const QString& text);
    void imageNameEdited(const QString& text);
    void realSpaceClicked();
    void reciprocalSpaceClicked();
    // Writes back what was changed, then closes.
    void accept() override;
    void pixelClicked();
    void inversePixelClicked();
    void angstromClicked();
    void inverseAngstromClicked();
    void nanometerClicked();
    void inverseNanometerClicked();
    void representationChanged();

public:
    Ui::TImageEditDialog* form = nullptr; // owned
    bool xEqualY = false;
    TImage* image = nullptr; // not owned
    bool unitModified = false;
    bool calibrationModified = false;
    bool zCalibrationModified = false; // the step along z of a volume or stack
    bool nameModified = false;
    bool representationModified = false;
    std::int32_t selectedUnit = 0;

private:
    void fill();
    void chooseUnit(int code);
    // The changed calibration fields hold sizes OK can write; otherwise the
    // first that does not is named in a message.
    bool calibrationUsable();
};
