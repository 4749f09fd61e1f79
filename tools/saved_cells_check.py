#!/usr/bin/python3
"""Development-time tool: cells saved by Quarvex, as peers read them.

  QUARVEX_KEEP_SAVED=FOLDER build/tests/test_model_crosssection \\
      --gtest_filter=DefinedCell.EverySavedCellHoldsEachAtomOnce
  tools/saved_cells_check.py FOLDER

Reads every CIF file of FOLDER with python3-gemmi (the unit cell's atoms of
the small structure) and python3-pymatgen, and every XYZ file with
python3-ase (extended XYZ with its lattice), and lists for each file its
composition, its density in atoms per cubic angstrom, and every pair of
atoms of one element closer than 0.01 angstrom across the cell's faces: one
atom written twice. Exits with status 1 when any file holds such a pair or
cannot be read. The build and the tests never need these peers.
"""
import glob
import os
import sys
from collections import Counter

import gemmi
from ase.io import read as ase_read
from pymatgen.core import Structure

SAME_PLACE = 0.01  # angstrom


def close_pairs(lattice_lengths, fractional, elements):
    """Pairs of one element within SAME_PLACE along each axis, across faces."""
    pairs = []
    for i in range(len(fractional)):
        for j in range(i + 1, len(fractional)):
            if elements[i] != elements[j]:
                continue
            if all(abs((p - q) - round(p - q)) * length < SAME_PLACE
                   for p, q, length in zip(fractional[i], fractional[j], lattice_lengths)):
                pairs.append((elements[i], fractional[i], fractional[j]))
    return pairs


def gemmi_reading(path):
    small = gemmi.read_small_structure(path)
    sites = small.get_all_unit_cell_sites()
    cell = small.cell
    fractional = [(s.fract.x, s.fract.y, s.fract.z) for s in sites]
    elements = [s.element.name for s in sites]
    return (cell.a, cell.b, cell.c), cell.volume, fractional, elements


def pymatgen_reading(path):
    structure = Structure.from_file(path, merge_tol=0.0)
    fractional = [tuple(site.frac_coords) for site in structure]
    elements = [site.specie.symbol for site in structure]
    return structure.lattice.abc, structure.volume, fractional, elements


def ase_reading(path):
    atoms = ase_read(path)
    fractional = [tuple(f) for f in atoms.get_scaled_positions(wrap=False)]
    return tuple(atoms.cell.lengths()), atoms.cell.volume, fractional, atoms.get_chemical_symbols()


def report(path, peer, reading):
    lengths, volume, fractional, elements = reading
    counts = Counter(elements)
    formula = " ".join(f"{element}{counts[element]}" for element in sorted(counts))
    pairs = close_pairs(lengths, fractional, elements)
    print(f"{os.path.basename(path)}\t{peer}\t{formula}\t{len(elements) / volume:.5f} atoms/A^3\t"
          f"{len(pairs)} atoms written twice")
    for element, p, q in pairs:
        print(f"\t{element} {p} and {q}")
    return not pairs


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    good = True
    files = sorted(glob.glob(os.path.join(sys.argv[1], "*")))
    for path in files:
        readers = []
        if path.endswith(".cif"):
            readers = [("gemmi", gemmi_reading), ("pymatgen", pymatgen_reading)]
        elif path.endswith(".xyz"):
            readers = [("ase", ase_reading)]
        for peer, reader in readers:
            try:
                good = report(path, peer, reader(path)) and good
            except Exception as error:  # a file a peer cannot read is a fault too
                print(f"{os.path.basename(path)}\t{peer}\tunreadable: {error}")
                good = False
    sys.exit(0 if good else 1)


if __name__ == "__main__":
    main()
