#pragma once

// TNumberOfUnitCellsDialog: how many unit cells of a crystal are shown along
// a, b and c. The caller reads na, nb and nc after OK; an empty field reads
// as 0, which the caller raises to 1.

#include <QDialog>

namespace Ui {
class TNumberOfUnitCellsDialog;
}

class TNumberOfUnitCellsDialog : public QDialog
{
    Q_OBJECT

public:
    TNumberOfUnitCellsDialog(int na, int nb, int nc, QWidget* parent);
    ~TNumberOfUnitCellsDialog() override;

    int na = 0;
    int nb = 0;
    int nc = 0;

public slots:
    void accept() override;

private:
    Ui::TNumberOfUnitCellsDialog* form;
};
