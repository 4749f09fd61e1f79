// A number typed into a dialog that takes an atom's values is the value
// kept whenever its text differs from the one shown, however close the two
// numbers are. The number fields are found from the dialogs themselves:
// every line edit of Atom Info and every cell of Basis Atoms that shows a
// number.

#include "dialog_test_support.h"

#include <QLineEdit>

#include "../../model/crystal/test_crystal_builder.h"
#include "model/crystal/crystal.h"
#include "ui/dialogs/atom_info_dialog.h"
#include "ui/dialogs/atom_table.h"
#include "ui/dialogs/basis_atoms_dialog.h"

namespace {

// An atom as a file gives it, every value with its uncertainty.
AtomSite readAtom()
{
    AtomSite atom;
    atom.x = 0.7532;
    atom.y = 0.5;
    atom.z = 0.25;
    atom.B = 0.97;
    atom.displacementGiven = true;
    atom.occupancy = 0.97;
    std::fill_n(atom.coordinateUncertainty, 3, packUncertainty(3, 4));
    atom.occupancyUncertainty = packUncertainty(2, 2);
    atom.displacementUncertainty = packUncertainty(4, 2);
    return atom;
}

// The values of the atom, by the order of the dialogs' number fields.
double* valueOf(AtomSite& atom, int field)
{
    double* values[] = {&atom.x, &atom.y, &atom.z, &atom.B, &atom.occupancy};
    return values[field];
}

uint16_t uncertaintyOf(const AtomSite& atom, int field)
{
    return field < 3 ? atom.coordinateUncertainty[field]
                     : field == 3 ? atom.displacementUncertainty : atom.occupancyUncertainty;
}

// Texts close to a shown number: 0.005 above it (below it near 1, as an
// occupancy cannot pass 1), and the shown text with one more digit.
QStringList closeTexts(const QString& shown)
{
    const double value = shown.toDouble();
    const double near = value + (value > 0.9 ? -0.005 : 0.005);
    return {QString::number(near, 'f', 4), shown + (shown.contains('.') ? "1" : ".1")};
}

bool isNumberText(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

} // namespace

using TypedAtomValues = DialogTest;

TEST_F(TypedAtomValues, AValueTypedCloseToTheOneShownIsKept)
{
    // Atom Info: each number field in turn, the others left alone.
    int fields = 0;
    {
        AtomSite probe = readAtom();
        TAtomInfoDialog dialog(&probe, nullptr);
        for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
            fields += isNumberText(field->text()) ? 1 : 0;
    }
    EXPECT_EQ(fields, 5); // X, Y, Z, Debye Waller and occupancy
    for (int f = 0; f < fields; ++f) {
        AtomSite probe = readAtom();
        TAtomInfoDialog opened(&probe, nullptr);
        QList<QLineEdit*> numbers;
        for (QLineEdit* field : opened.findChildren<QLineEdit*>())
            if (isNumberText(field->text()))
                numbers << field;
        ASSERT_EQ(numbers.size(), fields);
        const QString shown = numbers[f]->text();
        for (const QString& typed : closeTexts(shown)) {
            SCOPED_TRACE("Atom Info field " + std::to_string(f) + ": " + typed.toStdString() + " over " +
                         shown.toStdString());
            AtomSite atom = readAtom();
            TAtomInfoDialog dialog(&atom, nullptr);
            QList<QLineEdit*> own;
            for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
                if (isNumberText(field->text()))
                    own << field;
            typeInto(own[f], typed);
            dialog.accept();
            EXPECT_EQ(*valueOf(atom, f), typed.toDouble()); // in double precision, as typed
            EXPECT_EQ(uncertaintyOf(atom, f), 0);
            const AtomSite read = readAtom();
            for (int other = 0; other < 5; ++other)
                if (other != f) {
                    AtomSite untouched = read;
                    EXPECT_EQ(*valueOf(atom, other), *valueOf(untouched, other)) << "field " << other;
                    EXPECT_EQ(uncertaintyOf(atom, other), uncertaintyOf(read, other)) << "field " << other;
                }
        }
    }

    // Basis Atoms: each cell of a number column in turn.
    TCrystal crystal;
    setTestBasis(crystal, {{26, 0.0, 0.0, 0.0}}, true);
    crystal.basisAtoms[0] = readAtom();
    crystal.basisAtoms[0].atomicNumber = 26;
    crystal.buildAtomTypes();
    TBasisAtomsDialog probe(&crystal, nullptr);
    std::vector<int> columns;
    for (int column = 0; column < probe.table->columnCount(); ++column)
        if (probe.table->item(0, column) && isNumberText(probe.table->item(0, column)->text()))
            columns.push_back(column);
    ASSERT_EQ(columns.size(), 5u); // X, Y, Z, DW and OCC
    for (size_t f = 0; f < columns.size(); ++f) {
        const QString shown = cellText(probe.table, 0, columns[f]);
        for (const QString& typed : closeTexts(shown)) {
            SCOPED_TRACE("Basis Atoms column " + std::to_string(columns[f]) + ": " + typed.toStdString() + " over " +
                         shown.toStdString());
            crystal.basisAtoms[0] = readAtom();
            crystal.basisAtoms[0].atomicNumber = 26;
            TBasisAtomsDialog dialog(&crystal, nullptr);
            dialog.table->item(0, columns[f])->setText(typed);
            dialog.accept();
            AtomSite& atom = crystal.basisAtoms[0];
            EXPECT_EQ(*valueOf(atom, int(f)), typed.toDouble());
            EXPECT_EQ(uncertaintyOf(atom, int(f)), 0);
            const AtomSite read = readAtom();
            for (int other = 0; other < 5; ++other)
                if (other != int(f)) {
                    AtomSite untouched = read;
                    EXPECT_EQ(*valueOf(atom, other), *valueOf(untouched, other)) << "field " << other;
                    EXPECT_EQ(uncertaintyOf(atom, other), uncertaintyOf(read, other)) << "field " << other;
                }
        }
    }
}
