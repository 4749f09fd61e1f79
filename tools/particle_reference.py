#!/usr/bin/python3
"""Development-time tool: reference points for the particle builders.

Uses Debian's python3-ase (ase.cluster, an independent cluster builder):

  tools/particle_reference.py > tests/data/nano/particle_reference.txt
  tools/particle_reference.py xyz > tests/data/nano/particle_xyz_expected.txt

For N = 1 .. 4 it writes the cuboctahedron Octahedron('Fe', 2N + 1, N) and
the Mackay icosahedron Icosahedron('Fe', N + 1), both centred on the origin.
A block starts with "<kind> N count", followed by one "x y z" line per atom:
the cuboctahedra divided by their nearest-neighbour distance (so in bond
lengths), the icosahedra divided by their outermost radius. The tests
compare the builders' particles with these sets; they never need ASE.

xyz: reads the particle files the program wrote (tests/data/nano/written/*.xyz,
kept by the tests) with ase.io.read and writes per file the number of atoms
and the count of each element ASE finds, with the distance of the atom
farthest from the particle's centre.
"""
import glob
import math
import os
import sys

import numpy as np
from ase.cluster import Icosahedron, Octahedron


def write_block(out, kind, n, positions):
    out.write(f"{kind} {n} {len(positions)}\n")
    for x, y, z in positions:
        out.write(f"{x:.9f} {y:.9f} {z:.9f}\n")


def read_written():
    import ase.io
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "nano", "written")
    out = sys.stdout
    out.write("# file atoms, then element:count ..., then the largest distance from the centre\n")
    out.write("# (ase.io.read; see tools/particle_reference.py xyz)\n")
    for path in sorted(glob.glob(os.path.join(here, "*.xyz"))):
        atoms = ase.io.read(path)
        symbols = atoms.get_chemical_symbols()
        counts = " ".join("%s:%d" % (s, symbols.count(s)) for s in sorted(set(symbols)))
        p = atoms.positions - atoms.positions.mean(axis=0)
        out.write("%s %d %s %.4f\n" % (os.path.basename(path), len(atoms), counts, np.linalg.norm(p, axis=1).max()))


def main():
    if sys.argv[1:] == ["xyz"]:
        read_written()
        return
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
