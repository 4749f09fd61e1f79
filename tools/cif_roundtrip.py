#!/usr/bin/python3
"""Development-time tool: CIF files written by Quarvex, as python3-gemmi reads them.

  tools/cif_roundtrip.py reference > tests/data/crystal/cif_roundtrip/expected.txt
  tools/cif_roundtrip.py check FOLDER
  tools/cif_roundtrip.py settings

reference: reads every tests/data/crystal/cif_roundtrip/*.cif with gemmi and
writes what a file saved from it must hold: per fixture (tab-separated) the
data block, the cell, the setting gemmi finds from the file's symbol (its
extended Hermann-Mauguin symbol and number) and the summed occupancy of the
unit cell (every site through every operator, co-sited rows included); then
per site, in file order, its label, element, x, y, z, occupancy and U_iso.
The tests save each fixture and compare the program's reading of the saved
file with this table; they never need gemmi.

check: reads the CIF files that the tests saved (run them with
QUARVEX_KEEP_SAVED=FOLDER) with gemmi and compares them with gemmi's reading
of the fixtures: labels, elements, cell, coordinates, occupancies and U in
the same order, and a symbol whose setting (find_spacegroup) has the
operators written in the file.

settings: checks that gemmi's find_spacegroup_by_name of the symbol the
writer uses for each setting of resources/Datafiles/spacegroup_settings.txt
(its first symbol) gives that setting's general position
(tests/data/crystal/spacegroup_settings_reference.txt).
"""
import glob
import os
import sys

import gemmi

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HERE = os.path.join(ROOT, "tests", "data", "crystal", "cif_roundtrip")


def structure_of(path):
    block = gemmi.cif.read(path).sole_block()
    return block, gemmi.make_small_structure_from_block(block)


def canonical(op):
    """An operator as a comparable tuple: rotation and translation modulo 1."""
    rot = tuple(tuple(r) for r in op.rot)
    tran = tuple(t % op.DEN for t in op.tran)
    return rot, tran


def operator_set(texts):
    return {canonical(gemmi.Op(t)) for t in texts}


def file_operators(block):
    for tag in ("_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"):
        values = list(block.find_values(tag))
        if values:
            return [gemmi.cif.as_string(v) for v in values]
    return []


def setting_of(structure):
    sg = structure.find_spacegroup()
    if sg is None:
        sys.exit("%s: gemmi finds no space group" % structure.name)
    return sg


def cell_occupancy(structure):
    return sum(site.occ for site in structure.get_all_unit_cell_sites())


def reference():
    print("# Written by tools/cif_roundtrip.py reference from python3-gemmi; tab-separated.")
    print("# file, block, a, b, c, alpha, beta, gamma, setting, number, unit-cell occupancy;")
    print("# then per site: site, label, element, x, y, z, occupancy, U_iso.")
    for path in sorted(glob.glob(os.path.join(HERE, "*.cif"))):
        block, st = structure_of(path)
        sg = setting_of(st)
        c = st.cell
        print("\t".join([os.path.basename(path), block.name] +
                        [repr(v) for v in (c.a, c.b, c.c, c.alpha, c.beta, c.gamma)] +
                        [sg.xhm(), str(sg.number), "%.9f" % cell_occupancy(st)]))
        for site in st.sites:
            print("\t".join(["site", site.label, site.element.name] +
                            [repr(v) for v in (site.fract.x, site.fract.y, site.fract.z, site.occ, site.u_iso)]))


def check(folder):
    fixtures = sorted(glob.glob(os.path.join(HERE, "*.cif")))
    failures = 0
    sites = 0
    for path in fixtures:
        name = os.path.basename(path)
        written = os.path.join(folder, name)
        if not os.path.exists(written):
            print("%s: not saved" % name)
            failures += 1
            continue
        _, source = structure_of(path)
        block, back = structure_of(written)
        problems = []
        if [s.label for s in back.sites] != [s.label for s in source.sites]:
            problems.append("labels %s" % [s.label for s in back.sites])
        for a, b in zip(source.sites, back.sites):
            if a.element.name != b.element.name or a.occ != b.occ or a.u_iso != b.u_iso or \
                    (a.fract.x, a.fract.y, a.fract.z) != (b.fract.x, b.fract.y, b.fract.z):
                problems.append("site %s: %s %r %r %r / %s %r %r %r" % (
                    a.label, a.element.name, a.occ, a.u_iso, a.fract, b.element.name, b.occ, b.u_iso, b.fract))
        cs, cb = source.cell, back.cell
        if (cs.a, cs.b, cs.c, cs.alpha, cs.beta, cs.gamma) != (cb.a, cb.b, cb.c, cb.alpha, cb.beta, cb.gamma):
            problems.append("cell %s / %s" % (cs, cb))
        sg_source = setting_of(source)
        sg_back = setting_of(back)
        written_ops = operator_set(file_operators(block))
        if operator_set(o.triplet() for o in sg_back.operations()) != written_ops:
            problems.append("the symbol %s does not name the operators written" % back.spacegroup_hm)
        if sg_back.xhm() != sg_source.xhm():
            problems.append("setting %s, the source's is %s" % (sg_back.xhm(), sg_source.xhm()))
        if abs(cell_occupancy(back) - cell_occupancy(source)) > 1e-9:
            problems.append("unit-cell occupancy %g / %g" % (cell_occupancy(back), cell_occupancy(source)))
        sites += len(source.sites)
        for p in problems:
            print("%s: %s" % (name, p))
        failures += bool(problems)
    print("%d fixtures (%d sites): %d equal in gemmi (labels, elements, cell, coordinates, occupancies, U, "
          "setting of the written symbol = operators written = source's), %d differ"
          % (len(fixtures), sites, len(fixtures) - failures, failures))
    return failures == 0


def settings():
    reference_ops = {}
    current = None
    with open(os.path.join(ROOT, "tests", "data", "crystal", "spacegroup_settings_reference.txt")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("setting "):
                current = []
                reference_ops[line.split()[1].replace("_", " ")] = current
            else:
                current.append(line)
    count = bad = 0
    with open(os.path.join(ROOT, "resources", "Datafiles", "spacegroup_settings.txt")) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            number, _, symbols, _ = line.rstrip("\n").split("\t")
            symbol = symbols.split(";")[0]
            count += 1
            sg = gemmi.find_spacegroup_by_name(symbol)
            expected = reference_ops.get(symbol)
            if sg is None or expected is None or sg.number != int(number) or \
                    operator_set(o.triplet() for o in sg.operations()) != operator_set(expected):
                bad += 1
                print("%s (group %s): gemmi reads another setting" % (symbol, number))
    print("%d settings: the written symbol names the setting's operators in gemmi for %d, not for %d"
          % (count, count - bad, bad))
    return bad == 0


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "reference":
        reference()
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(0 if check(sys.argv[2]) else 1)
    elif len(sys.argv) == 2 and sys.argv[1] == "settings":
        sys.exit(0 if settings() else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
