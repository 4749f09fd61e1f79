#pragma once

// TEditPlaneDialog, "Plane Control": the modeless panel of a crystal's (hkl)
// plane. Every change is written to the crystal at once and repaints its
// window; Close only hides the panel.

#include <QColor>
#include <QDialog>
#include <cstdint>

class TCrystal;

namespace Ui {
class TEditPlaneDialog;
}

class TEditPlaneDialog : public QDialog
{
    Q_OBJECT

public:
    TEditPlaneDialog(TCrystal* crystal, QWidget* parent);
    ~TEditPlaneDialog() override;

    // The controls from the crystal's plane settings.
    void loadFromCrystal();

    TCrystal* crystal = nullptr;
    int16_t lastH = 0, lastK = 0, lastL = 0;
    // False while controls are being filled: their change signals apply nothing.
    bool ready = false;

public slots:
    void applySettings();
    // Stores the colour; the next repaint shows it.
    void changeColor(QColor color);

private:
    Ui::TEditPlaneDialog* form;
};
