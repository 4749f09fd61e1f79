// Files of the shapes public collections hold and readers get wrong, opened
// the way File > Open opens them: a database export with a second atom-site
// loop and mixed sites, an alloy tool's cells whose rows share labels,
// coordinates written to four decimals in a rhombohedral group, a symbol
// naming a centred setting of the numbered group, ZnO with CR or CR CR LF
// line ends or a byte-order mark, and XYZ files whose count is no number or
// too small. A structure must hold every atom of the unit
// cell as the peers read it (tests/data/crystal/collection_shapes/expected.txt,
// written by tools/collection_shapes.py from gemmi and pymatgen), with
// nothing to report where the file agrees with itself (a formula its cell
// does not hold is told); a refused file names itself and the line.

#include "shape_table_support.h"

class CollectionShapes : public ShapeTableTest
{
};

TEST_F(CollectionShapes, OpenAsThePeersReadThemOrSayWhyNot)
{
    openAsThePeersReadThem(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/collection_shapes/"), {
        {"database_export_mixed_sites.cif", ""},
        {"sqs_repeated_labels.cif", ""},
        {"shared_site_label.cif", ""},
        {"rhombohedral_four_decimals.cif", ""},
        // The file gives no hydrogen sites, which its formula counts.
        {"centred_triclinic_symbol.cif", "",
         "In the file %1:\nThe unit cell of data block C-1 does not hold what _chemical_formula_sum 'C4 H8 O4' times "
         "_cell_formula_units_Z 2 gives: H 0 where the formula gives 16."},
        {"zno_cr_line_ends.cif", ""},
        {"zno_cr_cr_lf_line_ends.cif", ""},
        {"zno_byte_order_mark.cif", ""},
        {"count_not_a_number.xyz", "%1: Error reading number of atoms: line 1, \"three\", is not a whole number"},
        {"count_below_atom_lines.xyz",
         "%1: The file holds more atoms than the 2 that line 1 announces: line 5, \"C 2.840 0.000 0.000\", is one more"},
    });
}
