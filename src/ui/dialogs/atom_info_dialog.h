#pragma once

// TAtomInfoDialog: one atom's element, tag, coordinates, Debye-Waller factor
// and occupancy, opened by the atom-info tool on the clicked atom's record.
// OK writes into that record; the caller carries the change into its model
// when exec() returned 1 and wasEdited is set.

#include <QDialog>
#include <QString>

#include "model/crystal/atom_site.h"

class QLineEdit;

namespace Ui {
class TAtomInfoDialog;
}

class TAtomInfoDialog : public QDialog
{
    Q_OBJECT

public:
    TAtomInfoDialog(AtomSite* atom, QWidget* parent);
    ~TAtomInfoDialog() override;

    // The title of the coordinate group ("Fractional Coordinates" in the form).
    void setCoordinateTitle(const QString& title);

    AtomSite atomAtOpening; // a copy; owns no polyhedron
    AtomSite* target = nullptr;
    // Set by typing into any field (not by the filling); never cleared.
    bool wasEdited = false;

public slots:
    void accept() override;
    void edited(const QString& text);

private:
    enum Field { kSymbol, kTag, kX, kY, kZ, kB, kOccupancy, kFieldCount };
    Ui::TAtomInfoDialog* form;
    QLineEdit* fields[kFieldCount] = {};
    QString openingTexts[kFieldCount];
};
