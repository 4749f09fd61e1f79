/*
 * Shows the options of an interface (top crystal, proximities, shifts and turns of the grains,
 * depth) and carries them between the boxes and the InterfaceOptions handed in by the caller. The
 * constructor builds the widgets, fills them from the options, remembers the texts as shown and
 * only then listens for edits, an order the later checks depend on. Depth and repeat counts are
 * written to the options already while loading and typing, the other values only by saveOptions.
 * accept judges the boxes and closes the dialog without storing anything, so saveOptions is a
 * separate step after it.
 */
#include "ui/interface/interface_options_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <climits>
#include <cmath>

#include "model/crystal/crystal.h"
#include "ui/interface/interface_form_support.h"

// Holds plain pointers that are valid only after build has run. The widgets belong to the dialog
// through their parents, so destroying a Form leaves them alone.
struct TInterfaceOptionsDialog::Form {
    QRadioButton *topCrystalIsA, *topCrystalIsB;
    QLineEdit *proximityTop, *proximityBottom;
    QLabel *nameCrystalA, *nameCrystalB, *nameCrystalA2, *nameCrystalB2;
    QLineEdit *translationAx, *translationAy, *translationAz, *translationBx, *translationBy, *translationBz;
    QLineEdit *rotationA, *rotationB, *rotationOfInterface;
    QRadioButton *automaticDepth, *fixedDepth;
    QLineEdit *depth, *numRepeatA, *numRepeatB;
    QLabel *depthA, *depthB;
    QDialogButtonBox* buttonBox;

    void build(QDialog* dialog);
};

namespace {

// Replaces the whole font, family included, where setPointSize changes only the size.
void useSmallShellFont(QWidget* widget)
{
    QFont font(QStringLiteral("MS Shell Dlg 2"));
    font.setPointSize(8);
    widget->setFont(font);
}

// The whole number of repeats of length `other` in `depth`; a quotient just
// below a whole number counts as that number. False when there is no such
// number to show.
bool repeatsFitting(float depth, float other, int& repeats)
{
    // Written as a negation so that a NaN length is refused together with zero and negative ones.
    if (!(other > 0.0f) || !std::isfinite(other))
        return false;
    // A depth of 10 over a length of 3.3334 gives 2.99994, which the added 0.001 lifts to 3.00094
    // and so to 3 repeats; 10 over 4 stays at 2. A depth shorter than the length gives 0, still
    // reported as true: 3 over 5 is 0.601.
    const double quotient = static_cast<double>(depth / other) + 0.001;
    // Keeps the cast below defined, since a double outside the range of int must not be converted.
    // On refusal repeats is left untouched.
    if (!std::isfinite(quotient) || std::fabs(quotient) >= static_cast<double>(INT_MAX))
        return false;
    repeats = static_cast<int>(quotient);
    return true;
}

// Angstroms and degrees the boxes are taken within: a grain moved or an
// interface made deeper than this holds nothing one could look at.
constexpr double kLargestProximity = 100.0;
constexpr double kLargestTranslation = 1000.0;
constexpr double kLargestTurn = 360.0;
constexpr double kDeepestInterface = 1000.0;
constexpr int kMostRepeats = 1000;

} // namespace

void TInterfaceOptionsDialog::Form::build(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("TInterfaceOptionsDialog"));
    dialog->setWindowTitle(QStringLiteral("Interface Options"));
    dialog->resize(575, 410);
    // The children sit at absolute rectangles and no layout would move them, so the window is not
    // allowed to change size.
    dialog->setFixedSize(575, 410);

    QGroupBox* top = groupBox(dialog, "groupBox", QStringLiteral("Top Crystal"), QRect(12, 4, 251, 79));
    topCrystalIsA = makeRadioButton("topCrystalIsA", QStringLiteral("Crystal A"));
    topCrystalIsB = makeRadioButton("topCrystalIsB", QStringLiteral("Crystal B"));
    topCrystalIsA->setChecked(true);
    // The group is owned by the dialog, not by the box, and is separate from that of the depth
    // buttons, so each pair keeps its own choice.
    pairRadioButtons(dialog, topCrystalIsA, topCrystalIsB);
    placeColumn(top, QRect(20, 20, 211, 51), {topCrystalIsA, topCrystalIsB}, 2);

    QGroupBox* proximity = groupBox(dialog, "groupBox_2", QStringLiteral("Closest Proximity of Atoms to the interface [Å]"),
                                    QRect(272, 4, 291, 79));
    proximityTop = makeLineEdit("proximityTop", QStringLiteral("0"));
    proximityBottom = makeLineEdit("proximityBottom", QStringLiteral("0"));
    placeRow(proximity, QRect(10, 26, 261, 41),
             {makeLabel(QStringLiteral("Top:")), proximityTop, makeLabel(QStringLiteral("Bottom:")), proximityBottom});

    QGroupBox* translations = groupBox(dialog, "groupBox_3", QStringLiteral("Translations of Grains [Å]"),
                                       QRect(12, 82, 321, 154));
    // The names and numbers given to the widgets here are only initial texts; loadOptions
    // overwrites them before the constructor ends.
    nameCrystalA = makeLabel(QStringLiteral("Fe2O3"), "nameCrystalA");
    nameCrystalB = makeLabel(QStringLiteral("Fe2O3"), "nameCrystalB");
    placeAt(translations, makeLabel(QStringLiteral("A:")), QRect(20, 26, 21, 16));
    placeAt(translations, nameCrystalA, QRect(40, 26, 171, 16));
    translationAx = makeLineEdit("translationAx", QStringLiteral("0"));
    translationAy = makeLineEdit("translationAy", QStringLiteral("0"));
    translationAz = makeLineEdit("translationAz", QStringLiteral("0"));
    placeRow(translations, QRect(20, 44, 271, 38),
             {makeLabel(QStringLiteral("X:")), translationAx, makeLabel(QStringLiteral("Y:")), translationAy,
              makeLabel(QStringLiteral("Z:")), translationAz});
    placeAt(translations, makeLabel(QStringLiteral("B:")), QRect(20, 86, 21, 16));
    placeAt(translations, nameCrystalB, QRect(40, 86, 161, 16));
    translationBx = makeLineEdit("translationBx", QStringLiteral("0"));
    translationBy = makeLineEdit("translationBy", QStringLiteral("0"));
    translationBz = makeLineEdit("translationBz", QStringLiteral("0"));
    placeRow(translations, QRect(20, 104, 271, 37),
             {makeLabel(QStringLiteral("X:")), translationBx, makeLabel(QStringLiteral("Y:")), translationBy,
              makeLabel(QStringLiteral("Z:")), translationBz});

    QGroupBox* rotations = groupBox(dialog, "groupBox_4", QStringLiteral("Rotation of Grains"), QRect(342, 82, 221, 155));
    nameCrystalA2 = makeLabel(QStringLiteral("Fe2O3"), "nameCrystalA2");
    nameCrystalB2 = makeLabel(QStringLiteral("Fe2O3"), "nameCrystalB2");
    placeAt(rotations, makeLabel(QStringLiteral("A:")), QRect(20, 28, 21, 16));
    placeAt(rotations, nameCrystalA2, QRect(40, 28, 121, 16));
    rotationA = makeLineEdit("rotationA", QStringLiteral("0"));
    placeRow(rotations, QRect(20, 48, 141, 31), {rotationA, makeLabel(QStringLiteral("\u00b0CCW"))});
    placeAt(rotations, makeLabel(QStringLiteral("B:")), QRect(20, 84, 21, 16));
    placeAt(rotations, nameCrystalB2, QRect(40, 84, 121, 16));
    rotationB = makeLineEdit("rotationB", QStringLiteral("0"));
    placeRow(rotations, QRect(20, 102, 141, 41), {rotationB, makeLabel(QStringLiteral("\u00b0CW"))});

    rotationOfInterface = makeLineEdit("rotationOfInterface", QStringLiteral("0"));
    placeRow(dialog, QRect(12, 250, 231, 41),
             {makeLabel(QStringLiteral("Rotation of  Interface")), rotationOfInterface,
              makeLabel(QStringLiteral("\u00b0CCW"))});

    QGroupBox* depthGroup = groupBox(dialog, "groupBox_5", QStringLiteral("Interface Depth"), QRect(277, 238, 286, 121));
    automaticDepth = makeRadioButton("automaticDepth", QStringLiteral("Depth - Automatic"));
    fixedDepth = makeRadioButton("fixedDepth", QStringLiteral("Fixed Depth in \u00c5 "));
    pairRadioButtons(dialog, automaticDepth, fixedDepth);
    QWidget* modes = placeColumn(depthGroup, QRect(11, 20, 194, 45), {automaticDepth, fixedDepth}, 1);
    depth = makeLineEdit("depth", QStringLiteral("10"));
    placeAt(depthGroup, depth, QRect(212, 76, 58, 21));
    QLabel* repeatsA = makeLabel(QStringLiteral("# repeats of A"));
    QLabel* repeatsB = makeLabel(QStringLiteral("# repeats of B"));
    numRepeatA = makeLineEdit("numRepeatA", QStringLiteral("1"));
    numRepeatB = makeLineEdit("numRepeatB", QStringLiteral("1"));
    depthA = makeLabel(QStringLiteral("0"), "depthA");
    depthB = makeLabel(QStringLiteral("0"), "depthB");
    depthA->setMinimumWidth(40);
    depthB->setMinimumWidth(40);
    placeAt(depthGroup, repeatsA, QRect(16, 66, 81, 19));
    placeAt(depthGroup, numRepeatA, QRect(106, 66, 41, 18));
    placeAt(depthGroup, depthA, QRect(156, 66, 44, 19));
    placeAt(depthGroup, repeatsB, QRect(16, 90, 81, 19));
    placeAt(depthGroup, numRepeatB, QRect(106, 90, 41, 19));
    placeAt(depthGroup, depthB, QRect(156, 92, 40, 18));
    // The casts give the list one element type, which the loop needs to deduce it from different
    // widget classes. The depth box is not in the list and keeps the font of the dialog.
    for (QWidget* w : {static_cast<QWidget*>(repeatsA), static_cast<QWidget*>(numRepeatA),
                       static_cast<QWidget*>(depthA), static_cast<QWidget*>(repeatsB),
                       static_cast<QWidget*>(numRepeatB), static_cast<QWidget*>(depthB), modes,
                       static_cast<QWidget*>(automaticDepth), static_cast<QWidget*>(fixedDepth)})
        useSmallShellFont(w);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(222, 370, 341, 37);
    // accept is virtual, so although the connection names QDialog, OK runs the override of this
    // class with its checks.
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // Has to come last: the names are searched among the dialog's descendants, and a widget not
    // yet placed in a container would not be found.
    setFocusChain(dialog, {"proximityTop", "proximityBottom", "translationAx", "translationAy", "translationAz",
                           "translationBx", "translationBy", "translationBz", "rotationA", "rotationB",
                           "rotationOfInterface", "depth", "topCrystalIsA", "topCrystalIsB", "buttonBox"});
}

TInterfaceOptionsDialog::TInterfaceOptionsDialog(InterfaceOptions* options, QWidget* parent)
    : QDialog(parent), options(options), form(new Form)
{
    form->build(this);
    loadOptions();
    // Must follow loadOptions, so that the remembered texts are those of the options in use and
    // not the initial ones from build. accept compares against them through openingTexts.
    openingTexts.rememberFieldsOf(this);
    // textEdited is emitted only for typing by the user, not for setText, so filling a box from
    // code does not start another calculation.
    connect(form->numRepeatA, &QLineEdit::textEdited, this, &TInterfaceOptionsDialog::calculateNumberRepeatB);
    connect(form->numRepeatB, &QLineEdit::textEdited, this, &TInterfaceOptionsDialog::calculateNumberRepeatA);
}

TInterfaceOptionsDialog::~TInterfaceOptionsDialog()
{
    // Only the struct of pointers is freed here; the widgets are deleted afterwards by the base
    // class as children of the dialog.
    delete form;
}

void TInterfaceOptionsDialog::loadOptions()
{
    Form& f = *form;
    InterfaceOptions& o = *options;
    const QString nameA = nameOf(o.crystalA), nameB = nameOf(o.crystalB);
    (o.topCrystalIsA ? f.topCrystalIsA : f.topCrystalIsB)->setChecked(true);
    f.topCrystalIsA->setText(nameA);
    f.topCrystalIsB->setText(nameB);

    // With a fixed depth the deeper of the two stacks counts: 3 repeats of 4 Å and 2 of 5 Å give
    // 12 Å. The result goes into the options as well as into the box, here and in the other two
    // cases.
    if (o.fixedDepth) {
        o.depth = std::max(static_cast<float>(o.numRepeatA) * o.depthA, static_cast<float>(o.numRepeatB) * o.depthB);
    } else if (o.commonDepth > 0.0f) {
        // The depth the build chooses: the shortest common repeat of both grains.
        o.depth = o.commonDepth;
        // Whole repeats of a grain, or the nearest count for one that it
        // fits only within the tolerance.
        auto repeatsIn = [&o](float repeat) {
            // Rounds to the nearest count, where repeatsFitting rounds down: a common depth of 12
            // over a repeat of 4.01 is 2.99 and gives 3. A repeat length of zero or less gives 1
            // and avoids the division, and no count falls below 1.
            return repeat > 0.0f ? std::max(1, static_cast<int>(std::lround(o.commonDepth / repeat))) : 1;
        };
        o.numRepeatA = repeatsIn(o.depthA);
        o.numRepeatB = repeatsIn(o.depthB);
    } else {
        // With no common repeat known, one repeat of each grain is shown and the longer one sets
        // the depth.
        o.depth = std::max(o.depthA, o.depthB);
        o.numRepeatA = 1;
        o.numRepeatB = 1;
    }

    f.nameCrystalA->setText(nameA);
    f.nameCrystalA2->setText(nameA);
    f.nameCrystalB->setText(nameB);
    f.nameCrystalB2->setText(nameB);
    f.proximityTop->setText(numberText(o.proximityTop, 3));
    f.proximityBottom->setText(numberText(o.proximityBottom, 3));
    f.translationAx->setText(numberText(o.translationA.x, 3));
    f.translationAy->setText(numberText(o.translationA.y, 3));
    f.translationAz->setText(numberText(o.translationA.z, 3));
    f.translationBx->setText(numberText(o.translationB.x, 3));
    f.translationBy->setText(numberText(o.translationB.y, 3));
    f.translationBz->setText(numberText(o.translationB.z, 3));
    f.rotationA->setText(numberText(o.rotationA, 4));
    // The options hold B's angle with the opposite sign of its clockwise box: a stored -5 is shown
    // as 5, and saveOptions turns it back.
    f.rotationB->setText(numberText(negated(o.rotationB), 4));
    f.rotationOfInterface->setText(numberText(o.rotationOfInterface, 3));
    f.depth->setText(numberText(o.depth, 5));
    f.numRepeatA->setText(QString::number(o.numRepeatA));
    f.numRepeatB->setText(QString::number(o.numRepeatB));
    f.depthA->setText(numberText(o.depthA, 4));
    f.depthB->setText(numberText(o.depthB, 4));
    (o.fixedDepth ? f.fixedDepth : f.automaticDepth)->setChecked(true);
}

void TInterfaceOptionsDialog::calculateNumberRepeatB()
{
    fitRepeatsToTyped(true);
}

void TInterfaceOptionsDialog::calculateNumberRepeatA()
{
    fitRepeatsToTyped(false);
}

// Turns a count typed for one grain into a depth and fits the other grain into it. With repeats of
// 4 Å for A and 5 Å for B, typing 3 for A gives a depth of 12 and 2 repeats of B; typing 2 for B
// gives a depth of 10 and 2 repeats of A.
void TInterfaceOptionsDialog::fitRepeatsToTyped(bool typedInA)
{
    Form& f = *form;
    InterfaceOptions& o = *options;
    QLineEdit* typedBox = typedInA ? f.numRepeatA : f.numRepeatB;
    QLineEdit* fittedBox = typedInA ? f.numRepeatB : f.numRepeatA;
    // References into the options, so the same assignments below serve both directions.
    auto& typedRepeats = typedInA ? o.numRepeatA : o.numRepeatB;
    auto& fittedRepeats = typedInA ? o.numRepeatB : o.numRepeatA;
    const float typedDistance = typedInA ? o.depthA : o.depthB;
    const float fittedDistance = typedInA ? o.depthB : o.depthA;

    // A count no depth can be made of (typed on the way to another, or
    // refused by OK) leaves the other boxes as they are.
    const int typed = typedBox->text().toInt();
    if (typed < 1)
        return;
    const float newDepth = static_cast<float>(typed) * typedDistance;
    int fitted = 0;
    // Nothing has been written up to here, so a count that cannot be fitted changes neither
    // options nor boxes.
    if (!repeatsFitting(newDepth, fittedDistance, fitted))
        return;
    typedRepeats = typed;
    o.depth = newDepth;
    fittedRepeats = fitted;
    // If this set off the other slot, the typed count would be lost: in the example of 3 repeats
    // of A, the fitted 2 of B would bring the depth back to 10 and A to 2.
    fittedBox->setText(QString::number(fittedRepeats));
    f.depth->setText(numberText(o.depth, 5));
    // A typed count only has meaning for a fixed depth: in the automatic mode loadOptions works
    // the counts out anew. Checking this button releases the automatic one through their group.
    if (!f.fixedDepth->isChecked())
        f.fixedDepth->setChecked(true);
}

void TInterfaceOptionsDialog::accept()
{
    // Every box judged before the caller takes any of them; a box that still
    // shows what it showed on opening holds the value in use.
    Form& f = *form;
    const QString proximity = QStringLiteral("Closest Proximity of Atoms to the interface [Å]: %1");
    const QString translation = QStringLiteral("Translations of Grains [Å]: %1 %2");
    const NumberRange shifts = numberFromTo(-kLargestTranslation, kLargestTranslation);
    const NumberRange turns = numberFromTo(-kLargestTurn, kLargestTurn);
    // A grain keeps only its atoms between its proximity and the edge of the
    // block: a proximity beyond half the block's height leaves it none.
    const float halfHeight = options->blockHeight / 2.0f;
    // A block 60 high allows proximities from -100 to 30, while one 500 high is held to 100 by the
    // constant. A height of zero or less sets no limit of its own. The explicit double is needed
    // because the two arguments of min differ in type.
    const NumberRange proximities = numberFromTo(
        -kLargestProximity, halfHeight > 0.0f ? std::min<double>(kLargestProximity, halfHeight) : kLargestProximity);
    // As the first refusal stops the loop, the row order is the order in which boxes are reported.
    // The depth and the counts are judged in the automatic mode too.
    const struct {
        QLineEdit* box;
        QString name;
        NumberRange range;
    } boxes[] = {
        {f.proximityTop, proximity.arg(QStringLiteral("Top")), proximities},
        {f.proximityBottom, proximity.arg(QStringLiteral("Bottom")), proximities},
        {f.translationAx, translation.arg(QStringLiteral("A"), QStringLiteral("X")), shifts},
        {f.translationAy, translation.arg(QStringLiteral("A"), QStringLiteral("Y")), shifts},
        {f.translationAz, translation.arg(QStringLiteral("A"), QStringLiteral("Z")), shifts},
        {f.translationBx, translation.arg(QStringLiteral("B"), QStringLiteral("X")), shifts},
        {f.translationBy, translation.arg(QStringLiteral("B"), QStringLiteral("Y")), shifts},
        {f.translationBz, translation.arg(QStringLiteral("B"), QStringLiteral("Z")), shifts},
        {f.rotationA, QStringLiteral("Rotation of Grains: A [°CCW]"), turns},
        {f.rotationB, QStringLiteral("Rotation of Grains: B [°CW]"), turns},
        {f.rotationOfInterface, QStringLiteral("Rotation of Interface [°CCW]"), turns},
        {f.numRepeatA, QStringLiteral("# repeats of A"), wholeFromTo(1, kMostRepeats)},
        {f.numRepeatB, QStringLiteral("# repeats of B"), wholeFromTo(1, kMostRepeats)},
        {f.depth, QStringLiteral("Fixed Depth in \u00c5"), positiveUpTo(kDeepestInterface)},
    };
    // Returning without the base class call keeps the dialog open, with the texts as typed, so the
    // user can correct the box.
    for (const auto& b : boxes)
        if (!openingTexts.check(b.box, b.name, b.range))
            return;
    QDialog::accept();
}

// Expects boxes that accept has let through, as it checks nothing itself: unreadable text would be
// stored as 0.
void TInterfaceOptionsDialog::saveOptions()
{
    Form& f = *form;
    InterfaceOptions& o = *options;
    o.topCrystalIsA = f.topCrystalIsA->isChecked();
    o.proximityTop = boxNumber(f.proximityTop);
    o.proximityBottom = boxNumber(f.proximityBottom);
    // Only x, y and z of the translations are replaced; their fourth component stays as it was in
    // the options.
    readIndices(o.translationA, f.translationAx, f.translationAy, f.translationAz);
    readIndices(o.translationB, f.translationBx, f.translationBy, f.translationBz);
    o.rotationA = boxNumber(f.rotationA);
    o.rotationB = negated(boxNumber(f.rotationB));
    o.rotationOfInterface = boxNumber(f.rotationOfInterface);
    o.depth = boxNumber(f.depth);
    // The counts are read again from the boxes, although typing may have stored them already,
    // because typing that could not be fitted leaves the options at the earlier count.
    o.numRepeatA = f.numRepeatA->text().toInt();
    o.numRepeatB = f.numRepeatB->text().toInt();
    o.fixedDepth = f.fixedDepth->isChecked();
}
