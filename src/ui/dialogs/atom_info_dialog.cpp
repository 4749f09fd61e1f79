#include "ui/dialogs/atom_info_dialog.h"

#include <QGroupBox>
#include <QLineEdit>
#include <cmath>

#include "model/crystal/element_table.h"
#include "ui/frame/number_fields.h"
#include "ui_atom_info_dialog.h"

TAtomInfoDialog::TAtomInfoDialog(AtomSite* atom, QWidget* parent)
    : QDialog(parent), atomAtOpening(*atom), target(atom), form(new Ui::TAtomInfoDialog)
{
    form->setupUi(this);
    static const char* const names[kFieldCount] = {"symbol", "tag", "xPos", "yPos", "zPos", "dw", "occupancy"};
    const QString label = QString::fromLatin1(atom->labelSuffix);
    openingTexts[kSymbol] = QString::fromLatin1(atom->symbol ? atom->symbol : "");
    openingTexts[kTag] = label.isEmpty() ? QStringLiteral("-") : label;
    const double numbers[] = {atom->x, atom->y, atom->z, atom->B, atom->occupancy};
    for (int i = kX; i < kFieldCount; ++i)
        openingTexts[i] = QString::number(numbers[i - kX], 'g', 4);
    for (int i = 0; i < kFieldCount; ++i) {
        fields[i] = findChild<QLineEdit*>(QString::fromLatin1(names[i]));
        fields[i]->setText(openingTexts[i]);
        // Connected after filling: only typing marks the atom as edited.
        connect(fields[i], &QLineEdit::textEdited, this, &TAtomInfoDialog::edited);
    }
}

TAtomInfoDialog::~TAtomInfoDialog()
{
    delete form;
}

void TAtomInfoDialog::setCoordinateTitle(const QString& title)
{
    if (auto* box = findChild<QGroupBox*>("coordinateBox"))
        box->setTitle(title);
}

void TAtomInfoDialog::edited(const QString&)
{
    wasEdited = true;
}

void TAtomInfoDialog::accept()
{
    // Every changed number judged before the atom is touched. Coordinates
    // (fractional, or angstroms in a slab) within a generous bound; a
    // Debye-Waller factor and an occupancy as a structure file may hold them.
    const QGroupBox* box = findChild<QGroupBox*>("coordinateBox");
    const QString coordinates = box ? box->title() : QStringLiteral("Fractional Coordinates");
    const struct {
        int field;
        QString name;
        NumberRange range;
    } numbers[] = {
        {kX, coordinates + QStringLiteral(": X"), numberFromTo(-1.0e4, 1.0e4)},
        {kX + 1, coordinates + QStringLiteral(": Y"), numberFromTo(-1.0e4, 1.0e4)},
        {kX + 2, coordinates + QStringLiteral(": Z"), numberFromTo(-1.0e4, 1.0e4)},
        {kX + 3, QStringLiteral("Debye Waller"), numberFromTo(0.0, 1000.0)},
        {kX + 4, QStringLiteral("Occupancy"), numberFromTo(0.0, 1.0)},
    };
    for (const auto& n : numbers)
        if (fields[n.field]->text() != openingTexts[n.field] && !checkedField(fields[n.field], n.name, n.range))
            return;
    std::optional<int> element;
    if (fields[kSymbol]->text() != openingTexts[kSymbol]) {
        element = checkedElementField(fields[kSymbol], QStringLiteral("Chemical Element"));
        if (!element)
            return;
    }
    if (wasEdited) {
        if (element) {
            target->atomicNumber = static_cast<int16_t>(*element);
            target->symbol = gElementSymbols[*element - 1];
        }
        if (fields[kTag]->text().contains('-'))
            target->setLabelSuffix(nullptr);
        double* values[] = {&target->x, &target->y, &target->z, &target->B, &target->occupancy};
        for (int i = kX; i < kFieldCount; ++i) {
            // A field still showing its opening text writes nothing: the text
            // is the value rounded to four digits, not the value. Any other
            // text is the value the user means, however close to the old one
            // (0.505 over 0.5 is an edit, not a slip to be dropped).
            if (fields[i]->text() == openingTexts[i])
                continue;
            // Read in double precision: the value typed is the value kept
            // ("0.2" stays 0.2, not the single-precision 0.2000000030).
            *values[i - kX] = fields[i]->text().trimmed().toDouble();
            // A typed value has none of its file's uncertainty.
            if (i - kX < 3)
                target->coordinateUncertainty[i - kX] = 0;
            if (values[i - kX] == &target->occupancy)
                target->occupancyUncertainty = 0;
            if (values[i - kX] == &target->B) {
                target->displacementGiven = true;
                target->displacementUncertainty = 0;
            }
        }
    }
    QDialog::accept();
}
