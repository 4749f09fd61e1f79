/*
 * Asks a single either-or question through a form that the dialog allocates, fills and deletes
 * itself, and answers with one radio button's state.
 */
#include "ui/dialogs/choose_unit_cell_content_dialog.h"

#include <QRadioButton>

#include "ui_choose_unit_cell_content_dialog.h"

TChooseUnitCellContentDialog::TChooseUnitCellContentDialog(QWidget* parent)
    : QDialog(parent), form(new Ui::TChooseUnitCellContentDialog)
{
    form->setupUi(this);
}

TChooseUnitCellContentDialog::~TChooseUnitCellContentDialog()
{
    delete form;
}

bool TChooseUnitCellContentDialog::includeAllLayers() const
{
    return form->radioButtonIncludeAll->isChecked();
}
