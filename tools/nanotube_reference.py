#!/usr/bin/python3
"""Development-time tool: reference figures for the nanotube builder.

Uses Debian's python3-ase (an independent nanotube builder) for one
translation period of each single-wall tube, rolled with the same bond
length (1.42 angstroms):

  tools/nanotube_reference.py > tests/data/nano/nanotube_reference.txt

Each line holds n, m, the number of atoms in one period (seam and end atoms
counted once), the tube radius and the period length in angstroms. The tests
compare the builder's tubes, folded onto one length and with coincident
atoms merged, against these lines; they never need ASE.
"""
import sys

import numpy as np
from ase.build import nanotube

TUBES = [(20, 10), (10, 10), (10, 0), (6, 6), (28, 14), (8, 22), (22, 8), (12, 0), (9, 9)]


def main():
    out = sys.stdout
    out.write("# n m atoms_per_period radius_A period_A (ase.build.nanotube, bond 1.42)\n")
    for n, m in TUBES:
        tube = nanotube(n, m, length=1, bond=1.42)
        xy = tube.positions[:, :2]
        radii = np.hypot(xy[:, 0], xy[:, 1])
        if radii.max() - radii.min() > 1e-6:
            raise SystemExit(f"({n}, {m}): atoms not on one cylinder")
        out.write(f"{n} {m} {len(tube)} {radii.mean():.6f} {tube.cell.lengths()[2]:.6f}\n")


if __name__ == "__main__":
    main()
