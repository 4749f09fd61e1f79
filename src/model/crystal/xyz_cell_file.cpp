/*
 * Builds the text of a crystal's unit cell in memory, count and cell first, then one line per
 * atom, before anything is written to disk.
 */
#include "model/crystal/xyz_cell_file.h"

#include <algorithm>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"

namespace {

void appendVector(QByteArray& out, const Vector3& v)
{
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            out.append(' ');
        out.append(exactNumberText(v[k] + 0.0).c_str()); // + 0.0: no "-0"
    }
}

} // namespace

QByteArray xyzCellText(TCrystal& crystal)
{
    // With no cell atoms or a negative count, the text is "0" and the comment line, which
    // readXyzText refuses.
    const int count = crystal.cellAtoms ? std::max(crystal.unitCellAtomCount, 0) : 0;
    QByteArray out;
    appendFormat(out, "%d\n", count);
    out.append("Lattice=\"");
    for (int e = 0; e < 3; ++e) {
        if (e > 0)
            out.append(' ');
        // The comparisons pick a unit vector: e = 1 gives (0, 1, 0), whose Cartesian image is row
        // b.
        appendVector(out, crystal.fractionalToCartesian(Vector3(e == 0, e == 1, e == 2)));
    }
    out.append("\" Properties=species:S:1:pos:R:3 pbc=\"T T T\"\n");
    for (int i = 0; i < count; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        // The element alone: other programs take the column as the symbol.
        out.append(atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber));
        out.append(' ');
        // Must stay the conversion used for Lattice=, since the reader inverts those rows to
        // recover the fractions.
        appendVector(out, crystal.fractionalToCartesian(Vector3(atom.x, atom.y, atom.z)));
        out.append('\n');
    }
    return out;
}

bool saveCellAsXYZFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("xyz"));
    return writeStructureFile(path, xyzCellText(crystal));
}
