#pragma once

// A cell made of atoms found in a view (a cell defined in a cross-section,
// an interface or a crystal window) holds each atom once: an atom found
// just inside one face and its image found just outside the opposite face
// (and moved onto it) are one atom of the cell.

struct AtomSite;

// Marks with occupancy -1 (left out, as isListedOccupancy reads it) each
// atom of a cell that stands at the place of an earlier atom of its element
// (within 0.01 angstrom along each axis, across the cell's faces, as the
// unit-cell fill takes one place) where it would overfill that place: the
// atoms kept there (of any element) and it hold more than a whole atom
// together. Partial sites sharing a place are all kept. lengths are the
// cell's edges in angstroms, positions fractional. Returns the number of
// atoms left listed.
int dropCellImageCopies(AtomSite* atoms, int count, const double lengths[3]);
