#!/usr/bin/python3
"""Development-time tool: the unit cells of the real-file-shape fixtures.

  tools/real_file_shapes.py xyz        # writes the ASE-written XYZ fixtures
  tools/real_file_shapes.py > tests/data/crystal/real_file_shapes/expected.txt

The fixtures in tests/data/crystal/real_file_shapes/ copy shapes of real
structure files that the peers read and that are easy to read wrongly:

- magnetic CIFs (.mcif) as the magnetic structure database writes them: the
  positions' symmetry is every _space_group_symop_magn_operation.xyz combined
  with every _space_group_symop_magn_centering.xyz (older files:
  _space_group_symop.magn_operation_xyz and .magn_centering_xyz), the fourth
  field (time reversal) left out; _atom_site_moment loops beside. MnO in its
  doubled cell with 32 centrings, LaMnO3 in the older names, Ca3CoMnO6 in
  R3c' and Sr3LiRuO6 in C2'/c' on the hexagonal axes of the parent.
- mixed type symbols written without blanks ('0.5Co+0.5Ni'), with a blank
  inside a term ('0.5 Co + 0.5 Ni') or with a term without a fraction
  ('0.5Co+Ni', which takes what the other term leaves);
- Cartesian sites (_atom_site_Cartn_x/y/z, no fract_tran matrix) under an
  inversion centre and under a screw axis in an oblique cell, and in a
  triclinic P -1 cell whose _atom_sites_Cartn_tran_matrix_11 ... _33 and
  _atom_sites_Cartn_tran_vector_1 ... _3 turn the usual axes 30 degrees
  about z and shift them (cartesian_sites_matrix.cif, written once by hand
  from that matrix and the sites' fractional positions);
- extended XYZ files: a Lattice= of a cubic and of a general triclinic cell
  (with forces beside the positions, as ase.io.write writes them), a
  left-handed Lattice=, and a Properties= that puts a column before the
  positions (no lattice); FeO in a 5 x 6 x 7 angstrom cell with its columns
  in other orders ASE reads: the positions before the species, the order of
  OVITO's and LAMMPS's files (id, species, mass, pos, forces), and atomic
  numbers (Z) in place of the species.

For every fixture that opens, this writes the atoms of its unit cell, one a
line: file, element, x, y, z (in [0, 1)), occupancy and B (Debye-Waller,
square angstroms; "-" when the file gives none); for the XYZ files also
"file cell a b c alpha beta gamma". Files the program refuses (REFUSED) get
no lines.

Sources, all Debian packages:
- magnetic CIFs: python3-pymatgen's CifParser places the atoms; gemmi
  (python3-gemmi) reads the sites and their U, and its Op algebra combines
  every operation with every centring, whose orbits must be pymatgen's
  atoms one for one. (gemmi's small-structure reader takes no magnetic
  operators itself.)
- mixed symbols: gemmi places the site (element X); its elements and
  fractions come from pymatgen reading the file with the symbol spelled with
  blanks around "+" and none inside a term (RESPELT), the form pymatgen
  reads (it drops the site otherwise). python3-pymatgen 2023.x drops the
  site of '0.5Co+Ni' and fails on '0.5Co + Ni': its respelling writes out
  the 0.5 that the term without a fraction takes.
- Cartesian sites: gemmi's UnitCell.fractionalize (a along x, b in the x-y
  plane: CIF's orthogonalisation when a file gives no matrix) and gemmi's
  images of the sites in the group; for a file that gives its own matrix,
  gemmi's Mat33 of it, inverted, and the same images. Neither peer reads
  Cartn items itself.
- XYZ: python3-ase's ase.io.read: the cell (cellpar) and
  get_scaled_positions(). A left-handed Lattice= is read as the right-handed
  cell that -a, -b, -c span, which turns the structure instead of
  mirroring it: its scaled positions are ASE's in that cell. A file without
  a Lattice= keeps the program's bounding box (the atoms' extent plus 2
  angstroms on every side, in single precision) around ASE's positions.
The tests read only the table.
"""
import glob
import math
import os
import sys
import tempfile
import warnings

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import collection_shapes  # noqa: E402  (the mixed-site reading)

import gemmi  # noqa: E402
from pymatgen.io.cif import CifParser  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crystal",
                    "real_file_shapes")

REFUSED = {"mixed_symbol_without_join.cif", "lattice_not_nine_numbers.xyz"}


def written_by_repeated_items_tool(name):
    """Fixtures of tools/repeated_items_fixtures.py, read into repeated_expected.txt."""
    return name.startswith(("repeated_", "frames_"))

RESPELT = {
    "mixed_symbol_without_blanks.cif": ("'0.5Co+0.5Ni'", "'0.5Co + 0.5Ni'"),
    "mixed_symbol_blank_in_term.cif": ("'0.5 Co + 0.5 Ni'", "'0.5Co + 0.5Ni'"),
    "mixed_symbol_term_without_fraction.cif": ("'0.5Co+Ni'", "'0.5Co + 0.5Ni'"),
}

# Written, with their table, by tools/repeated_items_fixtures.py.
MAGNETIC_TAGS = [("_space_group_symop_magn_operation.xyz", "_space_group_symop_magn_centering.xyz"),
                 ("_space_group_symop.magn_operation_xyz", "_space_group_symop.magn_centering_xyz")]

wrapped = collection_shapes.wrapped
same_position = collection_shapes.same_position


def b_of(site):
    return "%.6f" % (8 * math.pi ** 2 * site.u_iso) if site.u_iso else "-"


def pymatgen_structure(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return CifParser(path).get_structures(primitive=False)[0]


def magnetic_ops(block):
    """Every operation combined with every centring, as gemmi Ops."""
    for operation_tag, centring_tag in MAGNETIC_TAGS:
        operations = list(block.find_values(operation_tag))
        centrings = list(block.find_values(centring_tag)) or ["x,y,z"]
        if operations:
            break
    else:
        sys.exit("no magnetic operations")

    def op(text):
        return gemmi.Op(",".join(gemmi.cif.as_string(text).split(",")[:3]))
    ops = []
    for c in centrings:
        for o in operations:
            combined = (op(c) * op(o)).wrap()
            if combined not in ops:
                ops.append(combined)
    return ops


def magnetic_atoms(path):
    block = gemmi.cif.read(path).sole_block()
    structure = gemmi.make_small_structure_from_block(block)
    atoms = []
    for site in structure.sites:
        images = []
        for op in magnetic_ops(block):
            p = [wrapped(v) for v in op.apply_to_xyz([site.fract.x, site.fract.y, site.fract.z])]
            if not any(same_position(p, q) for q in images):
                images.append(p)
        atoms += [(site.element.name, p, site.occ, b_of(site)) for p in images]
    # pymatgen must place the same atoms.
    placed = [(s.specie.symbol, [wrapped(v) for v in s.frac_coords]) for s in pymatgen_structure(path)]
    if len(placed) != len(atoms):
        sys.exit("%s: gemmi's orbits hold %d atoms, pymatgen places %d" % (path, len(atoms), len(placed)))
    for element, p, _, _ in atoms:
        if not any(e == element and same_position(p, q) for e, q in placed):
            sys.exit("%s: pymatgen places no %s at %s" % (path, element, p))
    return atoms, "gemmi's orbits, as pymatgen places them"


def respelt_atoms(path, old, new):
    text = open(path).read()
    if old not in text:
        sys.exit("%s: no %s" % (path, old))
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, os.path.basename(path))
        open(copy, "w").write(text.replace(old, new))
        atoms = collection_shapes.gemmi_atoms(copy, gemmi.cif.read(copy).sole_block())
    return atoms, "gemmi, with pymatgen's elements of %s" % new


def cartesian_atoms(path):
    block = gemmi.cif.read(path).sole_block()
    structure = gemmi.make_small_structure_from_block(block)
    cartesian = block.find(["_atom_site_label", "_atom_site_Cartn_x", "_atom_site_Cartn_y", "_atom_site_Cartn_z"])
    fract = {gemmi.cif.as_string(row[0]): structure.cell.fractionalize(
        gemmi.Position(*[gemmi.cif.as_number(row[k]) for k in (1, 2, 3)])) for row in cartesian}
    for site in structure.sites:
        site.fract = fract[site.label]
    atoms = []
    for site in structure.get_all_unit_cell_sites():
        atoms.append((site.element.name, [wrapped(site.fract.x), wrapped(site.fract.y), wrapped(site.fract.z)],
                      site.occ, b_of(site)))
    return atoms, "gemmi's fractionalize and images"


def cartesian_matrix_atoms(path):
    """Sites through the file's own _atom_sites_Cartn_tran_matrix and vector:
    fractional = M^-1 (Cartesian - v)."""
    block = gemmi.cif.read(path).sole_block()
    structure = gemmi.make_small_structure_from_block(block)
    number = lambda tag: gemmi.cif.as_number(block.find_value(tag))
    m = gemmi.Mat33([[number("_atom_sites_Cartn_tran_matrix_%d%d" % (i, j)) for j in (1, 2, 3)] for i in (1, 2, 3)])
    v = gemmi.Vec3(*[number("_atom_sites_Cartn_tran_vector_%d" % i) for i in (1, 2, 3)])
    inverse = m.inverse()
    cartesian = block.find(["_atom_site_label", "_atom_site_Cartn_x", "_atom_site_Cartn_y", "_atom_site_Cartn_z"])
    fract = {}
    for row in cartesian:
        p = gemmi.Vec3(*[gemmi.cif.as_number(row[k]) for k in (1, 2, 3)]) - v
        fract[gemmi.cif.as_string(row[0])] = gemmi.Fractional(*inverse.multiply(p).tolist())
    for site in structure.sites:
        site.fract = fract[site.label]
    atoms = []
    for site in structure.get_all_unit_cell_sites():
        atoms.append((site.element.name, [wrapped(site.fract.x), wrapped(site.fract.y), wrapped(site.fract.z)],
                      site.occ, b_of(site)))
    return atoms, "gemmi's inverse of the file's matrix, and its images"


def xyz_structure(path):
    import ase.io
    atoms = ase.io.read(path)
    if atoms.cell.rank == 3:
        if atoms.cell.handedness < 0:
            atoms = atoms.copy()
            atoms.set_cell(-atoms.cell[:], scale_atoms=False)
        scaled = atoms.get_scaled_positions()
        cell = atoms.cell.cellpar()
        source = "ase.io.read"
    else:
        # The program's bounding box, in single precision, around ASE's positions.
        p = atoms.positions.astype(np.float32)
        origin = p.min(axis=0) - np.float32(2)
        length = (p.max(axis=0) + np.float32(2)) - origin
        scaled = (atoms.positions - origin.astype(float)) / length.astype(float)
        cell = list(length.astype(float)) + [90.0, 90.0, 90.0]
        source = "ase.io.read's positions in the bounding box"
    rows = [(s, [wrapped(v) for v in f], 1.0, "-") for s, f in zip(atoms.get_chemical_symbols(), scaled)]
    return rows, cell, source


def write_xyz_fixtures():
    import ase.io
    from ase import Atoms
    from ase.calculators.singlepoint import SinglePointCalculator
    cell = np.array([[4.2, 0.3, -0.2], [1.1, 5.0, 0.4], [0.7, -0.9, 6.1]])
    frac = np.array([[0.1, 0.2, 0.3], [0.6, 0.55, 0.8], [0.35, 0.9, 0.05], [-0.2, 0.4, 1.3]])
    atoms = Atoms("TiO2Si", scaled_positions=frac, cell=cell, pbc=True)
    atoms.calc = SinglePointCalculator(atoms, energy=-12.5, forces=np.arange(12).reshape(4, 3) * 0.01)
    ase.io.write(os.path.join(HERE, "triclinic_forces.xyz"), atoms, format="extxyz")
    left = Atoms("TiO2Si", positions=atoms.positions, cell=cell[[1, 0, 2]], pbc=True)
    ase.io.write(os.path.join(HERE, "left_handed_lattice.xyz"), left, format="extxyz")


def write_columns(path, atoms, columns):
    """Writes atoms with ASE's extended-XYZ comment line and column formats
    in the given column order (ase.io.write always puts the species and the
    positions first)."""
    from ase.io.extxyz import output_column_format
    arrays = {}
    for column in columns:
        if column == "positions":
            arrays[column] = atoms.positions
        elif column == "symbols":
            arrays[column] = np.array(atoms.get_chemical_symbols())
        else:
            arrays[column] = atoms.arrays[column]
    comment, ncols, dtype, fmt = output_column_format(atoms, columns, arrays)
    data = np.zeros(len(atoms), dtype)
    for column, ncol in zip(columns, ncols):
        if ncol == 1:
            data[column] = np.squeeze(arrays[column])
        else:
            for c in range(ncol):
                data[column + str(c)] = arrays[column][:, c]
    with open(path, "w") as out:
        out.write("%d\n%s\n" % (len(atoms), comment))
        for row in data:
            out.write(fmt % tuple(row))


def write_column_order_fixtures():
    from ase import Atoms
    atoms = Atoms("FeO", positions=[[1.0, 1.5, 2.1], [3.5, 4.5, 5.6]], cell=[5.0, 6.0, 7.0], pbc=True)
    atoms.new_array("id", np.array([1, 2]))
    atoms.new_array("mass", atoms.get_masses())
    atoms.new_array("forces", np.array([[0.1, -0.2, 0.3], [-0.1, 0.2, -0.3]]))
    write_columns(os.path.join(HERE, "xyz_positions_before_species.xyz"), atoms, ["positions", "symbols"])
    write_columns(os.path.join(HERE, "xyz_lammps_column_order.xyz"), atoms,
                  ["id", "symbols", "mass", "positions", "forces"])
    write_columns(os.path.join(HERE, "xyz_atomic_numbers.xyz"), atoms, ["numbers", "positions"])


def main():
    if sys.argv[1:] == ["xyz"]:
        write_xyz_fixtures()
        write_column_order_fixtures()
        return
    print("# Written by tools/real_file_shapes.py from python3-gemmi, python3-pymatgen and")
    print("# python3-ase: every atom of the unit cell as file, element, x, y, z, occupancy,")
    print("# B ('-': none given); the XYZ files' cells as file, 'cell', a, b, c, alpha, beta, gamma.")
    paths = sorted(glob.glob(os.path.join(HERE, "*.cif")) + glob.glob(os.path.join(HERE, "*.mcif")) +
                   glob.glob(os.path.join(HERE, "*.xyz")))
    for path in paths:
        name = os.path.basename(path)
        if name in REFUSED or written_by_repeated_items_tool(name):
            continue
        cell = None
        if name.endswith(".mcif"):
            atoms, source = magnetic_atoms(path)
        elif name in RESPELT:
            atoms, source = respelt_atoms(path, *RESPELT[name])
        elif name == "cartesian_sites_matrix.cif":
            atoms, source = cartesian_matrix_atoms(path)
        elif name.startswith("cartesian_"):
            atoms, source = cartesian_atoms(path)
        elif name.endswith(".xyz"):
            atoms, cell, source = xyz_structure(path)
        else:
            sys.exit("%s: no reading for this fixture" % path)
        print("# %s: %d atoms (%s)" % (name, len(atoms), source))
        if cell is not None:
            print("%s cell %s" % (name, " ".join("%.6f" % v for v in cell)))
        for element, p, occupancy, b in atoms:
            print("%s %s %.6f %.6f %.6f %.6f %s" % (name, element, p[0], p[1], p[2], occupancy, b))


if __name__ == "__main__":
    main()
