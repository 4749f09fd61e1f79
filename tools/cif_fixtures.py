#!/usr/bin/python3
"""Development-time tool: the expected structures of the CIF test fixtures.

  tools/cif_fixtures.py > tests/data/crystal/cif_fixtures/expected.txt

Reads every tests/data/crystal/cif_fixtures/*.cif with Debian's python3-gemmi (an
independent CIF reader) and writes, per file, the data block that holds the
structure, the number of atoms in its unit cell and its cell. A fixture
whose space group gemmi cannot tell from the file alone (a group number
without a symbol, a symbol no table knows) names the setting in a comment
line "# gemmi setting: <symbol>". The tests read only the table.
"""
import glob
import os
import sys

import gemmi

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crystal", "cif_fixtures")


def gemmi_setting(path):
    with open(path) as f:
        for line in f:
            if line.startswith("# gemmi setting:"):
                return line.split(":", 1)[1].strip()
    return None


def main():
    print("# Written by tools/cif_fixtures.py from python3-gemmi: file, data block,")
    print("# unit-cell atoms, a, b, c, alpha, beta, gamma.")
    for path in sorted(glob.glob(os.path.join(HERE, "*.cif"))):
        setting = gemmi_setting(path)
        try:
            document = gemmi.cif.read(path)
        except Exception as error:  # a fixture that must not parse
            print("%s: %s" % (os.path.basename(path), error), file=sys.stderr)
            continue
        for block in document:
            structure = gemmi.make_small_structure_from_block(block)
            if not structure.sites:
                continue
            if setting:
                structure.spacegroup_hm = setting
                structure.setup_cell_images()
            if structure.find_spacegroup() is None:
                sys.exit("%s: gemmi knows no space group; name it in a '# gemmi setting:' line" % path)
            cell = structure.cell
            print("%s %s %d %.4f %.4f %.4f %.3f %.3f %.3f" % (
                os.path.basename(path), block.name, len(structure.get_all_unit_cell_sites()),
                cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma))


if __name__ == "__main__":
    main()
