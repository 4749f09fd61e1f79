#!/usr/bin/python3
"""Development-time tool: the double-diffraction spots between a matrix and a
precipitate in a matrix/precipitate pattern.

  tools/double_diffraction_reference.py > tests/data/diffraction/double_diffraction_reference.txt

For each case the two crystals (unit-cell sites), the orientation
relationship, the zone axis and the y-normal, then every spot g1 + g2 that the
pattern should add, worked out here with numpy from the two reciprocal
lattices and |V_g| from python3-gemmi (direct structure-factor sums,
Mott-Bethe), with the pattern's drawing rules:

  - a spot of a crystal is drawn when it lies in the zero-order Laue zone,
    |g| < GMAX, g^2 lambda / 2 < S, |V_g| > VMIN and its radius
    sqrt(f 4 |V_g| / VMIN) rounds to at least 1 pixel (f = 0.05 for the
    matrix, 0.015 for a precipitate);
  - g1 (matrix) and g2 (precipitate) take part when drawn and
    |g| lambda / 2 <= 1 / t; the sum is the vector g1 + g2, dropped when
    |g1 + g2| < 0.001, when |g1 + g2| lambda / 2 > 1 / t, when it lies within
    0.001 1/A of a drawn spot of either crystal, or when its weight
    I = |V_g1| |V_g2| |sin(pi t |g3|) / (pi t |g3)| is below 10^-5 or its
    radius sqrt(0.05 4 I / VMIN) rounds to 0.

The precipitate is turned into the matrix frame by the rotation that takes
its direction onto the matrix's direction and its plane normal onto the
matrix's plane normal; the view has the zone axis along the beam and the
y-normal up the screen. Positions are pixels from the pattern centre (x
right, y down) at the camera length CL, each with its radius before
rounding. The script stops when any figure lies so close to a limit that
rounding could tip it.

Peers run only under /usr/bin/python3 on the development machine; the build
and the tests read only the committed file.
"""
import math
import sys

import gemmi
import numpy as np

from cell_references import EIGHT_PI2, p1, potential, wavelength, write_crystal

GMAX, S, VMIN, THICKNESS, CL = 2.0, 0.025, 0.01, 100.0, 150.0
SENSITIVITY = 5.0
SAME_SPOT = 0.001


def crystal(cell, sites):
    small = gemmi.SmallStructure()
    small.cell = gemmi.UnitCell(*cell)
    small.spacegroup_hm = "P 1"
    for symbol, x, y, z, b in sites:
        site = gemmi.SmallStructure.Site()
        site.element = gemmi.Element(symbol)
        site.fract = gemmi.Fractional(x, y, z)
        site.occ = 1.0
        site.u_iso = b / EIGHT_PI2
        small.add_site(site)
    small.setup_cell_images()
    return small


COPPER = crystal((3.615, 3.615, 3.615, 90, 90, 90),
                 [("Cu", 0, 0, 0, 0), ("Cu", 0, 0.5, 0.5, 0), ("Cu", 0.5, 0, 0.5, 0), ("Cu", 0.5, 0.5, 0, 0)])
ZNO = crystal((3.2495, 3.2495, 5.2069, 90, 90, 120),
              [("Zn", 1 / 3, 2 / 3, 0.0, 0.3), ("Zn", 2 / 3, 1 / 3, 0.5, 0.3),
               ("O", 1 / 3, 2 / 3, 0.382, 0.5), ("O", 2 / 3, 1 / 3, 0.882, 0.5)])
CU3AU = crystal((3.75, 3.75, 3.75, 90, 90, 90),
                [("Au", 0, 0, 0, 0), ("Cu", 0, 0.5, 0.5, 0), ("Cu", 0.5, 0, 0.5, 0), ("Cu", 0.5, 0.5, 0, 0)])


def bases(small):
    direct = np.array(small.cell.orth.mat.tolist())  # columns a, b, c
    return direct, np.linalg.inv(direct).T  # and a*, b*, c*


def unit(v):
    return v / np.linalg.norm(v)


def pair_frame(small, plane, direction):
    direct, recip = bases(small)
    d = unit(direct @ np.array(direction, dtype=float))
    n = unit(recip @ np.array(plane, dtype=float))
    return np.column_stack([d, n, np.cross(d, n)])


def near(value, limit, relative):
    return abs(value - limit) <= relative * abs(limit)


def drawn_spots(name, small, to_view, kv, size_factor):
    """(hkl, view vector, |V_g|) of the drawn spots of one crystal."""
    structure = p1(small, list(small.sites))
    _, recip = bases(small)
    lam = wavelength(kv)
    n = [int(GMAX * length) + 1 for length in (small.cell.a, small.cell.b, small.cell.c)]
    spots = []
    for h in range(-n[0], n[0] + 1):
        for k in range(-n[1], n[1] + 1):
            for l in range(-n[2], n[2] + 1):
                g = to_view @ (recip @ np.array((h, k, l), dtype=float))
                if abs(g[2]) > 1e-6:
                    continue  # not in the zero-order zone
                length = float(np.linalg.norm(g))
                if length >= GMAX or length * length * lam / 2.0 >= S:
                    continue
                if near(length * length * lam / 2.0, S, 1e-3):
                    sys.exit("%s %s: excitation error too close to the limit" % (name, (h, k, l)))
                v = potential(structure, (h, k, l)) if length > 0 else 0.0
                radius = math.sqrt(size_factor * 4.0 * v / VMIN)
                if length > 0 and (near(v, VMIN, 1e-2) or near(radius, 0.5, 1e-2)):
                    sys.exit("%s %s: potential too close to the smallest drawn" % (name, (h, k, l)))
                if length > 0 and v > VMIN and radius >= 0.5:
                    spots.append(((h, k, l), g, v))
    return spots


def write_case(name, precipitate_name, precipitate, relation, zone, y_normal, kv, fold):
    (m_plane, m_direction), (p_plane, p_direction) = relation
    rotation = pair_frame(COPPER, m_plane, m_direction) @ pair_frame(precipitate, p_plane, p_direction).T
    direct, recip = bases(COPPER)
    z = unit(direct @ np.array(zone, dtype=float))
    y = unit(recip @ np.array(y_normal, dtype=float))
    x = unit(np.cross(y, z))
    view = np.vstack([x, np.cross(z, x), z])
    matrix = drawn_spots(name + " Cu", COPPER, view, kv, 0.05)
    others = drawn_spots(name + " " + precipitate_name, precipitate, view @ rotation, kv, 0.015)

    lam = wavelength(kv)
    limit = 1.0 / THICKNESS
    taken = [np.zeros(2)] + [g[:2] for _, g, _ in matrix + others]

    def takes_part(g):
        value = float(np.linalg.norm(g)) * lam / 2.0
        if near(value, limit, 1e-4):
            sys.exit("%s: |g| lambda / 2 too close to 1 / t" % name)
        return value <= limit

    sums = []
    for h1, g1, v1 in matrix:
        if not takes_part(g1):
            continue
        for h2, g2, v2 in others:
            if not takes_part(g2):
                continue
            g3 = g1 + g2
            length = float(np.linalg.norm(g3))
            if length < SAME_SPOT or not takes_part(g3):
                continue
            nearest = min(float(np.linalg.norm(g3[:2] - t)) for t in taken)
            if SAME_SPOT / 2 < nearest < SAME_SPOT * 2:
                sys.exit("%s %s + %s: too close to a drawn spot to tell" % (name, h1, h2))
            if nearest < SAME_SPOT:
                continue
            a = math.pi * THICKNESS * length
            weight = v1 * v2 * abs(math.sin(a) / a)
            radius = math.sqrt(0.05 * 4.0 * weight / VMIN)
            if near(radius, 0.5, 2e-2) or near(weight, 10 ** -SENSITIVITY, 2e-2):
                sys.exit("%s %s + %s: weight too close to the limit" % (name, h1, h2))
            if weight >= 10 ** -SENSITIVITY and radius >= 0.5:
                sums.append((h1, h2, CL * g3[0], -CL * g3[1], radius))

    indices = tuple(m_plane) + tuple(p_plane) + tuple(m_direction) + tuple(p_direction) + tuple(zone) + tuple(y_normal)
    print("case %s %s %s %g %d %d %d" % (name, precipitate_name, " ".join("%d" % i for i in indices), kv, fold,
                                        len(matrix), len(others)))
    for h1, h2, px, py, radius in sums:
        print("sum %d %d %d %d %d %d %.4f %.4f %.4f" % (h1 + h2 + (px, py, radius)))


def main():
    print("# Written by tools/double_diffraction_reference.py (python3-gemmi %s, numpy %s)." % (
        gemmi.__version__, np.__version__))
    print("# crystal NAME a b c alpha beta gamma, then its unit-cell sites: site Z x y z B occupancy.")
    print("# case NAME PRECIPITATE plane_m plane_p direction_m direction_p zone y_normal kV FOLD DRAWN_M DRAWN_P:")
    print("#   (hkl)m || (hkl)p, [uvw]m || [uvw]p; the zone's rotation symmetry; drawn spots of each crystal.")
    print("# sum h1 k1 l1 h2 k2 l2 X Y R: g1 (matrix) + g2 (precipitate) at (X, Y) pixels from the centre,")
    print("#   x right, y down, camera length %g pixels per 1/A; R the radius before rounding." % CL)
    for name, small in (("Cu", COPPER), ("ZnO", ZNO), ("Cu3Au", CU3AU)):
        write_crystal(name, small, list(small.sites))
    relation = (((1, 1, 1), (1, -1, 0)), ((0, 0, 1), (1, 1, 0)))
    write_case("wurtzite", "ZnO", ZNO, relation, (1, 1, 1), (1, -1, 0), 200.0, 3)
    cube = (((0, 0, 1), (1, 0, 0)), ((0, 0, 1), (1, 0, 0)))
    for kv in (200.0, 400.0):
        write_case("cube%d" % kv, "Cu3Au", CU3AU, cube, (0, 0, 1), (0, 1, 0), kv, 4)


if __name__ == "__main__":
    main()
