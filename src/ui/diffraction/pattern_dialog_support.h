#pragma once

// Pieces shared by the option dialogs of diffraction patterns: the widgets
// they are built from (object names are part of each form), number fields
// shown with six significant digits and read back as single precision (text
// that is no number reads as 0), and the range rules of their values.

#include <QString>
#include <initializer_list>

#include "core/geometry.h"
#include "model/diffraction/electron_optics.h" // electronWavelengthOfVoltage
#include "ui/frame/number_fields.h"

class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
class TColorButton;
class TRecipLattice;

// --- widgets -----------------------------------------------------------------------------------
QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& title);
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text);
// A line edit at most maxWidth pixels wide (none when 0), right-aligned when asked.
QLineEdit* makeField(QWidget* parent, const char* name, int maxWidth = 0, bool rightAligned = false);
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& text);
QRadioButton* makeRadioButton(QWidget* parent, const char* name, const QString& text);
// A colour button without text, at most 16 x 16 pixels.
TColorButton* makeColorButton(QWidget* parent, const char* name);
// A colour button and its label side by side, pushed to the left; the caller
// places the row.
QHBoxLayout* makeColorRow(QWidget* parent, TColorButton*& button, const char* name, const char* labelName,
                          const char* text);
// The OK / Cancel box at the given place, wired to the dialog's accept and reject.
QDialogButtonBox* makeOkCancelBox(QDialog* dialog, int x, int y, int width, int height);
// Rows 0 to 2 of the current-settings grid: the zone readout ("[ 0, 0, 1 ]"
// until loaded), "Reset to Initial Zone" and "Gray Scale".
void addCurrentZoneRows(QGroupBox* group, QGridLayout* grid, QLabel*& currentZone, QPushButton*& reset,
                        QCheckBox*& grayScale);
// The dialog's font is 11 points, every control in it 8 points.
void applyPatternDialogFonts(QDialog* dialog);
// The tab order of the widgets, first to last.
void setTabChain(std::initializer_list<QWidget*> widgets);

// --- numbers -----------------------------------------------------------------------------------
// Six significant digits, the shorter of fixed and exponent form.
QString numberText(double value);
// The field's text as a single-precision number; 0 for text that is no number.
float fieldValue(const QLineEdit* field);
// Three index fields show a vector's x, y and z, each rounded half away from zero.
void showRoundedIndices(QLineEdit* first, QLineEdit* second, QLineEdit* third, const Vector4& v);
// The vector (first, second, third, 0) of three fields' values.
Vector4 fieldVector(const QLineEdit* first, const QLineEdit* second, const QLineEdit* third);
// The zone three fields hold once it is typed in full: each a finite number
// and not all three 0. False while a box is empty or holds part of a number
// (nothing is worked out for such a zone).
bool completeZone(const QLineEdit* first, const QLineEdit* second, const QLineEdit* third, Vector4& zone);

// The largest g vector a dialog stores: within [0, 8], 0 for NaN.
float limitedMaxGVector(float value);
// A typed value that must be positive and finite (voltage, camera length,
// minimum structure factor): taken when it is, else the field keeps its value.
void takePositive(float typed, float& field);

// The x axis a pattern takes in a zone when it is left to the program (the
// shortest strong reflection of the zone), for the dialogs to show: a new
// pattern has none until its table is built after the dialog. Worked out
// once per zone.
class ProgramXAxis
{
public:
    Vector4 of(TRecipLattice* pattern, const Vector4& zone);

private:
    Vector4 axis, zoneOfAxis;
    bool known = false;
};

// When the pattern's minimum structure factor leaves nothing but the
// central beam, the log and a message say so, naming the minimum and the
// largest structure factor found; true when they did.
bool tellWhenPatternIsEmpty(const TRecipLattice& pattern);

// A dialog's OK with no pattern, or while the pattern's table is computed:
// the dialog closes as rejected and true is returned.
bool rejectWhileComputing(QDialog* dialog, const TRecipLattice* pattern);

// Runs a modal dialog made on the heap through the user-interaction layer
// and deletes it, whatever happened to its parent meanwhile (a lattice's
// computation runs the event loop); the dialog's result.
int runOwnedDialog(QDialog* dialog);

// Rebuilds the pattern's table from an options dialog's OK. The computation
// runs the event loop: when the pattern (or the dialog) goes away meanwhile,
// the dialog forgets the pattern, closes as rejected when it still exists,
// and false is returned: the caller must touch neither any more.
bool recomputePatternTable(QDialog* dialog, TRecipLattice*& pattern);

// The label and Kikuchi-line options the pattern dialogs share; the ring
// dialog has no Kikuchi boxes (null).
struct LabelOptionWidgets {
    QCheckBox* indexDiffractionSpots = nullptr;
    QCheckBox* showDSpacings = nullptr;
    QRadioButton* dspacingRealUnits = nullptr;
    QRadioButton* dspacingReciprocaUnits = nullptr;
    QCheckBox* drawKikuchiLines = nullptr;
    QCheckBox* includeHOLZLines = nullptr;
    QCheckBox* indexKikuchiLines = nullptr;
};
// Adds, top to bottom, "Index Diffraction Spots", "Include Structure
// Factors", "Show d-spacings" with its two unit buttons indented under it, and
// "Draw Kikuchi Lines" with its two boxes indented; returns the structure-
// factor box.
QCheckBox* addLabelOptionBoxes(QWidget* parent, QVBoxLayout* layout, LabelOptionWidgets& out);
// Checked states from the lattice; the unit buttons enabled only with
// d-spacings shown, the Kikuchi sub-boxes only with Kikuchi lines drawn.
void loadLabelOptions(const LabelOptionWidgets& w, const TRecipLattice& lattice);
// The checked states into the lattice (disabled boxes read like enabled ones).
void storeLabelOptions(const LabelOptionWidgets& w, TRecipLattice& lattice);
// The live toggles: the lattice's flag at once, and the dependent buttons.
void toggleKikuchiLines(const LabelOptionWidgets& w, TRecipLattice* lattice, bool on);
void toggleDSpacings(const LabelOptionWidgets& w, TRecipLattice* lattice, bool on);
// The number fields of a pattern's microscope and table settings; a dialog
// leaves null the ones it lacks or treats in its own way.
struct PatternSettingFields {
    QLineEdit* cameraLength = nullptr;
    QLineEdit* voltage = nullptr;
    QLineEdit* diskRadius = nullptr;
    float TRecipLattice::*diskValue = nullptr; // what the disk field shows and sets
    QLineEdit* maxExcitationError = nullptr;
    QLineEdit* maxGVector = nullptr;
    QLineEdit* minStructureFactor = nullptr;
    // What the disk field is called and takes (a divergence angle, a radius).
    QString diskName{};
    NumberRange diskRange{};
};
// Each field shows its value with six significant digits.
void loadSettingFields(const PatternSettingFields& f, const TRecipLattice& lattice);
// Each field into the lattice: camera length, voltage and minimum structure
// factor only when positive and finite, the largest g limited, the rest as typed.
void storeSettingFields(const PatternSettingFields& f, TRecipLattice& lattice);
// What every OK derives: the second label, and the wavelength of the voltage.
void applyDerivedOptions(TRecipLattice& lattice);

// --- checks on OK --------------------------------------------------------------------------------
// Each changed field must hold a number the pattern can use; the first that
// does not is named in a message (and gets the focus), and false is returned
// for OK to change nothing. Fields still showing their opening text pass.
bool settingFieldsUsable(const PatternSettingFields& f, const OpeningTexts& opening);
// Three index fields, each a number from -1000 to 1000; a zone axis
// (notZero) must not be 0 0 0 either, or it gives no direction to look along.
bool indexFieldsUsable(QLineEdit* first, QLineEdit* second, QLineEdit* third, const QString& name, bool notZero,
                       const OpeningTexts& opening);
// An angle in degrees, from -360 to 360.
bool angleFieldUsable(QLineEdit* field, const QString& name, const OpeningTexts& opening);
// The divergence angle of a SAD pattern [mrad] and the disc radius of a CBED
// pattern [1/A].
NumberRange divergenceAngleRange();
NumberRange cbedDiskRadiusRange();
// The camera length [mm], the voltage [kV] and the largest excitation error
// [1/A] any pattern takes, the whole indices of a direction or plane, and an
// angle in degrees.
NumberRange cameraLengthRange();
NumberRange voltageRange();
NumberRange excitationErrorRange();
NumberRange wholeIndexRange();
NumberRange angleRange();
