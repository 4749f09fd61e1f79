#pragma once

// TBasisAtomsDialog, "Atoms in the Motif": the basis atoms of a crystal as
// table rows (symbol, tag, x, y, z, B, occupancy) that can be edited, added
// and removed. All editing happens on the dialog's own copies; OK writes
// them into the crystal's basis, Cancel leaves the crystal untouched.

#include <QColor>
#include <QDialog>

#include "model/crystal/atom_site.h"
#include "model/crystal/linked_list.h"

class QPushButton;
class TAtomTable;
class TCrystal;

namespace Ui {
class TBasisAtomsDialog;
}

class TBasisAtomsDialog : public QDialog
{
    Q_OBJECT

public:
    TBasisAtomsDialog(TCrystal* crystal, QWidget* parent);
    ~TBasisAtomsDialog() override;

    TCrystal* crystal = nullptr;
    TAtomTable* table = nullptr;
    int32_t numberOfAtoms = 0;
    // Item k belongs to table row k; copies never own a polyhedron.
    TLinkedList<AtomSite> atoms;
    bool filled = false;
    // Turns true with any cell edit, add or delete; read by the caller after OK.
    bool modified = false;

public slots:
    void addAtom();
    void deleteAtom();
    void clickedAtom(int row, int column);
    void handleColorChanged(int row, QColor color);
    void handleTextChanged(int row, int column, QString text);
    void accept() override;

private:
    // Every X, Y, Z, DW and OCC cell the user changed holds a number its
    // column takes (a finite fraction from -10 to 10, a B from 0 to 100, an
    // occupancy above 0 and at most 1); otherwise the first that does not is
    // named in a message, made current, and false is returned.
    bool typedNumbersHold();
    // Fills row `row` from the atom; each cell remembers the text it was
    // filled with, so that OK writes back only what the user changed.
    void fillRow(int row, const AtomSite& atom, const char* occupancyFormat);
    // The first other row whose symbol cell holds text (case ignored), or -1.
    int rowWithSymbol(const QString& text, int skipRow) const;
    int unusedTypeNumber() const;

    Ui::TBasisAtomsDialog* form;
    QPushButton* addButton = nullptr;
    QPushButton* deleteButton = nullptr;
};
