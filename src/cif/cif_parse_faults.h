#pragma once

// Faults of the text that the parser meets and reads past: a loop whose
// values do not fill its rows, an item without a value, an item given twice,
// a save frame out of place, a bare value beginning with a character CIF
// keeps from starting one. The parse goes on after each, so the blocks are
// read all the same, but what follows such a fault in the block may not be
// what the file meant. The sentences are the parser's own; the messages of
// the dictionary checks (a value of the wrong type) are none of these, nor
// are a category split in two groups (which CIF allows) and a name in a loop
// of another category (a name the dictionary does not know reads so; only
// its column is passed over). A bare value beginning with '[' or ']' is no
// fault either: it is read as written and noted as a warning.

#include "cif/cif_data_block.h"

#include <optional>
#include <string>
#include <vector>

namespace cif_fault {
inline constexpr char kUnmatchedSingleQuote[] = "Unmatched '";
inline constexpr char kUnmatchedDoubleQuote[] = "Unmatched \"";
inline constexpr char kSaveMissing[] = "Reserved word 'save_' missing";
inline constexpr char kSaveRedundant[] = "Reserved word 'save' redundent";
inline constexpr char kDuplicateItem[] = "Duplicate item names";
inline constexpr char kValueExpected[] = "Item value expected";
inline constexpr char kNameExpected[] = "Item name expected";
inline constexpr char kValueCountMismatch[] = "Number of item values does not match number of item names";
inline constexpr char kFrameWithoutItems[] = "Item name or reserved word 'loop_' is expected";
inline constexpr char kNameStartsNoCategory[] = "Item name cannot start a category";
inline constexpr char kReservedValueStart[] = "A value beginning with '$' must be quoted";
} // namespace cif_fault

// What the parser notes and reads as written: its warnings, each followed
// by the item's name as written.
namespace cif_notice {
inline constexpr char kBareBracketValue[] = "A bare value beginning with '[' or ']' is read as written: ";
} // namespace cif_notice

struct CifParseFault {
    int line = 0;
    std::string text; // the parser's sentence, "Duplicate item names"
    // For "Duplicate item names": the item given again and its first
    // mention, when the block recorded them.
    std::optional<CifRepeatedItem> repeated;
};

// The parse faults recorded for the block, in the order they were met.
std::vector<CifParseFault> cifParseFaults(const CifDataBlock& block);

// The items of the block (as written) given a bare value beginning with '['
// or ']', each once, in the order they were met.
std::vector<std::string> cifBareBracketItems(const CifDataBlock& block);
