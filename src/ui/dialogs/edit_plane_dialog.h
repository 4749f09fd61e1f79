#pragma once

// TEditPlaneDialog, "Plane Control": the modeless panel of a crystal's (hkl)
// plane. Every change is written to the crystal at once and repaints its
// window; Close only hides the panel.

#include <QColor>
#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>

class QKeyEvent;
class QLineEdit;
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

    // When the index fields give no plane: a message names the field (or
    // says that h, k and l are all 0) and the fields show the indices in use
    // again. (0 0 0) waits while the focus is still in one of the three
    // fields, unless Return was pressed.
    void checkIndices(bool returnPressed);

public slots:
    void applySettings();
    // Stores the colour; the next repaint shows it.
    void changeColor(QColor color);

protected:
    // Return in an index field that gives no plane stays in the panel (its
    // default button would close it before the refusal could be read).
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QLineEdit*, 3> indexFields() const;
    std::array<double, 3> indicesInUse() const;
    // The index fields show the crystal's indices (applying nothing).
    void showIndices();
    // The three fields as whole numbers within range, not all 0; nothing
    // otherwise.
    std::optional<std::array<int, 3>> typedIndices() const;

    Ui::TEditPlaneDialog* form;
};
