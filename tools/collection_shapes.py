#!/usr/bin/python3
"""Development-time tool: the unit cells of the collection-shape fixtures.

  tools/collection_shapes.py > tests/data/crystal/collection_shapes/expected.txt

The fixtures in tests/data/crystal/collection_shapes/ copy the shapes of real
CIF files from public collections that are easy to read wrongly: a database
export with a second atom-site loop and mixed type symbols, an alloy tool's
cells whose rows share labels, coordinates written to four decimals in a
rhombohedral group, a symbol that names a centred setting of the numbered
group, ZnO with CR and CR CR LF line ends and with a byte-order mark. For every CIF fixture this writes the atoms of its unit cell, one a
line: file, element, x, y, z (in [0, 1)), occupancy and B (Debye-Waller,
square angstroms; "-" when the file gives none).

Sources, both Debian packages: python3-gemmi reads the cell, its sites and
their images (from the text with LF line ends and no byte-order mark where it
reads no block of the file itself, pymatgen counting the same cell); where
gemmi can place no images (a symbol it does not know, such as "R -3 H")
python3-pymatgen does. A mixed type symbol such as
'0.5Ga + 0.26Zn + 0.24Mn' is one site to gemmi (element X): its elements and
their fractions come from pymatgen, each fraction times the site's
occupancy as gemmi reads it. A B given in a second loop keyed by
_atom_site_label_1 is joined to its site by label (gemmi's CIF tables). The
tests read only the table.
"""
import glob
import math
import os
import sys
import warnings

import gemmi
from pymatgen.io.cif import CifParser

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crystal",
                    "collection_shapes")


def wrapped(v):
    v = v % 1.0
    return 0.0 if v > 1.0 - 5e-7 else v


def same_position(p, q, tolerance=1e-3):
    return all(abs((a - b + 0.5) % 1.0 - 0.5) < tolerance for a, b in zip(p, q))


def pymatgen_structure(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return CifParser(path).get_structures(primitive=False)[0]


def second_loop_b(block):
    """B of each label from a loop keyed by _atom_site_label_1."""
    table = block.find(["_atom_site_label_1", "_atom_site_B_iso_or_equiv"])
    return {gemmi.cif.as_string(row[0]): gemmi.cif.as_number(row[1]) for row in table}


def gemmi_atoms(path, block):
    structure = gemmi.make_small_structure_from_block(block)
    if structure.find_spacegroup() is None:
        return None
    b_by_label = second_loop_b(block)
    mixed = None
    atoms = []
    for site in structure.get_all_unit_cell_sites():
        position = [wrapped(site.fract.x), wrapped(site.fract.y), wrapped(site.fract.z)]
        if site.u_iso:
            b = "%.6f" % (8 * math.pi ** 2 * site.u_iso)
        elif site.label in b_by_label:
            b = "%.6f" % b_by_label[site.label]
        else:
            b = "-"
        if site.element.name != "X":
            atoms.append((site.element.name, position, site.occ, b))
            continue
        # A mixed site: its elements from pymatgen, at the site's own row.
        if mixed is None:
            mixed = pymatgen_structure(path)
        row = [s for s in structure.sites if s.label == site.label][0]
        row_position = [row.fract.x, row.fract.y, row.fract.z]
        species = [s.species for s in mixed if same_position(s.frac_coords, row_position)]
        if not species or len(species[0]) < 2:
            sys.exit("%s: pymatgen gives no mixed site at %s" % (path, row_position))
        for element, fraction in species[0].items():
            atoms.append((element.symbol, position, fraction * site.occ, b))
    return atoms


def pymatgen_atoms(path):
    atoms = []
    for site in pymatgen_structure(path):
        position = [wrapped(v) for v in site.frac_coords]
        for element, occupancy in site.species.items():
            atoms.append((element.symbol, position, occupancy, "-"))
    return atoms


def gemmi_blocks(path):
    """The blocks with atom sites as gemmi reads them, and what read them.

    gemmi takes no CR-only line ends and refuses a leading byte-order mark
    (CIF 1.1 and 2.0 allow them): such a file is read from its text with LF
    line ends and without the mark, and pymatgen, which reads the file as it
    stands, must count as many atoms in its cell."""
    def with_sites(document):
        return [b for b in document if b.find_values("_atom_site_fract_x")]
    try:
        blocks = with_sites(gemmi.cif.read(path))
        if blocks:
            return blocks, "gemmi"
    except Exception:
        pass
    text = open(path, "rb").read()
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    text = text.replace(b"\r\n", b"\n").replace(b"\r", b"\n")
    blocks = with_sites(gemmi.cif.read_string(text.decode("latin-1")))
    if len(blocks) == 1:
        atoms = gemmi_atoms(path, blocks[0])
        if atoms is not None and len(atoms) != len(pymatgen_atoms(path)):
            sys.exit("%s: gemmi and pymatgen count different cells" % path)
    return blocks, "gemmi from the text with LF line ends, as many as pymatgen"


def main():
    print("# Written by tools/collection_shapes.py from python3-gemmi (pymatgen where gemmi")
    print("# places no images, and for the elements of mixed sites): every atom of the unit")
    print("# cell as file, element, x, y, z, occupancy, B ('-': none given).")
    for path in sorted(glob.glob(os.path.join(HERE, "*.cif"))):
        blocks, source = gemmi_blocks(path)
        if len(blocks) != 1:
            sys.exit("%s: one block with atom sites expected" % path)
        atoms = gemmi_atoms(path, blocks[0])
        if atoms is None:
            atoms = pymatgen_atoms(path)
            source = "pymatgen"
        print("# %s: %d atoms (%s)" % (os.path.basename(path), len(atoms), source))
        for element, p, occupancy, b in atoms:
            print("%s %s %.6f %.6f %.6f %.6f %s" % (os.path.basename(path), element, p[0], p[1], p[2], occupancy, b))


if __name__ == "__main__":
    main()
