/*
 * Builds, fills, checks and reads back the widgets that dialogs for diffraction patterns share.
 * Settings go from a TRecipLattice into the widgets through the load functions and return through
 * the store functions, which limit little themselves, so the checks for OK belong before them and
 * applyDerivedOptions after them. Rebuilding the reflection table can end the life of the dialog
 * or the pattern, so the functions around it report by their result whether the caller may go on.
 * Apart from the axis remembered in a ProgramXAxis nothing is kept between calls; the field
 * bundles only borrow their widgets.
 */
#include "ui/diffraction/pattern_dialog_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "ui/frame/small_widgets.h"
#include "core/numeric.h"
#include "core/log.h"
#include "core/user_interaction.h"
#include "model/diffraction/recip_lattice.h"

namespace {

// What a microscopist could mean, with room to spare; beyond, a number is a
// slip of the keyboard that would leave the pattern empty or overflowing.
// The lower ends keep a picture: at the shortest camera length the strong
// spots of a small cell still stand apart, the smallest excitation error
// keeps the central beam and what lies on the Ewald sphere, the smallest g
// shows spacings of 10 A, and at the smallest divergence, disc radius and
// structure factor spots and discs stay a pixel or more across without the
// spots running into one another.
constexpr double kLargestIndex = 1000.0;        // zone axis and x-axis components
constexpr double kLargestAngle = 360.0;         // degrees
// At this lower end a reflection at g = 0.5 1/A lies 0.5 x 50 = 25 pixels from the central beam.
constexpr double kShortestCameraLength = 50.0;  // mm: pixels per 1/A on the screen
constexpr double kLongestCameraLength = 1e5;    // mm
constexpr double kLowestVoltage = 1.0;          // kV
constexpr double kHighestVoltage = 3000.0;      // kV
constexpr double kNarrowestDivergence = 0.01;   // mrad
constexpr double kWidestDivergence = 1000.0;    // mrad
// Together with the shortest camera length this gives a disc radius of 0.02 x 50 = 1 pixel. The
// angle follows from radius times wavelength: 0.02 x 0.0251 A is about 0.0005 rad.
constexpr double kSmallestDiskRadius = 0.02;    // 1/A, 0.5 mrad at 200 kV
constexpr double kLargestDiskRadius = 10.0;     // 1/A, beyond the largest g a pattern shows
constexpr double kSmallestExcitationError = 1e-4; // 1/A
constexpr double kLargestExcitationError = 10;  // 1/A
constexpr double kSmallestGTyped = 0.1;         // 1/A
constexpr double kLargestGTyped = 100.0;        // 1/A; taken as the 8 a pattern holds at most
constexpr double kSmallestMinimumPotential = 0.01; // V
constexpr double kLargestMinimumPotential = 1000.0; // V

// Handing the pointer back in its own type lets a maker function create, name and return a widget
// in one expression, without a cast.
template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& title)
{
    return named(new QGroupBox(title, parent), name);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLabel(text, parent), name);
}

QLineEdit* makeField(QWidget* parent, const char* name, int maxWidth, bool rightAligned)
{
    auto* field = named(new QLineEdit(parent), name);
    // A width of 0 must not reach Qt, where it would squeeze the field to nothing instead of
    // lifting the limit.
    if (maxWidth > 0)
        field->setMaximumWidth(maxWidth);
    // setAlignment replaces the whole alignment, so the vertical centring has to be given again
    // beside the right edge.
    if (rightAligned)
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return field;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text)
{
    return named(new QCheckBox(text, parent), name);
}

QRadioButton* makeRadioButton(QWidget* parent, const char* name, const QString& text)
{
    return named(new QRadioButton(text, parent), name);
}

TColorButton* makeColorButton(QWidget* parent, const char* name)
{
    auto* button = named(new TColorButton(parent), name);
    // Equal upper and lower limits fix the size, so a layout can neither stretch nor shrink the
    // button.
    button->setMaximumSize(16, 16);
    button->setMinimumSize(16, 16);
    return button;
}

// The button pointer is an output and is overwritten. Button and label are children of the parent
// widget, while the returned row has no owner until the caller adds it to a layout.
QHBoxLayout* makeColorRow(QWidget* parent, TColorButton*& button, const char* name, const char* labelName,
                          const char* text)
{
    auto* row = new QHBoxLayout;
    button = makeColorButton(parent, name);
    row->addWidget(button);
    row->addWidget(makeLabel(parent, labelName, QString::fromUtf8(text)));
    row->addStretch();
    return row;
}

QDialogButtonBox* makeOkCancelBox(QDialog* dialog, int x, int y, int width, int height)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
    box->setObjectName(QStringLiteral("buttonBox"));
    // The box is placed in dialog coordinates and joins no layout, so it stays where it is when
    // the dialog changes size.
    box->setGeometry(x, y, width, height);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// The three pointer references are outputs. No signal is connected here, so the caller wires the
// button and the check box, and its own rows start at row 3.
void addCurrentZoneRows(QGroupBox* group, QGridLayout* grid, QLabel*& currentZone, QPushButton*& reset,
                        QCheckBox*& grayScale)
{
    grid->addWidget(makeLabel(group, "label_5", QStringLiteral("Zone Axis [uvw]")), 0, 0);
    currentZone = makeLabel(group, "currentZone", QStringLiteral("[ 0, 0, 1 ]"));
    grid->addWidget(currentZone, 0, 1);
    reset = new QPushButton(QStringLiteral("Reset to Initial Zone"), group);
    reset->setObjectName(QStringLiteral("resetZonw"));
    grid->addWidget(reset, 1, 0, 1, 2);
    grayScale = makeCheckBox(group, "grayScale", QStringLiteral("Gray Scale"));
    grid->addWidget(grayScale, 2, 0, 1, 2);
}

// Call this once all widgets exist: findChildren goes through the whole tree as it is now, and a
// control added directly to the dialog later would inherit the 11 points. The dialog's font comes
// first so that the explicit 8 points of the children have the last word.
void applyPatternDialogFonts(QDialog* dialog)
{
    QFont dialogFont = dialog->font();
    dialogFont.setPointSize(11);
    dialog->setFont(dialogFont);
    QFont controlFont = dialogFont;
    controlFont.setPointSize(8);
    for (QWidget* child : dialog->findChildren<QWidget*>())
        child->setFont(controlFont);
}

void setTabChain(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        // Each widget is linked to its direct predecessor only, so a null entry splits the chain:
        // {a, b, null, c} links a to b but leaves c where it was.
        if (previous && w)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// Six digits also hide the noise of a float widened to double: 0.1f arrives as 0.100000001490116
// and shows as 0.1. A large value turns to exponent form, 1234567 giving 1.23457e+06, which
// fieldValue reads back.
QString numberText(double value)
{
    return QString::number(value, 'g', 6);
}

// The conversion follows the C locale whatever the system's is, so "1.5" gives 1.5 but "1,5" gives
// 0. A null field also counts as 0, which callers cannot tell from a typed 0.
float fieldValue(const QLineEdit* field)
{
    return field ? field->text().toFloat() : 0.0f;
}

// All three fields must exist. The display loses fractions: (0.4, 0.4, 1) shows as 0 0 1, so
// reading the fields back need not return v.
void showRoundedIndices(QLineEdit* first, QLineEdit* second, QLineEdit* third, const Vector4& v)
{
    first->setText(QString::number(roundToInt(v.x)));
    second->setText(QString::number(roundToInt(v.y)));
    third->setText(QString::number(roundToInt(v.z)));
}

Vector4 fieldVector(const QLineEdit* first, const QLineEdit* second, const QLineEdit* third)
{
    return Vector4(fieldValue(first), fieldValue(second), fieldValue(third), 0.0);
}

// The output is written only on success; on false the caller's zone keeps its former value. Single
// zeros are fine, so 0 0 1 passes and only 0 0 0 fails.
bool completeZone(const QLineEdit* first, const QLineEdit* second, const QLineEdit* third, Vector4& zone)
{
    double values[3];
    const QLineEdit* fields[3] = {first, second, third};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // A null field leaves ok false and thus counts as not yet typed. fieldValue could not
        // serve here, since it turns an empty box into a valid-looking 0.
        values[i] = fields[i] ? fields[i]->text().trimmed().toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(values[i]))
            return false;
    }
    if (values[0] == 0.0 && values[1] == 0.0 && values[2] == 0.0)
        return false;
    // The test ran in double precision, but the result is read in single precision, so it equals
    // what fieldVector gives for the same boxes.
    zone = fieldVector(first, second, third);
    return true;
}

bool tellWhenPatternIsEmpty(const TRecipLattice& pattern)
{
    // The pattern itself judges whether it is empty; an empty text means there is nothing to
    // report.
    const QString text = pattern.emptyPatternText();
    if (text.isEmpty())
        return false;
    logString(text + QLatin1Char('\n'));
    showMessage(text);
    return true;
}

bool rejectWhileComputing(QDialog* dialog, const TRecipLattice* pattern)
{
    // A null pattern takes the same way out as a busy one, so after false the caller may use the
    // pointer without testing it again.
    if (pattern && !pattern->isComputing())
        return false;
    dialog->reject();
    return true;
}

int runOwnedDialog(QDialog* dialog)
{
    // The guard turns null if the dialog is destroyed during its run, for instance along with its
    // parent. Deleting null does nothing, whereas deleting the raw pointer would then free the
    // dialog twice.
    QPointer<QDialog> guard(dialog);
    const int result = userInteraction().runDialog(dialog);
    delete guard.data();
    return result;
}

float limitedMaxGVector(float value)
{
    // The negated comparison catches NaN, which fails every ordering test; value <= 0 would let it
    // pass. So -1 and NaN give 0, while 12 and infinity give the limit of 8.
    if (!(value > 0.0f))
        return 0.0f;
    return value > kMaxGVectorLimit ? kMaxGVectorLimit : value;
}

// Because fieldValue gives 0 for unreadable text, such an entry leaves the stored setting as it
// was. NaN fails the first test, infinity the second.
void takePositive(float typed, float& field)
{
    if (typed > 0.0f && std::isfinite(typed))
        field = typed;
}

// The pattern is passed by reference so that the caller's own pointer can be cleared when the
// pattern is gone.
bool recomputePatternTable(QDialog* dialog, TRecipLattice*& pattern)
{
    QPointer<QDialog> guard(dialog);
    const bool alive = pattern && pattern->recomputeReflections();
    // This test comes before any use of the reference: if the pointer is a member of the dialog,
    // it died with the dialog and must be neither read nor written.
    if (!guard)
        return false;
    if (!alive) {
        // Cleared before reject(), so code that runs while the dialog closes finds null instead of
        // a stale pointer.
        pattern = nullptr;
        dialog->reject();
        return false;
    }
    return true;
}

void loadLabelOptions(const LabelOptionWidgets& w, const TRecipLattice& lattice)
{
    w.indexDiffractionSpots->setChecked(lattice.indexDiffractionSpots);
    w.showDSpacings->setChecked(lattice.showDSpacings);
    (lattice.dspacingReciprocaUnits ? w.dspacingReciprocaUnits : w.dspacingRealUnits)->setChecked(true);
    // Enabling is set explicitly because setChecked emits toggled only when the state changes; a
    // box that already matches the lattice would trigger no handler.
    w.dspacingRealUnits->setEnabled(lattice.showDSpacings);
    w.dspacingReciprocaUnits->setEnabled(lattice.showDSpacings);
    // This one pointer stands for the whole Kikuchi group. The other two are used untested below,
    // so a dialog must supply all three or none.
    if (!w.drawKikuchiLines)
        return;
    w.drawKikuchiLines->setChecked(lattice.drawKikuchiLines);
    w.includeHOLZLines->setChecked(lattice.includeHOLZLines);
    w.indexKikuchiLines->setChecked(lattice.indexKikuchiLines);
    w.includeHOLZLines->setEnabled(lattice.drawKikuchiLines);
    w.indexKikuchiLines->setEnabled(lattice.drawKikuchiLines);
}

void storeLabelOptions(const LabelOptionWidgets& w, TRecipLattice& lattice)
{
    lattice.indexDiffractionSpots = w.indexDiffractionSpots->isChecked();
    lattice.showDSpacings = w.showDSpacings->isChecked();
    // One button is enough: the two units exclude each other, so unchecked here means real units.
    // The choice is stored even with d-spacings off and is there again when they are switched on.
    lattice.dspacingReciprocaUnits = w.dspacingReciprocaUnits->isChecked();
    if (!w.drawKikuchiLines)
        return;
    lattice.drawKikuchiLines = w.drawKikuchiLines->isChecked();
    lattice.includeHOLZLines = w.includeHOLZLines->isChecked();
    lattice.indexKikuchiLines = w.indexKikuchiLines->isChecked();
}

// The lattice changes at once, not on OK, and nothing here remembers the former value. A null
// lattice still updates the boxes; the two sub-boxes must exist.
void toggleKikuchiLines(const LabelOptionWidgets& w, TRecipLattice* lattice, bool on)
{
    if (lattice)
        lattice->drawKikuchiLines = on;
    w.includeHOLZLines->setEnabled(on);
    w.indexKikuchiLines->setEnabled(on);
}

void toggleDSpacings(const LabelOptionWidgets& w, TRecipLattice* lattice, bool on)
{
    if (lattice)
        lattice->showDSpacings = on;
    w.dspacingRealUnits->setEnabled(on);
    w.dspacingReciprocaUnits->setEnabled(on);
}

void loadSettingFields(const PatternSettingFields& f, const TRecipLattice& lattice)
{
    // Null fields are skipped in the loop below, so a dialog fills in only what it has. A disk
    // field without a diskValue member shows 0.
    const std::pair<QLineEdit*, float> shown[] = {
        {f.cameraLength, lattice.cameraLength},
        {f.voltage, lattice.voltage},
        {f.diskRadius, f.diskValue ? lattice.*f.diskValue : 0.0f},
        {f.maxExcitationError, lattice.maxExcitationError},
        {f.maxGVector, lattice.maxGVector},
        {f.minStructureFactor, lattice.minStructureFactor}};
    for (const auto& [field, value] : shown)
        if (field)
            field->setText(numberText(value));
}

// Fields that are null leave their setting alone. The order does not matter, as no setting depends
// on another until applyDerivedOptions.
void storeSettingFields(const PatternSettingFields& f, TRecipLattice& lattice)
{
    if (f.cameraLength)
        takePositive(fieldValue(f.cameraLength), lattice.cameraLength);
    if (f.voltage)
        takePositive(fieldValue(f.voltage), lattice.voltage);
    // Stored as typed, without takePositive: unreadable text would become 0 here, and likewise for
    // the excitation error below. settingFieldsUsable has to turn such entries away first.
    if (f.diskRadius && f.diskValue)
        lattice.*f.diskValue = fieldValue(f.diskRadius);
    if (f.maxExcitationError)
        lattice.maxExcitationError = fieldValue(f.maxExcitationError);
    if (f.maxGVector)
        lattice.maxGVector = limitedMaxGVector(fieldValue(f.maxGVector));
    if (f.minStructureFactor)
        takePositive(fieldValue(f.minStructureFactor), lattice.minStructureFactor);
}

// Run this after the options and the voltage are stored. storeLabelOptions does not set
// includeStructureFactors, so the dialog must have done so itself, or the second label follows the
// old choice.
void applyDerivedOptions(TRecipLattice& lattice)
{
    lattice.showSecondLabel = lattice.showDSpacings || lattice.includeStructureFactors;
    // Without a positive voltage the previous wavelength stays, which avoids working one out from
    // 0.
    if (lattice.voltage > 0.0f)
        lattice.wavelength = static_cast<float>(electronWavelengthOfVoltage(lattice.voltage));
}

NumberRange divergenceAngleRange()
{
    return numberFromTo(kNarrowestDivergence, kWidestDivergence);
}

NumberRange cbedDiskRadiusRange()
{
    return numberFromTo(kSmallestDiskRadius, kLargestDiskRadius);
}

NumberRange cameraLengthRange()
{
    return numberFromTo(kShortestCameraLength, kLongestCameraLength);
}

NumberRange voltageRange()
{
    return numberFromTo(kLowestVoltage, kHighestVoltage);
}

NumberRange excitationErrorRange()
{
    return numberFromTo(kSmallestExcitationError, kLargestExcitationError);
}

// Only whole numbers from -1000 to 1000 fit this range, unlike the one in indexFieldsUsable, which
// also takes fractions such as 0.5.
NumberRange wholeIndexRange()
{
    return wholeFromTo(-int(kLargestIndex), int(kLargestIndex));
}

NumberRange angleRange()
{
    return numberFromTo(-kLargestAngle, kLargestAngle);
}

// The chain stops at the first failing field, so one OK raises at most one message and the order
// below decides which. The disk field is judged by diskName and diskRange, which a dialog must set
// whenever it sets diskValue.
bool settingFieldsUsable(const PatternSettingFields& f, const OpeningTexts& opening)
{
    // Every one of these divides or bounds what is drawn: too small a value
    // leaves no spot, disc or ring, or divides by zero.
    return opening.check(f.cameraLength, QStringLiteral("Camera Length [mm]"), cameraLengthRange())
           && opening.check(f.voltage, QStringLiteral("Microscope Voltage [kV]"), voltageRange())
           && (!f.diskValue || opening.check(f.diskRadius, f.diskName, f.diskRange))
           && opening.check(f.maxExcitationError, QString::fromUtf8("Max. Excitation Error [Å⁻¹]"),
                            excitationErrorRange())
           && opening.check(f.maxGVector, QString::fromUtf8("Maximum G-Vector [Å⁻¹]"),
                            numberFromTo(kSmallestGTyped, kLargestGTyped))
           && opening.check(f.minStructureFactor, QStringLiteral("Minimum Structure Factor"),
                            numberFromTo(kSmallestMinimumPotential, kLargestMinimumPotential));
}

bool indexFieldsUsable(QLineEdit* first, QLineEdit* second, QLineEdit* third, const QString& name, bool notZero,
                       const OpeningTexts& opening)
{
    const NumberRange range = numberFromTo(-kLargestIndex, kLargestIndex);
    for (QLineEdit* field : {first, second, third})
        if (!opening.check(field, name, range))
            return false;
    // The zero test is for edited input only: if none of the three boxes was changed, the opening
    // values pass even when they are 0 0 0. One changed box is enough to have all three tested.
    if (!notZero || !(opening.changed(first) || opening.changed(second) || opening.changed(third)))
        return true;
    if (fieldVector(first, second, third) != Vector4())
        return true;
    showMessage(QStringLiteral("\"%1\" must not be 0 0 0.").arg(name));
    // No single box is at fault for 0 0 0, so the first gets the focus, with its text selected for
    // typing over.
    first->setFocus(Qt::OtherFocusReason);
    first->selectAll();
    return false;
}

bool angleFieldUsable(QLineEdit* field, const QString& name, const OpeningTexts& opening)
{
    return opening.check(field, name, angleRange());
}

QCheckBox* addLabelOptionBoxes(QWidget* parent, QVBoxLayout* layout, LabelOptionWidgets& out)
{
    out.indexDiffractionSpots = makeCheckBox(parent, "indexDiffractionSpots", QStringLiteral("Index Diffraction Spots"));
    // This box has no place in LabelOptionWidgets, so the load and store functions never touch it;
    // the caller gets it as the result and handles it alone.
    QCheckBox* structureFactors =
        makeCheckBox(parent, "includeStructureFactors", QStringLiteral("Include Structure Factors"));
    out.showDSpacings = makeCheckBox(parent, "showDSpacings", QStringLiteral("Show d-spacings"));
    out.dspacingRealUnits = makeRadioButton(parent, "dspacingRealUnits", QStringLiteral("In real units [Å]"));
    out.dspacingReciprocaUnits =
        makeRadioButton(parent, "dspacingReciprocaUnits", QStringLiteral("In reciprocal units [Å⁻¹]"));
    // Gives the pair a definite choice before any lattice is loaded, in line with
    // storeLabelOptions reading a single button.
    out.dspacingRealUnits->setChecked(true);
    out.drawKikuchiLines = makeCheckBox(parent, "drawKikuchiLines", QStringLiteral("Draw Kikuchi Lines"));
    out.includeHOLZLines = makeCheckBox(parent, "includeHOLZLines", QStringLiteral("Include Higher Order Zones"));
    out.indexKikuchiLines = makeCheckBox(parent, "indexKikuchiLines", QStringLiteral("Index Kikuchi Lines"));
    // Each dependent control gets a row of its own, shifted 20 pixels to show which box it belongs
    // to. addLayout hands the row over to the outer layout.
    auto indented = [layout](QWidget* w) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(w);
        layout->addLayout(row);
    };
    layout->addWidget(out.indexDiffractionSpots);
    layout->addWidget(structureFactors);
    layout->addWidget(out.showDSpacings);
    indented(out.dspacingRealUnits);
    indented(out.dspacingReciprocaUnits);
    layout->addWidget(out.drawKikuchiLines);
    indented(out.includeHOLZLines);
    indented(out.indexKikuchiLines);
    return structureFactors;
}

// The zone alone is the key, so one object should serve one pattern: asked about a second pattern
// in the same zone, it would return the first one's axis. A null pattern yields a default vector
// and leaves the remembered axis untouched.
Vector4 ProgramXAxis::of(TRecipLattice* pattern, const Vector4& zone)
{
    if (!pattern)
        return Vector4();
    // The known flag is needed because a fresh zoneOfAxis could equal the requested zone before
    // any axis was worked out. The zones are compared as they are, so [0 0 2] after [0 0 1] is
    // computed anew.
    if (!known || zoneOfAxis != zone) {
        axis = pattern->xAxisOfZone(zone);
        zoneOfAxis = zone;
        known = true;
    }
    return axis;
}
