#pragma once

// Checks of what a structure file describes: a cell that can exist, and
// a filled unit cell whose atoms do not sit on top of each other (which
// usually means the operators belong to another setting of the space group
// than the coordinates: another origin, other axes).

#include <QString>
#include <cmath>
#include <string>

class TCrystal;
struct AtomSite;

// Cell lengths are accepted strictly between these (angstroms).
inline constexpr double kMinCellLength = 1e-3;
inline constexpr double kMaxCellLength = 1e5;

// Why a cell (lengths in angstroms, angles in degrees) cannot be: a length
// outside (kMinCellLength, kMaxCellLength), an angle outside (0, 180), or
// angles that no three vectors have (the metric is not positive definite).
// Names the value; empty for a possible cell.
QString cellProblem(double a, double b, double c, double alpha, double beta, double gamma);

// Closer than this (angstroms), two atoms cannot both be there.
inline constexpr double kCloseAtomDistance = 0.5;

struct CloseAtomPair {
    int first = -1;  // indices into cellAtoms
    int second = -1;
    double distance = 0.0; // angstroms
};

// The closest pair of unit-cell atoms, across the cell's faces, that lie
// closer than limit, leaving out pairs that share one site (occupancies
// summing to at most 1, as disordered atoms do). False when there is none.
bool findCloseAtomPair(const TCrystal& crystal, double limit, CloseAtomPair& out);

// "Atoms Fe (0.1000, 0.2000, 0.3000) and O (...) of the unit cell are 0.123
// Å apart"
std::string describeCloseAtomPair(const TCrystal& crystal, const CloseAtomPair& pair);

// Whether an atom of this occupancy is one of the crystal's listed sites,
// an empty one (occupancy 0) too, rather than one cut from the view or left
// out (a negative occupancy, -0 too). The window shows every listed site and
// every writer writes it.
inline bool isListedOccupancy(double occupancy)
{
    return !std::signbit(occupancy);
}

// Atoms on the base face z = 0 can be listed twice: a cell picked on atom
// positions holds its bottom and top faces, and a slab's top face is folded
// onto its bottom. An atom at the x and y (z exactly 0) of an earlier one of
// its element is such a copy, and gets occupancy -1, when it would overfill
// the place: the atoms kept there before it (of any element) and it hold
// more than a whole atom together, unless its site label is none of theirs
// (two rows of a file, written at one place). Partial sites sharing the place (Fe2, Fe3
// and Mg1 of a mixed site) are all kept, as anywhere else in the cell.
// Returns the number of atoms left listed (isListedOccupancy: empty sites,
// occupancy 0, are kept).
int dropBaseFaceCopies(AtomSite* atoms, int count);
