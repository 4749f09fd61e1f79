#pragma once

// TExtendCrystalDialog: how many unit cells a supercell spans along A, B
// and C. It always proposes 2 x 2 x 2 and reads nothing from the crystal;
// getNumberOfCells writes the three fields (an empty one reads as 0) into
// the caller's counts after OK.

#include <QDialog>
#include <cstdint>

namespace Ui {
class TExtendCrystalDialog;
}

class TExtendCrystalDialog : public QDialog
{
    Q_OBJECT

public:
    // counts: three counts for A, B and C, not owned.
    TExtendCrystalDialog(int16_t* counts, QWidget* parent);
    ~TExtendCrystalDialog() override;

    void getNumberOfCells();

private:
    int16_t* counts = nullptr;
    Ui::TExtendCrystalDialog* form;
};
