#!/usr/bin/python3
"""Development-time tool: CIF fixtures of symmetry images that coincide.

  tools/coinciding_images.py          # writes tests/data/crystal/coinciding_images/*.cif
  tools/coinciding_images.py peers    # prints what gemmi and pymatgen build of each

The fixtures are small files of the shapes in which the images of a site
under its group's operators coincide, or nearly do:

- mirror_half_site.cif: a half nitrogen written 0.4999(6) beside the mirror
  at x = 1/2 of P m m m; the file's uncertainty puts it on the mirror, so
  the cell holds four half atoms (formula Fe N2, Z 1).
- mirror_within_uncertainty.cif: 0.4990(12) on a 10 angstrom axis, 0.02
  angstrom across the mirror but within the written uncertainty: one half
  atom per pair of images (formula Fe N2, Z 1).
- mirror_split_site.cif: a half nitrogen at 0.495(1), its two images 0.05
  angstrom apart across the mirror: a site split in two, which together
  hold a whole atom (formula Fe N4, Z 1).
- split_beside_second_mirror.cif: a 0.3 oxygen on the mirror x = 0 of
  P m m 2 and 0.03 angstrom beside the mirror y = 1/2: two places, each
  reached by two operators, together 0.6 of an atom (not 0.3 for every
  operator).
- p63mc_forward.cif and p63mc_reversed.cif: sites of P 63 m c on special
  positions written to three decimals (0.333 for a third), the operators
  listed in the order of the tables and in reverse.
- two_labels_one_place.cif: Fe1 and Fe2 written at one place, and O2 at
  the image of O1 under the inversion of P 21/c, all whole sites.
- occupancy_rounding.cif: an iron written 1.00002 (a whole site) and an
  oxygen written 1.02 (more than a site).
- beside_fourfold_axis.cif and beside_fourfold_axis_reversed.cif: a copper
  of occupancy 0.25 at 0.0012(8), 0.0004(8) of P 4, the operators in either
  order: its neighbouring images lie within the uncertainty of each other,
  its opposite ones do not; read together, the four are positions of 0.25
  around the axis (one copper), told.
- on_fourfold_axis.cif: the same copper at 0.0006(8), 0.0004(8), within its
  uncertainty of the axis: one atom of 0.25 on it.
- whole_row_images_apart.cif and whole_row_images_apart_reversed.cif: a
  whole lithium at 0.498 beside the mirror at x = 1/2 of P m m m (a =
  10.25 angstrom), its two images 0.041 angstrom apart, farther than the
  written digits and the 0.005 angstrom floor; two whole atoms cannot
  stand there, so they are one atom at their mean, told.
- two_elements_one_place.cif and two_elements_one_place_reversed.cif: whole
  rows of carbon and nitrogen written at one place of P 21/c, the
  operators in either order, kept as atoms of their own, told.
- six_elements_one_place.cif: six elements at one place and no occupancy
  column (a database entry's mixed site), told.
- crowded_places.cif: five places of P 1 each written with whole rows of
  two elements, told in one sentence.

Both peers are Debian packages (python3-gemmi, python3-pymatgen: run this
with /usr/bin/python3); the tests never need them. What they build (gemmi 0.5.7, pymatgen 2023.x with
occupancy_tolerance 1.05), atoms (summed occupancy) per element:

- mirror_half_site, mirror_within_uncertainty: gemmi N 4 (2), as the
  formula; pymatgen N 8 (4): it keeps images 0.0002 apart as two atoms.
- mirror_split_site: gemmi N 4 (2): it takes images within its merging
  distance as one atom whatever their separation, so the split site loses
  half its atom; pymatgen N 8 (4), the two halves apart (the program: N 4
  (4), each pair one whole atom on the mirror).
- p63mc_forward, p63mc_reversed: gemmi Ba 2, Zn 2, O 20, Si 6, both
  orders, each site where its row writes it (Zn at 0.333, 0.667; the
  program: at a third and two thirds); pymatgen Zn 6 and O 24: 0.333 is no
  third within its 1e-4.
- two_labels_one_place: gemmi Fe 8, O 8 (rows are never merged);
  pymatgen refuses the file (the two rows fill one site twice).
- occupancy_rounding: gemmi Fe 1 (1.00002), O 1 (1.02); pymatgen scales
  both to 1.
- beside_fourfold_axis (either order): gemmi Cu 1 (0.25), on the axis;
  pymatgen Cu 4 (1), four positions (the program: Cu 1 (1), the four
  positions drawn as one atom, told).
- on_fourfold_axis: gemmi Cu 1 (0.25); pymatgen Cu 4 (1).
- whole_row_images_apart (either order): gemmi Li 4 (4); pymatgen Li 8 (8),
  two whole atoms 0.041 angstrom apart.
- two_elements_one_place, six_elements_one_place, crowded_places: gemmi
  keeps every row (C 4, N 4; one atom of each of the six; Si 5, Al 5);
  pymatgen refuses each file (a site filled past its tolerance).
"""
import os
import sys
import warnings

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crystal",
                    "coinciding_images")

PMMM = ["x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z", "-x,-y,-z", "x,y,-z", "x,-y,z", "-x,y,z"]

P63MC = ["x,y,z", "-y,x-y,z", "-x+y,-x,z", "-x,-y,z+1/2", "y,-x+y,z+1/2", "x-y,x,z+1/2", "-y,-x,z",
         "-x+y,y,z", "x,x-y,z", "y,x,z+1/2", "x-y,-y,z+1/2", "-x,-x+y,z+1/2"]

PMM2 = ["x,y,z", "-x,-y,z", "-x,y,z", "x,-y,z"]

P21C = ["x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"]


def block(name, cell, group, operators, rows, formula=None, z=None):
    lines = ["data_" + name]
    for item, value in zip(("length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"), cell):
        lines.append("_cell_%s %s" % (item, value))
    lines.append("_symmetry_space_group_name_H-M '%s'" % group)
    if formula:
        lines.append("_chemical_formula_sum '%s'" % formula)
        lines.append("_cell_formula_units_Z %d" % z)
    lines += ["loop_", "_symmetry_equiv_pos_as_xyz"] + ["'%s'" % op for op in operators]
    lines += ["loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
              "_atom_site_fract_z", "_atom_site_occupancy"]
    lines += [" ".join(row) for row in rows]
    return "\n".join(lines) + "\n"


P63MC_ROWS = [("Ba1", "Ba", "0", "0", "0.250", "1"), ("Zn1", "Zn", "0.333", "0.667", "0.000", "1"),
              ("O1", "O", "0.333", "0.667", "0.382", "1"), ("Si1", "Si", "0.167", "0.833", "0.100", "1"),
              ("O2", "O", "0.488", "0.512", "0.200", "1"), ("O3", "O", "0.120", "0.420", "0.300", "1")]

P4 = ["x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z"]

BESIDE_AXIS = [("Cu1", "Cu", "0.0012(8)", "0.0004(8)", "0.2", "0.25")]
LITHIUM_APART = [("Li1", "Li", "0.498", "0.25", "0.3", "1")]
SIX_ELEMENTS = ["Fe1 Fe 0.1 0.2 0.3", "Mg1 Mg 0.1 0.2 0.3", "Mn1 Mn 0.1 0.2 0.3", "Ca1 Ca 0.1 0.2 0.3",
                "Al1 Al 0.1 0.2 0.3", "Ti1 Ti 0.1 0.2 0.3", "O1 O 0.3 0.4 0.1"]


def without_occupancies(name, rows):
    lines = ["data_" + name, "_cell_length_a 5", "_cell_length_b 6", "_cell_length_c 7", "_cell_angle_alpha 90",
             "_cell_angle_beta 90", "_cell_angle_gamma 90", "_symmetry_space_group_name_H-M 'P 1'", "loop_",
             "_symmetry_equiv_pos_as_xyz", "'x,y,z'", "loop_", "_atom_site_label", "_atom_site_type_symbol",
             "_atom_site_fract_x", "_atom_site_fract_y", "_atom_site_fract_z"]
    return "\n".join(lines + rows) + "\n"


FIXTURES = {
    "mirror_half_site.cif": block(
        "mirror_half_site", (5, 6, 7, 90, 90, 90), "P m m m", PMMM,
        [("Fe1", "Fe", "0", "0", "0", "1"), ("N1", "N", "0.4999(6)", "0.2000(5)", "0.3000(5)", "0.5")],
        "Fe N2", 1),
    "mirror_within_uncertainty.cif": block(
        "mirror_within_uncertainty", (10, 6, 7, 90, 90, 90), "P m m m", PMMM,
        [("Fe1", "Fe", "0", "0", "0", "1"), ("N1", "N", "0.4990(12)", "0.2000(5)", "0.3000(5)", "0.5")],
        "Fe N2", 1),
    "mirror_split_site.cif": block(
        "mirror_split_site", (5, 6, 7, 90, 90, 90), "P m m m", PMMM,
        [("Fe1", "Fe", "0", "0", "0", "1"), ("N1", "N", "0.495(1)", "0.200(1)", "0.300(1)", "0.5")],
        "Fe N4", 1),
    "split_beside_second_mirror.cif": block(
        "split_beside_second_mirror", (10, 10, 10, 90, 90, 90), "P m m 2", PMM2,
        [("O1", "O", "0", "0.497", "0", "0.3")]),
    "p63mc_forward.cif": block("p63mc_forward", (10, 10, 9, 90, 90, 120), "P 63 m c", P63MC, P63MC_ROWS),
    "p63mc_reversed.cif": block("p63mc_reversed", (10, 10, 9, 90, 90, 120), "P 63 m c", P63MC[::-1], P63MC_ROWS),
    "two_labels_one_place.cif": block(
        "two_labels_one_place", (5, 6, 7, 90, 100, 90), "P 1 21/c 1", P21C,
        [("Fe1", "Fe", "0.1", "0.2", "0.3", "1"), ("Fe2", "Fe", "0.1", "0.2", "0.3", "1"),
         ("O1", "O", "0.4", "0.1", "0.2", "1"), ("O2", "O", "0.6", "0.9", "0.8", "1")],
        "Fe O", 4),
    "occupancy_rounding.cif": block(
        "occupancy_rounding", (5, 6, 7, 90, 90, 90), "P 1", ["x,y,z"],
        [("Fe1", "Fe", "0", "0", "0", "1.00002"), ("O1", "O", "0.5", "0.5", "0.5", "1.02")]),
    "beside_fourfold_axis.cif": block("beside_fourfold_axis", (5, 5, 4, 90, 90, 90), "P 4", P4, BESIDE_AXIS),
    "beside_fourfold_axis_reversed.cif": block(
        "beside_fourfold_axis_reversed", (5, 5, 4, 90, 90, 90), "P 4", P4[::-1], BESIDE_AXIS),
    "on_fourfold_axis.cif": block(
        "on_fourfold_axis", (5, 5, 4, 90, 90, 90), "P 4", P4,
        [("Cu1", "Cu", "0.0006(8)", "0.0004(8)", "0.2", "0.25")]),
    "whole_row_images_apart.cif": block(
        "whole_row_images_apart", (10.25, 6, 7, 90, 90, 90), "P m m m", PMMM, LITHIUM_APART),
    "whole_row_images_apart_reversed.cif": block(
        "whole_row_images_apart_reversed", (10.25, 6, 7, 90, 90, 90), "P m m m", PMMM[::-1], LITHIUM_APART),
    "two_elements_one_place.cif": block(
        "two_elements_one_place", (5, 6, 7, 90, 100, 90), "P 1 21/c 1", P21C,
        [("C1", "C", "0.1", "0.2", "0.3", "1"), ("N1", "N", "0.1", "0.2", "0.3", "1"),
         ("O1", "O", "0.4", "0.1", "0.2", "1")]),
    "two_elements_one_place_reversed.cif": block(
        "two_elements_one_place_reversed", (5, 6, 7, 90, 100, 90), "P 1 21/c 1", P21C[::-1],
        [("C1", "C", "0.1", "0.2", "0.3", "1"), ("N1", "N", "0.1", "0.2", "0.3", "1"),
         ("O1", "O", "0.4", "0.1", "0.2", "1")]),
    "six_elements_one_place.cif": without_occupancies("six_elements_one_place", SIX_ELEMENTS),
    "crowded_places.cif": block(
        "crowded_places", (10, 10, 10, 90, 90, 90), "P 1", ["x,y,z"],
        [("%s%d" % (element, k), element, "0.%d" % k, "0.5", "0.5", "1")
         for k in range(1, 6) for element in ("Si", "Al")]),
}


def write():
    os.makedirs(HERE, exist_ok=True)
    for name, text in FIXTURES.items():
        with open(os.path.join(HERE, name), "w") as out:
            out.write(text)


def peers():
    import gemmi
    from pymatgen.io.cif import CifParser
    for name in FIXTURES:
        path = os.path.join(HERE, name)
        small = gemmi.read_small_structure(path)
        held = {}
        for site in small.get_all_unit_cell_sites():
            count, occupancy = held.get(site.type_symbol, (0, 0.0))
            held[site.type_symbol] = (count + 1, occupancy + site.occ)
        print(name, "gemmi", " ".join("%s %d (%.5g)" % (e, n, o) for e, (n, o) in sorted(held.items())))
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                structure = CifParser(path, occupancy_tolerance=1.05).get_structures(primitive=False)[0]
            except Exception as error:  # pymatgen refuses some shapes
                print(name, "pymatgen refuses:", error)
                continue
        held = {}
        for site in structure:
            for species, occupancy in site.species.items():
                count, total = held.get(str(species), (0, 0.0))
                held[str(species)] = (count + 1, total + occupancy)
        print(name, "pymatgen", " ".join("%s %d (%.5g)" % (e, n, o) for e, (n, o) in sorted(held.items())))


if __name__ == "__main__":
    if sys.argv[1:] == ["peers"]:
        peers()
    else:
        write()
