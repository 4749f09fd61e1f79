/*
 * Lets the user choose a slice count and shows the thickness that results. One int carries the
 * limit in and the choice out: the constructor reads it and accept overwrites it, so a cancelled
 * dialog leaves the limit there.
 */
#include "ui/dialogs/number_of_slices_dialog.h"

#include <QLabel>
#include <QSpinBox>
#include <algorithm>

#include "core/user_interaction.h"
#include "ui_number_of_slices_dialog.h"

getNumberOfSlicesDialog::getNumberOfSlicesDialog(float thickness, int* numSlices, QWidget* parent)
    : QDialog(parent), thickness(thickness), result(numSlices), form(new Ui::getNumberOfSlicesDialog)
{
    form->setupUi(this);
    this->numSlices = form->numSlices;
    sliceThickness = form->sliceThickness;
    // At least 1, so that the range is valid when the caller passes 0 or less.
    const int n = std::max(*numSlices, 1);
    this->numSlices->setRange(1, n);
    this->numSlices->setValue(n);
    // Called by hand, since the connection below is made after setValue and misses the first
    // value.
    numSlicesChanged(n);
    connect(this->numSlices, &QSpinBox::valueChanged, this, &getNumberOfSlicesDialog::numSlicesChanged);
}

getNumberOfSlicesDialog::~getNumberOfSlicesDialog()
{
    delete form;
}

void getNumberOfSlicesDialog::numSlicesChanged(int n)
{
    const float slice = thickness / static_cast<float>(std::max(n, 1));
    QString text;
    text.setNum(slice, 'g', 6);
    sliceThickness->setText(text);
}

void getNumberOfSlicesDialog::accept()
{
    *result = numSlices->value();
    QDialog::accept();
}

bool askNumberOfSlices(float thickness, int* numSlices, QWidget* parent)
{
    getNumberOfSlicesDialog dialog(thickness, numSlices, parent);
    return userInteraction().runDialog(&dialog) == QDialog::Accepted;
}
