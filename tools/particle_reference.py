#!/usr/bin/python3
"""Development-time tool: reference points for the particle builders.

Uses Debian's python3-ase (ase.cluster, an independent cluster builder):

  tools/particle_reference.py > tests/data/nano/particle_reference.txt

For N = 1 .. 4 it writes the cuboctahedron Octahedron('Fe', 2N + 1, N) and
the Mackay icosahedron Icosahedron('Fe', N + 1), both centred on the origin.
A block starts with "<kind> N count", followed by one "x y z" line per atom:
the cuboctahedra divided by their nearest-neighbour distance (so in bond
lengths), the icosahedra divided by their outermost radius. The tests
compare the builders' particles with these sets; they never need ASE.
"""
import math
import sys

import numpy as np
from ase.cluster import Icosahedron, Octahedron


def write_block(out, kind, n, positions):
    out.write(f"{kind} {n} {len(positions)}\n")
    for x, y, z in positions:
        out.write(f"{x:.9f} {y:.9f} {z:.9f}\n")


def main():
    out = sys.stdout
    out.write("# kind N count, then x y z per atom (ase.cluster; see tools/particle_reference.py)\n")
    for n in range(1, 5):
        # An fcc lattice constant of sqrt(2) gives a nearest-neighbour distance of 1.
        octa = Octahedron("Fe", 2 * n + 1, n, latticeconstant=math.sqrt(2.0))
        p = octa.positions - octa.positions.mean(axis=0)
        write_block(out, "cuboctahedron", n, p)
    for n in range(1, 5):
        ico = Icosahedron("Fe", n + 1)
        p = ico.positions - ico.positions.mean(axis=0)
        radius = np.linalg.norm(p, axis=1).max()
        write_block(out, "icosahedron", n, p / radius)


if __name__ == "__main__":
    main()
