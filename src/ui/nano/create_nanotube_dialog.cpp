#include "ui/nano/create_nanotube_dialog.h"

#include "ui_create_nanotube_dialog.h"

#include <QPushButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>

#include "ui/frame/log_window.h"
#include "core/numeric.h"
#include "core/user_interaction.h"
#include "core/wait_cursor.h"
#include "model/crystal/atom_memory.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "ui/crystalview/crystal_window.h"
#include "ui/frame/number_fields.h"
#include "ui/nano/dialog_numbers.h"

namespace {

// Angstroms: no tube is wider, and no wall is moved farther along it.
constexpr double kLargestDiameter = 10000.0;

// Rounds half away from zero (in the argument's precision), or nothing when
// the value is not finite or has no int.
template <typename Real>
std::optional<int> roundedInt(Real x)
{
    if (!std::isfinite(x) || static_cast<double>(x) <= INT_MIN + 0.5 || static_cast<double>(x) >= INT_MAX - 0.5)
        return std::nullopt;
    return roundToInt(x);
}

// An increment of base tubes, kept within int for the builder to refuse.
int saturatedProduct(int a, int b)
{
    const int64_t product = static_cast<int64_t>(a) * b;
    return static_cast<int>(std::clamp<int64_t>(product, INT_MIN, INT_MAX));
}

} // namespace

TCreateNanotubeDialog::TCreateNanotubeDialog(NanotubeParameters* record, QWidget* parent)
    : QDialog(parent), form(new Ui::TCreateNanotubeDialog), parameters(record)
{
    form->setupUi(this);

    for (int w = 0; w < kNanotubeWallSlots; ++w) {
        subLatticeType1[w] = parameters->subLatticeType1[w];
        subLatticeType2[w] = parameters->subLatticeType2[w];
        n[w] = parameters->n[w];
        m[w] = parameters->m[w];
        repeats[w] = parameters->repeats[w];
        rotation[w] = parameters->rotation[w];
        translation[w] = parameters->translation[w];
        // Each opening starts the walls k base tubes apart, k = 4 per wall.
        wallIncrement[w] = 4 * w;
        currentWall = w;
        recomputeWall();
        updateWallDiameter();
    }
    numberOfWalls = 1;
    currentWall = 0;

    showIndices();
    form->numberOfWalls->setText(QString::number(numberOfWalls));
    showDiameter();
    showChiralAngle();
    showLength();
    showMinDistance();
    showSpinBox();
    connect(form->diameterIncrement, &QDoubleSpinBox::valueChanged, this,
            &TCreateNanotubeDialog::wallDistanceChanged);
    showWallDiameter();
    form->wallDiameter->setEnabled(false);

    form->options->clear();
    for (int w = 0; w < numberOfWalls; ++w)
        form->options->addItem(QStringLiteral("Wall #%1").arg(w + 1));
    showPlacement();
    form->translation->setEnabled(numberOfWalls > 1);
    form->rotation->setEnabled(numberOfWalls > 1);
    form->options->setEnabled(numberOfWalls > 1);

    connect(form->parameterN, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedN);
    connect(form->parameterM, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedM);
    connect(form->parameterL, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedL);
    connect(form->numberOfWalls, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedNumWalls);
    connect(form->chiralAngle, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedAngle);
    connect(form->diameter, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedRadius);
    connect(form->translation, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedTranslation);
    connect(form->rotation, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::changedRotation);
    connect(form->options, &QComboBox::currentIndexChanged, this, &TCreateNanotubeDialog::changedOptions);
    connect(form->buttonBox, &QDialogButtonBox::accepted, this, &TCreateNanotubeDialog::accept);
    connect(form->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    showElements();
    connect(form->atomName1, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::subLatticeType1Edited);
    connect(form->atomName2, &QLineEdit::textEdited, this, &TCreateNanotubeDialog::subLatticeType2Edited);
    openingTexts.rememberFieldsOf(this);
}

TCreateNanotubeDialog::~TCreateNanotubeDialog()
{
    delete form;
}

// --- computations on the current wall ------------------------------------------------------------------

void TCreateNanotubeDialog::computeDiameter()
{
    const int w = currentWall;
    radius[w] = nanotubeRadius(n[w], m[w]);
    diameter[w] = radius[w] + radius[w];
}

void TCreateNanotubeDialog::computeTranslationLength()
{
    const int w = currentWall;
    const std::optional<NanotubeTranslation> t = nanotubeTranslationVector(n[w], m[w]);
    translationLength[w] = t ? nanotubeTranslationLength(t->t1, t->t2) : 0.0f;
}

void TCreateNanotubeDialog::computeBaseTube()
{
    const int w = currentWall;
    const NanotubeBaseTube base = nanotubeBaseTube(chiralIndexRatio(n[w], m[w]));
    if (base.found) {
        baseN[w] = base.n;
        baseM[w] = base.m;
    }
    baseRadius[w] = base.radius;
}

void TCreateNanotubeDialog::computeChiralAngle()
{
    const int w = currentWall;
    chiralAngle[w] = nanotubeChiralAngle(n[w], m[w]);
}

void TCreateNanotubeDialog::recomputeWall()
{
    computeDiameter();
    computeTranslationLength();
    computeBaseTube();
    computeChiralAngle();
}

void TCreateNanotubeDialog::updateWallDiameter()
{
    const int w = currentWall;
    wallDiameter[w] = diameter[w] + 2.0f * static_cast<float>(wallIncrement[w]) * baseRadius[w];
}

// --- read-outs --------------------------------------------------------------------------------------------

void TCreateNanotubeDialog::showIndices()
{
    form->parameterN->setText(QString::number(n[currentWall]));
    form->parameterM->setText(QString::number(m[currentWall]));
    form->parameterL->setText(QString::number(repeats[currentWall]));
}

void TCreateNanotubeDialog::showDiameter()
{
    form->diameter->setText(numberText(diameter[currentWall]));
}

void TCreateNanotubeDialog::showChiralAngle()
{
    form->chiralAngle->setText(numberText(chiralAngle[currentWall]));
}

void TCreateNanotubeDialog::showWallDiameter()
{
    form->wallDiameter->setText(numberText(wallDiameter[currentWall]));
}

void TCreateNanotubeDialog::showLength()
{
    const int w = currentWall;
    form->length->setText(numberText(static_cast<float>(repeats[w]) * translationLength[w]));
}

void TCreateNanotubeDialog::showMinDistance()
{
    form->minDistance->setText(numberText(baseRadius[currentWall]));
}

// The spin box fires wallDistanceChanged for every value the program sets
// too, so a refresh stores the shown (two-decimal, clamped) increment.
void TCreateNanotubeDialog::showSpinBox()
{
    const int w = currentWall;
    const float base = baseRadius[w];
    form->diameterIncrement->setRange(0.0, 100.0f * base);
    form->diameterIncrement->setSingleStep(2.0f * base);
    form->diameterIncrement->setValue(2.0f * static_cast<float>(wallIncrement[w]) * base);
}

void TCreateNanotubeDialog::showPlacement()
{
    const int w = currentWall;
    form->translation->setText(numberText(translation[w]));
    form->rotation->setText(numberText(rotation[w]));
}

void TCreateNanotubeDialog::showElements()
{
    form->atomName1->setText(QString::fromLatin1(elementSymbolOf(subLatticeType1[currentWall])));
    form->atomName2->setText(QString::fromLatin1(elementSymbolOf(subLatticeType2[currentWall])));
}

void TCreateNanotubeDialog::refreshWallValues()
{
    showDiameter();
    showChiralAngle();
    showWallDiameter();
    showLength();
    showMinDistance();
    showSpinBox();
}

void TCreateNanotubeDialog::showWall()
{
    showIndices();
    showWallDiameter();
    showDiameter();
    showChiralAngle();
    showLength();
    showMinDistance();
}

void TCreateNanotubeDialog::indicesEdited()
{
    recomputeWall();
    if (baseRadius[currentWall] == 0.0f)
        baseRadius[currentWall] = 0.5f;
    updateWallDiameter();
    refreshWallValues();
}

// --- slots ---------------------------------------------------------------------------------------------------

void TCreateNanotubeDialog::changedN(const QString& text)
{
    const int w = currentWall;
    const int value = intOfText(text);
    // The read-outs follow the indices as typed, whatever their order (the
    // tube built is the one the fields show); an index no tube can have
    // (typed on the way to another, or refused by OK) leaves them as they are.
    if (value == n[w] || value < 1)
        return;
    n[w] = value;
    indicesEdited();
}

void TCreateNanotubeDialog::changedM(const QString& text)
{
    const int w = currentWall;
    const int value = intOfText(text);
    if (value == m[w] || value < 0)
        return;
    m[w] = value;
    indicesEdited();
}

void TCreateNanotubeDialog::changedL(const QString& text)
{
    const int value = intOfText(text);
    if (value <= 0)
        return;
    repeats[currentWall] = value;
    showLength();
}

void TCreateNanotubeDialog::changedNumWalls(const QString& text)
{
    int value = intOfText(text);
    if (value <= 0)
        return;
    value = std::min(value, kMaxNanotubeWalls);
    numberOfWalls = value;

    if (value == 1) {
        form->options->clear();
        form->options->setEnabled(false);
        form->translation->setEnabled(false);
        form->rotation->setEnabled(false);
        form->translation->setText(QStringLiteral("0.0"));
        form->rotation->setText(QStringLiteral("0.0"));
        std::fill(std::begin(translation), std::end(translation), 0.0f);
        std::fill(std::begin(rotation), std::end(rotation), 0.0f);
        currentWall = 0;
        return;
    }

    // Filling the list selects its first entry on the way (changedOptions).
    form->options->setEnabled(true);
    form->options->clear();
    for (int w = 0; w < value; ++w)
        form->options->addItem(QStringLiteral("Wall #%1").arg(w + 1));
    currentWall = value - 1;
    showWall();
    showPlacement();
    form->translation->setEnabled(true);
    form->rotation->setEnabled(true);
    form->options->setCurrentIndex(currentWall);
    showElements();
    showSpinBox();
}

void TCreateNanotubeDialog::changedAngle(const QString& text)
{
    const int w = currentWall;
    const float q = chiralIndexRatioOfAngle(floatOfText(text));
    if (!std::isfinite(q))
        return;

    // The tube of that angle nearest the diameter shown.
    const float wanted = floatOfText(form->diameter->text()) / 2.0f;
    const float x = wanted / nanotubeRadiusPerUnitN(q);
    const std::optional<int> newN = roundedInt(x);
    const std::optional<int> newM = roundedInt(x * q);
    // Angles of 60 degrees and more, or below 0, would need m < 0.
    if (!newN || !newM || *newN < 1 || *newM < 0)
        return;

    // Snapped to the radius steps of its own base tube, it must stay within
    // 1 angstrom of the current radius.
    const float snappedRadius = nanotubeRadius(*newN, *newM);
    const float step = nanotubeBaseTube(chiralIndexRatio(*newN, *newM)).radius;
    const std::optional<int> c = roundedInt((wanted - snappedRadius) / step);
    if (!c)
        return;
    const float reached = static_cast<float>(*c) * step + snappedRadius;
    if (std::fabs(reached - radius[w]) > 1.0f)
        return;

    n[w] = *newN;
    m[w] = *newM;
    recomputeWall();
    updateWallDiameter();
    // The angle field keeps what is being typed.
    form->parameterN->setText(QString::number(n[w]));
    form->parameterM->setText(QString::number(m[w]));
    showDiameter();
    showWallDiameter();
    showLength();
    showMinDistance();
    showSpinBox();
}

void TCreateNanotubeDialog::changedRadius(const QString& text)
{
    const int w = currentWall;
    const float wanted = floatOfText(text) / 2.0f;
    if (wanted < 2.0f)
        return;

    // The nearest tube of the same chiral angle, whole base tubes away.
    const float q = chiralIndexRatioOfAngle(chiralAngle[w]);
    const std::optional<int> c = roundedInt((wanted - radius[w]) / baseRadius[w]);
    if (!c)
        return;
    const int64_t newN = static_cast<int64_t>(n[w]) + static_cast<int64_t>(*c) * baseN[w];
    if (newN < 1 || newN > INT_MAX)
        return;
    const std::optional<int> newM = roundedInt(static_cast<float>(newN) * q);
    if (!newM)
        return;

    n[w] = static_cast<int>(newN);
    m[w] = *newM;
    recomputeWall();
    wallIncrement[w] = 0;
    wallDiameter[w] = diameter[w];

    // The diameter field now shows the diameter reached.
    showIndices();
    showDiameter();
    showChiralAngle();
    showWallDiameter();
    showMinDistance();
    showLength();
    showSpinBox();
}

void TCreateNanotubeDialog::changedOptions(int index)
{
    if (index < 0 || index >= kNanotubeWallSlots)
        return;
    currentWall = index;
    showWall();
    showSpinBox();
    showPlacement();
    form->translation->setEnabled(index != 0);
    form->rotation->setEnabled(index != 0);
    showElements();
}

void TCreateNanotubeDialog::changedTranslation(const QString& text)
{
    translation[currentWall] = floatOfText(text);
}

void TCreateNanotubeDialog::changedRotation(const QString& text)
{
    rotation[currentWall] = floatOfText(text);
}

void TCreateNanotubeDialog::subLatticeType1Edited(const QString& text)
{
    // Each keystroke: a text that names no element (yet) leaves the wall
    // without one, so that no prefix typed on the way ("O" of "Og") is
    // built; Create judges the field and names it.
    const int z = readElementText(text, ElementTextForm::Symbol).z;
    // A new first element sets both sub-lattices.
    subLatticeType1[currentWall] = isValidAtomicNumber(z) ? z : 0;
    subLatticeType2[currentWall] = isValidAtomicNumber(z) ? z : 0;
    form->atomName2->setText(text);
}

void TCreateNanotubeDialog::subLatticeType2Edited(const QString& text)
{
    const int z = readElementText(text, ElementTextForm::Symbol).z;
    subLatticeType2[currentWall] = isValidAtomicNumber(z) ? z : 0;
}

void TCreateNanotubeDialog::wallDistanceChanged(double value)
{
    const int w = currentWall;
    wallDiameter[w] = static_cast<float>(static_cast<double>(diameter[w]) + value);
    // The wall is built whole base tubes out, whatever lies between steps.
    if (const std::optional<int> k = roundedInt(static_cast<float>(value) / (2.0f * baseRadius[w])))
        wallIncrement[w] = *k;
    showWallDiameter();
}

void TCreateNanotubeDialog::accept()
{
    const int w = currentWall;
    // The typed numbers of the current wall reach the builder only when it
    // can build them; each box is judged as typed, text that is no number
    // included, and a refusal names it.
    auto whole = [](QLineEdit* box, const char* name, int low) -> std::optional<int> {
        if (const std::optional<double> value = numberInRange(box->text(), wholeFromTo(low, INT_MAX)))
            return static_cast<int>(*value);
        refuseField(box, QString::fromUtf8(name), QStringLiteral("a whole number of %1 or more").arg(low));
        return std::nullopt;
    };
    const std::optional<int> typedN = whole(form->parameterN, "Chiral Vector Ch(n,m): n", 1);
    if (!typedN)
        return;
    const std::optional<int> typedM = whole(form->parameterM, "Chiral Vector Ch(n,m): m", 0);
    if (!typedM)
        return;
    const std::optional<int> typedRepeats = whole(form->parameterL, "Number of repeats along tube axis", 1);
    if (!typedRepeats)
        return;
    if (!checkedField(form->numberOfWalls, QStringLiteral("Number of walls"), wholeFromTo(1, kMaxNanotubeWalls)))
        return;
    // The boxes that steer the indices while typing: judged when changed.
    const struct {
        QLineEdit* box;
        const char* name;
        NumberRange range;
    } steering[] = {
        {form->chiralAngle, "Chiral angle", numberFromTo(0.0, 30.0)},
        {form->diameter, "Base (Min) Diameter", positiveUpTo(kLargestDiameter)},
        {form->translation, "Translation", numberFromTo(-kLargestDiameter, kLargestDiameter)},
        {form->rotation, "Rotation", numberFromTo(-360.0, 360.0)},
        {form->wallDiameter, "Diameter", positiveUpTo(kLargestDiameter)},
    };
    for (const auto& b : steering)
        if (!openingTexts.check(b.box, QString::fromUtf8(b.name), b.range))
            return;
    // The elements the fields show, judged whole, for the wall shown; a
    // wall left with a text that named no element is named by its number.
    const std::optional<int> element1 = checkedElementField(form->atomName1, QStringLiteral("Sub-Lattice1"));
    if (!element1)
        return;
    const std::optional<int> element2 = checkedElementField(form->atomName2, QStringLiteral("Sub-Lattice2"));
    if (!element2)
        return;
    subLatticeType1[w] = *element1;
    subLatticeType2[w] = *element2;
    const int wallsAsked = std::clamp(intOfText(form->numberOfWalls->text()), 1, kMaxNanotubeWalls);
    for (int i = 0; i < wallsAsked; ++i)
        if (!isValidAtomicNumber(subLatticeType1[i]) || !isValidAtomicNumber(subLatticeType2[i])) {
            showMessage(QStringLiteral("Wall %1 has no chemical element: choose it and type the symbols of its "
                                       "sub-lattices.")
                            .arg(i + 1));
            return;
        }
    const int newN = *typedN;
    const int newM = *typedM;
    const int newRepeats = *typedRepeats;

    // The record OK would store, sized before anything is kept: a tube the
    // machine cannot hold is refused with the dialog left open.
    const int walls = std::clamp(intOfText(form->numberOfWalls->text()), 1, kMaxNanotubeWalls);
    const float typedWallDiameter = floatOfText(form->wallDiameter->text());
    NanotubeParameters next = *parameters;
    next.numberOfWalls = walls;
    for (int i = 0; i < walls; ++i) {
        next.subLatticeType1[i] = subLatticeType1[i];
        next.subLatticeType2[i] = subLatticeType2[i];
        next.n[i] = i == w ? newN : n[i];
        next.m[i] = i == w ? newM : m[i];
        next.repeats[i] = i == w ? newRepeats : repeats[i];
        next.chiralAngle[i] = chiralAngle[i];
        next.diameter[i] = diameter[i];
        next.translationLength[i] = translationLength[i];
        next.wallIncrement[i] = wallIncrement[i];
        next.baseRadius[i] = baseRadius[i];
        next.wallDiameter[i] = i == w ? typedWallDiameter : wallDiameter[i];
        next.translation[i] = translation[i];
        next.rotation[i] = rotation[i];
        next.nIncrement[i] = saturatedProduct(baseN[i], wallIncrement[i]);
        next.mIncrement[i] = saturatedProduct(baseM[i], wallIncrement[i]);
    }
    if (const double atoms = expectedNanotubeAtoms(next); !atomsFitInMemory(atoms, kCrystalBytesPerAtom)) {
        showMessage(atomsMemoryRefusal(atoms, kCrystalBytesPerAtom, "atoms of a nanotube"));
        form->parameterL->setFocus(Qt::OtherFocusReason);
        form->parameterL->selectAll();
        return;
    }

    numberOfWalls = walls;
    n[w] = newN;
    m[w] = newM;
    repeats[w] = newRepeats;
    wallDiameter[w] = typedWallDiameter;
    *parameters = next;
    QDialog::accept();
}

// --- the command -------------------------------------------------------------------------------------------

void createNanotube(NanotubeParameters* parameters)
{
    const QString refusal = buildRefusalUnderWaitCursor(
        [parameters] {
            if (TCrystal* crystal = buildNanotubeCrystal(*parameters))
                openCrystalWindow(crystal);
        },
        QStringLiteral("a nanotube"));
    if (!refusal.isEmpty())
        showMessage(refusal);
}

void runCreateNanotubeCommand()
{
    auto* dialog = new TCreateNanotubeDialog(&gNanotubeParameters, nullptr);
    const int result = userInteraction().runDialog(dialog);
    delete dialog;
    if (result == QDialog::Accepted)
        createNanotube(&gNanotubeParameters);
}
