/*
 * Lets the user set the viewing direction, the number of unit cells and an optional lattice plane
 * of a ViewCrystalSettings record. The direction can be given in three indices or, on hexagonal
 * axes, in four, and the two toggle slots convert between the notations. The record is used
 * directly, not as a copy: the notation, the kind of direction and converted indices are written
 * while the dialog is open. accept only checks the fields and does not call saveSettings, which
 * moves them into the record. The flag loaded keeps most slots idle while the constructor fills
 * the widgets.
 */
#include "ui/dialogs/view_crystal_dialog.h"

#include <QIntValidator>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "ui/crystalview/crystal_window.h"
#include "ui/frame/number_fields.h"
#include "ui_view_crystal_dialog.h"

namespace {

QString indexText(double value)
{
    // + 0.0 turns a negative zero into 0: "-0" would read back as 0 anyway.
    return QString::number(value + 0.0, 'g', 6);
}

int readIndex(const QLineEdit* field)
{
    // toInt gives 0 for an empty field and for text that is no whole number, such as "0.5".
    return field->text().toInt();
}

short readCount(const QLineEdit* field)
{
    // 32767 is the largest value of a 16-bit short, so the cast cannot wrap around.
    return static_cast<short>(std::clamp(field->text().toInt(), 0, 32767));
}

// Components that are whole multiples of a common fraction (thirds, from
// the conversions) become the smallest whole numbers in the same ratio.
void scaleToWholeNumbers(Vector4& v)
{
    // The tolerance is 1e-6 up to a size of 1 and grows with the number beyond that, so rounding
    // errors of the conversions do not hide a whole number.
    auto whole = [](double x) { return std::fabs(x - std::round(x)) < 1e-6 * std::max(1.0, std::fabs(x)); };
    // Whole components are left as they are, even with a common factor: (2, 2, 0, -4) is not
    // reduced.
    if (whole(v.x) && whole(v.y) && whole(v.z) && whole(v.w))
        return;
    // (2/3, -1/3, 0, -1/3) fails at k = 2, where 4/3 is not whole, and becomes (2, -1, 0, -1) at k
    // = 3. If no factor up to 1000 fits, v stays unchanged.
    for (int k = 2; k <= 1000; ++k) {
        Vector4 scaled(v.x * k, v.y * k, v.z * k, v.w * k);
        if (!(whole(scaled.x) && whole(scaled.y) && whole(scaled.z) && whole(scaled.w)))
            continue;
        long n[4];
        for (int i = 0; i < 4; ++i)
            n[i] = std::lround(scaled[i]);
        // gcd(0, x) is x, so starting from 0 is neutral and zero components do not matter. (2/3,
        // 4/3, 0, -2) is scaled to (2, 4, 0, -6), has g = 2 and ends as (1, 2, 0, -3).
        long g = 0;
        for (long x : n)
            g = std::gcd(g, std::labs(x));
        // Guards the division below against four zeros.
        if (g == 0)
            g = 1;
        v = Vector4(double(n[0] / g), double(n[1] / g), double(n[2] / g), double(n[3] / g));
        return;
    }
}

} // namespace

void toWholeFourIndices(const Vector4& three, bool planeIndices, Vector4& out)
{
    // Planes and directions convert differently: the plane (1 0 0) becomes (1 0 -1 0), while the
    // direction [1 0 0] becomes [2 -1 -1 0] once its thirds are scaled.
    if (planeIndices)
        millerPlaneToMillerBravais(three, out);
    else
        millerToMillerBravais(three, out);
    scaleToWholeNumbers(out);
}

void toThreeIndices(const Vector4& four, bool planeIndices, Vector4& out)
{
    if (planeIndices)
        millerBravaisPlaneToMiller(four, out);
    else
        millerBravaisToMiller(four, out);
}

TViewCrystalDialog::TViewCrystalDialog(ViewCrystalSettings* record, QWidget* parent)
    : QDialog(parent), settings(record), form(new Ui::TViewCrystalDialog)
{
    form->setupUi(this);

    // Validators restrict typing only. An empty field or a lone "-" can still be left behind, and
    // setText bypasses them, so accept checks the ranges again.
    auto* cells = new QIntValidator(1, 999, this);
    auto* indices = new QIntValidator(-999, 999, this);
    for (QLineEdit* field : {form->viewNumCellsA, form->viewNumCellsB, form->viewNumCellsC})
        field->setValidator(cells);
    for (QLineEdit* field : {form->viewUH, form->viewVK, form->viewTI, form->viewWL, form->viewPlaneH,
                             form->viewPlaneK, form->viewPlaneL})
        field->setValidator(indices);
    form->viewNumCellsA->setText(QString::number(settings->cellsA));
    form->viewNumCellsB->setText(QString::number(settings->cellsB));
    form->viewNumCellsC->setText(QString::number(settings->cellsC));

    connect(form->fourIndexNotation, &QRadioButton::toggled, this, &TViewCrystalDialog::hexagonalIndiciesToggle);
    connect(form->threeIndexNotation, &QRadioButton::toggled, this, &TViewCrystalDialog::threeIndexIndiciesToggle);
    connect(form->viewUH, &QLineEdit::textChanged, this, &TViewCrystalDialog::zoneAxisChanged);
    connect(form->viewVK, &QLineEdit::textChanged, this, &TViewCrystalDialog::zoneAxisChanged);
    for (QLineEdit* field : {form->viewPlaneH, form->viewPlaneK, form->viewPlaneL})
        connect(field, &QLineEdit::textEdited, this, &TViewCrystalDialog::planeIndiciesEdited);

    // Four-index notation exists only for hexagonal axes.
    if (!settings->hexagonal)
        settings->fourIndex = false;
    if (settings->hexagonal) {
        form->fourIndexNotation->setChecked(settings->fourIndex);
        form->threeIndexNotation->setChecked(!settings->fourIndex);
    } else {
        form->fourIndexNotation->hide();
        form->threeIndexNotation->hide();
    }
    setLabels();
    if (settings->fourIndex)
        showFourIndexFields();
    else
        showThreeIndexFields();
    form->viewUH->selectAll();

    form->viewPlaneHKL->setChecked(settings->showPlane);
    form->viewPlaneH->setText(indexText(settings->plane.x));
    form->viewPlaneK->setText(indexText(settings->plane.y));
    form->viewPlaneL->setText(indexText(settings->plane.z));
    form->hideAtomsInside->setChecked(settings->hideAtomsInside);
    form->hideAtomsOutside->setChecked(settings->hideAtomsOutside);

    form->viewDirectionHKL->setChecked(settings->directionIsPlaneNormal);
    form->viewDirectionUVW->setChecked(!settings->directionIsPlaneNormal);
    // The slots were connected before the widgets were filled. Without this flag, checking a
    // notation button above would have run a conversion on fields not yet filled and overwritten
    // the record's direction.
    loaded = true;
}

TViewCrystalDialog::~TViewCrystalDialog()
{
    delete form;
}

void TViewCrystalDialog::setLabels()
{
    const bool plane = settings->directionIsPlaneNormal;
    form->labelH->setText(plane ? QStringLiteral("h") : QStringLiteral("u"));
    form->labelK->setText(plane ? QStringLiteral("k") : QStringLiteral("v"));
    if (settings->fourIndex) {
        form->labelI->setText(plane ? QStringLiteral("i") : QStringLiteral("t"));
        form->labelL->setText(plane ? QStringLiteral("l") : QStringLiteral("w"));
    } else {
        // With three indices the third field, viewTI, holds the last index, so its label changes
        // to l or w. labelL is hidden in that notation.
        form->labelI->setText(plane ? QStringLiteral("l") : QStringLiteral("w"));
    }
}

void TViewCrystalDialog::showFourIndexFields()
{
    const Vector4& d = settings->fourIndexDirection; // U, V, W, T
    form->viewUH->setText(indexText(d.x));
    form->viewVK->setText(indexText(d.y));
    // The fields stand in the order U, V, T, W, so the record's w goes into the third and its z
    // into the fourth. Setting U and V may already have made zoneAxisChanged write T; this line
    // then puts the stored one in.
    form->viewTI->setText(indexText(d.w));
    // T is not free: zoneAxisChanged computes it from U and V.
    form->viewTI->setEnabled(false);
    form->viewWL->setText(indexText(d.z));
    form->viewWL->show();
    form->labelL->show();
}

void TViewCrystalDialog::showThreeIndexFields()
{
    const Vector4& d = settings->zoneAxis;
    form->viewUH->setText(indexText(d.x));
    form->viewVK->setText(indexText(d.y));
    form->viewTI->setText(indexText(d.z));
    form->viewTI->setEnabled(true);
    form->viewWL->hide();
    form->labelL->hide();
}

void TViewCrystalDialog::hexagonalIndiciesToggle(bool on)
{
    // Switching notation makes both radio buttons emit toggled; only the slot of the one turned on
    // does the work.
    if (!loaded || !on)
        return;
    settings->fourIndex = true;
    // The fields must be read before showFourIndexFields overwrites them with the converted
    // indices.
    settings->zoneAxis = Vector4(readIndex(form->viewUH), readIndex(form->viewVK), readIndex(form->viewTI), 0.0);
    toWholeFourIndices(settings->zoneAxis, settings->directionIsPlaneNormal, settings->fourIndexDirection);
    setLabels();
    showFourIndexFields();
}

void TViewCrystalDialog::threeIndexIndiciesToggle(bool on)
{
    if (!loaded || !on)
        return;
    // This has to be cleared before showThreeIndexFields sets U and V. Otherwise zoneAxisChanged
    // would treat them as four-index input and write a T into the third field.
    settings->fourIndex = false;
    setLabels();
    // Fields U, V, T, W; the record keeps U, V, W, T.
    settings->fourIndexDirection =
        Vector4(readIndex(form->viewUH), readIndex(form->viewVK), readIndex(form->viewWL), readIndex(form->viewTI));
    toThreeIndices(settings->fourIndexDirection, settings->directionIsPlaneNormal, settings->zoneAxis);
    showThreeIndexFields();
}

void TViewCrystalDialog::zoneAxisChanged(const QString&)
{
    if (!loaded || !settings->fourIndex)
        return;
    // U = 1 and V = 1 give T = -2. With 600 and 600 the result is -1200, which setText accepts,
    // but accept then tests it against -999 to 999.
    const int t = -(readIndex(form->viewUH) + readIndex(form->viewVK));
    form->viewTI->setText(QString::number(t));
}

void TViewCrystalDialog::on_viewDirectionHKL_toggled(bool)
{
    if (!loaded || !form->viewDirectionHKL->isChecked())
        return;
    // The numbers in the fields stay as they are and are merely read as another kind; the next
    // conversion follows the new kind.
    settings->directionIsPlaneNormal = true;
    setLabels();
}

void TViewCrystalDialog::on_viewDirectionUVW_toggled(bool)
{
    if (!loaded || !form->viewDirectionUVW->isChecked())
        return;
    settings->directionIsPlaneNormal = false;
    setLabels();
    // In three-index notation this field is the third index and must be editable; with four
    // indices it stays locked as the computed T.
    if (!settings->fourIndex)
        form->viewTI->setEnabled(true);
}

void TViewCrystalDialog::planeIndiciesEdited(const QString&)
{
    // Typing a plane index turns the plane on. textEdited is not emitted by setText, so filling
    // the fields does not do this.
    form->viewPlaneHKL->setChecked(true);
}

void TViewCrystalDialog::accept()
{
    const NumberRange cells = wholeFromTo(1, 999);
    const NumberRange indices = wholeFromTo(-999, 999);
    const QString direction = QStringLiteral("Viewing Direction: %1");
    const QString count = QStringLiteral("Number of Unit Cells To View: %1");
    const QString plane = QStringLiteral("View Plane [hkl]: %1");
    // The range is held by reference, so cells and indices must outlive the table. The direction
    // names take the current labels, so that they match what the user sees.
    const struct {
        QLineEdit* box;
        QString name;
        const NumberRange& range;
    } boxes[] = {
        {form->viewUH, direction.arg(form->labelH->text()), indices},
        {form->viewVK, direction.arg(form->labelK->text()), indices},
        {form->viewTI, direction.arg(form->labelI->text()), indices},
        {form->viewWL, direction.arg(form->labelL->text()), indices},
        {form->viewNumCellsA, count.arg('a'), cells},
        {form->viewNumCellsB, count.arg('b'), cells},
        {form->viewNumCellsC, count.arg('c'), cells},
        {form->viewPlaneH, plane.arg('h'), indices},
        {form->viewPlaneK, plane.arg('k'), indices},
        {form->viewPlaneL, plane.arg('l'), indices},
    };
    const bool planeShown = form->viewPlaneHKL->isChecked();
    for (const auto& b : boxes) {
        // A hidden field, such as the fourth index in three-index notation, is skipped, and plane
        // indices count only while the plane is switched on. They are recognised by the start of
        // their name, so rewording that text means changing this test too.
        const bool used = !b.box->isHidden() && (planeShown || !b.name.startsWith(QLatin1String("View Plane")));
        if (used && !checkedField(b.box, b.name, b.range))
            return;
    }
    QDialog::accept();
}

void TViewCrystalDialog::saveSettings()
{
    // No ranges are checked here; an unreadable count would be stored as 0, so accept should have
    // succeeded first.
    settings->cellsA = readCount(form->viewNumCellsA);
    settings->cellsB = readCount(form->viewNumCellsB);
    settings->cellsC = readCount(form->viewNumCellsC);
    // The kind first: it decides how four indices become three.
    settings->directionIsPlaneNormal = form->viewDirectionHKL->isChecked();
    if (settings->fourIndex) {
        settings->fourIndexDirection =
            Vector4(readIndex(form->viewUH), readIndex(form->viewVK), readIndex(form->viewWL), readIndex(form->viewTI));
        toThreeIndices(settings->fourIndexDirection, settings->directionIsPlaneNormal, settings->zoneAxis);
    } else {
        settings->zoneAxis = Vector4(readIndex(form->viewUH), readIndex(form->viewVK), readIndex(form->viewTI), 0.0);
    }
    settings->showPlane = form->viewPlaneHKL->isChecked();
    // With the plane switched off, the record keeps its previous plane indices and both hide
    // flags.
    if (settings->showPlane) {
        settings->plane.x = readIndex(form->viewPlaneH);
        settings->plane.y = readIndex(form->viewPlaneK);
        settings->plane.z = readIndex(form->viewPlaneL);
        settings->hideAtomsInside = form->hideAtomsInside->isChecked();
        settings->hideAtomsOutside = form->hideAtomsOutside->isChecked();
    }
}
