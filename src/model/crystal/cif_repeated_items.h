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
#include <QStringList>
#include <optional>
#include <vector>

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

// The sentences that tell of the repeats among a block's faults that the
// file can be opened with: one per item, however often it is given again.
// An item given again once reads as repeatedItemNotice says; one given again
// many times names how many times, the line of its first repeat, the other
// names it was given under and its first value ("The item _chemical_formula_sum
// is given 99,999 times more, from line 4 on; its first value 'V' (line 3) is
// kept (data block V)."). others, when given, receives the faults that are
// no such repeat, in their order.
QStringList repeatedItemNotices(const std::vector<CifParseFault>& faults, const QString& blockName,
                                std::vector<const CifParseFault*>* others = nullptr);
