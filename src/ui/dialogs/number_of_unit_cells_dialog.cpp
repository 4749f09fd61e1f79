/*
 * Edits three counts of unit cells, each held to 1 to 999. The constructor puts the given counts
 * into the fields and not into na, nb and nc, which stay 0 until accept has checked all three.
 */
#include "ui/dialogs/number_of_unit_cells_dialog.h"

#include <QIntValidator>

#include "ui/frame/number_fields.h"
#include "ui_number_of_unit_cells_dialog.h"

namespace {

constexpr int kMostCells = 999;

} // namespace

TNumberOfUnitCellsDialog::TNumberOfUnitCellsDialog(int a, int b, int c, QWidget* parent)
    : QDialog(parent), form(new Ui::TNumberOfUnitCellsDialog)
{
    form->setupUi(this);
    auto* cells = new QIntValidator(1, kMostCells, this);
    form->numCellsA->setValidator(cells);
    form->numCellsB->setValidator(cells);
    form->numCellsC->setValidator(cells);
    // setText does not consult the validator, so a count outside the range is shown as given and
    // is first judged in accept.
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
    // The validator still lets a box be emptied; an empty box is no count.
    const NumberRange cells = wholeFromTo(1, kMostCells);
    const std::optional<double> a =
        checkedField(form->numCellsA, QStringLiteral("Number of unit cells in A direction"), cells);
    if (!a)
        return;
    const std::optional<double> b =
        checkedField(form->numCellsB, QStringLiteral("Number of unit cells in B direction"), cells);
    if (!b)
        return;
    const std::optional<double> c =
        checkedField(form->numCellsC, QStringLiteral("Number of unit cells in C direction"), cells);
    if (!c)
        return;
    // Stored together after the last check, so a refusal at B or C leaves all three members as
    // they were.
    na = static_cast<int>(*a);
    nb = static_cast<int>(*b);
    nc = static_cast<int>(*c);
    QDialog::accept();
}
