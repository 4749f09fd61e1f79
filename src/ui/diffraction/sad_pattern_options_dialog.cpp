/*
 * Edits the orientation, optics, labels and colours of a diffraction pattern. The dialog fills the
 * form from the pattern, proposes a matching x axis as the zone is typed, and collects colour
 * picks in working copies. accept() checks the fields, stores them, rebuilds the table if the
 * largest g has changed, and turns the pattern last. resetZoneAxis() does the same turning at
 * once, from the values already in the pattern. Both keep one order: zone, x axis, rotation about
 * x, rotation about y.
 */
#include "ui/diffraction/sad_pattern_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "ui/frame/small_widgets.h"
#include "core/numeric.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"

// Rounds for display alone: a zone of (0.98, 0, -1.02) reads [ 1, 0, -1 ].
QString zoneReadout(const Vector4& zone)
{
    return QString::asprintf("[ %d, %d, %d ]", roundToInt(zone.x), roundToInt(zone.y), roundToInt(zone.z));
}

// --- the form ------------------------------------------------------------------------------------

void SADPatternOptionsForm::setupUi(QDialog* dialog)
{
    // Two columns of fixed rectangles: the left groups span 10 to 300 and the right ones 310 to
    // 608, in a window 618 wide. Groups in a column are 6 pixels apart, so a taller one needs
    // those below it moved.
    dialog->setObjectName(QStringLiteral("TSADPatternOptionsDialog"));
    dialog->setWindowTitle(QStringLiteral("SAD Pattern Options"));
    dialog->setFixedSize(618, 452);

    // Initial settings, with the initial rotation nested in its lower part.
    groupBox = makeGroup(dialog, "groupBox", QStringLiteral("Initial Settings"));
    groupBox->setGeometry(10, 10, 290, 170);
    auto* initial = new QGridLayout(groupBox);
    // Makes a label and three narrow fields in one grid row. The pointer parameters are
    // references, so each call sets three of the form's members.
    auto indexRow = [&](int row, const char* labelName, const char* text, QLineEdit*& a, const char* aName,
                        QLineEdit*& b, const char* bName, QLineEdit*& c, const char* cName) {
        initial->addWidget(makeLabel(groupBox, labelName, QString::fromUtf8(text)), row, 0);
        a = makeField(groupBox, aName, 40);
        b = makeField(groupBox, bName, 40);
        c = makeField(groupBox, cName, 40);
        initial->addWidget(a, row, 1);
        initial->addWidget(b, row, 2);
        initial->addWidget(c, row, 3);
    };
    indexRow(0, "label", "Zone Axis [uvw] ", zoneU, "zoneU", zoneV, "zoneV", zoneW, "zoneW");
    indexRow(1, "label_2", "x-axis [hkl]", xaxisH, "xaxisH", xaxisK, "xaxisK", xaxisL, "xaxisL");
    groupBox_2 = makeGroup(groupBox, "groupBox_2", QStringLiteral("Initial Rotation [Degrees]"));
    auto* rotations = new QHBoxLayout(groupBox_2);
    rotations->addWidget(makeLabel(groupBox_2, "label_3", QStringLiteral("about x")));
    rotationX = makeField(groupBox_2, "rotationX", 60);
    rotations->addWidget(rotationX);
    rotations->addWidget(makeLabel(groupBox_2, "label_4", QStringLiteral("about y")));
    rotationY = makeField(groupBox_2, "rotationY", 60);
    rotations->addWidget(rotationY);
    initial->addWidget(groupBox_2, 2, 0, 1, 4);

    // Options.
    groupBox_3 = makeGroup(dialog, "groupBox_3", QStringLiteral("Options"));
    groupBox_3->setGeometry(10, 186, 290, 256);
    auto* options = new QVBoxLayout(groupBox_3);
    LabelOptionWidgets labels;
    // The helper fills the local struct, so its pointers are copied into the form, from which
    // labelOptions() later rebuilds it.
    includeStructureFactors = addLabelOptionBoxes(groupBox_3, options, labels);
    indexDiffractionSpots = labels.indexDiffractionSpots;
    showDSpacings = labels.showDSpacings;
    dspacingRealUnits = labels.dspacingRealUnits;
    dspacingReciprocaUnits = labels.dspacingReciprocaUnits;
    drawKikuchiLines = labels.drawKikuchiLines;
    includeHOLZLines = labels.includeHOLZLines;
    indexKikuchiLines = labels.indexKikuchiLines;
    doubleDiffraction =
        makeCheckBox(groupBox_3, "doubleDiffraction", QStringLiteral("Include Double Diffraction Spots"));
    options->addWidget(doubleDiffraction);

    // Current settings.
    groupBoxCurrentSettings = makeGroup(dialog, "groupBoxCurrentSettings", QStringLiteral("Current Settings"));
    groupBoxCurrentSettings->setGeometry(310, 10, 298, 190);
    auto* current = new QGridLayout(groupBoxCurrentSettings);
    // Sets the read-out, the reset button and the grey-scale box. The colours start at row 3,
    // below the rows left to this call.
    addCurrentZoneRows(groupBoxCurrentSettings, current, currentZone, resetZonw, grayScale);
    // The buttons do not exist yet, so the table holds the addresses of the form's pointers, which
    // makeColorRow() sets.
    const struct {
        TColorButton** button;
        const char* name;
        const char* label;
        const char* text;
    } colours[] = {{&spotColor, "spotColor", "spotColor_label", "Spot Color"},
                   {&lineColor, "lineColor", "lineColor_label", "Kikuchi Line Color"},
                   {&textColor, "textColor", "textColor_label", "Text Color"},
                   {&windowColor, "windowColor", "windowColor_label", "Window Color"}};
    int row = 3;
    for (const auto& c : colours)
        current->addLayout(makeColorRow(groupBoxCurrentSettings, *c.button, c.name, c.label, c.text), row++, 0, 1, 2);
    drawWhiteOnBlack = makeCheckBox(groupBoxCurrentSettings, "drawWhiteOnBlack",
                                    QStringLiteral("Draw White Spots / Black Background"));
    // The loop has moved row from 3 past four colours, so this box lands in row 7.
    current->addWidget(drawWhiteOnBlack, row, 0, 1, 2);

    // Settings: labels and fields right-aligned, fields at most 54 pixels.
    groupBox_5 = makeGroup(dialog, "groupBox_5", QStringLiteral("Settings"));
    groupBox_5->setGeometry(310, 206, 298, 200);
    auto* settings = new QGridLayout(groupBox_5);
    // Made before the table below, which copies the two lock pointers as they are; the fields are
    // listed by address because the loop creates them.
    lockCameraLength = makeCheckBox(groupBox_5, "lockCameraLength", QStringLiteral("Lock"));
    lockDiskRadius = makeCheckBox(groupBox_5, "lockDiskRadius", QStringLiteral("Lock"));
    const struct {
        QLineEdit** field;
        const char* name;
        const char* label;
        const char* text;
        QCheckBox* lock;
    } rows[] = {{&cameraLength, "cameraLength", "label_6", "Camera Length [mm]", lockCameraLength},
                {&voltage, "voltage", "label_7", "Microscope Voltage [kV]", nullptr},
                {&diskRadius, "diskRadius", "label_8", "Divergence Angle [mrad]", lockDiskRadius},
                {&maxExcitationError, "maxExcitationError", "label_9", "Max. Excitation Error  [Å⁻¹]", nullptr},
                {&maxGVector, "maxGVector", "label_10", "Maximum G-Vector [Å⁻¹]", nullptr},
                {&minStructureFactor, "minStructureFactor", "label_11", "Minimum Structure Factor", nullptr}};
    row = 0;
    for (const auto& r : rows) {
        // Rows without a lock leave column 0 empty, which keeps labels and fields aligned in
        // columns 1 and 2.
        if (r.lock)
            settings->addWidget(r.lock, row, 0);
        QLabel* label = makeLabel(groupBox_5, r.label, QString::fromUtf8(r.text));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        settings->addWidget(label, row, 1);
        *r.field = makeField(groupBox_5, r.name, 54, true);
        settings->addWidget(*r.field, row, 2);
        ++row;
    }

    buttonBox = makeOkCancelBox(dialog, 400, 414, 208, 30);

    applyPatternDialogFonts(dialog);
    setTabChain({zoneU, zoneV, zoneW, xaxisH, xaxisK, xaxisL, rotationX, rotationY, indexDiffractionSpots,
                 showDSpacings, dspacingRealUnits, dspacingReciprocaUnits, drawKikuchiLines, includeHOLZLines,
                 indexKikuchiLines, grayScale, spotColor, textColor, lineColor, resetZonw, buttonBox});
}

LabelOptionWidgets SADPatternOptionsForm::labelOptions() const
{
    return {indexDiffractionSpots, showDSpacings,    dspacingRealUnits, dspacingReciprocaUnits,
            drawKikuchiLines,      includeHOLZLines, indexKikuchiLines};
}

// Ties fields to settings by position. The field called diskRadius shows the divergence angle here
// and is bound to spotSizeFactor, so it comes with a label and a range of its own.
PatternSettingFields SADPatternOptionsForm::settingFields() const
{
    return {cameraLength,       voltage,
            diskRadius,         &TRecipLattice::spotSizeFactor,
            maxExcitationError, maxGVector,
            minStructureFactor, QStringLiteral("Divergence Angle [mrad]"),
            divergenceAngleRange()};
}

// --- the dialog ------------------------------------------------------------------------------------

TSADPatternOptionsDialog::TSADPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent)
    : QDialog(parent), form(new SADPatternOptionsForm)
{
    form->setupUi(this);
    // textChanged is sent for texts set from code as well as typed ones, so loadOptions() has to
    // block it while it fills the zone.
    for (QLineEdit* field : {form->zoneU, form->zoneV, form->zoneW})
        connect(field, &QLineEdit::textChanged, this, &TSADPatternOptionsDialog::zoneAxisChanged);
    connect(form->showDSpacings, &QCheckBox::toggled, this, &TSADPatternOptionsDialog::showDSpacingsToggled);
    connect(form->drawKikuchiLines, &QCheckBox::toggled, this, &TSADPatternOptionsDialog::drawKikuchiLinesToggled);
    connect(form->resetZonw, &QPushButton::released, this, &TSADPatternOptionsDialog::resetZoneAxis);
    pattern = lattice;
    loadOptions();
}

TSADPatternOptionsDialog::~TSADPatternOptionsDialog()
{
    // Frees the struct; the widgets it points to are not deleted by this.
    delete form;
}

// Called once, by the constructor. Without a pattern it returns at once, and nothing is recorded
// in opening.
void TSADPatternOptionsDialog::loadOptions()
{
    if (!pattern)
        return;
    spotColor = pattern->spotColor;
    lineColor = pattern->lineColor;
    textColor = pattern->textColor;
    windowColor = pattern->windowColor;
    // The zone the dialog opened with; resetZoneAxis() shows it in the read-out.
    initialZone = pattern->zoneAxis;

    // The zone first, quietly: its boxes filled one by one would pass through
    // zones nobody typed. The pattern's own x axis (or the one it will take)
    // is shown below.
    {
        const QSignalBlocker u(form->zoneU), v(form->zoneV), w(form->zoneW);
        showRoundedIndices(form->zoneU, form->zoneV, form->zoneW, pattern->zoneAxis);
    }
    form->rotationX->setText(numberText(pattern->rotationX));
    form->rotationY->setText(numberText(pattern->rotationY));
    // A new pattern's x axis is chosen once its table is built: the dialog
    // shows the one it will be.
    showRoundedIndices(form->xaxisH, form->xaxisK, form->xaxisL,
                       xAxisLeftToProgram() ? comingXAxis.of(pattern, pattern->zoneAxis) : pattern->xAxis);
    loadSettingFields(form->settingFields(), *pattern);

    loadLabelOptions(form->labelOptions(), *pattern);
    form->includeStructureFactors->setChecked(pattern->includeStructureFactors);
    form->doubleDiffraction->setChecked(pattern->doubleDiffraction);
    form->grayScale->setChecked(pattern->grayScale);
    form->drawWhiteOnBlack->setChecked(pattern->drawWhiteOnBlack);
    form->lockCameraLength->setChecked(pattern->lockCameraLength);
    form->lockDiskRadius->setChecked(pattern->lockDiskRadius);

    form->spotColor->setColorRGB(spotColor);
    form->lineColor->setColorRGB(lineColor);
    form->textColor->setColorRGB(textColor);
    form->windowColor->setColorRGB(windowColor);
    // Connected after the buttons have their colours, so filling them cannot call these slots.
    connect(form->spotColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeSpotColor);
    connect(form->lineColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeLineColor);
    connect(form->textColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeTextColor);
    connect(form->windowColor, &TColorButton::modified, this, &TSADPatternOptionsDialog::changeWindowColor);

    // The current zone is asked from the pattern, since zoneAxis is the initial setting that the
    // fields above show.
    Vector4 current;
    pattern->zoneAxisIndices(current);
    form->currentZone->setText(zoneReadout(current));
    zoneReset = false;
    // Recorded once the texts are final, because the checks in accept() are given this record.
    opening.rememberFieldsOf(this);
}

// Proposes an x axis for the zone being typed and overwrites whatever the x-axis fields hold.
// While completeZone() finds no full zone, the old axis stays on show. A pattern that has yet to
// choose its axis shows the one it will take; otherwise the shortest g in the zone is shown. The
// axis is stored in accept().
void TSADPatternOptionsDialog::zoneAxisChanged(const QString&)
{
    Vector4 zone;
    if (!pattern || !completeZone(form->zoneU, form->zoneV, form->zoneW, zone))
        return;
    Vector4 shortest;
    if (xAxisLeftToProgram())
        shortest = comingXAxis.of(pattern, zone);
    else
        pattern->findShortestGInZone(zone, shortest);
    showRoundedIndices(form->xaxisH, form->xaxisK, form->xaxisL, shortest);
}

// An x axis of exactly (0, 0, 0) together with no table means the choice is still open. Once a
// table exists, or an axis such as (1, 0, 0) is stored, the answer is false; a null pattern also
// gives false.
bool TSADPatternOptionsDialog::xAxisLeftToProgram() const
{
    return pattern && !pattern->hasTable() && pattern->xAxis.x == 0.0 && pattern->xAxis.y == 0.0
           && pattern->xAxis.z == 0.0;
}

// The four colour slots change working copies; the pattern gets them in accept().
void TSADPatternOptionsDialog::changeSpotColor(QColor color)
{
    spotColor = toColorRGB(color);
}

void TSADPatternOptionsDialog::changeLineColor(QColor color)
{
    lineColor = toColorRGB(color);
}

void TSADPatternOptionsDialog::changeTextColor(QColor color)
{
    textColor = toColorRGB(color);
}

void TSADPatternOptionsDialog::changeWindowColor(QColor color)
{
    windowColor = toColorRGB(color);
}

void TSADPatternOptionsDialog::drawKikuchiLinesToggled(bool on)
{
    toggleKikuchiLines(form->labelOptions(), pattern, on);
}

void TSADPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    toggleDSpacings(form->labelOptions(), pattern, on);
}

// Turns the pattern back to its stored zone, x axis and rotations, not to the values typed in the
// fields. The read-out changes first, even if the pattern is computing and the rest is skipped.
// The turn is immediate, and Cancel does not undo it.
void TSADPatternOptionsDialog::resetZoneAxis()
{
    form->currentZone->setText(zoneReadout(initialZone));
    if (!pattern || pattern->isComputing())
        return;
    // Copied before setZoneAxis(), so the axis from before the call can be given back after it.
    const Vector4 xAxis = pattern->xAxis;
    pattern->setZoneAxis(pattern->zoneAxis);
    const Vector4& zone = pattern->zoneAxis;
    // An x axis fits the zone when the products of their indices add up to zero. For zone [1, 1,
    // 0], (1, -1, 0) gives 1 - 1 + 0 = 0 and is restored, while (1, 0, 0) gives 1 and is left out.
    if (static_cast<float>(xAxis.x * zone.x + xAxis.y * zone.y + xAxis.z * zone.z) == 0.0f)
        pattern->setXAxis(xAxis);
    // Rotations about different axes do not commute, so x has to come before y here as in
    // accept(). A zero angle needs no turn.
    if (pattern->rotationX != 0.0)
        pattern->rotateAboutCoordinateAxis(pattern->rotationX, 0);
    if (pattern->rotationY != 0.0)
        pattern->rotateAboutCoordinateAxis(pattern->rotationY, 1);
    if (pattern->window)
        pattern->window->repaintWindow();
    // Makes accept() apply the orientation again even when no orientation field was changed.
    zoneReset = true;
}

// The checks follow the fields from the zone down to the settings, and && stops at the first that
// fails, so later fields are not checked until the earlier ones pass.
bool TSADPatternOptionsDialog::fieldsUsable()
{
    return indexFieldsUsable(form->zoneU, form->zoneV, form->zoneW, QStringLiteral("Zone Axis [uvw]"), true, opening)
           && indexFieldsUsable(form->xaxisH, form->xaxisK, form->xaxisL, QStringLiteral("x-axis [hkl]"), false,
                                opening)
           && angleFieldUsable(form->rotationX, QStringLiteral("Initial Rotation about x"), opening)
           && angleFieldUsable(form->rotationY, QStringLiteral("Initial Rotation about y"), opening)
           && settingFieldsUsable(form->settingFields(), opening);
}

void TSADPatternOptionsDialog::accept()
{
    TRecipLattice* p = pattern;
    if (rejectWhileComputing(this, p))
        return;
    // Nothing is written unless every number typed can be used.
    if (!fieldsUsable())
        return;
    // Copied before the pattern is written; the old values decide below on the rebuild, the
    // message and the turning.
    const float oldMaxG = p->maxGVector, oldMinimum = p->minStructureFactor;
    const float oldRotationX = static_cast<float>(p->rotationX), oldRotationY = static_cast<float>(p->rotationY);
    const Vector4 oldZone = p->zoneAxis, oldXAxis = p->xAxis;

    const Vector4 zone = fieldVector(form->zoneU, form->zoneV, form->zoneW);
    Vector4 xAxis = fieldVector(form->xaxisH, form->xaxisK, form->xaxisL);
    // The axis shown for a new pattern stays the program's choice, made with
    // the table.
    if (xAxisLeftToProgram() && xAxis == comingXAxis.of(p, zone))
        xAxis = Vector4();
    // Written only now because xAxisLeftToProgram() above reads the pattern's old x axis. With the
    // proposed axis left untouched, the default vector goes in and the choice stays open.
    p->zoneAxis = zone;
    p->xAxis = xAxis;
    p->rotationX = fieldValue(form->rotationX);
    p->rotationY = fieldValue(form->rotationY);
    // A camera length, voltage or minimum that is not positive would divide
    // by zero later on: the previous value stays.
    storeSettingFields(form->settingFields(), *p);

    storeLabelOptions(form->labelOptions(), *p);
    p->includeStructureFactors = form->includeStructureFactors->isChecked();
    p->doubleDiffraction = form->doubleDiffraction->isChecked();
    p->grayScale = form->grayScale->isChecked();
    p->drawWhiteOnBlack = form->drawWhiteOnBlack->isChecked();
    p->lockCameraLength = form->lockCameraLength->isChecked();
    p->lockDiskRadius = form->lockDiskRadius->isChecked();

    p->spotColor = spotColor;
    p->lineColor = lineColor;
    p->textColor = textColor;
    p->windowColor = windowColor;
    applyDerivedOptions(*p);

    // Comes before the orientation steps, so that they follow the rebuild; if it returns false
    // they are skipped and the dialog is not accepted.
    if (p->maxGVector != oldMaxG && !recomputePatternTable(this, pattern))
        return;
    // A changed minimum causes no rebuild but is tested as well, and the dialog goes on to close.
    if (p->maxGVector != oldMaxG || p->minStructureFactor != oldMinimum)
        tellWhenPatternIsEmpty(*p);

    // Rotations are compared as floats on both sides, so a difference too small for a float does
    // not count as a change.
    const bool changed = zone != oldZone || xAxis != oldXAxis || static_cast<float>(p->rotationX) != oldRotationX
                         || static_cast<float>(p->rotationY) != oldRotationY;
    // OK with just a colour changed skips this block, so the pattern is not turned back to its
    // initial orientation.
    if (zoneReset || changed) {
        p->setZoneAxis(zone);
        const Vector4& stored = p->zoneAxis;
        // Like the test in resetZoneAxis(), but the sum is cut to a whole number, so 0.9 or -0.9
        // also passes and 1 does not. It uses the zone the pattern holds after setZoneAxis().
        if (std::trunc(xAxis.x * stored.x + xAxis.y * stored.y + xAxis.z * stored.z) == 0.0)
            p->setXAxis(xAxis);
        if (p->rotationX != 0.0)
            p->rotateAboutCoordinateAxis(p->rotationX, 0);
        if (p->rotationY != 0.0)
            p->rotateAboutCoordinateAxis(p->rotationY, 1);
    }
    QDialog::accept();
}
