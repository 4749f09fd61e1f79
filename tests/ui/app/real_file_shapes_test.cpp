// Shapes of real structure files that other programs read and that are
// easy to read wrongly in silence, opened the way File > Open opens them:
// magnetic CIFs, whose positions take every operation combined with every
// centring (in the current and the older item names, with moment loops
// beside); mixed type symbols written without blanks or with a blank inside
// a term, or with a term without a fraction; Cartesian sites under
// symmetry, which must stay where the cell puts them, and beside the file's
// own orthogonalisation matrix; extended XYZ files, whose Lattice= gives the cell and whose
// Properties= says which columns hold the element and the position, in any
// order; items
// given twice, where an item the structure is not built from opens with a
// notice naming it, its line and the first value (which is kept), and an
// item it is built from refuses the file; save frames that each give an
// item of their own, and one with atom sites of its own, which are no sites
// of the block. A structure must hold every atom of the unit cell (and
// the cell, for the XYZ files) as the peers read it (tests/data/crystal/
// real_file_shapes/expected.txt, written by tools/real_file_shapes.py from
// gemmi, pymatgen and ASE, and repeated_expected.txt, written by
// tools/repeated_items_fixtures.py from gemmi, and pymatgen where gemmi
// refuses the repeat); a file that cannot be read says why.

#include "shape_table_support.h"

#include <QFileInfo>

class RealFileShapes : public ShapeTableTest
{
};

TEST_F(RealFileShapes, OpenAsThePeersReadThemOrSayWhyNot)
{
    const QString shapes = QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/real_file_shapes/");
    openAsThePeersReadThem(shapes, {
        {"mno_magnetic_centrings.mcif", ""},
        {"lamno3_old_magnetic_names.mcif", ""},
        {"ca3comno6_magnetic_rhombohedral.mcif", ""},
        {"sr3liruo6_magnetic_monoclinic.mcif", ""},
        {"mixed_symbol_without_blanks.cif", ""},
        {"mixed_symbol_blank_in_term.cif", ""},
        {"mixed_symbol_term_without_fraction.cif", ""},
        {"mixed_symbol_without_join.cif",
         "Error Reading the file %1\nThe atom site \"M1\" (row 1 of data block mixed_without_join) names no element"},
        {"cartesian_sites_inversion.cif", ""},
        {"cartesian_sites_monoclinic.cif", ""},
        {"cartesian_sites_matrix.cif", ""},
        {"rock_salt_lattice.xyz", ""},
        {"triclinic_forces.xyz", ""},
        {"left_handed_lattice.xyz", ""},
        {"molecule_properties_columns.xyz", ""},
        {"lattice_not_nine_numbers.xyz",
         "%1: The comment line gives Lattice=\"5.64 0 0 0 5.64 0\", which is not the nine numbers of the cell "
         "vectors a, b and c"},
        {"repeated_alias_diffrn_source.cif", "",
         "In the file %1:\nLine 96 gives the item _diffrn_source again, as _diffrn_radiation_source; its first "
         "value '?' (line 91) is kept (data block I)."},
        {"repeated_formula_sapphire.cif", "",
         "In the file %1:\nLine 12 gives the item _chemical_formula_sum again; its first value 'Al2 O3' (line 3) is "
         "kept (data block sapphire)."},
        {"repeated_formula_vanadium.cif", "",
         "In the file %1:\nLine 4 gives the item _chemical_formula_sum again; its first value 'V' (line 3) is kept "
         "(data block V)."},
        {"repeated_cell_length.cif", "Error Reading the file %1\nline 5: Duplicate item names (data block V)"},
        {"frames_distinct_items.cif", ""},
        {"frames_atom_sites.cif", ""},
        // FeO with its columns in other orders: wherever Properties= puts the
        // species (or the atomic numbers, Z) and the positions.
        {"xyz_positions_before_species.xyz", ""},
        {"xyz_lammps_column_order.xyz", ""},
        {"xyz_atomic_numbers.xyz", ""},
    }, {"expected.txt", "repeated_expected.txt"});
    // The cache of the save frames beside the file grows with the file (it
    // held every item in every frame's row: 18 MB for these 26 KB).
    const QFileInfo frames(folder.filePath("frames_distinct_items.cif"));
    const QFileInfo cache(folder.filePath(".ciflib/frames_distinct_items.cif-cif_mm.dic.cifsav"));
    ASSERT_TRUE(cache.exists());
    EXPECT_LT(cache.size(), 16 * frames.size());
}
