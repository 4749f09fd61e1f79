#pragma once

// TReciprocalPatternOptionsDialog: the modal display options of a lattice a
// crystal owns (drawn over crystal, cross-section, interface and
// matrix/precipitate views): central-disc radius, excitation error, largest
// g, smallest structure factor, labels, Kikuchi lines and three colours.
// "Draw Kikuchi Lines" and "Show d-spacings" write the lattice at once.

#include <QDialog>

#include "core/color.h"
#include "ui/diffraction/pattern_dialog_support.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class TColorButton;
class TRecipLattice;

struct ReciprocalPatternOptionsForm {
    QGroupBox *groupBox_5, *groupBox_3, *colorsGroup;
    QLineEdit *diskRadius, *diskRadius2, *maxExcitationError, *maxGVector, *minStructureFactor;
    QCheckBox* lockDiskRadius;
    QCheckBox *indexDiffractionSpots, *includeStructureFactors, *showDSpacings, *drawKikuchiLines,
        *includeHOLZLines, *indexKikuchiLines;
    QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
    TColorButton *spotColor, *textColor, *lineColor;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog);
    LabelOptionWidgets labelOptions() const;
    PatternSettingFields settingFields() const;
};

class TReciprocalPatternOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    TReciprocalPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent);
    ~TReciprocalPatternOptionsDialog() override;

    ReciprocalPatternOptionsForm* form = nullptr; // owned
    TRecipLattice* lattice = nullptr;             // not owned
    ColorRGB chosenLineColor, chosenTextColor, chosenSpotColor;
    OpeningTexts opening; // what the fields showed once loaded

public slots:
    void accept() override;
    void changeLineColor(QColor color);
    void changeTextColor(QColor color);
    void changeSpotColor(QColor color);
    void drawKikuchiLinesToggled(bool on);
    void showDSpacingsToggled(bool on);

private:
    void load();
};
