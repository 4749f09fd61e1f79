#pragma once

// Candidate bond pairs of a crystal's display atoms: every pair of atoms that
// lie within a reach of each other. The atoms are sorted into a grid of cells
// at least as wide as the reach, so only neighbouring cells are compared and
// the search grows with the number of atoms, not with its square.

#include <cstdint>
#include <vector>

#include "core/color.h"
#include "core/geometry.h"

struct BondRule;
struct DisplayAtom;

struct BondCandidate {
    double x = 0.0, y = 0.0, z = 0.0;
    bool takesPart = false;   // may be either atom of a pair
    bool mayComeFirst = false; // may be the later atom i of a pair (its element is named by a rule)
};

struct BondPair {
    int32_t i = 0; // the later atom in list order
    int32_t j = 0; // the earlier atom, j < i
    double distanceSquared = 0.0;
};

// Atoms closer than this (angstroms) sit on one site: they have no bond direction.
inline constexpr double kCoincidentAtomDistance = 1e-6;

// Every pair (i, j) with j < i, both taking part, i allowed first, and
// distanceSquared <= reachSquared, ordered by i and then by j, exactly as a
// loop over all pairs would find them. Pairs closer than
// kCoincidentAtomDistance and atoms with non-finite positions are left out.
std::vector<BondPair> findBondPairs(const std::vector<BondCandidate>& atoms, double reachSquared);

// The same pairs by the plain loop over all pairs (for checks and comparisons).
std::vector<BondPair> findBondPairsByAllPairs(const std::vector<BondCandidate>& atoms, double reachSquared);

// One cylinder of a bond: from, to relative to the view centre.
struct BondCylinder {
    Vector3 from;
    Vector3 to;
    ColorRGB color;
    double radius = 0.0;
};

// The cylinders of the bonds between display atoms, in drawing order.
//
// Ball and stick (wireFrame false): atoms of full opacity, shown (not in
// states 5 or 6) and occupied take part; a rule matches a pair of its two
// elements (either order) at a distance from minimum x 0.995 to maximum x
// 1.005; every enabled matching rule gives two halves of radius width x
// radiusScale, split in the middle of the gap between the two spheres, each
// in its atom's colour, starting from the atom of the rule's first element.
//
// Wire frame: every occupied atom takes part; squared distances from
// minimum^2 x 0.99 to maximum^2 x 1.01 in single precision; radius 0.05;
// one cylinder in the first atom's colour between atoms of one element.
//
// Atoms on one site (closer than kCoincidentAtomDistance) give no bond.
std::vector<BondCylinder> bondCylinders(const DisplayAtom* atoms, int count, const std::vector<const BondRule*>& rules,
                                        float radiusScale, const Vector3& center, bool wireFrame);
