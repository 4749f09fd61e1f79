#pragma once

// Candidate bond pairs of a crystal's display atoms: every pair of atoms that
// lie within a reach of each other. The atoms are sorted into a grid of cells
// at least as wide as the reach, so only neighbouring cells are compared and
// the search grows with the number of atoms, not with its square.

#include <cstdint>
#include <vector>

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
