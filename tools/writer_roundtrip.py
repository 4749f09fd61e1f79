#!/usr/bin/python3
"""Development-time tool: the files Quarvex's structure writers wrote, as
python3-gemmi and python3-ase read them.

  QUARVEX_KEEP_SAVED=FOLDER build/tests/test_model_crystal --gtest_filter='WriterRoundTrip.*'
  tools/writer_roundtrip.py check FOLDER

The test writes, for every CIF fixture it opens and every case of its
table of writer cases, NAME.source.cif (the fixture), NAME.cif, NAME.at,
NAME.xyz and NAME.cell (the unit cell's atoms as the program places them).
check first compares the unit cell that gemmi and ASE build from each
written CIF with the program's: the same places (gemmi: with their
elements). It then compares each written CIF
with its fixture: the cell, the space-group number and the sites per
element with their occupancies as gemmi reads both, and the occupied places
of the unit cell that ASE builds from the written operators against those
of the fixture as gemmi or ASE reads it. A written CIF must be plain ASCII
(CIF 1.1). Operators on another origin than their group's table are
written without a symbol or number, with the reason in a comment; ASE
refuses such a file (it builds every group from a symbol or number), which
is told and not counted as a problem. Each written XYZ must be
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


def places(fractions):
    """The distinct places of a list of fractional positions, to 1e-3 of a cell."""
    return sorted({tuple(int(round(v * 1000)) % 1000 for v in np.mod(p, 1.0)) for p in fractions})


def gemmi_reading(path):
    """Cell, sites per element (count, summed occupancy), group number and
    the unit cell's occupied places (through the file's symbol)."""
    block = gemmi.cif.read(path).sole_block()
    st = gemmi.make_small_structure_from_block(block)
    per_element = collections.defaultdict(lambda: [0, 0.0])
    for site in st.sites:
        per_element[site.element.name][0] += 1
        per_element[site.element.name][1] += site.occ
    number = None
    for tag in ("_space_group_IT_number", "_symmetry_Int_Tables_number"):
        value = block.find_value(tag)
        if value and value not in ("?", "."):
            number = int(value)
            break
    cell_places = places([site.fract.tolist() for site in st.get_all_unit_cell_sites()])
    return st.cell.parameters, dict(per_element), number, cell_places


def ase_reading(path):
    """Group number and the unit cell's occupied places (through the file's
    operators, when it lists them)."""
    atoms = ase.io.read(path, format="cif")
    spacegroup = atoms.info.get("spacegroup")
    number = spacegroup.no if spacegroup is not None else None
    return number, places(atoms.get_scaled_positions(wrap=True))


def states_no_group(path):
    """Whether a written CIF leaves its group unnamed for operators on
    another origin than the tables' (told in a comment)."""
    with open(path, encoding="latin-1") as f:
        text = f.read()
    return ("on another origin than" in text or "no setting of a space group in the tables" in text) \
        and "_space_group_IT_number" not in text


def program_cell(path):
    """The program's unit cell as (element, fractional position) pairs."""
    atoms = []
    with open(path) as f:
        for line in f:
            element, x, y, z = line.split()
            atoms.append((element, [float(x), float(y), float(z)]))
    return atoms


def distinct(atoms):
    """The atoms without repeats at one place (within 1e-3 of a cell), as
    (element or None, position) pairs; positions wrapped into the cell."""
    kept = []
    for element, p in atoms:
        p = np.mod(np.asarray(p, dtype=float), 1.0)
        if not any(e == element and near(p, q) for e, q in kept):
            kept.append((element, p))
    return kept


def near(p, q, tolerance=1e-3):
    d = np.abs(p - q)
    return bool(np.all(np.minimum(d, 1.0 - d) < tolerance))


def same_cell(a, b):
    """Whether two lists of (element or None, position) hold the same atoms."""
    a, b = distinct(a), distinct(b)
    if len(a) != len(b):
        return False
    return all(any(e == f and near(p, q) for f, q in b) for e, p in a)


# gemmi before 0.6 takes a small structure's group from its H-M symbol
# alone (no operator list, no Hall symbol).
GEMMI_HM_ONLY = tuple(int(v) for v in gemmi.__version__.split(".")[:2]) < (0, 6)


def compare_gemmi_cell(name, written, program, problems):
    try:
        st = gemmi.make_small_structure_from_block(gemmi.cif.read(written).sole_block())
    except Exception:  # noqa: BLE001 - told by compare
        return
    built = [(s.element.name, s.fract.tolist()) for s in st.get_all_unit_cell_sites()]
    if not same_cell(built, program):
        problems.append("%s: gemmi builds %d atoms from the written CIF where the program has %d%s"
                        % (name, len(distinct(built)), len(distinct(program)),
                           "" if len(distinct(built)) != len(distinct(program)) else ", in other places"))


def compare_with_program(name, written, cell, problems):
    """The unit cells gemmi and ASE build from the written CIF against the
    program's: gemmi's with their elements, ASE's places alone (it gives a
    site shared by two elements one of them). Returns whether ASE's places
    are the program's."""
    program = program_cell(cell)
    if states_no_group(written) and GEMMI_HM_ONLY:
        print("%s: gemmi %s builds small structures from the H-M symbol alone, and the written CIF names "
              "none; passed over by it" % (name, gemmi.__version__))
    else:
        compare_gemmi_cell(name, written, program, problems)
    try:
        atoms = ase.io.read(written, format="cif")
        built = [(None, p) for p in atoms.get_scaled_positions(wrap=True)]
        places_only = [(None, p) for _, p in program]
        if not same_cell(built, places_only):
            problems.append("%s: ASE builds %d places from the written CIF where the program has %d"
                            % (name, len(distinct(built)), len(distinct(places_only))))
            return False
        return True
    except Exception:  # noqa: BLE001 - told by compare
        return False


def compare(name, source, written, problems, ase_as_program=False):
    with open(written, "rb") as f:
        if any(byte > 0x7E or (byte < 0x20 and byte not in (9, 10, 13)) for byte in f.read()):
            problems.append("%s: the written CIF holds characters outside ASCII" % name)
    unnamed = states_no_group(written)
    readings = {}
    for peer, read in (("gemmi", gemmi_reading), ("ASE", ase_reading)):
        try:
            readings[peer] = read(source)
        except Exception as e:  # noqa: BLE001 - a fixture made to be damaged, or beyond the peer
            print("%s: %s cannot read the fixture (%s); passed over by it" % (name, peer, e))
    written_readings = {}
    for peer, read in (("gemmi", gemmi_reading), ("ASE", ase_reading)):
        try:
            written_readings[peer] = read(written)
        except Exception as e:  # noqa: BLE001
            if peer == "ASE" and unnamed:
                print("%s: ASE cannot read operators without a group symbol or number (%s); passed over" % (name, e))
            else:
                problems.append("%s: %s cannot read the written CIF: %s" % (name, peer, e))
    if "gemmi" in readings and "gemmi" in written_readings:
        g_source, g_written = readings["gemmi"], written_readings["gemmi"]
        if not np.allclose(g_source[0], g_written[0], atol=1e-4):
            problems.append("%s: cell %s, written %s" % (name, g_source[0], g_written[0]))
        if "X" in g_source[1]:
            print("%s: gemmi reads a mixed type symbol as X; its sites passed over" % name)
        elif set(g_source[1]) != set(g_written[1]) or any(
            g_source[1][k][0] != g_written[1][k][0] or abs(g_source[1][k][1] - g_written[1][k][1]) > 1e-6
            for k in g_source[1]
        ):
            problems.append("%s: gemmi's sites per element %s, written %s" % (name, g_source[1], g_written[1]))
        if g_source[2] is not None and g_written[2] != g_source[2] and not unnamed:
            problems.append("%s: group %s, written %s" % (name, g_source[2], g_written[2]))
    if "ASE" in written_readings:
        a_written = written_readings["ASE"]
        # The written operators place the atoms: their places must be those
        # of the fixture as one of the peers reads it (each misreads some
        # fixtures: ASE a symbol on rhombohedral axes or Cartesian sites,
        # gemmi 0.5 a file's own operators).
        references = [r[3] for p, r in readings.items() if p == "gemmi"] + [
            r[1] for p, r in readings.items() if p == "ASE"
        ]
        if references and a_written[1] not in references and ase_as_program:
            # Each peer misreads some fixtures (a symbol on rhombohedral axes,
            # a magnetic file's operators); the written cell is the program's.
            print("%s: the peers read the fixture as %s places; ASE reads the written cell as the program's %d"
                  % (name, [len(r) for r in references], len(a_written[1])))
        elif references and a_written[1] not in references:
            problems.append("%s: ASE finds %d places in the written cell, the fixture %s"
                            % (name, len(a_written[1]), [len(r) for r in references]))
        if "gemmi" in readings and readings["gemmi"][2] is not None and a_written[0] != readings["gemmi"][2]:
            problems.append("%s: ASE's group %s, the fixture's %s" % (name, a_written[0], readings["gemmi"][2]))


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
        as_program = os.path.exists(stem + ".cell") and compare_with_program(
            name, stem + ".cif", stem + ".cell", problems)
        compare(name, source, stem + ".cif", problems, as_program)
        check_xyz(name, stem + ".xyz", problems)
    for p in problems:
        print(p)
    print("%d written crystals, %d problems" % (len(sources), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    sys.exit(__doc__)
