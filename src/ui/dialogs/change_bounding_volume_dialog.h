#pragma once

// TChangeBoundingVolumeDialog: three factors by which a crystal's lattice
// lengths a, b and c are to be scaled. Each factor field is linked both ways
// to the new length it gives; only the factors are returned (getScaling,
// after OK). It opens proposing 1.2 in every direction.

#include <QDialog>

class QLineEdit;
class TCrystal;

namespace Ui {
class TChangeBoundingVolumeDialog;
}

class TChangeBoundingVolumeDialog : public QDialog
{
    Q_OBJECT

public:
    // The crystal is read only here; factors: three floats, not owned.
    TChangeBoundingVolumeDialog(const TCrystal* crystal, float* factors, QWidget* parent);
    ~TChangeBoundingVolumeDialog() override;

    // The factor fields as numbers (text that is no number reads 0).
    void getScaling();

    // OK only with three usable factors that leave the cell at least one
    // atom; otherwise a message names the first factor that is not usable
    // (or says that no atom would be left), and the dialog stays open.
    void accept() override;

public slots:
    void sizeAPercentChanged(const QString& text);
    void sizeBPercentChanged(const QString& text);
    void sizeCPercentChanged(const QString& text);
    void sizeAChanged(const QString& text);
    void sizeBChanged(const QString& text);
    void sizeCChanged(const QString& text);

private:
    // A factor was typed: the length field follows unless it already agrees.
    void factorEdited(const QString& text, float length, QLineEdit* lengthField);
    // A length was typed: the factor field follows unless it already agrees.
    void lengthEdited(const QString& text, float length, QLineEdit* factorField);

    const TCrystal* crystal = nullptr;
    float a = 0.0f, b = 0.0f, c = 0.0f; // angstroms, as the dialog opened
    float* factors = nullptr;
    Ui::TChangeBoundingVolumeDialog* form;
};
