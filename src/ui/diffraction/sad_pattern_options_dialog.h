#pragma once

// TSADPatternOptionsDialog: the modal options of a selected-area pattern:
// zone axis and x axis with two initial rotations, microscope and drawing
// settings, labels, Kikuchi lines and colours. "Draw Kikuchi Lines", "Show
// d-spacings" and "Reset to Initial Zone" act on the pattern at once (Cancel
// keeps that); everything else is written back on OK.

#include <QDialog>

#include "core/color.h"
#include "core/geometry.h"
#include "ui/diffraction/pattern_dialog_support.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QDialogButtonBox;
class TColorButton;
class TRecipLattice;

// The widgets of the form (owned by the dialog through the widget tree).
struct SADPatternOptionsForm {
    QGroupBox *groupBox, *groupBox_2, *groupBox_3, *groupBoxCurrentSettings, *groupBox_5;
    QLineEdit *zoneU, *zoneV, *zoneW, *xaxisH, *xaxisK, *xaxisL, *rotationX, *rotationY;
    QCheckBox *indexDiffractionSpots, *includeStructureFactors, *showDSpacings;
    QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
    QCheckBox *drawKikuchiLines, *includeHOLZLines, *indexKikuchiLines, *doubleDiffraction;
    QLabel* currentZone;
    QPushButton* resetZonw;
    QCheckBox *grayScale, *drawWhiteOnBlack;
    TColorButton *spotColor, *lineColor, *textColor, *windowColor;
    QCheckBox *lockCameraLength, *lockDiskRadius;
    QLineEdit *cameraLength, *voltage, *diskRadius, *maxExcitationError, *maxGVector, *minStructureFactor;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog);
    LabelOptionWidgets labelOptions() const;
    PatternSettingFields settingFields() const;
};

class TSADPatternOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    TSADPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent);
    ~TSADPatternOptionsDialog() override;

    void loadOptions();

    SADPatternOptionsForm* form = nullptr; // owned
    TRecipLattice* pattern = nullptr;      // not owned
    bool zoneReset = false;
    ColorRGB spotColor, lineColor, textColor, windowColor; // working colours
    Vector4 initialZone;
    OpeningTexts opening; // what the fields showed once loaded

public slots:
    void zoneAxisChanged(const QString& text);
    void changeSpotColor(QColor color);
    void changeLineColor(QColor color);
    void changeTextColor(QColor color);
    void changeWindowColor(QColor color);
    void drawKikuchiLinesToggled(bool on);
    void showDSpacingsToggled(bool on);
    void accept() override;
    void resetZoneAxis();

private:
    // Every changed field holds a number the pattern can use; else the
    // first that does not is named and false is returned.
    bool fieldsUsable();
    // Whether the pattern leaves its x axis to the program (a new pattern),
    // and the axis it will take for a zone.
    bool xAxisLeftToProgram() const;
    ProgramXAxis comingXAxis;
};

// "[ %d, %d, %d ]" of a zone, each component rounded half away from zero.
QString zoneReadout(const Vector4& zone);
