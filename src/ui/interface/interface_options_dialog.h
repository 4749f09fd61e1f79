#pragma once

// TInterfaceOptionsDialog: the options of a built interface (top grain,
// proximity to the interface, grain translations and rotations, the tilt of
// the interface and the depth) on the caller's InterfaceOptions. The depth
// is automatic (the larger repeat distance) or fixed; typing a number of
// repeats of one crystal gives the depth and the whole number of repeats of
// the other that fits in it. The caller calls saveOptions after exec()
// returned 1; the dialog never touches the interface.

#include <QDialog>

#include "model/interface/interface_records.h"
#include "ui/frame/number_fields.h"

class TInterfaceOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    TInterfaceOptionsDialog(InterfaceOptions* options, QWidget* parent);
    ~TInterfaceOptionsDialog() override;

    // Fills the form; the depth (and, for an automatic depth, both numbers
    // of repeats) is worked out in the record first.
    void loadOptions();
    // Copies the form into the record.
    void saveOptions();

    InterfaceOptions* options = nullptr; // the caller's

public slots:
    // Judges every box the user changed; a refusal names the box and keeps
    // the dialog open.
    void accept() override;
    // From the repeats of B (of A): the depth and the repeats of A (of B)
    // that fit, and the fixed depth chosen. A repeat distance that is zero
    // or broken leaves the boxes as they are.
    void calculateNumberRepeatA();
    void calculateNumberRepeatB();

private:
    // The repeats typed for one crystal (A when typedInA) fix the depth; the
    // whole repeats of the other that fit in it are shown.
    void fitRepeatsToTyped(bool typedInA);

    struct Form;
    Form* form;
    OpeningTexts openingTexts;
};
