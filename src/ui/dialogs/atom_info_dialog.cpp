#include "ui/dialogs/atom_info_dialog.h"

#include <QGroupBox>
#include <QLineEdit>
#include <cmath>

#include "model/crystal/element_table.h"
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
    if (wasEdited) {
        const int z = atomicNumberOfSymbol(fields[kSymbol]->text().toLatin1().constData());
        if (isValidAtomicNumber(z)) {
            target->atomicNumber = static_cast<int16_t>(z);
            target->symbol = gElementSymbols[z - 1];
        }
        if (fields[kTag]->text().contains('-'))
            target->setLabelSuffix(nullptr);
        double* values[] = {&target->x, &target->y, &target->z, &target->B, &target->occupancy};
        const double opening[] = {atomAtOpening.x, atomAtOpening.y, atomAtOpening.z, atomAtOpening.B,
                                  atomAtOpening.occupancy};
        for (int i = kX; i < kFieldCount; ++i) {
            // A field still showing its opening text writes nothing: the text
            // is the value rounded to four digits, not the value.
            if (fields[i]->text() == openingTexts[i])
                continue;
            const float typed = fields[i]->text().toFloat();
            if (std::fabs(typed - opening[i - kX]) > 0.01) {
                *values[i - kX] = typed;
                if (values[i - kX] == &target->B)
                    target->displacementGiven = true;
            }
        }
    }
    QDialog::accept();
}
