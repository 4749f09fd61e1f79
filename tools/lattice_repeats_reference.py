#!/usr/bin/python3
"""Development-time tool: the lattice's repeat along zones and plane normals.

Uses Debian's python3-gemmi (the space-group operators that expand each
basis) and python3-spglib (the primitive cell of the expanded structure,
Niggli-reduced) with numpy:

  tools/lattice_repeats_reference.py > tests/data/crystal/lattice_repeats_reference.txt

For each crystal (primitive, body-, face-, C- and A-centred, rhombohedral on
hexagonal axes, hexagonal) and each zone [uvw] and plane normal (hkl), the
repeat is the length of the shortest vector of the reduced lattice along the
direction: the direction written in the reduced basis, scaled to whole
indices without a common factor. A plane normal along no vector of the
lattice with indices up to 48 in the conventional cell has no repeat
("none"). The tests compare the program against these lines; they never
need gemmi or spglib.

Lines:
  crystal NAME GROUP a b c alpha beta gamma   (angstroms, degrees; the
      program's default setting of the group)
  site NAME Z x y z                           (a basis site)
  repeat NAME zone|normal h k l LENGTH|none
"""
import math
import sys
from fractions import Fraction

import gemmi
import numpy as np
import spglib

# name, group number, gemmi's name of that setting, cell, sites (Z, x, y, z)
CRYSTALS = [
    ("P_cubic", 221, "P m -3 m", (4.0, 4.0, 4.0, 90, 90, 90), [(29, 0, 0, 0)]),
    ("I_cubic", 229, "I m -3 m", (3.1652, 3.1652, 3.1652, 90, 90, 90), [(74, 0, 0, 0)]),
    ("F_cubic", 227, "F d -3 m:1", (5.4309, 5.4309, 5.4309, 90, 90, 90), [(14, 0, 0, 0)]),
    ("C_monoclinic", 15, "C 1 2/c 1", (9.746, 8.899, 5.251, 90, 105.63, 90),
     [(20, 0, 0.3015, 0.25), (14, 0.2862, 0.0933, 0.2293)]),
    ("A_orthorhombic", 38, "A m m 2", (3.9, 4.6, 5.7, 90, 90, 90), [(26, 0, 0.1, 0.2), (8, 0.5, 0.3, 0.35)]),
    ("R_hexagonal_axes", 166, "R -3 m:H", (3.7598, 3.7598, 10.5475, 90, 90, 120), [(33, 0, 0, 0.22694)]),
    ("P_hexagonal", 186, "P 63 m c", (3.253, 3.253, 5.213, 90, 90, 120),
     [(30, 1 / 3, 2 / 3, 0), (8, 1 / 3, 2 / 3, 0.382)]),
]
ZONES = [(0, 0, 1), (1, 1, 0), (1, 1, 1), (1, 1, 2), (2, 1, 0), (1, 1, 40)]
NORMALS = [(0, 0, 1), (1, 1, 0), (1, 1, 1), (1, 1, 2), (2, 1, 0)]
LARGEST_INDEX = 48


def structure_matrix(cell):
    """Rows: cartesian a, b, c (a along x, b in the xy plane)."""
    a, b, c = cell[:3]
    al, be, ga = (math.radians(v) for v in cell[3:])
    ca, cb, cg, sg = math.cos(al), math.cos(be), math.cos(ga), math.sin(ga)
    root = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg
    return np.array([[a, 0.0, 0.0],
                     [b * cg, b * sg, 0.0],
                     [c * cb, c * (ca - cb * cg) / sg, c * math.sqrt(root) / sg]])


def expand(hm, sites):
    group = gemmi.SpaceGroup(hm)
    positions, numbers = [], []
    for z, *xyz in sites:
        for op in group.operations():
            p = np.array(op.apply_to_xyz(list(xyz))) % 1.0
            p[np.abs(p - 1.0) < 1e-9] = 0.0
            if any(np.linalg.norm((p - q + 0.5) % 1.0 - 0.5) < 1e-6 for q, n in zip(positions, numbers) if n == z):
                continue
            positions.append(p)
            numbers.append(z)
    return np.array(positions), numbers


def reduced_lattice(S, positions, numbers):
    lattice, _, _ = spglib.find_primitive((S, positions, numbers), symprec=1e-5)
    return np.array(spglib.niggli_reduce(lattice))


def whole(q):
    """Whole indices, without a common factor, along q; None when none up to the bound."""
    q = np.asarray(q, float)
    q = q / np.abs(q).max()
    for n in range(1, 1000):
        scaled = n * q
        rounded = np.round(scaled)
        if np.abs(scaled - rounded).max() < 1e-7 * n:
            g = 0
            for v in rounded.astype(int):
                g = math.gcd(g, abs(int(v)))
            return rounded / g
    return None


def repeat_along(L, cartesian):
    q = np.asarray(cartesian) @ np.linalg.inv(L)  # components in the reduced basis (rows of L)
    w = whole(q)
    return float(np.linalg.norm(w @ L))


def normal_is_lattice(S, hkl):
    """Whether the plane normal lies along a direction of conventional indices up to the bound."""
    normal = np.linalg.inv(S) @ np.asarray(hkl, float)  # cartesian
    uvw = normal @ np.linalg.inv(S)                      # conventional direction indices
    uvw = uvw / np.abs(uvw).max()
    for n in range(1, LARGEST_INDEX + 1):
        if np.abs(n * uvw - np.round(n * uvw)).max() < 1e-6:
            return True
    return False


def main():
    out = sys.stdout
    out.write("# written by tools/lattice_repeats_reference.py (gemmi expands, spglib reduces)\n")
    out.write("# crystal name group a b c alpha beta gamma / site name Z x y z / "
              "repeat name zone|normal h k l length|none\n")
    for name, number, hm, cell, sites in CRYSTALS:
        out.write(f"crystal {name} {number} " + " ".join(f"{v:g}" for v in cell) + "\n")
        for z, x, y, w in sites:
            out.write(f"site {name} {z} {x:.12g} {y:.12g} {w:.12g}\n")
        S = structure_matrix(cell)
        positions, numbers = expand(hm, sites)
        L = reduced_lattice(S, positions, numbers)
        for uvw in ZONES:
            length = repeat_along(L, np.asarray(uvw, float) @ S)
            out.write(f"repeat {name} zone {uvw[0]} {uvw[1]} {uvw[2]} {length:.9f}\n")
        for hkl in NORMALS:
            if not normal_is_lattice(S, hkl):
                out.write(f"repeat {name} normal {hkl[0]} {hkl[1]} {hkl[2]} none\n")
                continue
            length = repeat_along(L, np.linalg.inv(S) @ np.asarray(hkl, float))
            out.write(f"repeat {name} normal {hkl[0]} {hkl[1]} {hkl[2]} {length:.9f}\n")


if __name__ == "__main__":
    main()
