/*
 * Turns the message lines a data block has gathered back into data, by matching the fixed text
 * around their variable parts. One function makes a record of each error line that holds a known
 * parse sentence, the other takes item names out of warning lines. Both only read the block and
 * silently pass over lines of another form, so a change to the message layout must be made here
 * too.
 */
#include "cif/cif_parse_faults.h"

#include "cif/cif_data_block.h"

#include <cstring>
#include <string_view>

namespace {

// Compares whole sentences by content, so a message that merely contains a fault sentence does not
// count.
bool isParseFault(std::string_view text)
{
    using namespace cif_fault;
    for (const char* fault : {kUnmatchedSingleQuote, kUnmatchedDoubleQuote, kSaveMissing, kSaveRedundant,
                              kDuplicateItem, kValueExpected, kNameExpected, kValueCountMismatch, kFrameWithoutItems,
                              kNameStartsNoCategory, kReservedValueStart})
        if (text == fault)
            return true;
    return false;
}

} // namespace

std::vector<CifParseFault> cifParseFaults(const CifDataBlock& block)
{
    // An error line reads: ERROR: File[<file>(line <n>)] Datablock(<block>) "<sentence>"
    // (as addMessage writes it), and the file and block are the block's own.
    const std::string head = std::string("ERROR: File[") + (block.fileName.data ? block.fileName.data : "") + "(line ";
    const std::string middle = std::string(")] Datablock(") + (block.name.data ? block.name.data : "") + ") \"";
    std::vector<CifParseFault> faults;
    size_t repeats = 0; // the repeats recorded, in the order of their errors
    for (const CifString& error : block.errors) {
        const std::string_view line(error.data ? error.data : "", error.length);
        if (!line.starts_with(head) || !line.ends_with('"'))
            continue;
        size_t at = head.size();
        int number = 0;
        const size_t digits = at;
        // The bound keeps the number within nine digits, so it cannot overflow; a tenth digit
        // stays unread and the comparison with middle then rejects the line.
        while (at < line.size() && line[at] >= '0' && line[at] <= '9' && number < 100000000)
            number = number * 10 + (line[at++] - '0');
        if (at == digits || line.substr(at, middle.size()) != middle)
            continue;
        const size_t textStart = at + middle.size();
        // When the line stops right after middle, the quote found at its end is the opening one,
        // and the length computed below would wrap around.
        if (textStart > line.size() - 1)
            continue;
        const std::string_view text = line.substr(textStart, line.size() - 1 - textStart);
        if (!isParseFault(text))
            continue;
        faults.push_back({number, std::string(text), std::nullopt});
        // Repeats pair with duplicate errors by order: each such error uses up one entry, even
        // when the line numbers differ and the record stays without it.
        if (text == cif_fault::kDuplicateItem && repeats < block.repeatedItems.size()) {
            const CifRepeatedItem& repeat = block.repeatedItems[repeats++];
            if (repeat.line == number)
                faults.back().repeated = repeat;
        }
    }
    return faults;
}

std::vector<std::string> cifBareBracketItems(const CifDataBlock& block)
{
    // A warning line reads: Warning: File[<file>(line <n>)] Datablock(<block>) "<sentence>".
    const std::string middle = std::string(")] Datablock(") + (block.name.data ? block.name.data : "") + ") \"" +
                               cif_notice::kBareBracketValue;
    std::vector<std::string> items;
    for (const CifString& warning : block.warnings) {
        const std::string_view line(warning.data ? warning.data : "", warning.length);
        // Searched for instead of built from the file name, so warnings naming any file match.
        const size_t at = line.find(middle);
        if (!line.starts_with("Warning: File[") || at == std::string_view::npos || !line.ends_with('"'))
            continue;
        const size_t start = at + middle.size();
        if (start < line.size())
            items.emplace_back(line.substr(start, line.size() - 1 - start));
    }
    return items;
}
