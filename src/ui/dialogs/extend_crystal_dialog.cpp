/*
 * Asks for the number of unit cells along A, B and C. OK goes through two checks: each field must
 * hold a whole number from 1 to 999, then the three are multiplied by the atoms per cell and the
 * total is held against memory. The caller's counts are untouched by this; getNumberOfCells writes
 * them in a separate call, reading the fields again.
 */
#include "ui/dialogs/extend_crystal_dialog.h"

#include <QIntValidator>
#include <algorithm>

#include "core/log.h"
#include "model/crystal/atom_memory.h"
#include "ui/frame/number_fields.h"
#include "ui_extend_crystal_dialog.h"

TExtendCrystalDialog::TExtendCrystalDialog(int16_t* counts, int atomsPerCell, QWidget* parent)
    : QDialog(parent), counts(counts), atomsPerCell(atomsPerCell), form(new Ui::TExtendCrystalDialog)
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
    // toInt gives 0 for text that is no number, and the clamp keeps the value within int16_t
    // before the cast.
    auto read = [](const QLineEdit* field) {
        return static_cast<int16_t>(std::clamp(field->text().toInt(), 0, 32767));
    };
    counts[0] = read(form->numCellsA);
    counts[1] = read(form->numCellsB);
    counts[2] = read(form->numCellsC);
}

void TExtendCrystalDialog::accept()
{
    // Each count is a whole number of cells; an emptied field is no count.
    const NumberRange cells = wholeFromTo(1, 999);
    const struct {
        QLineEdit* field;
        const char* name;
    } fields[] = {{form->numCellsA, "Total number of unit cells in A direction"},
                  {form->numCellsB, "Total number of unit cells in B direction"},
                  {form->numCellsC, "Total number of unit cells in C direction"}};
    // A double, because the product can pass the range of int: 100 atoms in 999 x 999 x 999 cells
    // make about 9.97e10.
    double atoms = std::max(atomsPerCell, 0);
    for (const auto& f : fields) {
        const std::optional<double> count = checkedField(f.field, QString::fromLatin1(f.name), cells);
        if (!count)
            return;
        atoms *= *count;
    }
    if (!atomsFitInMemory(atoms, kCrystalBytesPerAtom)) {
        showMessage(atomsMemoryRefusal(atoms, kCrystalBytesPerAtom, "atoms of a crystal"));
        form->numCellsA->setFocus(Qt::OtherFocusReason);
        form->numCellsA->selectAll();
        return;
    }
    QDialog::accept();
}
