#!/usr/bin/python3
"""Development-time tool: CIF files with other line ends, and files of many
blocks or save frames.

  tools/cif_line_ends.py fixtures        # writes the ZnO files of tests/data/crystal/collection_shapes/
  tools/cif_line_ends.py check           # what gemmi and pymatgen read from them
  tools/cif_line_ends.py shapes DIR N    # the many-block shapes with N blocks or frames
  tools/cif_line_ends.py time DIR N      # gemmi's time and sites on those shapes

The fixtures are one ZnO (wurtzite, P 63 m c) written with CR, CR CR LF and
with a UTF-8 byte-order mark; it carries a text field, whose closing ';'
must be found at the start of a line however the lines end. `check` prints,
per fixture and per peer (python3-gemmi and python3-pymatgen, Debian's),
the sites (element, x, y, z, occupancy) and the unit-cell atom count, or
why the peer refused the file; the tests carry these numbers. `shapes`
writes the four shapes of many blocks: N one-site data blocks, N closed
save frames before a one-site loop, N nested save frame headers, and N
closed save frames that each name an item of their own, as the
tests and the benchmark write them (tests/model/crystal/
cif_line_ends_and_blocks_test.cpp, bench/cif_many_blocks.cpp); `time`
reads them with gemmi and tells whether its sites are those the tests
expect.
"""
import os
import sys
import time

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crystal")
OUT = os.path.join(HERE, "collection_shapes")

ZNO_LINES = [
    "# ZnO, wurtzite, in P 63 m c, shaped like a collection's file.",
    "data_ZnO",
    "_chemical_name_mineral 'Zincite'",
    "_chemical_formula_sum 'Zn O'",
    "_publ_section_title",
    ";",
    "Zinc oxide; a text field over two lines",
    "closed by the next line",
    ";",
    "_cell_length_a 3.2530",
    "_cell_length_b 3.2530",
    "_cell_length_c 5.2130",
    "_cell_angle_alpha 90",
    "_cell_angle_beta 90",
    "_cell_angle_gamma 120",
    "_symmetry_space_group_name_H-M 'P 63 m c'",
    "_symmetry_Int_Tables_number 186",
    "loop_",
    "_atom_site_label",
    "_atom_site_type_symbol",
    "_atom_site_fract_x",
    "_atom_site_fract_y",
    "_atom_site_fract_z",
    "_atom_site_B_iso_or_equiv",
    "_atom_site_occupancy",
    "Zn1 Zn2+ 0.3333 0.6667 0.0000 0.60 1.0",
    "O1 O2- 0.3333 0.6667 0.3820 0.70 1.0",
]

# name: (line end, leading bytes)
FIXTURES = {
    "zno_cr_line_ends.cif": (b"\r", b""),
    "zno_cr_cr_lf_line_ends.cif": (b"\r\r\n", b""),
    "zno_byte_order_mark.cif": (b"\n", b"\xef\xbb\xbf"),
}


def fixtures():
    os.makedirs(OUT, exist_ok=True)
    for name, (end, lead) in FIXTURES.items():
        body = end.join(line.encode("ascii") for line in ZNO_LINES) + end
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(lead + body)
        print("wrote", os.path.join(OUT, name))


def gemmi_reading(path):
    import gemmi
    document = gemmi.cif.read(path)
    for block in document:
        structure = gemmi.make_small_structure_from_block(block)
        if structure.sites:
            sites = [(s.type_symbol or s.element.name, s.fract.x, s.fract.y, s.fract.z, s.occ)
                     for s in structure.sites]
            return sites, len(structure.get_all_unit_cell_sites())
    return [], 0


def pymatgen_reading(path):
    import warnings
    from pymatgen.io.cif import CifParser
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        parser = CifParser(path)
        structure = parser.get_structures(primitive=False)[0]
    sites = [(str(site.specie), site.frac_coords[0], site.frac_coords[1], site.frac_coords[2],
              site.species.num_atoms) for site in structure]
    return sites, len(structure)


def check():
    names = ["../cif_fixtures/zno_wurtzite_crlf.cif"] + sorted(FIXTURES)
    for name in names:
        path = os.path.join(OUT, name)
        for peer, read in (("gemmi", gemmi_reading), ("pymatgen", pymatgen_reading)):
            try:
                sites, cell = read(path)
            except Exception as error:
                print("%s %s: refused: %s" % (os.path.basename(name), peer, str(error).splitlines()[0]))
                continue
            shown = " ".join("%s %.4f %.4f %.4f %.2f" % s for s in sites)
            print("%s %s: %d in the cell; %s" % (os.path.basename(name), peer, cell, shown))


def site_values(i, n):
    # Element, x, y, z and occupancy of site i of n.
    return (("Cu", "Au")[i % 2], round((i + 0.5) / n, 6), 0.25, 0.5, 1.0)


def site_line(i, n):
    # Site i of n: element by turn, x spread over the cell.
    return "%s%d %s %.6f 0.25 0.5" % (("Cu", "Au")[i % 2], i, ("Cu", "Au")[i % 2], (i + 0.5) / n)


CELL = "_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
LOOP = "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"


def shapes(folder, n):
    os.makedirs(folder, exist_ok=True)
    blocks = "".join("data_b%d\n%s%s%s\n" % (i, CELL, LOOP, site_line(i, n)) for i in range(n))
    frames = "data_frames\n" + "".join("save_f%d\n_f.v %d\nsave_\n" % (i, i) for i in range(n)) + \
        CELL + LOOP + site_line(0, 1) + "\n"
    nested = "data_nested\n" + "".join("save_f%d\n" % i for i in range(n)) + CELL + LOOP + site_line(0, 1) + "\n"
    # Frames that each name an item no other frame names, in a P 1 cell.
    distinct = "data_t\n" + CELL + "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n" + \
        "_symmetry_space_group_name_H-M 'P 1'\n" + \
        "".join("save_f%d\n_a.b%d 1\nsave_\n" % (i, i) for i in range(n)) + LOOP + site_line(0, 1) + "\n"
    paths = {}
    for name, text in (("blocks", blocks), ("frames", frames), ("nested", nested), ("distinct", distinct)):
        paths[name] = os.path.join(folder, "%s_%d.cif" % (name, n))
        with open(paths[name], "w") as f:
            f.write(text)
    return paths


def timed(folder, n):
    import gemmi
    for name, path in shapes(folder, n).items():
        start = time.perf_counter()
        try:
            document = gemmi.cif.read(path)
            sites = [site for b in document for site in gemmi.make_small_structure_from_block(b).sites]
            result = "%d blocks, %d sites" % (len(document), len(sites))
            # The sites the tests expect: site i of the blocks, site 0 of 1 otherwise.
            expected = [site_values(i, n) for i in range(n)] if name == "blocks" else [site_values(0, 1)]
            read = [(s.element.name, round(s.fract.x, 6), s.fract.y, s.fract.z, s.occ) for s in sites]
            if sites:
                result += ", as the tests expect" if read == expected else ", NOT as the tests expect"
        except Exception as error:
            result = "refused: " + str(error).splitlines()[0]
        print("%s (%d bytes): gemmi %.2f s, %s" % (name, os.path.getsize(path), time.perf_counter() - start,
                                                  result))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == "fixtures":
        fixtures()
    elif sys.argv[1] == "check":
        check()
    elif sys.argv[1] == "shapes":
        for path in shapes(sys.argv[2], int(sys.argv[3])).values():
            print(path)
    elif sys.argv[1] == "time":
        timed(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
