#pragma once

// TMatrixPrecipitateDialog: the modal editor of a matrix/precipitate
// pattern. The user picks the matrix and up to three precipitates among the
// open crystal windows (by title), types each precipitate's orientation
// relationship with the matrix (parallel planes and parallel directions),
// the turns about the beam, the matrix zone axis and y-direction, the values
// the four patterns share, and a colour and show flag per crystal.
//
// OK copies newly chosen crystals into the pattern, writes every value into
// the pattern and the crystals' lattices, then checks each relationship and
// the zone; after a failed check the dialog stays open and what was written
// stays written. `changed` tells the caller whether the orientations must be
// computed again.

#include <QDialog>
#include <QList>

#include "core/color.h"
#include "ui/frame/number_fields.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TColorButton;
class TCrystal;
class TCrystalWindow;
class TMatrixPrecipitateDiffractionPattern;

namespace Ui {
class TMatrixPrecipitateDialog;
}

class TMatrixPrecipitateDialog : public QDialog
{
    Q_OBJECT

public:
    TMatrixPrecipitateDialog(TMatrixPrecipitateDiffractionPattern* pattern, QWidget* parent);
    ~TMatrixPrecipitateDialog() override;

    // Fills the choosers from the open crystal windows and the fields from the pattern.
    void loadFromPattern();
    // The fifteen controls of relationship 2 (3): its matrix and precipitate
    // index fields, the precipitate's rotation, show box and colour button.
    // Enabling marks the dialog changed; disabling does not.
    void enablePrecipitate2Controls();
    void disablePrecipitate2Controls();
    void enablePrecipitate3Controls();
    void disablePrecipitate3Controls();

    Ui::TMatrixPrecipitateDialog* form = nullptr; // owned
    TMatrixPrecipitateDiffractionPattern* pattern = nullptr; // not owned
    // Per role, the crystal the role was matched to when loading (null: not
    // matched), then the crystal of the window chosen at OK.
    TCrystal* matrixSource = nullptr;
    TCrystal* precipitate1Source = nullptr;
    TCrystal* precipitate2Source = nullptr;
    TCrystal* precipitate3Source = nullptr;
    ColorRGB matrixColor = kBlackColor, precipitate1Color = kRedColor, precipitate2Color = kBlueColor,
             precipitate3Color = kGreenColor;
    bool changed = false;
    // The open crystal windows, oldest first: entry i is item i of the matrix
    // and precipitate-1 choosers and item i + 1 of the other two ("None" first).
    QList<TCrystalWindow*> crystalWindows;

public slots:
    void changeMatrixColor(QColor color);
    void changePrecipitate1Color(QColor color);
    void changePrecipitate2Color(QColor color);
    void changePrecipitate3Color(QColor color);
    void precipitate2Changed(int index);
    void precipitate3Changed(int index);
    // Clears the four rotation fields (connected to nothing).
    void zoneAxisChanged(QString text);
    void isEdited(const QString& text);
    void isChanged(int index);
    void accept() override;

private:
    // The widgets of one role, and the matrix side of its relationship.
    struct RoleWidgets {
        QComboBox* chooser;
        TColorButton* color;
        QCheckBox* show;
        QLineEdit* rotation;
        QLineEdit* plane[3];     // the precipitate's (hkl); null for the matrix
        QLineEdit* direction[3]; // the precipitate's [uvw]
        QLineEdit* matrixPlane[3];     // the matrix side of the relationship; null for the matrix
        QLineEdit* matrixDirection[3];
    };
    RoleWidgets widgets(int role) const;
    TCrystal*& sourceOfRole(int role);
    ColorRGB& colorOfRole(int role);
    void setPrecipitateControlsEnabled(int role, bool on);
    // Makes the crystal's lattice when it has none, then colours and common values.
    void updateLattice(TCrystal* crystal, const ColorRGB& color, float spotSizeFactor);
    // Every field the user can reach holds a number the pattern can use, or
    // its opening text; otherwise the first that does not is named in a
    // message and false is returned.
    bool fieldsUsable() const;
    // The window chosen for the role; null when none is chosen (none set)
    // or the window is gone.
    TCrystalWindow* chosenWindow(int role, bool& none) const;
    // The crystal OK takes for the role: the pattern's copy while it still
    // comes from the chosen window, else the chosen window's; null for none.
    TCrystal* chosenCrystal(int role) const;
    // The relationships the fields give are possible with the crystals
    // chosen, and the zone axis and y-direction are perpendicular; otherwise
    // a message names the fields at fault and false is returned.
    bool relationsPossible() const;
    // Step 1 of OK for one role; false when the role's window is missing.
    bool takeCrystal(int role);

    OpeningTexts opening;
};
