#pragma once

// TKCBEDPatternOptionsDialog: the modal set-up of a kinematical CBED pattern:
// zone and x axis, the beam tilt given as theta and phi, as a tilt direction
// or as rotations about the screen axes (each edit rewrites the other two),
// microscope and pattern settings, labels, Kikuchi and HOLZ lines, colours.
// "Draw Kikuchi Lines", "Show d-spacings" and "Reset to Initial Zone" act on
// the pattern at once; everything else is written back on OK.

#include <QDialog>

#include "core/color.h"
#include "core/geometry.h"
#include "ui/diffraction/pattern_dialog_support.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TColorButton;
class TRecipLattice;
struct TiltFrame;

struct KCBEDPatternOptionsForm {
    QGroupBox *groupBox, *groupBox_2, *groupBox_3, *groupBoxCurrentSettings, *groupBox_4, *groupBox_5;
    QLineEdit *zoneU, *zoneV, *zoneW, *xaxisH, *xaxisK, *xaxisL;
    QLineEdit *rotationTheta, *rotationPhi, *rotationX, *rotationY, *tiltDirectionH, *tiltDirectionK,
        *tiltDirectionL;
    QCheckBox *indexDiffractionSpots, *showDSpacings, *indexHOLZLines, *drawKikuchiLines, *includeHOLZLines,
        *indexKikuchiLines, *grayScale, *drawWhiteOnBlack;
    QRadioButton *dspacingRealUnits, *dspacingReciprocaUnits;
    QLabel* currentZone;
    QPushButton* resetZonw;
    TColorButton *spotColor, *cbedLineColor, *lineColor, *textColor, *windowColor;
    QLineEdit *cameraLength, *voltage, *diskRadius, *maxExcitationError, *maxGVector, *minStructureFactor;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog);
    LabelOptionWidgets labelOptions() const;
    PatternSettingFields settingFields() const;
};

class TKCBEDPatternOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    TKCBEDPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent);
    ~TKCBEDPatternOptionsDialog() override;

    KCBEDPatternOptionsForm* form = nullptr; // owned
    TRecipLattice* pattern = nullptr;        // not owned
    bool tiltEdited = false;
    ColorRGB spotRGB, lineRGB, textRGB, windowRGB, cbedLineRGB; // working colours
    Vector4 initialZone;
    // Working values of the tilt and its frame.
    Vector4 zoneAxis, xAxis, tiltDirection;
    double rotationAboutX = 0.0, rotationAboutY = 0.0;
    double tiltTheta = 0.0, tiltPhi = 0.0;
    // Which of the three forms of the tilt the user typed last: OK keeps
    // that one exactly (a typed direction is a direction even before the
    // pattern has an x axis to measure phi from).
    enum class TiltForm { Angles, Rotations, Direction };
    TiltForm typedTilt = TiltForm::Angles;
    OpeningTexts opening; // what the fields showed once filled

public slots:
    void accept() override;
    void zoneAxisChanged(const QString& text);
    void changeSpotColor(QColor color);
    void changeLineColor(QColor color);
    void changeTextColor(QColor color);
    void changeCBEDLineColor(QColor color);
    void changeWindowColor(QColor color);
    void drawKikuchiLinesToggled(bool on);
    void showDSpacingsToggled(bool on);
    void resetZoneAxis();
    void tiltDirectionEdited(const QString& text);
    void rotationEdited(const QString& text);
    void rotationXYEdited(const QString& text);
    // Built, and reached by no signal of the form.
    void voltageEdited(const QString& text);

private:
    void fillForm();
    // Every changed field holds a number the pattern can use; else the
    // first that does not is named and false is returned.
    bool fieldsUsable();
    // The working zone and x axis with the pattern's crystal and wavelength.
    // Without an x axis yet (a new pattern before its table), the one the
    // pattern will take for the zone, so that a tilt typed now shows as it
    // will be stored.
    TiltFrame workingFrame() const;
    // The x axis the pattern will take for the zone when it has none.
    mutable ProgramXAxis comingXAxis;
    // Whether the pattern leaves its x axis to the program (a new pattern).
    bool xAxisLeftToProgram() const;
    void showTiltDirection();
    void showRotations();
    void showAngles();
    // Theta and phi from their fields; tilt direction and rotations follow.
    void tiltFromAngleFields();
    // The tilt the dialog holds, written to the pattern after its zone and
    // x axis are set.
    void applyTilt(TRecipLattice& p);
};
