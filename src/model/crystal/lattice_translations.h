#pragma once

// The translations of a crystal's lattice, in its fractional coordinates:
// whole cells plus the centring translations among its operators, and the
// translations that carry every atom of its unit cell onto a like atom (a
// structure given in a larger cell than its own, such as a supercell in
// P 1). A translation that carries most atoms onto atoms but not all (a
// pseudo-translation) is none.

#include <QString>
#include <vector>

#include "core/geometry.h"

class TCrystal;

// The pure translations among the operators (those that do not turn
// x,y,z), wrapped into [0, 1) and closed under addition, (0, 0, 0) first.
// Operators whose translations do not close into a small group (typed by
// hand) give (0, 0, 0) alone.
std::vector<Vector3> centringTranslations(const TCrystal& crystal);

// What a fractional vector is to the crystal's lattice.
struct LatticeTranslation {
    // Whether it is a lattice translation (within 0.02 angstrom).
    bool isTranslation = false;
    // The translation itself: whole cells plus a centring translation, or
    // the structure's own translation as its atoms give it. Without one, the
    // nearest vector of whole cells and centrings.
    Vector3 exact;
    // Angstroms from the vector to the nearest one of whole cells and centrings.
    double offLattice = 0.0;
    // Of the unit-cell atoms (atoms of them), those it carries onto no atom
    // of their element and occupancy; counted only where whole cells and
    // centrings do not hold it.
    int unmatchedAtoms = 0;
    int atoms = 0;
};
LatticeTranslation latticeTranslation(const TCrystal& crystal, const Vector3& fractional);

// The shortest lattice vector along a direction of whole indices, centring
// translations included: the direction freed of the indices' common factor,
// then divided by the largest n up to 12 that leaves a vector of whole cells
// and centrings (1/2 [1 1 0] in a face-centred lattice, [1 1 0] from [2 2 0]).
Vector3 shortestLatticeVectorAlong(const TCrystal& crystal, const Vector3& direction);

// The whole indices, without a common factor, of the lattice direction along
// a fractional vector: the first multiple of the vector, with indices of at
// most largestIndex, that lies within 1e-9 radians of it. False, with
// `whole` untouched, when the vector lies along no such direction (a
// direction of one crystal given in the indices of an unrelated one).
bool wholeIndicesAlong(const TCrystal& crystal, const Vector3& direction, Vector3& whole, int largestIndex = 1000);

// The lattice vector (whole cells and centrings) nearest a fractional vector
// that lies close to one, and its distance from it in angstroms. Found by
// rounding, so it is the nearest one whenever the vector lies within a small
// fraction of the cell of a lattice vector, which is all a caller asks.
Vector3 nearestLatticeVector(const TCrystal& crystal, const Vector3& f, double* distance);

// A fractional lattice vector as it is read: "[1 1 0]" for a vector of whole
// indices, "1/2 [1 1 40]" for a fraction of one (a centring translation).
QString latticeVectorText(const Vector3& f);

// The length in angstroms of a fractional vector, and the angle in degrees
// between two, in the crystal's metric.
double fractionalLength(const TCrystal& crystal, const Vector3& f);
double fractionalAngle(const TCrystal& crystal, const Vector3& u, const Vector3& v);
