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
#include <vector>

struct SpaceGroupOperators;
class TCrystal;

// An occupancy above 1 by this much or less is the rounding of a whole site.
inline constexpr double kOccupancyRounding = 0.01;

// A site of the file as the checks see it: its element and fractional
// position.
struct CheckedSite {
    int atomicNumber;
    double x, y, z;
};

// Whether every operator keeps the lengths and angles of the cell (a, b, c
// in angstroms, angles in degrees); else a sentence naming the group (its
// number, when above 1), its crystal system, the cell and an operator that
// does not keep it. A cubic group on a 60-degree rhombohedral cell, or an
// orthorhombic one on a triclinic cell, places atoms the file never meant:
// the sentence says so where the operator named (one that does, where any
// does) places an atom where the file's sites have none of its element.
QString symmetryCellMismatch(const SpaceGroupOperators& operators, int groupNumber, const double cell[6],
                             const QString& blockName, const std::vector<CheckedSite>& sites = {});

// The atomic numbers and counts a _chemical_formula_sum names ("C12 H22
// O11", "Fe0.5 Mg1.5 Si O4"; D counts as hydrogen); nothing when the text
// is no sum of element symbols and counts.
std::optional<std::map<int, double>> formulaElementCounts(const std::string& text);

// Compares the element totals of the unit cell (each atom by its
// occupancy) with the formula times Z (Z may carry an uncertainty, "4(0)");
// a sentence naming each element whose counts differ, with both counts, or
// why the formula cannot be compared. Empty when they agree, when the cell
// holds the formula as written (a formula written for the whole cell, with
// Z the formula units in it, as materials databases write them; not with
// wholeCellFormula false, for a block whose group statements disagree, where
// a cell built from too few operators holds just one formula unit), or when
// either item is not given. A count is met within the rounding of its
// written digits times Z (Al0.12 times 66 is met by 8 atoms), and never
// more tightly than 0.05 atoms or 1 percent.
QString formulaCellMismatch(const TCrystal& crystal, const std::string& formulaSum, const std::string& formulaUnits,
                            const QString& blockName, bool wholeCellFormula = true);
