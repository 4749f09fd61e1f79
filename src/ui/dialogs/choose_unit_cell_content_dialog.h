#pragma once

// TChooseUnitCellContentDialog: whether a unit cell defined in a layered
// view takes the atoms of all layers or only those of the active visible
// one. The answer is read whatever the dialog's result (Escape included).

#include <QDialog>

namespace Ui {
class TChooseUnitCellContentDialog;
}

class TChooseUnitCellContentDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TChooseUnitCellContentDialog(QWidget* parent);
    ~TChooseUnitCellContentDialog() override;

    bool includeAllLayers() const;

private:
    Ui::TChooseUnitCellContentDialog* form;
};
