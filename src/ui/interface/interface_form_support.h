#pragma once

// Building blocks of the interface dialogs. Their forms sit at fixed
// positions: a container placed at a rectangle holds its widgets in a row or
// a column without margins. Every number box is a plain line edit.

#include <QRect>
#include <QString>
#include <initializer_list>

#include "ui/frame/number_fields.h"

class QButtonGroup;
class QCheckBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
struct Vector4;
class TCrystal;
struct InterfaceParameters;

QLineEdit* makeLineEdit(const char* objectName, const QString& text = QString());
QLabel* makeLabel(const QString& text, const char* objectName = nullptr);
QRadioButton* makeRadioButton(const char* objectName, const QString& text);
QCheckBox* makeCheckBox(const char* objectName, const QString& text);
// The two buttons exclude each other whatever container they sit in.
// A titled, named box of parent at the rectangle.
QGroupBox* groupBox(QWidget* parent, const char* name, const QString& title, const QRect& at);
QButtonGroup* pairRadioButtons(QWidget* owner, QRadioButton* first, QRadioButton* second);

// A container at the rectangle of parent holding the widgets left to right
// (top to bottom); a null entry is an expanding space.
QWidget* placeRow(QWidget* parent, const QRect& at, std::initializer_list<QWidget*> widgets, int spacing = 6);
QWidget* placeColumn(QWidget* parent, const QRect& at, std::initializer_list<QWidget*> widgets, int spacing = 6);
// The widget moved into parent at the rectangle.
void placeAt(QWidget* parent, QWidget* widget, const QRect& at);

void setPointSize(QWidget* widget, int points);
// The focus chain through the named descendants of the dialog, in order.
void setFocusChain(QWidget* dialog, std::initializer_list<const char*> names);

// An index as a whole number, truncated toward zero.
QString indexText(double value);
// The general number format with the significant digits.
QString numberText(double value, int digits);
// The box read as a single-precision number; text that is no number reads as 0.
float boxNumber(const QLineEdit* box);
// Three boxes into x, y, z; w keeps what it holds.
void readIndices(Vector4& v, const QLineEdit* x, const QLineEdit* y, const QLineEdit* z);
// Minus the value, with 0 staying +0 so that the box never shows "-0".
float negated(float value);
// A four-index direction typed as U, V, W in three-index components:
// [2U + V, 2V + U, W], fourth component 0. Components within 1e-3 of a
// whole number become it, so values shown with six digits come back whole.
Vector4 fromFourIndex(const Vector4& uvw);
// The four-index form of a three-index direction: U = (2u - v) / 3,
// V = (2v - u) / 3, W = w, t = -(U + V).
Vector4 toFourIndex(const Vector4& uvw);
// The same two for the zone axis, which may also be the normal of a plane:
// plane indices (hkil) are (hkl) with i = -(h + k), so h, k and l stay as
// typed and only i is dropped (or derived). Directions as above.
Vector4 zoneFromFourIndex(const Vector4& typed, bool isDirection);
Vector4 zoneToFourIndex(const Vector4& zone, bool isDirection);
// The third index t = -(u + v) of texts read as whole numbers (anything
// else, "1.5" included, counts as 0), as a whole number.
QString derivedThirdIndex(const QString& u, const QString& v);
// The crystal's name; empty without a crystal.
QString nameOf(const TCrystal* crystal);
// Shown unless explicitly hidden, whether or not the dialog is on screen.
bool isShown(const QWidget* widget);

// The controls both interface dialogs (new and edit) have; each dialog's
// form adds its own and lays them all out.
struct InterfaceFormBoxes {
    QRadioButton *specifyAsPlaneDirection, *specifyAsAxisAngle;
    QLineEdit *crystalA_PlaneH, *crystalA_PlaneK, *crystalA_PlaneL;
    QLineEdit *crystalB_PlaneH, *crystalB_PlaneK, *crystalB_PlaneL;
    QLineEdit *crystalA_DirectionU, *crystalA_DirectionV, *crystalA_DirectionW, *crystalA_DirectionT;
    QLineEdit *crystalB_DirectionU, *crystalB_DirectionV, *crystalB_DirectionW, *crystalB_DirectionT;
    QLineEdit *rotationAxisH, *rotationAxisK, *rotationAxisL, *rotationAngle;
    QRadioButton *interfaceIsRelativeToA, *interfaceIsRelativeToB;
    QLineEdit *interfaceH, *interfaceK, *interfaceL, *minDistance;
    QRadioButton *zoneAxisIsRelativeToA, *zoneAxisIsRelativeToB, *zoneAxisIsUVW, *zoneAxisIsHKL;
    QLineEdit *zoneAxisUH, *zoneAxisVK, *zoneAxisWL, *zoneAxisT;
    QLineEdit *rotationCrystalA, *rotationCrystalB, *interfaceWidth, *interfaceHeight;
    QCheckBox* drawPenetratingLattices;
    QDialogButtonBox* buttonBox;
    // Every box as the dialog opened: one left alone holds the value in use
    // and is not judged again.
    OpeningTexts openingTexts;

    // The two ways of giving the orientation, planes and directions chosen.
    void makeSpecifyButtons(QWidget* dialog);
    // OK and Cancel at the rectangle of the dialog, accepting and rejecting it.
    void makeOkCancel(QDialog* dialog, const QRect& at);
};

// Which typed directions of a form are in four indices (converted to three
// on reading), and whether the t boxes of the two direction rows are read
// into their fourth component (otherwise it keeps what it holds).
struct FourIndexEntry {
    bool directionA = false;
    bool directionB = false;
    bool zoneAxis = false;
    bool readDirectionT = false;
};

// Angstroms a display width or height is taken from and up to.
inline constexpr double kShortestInterfaceSide = 1.0;
inline constexpr double kLongestInterfaceSide = 10000.0;

// The whole form into the record (the record's crystals are the ones the
// relationship is checked against). False, with nothing written and a message
// naming the field, for a display width or height outside the sides above
// (unless it shows what it showed when the dialog opened), and likewise for
// every other box: indices whole, angles and distances finite and bounded.
// False, after a message, when a crystal's
// direction does not lie in its plane or the crystals disagree on the angle
// between plane and direction (the message names the crystal; always false
// without both crystals when planes and directions are given), or when the
// orientation gives them no bicrystal; the record is written all the same.
bool readInterfaceForm(const InterfaceFormBoxes& f, InterfaceParameters& p, const FourIndexEntry& fourIndex);
