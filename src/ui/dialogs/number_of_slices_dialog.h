#pragma once

// getNumberOfSlicesDialog: into how many slices of equal thickness a
// structure is cut for multislice simulation. The caller passes the
// thickness and the largest number of slices that leaves none empty; the
// spin box offers 1 to that number and the label shows the slice thickness.

#include <QDialog>
#include <cstdint>

class QLabel;
class QSpinBox;

namespace Ui {
class getNumberOfSlicesDialog;
}

class getNumberOfSlicesDialog : public QDialog
{
    Q_OBJECT

public:
    // *numSlices: the largest number offered, and after OK the chosen one.
    getNumberOfSlicesDialog(float thickness, int* numSlices, QWidget* parent);
    ~getNumberOfSlicesDialog() override;

    QSpinBox* numSlices = nullptr;
    QLabel* sliceThickness = nullptr;
    float thickness = 0.0f; // angstroms
    int* result = nullptr;

public slots:
    void numSlicesChanged(int n);
    void accept() override;

private:
    Ui::getNumberOfSlicesDialog* form;
};

// Runs the dialog modally through the user-interaction layer; true when
// accepted (the number is then in *numSlices).
bool askNumberOfSlices(float thickness, int* numSlices, QWidget* parent);
