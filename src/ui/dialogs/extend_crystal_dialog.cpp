#include "ui/dialogs/extend_crystal_dialog.h"

#include <QIntValidator>
#include <algorithm>

#include "ui_extend_crystal_dialog.h"

TExtendCrystalDialog::TExtendCrystalDialog(int16_t* counts, QWidget* parent)
    : QDialog(parent), counts(counts), form(new Ui::TExtendCrystalDialog)
{
    form->setupUi(this);
    auto* cells = new QIntValidator(1, 999, this);
    form->numCellsA->setValidator(cells);
    form->numCellsB->setValidator(cells);
    form->numCellsC->setValidator(cells);
}

TExtendCrystalDialog::~TExtendCrystalDialog()
{
    delete form;
}

void TExtendCrystalDialog::getNumberOfCells()
{
    auto read = [](const QLineEdit* field) {
        return static_cast<int16_t>(std::clamp(field->text().toInt(), 0, 32767));
    };
    counts[0] = read(form->numCellsA);
    counts[1] = read(form->numCellsB);
    counts[2] = read(form->numCellsC);
}
