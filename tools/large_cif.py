#!/usr/bin/python3
"""Development-time tool: a large CIF file for timing an open.

  tools/large_cif.py [--check] OUT.cif [SITES] [CELL]

Writes SITES (default 20000) sites in F m -3 m, cubic cell of CELL angstroms
(default 250). The sites lie on a grid inside the asymmetric unit
(0 < z < y < x < 1/2 - y), half a grid step off its faces, so that every
site is a general position: the unit cell holds 192 atoms per site, none
closer to another than the grid step (1.5 angstrom at the defaults).
Carbon, oxygen and silicon in turn. Needs no peer; `--check` reads the file
back with python3-gemmi and prints the unit-cell atom count it expands to.
"""
import argparse


def unit_points(n):
    # Grid points (i, j, k) + 1/2 of step 1/(4n) with z < y < x < 1/2 - y.
    for j in range(n):
        for k in range(j):
            for i in range(j + 1, 2 * n - j - 1):
                yield i, j, k


def grid_points(sites):
    # The coarsest grid that holds the sites.
    n = 2
    while sum(1 for _ in unit_points(n)) < sites:
        n += 1
    step = 0.25 / n
    points = []
    for i, j, k in unit_points(n):
        points.append(((i + 0.5) * step, (j + 0.5) * step, (k + 0.5) * step))
        if len(points) == sites:
            break
    return points


def write(path, sites, cell):
    elements = ("C", "O", "Si")
    with open(path, "w") as out:
        out.write("data_large\n")
        for axis in "abc":
            out.write("_cell_length_%s %.4f\n" % (axis, cell))
        for angle in ("alpha", "beta", "gamma"):
            out.write("_cell_angle_%s 90\n" % angle)
        out.write("_symmetry_space_group_name_H-M 'F m -3 m'\n_symmetry_Int_Tables_number 225\n")
        out.write("loop_\n_atom_site_label\n_atom_site_type_symbol\n"
                  "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n")
        for index, (x, y, z) in enumerate(grid_points(sites)):
            element = elements[index % 3]
            out.write("%s%d %s %.6f %.6f %.6f\n" % (element, index + 1, element, x, y, z))


def check(path):
    import gemmi
    structure = gemmi.read_small_structure(path)
    print("%s: %d sites, %d atoms in the unit cell" %
          (path, len(structure.sites), len(structure.get_all_unit_cell_sites())))


def positive(kind):
    def convert(text):
        value = kind(text)
        if not value > 0:
            raise argparse.ArgumentTypeError("must be greater than 0: %r" % text)
        return value
    convert.__name__ = kind.__name__
    return convert


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n", 1)[1],
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", metavar="OUT.cif", help="the CIF file to write")
    parser.add_argument("sites", metavar="SITES", nargs="?", type=positive(int), default=20000,
                        help="number of sites (default 20000)")
    parser.add_argument("cell", metavar="CELL", nargs="?", type=positive(float), default=250.0,
                        help="cubic cell edge in angstroms (default 250)")
    parser.add_argument("--check", action="store_true",
                        help="read the file back with python3-gemmi and print its unit-cell atom count")
    args = parser.parse_args()
    write(args.out, args.sites, args.cell)
    if args.check:
        check(args.out)


if __name__ == "__main__":
    main()
