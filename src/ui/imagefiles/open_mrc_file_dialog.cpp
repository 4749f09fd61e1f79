/*
 * Shows the choice form and, once accepted, copies the radio state into the caller's bool, if
 * given, before the dialog closes.
 */
#include "ui/imagefiles/open_mrc_file_dialog.h"

#include "ui_open_mrc_file_dialog.h"

TOpenMRCFileDialog::TOpenMRCFileDialog(bool* stack, QWidget* parent)
    : QDialog(parent), openAsStack(stack), form(new Ui::TOpenMRCFileDialog)
{
    form->setupUi(this);
}

TOpenMRCFileDialog::~TOpenMRCFileDialog()
{
    delete form;
}

void TOpenMRCFileDialog::accept()
{
    if (openAsStack)
        *openAsStack = form->imageStack->isChecked();
    QDialog::accept();
}
