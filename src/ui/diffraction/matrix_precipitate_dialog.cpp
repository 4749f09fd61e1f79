/*
 * Moves the settings of one matrix/precipitate pattern into form fields and, on OK, back into the
 * pattern and the lattices of its crystals. The work is indexed by role, 0 for the matrix and 1 to
 * 3 for the precipitates, so one loop can serve several sets of like-named widgets and pattern
 * members. Loading fills the fields first and connects the signals afterwards; from then on the
 * slots touch only the dialog's own state. accept() runs the checks, which read without writing,
 * then takes the crystals into the pattern, then writes the values, and updates the lattices from
 * those values.
 */
#include "ui/diffraction/matrix_precipitate_dialog.h"

#include <QPointer>
#include <QPushButton>
#include <cmath>
#include <optional>

#include "ui/frame/log_window.h"
#include "ui/frame/small_widgets.h"
#include "ui/frame/window_list.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "ui/crystalview/crystal_window.h"
#include "model/diffraction/matrix_precipitate_diffraction_pattern.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"
#include "ui/diffraction/reciprocal_pattern_options_dialog.h"
#include "ui_matrix_precipitate_dialog.h"

namespace {

// Beyond 10^-30 no product of two structure factors counts.
constexpr double kLargestDoubleDiffractionExponent = 30.0;

// setText does not emit textEdited, so filling fields this way never reaches isEdited() and does
// not mark the dialog changed.
void showIndices(QLineEdit* const fields[3], const Vector4& v)
{
    // Only the first three components have a field; the fourth is neither shown nor read back.
    for (int i = 0; i < 3; ++i)
        fields[i]->setText(numberText(v[i]));
}

// Whole numbers; a field whose text is none (one the user could not reach
// or left alone) keeps the component. Component 3 is left alone.
void readIndices(QLineEdit* const fields[3], Vector4& v)
{
    // Each component is judged by itself: with v = (1, 1, 0) and the texts "2", "x" and "0" the
    // result is (2, 1, 0).
    for (int i = 0; i < 3; ++i)
        if (const std::optional<double> n = numberInRange(fields[i]->text(), wholeIndexRange()))
            v[i] = *n;
}

bool isZero(const Vector4& v)
{
    // Typed indices are whole numbers, so the exact comparison needs no tolerance. The fourth
    // component is not looked at.
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// The relationship's pair of one crystal gives a frame: neither vector is 0
// and the direction does not lie along its own plane normal.
bool pairGivesFrame(const TCrystal& crystal, const Vector4& plane, const Vector4& direction)
{
    // The plane has reciprocal indices and the direction has direct ones. Turning the plane into
    // its normal in direct coordinates lets relationFrame work on two vectors of the same kind. In
    // a cubic crystal (1 1 1) with [1 1 1] fails, because the direction is the normal itself,
    // while (1 1 1) with [1 -1 0] gives a frame.
    Vector4 normal;
    crystal.reciprocalToDirect(plane, normal);
    // Only the success of the construction matters here; the frame itself is dropped.
    Matrix4 frame;
    return TMatrixPrecipitateDiffractionPattern::relationFrame(direction, normal, crystal.structureMatrix, frame);
}

// The pattern's vectors of relationship k (1 to 3): the matrix's plane and
// direction, and the precipitate's.
struct RelationVectors {
    // These point into the pattern itself. accept() writes through them, while relationsPossible()
    // copies the values first so that refused input leaves the pattern as it was.
    Vector4 *matrixPlane, *matrixDirection, *plane, *direction;
};

// In the member names the digit after "Orientation" tells plane (1) from direction (2), and the
// letters a, b and c on the matrix side stand for relationships 1, 2 and 3.
RelationVectors relationVectors(TMatrixPrecipitateDiffractionPattern& p, int k)
{
    switch (k) {
    case kPrecipitate1Role:
        return {&p.matrixOrientation1a, &p.matrixOrientation2a, &p.precipitate1Orientation1,
                &p.precipitate1Orientation2};
    case kPrecipitate2Role:
        return {&p.matrixOrientation1b, &p.matrixOrientation2b, &p.precipitate2Orientation1,
                &p.precipitate2Orientation2};
    // Every value other than the first two roles lands here, the matrix role included, so callers
    // pass 1 to 3 only.
    default:
        return {&p.matrixOrientation1c, &p.matrixOrientation2c, &p.precipitate3Orientation1,
                &p.precipitate3Orientation2};
    }
}

} // namespace

TMatrixPrecipitateDialog::TMatrixPrecipitateDialog(TMatrixPrecipitateDiffractionPattern* edited, QWidget* parent)
    : QDialog(parent), form(new Ui::TMatrixPrecipitateDialog)
{
    // The order matters: loading needs both the widgets, which setupUi creates, and the pattern
    // pointer.
    form->setupUi(this);
    pattern = edited;
    loadFromPattern();
}

TMatrixPrecipitateDialog::~TMatrixPrecipitateDialog()
{
    // This frees only the structure of widget pointers. The widgets are children of the dialog and
    // go with it, and the pattern stays with the caller.
    delete form;
    crystalWindows.clear();
}

// Collects the controls of a role so that the rest of the dialog can loop over roles. The
// precipitate controls are looked up by object name on each call, so a widget renamed in the form
// must be renamed here as well. For the matrix the four index arrays stay null, because its side
// of a relationship is reached through the precipitate's role.
TMatrixPrecipitateDialog::RoleWidgets TMatrixPrecipitateDialog::widgets(int role) const
{
    const Ui::TMatrixPrecipitateDialog& f = *form;
    if (role < kPrecipitate1Role || role > kPrecipitate3Role)
        return {f.chooseMatrix, f.colorMatrix, f.showMatrix, f.matrixOneRotation, {}, {}, {}, {}};
    // The form names the widgets of relationship n after its number word
    // ("precipitateTwoH", "matrixTwoU"), its chooser after the digit.
    static const char* const words[] = {"One", "Two", "Three"};
    // Role 2 takes words[1], "Two", and so finds "precipitateTwoH" and "matrixTwoU", but its
    // chooser is "choosePrecipitate2".
    const QString n = QString::fromLatin1(words[role - kPrecipitate1Role]);
    // Adds one axis letter per field to the stem: "HKL" for plane indices, "UVW" for direction
    // indices.
    auto indexFields = [this](QLineEdit* (&out)[3], const QString& stem, const char* axes) {
        for (int i = 0; i < 3; ++i)
            out[i] = findChild<QLineEdit*>(stem + QLatin1Char(axes[i]));
    };
    RoleWidgets w{};
    w.chooser = findChild<QComboBox*>(QStringLiteral("choosePrecipitate%1").arg(role));
    w.color = findChild<TColorButton*>(QStringLiteral("colorPrecipitate") + n);
    w.show = findChild<QCheckBox*>(QStringLiteral("showPrecipitate") + n);
    w.rotation = findChild<QLineEdit*>(QStringLiteral("precipitate") + n + QStringLiteral("Rotation"));
    indexFields(w.plane, QStringLiteral("precipitate") + n, "HKL");
    indexFields(w.direction, QStringLiteral("precipitate") + n, "UVW");
    indexFields(w.matrixPlane, QStringLiteral("matrix") + n, "HKL");
    indexFields(w.matrixDirection, QStringLiteral("matrix") + n, "UVW");
    return w;
}

// Returns a reference so that callers can both read and replace the pointer of a role. A value
// that is no precipitate role means the matrix.
TCrystal*& TMatrixPrecipitateDialog::sourceOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return precipitate1Source;
    case kPrecipitate2Role: return precipitate2Source;
    case kPrecipitate3Role: return precipitate3Source;
    default: return matrixSource;
    }
}

// Gives a reference for the same reason as sourceOfRole(): loading stores the starting colour
// through it.
ColorRGB& TMatrixPrecipitateDialog::colorOfRole(int role)
{
    switch (role) {
    case kPrecipitate1Role: return precipitate1Color;
    case kPrecipitate2Role: return precipitate2Color;
    case kPrecipitate3Role: return precipitate3Color;
    default: return matrixColor;
    }
}

// --- loading ----------------------------------------------------------------------------------------

void TMatrixPrecipitateDialog::loadFromPattern()
{
    // Items are appended and signals connected without removing earlier ones, so this is meant to
    // run once per dialog, from the constructor.
    Ui::TMatrixPrecipitateDialog& f = *form;
    // Only precipitates 2 and 3 may be absent. Their extra first item shifts the windows by one,
    // which chosenWindow() takes back.
    f.choosePrecipitate2->addItem(QStringLiteral("None"));
    f.choosePrecipitate3->addItem(QStringLiteral("None"));
    // Null means "not matched to an open window"; the matching below fills in the roles it can,
    // and the later steps test for it.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        sourceOfRole(role) = nullptr;
    changed = false;

    crystalWindows.clear();
    // The list holds windows of other kinds too. The order kept here is the order of the chooser
    // items, so crystalWindows must not be reordered while the dialog is open.
    for (int i = 0; i < gWindowList.count; ++i) {
        auto* w = dynamic_cast<TCrystalWindow*>(gWindowList.at(i));
        if (w && w->kind == kCrystalWindowKind)
            crystalWindows.append(w);
    }
    for (TCrystalWindow* w : crystalWindows)
        for (QComboBox* chooser : {f.chooseMatrix, f.choosePrecipitate1, f.choosePrecipitate2, f.choosePrecipitate3})
            chooser->addItem(w->windowTitle());
    f.chooseMatrix->setCurrentIndex(0);
    // With two or more windows precipitate 1 starts on the second one, so it differs from the
    // matrix; with a single window both start on that one.
    f.choosePrecipitate1->setCurrentIndex(crystalWindows.size() >= 2 ? 1 : 0);
    f.showMatrix->setChecked(true);
    f.showPrecipitateOne->setChecked(true);

    // The roles whose window is still open under the name the copy came from.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        if (!pattern || !pattern->crystalOfRole(role))
            continue;
        // The match goes by title, and the first window with that title wins when several share
        // it.
        const QString& name = pattern->nameOfRole(role);
        for (int i = 0; i < crystalWindows.size(); ++i) {
            if (crystalWindows[i]->windowTitle() != name)
                continue;
            // Window 0 is item 0 for the matrix and precipitate 1, but item 1 for precipitates 2
            // and 3, where item 0 is "None".
            widgets(role).chooser->setCurrentIndex(role <= kPrecipitate1Role ? i : i + 1);
            // At this stage the source is the pattern's own copy, not the window's crystal;
            // takeCrystal() later replaces it with the latter.
            sourceOfRole(role) = pattern->crystalOfRole(role);
            break;
        }
    }
    // The chooser's signal is not connected yet, so selecting "None" does not run
    // precipitate2Changed() and the controls must be disabled here directly.
    if (!precipitate2Source) {
        f.choosePrecipitate2->setCurrentIndex(0);
        disablePrecipitate2Controls();
    }
    if (!precipitate3Source) {
        f.choosePrecipitate3->setCurrentIndex(0);
        disablePrecipitate3Controls();
    }
    for (QComboBox* chooser : {f.chooseMatrix, f.choosePrecipitate1, f.choosePrecipitate2, f.choosePrecipitate3})
        chooser->update();

    // Indexed by role, as are the colour slots below; both lists must keep the order matrix,
    // precipitate 1, 2, 3.
    const ColorRGB defaults[] = {kBlackColor, kRedColor, kBlueColor, kGreenColor};
    void (TMatrixPrecipitateDialog::*colorSlots[])(QColor) = {
        &TMatrixPrecipitateDialog::changeMatrixColor, &TMatrixPrecipitateDialog::changePrecipitate1Color,
        &TMatrixPrecipitateDialog::changePrecipitate2Color, &TMatrixPrecipitateDialog::changePrecipitate3Color};
    // textEdited reports typing by the user but not setText, so only real edits mark the dialog
    // changed.
    auto watch = [this](QLineEdit* field) { connect(field, &QLineEdit::textEdited, this, &TMatrixPrecipitateDialog::isEdited); };

    for (int role = 0; role < kMatrixPrecipitateRoles; ++role) {
        const RoleWidgets w = widgets(role);
        ColorRGB& color = colorOfRole(role);
        color = defaults[role];
        // A role without a match keeps the form's own texts, and its fields are not watched. If OK
        // then makes a copy for it, takeCrystal() sets the changed flag instead.
        if (sourceOfRole(role)) {
            if (role == kMatrixRole) {
                // The matrix side of all three relationships.
                for (int k = 1; k <= 3; ++k) {
                    // The matrix side is loaded for all three relationships, even when precipitate
                    // 2 or 3 is absent and its fields are disabled.
                    const RoleWidgets r = widgets(k);
                    const RelationVectors v = relationVectors(*pattern, k);
                    showIndices(r.matrixPlane, *v.matrixPlane);
                    showIndices(r.matrixDirection, *v.matrixDirection);
                    for (int i = 0; i < 3; ++i) {
                        watch(r.matrixPlane[i]);
                        watch(r.matrixDirection[i]);
                    }
                }
            } else {
                const RelationVectors v = relationVectors(*pattern, role);
                showIndices(w.plane, *v.plane);
                showIndices(w.direction, *v.direction);
                for (int i = 0; i < 3; ++i) {
                    watch(w.plane[i]);
                    watch(w.direction[i]);
                }
            }
            w.rotation->setText(numberText(pattern->rotationOfRole(role)));
            watch(w.rotation);
            w.show->setChecked(pattern->showFlagOfRole(role));
            // A lattice made earlier already carries the colour in use, which takes the place of
            // the default for the role.
            if (TRecipLattice* lattice = pattern->latticeOfRole(role))
                color = lattice->spotColor;
        }
        // The colour is set before the signal is connected, so the slot runs only for later
        // changes; colorOfRole() already holds this value.
        w.color->setColorRGB(color);
        connect(w.color, &TColorButton::modified, this, colorSlots[role]);
    }

    // These common values and the lock box are not watched: changing them alone leaves the changed
    // flag as it is, unlike the zone axis and y-direction below.
    f.cameraLength->setText(numberText(pattern->cameraLength));
    f.maxExcitationError->setText(numberText(pattern->maxExcitationError));
    f.voltage->setText(numberText(pattern->voltage));
    f.doubleDiffractionLimit->setText(numberText(pattern->doubleDiffractionSensitivity));
    f.lockCameraLength->setChecked(pattern->mLockCameraLength);
    QLineEdit* zone[3] = {f.matrixZoneAxisH, f.matrixZoneAxisK, f.matrixZoneAxisL};
    QLineEdit* yDirection[3] = {f.matrixYdirectionU, f.matrixYdirectionV, f.matrixYdirectionW};
    showIndices(zone, pattern->matrixZone);
    showIndices(yDirection, pattern->matrixYNormal);
    for (int i = 0; i < 3; ++i) {
        watch(zone[i]);
        watch(yDirection[i]);
    }
    f.showDoubleDiffraction->setChecked(pattern->showDoubleDiffraction);

    // Last, so that none of the selections above counts as a change.
    connect(f.chooseMatrix, &QComboBox::currentIndexChanged, this, &TMatrixPrecipitateDialog::isChanged);
    connect(f.choosePrecipitate1, &QComboBox::currentIndexChanged, this, &TMatrixPrecipitateDialog::isChanged);
    // Choosers 2 and 3 have slots of their own, because their choice also enables or disables the
    // controls of the relationship.
    connect(f.choosePrecipitate2, &QComboBox::currentIndexChanged, this,
            &TMatrixPrecipitateDialog::precipitate2Changed);
    connect(f.choosePrecipitate3, &QComboBox::currentIndexChanged, this,
            &TMatrixPrecipitateDialog::precipitate3Changed);

    // Must follow the filling of the fields: the texts recorded here are the ones fieldsUsable()
    // accepts unchanged, even when they would not pass as newly typed numbers.
    opening.rememberFieldsOf(this);

    // Without a crystal window there is nothing to take the matrix from.
    if (QPushButton* ok = f.buttonBox->button(QDialogButtonBox::Ok))
        ok->setEnabled(f.chooseMatrix->count() > 0 && f.choosePrecipitate1->count() > 0);
}

// --- enabling -----------------------------------------------------------------------------------------------

void TMatrixPrecipitateDialog::setPrecipitateControlsEnabled(int role, bool on)
{
    // Enabling has a second effect: fieldsUsable() skips disabled fields, so this also decides
    // whether the texts of the relationship are checked on OK.
    const RoleWidgets w = widgets(role);
    for (int i = 0; i < 3; ++i)
        for (QLineEdit* field : {w.matrixPlane[i], w.matrixDirection[i], w.plane[i], w.direction[i]})
            field->setEnabled(on);
    w.rotation->setEnabled(on);
    w.show->setEnabled(on);
    w.color->setEnabled(on);
}

void TMatrixPrecipitateDialog::enablePrecipitate2Controls()
{
    // Runs for each new choice of a crystal, also when one crystal replaces another and the
    // controls were enabled already.
    changed = true;
    setPrecipitateControlsEnabled(kPrecipitate2Role, true);
}

void TMatrixPrecipitateDialog::disablePrecipitate2Controls()
{
    setPrecipitateControlsEnabled(kPrecipitate2Role, false);
}

void TMatrixPrecipitateDialog::enablePrecipitate3Controls()
{
    changed = true;
    setPrecipitateControlsEnabled(kPrecipitate3Role, true);
}

void TMatrixPrecipitateDialog::disablePrecipitate3Controls()
{
    setPrecipitateControlsEnabled(kPrecipitate3Role, false);
}

// --- slots --------------------------------------------------------------------------------------------------

void TMatrixPrecipitateDialog::changeMatrixColor(QColor color)
{
    // The colour slots do not set the changed flag, since a colour has no part in the
    // orientations. The new colour reaches the lattice in updateLattice() on OK.
    matrixColor = toColorRGB(color);
}

void TMatrixPrecipitateDialog::changePrecipitate1Color(QColor color)
{
    precipitate1Color = toColorRGB(color);
}

void TMatrixPrecipitateDialog::changePrecipitate2Color(QColor color)
{
    precipitate2Color = toColorRGB(color);
}

void TMatrixPrecipitateDialog::changePrecipitate3Color(QColor color)
{
    precipitate3Color = toColorRGB(color);
}

void TMatrixPrecipitateDialog::precipitate2Changed(int index)
{
    // Below 1 covers both "None" (item 0) and -1, the index of a chooser without a selection.
    if (index < 1)
        disablePrecipitate2Controls();
    else
        enablePrecipitate2Controls();
}

void TMatrixPrecipitateDialog::precipitate3Changed(int index)
{
    if (index < 1)
        disablePrecipitate3Controls();
    else
        enablePrecipitate3Controls();
}

void TMatrixPrecipitateDialog::zoneAxisChanged(QString)
{
    // setText does not emit textEdited, so clearing the rotations does not set the changed flag by
    // itself.
    for (QLineEdit* field : {form->matrixOneRotation, form->precipitateOneRotation, form->precipitateTwoRotation,
                             form->precipitateThreeRotation})
        field->setText(QStringLiteral("0"));
}

void TMatrixPrecipitateDialog::isEdited(const QString&)
{
    changed = true;
}

void TMatrixPrecipitateDialog::isChanged(int)
{
    changed = true;
}

// --- OK -----------------------------------------------------------------------------------------------------

TCrystalWindow* TMatrixPrecipitateDialog::chosenWindow(int role, bool& none) const
{
    // A null result has two meanings, told apart by none: true when precipitate 2 or 3 is left out
    // on purpose, false when a needed window or its crystal is missing. takeCrystal() accepts the
    // first and refuses the second.
    const int index = widgets(role).chooser->currentIndex();
    none = role >= kPrecipitate2Role && index < 1;
    // Item 2 means window 2 for the matrix but window 1 for precipitate 2. The range check below
    // also catches -1 from an empty chooser.
    const int windowIndex = role >= kPrecipitate2Role ? index - 1 : index;
    if (none || windowIndex < 0 || windowIndex >= crystalWindows.size() || !crystalWindows[windowIndex]->crystal)
        return nullptr;
    return crystalWindows[windowIndex];
}

bool TMatrixPrecipitateDialog::takeCrystal(int role)
{
    // Brings the pattern's crystal of one role into line with the chooser. It works on the pattern
    // directly, so accept() calls it only after the checks have passed.
    bool none = false;
    TCrystalWindow* window = chosenWindow(role, none);
    if (none) {
        // The name is cleared together with the crystal, so that no later comparison of titles
        // finds the old one.
        pattern->replaceCrystal(role, nullptr);
        pattern->nameOfRole(role).clear();
        return true;
    }
    if (!window)
        return false;
    const QString title = window->windowTitle();
    sourceOfRole(role) = window->crystal;
    // The copy already taken from this window stays, edits of the window's
    // crystal since then notwithstanding. Titles are compared with the whole
    // name kept by the pattern, not the crystal's shorter Latin-1 name.
    if (!pattern->crystalOfRole(role) || pattern->nameOfRole(role) != title) {
        // The pattern receives its own crystal, so the lattice and colours set on it later do not
        // touch the one shown in the crystal window.
        auto* copy = new TCrystal(*window->crystal);
        copy->setName(title);
        pattern->replaceCrystal(role, copy);
        // A new copy has no orientation yet: the caller must compute them.
        changed = true;
    }
    pattern->nameOfRole(role) = title;
    return true;
}

void TMatrixPrecipitateDialog::updateLattice(TCrystal* crystal, const ColorRGB& color, float spotSizeFactor)
{
    // Settings made in this first block belong to a new lattice only. An existing one keeps its
    // spot size factor, Kikuchi lines and disk radius lock, so repeated use of the dialog does not
    // reset them.
    TRecipLattice* lattice = crystal->reciprocalLattice;
    if (!lattice) {
        lattice = new TRecipLattice(crystal, kSADPattern);
        crystal->reciprocalLattice = lattice;
        lattice->drawKikuchiLines = false;
        lattice->lockDiskRadius = false;
        // A pattern not yet shown has no window; the qualified name selects TObject's own
        // setWindow for the lattice.
        if (pattern->window)
            lattice->TObject::setWindow(pattern->window);
        lattice->spotSizeFactor = spotSizeFactor;
    }
    lattice->spotColor = color;
    lattice->spotColorSet = true;
    lattice->textColor = color;
    lattice->textColorSet = true;
    // The lattice stores floats and the pattern doubles. The wavelength is computed from the
    // narrowed voltage, so it fits the very value the lattice holds.
    const float v = static_cast<float>(pattern->voltage);
    lattice->voltage = v;
    lattice->wavelength = static_cast<float>(electronWavelengthOfVoltage(v));
    lattice->cameraLength = static_cast<float>(pattern->cameraLength);
    lattice->maxExcitationError = static_cast<float>(pattern->maxExcitationError);
    lattice->zeroOrderZoneOnly = true;
    lattice->drawZoneCaption = false;
}

// Stops at the first field that fails, so the user gets one message at a time. Nothing is stored
// here; accept() reads the texts again once all checks have passed.
bool TMatrixPrecipitateDialog::fieldsUsable() const
{
    const Ui::TMatrixPrecipitateDialog& f = *form;
    // A field the user cannot reach (a relationship without precipitate) is
    // not judged: it could not be typed again.
    auto usable = [this](QLineEdit* field, const QString& name, const NumberRange& range) {
        // The enabled test comes first, so a disabled field passes without opening.check() being
        // called and without a message.
        return !field->isEnabled() || opening.check(field, name, range);
    };
    auto indicesUsable = [&](QLineEdit* const fields[3], const QString& name) {
        for (int i = 0; i < 3; ++i)
            if (!usable(fields[i], name, wholeIndexRange()))
                return false;
        return true;
    };
    if (!usable(f.matrixOneRotation, QStringLiteral("Matrix Rotation °CW"), angleRange()))
        return false;
    // Goes through all three relationships without asking which precipitates are chosen; those set
    // to "None" have disabled fields and pass.
    for (int k = 1; k <= 3; ++k) {
        const RoleWidgets w = widgets(k);
        const QString precipitate = QStringLiteral("Precipitate %1").arg(k);
        if (!indicesUsable(w.matrixPlane, QStringLiteral("Matrix Planes of ") + precipitate)
            || !indicesUsable(w.plane, precipitate + QStringLiteral(" Planes"))
            || !indicesUsable(w.matrixDirection, QStringLiteral("Matrix Directions of ") + precipitate)
            || !indicesUsable(w.direction, precipitate + QStringLiteral(" Directions"))
            || !usable(w.rotation, precipitate + QStringLiteral(" Rotation °CW"), angleRange()))
            return false;
    }
    QLineEdit* const zone[3] = {f.matrixZoneAxisH, f.matrixZoneAxisK, f.matrixZoneAxisL};
    QLineEdit* const yDirection[3] = {f.matrixYdirectionU, f.matrixYdirectionV, f.matrixYdirectionW};
    // The common values bound what every crystal's lattice draws, as in the
    // pattern dialogs; the double-diffraction limit is a power of ten.
    return usable(f.voltage, QStringLiteral("Microscope Voltage [kV]"), voltageRange())
           && indicesUsable(zone, QStringLiteral("Matrix Zone Axis"))
           && usable(f.cameraLength, QStringLiteral("Common Camera Length"), cameraLengthRange())
           && usable(f.doubleDiffractionLimit, QStringLiteral("Double Diffraction Limit 10** -"),
                     numberFromTo(0.0, kLargestDoubleDiffractionExponent))
           && indicesUsable(yDirection, QStringLiteral("Matrix y-direction"))
           && usable(f.maxExcitationError, QString::fromUtf8("Common Max Excitation Error [Å⁻¹]"),
                     excitationErrorRange());
}

TCrystal* TMatrixPrecipitateDialog::chosenCrystal(int role) const
{
    bool none = false;
    TCrystalWindow* window = chosenWindow(role, none);
    if (!window)
        return nullptr;
    // The same test as in takeCrystal(), without its side effects. The two must stay alike, or the
    // relationships would be checked with another crystal than the one OK puts into the pattern.
    if (pattern->crystalOfRole(role) && pattern->nameOfRole(role) == window->windowTitle())
        return pattern->crystalOfRole(role);
    return window->crystal;
}

bool TMatrixPrecipitateDialog::relationsPossible() const
{
    const Ui::TMatrixPrecipitateDialog& f = *form;
    // Shows the message and puts the cursor in the field at fault with its text selected, ready to
    // be overtyped. The result is false so that callers can return it directly.
    auto refuse = [](const QString& message, QLineEdit* field) {
        showMessage(message);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
        return false;
    };
    // Possible when plane normal and direction make the same angle in both
    // crystals, and each pair spans a plane (no zero vector, no direction
    // along its own plane normal).
    TCrystal* matrix = chosenCrystal(kMatrixRole);
    // Without a matrix no relationship can be judged and the loop is skipped; takeCrystal() then
    // refuses the missing matrix.
    for (int k = 1; k <= 3 && matrix; ++k) {
        TCrystal* precipitate = chosenCrystal(k);
        if (!precipitate)
            continue;
        const RoleWidgets w = widgets(k);
        const RelationVectors now = relationVectors(*pattern, k);
        // Starting from the pattern's vectors gives an unreadable field the same value here as in
        // accept(), where readIndices keeps the stored component too.
        Vector4 matrixPlane = *now.matrixPlane, matrixDirection = *now.matrixDirection, plane = *now.plane,
                direction = *now.direction;
        readIndices(w.matrixPlane, matrixPlane);
        readIndices(w.matrixDirection, matrixDirection);
        readIndices(w.plane, plane);
        readIndices(w.direction, direction);
        // Inside the loop this text hides the member called opening.
        const QString opening =
            QStringLiteral("The orientation relationship between matrix and precipitate %1 is not possible: ").arg(k);
        const QString p = QStringLiteral("Precipitate %1").arg(k);
        const QString matrixPair = QStringLiteral("\"Matrix Planes of %1\" and \"Matrix Directions of %1\"").arg(p);
        const QString ownPair = QStringLiteral("\"%1 Planes\" and \"%1 Directions\"").arg(p);
        const QString noFrame = QStringLiteral(
            " give no orientation in %1: neither may be 0 0 0, and the direction may not lie along the plane's normal.");
        // Both pairs are tested before the angles, since a zero vector makes no angle with
        // anything.
        if (!pairGivesFrame(*matrix, matrixPlane, matrixDirection))
            return refuse(opening + matrixPair + noFrame.arg(QStringLiteral("the matrix")), w.matrixPlane[0]);
        if (!pairGivesFrame(*precipitate, plane, direction))
            return refuse(opening + ownPair + noFrame.arg(QStringLiteral("the precipitate")), w.plane[0]);
        // The directions are converted to reciprocal coordinates to be of the same kind as the
        // planes. With two cubic crystals, (1 1 1) with [1 -1 0] and (1 1 0) with [0 0 1] both
        // make 90 degrees and fit. (1 1 0) with [1 1 1] makes about 35.3 degrees and does not fit
        // the first pair.
        Vector4 dm, dp;
        matrix->directToReciprocal(matrixDirection, dm);
        precipitate->directToReciprocal(direction, dp);
        if (!matrix->planeAngleMatches(matrixPlane, dm, *precipitate, plane, dp))
            return refuse(opening + matrixPair + QStringLiteral(" do not make the same angle as ") + ownPair
                              + QStringLiteral("."),
                          w.plane[0]);
    }
    // Copies again, so that a refused view leaves the pattern's zone axis and y-direction
    // untouched.
    Vector4 zone = pattern->matrixZone, yNormal = pattern->matrixYNormal;
    QLineEdit* const zoneFields[3] = {f.matrixZoneAxisH, f.matrixZoneAxisK, f.matrixZoneAxisL};
    QLineEdit* const yFields[3] = {f.matrixYdirectionU, f.matrixYdirectionV, f.matrixYdirectionW};
    readIndices(zoneFields, zone);
    readIndices(yFields, yNormal);
    // Quotes the values as they were read, so a field that kept its stored component shows that
    // number.
    const QString both = QStringLiteral(": \"Matrix Zone Axis\" %1 %2 %3 and \"Matrix y-direction\" %4 %5 %6.")
                             .arg(numberText(zone.x), numberText(zone.y), numberText(zone.z), numberText(yNormal.x),
                                  numberText(yNormal.y), numberText(yNormal.z));
    if (isZero(zone) || isZero(yNormal))
        return refuse(QStringLiteral("The Zone Axis and the Y-direction must not be zero") + both,
                      isZero(zone) ? zoneFields[0] : yFields[0]);
    // Products and sums of whole indices of ordinary size are exact, so comparing with 0 works
    // without a tolerance. Zone 1 1 0 with y-direction 1 -1 0 gives 1 - 1 + 0 = 0 and passes; with
    // 0 1 0 it gives 1 and is refused.
    if (dot(zone, yNormal) != 0.0)
        return refuse(QStringLiteral("The Zone Axis and the Y-direction must be perpendicular") + both, yFields[0]);
    return true;
}

void TMatrixPrecipitateDialog::accept()
{
    if (!pattern)
        return;
    Ui::TMatrixPrecipitateDialog& f = *form;

    // Nothing is taken or written unless every number typed can be used and
    // the relationships and the view they give are possible.
    if (!fieldsUsable() || !relationsPossible())
        return;

    // Comes before the values are written, because the steps below set up the lattices of the
    // crystals the pattern holds after this loop.
    for (int role = 0; role < kMatrixPrecipitateRoles; ++role)
        if (!takeCrystal(role))
            return; // no crystal window to take the matrix or precipitate 1 from

    // Common values; a field left alone with a value no one could type keeps it.
    auto take = [this](const QLineEdit* field, const NumberRange& range, double& value) {
        if (const std::optional<double> typed = numberInRange(field->text(), range))
            value = *typed;
    };
    take(f.cameraLength, cameraLengthRange(), pattern->cameraLength);
    take(f.maxExcitationError, excitationErrorRange(), pattern->maxExcitationError);
    take(f.voltage, voltageRange(), pattern->voltage);
    // Derived from the voltage, so it must follow the line that may have changed it.
    pattern->wavelength = electronWavelengthOfVoltage(pattern->voltage);
    take(f.doubleDiffractionLimit, numberFromTo(0.0, kLargestDoubleDiffractionExponent),
         pattern->doubleDiffractionSensitivity);
    pattern->setLockCameraLength(f.lockCameraLength->isChecked());

    // A turn that is no finite number keeps the previous one.
    auto readRotation = [](const QLineEdit* field, double& rotation) {
        const double r = field->text().toDouble();
        if (std::isfinite(r))
            rotation = r;
    };

    TCrystal* matrix = pattern->matrixCrystal;
    // The matrix side is stored for all three relationships, also for those without a precipitate;
    // the precipitate side is stored below only where there is a crystal.
    for (int k = 1; k <= 3; ++k) {
        const RoleWidgets w = widgets(k);
        const RelationVectors v = relationVectors(*pattern, k);
        readIndices(w.matrixPlane, *v.matrixPlane);
        readIndices(w.matrixDirection, *v.matrixDirection);
    }
    readRotation(f.matrixOneRotation, pattern->matrixRotation);
    pattern->showMatrix = f.showMatrix->isChecked();
    // The last argument counts only if the matrix has no lattice yet. The common values must be in
    // the pattern by now, since updateLattice() copies them from there.
    if (matrix)
        updateLattice(matrix, matrixColor, 0.05f);

    for (int k = 1; k <= 3 && matrix; ++k) {
        TCrystal* precipitate = pattern->crystalOfRole(k);
        if (!precipitate)
            continue;
        const RoleWidgets w = widgets(k);
        const RelationVectors v = relationVectors(*pattern, k);
        readIndices(w.plane, *v.plane);
        readIndices(w.direction, *v.direction);
        readRotation(w.rotation, pattern->rotationOfRole(k));
        pattern->showFlagOfRole(k) = w.show->isChecked();
        // A new precipitate lattice starts with a spot size factor of 0.015, less than a third of
        // the matrix's 0.05.
        updateLattice(precipitate, colorOfRole(k), 0.015f);
    }

    QLineEdit* zone[3] = {f.matrixZoneAxisH, f.matrixZoneAxisK, f.matrixZoneAxisL};
    QLineEdit* yDirection[3] = {f.matrixYdirectionU, f.matrixYdirectionV, f.matrixYdirectionW};
    readIndices(zone, pattern->matrixZone);
    readIndices(yDirection, pattern->matrixYNormal);

    pattern->showDoubleDiffraction = f.showDoubleDiffraction->isChecked();
    // Closes the dialog with the result Accepted. Each early return above skips this, which keeps
    // the dialog open for another try.
    QDialog::accept();
}
