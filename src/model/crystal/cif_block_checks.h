#pragma once

// What a CIF data block says of itself, checked against the structure built
// from it: a group whose operators the cell cannot hold, and a unit cell
// that does not hold the block's formula times its formula units. Each
// answer is a sentence for the user (empty when all agree); the structure
// is built all the same, since hydrogens left out and disorder make many
// real files differ a little.

#include <QString>

#include <map>
#include <optional>
#include <string>

struct SpaceGroupOperators;
class TCrystal;

// An occupancy above 1 by this much or less is the rounding of a whole site.
inline constexpr double kOccupancyRounding = 0.01;

// Whether every operator keeps the lengths and angles of the cell (a, b, c
// in angstroms, angles in degrees); else a sentence naming the group (its
// number, when above 1), its crystal system, the cell and an operator that
// does not keep it. A cubic group on a 60-degree rhombohedral cell, or an
// orthorhombic one on a triclinic cell, places atoms the file never meant.
QString symmetryCellMismatch(const SpaceGroupOperators& operators, int groupNumber, const double cell[6],
                             const QString& blockName);

// The atomic numbers and counts a _chemical_formula_sum names ("C12 H22
// O11", "Fe0.5 Mg1.5 Si O4"; D counts as hydrogen); nothing when the text
// is no sum of element symbols and counts.
std::optional<std::map<int, double>> formulaElementCounts(const std::string& text);

// Compares the element totals of the unit cell (each atom by its
// occupancy) with the formula times Z; a sentence naming each element
// whose counts differ, with both counts, or why the formula cannot be
// compared. Empty when they agree or when either item is not given.
QString formulaCellMismatch(const TCrystal& crystal, const std::string& formulaSum, const std::string& formulaUnits,
                            const QString& blockName);
