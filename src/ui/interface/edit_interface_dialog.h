#pragma once

// TEditInterfaceDialog: the orientation relationship, interface plane, zone
// axis, grain rotations, minimum distance and display size of a built
// interface, edited on the caller's InterfaceParameters (a copy of the
// interface's own). Directions and the zone axis of a crystal that uses
// four indices are shown and typed in four indices and stored in three.

#include <QDialog>

#include "model/interface/interface_records.h"

class TEditInterfaceDialog : public QDialog
{
    Q_OBJECT

public:
    // The record's crystals must live as long as the dialog.
    TEditInterfaceDialog(InterfaceParameters* parameters, QWidget* parent);
    ~TEditInterfaceDialog() override;

    void loadParameters();

    InterfaceParameters* parameters = nullptr; // the caller's

public slots:
    // Writes the whole form into the record; stays open, after a message,
    // when the crystals disagree on the angle between plane and direction
    // or the orientation gives no bicrystal.
    void accept() override;

private:
    struct Form;
    Form* form;
};
