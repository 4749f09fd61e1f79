#pragma once

// Items given twice in a CIF data block. Files of common diffractometer
// software give an item under two names the dictionary lists as aliases
// (_diffrn_source and _diffrn_radiation_source), and some structure
// libraries give _chemical_formula_sum twice. Such a repeat leaves the
// structure as it is when the item is none the structure is built from:
// the block keeps the first value and the user is told. A repeat of a
// structure item (cell, symmetry, atom sites and atom types), or of one
// given in a loop, still refuses the file.

#include <QString>
#include <optional>

struct CifParseFault;

// Whether the block's name of an item (the dictionary's, "_cell.length_a",
// or as written when the dictionary does not know it) names one of the
// items the structure is built from or could be.
bool isCifStructureItem(const QString& itemName);

// The sentence that tells of a repeat the file can be opened with ("Line
// 313 gives the item _diffrn_source again, as _diffrn_radiation_source; its
// first value '?' (line 300) is kept (data block I)."); none for any other
// fault, which refuses the file.
std::optional<QString> repeatedItemNotice(const CifParseFault& fault, const QString& blockName);
