#pragma once

// TAtomDialog, "Atoms in the Unit Cell": every unit-cell atom of a crystal
// as a table row, for viewing. Nothing typed into the table is read back.

#include <QDialog>

class TCrystal;

namespace Ui {
class TAtomDialog;
}

class TAtomDialog : public QDialog
{
    Q_OBJECT

public:
    TAtomDialog(TCrystal* crystal, QWidget* parent);
    ~TAtomDialog() override;

private:
    Ui::TAtomDialog* form;
};
