#!/usr/bin/python3
"""Development-time tool: the files Quarvex's structure writers wrote, as
python3-gemmi and python3-ase read them.

  QUARVEX_KEEP_SAVED=FOLDER build/tests/test_model_crystal --gtest_filter='WriterRoundTrip.*'
  tools/writer_roundtrip.py check FOLDER

The test writes, for every CIF fixture it opens, NAME.source.cif (the
fixture), NAME.cif, NAME.at and NAME.xyz. check compares each written CIF
with its fixture as both peers read them: the cell, the space-group number,
the sites per element with their occupancies (gemmi's asymmetric unit) and
the atoms of the unit cell per element and their places (ASE, which builds
the cell from the operators the file lists). Each written XYZ must be
readable by ASE, with the block name left as a comment (no cell, no
columns taken from it). A fixture the peers themselves cannot read is
listed and passed over. Exits non-zero when any written file differs.
"""
import collections
import glob
import io
import os
import sys
import warnings

import ase.io
import gemmi
import numpy as np

warnings.simplefilter("ignore")


def gemmi_reading(path):
    block = gemmi.cif.read(path).sole_block()
    st = gemmi.make_small_structure_from_block(block)
    per_element = collections.defaultdict(lambda: [0, 0.0])
    for site in st.sites:
        per_element[site.type_symbol or site.element.name][0] += 1
        per_element[site.type_symbol or site.element.name][1] += site.occ
    number = None
    for tag in ("_space_group_IT_number", "_symmetry_Int_Tables_number"):
        value = block.find_value(tag)
        if value and value not in ("?", "."):
            number = int(value)
            break
    return st.cell.parameters, dict(per_element), number


def ase_reading(path):
    atoms = ase.io.read(path, format="cif")
    spacegroup = atoms.info.get("spacegroup")
    number = spacegroup.no if spacegroup is not None else None
    symbols = atoms.get_chemical_symbols()
    places = collections.defaultdict(list)
    for symbol, p in zip(symbols, atoms.get_scaled_positions(wrap=True)):
        places[symbol].append(tuple(np.round(np.mod(p, 1.0), 4) % 1.0))
    return number, {k: sorted(v) for k, v in places.items()}


def compare(name, source, written, problems):
    try:
        g_source = gemmi_reading(source)
    except Exception as e:  # noqa: BLE001 - a fixture made to be damaged
        print("%s: gemmi cannot read the fixture (%s); passed over" % (name, e))
        g_source = None
    if g_source is not None:
        try:
            g_written = gemmi_reading(written)
        except Exception as e:  # noqa: BLE001
            problems.append("%s: gemmi cannot read the written CIF: %s" % (name, e))
            return
        if not np.allclose(g_source[0], g_written[0], atol=1e-4):
            problems.append("%s: cell %s, written %s" % (name, g_source[0], g_written[0]))
        if set(g_source[1]) != set(g_written[1]) or any(
            g_source[1][k][0] != g_written[1][k][0] or abs(g_source[1][k][1] - g_written[1][k][1]) > 1e-6
            for k in g_source[1]
        ):
            problems.append("%s: gemmi's sites per element %s, written %s" % (name, g_source[1], g_written[1]))
        if g_source[2] is not None and g_written[2] != g_source[2]:
            problems.append("%s: group %s, written %s" % (name, g_source[2], g_written[2]))
    try:
        a_source = ase_reading(source)
    except Exception as e:  # noqa: BLE001
        print("%s: ASE cannot read the fixture (%s); passed over" % (name, e))
        return
    try:
        a_written = ase_reading(written)
    except Exception as e:  # noqa: BLE001
        problems.append("%s: ASE cannot read the written CIF: %s" % (name, e))
        return
    if a_source[0] != a_written[0]:
        problems.append("%s: ASE's group %s, written %s" % (name, a_source[0], a_written[0]))
    for element in sorted(set(a_source[1]) | set(a_written[1])):
        s, w = a_source[1].get(element, []), a_written[1].get(element, [])
        if len(s) != len(w):
            problems.append("%s: ASE's cell holds %d %s atoms, written %d" % (name, len(s), element, len(w)))
        elif not np.allclose(np.array(s), np.array(w), atol=2e-4):
            problems.append("%s: ASE places the %s atoms elsewhere" % (name, element))


def check_xyz(name, path, problems):
    try:
        atoms = ase.io.read(path, format="extxyz")
    except Exception as e:  # noqa: BLE001
        problems.append("%s: ASE cannot read the written XYZ: %s" % (name, e))
        return
    with open(path, encoding="latin-1") as f:
        count = int(f.readline())
    if len(atoms) != count:
        problems.append("%s: ASE reads %d atoms of the XYZ's %d" % (name, len(atoms), count))
    if atoms.pbc.any():
        problems.append("%s: ASE takes a cell from the XYZ's comment line" % name)


def check(folder):
    problems = []
    sources = sorted(glob.glob(os.path.join(folder, "*.source.cif")))
    if not sources:
        sys.exit("%s holds no *.source.cif: run the test with QUARVEX_KEEP_SAVED first" % folder)
    for source in sources:
        stem = source[: -len(".source.cif")]
        name = os.path.basename(stem)
        compare(name, source, stem + ".cif", problems)
        check_xyz(name, stem + ".xyz", problems)
    for p in problems:
        print(p)
    print("%d written crystals, %d problems" % (len(sources), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    sys.exit(__doc__)
