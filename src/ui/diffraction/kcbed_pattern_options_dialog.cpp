/*
 * Lets the user edit a convergent-beam pattern: its zone and x axis, its tilt, drawing options and
 * physical settings. The form's widgets are built by hand, filled from the pattern, and read back
 * when OK is pressed. The tilt can be typed as two angles, two rotations or a direction, and
 * typing in one form recalculates the other two from working values kept at full precision.
 * Changing the zone clears the tilt. On OK all fields are checked before any is stored, then the
 * table is rebuilt if its range changed, and zone, x axis and tilt are applied in that order.
 */
#include "ui/diffraction/kcbed_pattern_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/frame/small_widgets.h"
#include "core/numeric.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"
#include "model/diffraction/tilt_conversions.h"

namespace {

// "%.2f" or "%.4f"; a value that shows as zero shows without a minus sign
// (rounding leaves tiny negative remainders, as of cos 90 degrees).
QString fixed(double value, int decimals)
{
    // The threshold is half of the last decimal place: with two decimals -0.003 is below 0.005 and
    // shows as 0.00, not -0.00. Two decimals are the one special case; any other count prints
    // four.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0;
    return QString::asprintf(decimals == 2 ? "%.2f" : "%.4f", value);
}

// Whether every field holds a number within +-limit. The linked fields
// follow only such numbers, so that a refusal on OK names the field the
// user typed in, not one the typing filled with "nan".
bool usableFields(std::initializer_list<const QLineEdit*> fields, double limit)
{
    for (const QLineEdit* field : fields) {
        bool ok = false;
        const double value = field->text().trimmed().toDouble(&ok);
        if (!ok || !(std::fabs(value) <= limit))
            return false;
    }
    return true;
}

// The fields show rounded values of what the user typed in another form
// of the tilt (and of what a reopened dialog found): while a field still
// shows the working value, the exact working value is taken.
double exactValue(const QLineEdit* field, double working)
{
    const double shown = fieldValue(field);
    // A working value of 12.3456 shows as 12.35; the difference of 0.0044 is within the tolerance,
    // so 12.3456 is returned. If the user types 12.36 the difference is 0.0144 and the typed value
    // counts. The tolerance is just above half of the second decimal, so it suits the fields shown
    // with two decimals.
    return std::fabs(shown - working) <= 0.0051 ? working : shown;
}

// These limits decide when typing in one form of the tilt updates the others; the checks made on
// OK are separate.
constexpr double kLargestAngle = 360.0;
constexpr double kLargestTiltIndex = 1000.0;

} // namespace

// Builds the groups, gives the widgets their object names and sets starting texts. It runs before
// the dialog connects its slots, so nothing set here triggers a recalculation.
void KCBEDPatternOptionsForm::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("TKCBEDPatternOptionsDialog"));
    dialog->setWindowTitle(QStringLiteral("Kinematical CBED Pattern Options"));
    dialog->resize(644, 556);
    dialog->setMinimumSize(636, 549);
    dialog->setMaximumSize(1000, 1000);

    // Initial settings: zone, x axis and the nested tilt group.
    groupBox = makeGroup(dialog, "groupBox", QStringLiteral("Initial Settings"));
    groupBox->setGeometry(10, 10, 330, 250);
    auto* initial = new QVBoxLayout(groupBox);
    // A named container whose row starts with a label.
    auto labelledRow = [](QWidget* parent, const char* widgetName, const char* layoutName, const char* labelName,
                          const char* text) {
        // The margins are removed because the row sits inside a group whose layout already has its
        // own. Widget and layout are both returned: the caller adds its fields to the row and
        // places the widget.
        auto* widget = new QWidget(parent);
        widget->setObjectName(QString::fromLatin1(widgetName));
        auto* row = new QHBoxLayout(widget);
        row->setObjectName(QString::fromLatin1(layoutName));
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(makeLabel(widget, labelName, QString::fromUtf8(text)));
        return std::pair{widget, row};
    };
    auto indexRow = [&](const char* widgetName, const char* layoutName, const char* labelName, const char* text,
                        QLineEdit*& a, const char* aName, QLineEdit*& b, const char* bName, QLineEdit*& c,
                        const char* cName, QWidget* parent, int minWidth) {
        auto [widget, row] = labelledRow(parent, widgetName, layoutName, labelName, text);
        // Pairs each field's address with its name, so that the loop can store the new widget in
        // the form's own member through the reference passed in.
        for (auto [field, name] : {std::pair{&a, aName}, std::pair{&b, bName}, std::pair{&c, cName}}) {
            *field = makeField(widget, name);
            // A width of 0 leaves the field at its natural minimum.
            if (minWidth > 0)
                (*field)->setMinimumWidth(minWidth);
            row->addWidget(*field);
        }
        return widget;
    };
    initial->addWidget(indexRow("horizontalLayoutWidget", "horizontalLayout", "label_3", "Zone Axis [uvw] ", zoneU,
                                "zoneU", zoneV, "zoneV", zoneW, "zoneW", groupBox, 0));
    initial->addWidget(indexRow("horizontalLayoutWidget_2", "horizontalLayout_2", "label_4", "x-axis [hkl]", xaxisH,
                                "xaxisH", xaxisK, "xaxisK", xaxisL, "xaxisL", groupBox, 0));
    // These texts remain only when the dialog has no pattern; otherwise fillForm replaces them.
    zoneU->setText("0");
    zoneV->setText("0");
    zoneW->setText("1");
    xaxisH->setText("0");
    xaxisK->setText("0");
    xaxisL->setText("-1");

    groupBox_2 = makeGroup(groupBox, "groupBox_2", QStringLiteral("Initial Rotation [Degrees]"));
    auto* tilt = new QVBoxLayout(groupBox_2);
    auto pairRow = [&](const char* widgetName, const char* layoutName, const char* l1, const char* t1,
                       QLineEdit*& f1, const char* n1, const char* d1, const char* l2, const char* t2,
                       QLineEdit*& f2, const char* n2, const char* d2, int minWidth) {
        auto [widget, row] = labelledRow(groupBox_2, widgetName, layoutName, l1, t1);
        f1 = makeField(widget, n1);
        f1->setText(QString::fromLatin1(d1));
        row->addWidget(f1);
        row->addWidget(makeLabel(widget, l2, QString::fromUtf8(t2)));
        f2 = makeField(widget, n2);
        f2->setText(QString::fromLatin1(d2));
        row->addWidget(f2);
        if (minWidth > 0) {
            f1->setMinimumWidth(minWidth);
            f2->setMinimumWidth(minWidth);
        }
        tilt->addWidget(widget);
    };
    pairRow("layoutWidget", "horizontalLayout_10", "label_8", "Theta off Zone-Axis [deg]", rotationTheta,
            "rotationTheta", "10.0", "label_18", "Phi", rotationPhi, "rotationPhi", "21", 40);
    pairRow("horizontalLayoutWidget_3", "horizontalLayout_11", "label", " or:   Rotations: about X", rotationX,
            "rotationX", "0.000", "label_2", "Y", rotationY, "rotationY", "0.000", 0);
    tilt->addWidget(indexRow("layoutWidget1", "horizontalLayout_3", "label_10", "Tilt Direction", tiltDirectionH,
                             "tiltDirectionH", tiltDirectionK, "tiltDirectionK", tiltDirectionL, "tiltDirectionL",
                             groupBox_2, 40));
    for (QLineEdit* f : {tiltDirectionH, tiltDirectionK, tiltDirectionL})
        f->setText("0");
    initial->addWidget(groupBox_2);

    // Options.
    groupBox_3 = makeGroup(dialog, "groupBox_3", QStringLiteral("Options"));
    groupBox_3->setGeometry(10, 266, 330, 240);
    auto* options = new QVBoxLayout(groupBox_3);
    indexDiffractionSpots = makeCheckBox(groupBox_3, "indexDiffractionSpots", QStringLiteral("Index Diffraction Spots"));
    showDSpacings = makeCheckBox(groupBox_3, "showDSpacings", QStringLiteral("Show d-spacings"));
    // An indented container of two buttons, named as the form names it.
    auto indentedPair = [this](const char* widgetName, const char* layoutName, QAbstractButton* first,
                               QAbstractButton* second) {
        auto* widget = new QWidget(groupBox_3);
        widget->setObjectName(QString::fromLatin1(widgetName));
        auto* layout = new QVBoxLayout(widget);
        layout->setObjectName(QString::fromLatin1(layoutName));
        layout->setContentsMargins(20, 0, 0, 0);
        for (QAbstractButton* b : {first, second}) {
            // Radio buttons exclude one another among the children of one parent, so the pair is
            // moved into its own container, where choosing one unit clears the other and nothing
            // else.
            b->setParent(widget);
            layout->addWidget(b);
        }
        return widget;
    };
    dspacingRealUnits = makeRadioButton(groupBox_3, "dspacingRealUnits", QStringLiteral("In real units [Å]"));
    dspacingReciprocaUnits =
        makeRadioButton(groupBox_3, "dspacingReciprocaUnits", QStringLiteral("In reciprocal units [Å⁻¹]"));
    // One button of the exclusive pair has to start checked, or no unit would be chosen.
    dspacingRealUnits->setChecked(true);
    QWidget* units = indentedPair("verticalLayoutWidget_3", "verticalLayout_3", dspacingRealUnits, dspacingReciprocaUnits);
    indexHOLZLines = makeCheckBox(groupBox_3, "indexHOLZLines", QStringLiteral("Index HOLZ Lines"));
    drawKikuchiLines = makeCheckBox(groupBox_3, "drawKikuchiLines", QStringLiteral("Draw Kikuchi Lines"));
    includeHOLZLines = makeCheckBox(groupBox_3, "includeHOLZLines", QStringLiteral("Include Higher Order Zones"));
    indexKikuchiLines = makeCheckBox(groupBox_3, "indexKikuchiLines", QStringLiteral("Index Kikuchi Lines"));
    QWidget* kikuchi = indentedPair("layoutWidget2", "verticalLayout_2", includeHOLZLines, indexKikuchiLines);
    // The list type is written out because the elements are of different widget classes and no
    // common type could be deduced from them.
    for (QWidget* w : std::initializer_list<QWidget*>{indexDiffractionSpots, showDSpacings, units, indexHOLZLines,
                                                      drawKikuchiLines, kikuchi})
        options->addWidget(w);

    // Current settings with the colours.
    groupBoxCurrentSettings = makeGroup(dialog, "groupBoxCurrentSettings", QStringLiteral("Current Settings"));
    groupBoxCurrentSettings->setGeometry(350, 10, 284, 260);
    auto* current = new QGridLayout(groupBoxCurrentSettings);
    addCurrentZoneRows(groupBoxCurrentSettings, current, currentZone, resetZonw, grayScale);
    groupBox_4 = makeGroup(groupBoxCurrentSettings, "groupBox_4", QStringLiteral("Colors"));
    auto* colours = new QGridLayout(groupBox_4);
    // Two colour columns share a narrow box: tight margins keep the longest
    // label ("Kikuchi Line Color") inside its frame.
    colours->setContentsMargins(6, 6, 2, 6);
    auto colourCell = [&](TColorButton*& button, const char* name, const char* labelName, const char* text, int row,
                          int column) {
        colours->addLayout(makeColorRow(groupBox_4, button, name, labelName, text), row, column);
    };
    colourCell(spotColor, "spotColor", "label_7", "Spot Color", 0, 0);
    colourCell(cbedLineColor, "cbedLineColor", "textColor_label_2", "CBED Line Color", 1, 0);
    colourCell(lineColor, "lineColor", "KikuchiLineColor", "Kikuchi Line Color", 0, 1);
    colourCell(textColor, "textColor", "textColor_label", "Text Color", 1, 1);
    colourCell(windowColor, "windowColor", "windowColor_label", "Window Color", 2, 1);
    // Placed in row 3 across both columns, with the check box in row 4, below the rows that
    // addCurrentZoneRows puts into the same grid.
    current->addWidget(groupBox_4, 3, 0, 1, 2);
    drawWhiteOnBlack = makeCheckBox(groupBoxCurrentSettings, "drawWhiteOnBlack",
                                    QStringLiteral("Draw White Spots / Black Background"));
    current->addWidget(drawWhiteOnBlack, 4, 0, 1, 2);

    // Settings: fields exactly 80 pixels wide, right-aligned.
    groupBox_5 = makeGroup(dialog, "groupBox_5", QStringLiteral("Settings"));
    groupBox_5->setGeometry(350, 276, 284, 230);
    auto* settingsOuter = new QVBoxLayout(groupBox_5);
    auto* settingsWidget = new QWidget(groupBox_5);
    settingsWidget->setObjectName(QStringLiteral("layoutWidget3"));
    auto* settings = new QVBoxLayout(settingsWidget);
    settings->setObjectName(QStringLiteral("verticalLayout"));
    settings->setContentsMargins(0, 0, 0, 0);
    // Each row holds the address of a form member, so one loop can create the field, store it and
    // give it its label and text. A new setting needs a line here and also a place in
    // settingFields().
    const struct {
        QLineEdit** field;
        const char* name;
        const char* label;
        const char* text;
        const char* shown;
    } rows[] = {{&cameraLength, "cameraLength", "label_11", "Camera Length [mm]", "150"},
                {&voltage, "voltage", "label_12", "Microscope Voltage [kV]", "300"},
                {&diskRadius, "diskRadius", "label_13", "Disk Radius [Å⁻¹]", "0.100"},
                {&maxExcitationError, "maxExcitationError", "label_14", "Max. Excitation Error  [Å⁻¹]", "0.025"},
                {&maxGVector, "maxGVector", "label_15", "Maximum G-Vector [Å⁻¹]", "150"},
                {&minStructureFactor, "minStructureFactor", "label_16", "Minimum Structure Factor", "150"}};
    // Names the six row layouts horizontalLayout_4 to horizontalLayout_9, continuing the numbering
    // of the rows above.
    int layoutNumber = 4;
    for (const auto& r : rows) {
        auto* row = new QHBoxLayout;
        row->setObjectName(QString::asprintf("horizontalLayout_%d", layoutNumber++));
        row->addWidget(makeLabel(settingsWidget, r.label, QString::fromUtf8(r.text)));
        *r.field = makeField(settingsWidget, r.name, 80, true);
        (*r.field)->setFixedWidth(80);
        (*r.field)->setText(QString::fromLatin1(r.shown));
        row->addWidget(*r.field);
        settings->addLayout(row);
    }
    settingsOuter->addWidget(settingsWidget);

    buttonBox = makeOkCancelBox(dialog, 420, 514, 214, 32);

    // 11 points for the dialog; the button box and the four outer groups 8
    // points, which everything inside them takes over.
    QFont font = dialog->font();
    // The larger font goes to the dialog first. A font set directly on a group overrides the
    // inherited one, and the nested groups for tilt and colours then inherit the 8 points.
    font.setPointSize(11);
    dialog->setFont(font);
    font.setPointSize(8);
    for (QWidget* w : std::initializer_list<QWidget*>{buttonBox, groupBox, groupBox_3, groupBoxCurrentSettings,
                                                      groupBox_5})
        w->setFont(font);
    // Keyboard order follows the order of work, from zone and x axis to the numeric settings, the
    // options and the colours, and ends at the buttons.
    setTabChain({zoneU, zoneV, zoneW, xaxisH, xaxisK, xaxisL, cameraLength, voltage, diskRadius, maxExcitationError,
                 maxGVector, minStructureFactor, indexDiffractionSpots, showDSpacings, dspacingRealUnits,
                 dspacingReciprocaUnits, indexHOLZLines, drawKikuchiLines, indexKikuchiLines, grayScale, spotColor,
                 cbedLineColor, lineColor, textColor, resetZonw, buttonBox});
}

LabelOptionWidgets KCBEDPatternOptionsForm::labelOptions() const
{
    // The members are filled by position, so the order must match LabelOptionWidgets. The HOLZ
    // index box is not part of this set, which is why fillForm and accept() handle it themselves.
    return {indexDiffractionSpots, showDSpacings,    dspacingRealUnits, dspacingReciprocaUnits,
            drawKikuchiLines,      includeHOLZLines, indexKikuchiLines};
}

PatternSettingFields KCBEDPatternOptionsForm::settingFields() const
{
    // The disk radius field is tied to centralDiskRadius by a member pointer, and its label and
    // permitted range travel with it. Loading, checking and storing all use this one description,
    // so they cannot disagree about the field.
    return {cameraLength,       voltage,
            diskRadius,         &TRecipLattice::centralDiskRadius,
            maxExcitationError, maxGVector,
            minStructureFactor, QString::fromUtf8("Disk Radius [Å⁻¹]"),
            cbedDiskRadiusRange()};
}

// --- the dialog ---------------------------------------------------------------------------------------

TKCBEDPatternOptionsDialog::TKCBEDPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent)
    : QDialog(parent), form(new KCBEDPatternOptionsForm)
{
    form->setupUi(this);
    // Set before the slots are connected and the form is filled, since both use it. The dialog
    // does not own the pattern.
    pattern = lattice;
    // textChanged also fires when the program sets the text, so filling the zone boxes needs a
    // signal blocker in fillForm.
    for (QLineEdit* f : {form->zoneU, form->zoneV, form->zoneW})
        connect(f, &QLineEdit::textChanged, this, &TKCBEDPatternOptionsDialog::zoneAxisChanged);
    connect(form->drawKikuchiLines, &QCheckBox::toggled, this, &TKCBEDPatternOptionsDialog::drawKikuchiLinesToggled);
    connect(form->showDSpacings, &QCheckBox::toggled, this, &TKCBEDPatternOptionsDialog::showDSpacingsToggled);
    connect(form->resetZonw, &QPushButton::released, this, &TKCBEDPatternOptionsDialog::resetZoneAxis);
    // textEdited fires only for typing by the user. The slots for the three forms of the tilt
    // write into each other's fields, and with textChanged they would call one another in circles.
    for (QLineEdit* f : {form->tiltDirectionH, form->tiltDirectionK, form->tiltDirectionL})
        connect(f, &QLineEdit::textEdited, this, &TKCBEDPatternOptionsDialog::tiltDirectionEdited);
    for (QLineEdit* f : {form->rotationTheta, form->rotationPhi})
        connect(f, &QLineEdit::textEdited, this, &TKCBEDPatternOptionsDialog::rotationEdited);
    for (QLineEdit* f : {form->rotationX, form->rotationY})
        connect(f, &QLineEdit::textEdited, this, &TKCBEDPatternOptionsDialog::rotationXYEdited);
    // Comes last because it needs the finished form and the pattern, and because it connects the
    // colour buttons itself.
    fillForm();
}

TKCBEDPatternOptionsDialog::~TKCBEDPatternOptionsDialog()
{
    // Frees the form structure; the widgets it points to are children of the dialog and are
    // destroyed by Qt along with it.
    delete form;
}

// Gathers what the tilt conversions depend on: crystal, wavelength, zone and x axis. It is built
// anew for each conversion, so an x axis typed a moment ago already counts.
TiltFrame TKCBEDPatternOptionsDialog::workingFrame() const
{
    TiltFrame frame;
    frame.crystal = pattern ? pattern->crystal : nullptr;
    frame.wavelength = pattern ? pattern->wavelength : 0.0f;
    frame.zone = zoneAxis;
    frame.xAxis = xAxis;
    // The x axis OK will set: the one typed when it lies in the zone, else
    // the program's choice (as 0 0 0 asks for).
    const Vector4 typed = fieldVector(form->xaxisH, form->xaxisK, form->xaxisL);
    // A typed axis counts when it is not zero and its product with the zone, with the fraction cut
    // off, is 0. For the zone [001], (1 0 0) gives 0 and is used, while (0 0 -1) gives -1 and is
    // passed over. accept() makes the same test before it sets the axis, so the tilt shown agrees
    // with the tilt applied.
    if ((typed.x != 0.0 || typed.y != 0.0 || typed.z != 0.0)
        && std::trunc(typed.x * zoneAxis.x + typed.y * zoneAxis.y + typed.z * zoneAxis.z) == 0.0)
        frame.xAxis = typed;
    // Phi is measured from the x axis, so when none is known yet the one the program is going to
    // choose stands in for it.
    if (frame.xAxis.x == 0.0 && frame.xAxis.y == 0.0 && frame.xAxis.z == 0.0 && pattern)
        frame.xAxis = comingXAxis.of(pattern, zoneAxis);
    return frame;
}

bool TKCBEDPatternOptionsDialog::xAxisLeftToProgram() const
{
    // True for a new pattern: no table yet and an x axis of exactly 0 0 0. Once a table exists, a
    // zero axis no longer counts as left open.
    return pattern && !pattern->hasTable() && pattern->xAxis.x == 0.0 && pattern->xAxis.y == 0.0
           && pattern->xAxis.z == 0.0;
}

void TKCBEDPatternOptionsDialog::showTiltDirection()
{
    // Setting the text does not emit textEdited, so showing the direction starts no new
    // conversion. Four decimals are needed because the components can be small.
    form->tiltDirectionH->setText(fixed(tiltDirection.x, 4));
    form->tiltDirectionK->setText(fixed(tiltDirection.y, 4));
    form->tiltDirectionL->setText(fixed(tiltDirection.z, 4));
}

void TKCBEDPatternOptionsDialog::showRotations()
{
    // Two decimals, as exactValue expects when it compares the field with the working value.
    form->rotationX->setText(fixed(rotationAboutX, 2));
    form->rotationY->setText(fixed(rotationAboutY, 2));
}

void TKCBEDPatternOptionsDialog::showAngles()
{
    form->rotationTheta->setText(fixed(tiltTheta, 2));
    form->rotationPhi->setText(fixed(tiltPhi, 2));
}

void TKCBEDPatternOptionsDialog::fillForm()
{
    if (!pattern)
        return;
    // The colours are held in the dialog while the user tries them out and reach the pattern only
    // in accept(), so Cancel drops them.
    spotRGB = pattern->spotColor;
    lineRGB = pattern->lineColor;
    textRGB = pattern->textColor;
    windowRGB = pattern->windowColor;
    cbedLineRGB = pattern->cbedLineColor;
    zoneAxis = pattern->zoneAxis;
    // The zone fields' change signal runs here, like typing, once the three
    // boxes hold the zone (filled one by one they would pass through zones
    // nobody typed).
    {
        const QSignalBlocker u(form->zoneU), v(form->zoneV), w(form->zoneW);
        showRoundedIndices(form->zoneU, form->zoneV, form->zoneW, pattern->zoneAxis);
    }
    // Must run before the tilt and x axis are read from the pattern: it sets all tilt values to
    // zero and replaces the x axis, and called later it would wipe out what was loaded.
    zoneAxisChanged(form->zoneW->text());
    // A new pattern's x axis is chosen once its table is built: the dialog
    // shows the one it will be, from which phi is measured.
    showRoundedIndices(form->xaxisH, form->xaxisK, form->xaxisL,
                       xAxisLeftToProgram() ? comingXAxis.of(pattern, zoneAxis) : pattern->xAxis);
    // The working values are taken from the pattern unrounded. The fields show them rounded, and
    // exactValue finds its way back to these on OK.
    tiltDirection = pattern->tiltDirection;
    xAxis = pattern->xAxis;
    rotationAboutX = pattern->rotationX;
    rotationAboutY = pattern->rotationY;
    tiltTheta = pattern->rotationTheta;
    tiltPhi = pattern->rotationPhi;
    // (A zero tilt has no rotations, whatever the frame.)
    if (tiltDirection.x != 0.0 || tiltDirection.y != 0.0 || tiltDirection.z != 0.0)
        rotationsFromTiltDirection(workingFrame(), tiltDirection, rotationAboutX, rotationAboutY);
    else
        rotationAboutX = rotationAboutY = 0.0;
    // Shown only after the rotations have been worked out from the direction, so all three forms
    // describe the same tilt.
    showAngles();
    showRotations();
    showTiltDirection();

    loadSettingFields(form->settingFields(), *pattern);

    loadLabelOptions(form->labelOptions(), *pattern);
    form->indexHOLZLines->setChecked(pattern->indexHOLZLines);
    form->grayScale->setChecked(pattern->grayScale);
    form->drawWhiteOnBlack->setChecked(pattern->drawWhiteOnBlack);

    form->spotColor->setColorRGB(spotRGB);
    form->lineColor->setColorRGB(lineRGB);
    form->textColor->setColorRGB(textRGB);
    form->cbedLineColor->setColorRGB(cbedLineRGB);
    form->windowColor->setColorRGB(windowRGB);
    // Connected after the buttons have their first colours. fillForm must run only once per
    // dialog, as a second run would connect these slots twice.
    connect(form->spotColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeSpotColor);
    connect(form->lineColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeLineColor);
    connect(form->textColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeTextColor);
    connect(form->cbedLineColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeCBEDLineColor);
    connect(form->windowColor, &TColorButton::modified, this, &TKCBEDPatternOptionsDialog::changeWindowColor);

    Vector4 current;
    // The readout shows the indices the pattern reports for its present orientation, which can
    // differ from the zone axis in the fields once the pattern has been turned.
    pattern->zoneAxisIndices(current);
    form->currentZone->setText(zoneReadout(current));
    // Filling the form is no edit. From here on only typing a tilt or resetting the zone sets the
    // flag, and accept() then applies the orientation even if the stored numbers look the same.
    tiltEdited = false;
    initialZone = pattern->zoneAxis;
    // Taken last, when all fields hold their opening texts, because the checks on OK are given
    // this record along with the fields.
    opening.rememberFieldsOf(this);
}

void TKCBEDPatternOptionsDialog::zoneAxisChanged(const QString&)
{
    // Read even while the user is still typing, so the working zone follows the boxes at every
    // keystroke.
    zoneAxis = fieldVector(form->zoneU, form->zoneV, form->zoneW);
    // A zone still being typed gets no axis yet.
    Vector4 typed;
    // Searching for a reflection makes sense only for three complete indices; until then the x
    // axis on show is left as it is.
    if (completeZone(form->zoneU, form->zoneV, form->zoneW, typed)) {
        Vector4 shortest;
        if (pattern)
            pattern->findShortestGInZone(zoneAxis, shortest);
        // A new pattern shows the axis that will be chosen with its table, while the working axis
        // below keeps the shortest reflection found now. For a pattern with a table the two are
        // the same.
        showRoundedIndices(form->xaxisH, form->xaxisK, form->xaxisL,
                           xAxisLeftToProgram() ? comingXAxis.of(pattern, zoneAxis) : shortest);
        xAxis = shortest;
    }
    // The tilt was measured from the old zone and says nothing about the new one, so all three
    // forms go back to zero together. tiltEdited need not be set, since accept() compares the
    // zones itself.
    rotationAboutX = rotationAboutY = tiltTheta = tiltPhi = 0.0;
    tiltDirection.x = tiltDirection.y = tiltDirection.z = 0.0;
    for (QLineEdit* f : {form->rotationTheta, form->rotationPhi, form->tiltDirectionH, form->tiltDirectionK,
                         form->tiltDirectionL, form->rotationX, form->rotationY})
        f->setText(numberText(0.0));
}

void TKCBEDPatternOptionsDialog::changeSpotColor(QColor color)
{
    // Kept in the dialog until accept() copies it into the pattern; the other colour slots work
    // the same way.
    spotRGB = toColorRGB(color);
}

void TKCBEDPatternOptionsDialog::changeLineColor(QColor color)
{
    lineRGB = toColorRGB(color);
}

void TKCBEDPatternOptionsDialog::changeTextColor(QColor color)
{
    textRGB = toColorRGB(color);
}

void TKCBEDPatternOptionsDialog::changeCBEDLineColor(QColor color)
{
    cbedLineRGB = toColorRGB(color);
}

void TKCBEDPatternOptionsDialog::changeWindowColor(QColor color)
{
    windowRGB = toColorRGB(color);
}

void TKCBEDPatternOptionsDialog::drawKikuchiLinesToggled(bool on)
{
    // The work is shared with other pattern dialogs through the label-option widgets, so a change
    // to the dependent boxes belongs in that helper.
    toggleKikuchiLines(form->labelOptions(), pattern, on);
}

void TKCBEDPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    toggleDSpacings(form->labelOptions(), pattern, on);
}

void TKCBEDPatternOptionsDialog::resetZoneAxis()
{
    // The readout goes back to the zone the dialog opened with, even when the steps below are not
    // carried out.
    form->currentZone->setText(zoneReadout(initialZone));
    // While the table is being computed the pattern must not be turned, so nothing more happens
    // then.
    if (!pattern || pattern->isComputing())
        return;
    // Copied by value, since setZoneAxis makes its own choice of x axis and the present one would
    // be lost.
    const Vector4 remembered = pattern->xAxis;
    pattern->setZoneAxis(pattern->zoneAxis);
    const Vector4& t = pattern->tiltDirection;
    if (std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) > 0.0)
        pattern->decomposeTilt(t, &pattern->rotationTheta, &pattern->rotationPhi);
    const Vector4& zone = pattern->zoneAxis;
    // The old axis is put back only if it is still perpendicular to the zone. The product is
    // reduced to float first, so tiny remainders of double arithmetic do not count against it.
    if (static_cast<float>(remembered.x * zone.x + remembered.y * zone.y + remembered.z * zone.z) == 0.0f)
        pattern->setXAxis(remembered);
    pattern->rotationX = pattern->rotationY = pattern->rotationTheta = pattern->rotationPhi = 0.0;
    // This button acts on the pattern at once, not on OK, so the window is repainted while the
    // dialog is still open.
    if (pattern->window)
        pattern->window->repaintWindow();
    // The pattern no longer has the tilt shown in the form, so OK has to apply it again even if no
    // number has been changed.
    tiltEdited = true;
}

void TKCBEDPatternOptionsDialog::tiltFromAngleFields()
{
    // Half-typed entries such as "-" or an empty box stop here, and the other forms keep their
    // last good values until the text is a number again.
    if (!usableFields({form->rotationTheta, form->rotationPhi}, kLargestAngle))
        return;
    tiltTheta = fieldValue(form->rotationTheta);
    tiltPhi = fieldValue(form->rotationPhi);
    // Remembers which form the user typed last; applyTilt hands over a typed direction as it is
    // and otherwise uses the angles.
    typedTilt = TiltForm::Angles;
    // The angles are turned into a direction first and the rotations are derived from that, so
    // both results rest on one tilt. Using the unrounded direction rather than its field avoids
    // adding a rounding error.
    tiltDirection = tiltDirectionFromAngles(workingFrame(), tiltTheta, tiltPhi);
    showTiltDirection();
    rotationsFromTiltDirection(workingFrame(), tiltDirection, rotationAboutX, rotationAboutY);
    showRotations();
    tiltEdited = true;
}

void TKCBEDPatternOptionsDialog::rotationEdited(const QString&)
{
    tiltFromAngleFields();
}

void TKCBEDPatternOptionsDialog::tiltDirectionEdited(const QString&)
{
    // All three components must be usable, since a direction with one of them missing would point
    // somewhere else.
    if (!usableFields({form->tiltDirectionH, form->tiltDirectionK, form->tiltDirectionL}, kLargestTiltIndex))
        return;
    tiltDirection = fieldVector(form->tiltDirectionH, form->tiltDirectionK, form->tiltDirectionL);
    typedTilt = TiltForm::Direction;
    // Here the typed direction is the source, and angles and rotations are each derived from it
    // directly, not one from the other.
    anglesFromTiltDirection(workingFrame(), tiltDirection, tiltTheta, tiltPhi);
    showAngles();
    rotationsFromTiltDirection(workingFrame(), tiltDirection, rotationAboutX, rotationAboutY);
    showRotations();
    tiltEdited = true;
}

void TKCBEDPatternOptionsDialog::rotationXYEdited(const QString&)
{
    if (!usableFields({form->rotationX, form->rotationY}, kLargestAngle))
        return;
    rotationAboutX = fieldValue(form->rotationX);
    rotationAboutY = fieldValue(form->rotationY);
    typedTilt = TiltForm::Rotations;
    // The direction needs the frame, hence the x axis; the angles below come from the two
    // rotations alone.
    tiltDirection = tiltDirectionFromRotations(workingFrame(), rotationAboutX, rotationAboutY);
    showTiltDirection();
    // A single-axis rotation gives its angle and azimuth directly; the
    // angles of others need no x axis either.
    if (rotationAboutX != 0.0 && rotationAboutY == 0.0) {
        // Theta is not negative here, so the sign goes into phi: 5 degrees about X gives theta 5
        // and phi 90, and -5 gives theta 5 and phi -90.
        tiltTheta = std::fabs(rotationAboutX);
        tiltPhi = rotationAboutX > 0.0 ? 90.0 : -90.0;
    } else if (rotationAboutX == 0.0 && rotationAboutY != 0.0) {
        tiltTheta = std::fabs(rotationAboutY);
        // A turn of 5 degrees about Y gives theta 5 and phi 180, and one of -5 gives theta 5 and
        // phi 0.
        tiltPhi = rotationAboutY > 0.0 ? 180.0 : 0.0;
    } else {
        // Reached when both rotations are set or both are zero.
        anglesFromRotations(rotationAboutX, rotationAboutY, tiltTheta, tiltPhi);
    }
    showAngles();
    tiltEdited = true;
}

void TKCBEDPatternOptionsDialog::voltageEdited(const QString& text)
{
    if (!pattern)
        return;
    takePositive(text.toFloat(), pattern->voltage);
    pattern->wavelength = static_cast<float>(electronWavelengthOfVoltage(pattern->voltage));
    const Vector4& t = tiltDirection;
    if (std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) >= 1e-4)
        tiltFromAngleFields(); // again at the new wavelength
}

// The checks are joined by &&, so the first unusable field ends the chain and the user is told of
// one problem at a time, in the order of the form.
bool TKCBEDPatternOptionsDialog::fieldsUsable()
{
    // The tilt direction is not read on OK (theta and phi give it), but what
    // the user typed there is judged all the same: a direction that is no
    // number would otherwise leave theta and phi as they were without a word.
    return indexFieldsUsable(form->zoneU, form->zoneV, form->zoneW, QStringLiteral("Zone Axis [uvw]"), true, opening)
           && indexFieldsUsable(form->xaxisH, form->xaxisK, form->xaxisL, QStringLiteral("x-axis [hkl]"), false,
                                opening)
           && angleFieldUsable(form->rotationTheta, QStringLiteral("Theta off Zone-Axis [deg]"), opening)
           && angleFieldUsable(form->rotationPhi, QStringLiteral("Phi"), opening)
           && angleFieldUsable(form->rotationX, QStringLiteral("Rotations: about X"), opening)
           && angleFieldUsable(form->rotationY, QStringLiteral("Rotations: about Y"), opening)
           && indexFieldsUsable(form->tiltDirectionH, form->tiltDirectionK, form->tiltDirectionL,
                                QStringLiteral("Tilt Direction"), false, opening)
           && settingFieldsUsable(form->settingFields(), opening);
}

void TKCBEDPatternOptionsDialog::accept()
{
    TRecipLattice* p = pattern;
    // Comes before anything else, because the values written below are in use while a table is
    // being computed.
    if (rejectWhileComputing(this, p))
        return;
    // Nothing is written unless every number typed can be used.
    if (!fieldsUsable())
        return;
    // The previous values are kept to decide further down what has to be rebuilt: the table, the
    // check for an empty pattern, or the orientation.
    const float oldMaxG = p->maxGVector, oldMinimum = p->minStructureFactor;
    const double oldRotationX = p->rotationX, oldRotationY = p->rotationY;
    const Vector4 oldZone = p->zoneAxis, oldXAxis = p->xAxis;

    // Has to be asked before the x axis is overwritten two lines below, because the answer depends
    // on the pattern's stored axis still being zero.
    const bool leftToProgram = xAxisLeftToProgram();
    p->zoneAxis = fieldVector(form->zoneU, form->zoneV, form->zoneW);
    p->xAxis = fieldVector(form->xaxisH, form->xaxisK, form->xaxisL);
    // The axis shown for a new pattern stays the program's choice, made with
    // the table.
    if (leftToProgram && p->xAxis == comingXAxis.of(p, p->zoneAxis))
        p->xAxis = Vector4();
    // A field that still shows the rounded working value gives back the exact one, so pressing OK
    // without typing does not shift the tilt by up to half of the second decimal.
    p->rotationTheta = exactValue(form->rotationTheta, tiltTheta);
    p->rotationPhi = exactValue(form->rotationPhi, tiltPhi);
    p->rotationX = exactValue(form->rotationX, rotationAboutX);
    p->rotationY = exactValue(form->rotationY, rotationAboutY);
    // Values that would divide by zero later keep their previous ones.
    storeSettingFields(form->settingFields(), *p);

    storeLabelOptions(form->labelOptions(), *p);
    p->indexHOLZLines = form->indexHOLZLines->isChecked();
    p->grayScale = form->grayScale->isChecked();
    p->drawWhiteOnBlack = form->drawWhiteOnBlack->isChecked();
    p->spotColor = spotRGB;
    p->lineColor = lineRGB;
    p->textColor = textRGB;
    p->cbedLineColor = cbedLineRGB;
    p->windowColor = windowRGB;
    // Called after all options are stored, since it works on the pattern as it now stands.
    applyDerivedOptions(*p);

    // Of the settings only the largest g-vector calls for a new table here. If the computation
    // does not succeed the dialog stays open, and the orientation below is not applied without a
    // table to match.
    if (p->maxGVector != oldMaxG && !recomputePatternTable(this, pattern))
        return;
    // A shorter g range or a higher minimum structure factor can leave no reflection at all, so
    // the user is told only after one of these two has changed.
    if (p->maxGVector != oldMaxG || p->minStructureFactor != oldMinimum)
        tellWhenPatternIsEmpty(*p);

    // Rotations recomputed from the tilt direction may differ from those
    // typed by rounding alone.
    const bool changed = p->zoneAxis != oldZone || p->xAxis != oldXAxis || std::fabs(p->rotationX - oldRotationX) > 1e-6
                         || std::fabs(p->rotationY - oldRotationY) > 1e-6;
    // Turning the pattern again is skipped when neither zone, x axis nor tilt was touched, so
    // changing a colour leaves alone an orientation the user reached by dragging.
    if (tiltEdited || changed) {
        // A copy, not a reference: setZoneAxis chooses an x axis of its own and would change the
        // value read through one.
        const Vector4 x = p->xAxis;
        p->setZoneAxis(p->zoneAxis);
        const Vector4& zone = p->zoneAxis;
        // An x axis of 0 0 0 leaves the choice to the program, as in a new
        // pattern: the shortest strong reflection of the zone stays.
        if ((x.x != 0.0 || x.y != 0.0 || x.z != 0.0) && std::trunc(x.x * zone.x + x.y * zone.y + x.z * zone.z) == 0.0)
            p->setXAxis(x);
        // The tilt comes last because phi is counted from the x axis, which has to be final by
        // then.
        applyTilt(*p);
    }
    // Reached only when everything has been stored and applied; each early return above leaves the
    // dialog open.
    QDialog::accept();
}

void TKCBEDPatternOptionsDialog::applyTilt(TRecipLattice& p)
{
    // Read the same way as in accept(), so a field left alone gives the working value exactly and
    // can be compared with == below.
    const double theta = exactValue(form->rotationTheta, tiltTheta), phi = exactValue(form->rotationPhi, tiltPhi);
    const Vector4& t = tiltDirection;
    // The direction is used as typed only if it was the last form edited, both angles still stand
    // for it, and it is longer than practically zero. A direction turned into angles and back
    // would pick up rounding errors.
    const bool direction = typedTilt == TiltForm::Direction && theta == tiltTheta && phi == tiltPhi
                           && std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) >= 1e-7;
    if (!direction) {
        // Without an x axis yet (a new pattern before its table) the angles
        // wait for it; the caller applies them once the table is built.
        p.setBeamTilt(theta, phi);
        return;
    }
    // Stored first, so that the direction the user typed is kept exactly even when it cannot be
    // split into angles yet.
    p.tiltDirection = t;
    // Splitting a direction into theta and phi needs a zone and an x axis that span a plane.
    if (tiltFrameHasPlane(p.tiltFrame())) {
        p.decomposeTilt(t, &p.rotationTheta, &p.rotationPhi);
    } else {
        // Without that plane the angles worked out in the dialog are stored instead, so the
        // pattern still holds a complete tilt.
        p.rotationTheta = theta;
        p.rotationPhi = phi;
    }
}
