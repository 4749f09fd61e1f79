#pragma once

// TRingPatternOptionsDialog: the modal drawing options of a ring (powder)
// pattern. "Draw Partial Rings" and "Show d-spacings" write the pattern at
// once (Cancel keeps that); everything else is written back on OK.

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

struct RingPatternOptionsForm {
    QGroupBox *groupBox_5, *groupBox, *groupBox_3;
    QLineEdit *maxGVector, *minStructureFactor;
    QCheckBox *drawCenterSpot, *grayScale, *drawWhiteOnBlack, *drawPartialRings, *indexDiffractionSpots,
        *showDSpacings;
    TColorButton *lineColor, *textColor, *windowColor;
    QRadioButton *drawArcs, *drawSemiCircles, *drawRightSideCircles, *drawLeftSideCircles, *dspacingRealUnits,
        *dspacingReciprocaUnits;
    QDialogButtonBox* buttonBox;

    void setupUi(QDialog* dialog);
    LabelOptionWidgets labelOptions() const;
};

class TRingPatternOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    TRingPatternOptionsDialog(TRecipLattice* pattern, QWidget* parent);
    ~TRingPatternOptionsDialog() override;

    RingPatternOptionsForm* form = nullptr; // owned
    TRecipLattice* pattern = nullptr;       // not owned
    ColorRGB lineRGB, textRGB, windowRGB;   // working colours
    OpeningTexts opening;                   // what the fields showed once filled

public slots:
    void changeLineColor(QColor color);
    void changeTextColor(QColor color);
    void changeWindowColor(QColor color);
    void drawPartialCirclesToggled(bool on);
    void showDSpacingsToggled(bool on);
    void drawSemiCirclesClicked();
    void drawArcsClicked();
    void accept() override;

private:
    void fillForm();
    PatternSettingFields settingFields() const;
};
