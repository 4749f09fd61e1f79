// Shapes of real structure files that other programs read and that are
// easy to read wrongly in silence, opened the way File > Open opens them:
// magnetic CIFs, whose positions take every operation combined with every
// centring (in the current and the older item names, with moment loops
// beside); mixed type symbols written without blanks or with a blank inside
// a term; Cartesian sites under symmetry, which must stay where the cell
// puts them; extended XYZ files, whose Lattice= gives the cell and whose
// Properties= says which columns hold the element and the position. A
// structure must hold every atom of the unit cell (and the cell, for the
// XYZ files) as the peers read it (tests/data/crystal/real_file_shapes/
// expected.txt, written by tools/real_file_shapes.py from gemmi, pymatgen
// and ASE), with nothing to report; a file that cannot be read says why.

#include "shape_table_support.h"

class RealFileShapes : public ShapeTableTest
{
};

TEST_F(RealFileShapes, OpenAsThePeersReadThemOrSayWhyNot)
{
    openAsThePeersReadThem(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crystal/real_file_shapes/"), {
        {"mno_magnetic_centrings.mcif", ""},
        {"lamno3_old_magnetic_names.mcif", ""},
        {"ca3comno6_magnetic_rhombohedral.mcif", ""},
        {"sr3liruo6_magnetic_monoclinic.mcif", ""},
        {"mixed_symbol_without_blanks.cif", ""},
        {"mixed_symbol_blank_in_term.cif", ""},
        {"mixed_symbol_without_join.cif",
         "Error Reading the file %1\nThe atom site \"M1\" (row 1 of data block mixed_without_join) names no element"},
        {"cartesian_sites_inversion.cif", ""},
        {"cartesian_sites_monoclinic.cif", ""},
        {"rock_salt_lattice.xyz", ""},
        {"triclinic_forces.xyz", ""},
        {"left_handed_lattice.xyz", ""},
        {"molecule_properties_columns.xyz", ""},
        {"lattice_not_nine_numbers.xyz",
         "%1: The comment line gives Lattice=\"5.64 0 0 0 5.64 0\", which is not the nine numbers of the cell "
         "vectors a, b and c"},
    });
}
