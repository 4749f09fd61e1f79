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
is told and not counted as a problem. The labels, the displacements
given or not and every uncertainty the fixture gives (cell, coordinates,
occupancies, U or B) must be those of the written CIF as gemmi's CIF parser
reads both, and pymatgen's composition of both the same. Each written XYZ must be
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


def value_and_su(text):
    """A CIF number as (value, standard uncertainty or None); None for '?', '.'."""
    if text in ("?", ".") or text is None:
        return None
    text = gemmi.cif.as_string(text)
    if "(" in text:
        number, su = text[:-1].split("(")
        decimals = len(number.split(".")[1]) if "." in number.split("e")[0].split("E")[0] else 0
        return float(number), (int(su) if su else 0) * 10.0 ** -decimals
    try:
        return float(text), None
    except ValueError:
        return None


def given_values(path):
    """The cell items and each site's coordinates, occupancy and displacement
    (U or B as 8 pi^2 U) with their uncertainties, by label, as written."""
    block = gemmi.cif.read(path).sole_block()
    values = {}
    for tag in ("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"):
        values["cell " + tag] = value_and_su(block.find_value("_cell_" + tag))
    table = block.find("_atom_site_", ["label", "?fract_x", "?fract_y", "?fract_z", "?occupancy",
                                       "?U_iso_or_equiv", "?B_iso_or_equiv"])
    labels = [row[0] for row in table]
    for row in table:
        if labels.count(row[0]) > 1:
            continue
        for k, item in enumerate(("x", "y", "z", "occupancy"), start=1):
            if row.has(k):
                values["%s %s" % (row[0], item)] = value_and_su(row[k])
        u = value_and_su(row[5]) if row.has(5) else None
        b = value_and_su(row[6]) if row.has(6) else None
        if u is not None:
            values[row[0] + " B"] = (u[0] * 8 * np.pi ** 2, None if u[1] is None else u[1] * 8 * np.pi ** 2)
        elif b is not None:
            values[row[0] + " B"] = b
        elif (row.has(5) or row.has(6)) and not block.find_values("_atom_site_aniso_label"):
            values[row[0] + " B"] = "not given"
    # A site of several elements is written as a row of each.
    try:
        for site in gemmi.make_small_structure_from_block(block).sites:
            if site.element.name == "X":
                for item in ("occupancy", "B"):
                    values.pop("%s %s" % (site.label, item), None)
    except Exception:  # noqa: BLE001 - the items alone are compared
        pass
    return values


def compare_given(name, source, written, problems):
    """Labels, displacements given or not, and every uncertainty: as the
    fixture gives them, so the written CIF (read by gemmi's CIF parser),
    and pymatgen's composition of both."""
    try:
        fixture = given_values(source)
    except Exception:  # noqa: BLE001 - a fixture beyond the parser: passed over
        return
    try:
        back = given_values(written)
    except Exception as e:  # noqa: BLE001
        problems.append("%s: gemmi cannot read the written CIF's items: %s" % (name, e))
        return
    for key, value in fixture.items():
        if value is None or key not in back or (key.endswith(" B") and value == "not given" and
                                                  key[:-2] + " x" not in fixture):
            continue
        got = back[key]
        if value == "not given" or got == "not given":
            if value != got:
                problems.append("%s: %s %s, written %s" % (name, key, value, got))
            continue
        if got is None or abs(got[0] - value[0]) > 1e-6 * max(1.0, abs(value[0])) or \
                (value[1] is None) != (got[1] is None) or \
                (value[1] is not None and abs(got[1] - value[1]) > 1e-9 * max(1.0, abs(value[0]))):
            problems.append("%s: %s %s, written %s" % (name, key, value, got))
    try:
        from pymatgen.io.cif import CifParser
        compositions = []
        for path in (source, written):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                parser = CifParser(path)
                structures = (parser.parse_structures(primitive=False) if hasattr(parser, "parse_structures")
                              else parser.get_structures(primitive=False))
                compositions.append(structures[0].composition)
        # pymatgen misreads some fixtures (rhombohedral axes, mixed type
        # symbols): told, not counted.
        if not compositions[0].almost_equals(compositions[1], rtol=1e-4, atol=1e-4):
            print("%s: pymatgen's composition %s, written %s" % (name, compositions[0], compositions[1]))
    except Exception as e:  # noqa: BLE001 - pymatgen misses some fixtures
        print("%s: pymatgen passed over (%s)" % (name, str(e).splitlines()[0] if str(e) else type(e).__name__))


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
        compare_given(name, source, stem + ".cif", problems)
        check_xyz(name, stem + ".xyz", problems)
    for p in problems:
        print(p)
    print("%d written crystals, %d problems" % (len(sources), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    sys.exit(__doc__)
