/*
 * Edits the drawing options of a ring pattern. The constructor builds the form, connects it and
 * fills it from the pattern. After that, slots enable or grey the radio buttons to suit the
 * partial-ring and arc choices, and colour picks collect in working copies. accept() checks the
 * two numbers, stores the options, derives the dependent ones, and rebuilds the table if the
 * largest g has changed.
 */
#include "ui/diffraction/ring_pattern_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/frame/small_widgets.h"
#include "ui/diffraction/pattern_dialog_support.h"
#include "model/diffraction/recip_lattice.h"

// The groups have fixed rectangles and the dialog has no layout of its own, so resizing between
// the minimum and maximum moves nothing. At the starting width of 546 the right group ends at 282
// + 254 = 536, and the buttons at 330 + 206 = 536 line up with it.
void RingPatternOptionsForm::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("TRingPatternOptionsDialog"));
    dialog->setWindowTitle(QStringLiteral("Ring Pattern Options"));
    dialog->resize(546, 328);
    dialog->setMinimumSize(500, 300);
    dialog->setMaximumSize(595, 357);

    groupBox_5 = makeGroup(dialog, "groupBox_5", QStringLiteral("Basic Setting"));
    groupBox_5->setGeometry(10, 10, 262, 120);
    auto* basic = new QVBoxLayout(groupBox_5);
    auto* layoutWidget = new QWidget(groupBox_5);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    auto* fields = new QVBoxLayout(layoutWidget);
    fields->setObjectName(QStringLiteral("verticalLayout"));
    fields->setContentsMargins(0, 0, 0, 0);
    // Builds one label and field, appends them to the column and returns the field for the form to
    // keep. The text 150 is a filler that fillForm() replaces when there is a pattern.
    auto fieldRow = [&](const char* rowName, const char* labelName, const char* text, const char* name) {
        auto* row = new QHBoxLayout;
        row->setObjectName(QString::fromLatin1(rowName));
        row->addWidget(makeLabel(layoutWidget, labelName, QString::fromUtf8(text)));
        QLineEdit* field = makeField(layoutWidget, name, 60);
        field->setText(QStringLiteral("150"));
        row->addWidget(field);
        fields->addLayout(row);
        return field;
    };
    maxGVector = fieldRow("horizontalLayout_2", "label_15", "Maximum G-Vector [Å⁻¹]", "maxGVector");
    minStructureFactor = fieldRow("horizontalLayout_3", "label_16", "Minimum Structure Factor", "minStructureFactor");
    basic->addWidget(layoutWidget);
    drawCenterSpot = makeCheckBox(groupBox_5, "drawCenterSpot", QStringLiteral("Draw Center Spot"));
    basic->addWidget(drawCenterSpot);

    groupBox = makeGroup(dialog, "groupBox", QStringLiteral("Colors"));
    groupBox->setGeometry(10, 136, 262, 150);
    auto* colours = new QVBoxLayout(groupBox);
    grayScale = makeCheckBox(groupBox, "grayScale", QStringLiteral("Gray Scale"));
    colours->addWidget(grayScale);
    colours->addLayout(makeColorRow(groupBox, lineColor, "lineColor", "textColor_label_2", "Line Color"));
    colours->addLayout(makeColorRow(groupBox, textColor, "textColor", "textColor_label", "Text Color"));
    colours->addLayout(makeColorRow(groupBox, windowColor, "windowColor", "windowColor_label", "Window Color"));
    drawWhiteOnBlack =
        makeCheckBox(groupBox, "drawWhiteOnBlack", QStringLiteral("Draw White Spots / Black Background"));
    colours->addWidget(drawWhiteOnBlack);

    groupBox_3 = makeGroup(dialog, "groupBox_3", QStringLiteral("Indexing and Ring Type"));
    groupBox_3->setGeometry(282, 10, 254, 276);
    auto* indexing = new QVBoxLayout(groupBox_3);
    drawPartialRings = makeCheckBox(groupBox_3, "drawPartialRings", QStringLiteral("Draw Partial Rings"));
    indexing->addWidget(drawPartialRings);
    // Each radio pair in a container of its own, so the pairs exclude only each other.
    auto radioPair = [&](const char* container, const char* layout, QRadioButton*& first, const char* firstName,
                         const char* firstText, QRadioButton*& second, const char* secondName,
                         const char* secondText) {
        auto* widget = new QWidget(groupBox_3);
        widget->setObjectName(QString::fromLatin1(container));
        auto* pair = new QVBoxLayout(widget);
        pair->setObjectName(QString::fromLatin1(layout));
        pair->setContentsMargins(20, 0, 0, 0);
        // first and second refer to the form's own pointers, which are set here.
        first = makeRadioButton(widget, firstName, QString::fromUtf8(firstText));
        second = makeRadioButton(widget, secondName, QString::fromUtf8(secondText));
        pair->addWidget(first);
        pair->addWidget(second);
        indexing->addWidget(widget);
    };
    radioPair("verticalLayoutWidget_4", "verticalLayout_4", drawArcs, "drawArcs", "Arcs", drawSemiCircles,
              "drawSemiCircles", "Semi-Circles");
    radioPair("verticalLayoutWidget_5", "verticalLayout_5", drawRightSideCircles, "drawRightSideCircles",
              "Right Side", drawLeftSideCircles, "drawLeftSideCircles", "Left Side");
    indexDiffractionSpots =
        makeCheckBox(groupBox_3, "indexDiffractionSpots", QStringLiteral("Index Diffraction Rings"));
    indexing->addWidget(indexDiffractionSpots);
    showDSpacings = makeCheckBox(groupBox_3, "showDSpacings", QStringLiteral("Show d-spacings"));
    indexing->addWidget(showDSpacings);
    radioPair("verticalLayoutWidget_3", "verticalLayout_3", dspacingRealUnits, "dspacingRealUnits",
              "In real units [Å]", dspacingReciprocaUnits, "dspacingReciprocaUnits", "In reciprocal units [Å⁻¹]");
    dspacingRealUnits->setChecked(true);
    drawRightSideCircles->setChecked(true);

    buttonBox = makeOkCancelBox(dialog, 330, 292, 206, 30);

    // The dialog and its controls in 8 points.
    QFont font = dialog->font();
    font.setPointSize(8);
    dialog->setFont(font);
    // findChildren() searches the whole tree below the dialog but finds just the widgets that
    // exist by now, so this loop has to follow the creation of the last control.
    for (QWidget* child : dialog->findChildren<QWidget*>())
        child->setFont(font);
    setTabChain({maxGVector, minStructureFactor, drawCenterSpot, grayScale, lineColor, textColor, drawPartialRings,
                 drawArcs, drawSemiCircles, drawRightSideCircles, drawLeftSideCircles, indexDiffractionSpots,
                 showDSpacings, dspacingRealUnits, dspacingReciprocaUnits, buttonBox});
}

// Gives the first four members by position. The ring form has no Kikuchi boxes, so the members for
// them are left to their defaults.
LabelOptionWidgets RingPatternOptionsForm::labelOptions() const
{
    return {indexDiffractionSpots, showDSpacings, dspacingRealUnits, dspacingReciprocaUnits};
}

TRingPatternOptionsDialog::TRingPatternOptionsDialog(TRecipLattice* lattice, QWidget* parent)
    : QDialog(parent), form(new RingPatternOptionsForm), pattern(lattice)
{
    form->setupUi(this);
    connect(form->drawPartialRings, &QCheckBox::toggled, this, &TRingPatternOptionsDialog::drawPartialCirclesToggled);
    connect(form->showDSpacings, &QCheckBox::toggled, this, &TRingPatternOptionsDialog::showDSpacingsToggled);
    // clicked, unlike toggled, is not sent by setChecked(), so fillForm() can choose a radio
    // button without running these two slots, and sets the enabled states itself.
    connect(form->drawSemiCircles, &QRadioButton::clicked, this, &TRingPatternOptionsDialog::drawSemiCirclesClicked);
    connect(form->drawArcs, &QRadioButton::clicked, this, &TRingPatternOptionsDialog::drawArcsClicked);
    fillForm();
}

TRingPatternOptionsDialog::~TRingPatternOptionsDialog()
{
    // Frees the struct of pointers, not the widgets it points to.
    delete form;
}

// Called once, by the constructor. Without a pattern the controls stay as setupUi() left them.
void TRingPatternOptionsDialog::fillForm()
{
    if (!pattern)
        return;
    lineRGB = pattern->lineColor;
    textRGB = pattern->textColor;
    windowRGB = pattern->windowColor;
    // Fixed decimals: a largest g of 2.5 reads 2.500, and a minimum of 0.5 reads 0.50 on the next
    // line.
    form->maxGVector->setText(QString::asprintf("%.3f", pattern->maxGVector));
    form->minStructureFactor->setText(QString::asprintf("%.2f", pattern->minStructureFactor));
    // The toggles' slots would write the pattern: filling keeps them quiet.
    const QSignalBlocker partial(form->drawPartialRings), spacings(form->showDSpacings);
    loadLabelOptions(form->labelOptions(), *pattern);
    form->drawCenterSpot->setChecked(pattern->drawCenterSpot);
    form->grayScale->setChecked(pattern->grayScale);
    form->drawWhiteOnBlack->setChecked(pattern->drawWhiteOnBlack);
    // Its slot is blocked at this point, so the enabled states that drawPartialCirclesToggled()
    // would set are worked out below.
    form->drawPartialRings->setChecked(pattern->drawPartialRings);
    (pattern->drawRightSideCircles ? form->drawRightSideCircles : form->drawLeftSideCircles)->setChecked(true);
    // Without partial rings the four shape buttons are greyed. A greyed button can still be
    // checked from code, so the stored choices stay visible and are there when partial rings are
    // switched on.
    if (!pattern->drawPartialRings)
        for (QRadioButton* b : {form->drawArcs, form->drawSemiCircles, form->drawRightSideCircles,
                                form->drawLeftSideCircles})
            b->setEnabled(false);
    (pattern->drawArcs ? form->drawArcs : form->drawSemiCircles)->setChecked(true);
    // Arcs have no side. With partial rings on and arcs chosen, Arcs and Semi-Circles stay enabled
    // and the two sides are greyed, the same result as the toggle slot gives.
    if (pattern->drawArcs) {
        form->drawRightSideCircles->setEnabled(false);
        form->drawLeftSideCircles->setEnabled(false);
    }
    form->lineColor->setColorRGB(lineRGB);
    form->textColor->setColorRGB(textRGB);
    form->windowColor->setColorRGB(windowRGB);
    connect(form->lineColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeLineColor);
    connect(form->textColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeTextColor);
    connect(form->windowColor, &TColorButton::modified, this, &TRingPatternOptionsDialog::changeWindowColor);
    // Recorded last, since the checks in accept() are given the texts the fields showed at this
    // point.
    opening.rememberFieldsOf(this);
}

PatternSettingFields TRingPatternOptionsDialog::settingFields() const
{
    return {.maxGVector = form->maxGVector, .minStructureFactor = form->minStructureFactor};
}

// The colour slots touch the working copies alone; accept() copies them to the pattern.
void TRingPatternOptionsDialog::changeLineColor(QColor color)
{
    lineRGB = toColorRGB(color);
}

void TRingPatternOptionsDialog::changeTextColor(QColor color)
{
    textRGB = toColorRGB(color);
}

void TRingPatternOptionsDialog::changeWindowColor(QColor color)
{
    windowRGB = toColorRGB(color);
}

// The sides need both conditions: ticking the box while Arcs is chosen enables Arcs and
// Semi-Circles but leaves the sides greyed. Without a pattern the buttons still follow the box.
void TRingPatternOptionsDialog::drawPartialCirclesToggled(bool on)
{
    if (pattern)
        pattern->drawPartialRings = on;
    form->drawArcs->setEnabled(on);
    form->drawSemiCircles->setEnabled(on);
    const bool sides = on && form->drawSemiCircles->isChecked();
    form->drawRightSideCircles->setEnabled(sides);
    form->drawLeftSideCircles->setEnabled(sides);
}

void TRingPatternOptionsDialog::showDSpacingsToggled(bool on)
{
    toggleDSpacings(form->labelOptions(), pattern, on);
}

// Needs no look at the partial-ring box: once a pattern is loaded, this button is enabled only
// while that box is ticked. The choice itself is read in accept().
void TRingPatternOptionsDialog::drawSemiCirclesClicked()
{
    form->drawRightSideCircles->setEnabled(true);
    form->drawLeftSideCircles->setEnabled(true);
}

// Greys the sides without unchecking them, so the last side comes back with Semi-Circles, and
// accept() stores it even for arcs.
void TRingPatternOptionsDialog::drawArcsClicked()
{
    form->drawRightSideCircles->setEnabled(false);
    form->drawLeftSideCircles->setEnabled(false);
}

void TRingPatternOptionsDialog::accept()
{
    TRecipLattice* p = pattern;
    if (rejectWhileComputing(this, p))
        return;
    // Nothing is written unless every number typed can be used.
    if (!settingFieldsUsable(settingFields(), opening))
        return;
    // Read before storeSettingFields() overwrites them; both are compared with the stored values
    // further down.
    const float oldMaxG = p->maxGVector, oldMinimum = p->minStructureFactor;
    // Stored like the other pattern dialogs store them, though shown in fixed decimals.
    storeSettingFields(settingFields(), *p);
    storeLabelOptions(form->labelOptions(), *p);
    p->drawPartialRings = form->drawPartialRings->isChecked();
    p->drawCenterSpot = form->drawCenterSpot->isChecked();
    // One flag stands for each radio pair: false here means semi-circles, and false on the next
    // line means the left side.
    p->drawArcs = form->drawArcs->isChecked();
    p->drawRightSideCircles = form->drawRightSideCircles->isChecked();
    p->grayScale = form->grayScale->isChecked();
    p->drawWhiteOnBlack = form->drawWhiteOnBlack->isChecked();
    p->lineColor = lineRGB;
    p->textColor = textRGB;
    p->windowColor = windowRGB;
    // Called after the last option is stored, so that it sees the new values.
    applyDerivedOptions(*p);
    if (p->maxGVector != oldMaxG && !recomputePatternTable(this, pattern))
        return;
    // A new minimum alone causes no rebuild but is tested as well. The test follows the rebuild so
    // that it looks at the new table, and the dialog closes whatever it finds.
    if (p->maxGVector != oldMaxG || p->minStructureFactor != oldMinimum)
        tellWhenPatternIsEmpty(*p);
    QDialog::accept();
}
