#include "ui/dialogs/number_of_unit_cells_dialog.h"

#include <QIntValidator>

#include "ui_number_of_unit_cells_dialog.h"

TNumberOfUnitCellsDialog::TNumberOfUnitCellsDialog(int a, int b, int c, QWidget* parent)
    : QDialog(parent), form(new Ui::TNumberOfUnitCellsDialog)
{
    form->setupUi(this);
    auto* cells = new QIntValidator(1, 999, this);
    form->numCellsA->setValidator(cells);
    form->numCellsB->setValidator(cells);
    form->numCellsC->setValidator(cells);
    form->numCellsA->setText(QString::number(a));
    // Typing replaces the first count at once.
    form->numCellsA->selectAll();
    form->numCellsB->setText(QString::number(b));
    form->numCellsC->setText(QString::number(c));
}

TNumberOfUnitCellsDialog::~TNumberOfUnitCellsDialog()
{
    delete form;
}

void TNumberOfUnitCellsDialog::accept()
{
    na = form->numCellsA->text().toInt();
    nb = form->numCellsB->text().toInt();
    nc = form->numCellsC->text().toInt();
    QDialog::accept();
}
