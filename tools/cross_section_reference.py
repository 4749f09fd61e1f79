#!/usr/bin/python3
"""Development-time tool: reference atom counts of cross-sections n repeats deep.

Uses Debian's python3-ase (an independent space-group expansion) on the
structure files of tests/data/crosssection/:

  tools/cross_section_reference.py > tests/data/crosssection/cross_section_reference.txt

For each case the slab frame is laid as the cross-section builder lays it:
z along the zone axis [uvw], x along g x z (g the plane given with the case:
the shortest lattice plane that contains the zone), y = z x x, and the
lattice offset x0 = t - trunc(t / L1) L1 with t = W/2 - L1/2, y0 = -L2/2,
where L1 and L2 are the lattice lengths of the cartesian components of the
x and y unit vectors taken as indices. The box is closed: 0 <= x <= W,
-H/2 <= y <= H/2 and 0 <= z <= D with D = n times the length of [uvw]
in double precision. A site counts when it lies inside or within 1e-4 A of
a face; the script refuses a case in which a site lies between 1e-4 and
5e-3 A outside a face, where the count would hang on rounding.

Lines:
  case NAME u v w n W H D atoms near far
      the atoms in the box, those on its near face (z = 0) and those on its
      far face (z = D)
  frame NAME u v w x0 y0 e1 e2 e3
      the lattice offset and the fractional components of the slab's unit
      x, y and z vectors (nine numbers), so that the test can check that the
      program lays the same frame
The tests compare the program against these lines; they never need ASE.
"""
import math
import os
import sys

import numpy as np
from ase.spacegroup import crystal

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "crosssection")

# file, zone [uvw], the plane g that lies across the slab, box W x H.
CASES = [
    ("zno_wurtzite", (1, 0, 0), (0, 0, 1), 20.0, 20.0),
    ("garnet", (0, 0, 1), (0, 1, 0), 20.0, 20.0),
    ("silicon", (0, 0, 1), (0, 1, 0), 20.0, 20.0),
]
REPEATS = (1, 2)
ON_FACE = 1e-4
AMBIGUOUS = 5e-3


def read_structure(name):
    """Space group, cell and basis of a native structure file."""
    with open(os.path.join(DATA, name + ".at"), encoding="latin-1") as f:
        lines = f.read().splitlines()
    group = int(lines[1].split("-")[0])
    cell = [float(v) for v in lines[2].split()[:6]]
    count = int(lines[6].split()[0])
    symbols, basis = [], []
    for line in lines[7:7 + count]:
        fields = line.split()
        symbols.append(fields[1])
        basis.append([float(v) for v in fields[2:5]])
    return group, cell, symbols, basis


def structure_matrix(cell):
    """Rows: cartesian a, b, c (a along x, b in the xy plane)."""
    a, b, c = cell[:3]
    al, be, ga = (math.radians(v) for v in cell[3:])
    ca, cb, cg, sg = math.cos(al), math.cos(be), math.cos(ga), math.sin(ga)
    root = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg
    return np.array([[a, 0.0, 0.0],
                     [b * cg, b * sg, 0.0],
                     [c * cb, c * (ca - cb * cg) / sg, c * math.sqrt(root) / sg]])


def lattice_length(S, uvw):
    v = S.T @ np.asarray(uvw, dtype=float)
    return float(np.sqrt(v @ v))


def main():
    out = sys.stdout
    out.write("# written by tools/cross_section_reference.py (ase.spacegroup.crystal)\n")
    out.write("# case name u v w n W H D atoms near far\n")
    out.write("# frame name u v w x0 y0 e1(frac) e2(frac) e3(frac)\n")
    for name, zone, g, W, H in CASES:
        group, cell, symbols, basis = read_structure(name)
        atoms = crystal(symbols, basis=basis, spacegroup=group, cellpar=cell)
        fractional = atoms.get_scaled_positions(wrap=True)
        S = structure_matrix(cell)
        # Cartesian positions use our own S: ASE's cell has the same
        # orientation, but the frame below must be the program's.
        e3 = S.T @ np.asarray(zone, float)
        e3 /= np.linalg.norm(e3)
        n = np.linalg.inv(S) @ np.asarray(g, float)
        n /= np.linalg.norm(n)
        e1 = np.cross(n, e3)
        e1 /= np.linalg.norm(e1)
        e2 = np.cross(e3, e1)
        R = np.array([e1, e2, e3])
        L1 = np.float32(lattice_length(S, e1))
        L2 = np.float32(lattice_length(S, e2))
        t = np.float32(W / 2) - L1 / np.float32(2)
        x0 = float(t - np.trunc(t / L1) * L1)
        y0 = float(-(L2 * np.float32(0.5)))
        frame = np.linalg.inv(S.T) @ R.T  # columns: e1, e2, e3 in fractional components
        repeat = lattice_length(S, zone)
        for times in REPEATS:
            D = times * repeat
            span = int(math.ceil(max(W, H, D) / min(cell[:3]))) + 3
            r = np.arange(-span, span + 1)
            shifts = np.array(np.meshgrid(r, r, r, indexing="ij")).reshape(3, -1).T
            sites = (shifts[:, None, :] + fractional[None, :, :]).reshape(-1, 3)
            p = sites @ S @ R.T + np.array([x0, y0, 0.0])
            lower = np.array([0.0, -H / 2, 0.0])
            upper = np.array([W, H / 2, D])
            outside = np.maximum(lower - p, p - upper).max(axis=1)
            if np.any((outside > ON_FACE) & (outside < AMBIGUOUS)):
                raise SystemExit(f"{name} n={times}: a site lies within {AMBIGUOUS} A outside a face")
            inside = outside <= ON_FACE
            count = int(inside.sum())
            near = int((inside & (np.abs(p[:, 2]) <= ON_FACE)).sum())
            far = int((inside & (np.abs(p[:, 2] - D) <= ON_FACE)).sum())
            out.write(f"case {name} {zone[0]} {zone[1]} {zone[2]} {times} {W:g} {H:g} {D:.9f} {count} {near} {far}\n")
        out.write(f"frame {name} {zone[0]} {zone[1]} {zone[2]} {x0:.6f} {y0:.6f} "
                  + " ".join(f"{v:.9f}" for v in frame.T.reshape(-1)) + "\n")


if __name__ == "__main__":
    main()
