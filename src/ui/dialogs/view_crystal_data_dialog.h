#pragma once

// TViewCrystalDataDialog, "Crystal Data": the lattice parameters, the space
// group (through the choosers of the six crystal systems), the basis atoms
// and the symmetry operators of a crystal. Everything is edited on a deep
// copy the dialog owns; after exec() returned 1 with `modified` set the
// caller takes the copy's structure over.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TCrystal;

namespace Ui {
class TViewCrystalDataDialog;
}

// Which lattice fields a group locks: a, b, c, alpha, beta, gamma. For the
// trigonal groups secondSetting means rhombohedral axes; alpha is free there
// from group 147 on and in R 3 (146).
struct LatticeFieldLocks {
    bool locked[6] = {};
};
LatticeFieldLocks latticeFieldLocks(int group, bool secondSetting);

class TViewCrystalDataDialog : public QDialog
{
    Q_OBJECT

public:
    TViewCrystalDataDialog(TCrystal* crystal, QWidget* parent);
    ~TViewCrystalDataDialog() override;

    TCrystal* workingCrystal = nullptr; // owned
    QLineEdit* aAxis = nullptr;
    QLineEdit* bAxis = nullptr;
    QLineEdit* cAxis = nullptr;
    QLineEdit* alpha = nullptr;
    QLineEdit* beta = nullptr;
    QLineEdit* gamma = nullptr;
    bool initialized = false;
    // Only ever turns true; read by the caller after OK.
    bool modified = false;

public slots:
    void showBasis();
    void showSymmops();
    void showAtoms();
    void textHasChanged();
    // Copies a typed length into the lengths the group ties to it, and a
    // typed alpha into beta and gamma on rhombohedral axes, as typed.
    void textIsBeingEdited(const QString& text);
    // Refuses (message, dialog left open) a length <= 0, an angle outside
    // (0, 180) degrees or angles that span no cell.
    void accept() override;
    // Runs the chooser of combo row `row` and applies the chosen group.
    void setSpacegroup(int row);

private:
    // Shows a value in a lattice field (lengths with four decimals, angles
    // in degrees with two) and remembers it with the text shown.
    void showLength(int field, double angstroms);
    void showAngle(int field, double radians);
    // The value a field stands for, in the crystal's units (angstroms,
    // radians): while its text is still the one shown for a value, that
    // value itself, else the text read as a number (0 when it is none).
    double fieldValue(int field) const;
    void applyLocks(int group, bool secondSetting);
    void showCounts();
    bool rhombohedralAxes() const;
    bool cTiedToA() const;

    Ui::TViewCrystalDataDialog* form;
    QComboBox* systemChooser = nullptr;
    QLineEdit* groupNumber = nullptr;
    QLabel* basisCount = nullptr;
    QLabel* cellCount = nullptr;
    QLabel* operatorCount = nullptr;
    // Per lattice field: the text shown for a value and that value, so that
    // a field the user left alone keeps its value, not its rounded text.
    QString shownTexts[6];
    double shownValues[6] = {};
};
