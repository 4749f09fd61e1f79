/*
 * Edits the lattice, space group, basis atoms and symmetry operators of a private copy of the
 * crystal. The lattice fields show rounded text, so showLength and showAngle remember each text
 * with its exact value, and fieldValue returns that value as long as the text is unchanged.
 * Choosing a group in setSpacegroup writes the values the group forces into the copy and the
 * fields and locks those fields. The dialogs for basis and operators work on the same copy, after
 * which the unit cell is filled again. accept checks all six lattice values before it writes any
 * of them.
 */
#include "ui/dialogs/view_crystal_data_dialog.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "core/numeric.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/space_group.h"
#include "ui/dialogs/atom_dialog.h"
#include "ui/dialogs/basis_atoms_dialog.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/spacegroup_dialogs.h"
#include "ui/dialogs/symmops_dialog.h"
#include "ui/frame/number_fields.h"
#include "ui_view_crystal_data_dialog.h"

namespace {

// This order is shared by shownTexts, shownValues, LatticeFieldLocks::locked and the local arrays
// of fields. The angles must stay together after the lengths, because field - kAlpha and kAlpha +
// i are used as indices.
enum Field { kA, kB, kC, kAlpha, kBeta, kGamma };

bool trigonal(int group)
{
    // Space groups 143 to 167 form the trigonal system.
    return group >= 143 && group <= 167;
}

// Degrees of a stored angle, as shown.
QString angleText(double radians)
{
    double degrees = radians;
    radiansToDegrees(degrees);
    return QString::asprintf("%.2f", degrees);
}

double radiansOf(double degrees)
{
    // The conversion works in place, here on the by-value parameter, so the caller's number is not
    // touched.
    degreesToRadians(degrees);
    return degrees;
}

// Trigonal groups on rhombohedral axes keep alpha free (beta and gamma
// follow it): from group 147 on, and R 3 (146), the one rhombohedral group
// below it, whose cell is no cubic one either.
bool alphaFreeOnRhombohedralAxes(int group, bool secondSetting)
{
    return trigonal(group) && secondSetting && (group >= 147 || isRhombohedralGroup(group));
}

} // namespace

// The limits are the first group numbers of the crystal systems: 3 monoclinic, 16 orthorhombic, 75
// tetragonal, 195 cubic. Group 14 locks alpha only, and group 225 locks everything but a. Group
// 166 on rhombohedral axes leaves a and alpha free. The a axis is not locked for any group, since
// the tied lengths follow it.
LatticeFieldLocks latticeFieldLocks(int group, bool secondSetting)
{
    LatticeFieldLocks locks;
    const bool rhombohedral = trigonal(group) && secondSetting;
    locks.locked[kB] = group >= 75;
    locks.locked[kC] = group >= 195 || rhombohedral;
    locks.locked[kAlpha] = group >= 3 && !alphaFreeOnRhombohedralAxes(group, secondSetting);
    locks.locked[kBeta] = group >= 16;
    locks.locked[kGamma] = group >= 16;
    return locks;
}

TViewCrystalDataDialog::TViewCrystalDataDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), form(new Ui::TViewCrystalDataDialog)
{
    form->setupUi(this);
    workingCrystal = new TCrystal(*crystal);
    aAxis = findChild<QLineEdit*>("aAxis");
    bAxis = findChild<QLineEdit*>("bAxis");
    cAxis = findChild<QLineEdit*>("cAxis");
    alpha = findChild<QLineEdit*>("alpha");
    beta = findChild<QLineEdit*>("beta");
    gamma = findChild<QLineEdit*>("gamma");
    systemChooser = findChild<QComboBox*>("spacegroupChooser");
    groupNumber = findChild<QLineEdit*>("spacegroupNumber");
    basisCount = findChild<QLabel*>("numBasisAtoms");
    cellCount = findChild<QLabel*>("numUnitCellAtoms");
    operatorCount = findChild<QLabel*>("numSymmetryOperators");
    for (QLineEdit* field : {aAxis, bAxis, cAxis, alpha, beta, gamma})
        connect(field, &QLineEdit::textEdited, this, &TViewCrystalDataDialog::textIsBeingEdited);

    TCrystal& w = *workingCrystal;
    systemChooser->setCurrentIndex(crystalSystemRow(w.spaceGroupNumber));
    groupNumber->setText(QString::number(w.spaceGroupNumber));
    showLength(kA, w.a);
    showLength(kB, w.b);
    showLength(kC, w.c);
    aAxis->selectAll();
    showAngle(kAlpha, w.alpha);
    showAngle(kBeta, w.beta);
    showAngle(kGamma, w.gamma);
    showCounts();
    // Only the locking: stored values stay as they are, even where the
    // group would force others.
    applyLocks(w.spaceGroupNumber, w.useAlternateSetting);
    makeOkButtonDefault(this);
    // Until this point setSpacegroup and textHasChanged return at once, so filling the widgets can
    // neither open a chooser nor mark the crystal as modified.
    initialized = true;
}

TViewCrystalDataDialog::~TViewCrystalDataDialog()
{
    delete workingCrystal;
    delete form;
}

void TViewCrystalDataDialog::showLength(int field, double angstroms)
{
    QLineEdit* const fields[3] = {aAxis, bAxis, cAxis};
    // An a of 5.43102 is shown as "5.4310", while shownValues keeps 5.43102 for fieldValue to
    // return.
    shownTexts[field] = QString::asprintf("%.4f", angstroms);
    shownValues[field] = angstroms;
    fields[field]->setText(shownTexts[field]);
}

void TViewCrystalDataDialog::showAngle(int field, double radians)
{
    QLineEdit* const fields[3] = {alpha, beta, gamma};
    shownTexts[field] = angleText(radians);
    shownValues[field] = radians;
    fields[field - kAlpha]->setText(shownTexts[field]);
}

double TViewCrystalDataDialog::fieldValue(int field) const
{
    const QLineEdit* const fields[6] = {aAxis, bAxis, cAxis, alpha, beta, gamma};
    const QString text = fields[field]->text();
    // The comparison is by text, so typing the shown text again also brings the exact value back.
    if (text == shownTexts[field])
        return shownValues[field];
    const double typed = text.toDouble();
    return field >= kAlpha ? radiansOf(typed) : typed;
}

void TViewCrystalDataDialog::applyLocks(int group, bool secondSetting)
{
    const LatticeFieldLocks locks = latticeFieldLocks(group, secondSetting);
    QLineEdit* fields[6] = {aAxis, bAxis, cAxis, alpha, beta, gamma};
    for (int i = 0; i < 6; ++i)
        fields[i]->setEnabled(!locks.locked[i]);
}

void TViewCrystalDataDialog::showCounts()
{
    basisCount->setText(QString::number(workingCrystal->basisAtomCount));
    cellCount->setText(QString::number(workingCrystal->unitCellAtomCount));
    operatorCount->setText(QString::number(workingCrystal->symmetryOperatorCount));
}

bool TViewCrystalDataDialog::rhombohedralAxes() const
{
    return trigonal(workingCrystal->spaceGroupNumber) && workingCrystal->useAlternateSetting;
}

// The b axis is tied from group 75 on, c only here: in group 194, for example, b follows a while c
// stays free.
bool TViewCrystalDataDialog::cTiedToA() const
{
    return workingCrystal->spaceGroupNumber >= 195 || rhombohedralAxes();
}

void TViewCrystalDataDialog::setSpacegroup(int row)
{
    if (!initialized)
        return;
    TCrystal& w = *workingCrystal;
    int group = w.spaceGroupNumber;
    bool setting = w.useAlternateSetting;
    if (!runSpaceGroupChooser(this, QCursor::pos(), w.spaceGroupNumber, w.useAlternateSetting, row, &group,
                              &setting)) {
        // A cancelled chooser leaves the copy as it was, so the combo box goes back to the system
        // of the group still in force.
        systemChooser->setCurrentIndex(crystalSystemRow(w.spaceGroupNumber));
        return;
    }
    // The copy takes the group before showCounts reads its counts at the end. The lattice values
    // below come from the fields, not from the copy.
    w.setSpaceGroup(static_cast<int16_t>(group), setting);

    // Values the user left alone are taken as they are, not as shown.
    const double typedA = fieldValue(kA);
    // p stands for alpha and q for beta. Both start from the fields and are replaced where the
    // group forces a value.
    double p = fieldValue(kAlpha); // radians from here on
    double q = fieldValue(kBeta);
    const bool rhombohedral = trigonal(group) && setting;

    // Locks of the previous group are lifted first, then the steps below lock again what the new
    // group ties. The outcome has to match latticeFieldLocks, which the constructor uses, so a
    // changed rule must be changed in both places.
    for (QLineEdit* field : {bAxis, cAxis, alpha, beta, gamma})
        field->setEnabled(true);
    if (group >= 3 && !alphaFreeOnRhombohedralAxes(group, setting)) {
        p = radiansOf(90.0);
        w.alpha = p;
        showAngle(kAlpha, p);
        alpha->setEnabled(false);
    }
    if (group >= 16) {
        // Beta takes p, which is 90 degrees except where alpha is free on rhombohedral axes. Group
        // 166 with 60 in the alpha field gets beta 60 here and, through q, gamma 60 further down.
        w.beta = p;
        q = p;
        showAngle(kBeta, p);
        beta->setEnabled(false);
    }
    // Gamma is 90 degrees for groups 16 to 142 and for the cubic ones. As those are caught here,
    // the test for 168 and above in the next branch only sees groups up to 194, which take 120
    // degrees together with the trigonal groups on hexagonal axes.
    if ((group >= 16 && group <= 142) || group >= 195) {
        w.gamma = radiansOf(90.0);
        showAngle(kGamma, w.gamma);
        gamma->setEnabled(false);
    } else if (group >= 168 || (trigonal(group) && !setting)) {
        // Hexagonal axes stay marked when another system is chosen later.
        w.hexagonalAxes = true;
        w.gamma = radiansOf(120.0);
        showAngle(kGamma, w.gamma);
        gamma->setEnabled(false);
    } else if (rhombohedral) {
        w.gamma = q;
        showAngle(kGamma, q);
        gamma->setEnabled(false);
    }
    // a itself is written by accept.
    if (group >= 75) {
        // b receives the exact value of a, not its rounded text, and showLength remembers it, so
        // accept later reads the same number for both.
        w.b = typedA;
        showLength(kB, w.b);
        bAxis->setEnabled(false);
    }
    if (group >= 195 || rhombohedral) {
        w.c = typedA;
        showLength(kC, w.c);
        cAxis->setEnabled(false);
    }
    groupNumber->setText(QString::number(group));
    showCounts();
    modified = true;
}

void TViewCrystalDataDialog::textHasChanged()
{
    if (initialized)
        modified = true;
}

void TViewCrystalDataDialog::textIsBeingEdited(const QString& text)
{
    // The edited field is known only through sender(), so this works only as a slot run by a
    // signal. The copies are written with setText, which emits no textEdited, and therefore do not
    // call this slot again.
    QObject* field = sender();
    const bool tetragonalOrHigher = workingCrystal->spaceGroupNumber >= 75;
    const bool tied = cTiedToA();
    if (field == aAxis) {
        if (tetragonalOrHigher)
            bAxis->setText(text);
        if (tied)
            cAxis->setText(text);
    } else if (field == bAxis) {
        if (tetragonalOrHigher)
            aAxis->setText(text);
        if (tied)
            cAxis->setText(text);
    } else if (field == cAxis) {
        if (tied) {
            aAxis->setText(text);
            bAxis->setText(text);
        }
    } else if (field == alpha && rhombohedralAxes()) {
        // Beta and gamma are locked to alpha on rhombohedral axes: a new
        // alpha left beside the old ones would give a cell of no such group.
        beta->setText(text);
        gamma->setText(text);
    }
}

void TViewCrystalDataDialog::accept()
{
    // A field the user did not change keeps the crystal's value exactly.
    double values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = fieldValue(i);
    const double lengths[3] = {values[kA], values[kB], values[kC]};
    // Degrees for the checks: a typed angle as typed, so that 180 is refused
    // however its radians round.
    const QLineEdit* const angleFields[3] = {alpha, beta, gamma};
    double angles[3];
    for (int i = 0; i < 3; ++i) {
        angles[i] = values[kAlpha + i];
        // An untouched field shows just two decimals, so its degrees are computed from the stored
        // radians instead of the text.
        if (angleFields[i]->text() == shownTexts[kAlpha + i])
            radiansToDegrees(angles[i]);
        else
            angles[i] = angleFields[i]->text().toDouble();
    }
    static const char* const lengthNames[3] = {"Unit Cell Axis A [Å]", "Unit Cell Axis B [Å]",
                                               "Unit Cell Axis C [Å]"};
    static const char* const angleNames[3] = {"Alpha [°]", "Beta [°]", "Gamma [°]"};
    QLineEdit* const lengthFields[3] = {aAxis, bAxis, cAxis};
    QLineEdit* const angleBoxes[3] = {alpha, beta, gamma};
    // Such values would reach the lattice metric as a cell without volume
    // (or NaN), so they are refused here; text that is no number too.
    auto isNumber = [](const QLineEdit* field) {
        bool ok = false;
        const double value = field->text().trimmed().toDouble(&ok);
        return ok && std::isfinite(value);
    };
    for (int i = 0; i < 3; ++i) {
        const bool lengthTyped = lengthFields[i]->text() != shownTexts[i];
        // The comparison is negated on purpose: NaN fails every comparison and is refused this
        // way, where a plain lengths[i] <= 0.0 would let it through.
        if ((lengthTyped && !isNumber(lengthFields[i])) || !(lengths[i] > 0.0) || !std::isfinite(lengths[i])) {
            refuseField(lengthFields[i], QString::fromUtf8(lengthNames[i]), QStringLiteral("a number greater than 0"));
            return;
        }
        // Lengths no view can scale, typed here, are refused by name.
        if (lengthTyped && !(lengths[i] > kMinCellLength && lengths[i] < kMaxCellLength)) {
            refuseField(lengthFields[i], QString::fromUtf8(lengthNames[i]),
                        QStringLiteral("a number greater than %1 and less than %2")
                            .arg(kMinCellLength)
                            .arg(kMaxCellLength, 0, 'f', 0));
            return;
        }
        const bool angleTyped = angleBoxes[i]->text() != shownTexts[kAlpha + i];
        // Both ends are excluded, so 0 and 180 are refused while 179.99 passes this test and goes
        // on to the volume check.
        if ((angleTyped && !isNumber(angleBoxes[i])) || !(angles[i] > 0.0 && angles[i] < 180.0)) {
            refuseField(angleBoxes[i], QString::fromUtf8(angleNames[i]),
                        QStringLiteral("a number greater than 0 and less than 180"));
            return;
        }
    }
    // Lengths no view can scale are refused like those of a structure file.
    for (int i = 0; i < 3; ++i) {
        // Typed lengths outside the limits have already returned above, so only values the user
        // left alone can fail here. All angles have passed their range check by now.
        if (!(lengths[i] > kMinCellLength && lengths[i] < kMaxCellLength)) {
            showDialogMessage(cellProblem(lengths[0], lengths[1], lengths[2], angles[0], angles[1], angles[2]));
            return;
        }
    }
    double cosines[3];
    for (int i = 0; i < 3; ++i)
        cosines[i] = std::cos(values[kAlpha + i]);
    // This is the squared volume of a cell with edges of length 1. Angles of 90, 90 and 120
    // degrees give 1 - 0.25 = 0.75. Three angles of 120 degrees give 1 - 0.75 - 0.25 = 0, a flat
    // cell, and 60, 60 and 150 give a negative number. The small limit also catches flat cells
    // whose result is not exactly 0 after rounding.
    const double volumeFactor = 1.0 - cosines[0] * cosines[0] - cosines[1] * cosines[1] - cosines[2] * cosines[2]
                                + 2.0 * cosines[0] * cosines[1] * cosines[2];
    if (!(volumeFactor > 1e-8)) {
        showDialogMessage(QStringLiteral("The angles Alpha, Beta and Gamma do not form a unit cell."));
        return;
    }
    // Nothing is written before all checks have passed, so a refused OK leaves the lattice of the
    // copy as it was.
    TCrystal& w = *workingCrystal;
    w.a = lengths[0];
    w.b = lengths[1];
    w.c = lengths[2];
    w.alpha = values[kAlpha];
    w.beta = values[kBeta];
    w.gamma = values[kGamma];
    QDialog::accept();
}

void TViewCrystalDataDialog::showBasis()
{
    // The dialog gets the working copy, so its changes are lost as well if the crystal data dialog
    // is cancelled later.
    TBasisAtomsDialog dialog(workingCrystal, this);
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted || !dialog.modified)
        return;
    modified = true;
    workingCrystal->buildAtomTypes();
    // The storage is resized before the cell is filled, and the counts are shown last so that they
    // describe the refilled cell.
    workingCrystal->resizeUnitCellStorage();
    workingCrystal->fillUnitCell();
    showCounts();
}

void TViewCrystalDataDialog::showSymmops()
{
    TSymmopsDialog dialog(workingCrystal, this);
    if (userInteraction().runDialog(&dialog) != QDialog::Accepted || !dialog.modified)
        return;
    // The steps are those of showBasis without buildAtomTypes, as the operators were edited here
    // and not the basis atoms.
    modified = true;
    workingCrystal->resizeUnitCellStorage();
    workingCrystal->fillUnitCell();
    showCounts();
}

void TViewCrystalDataDialog::showAtoms()
{
    TAtomDialog dialog(workingCrystal, this);
    // The result is not looked at: this call neither sets modified nor refills the unit cell.
    userInteraction().runDialog(&dialog);
}
