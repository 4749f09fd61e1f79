#!/usr/bin/python3
"""Development-time tool: a large CIF file for timing an open.

  tools/large_cif.py OUT.cif [SITES] [CELL]

Writes SITES (default 20000) sites in F m -3 m, cubic cell of CELL angstroms
(default 250). The sites lie on a grid inside the asymmetric unit
(0 < z < y < x < 1/2 - y), half a grid step off its faces, so that every
site is a general position: the unit cell holds 192 atoms per site, none
closer to another than the grid step (1.5 angstrom at the defaults).
Carbon, oxygen and silicon in turn. Needs no peer; `--check` reads the file
back with python3-gemmi and prints the unit-cell atom count it expands to.
"""
import sys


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


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    if not args:
        sys.exit(__doc__)
    path = args[0]
    sites = int(args[1]) if len(args) > 1 else 20000
    cell = float(args[2]) if len(args) > 2 else 250.0
    write(path, sites, cell)
    if "--check" in sys.argv:
        check(path)


if __name__ == "__main__":
    main()
