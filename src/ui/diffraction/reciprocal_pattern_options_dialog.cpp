/*
 * Edits a lattice's spot radius, limits, labels and colours. The form builds the widgets and hands
 * them out in small groups, so that shared helpers can load, check and store them. The constructor
 * builds, connects and then loads; the colour slots change the dialog's working copies, while the
 * two toggles go straight to the lattice. accept() checks first, then stores, and rebuilds the
 * spot table when the largest g has changed.
 */
#include "ui/diffraction/reciprocal_pattern_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/frame/small_widgets.h"
#include "core/numeric.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"

namespace {

// A central spot of less than a pixel is not drawn, and every other spot is
// smaller than it; the largest is far wider than any screen.
constexpr double kSmallestDiskPixels = 1.0;
constexpr double kLargestDiskPixels = 10000.0;

} // namespace

// The groups sit at fixed pixel positions in a window of fixed size. The right one ends at 300 +
// 381 = 681, 10 pixels from the edge at 691, so changing one rectangle means adjusting the others
// and the window with it.
void ReciprocalPatternOptionsForm::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("TReciprocalPatternOptionsDialog"));
    dialog->setWindowTitle(QStringLiteral("SAD Pattern Options"));
    dialog->setFixedSize(691, 263);

    groupBox_5 = makeGroup(dialog, "groupBox_5", QStringLiteral("Settings"));
    groupBox_5->setGeometry(10, 4, 280, 220);
    auto* settings = new QGridLayout(groupBox_5);
    diskRadius = makeField(groupBox_5, "diskRadius", 60, true);
    maxExcitationError = makeField(groupBox_5, "maxExcitationError", 60, true);
    maxGVector = makeField(groupBox_5, "maxGVector", 60, true);
    minStructureFactor = makeField(groupBox_5, "minStructureFactor", 60, true);
    // Display only: load() fills it with the radius divided by the camera length, and accept()
    // does not read it.
    diskRadius2 = makeField(groupBox_5, "diskRadius2", 60, true);
    diskRadius2->setReadOnly(true);
    lockDiskRadius = makeCheckBox(groupBox_5, "lockDiskRadius", QStringLiteral("Lock"));
    lockDiskRadius->setLayoutDirection(Qt::RightToLeft); // its box to the right of its text
    settings->addWidget(makeLabel(groupBox_5, "label_6", QStringLiteral("Central Disk Radius [px]")), 0, 0);
    settings->addWidget(diskRadius, 0, 1);
    // The radius in reciprocal units and its lock, under the radius.
    auto* reciprocal = new QHBoxLayout;
    reciprocal->addWidget(lockDiskRadius);
    reciprocal->addStretch();
    reciprocal->addWidget(makeLabel(groupBox_5, "label_7", QStringLiteral(" [Å⁻¹]")));
    settings->addLayout(reciprocal, 1, 0);
    settings->addWidget(diskRadius2, 1, 1);
    settings->addWidget(makeLabel(groupBox_5, "label_9", QStringLiteral("Max. Excitation Error  [Å⁻¹]")), 2, 0);
    settings->addWidget(maxExcitationError, 2, 1);
    settings->addWidget(makeLabel(groupBox_5, "label_10", QStringLiteral("Maximum G-Vector [Å⁻¹]")), 3, 0);
    settings->addWidget(maxGVector, 3, 1);
    settings->addWidget(makeLabel(groupBox_5, "label_11", QStringLiteral("Minimum Structure Factor")), 4, 0);
    settings->addWidget(minStructureFactor, 4, 1);

    groupBox_3 = makeGroup(dialog, "groupBox_3", QStringLiteral("Options"));
    groupBox_3->setGeometry(300, 4, 381, 220);
    // The check boxes on the left, the colours beside the lower ones.
    auto* columns = new QHBoxLayout(groupBox_3);
    auto* options = new QVBoxLayout;
    options->setSpacing(2);
    columns->addLayout(options);
    LabelOptionWidgets labels;
    // The helper fills the local struct and returns the structure-factor box by itself. The
    // pointers are copied into the form because the struct ends with this method.
    includeStructureFactors = addLabelOptionBoxes(groupBox_3, options, labels);
    indexDiffractionSpots = labels.indexDiffractionSpots;
    showDSpacings = labels.showDSpacings;
    dspacingRealUnits = labels.dspacingRealUnits;
    dspacingReciprocaUnits = labels.dspacingReciprocaUnits;
    drawKikuchiLines = labels.drawKikuchiLines;
    includeHOLZLines = labels.includeHOLZLines;
    indexKikuchiLines = labels.indexKikuchiLines;
    colorsGroup = makeGroup(groupBox_3, "groupBox", QStringLiteral("Colors"));
    auto* colours = new QVBoxLayout(colorsGroup);
    colours->addLayout(makeColorRow(colorsGroup, spotColor, "spotColor", "spotColor_label", "  Spot Color"));
    colours->addLayout(makeColorRow(colorsGroup, textColor, "textColor", "textColor_label", "  Text Color"));
    colours->addLayout(makeColorRow(colorsGroup, lineColor, "lineColor", "lineColor_label", "  Kikuchi Line Color"));
    auto* side = new QVBoxLayout;
    side->addStretch();
    side->addWidget(colorsGroup);
    columns->addLayout(side);

    buttonBox = makeOkCancelBox(dialog, 470, 228, 211, 30);

    applyPatternDialogFonts(dialog);
    setTabChain({diskRadius, maxExcitationError, maxGVector, minStructureFactor, indexDiffractionSpots, showDSpacings,
                 dspacingRealUnits, dspacingReciprocaUnits, drawKikuchiLines, includeHOLZLines, indexKikuchiLines,
                 textColor, lineColor, buttonBox});
}

// The initialisers go by position, so their order has to match the members of LabelOptionWidgets;
// two swapped check boxes would still compile and exchange their options.
LabelOptionWidgets ReciprocalPatternOptionsForm::labelOptions() const
{
    return {indexDiffractionSpots, showDSpacings,    dspacingRealUnits, dspacingReciprocaUnits,
            drawKikuchiLines,      includeHOLZLines, indexKikuchiLines};
}

PatternSettingFields ReciprocalPatternOptionsForm::settingFields() const
{
    // The disc radius is shown in pixels and rescales the spot size: the dialog handles it.
    return {.maxExcitationError = maxExcitationError,
            .maxGVector = maxGVector,
            .minStructureFactor = minStructureFactor};
}

TReciprocalPatternOptionsDialog::TReciprocalPatternOptionsDialog(TRecipLattice* edited, QWidget* parent)
    : QDialog(parent), form(new ReciprocalPatternOptionsForm), lattice(edited)
{
    form->setupUi(this);
    connect(form->showDSpacings, &QCheckBox::toggled, this, &TReciprocalPatternOptionsDialog::showDSpacingsToggled);
    connect(form->drawKikuchiLines, &QCheckBox::toggled, this,
            &TReciprocalPatternOptionsDialog::drawKikuchiLinesToggled);
    load();
}

TReciprocalPatternOptionsDialog::~TReciprocalPatternOptionsDialog()
{
    // The form is a plain struct of pointers, so this frees the struct and not the widgets it
    // points to.
    delete form;
}

// Runs once, from the constructor: a second run would connect the colour buttons again. Without a
// lattice the form stays as setupUi() left it.
void TReciprocalPatternOptionsDialog::load()
{
    if (!lattice)
        return;
    chosenSpotColor = lattice->spotColor;
    chosenLineColor = lattice->lineColor;
    chosenTextColor = lattice->textColor;
    // Shown as whole pixels, so a radius of 12.4 reads 12.
    form->diskRadius->setText(QString::number(saturatingRound<int>(lattice->centralDiskRadius)));
    // Pixels divided by the camera length give the radius in reciprocal units, written with three
    // significant digits: 12 / 500 reads 0.024.
    form->diskRadius2->setText(QString::number(lattice->centralDiskRadius / lattice->cameraLength, 'g', 3));
    loadSettingFields(form->settingFields(), *lattice);
    // The toggles' slots write the lattice: filling keeps them quiet.
    const QSignalBlocker spacings(form->showDSpacings), kikuchi(form->drawKikuchiLines);
    loadLabelOptions(form->labelOptions(), *lattice);
    form->includeStructureFactors->setChecked(lattice->includeStructureFactors);
    form->lockDiskRadius->setChecked(lattice->lockDiskRadius);
    form->spotColor->setColorRGB(chosenSpotColor);
    form->lineColor->setColorRGB(chosenLineColor);
    form->textColor->setColorRGB(chosenTextColor);
    // Connected after setColorRGB(), so filling the buttons cannot call the colour slots.
    connect(form->spotColor, &TColorButton::modified, this, &TReciprocalPatternOptionsDialog::changeSpotColor);
    connect(form->lineColor, &TColorButton::modified, this, &TReciprocalPatternOptionsDialog::changeLineColor);
    connect(form->textColor, &TColorButton::modified, this, &TReciprocalPatternOptionsDialog::changeTextColor);
    // Taken last, when the texts are final, since accept() hands this record to its checks.
    opening.rememberFieldsOf(this);
}

// The three colour slots change a working copy alone; the lattice gets the colour in accept(), so
// Cancel drops it.
void TReciprocalPatternOptionsDialog::changeLineColor(QColor color)
{
    chosenLineColor = toColorRGB(color);
}

void TReciprocalPatternOptionsDialog::changeTextColor(QColor color)
{
    chosenTextColor = toColorRGB(color);
}

void TReciprocalPatternOptionsDialog::changeSpotColor(QColor color)
{
    chosenSpotColor = toColorRGB(color);
}

// The dialog keeps no copy of the old state, so Cancel does not bring it back.
void TReciprocalPatternOptionsDialog::drawKikuchiLinesToggled(bool on)
{
    toggleKikuchiLines(form->labelOptions(), lattice, on);
}

void TReciprocalPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    toggleDSpacings(form->labelOptions(), lattice, on);
}

// Checks, stores, derives and then rebuilds, in that order. An early return skips
// QDialog::accept(), so the dialog does not close as accepted.
void TReciprocalPatternOptionsDialog::accept()
{
    TRecipLattice* l = lattice;
    if (rejectWhileComputing(this, l))
        return;
    // Nothing is written unless every number typed can be used; the radius
    // is in screen pixels.
    if (!opening.check(form->diskRadius, QStringLiteral("Central Disk Radius [px]"),
                       numberFromTo(kSmallestDiskPixels, kLargestDiskPixels))
        || !settingFieldsUsable(form->settingFields(), opening))
        return;
    // Kept before storeSettingFields() overwrites it, to tell at the end whether the table has to
    // be rebuilt.
    const float oldMaxG = l->maxGVector;
    // The spot-size factor follows the typed radius; a radius (old or new)
    // that is not positive and finite cannot scale it, and both stay.
    const float radius = fieldValue(form->diskRadius);
    const float oldRadius = l->centralDiskRadius;
    if (radius > 0.0f && std::isfinite(radius) && oldRadius > 0.0f && std::isfinite(oldRadius)) {
        // With a radius of 20 and a factor of 2, typing 30 gives 30 / 20 * 2 = 3. oldRadius is a
        // copy, so storing the new radius afterwards does not disturb the ratio.
        l->spotSizeFactor = radius / oldRadius * l->spotSizeFactor;
        l->centralDiskRadius = radius;
    }
    storeSettingFields(form->settingFields(), *l);
    storeLabelOptions(form->labelOptions(), *l);
    l->includeStructureFactors = form->includeStructureFactors->isChecked();
    l->lockDiskRadius = form->lockDiskRadius->isChecked();
    // The entries hold references, so the loop reads the dialog's working colours and writes
    // straight into the lattice.
    const struct {
        const ColorRGB& chosen;
        ColorRGB& colour;
        bool& set;
    } colours[] = {{chosenSpotColor, l->spotColor, l->spotColorSet},
                   {chosenLineColor, l->lineColor, l->lineColorSet},
                   {chosenTextColor, l->textColor, l->textColorSet}};
    for (const auto& c : colours)
        if (!(c.chosen == c.colour)) {
            // Raised when the picked colour differs from the lattice's own. An unchanged colour
            // leaves its flag as it was; this loop does not clear one.
            c.set = true;
            c.colour = c.chosen;
        }
    // Derived from the values just stored, so it has to follow both storeLabelOptions() and the
    // structure-factor line.
    l->showSecondLabel = l->showDSpacings || l->includeStructureFactors;
    // Compares the stored numbers, not the texts, so a text that yields the same number causes no
    // rebuild.
    if (l->maxGVector != oldMaxG && !recomputePatternTable(this, lattice))
        return;
    QDialog::accept();
}
