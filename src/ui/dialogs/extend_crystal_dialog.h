#pragma once

// TExtendCrystalDialog: how many unit cells a supercell spans along A, B
// and C. It always proposes 2 x 2 x 2; getNumberOfCells writes the three
// fields (an empty one reads as 0) into the caller's counts after OK. OK
// refuses, with the memory message and the dialog left open, a supercell of
// more atoms than the machine can hold.

#include <QDialog>
#include <cstdint>

namespace Ui {
class TExtendCrystalDialog;
}

class TExtendCrystalDialog : public QDialog
{
    Q_OBJECT

public:
    // counts: three counts for A, B and C, not owned; atomsPerCell: the
    // atoms of the crystal's unit cell.
    TExtendCrystalDialog(int16_t* counts, int atomsPerCell, QWidget* parent);
    ~TExtendCrystalDialog() override;

    void getNumberOfCells();

public slots:
    void accept() override;

private:
    int16_t* counts = nullptr;
    int atomsPerCell = 0;
    Ui::TExtendCrystalDialog* form;
};
