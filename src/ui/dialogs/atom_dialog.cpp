/*
 * Fills a read-only table once, in the constructor, with one row of texts per unit-cell atom; the
 * crystal pointer is not kept, so later changes to the crystal do not show.
 */
#include "ui/dialogs/atom_dialog.h"

#include <QPushButton>

#include "model/crystal/crystal.h"
#include "ui/dialogs/atom_table.h"
#include "ui_atom_dialog.h"

TAtomDialog::TAtomDialog(TCrystal* crystal, QWidget* parent) : QDialog(parent), form(new Ui::TAtomDialog)
{
    form->setupUi(this);
    auto* table = findChild<TAtomTable*>("tableWidget");
    // A null crystal or a missing atom array gives an empty table.
    const int count = crystal && crystal->cellAtoms ? crystal->unitCellAtomCount : 0;
    // A view: nothing typed into it would be read back, so nothing is typed.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows must exist before setItem can place cells in them.
    table->setRowCount(count);
    table->setAtomColumnWidths();
    for (int row = 0; row < count; ++row) {
        const QStringList texts = TAtomTable::rowTexts(crystal->cellAtoms[row], "%.4f");
        for (int column = 0; column < texts.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    if (auto* dismiss = findChild<QPushButton*>("dismiss")) {
        dismiss->setDefault(true);
        dismiss->setAutoDefault(true);
    }
}

TAtomDialog::~TAtomDialog()
{
    delete form;
}
