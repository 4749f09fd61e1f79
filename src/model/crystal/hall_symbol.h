#pragma once

// Hall symbols: the explicit notation of a space group's setting that CIF
// files give in _space_group_name_Hall ("-P 2ac 2n", "-F 4vw 2vw 3",
// "P 31 2c (0 0 1)"). Unlike a Hermann-Mauguin symbol, a Hall symbol fixes
// the origin and the axes, so it alone can tell the second origin of
// F d -3 m from the first.
//
// The grammar: an optional "-" (a centre of inversion at the origin), the
// lattice letter (P A B C I R S T F), then one to four matrix symbols, each
// an optional "-", the order of the rotation (1 2 3 4 6), an optional axis
// (x y z, ' and " for the face diagonals, * for the body diagonal) and
// translation letters (a b c n u v w d) or screw digits; an optional change
// of origin "(vx vy vz)" in twelfths of the cell, or of basis "(x-z,y,z)",
// "(1/2*x,y,-1/2*x+z)", closes it. A change of basis takes the operators to
// the new axes; where the new cell is larger, the symbol's own lattice
// translations centre it. An axis left out
// follows Hall's defaults: c for the first matrix, a (or a-b after a three-
// or sixfold rotation) for a twofold second one, the body diagonal for a
// threefold third one.

#include <QString>

#include "core/geometry.h"

#include <vector>

// The general position of the group a Hall symbol generates: every operator,
// translations in [0, 1). Nothing (and a reason in error, when given) for a
// text that is no Hall symbol or generates more operators than a space group
// holds.
bool hallSymbolOperators(const char* text, std::vector<Matrix4>& out, QString* error = nullptr);
