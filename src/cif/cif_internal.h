#pragma once

// Small helpers shared by the implementation files of the CIF library.

#include "cif/cif_data_block.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace cifdetail {

// The text folded to upper case, the form in which names are compared
// ignoring case.
inline std::string folded(const char* text, unsigned length)
{
    std::string s(text, length);
    for (char& c : s)
        c = cifToUpper(c);
    return s;
}

inline std::string folded(const CifString& text)
{
    return folded(text.data, text.length);
}

// Hashing of short texts eight bytes at a time (for in-memory tables only).
inline uint64_t mixWord(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
}

// Eight bytes with the ASCII lower-case letters made upper case (as
// cifToUpper does byte by byte), without carries between the bytes.
inline uint64_t foldedWord(uint64_t w)
{
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t low7 = w & (0x7f * ones);
    const uint64_t fromA = low7 + (0x80 - 'a') * ones;     // top bit: at least 'a'
    const uint64_t pastZ = low7 + (0x80 - 'z' - 1) * ones; // top bit: beyond 'z'
    const uint64_t lower = (fromA ^ pastZ) & ~w & (0x80 * ones);
    return w ^ (lower >> 2);
}

// The bytes text[0..n) mixed into h; with foldCase, texts equal ignoring
// case hash alike.
inline uint64_t hashBytes(uint64_t h, const char* text, size_t n, bool foldCase = false)
{
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t w;
        std::memcpy(&w, text + k, 8);
        h = mixWord(h, foldCase ? foldedWord(w) : w);
    }
    if (k < n) {
        uint64_t w = 0;
        std::memcpy(&w, text + k, n - k);
        h = mixWord(h, (foldCase ? foldedWord(w) : w) ^ (uint64_t(n - k) << 59));
    }
    return h;
}

// Rows of an item grouped by their text folded to upper case, in row order.
// Callers confirm each candidate row with their own comparison. The groups
// keep the folded texts they were made from, so a text changed in place
// later leaves its row where it was; the groups sit in an open-addressed
// table by a hash of the folded text, and a row list found stays where it
// is while rows are added.
class CifRowIndex
{
public:
    CifRowIndex() = default;
    explicit CifRowIndex(const CifDataItem* item) { build(item); }

    void build(const CifDataItem* item)
    {
        groups_.clear();
        table_.clear();
        if (!item)
            return;
        add(item, 0);
    }
    // Adds the rows from `from` on (rows appended since the index was built);
    // the rows are those of the category, the column's own only.
    void add(const CifDataItem* item, unsigned from)
    {
        for (unsigned r = from < item->firstRow ? item->firstRow : from; r < item->rowEnd(); ++r) {
            const CifString& text = item->valueAtRow(r)->text;
            const uint64_t h = hashBytes(kSeed, text.data, text.length, true);
            if (2 * (groups_.size() + 1) > table_.size())
                grow();
            size_t k = slotOf(h);
            for (; table_[k] >= 0; k = (k + 1) & (table_.size() - 1)) {
                Group& g = groups_[size_t(table_[k])];
                if (g.hash == h && sameFolded(g.key, text.data, text.length))
                    break;
            }
            if (table_[k] < 0) {
                table_[k] = int(groups_.size());
                groups_.emplace_back();
                Group& g = groups_.back();
                g.hash = h;
                g.key.assign(text.data, text.length);
                for (char& c : g.key)
                    c = cifToUpper(c);
            }
            groups_[size_t(table_[k])].rows.push_back(r);
        }
    }
    const std::vector<unsigned>* find(const CifString& text) const { return find(text.data, text.length); }
    const std::vector<unsigned>* find(const char* text) const { return find(text, unsigned(std::strlen(text))); }
    const std::vector<unsigned>* find(const char* text, unsigned length) const
    {
        if (table_.empty())
            return nullptr;
        const uint64_t h = hashBytes(kSeed, text, length, true);
        for (size_t k = slotOf(h); table_[k] >= 0; k = (k + 1) & (table_.size() - 1)) {
            const Group& g = groups_[size_t(table_[k])];
            if (g.hash == h && sameFolded(g.key, text, length))
                return &g.rows;
        }
        return nullptr;
    }

private:
    static constexpr uint64_t kSeed = 0x6a09e667f3bcc909ull;
    struct Group
    {
        uint64_t hash = 0;
        std::string key; // the folded text
        std::vector<unsigned> rows;
    };
    std::deque<Group> groups_; // stays in place as groups are added
    std::vector<int> table_;   // group index, -1: a free slot

    static bool sameFolded(const std::string& key, const char* text, unsigned length)
    {
        if (key.size() != length)
            return false;
        for (unsigned k = 0; k < length; ++k)
            if (key[k] != cifToUpper(text[k]))
                return false;
        return true;
    }
    size_t slotOf(uint64_t h) const { return size_t(h ^ (h >> 29)) & (table_.size() - 1); }
    void grow()
    {
        table_.assign(table_.empty() ? 64 : table_.size() * 2, -1);
        for (size_t g = 0; g < groups_.size(); ++g) {
            size_t k = slotOf(groups_[g].hash);
            while (table_[k] >= 0)
                k = (k + 1) & (table_.size() - 1);
            table_[k] = int(g);
        }
    }
};

// The category of the block named name (ignoring case), and the item of it
// with the given keyword; null when either is missing.
inline CifCategory* category(CifDataBlock* block, const char* name)
{
    const int c = block->findCategoryExact(name);
    return c < 0 ? nullptr : &block->categories.data[c];
}

inline CifDataItem* item(CifCategory* category, const char* keyword)
{
    if (!category)
        return nullptr;
    const int i = category->findItem(keyword);
    return i < 0 ? nullptr : &category->items.data[i];
}

// The value of an item in a row, or null when the item holds no value there.
inline CifItemValue* valueIn(CifDataItem* item, unsigned row)
{
    return item ? item->valueAtRow(row) : nullptr;
}

// Text of an item's value in a row when it is an ordinary value, else null.
inline const CifString* presentText(CifDataItem* item, unsigned row)
{
    CifItemValue* v = valueIn(item, row);
    return (v && v->status == kCifPresent) ? &v->text : nullptr;
}

inline bool equalNoCase(const CifString& a, const char* b)
{
    // The first letters decide most comparisons without a call.
    if (!b)
        b = "";
    return cifToUpper(a.data[0]) == cifToUpper(b[0]) && cifCompareNoCase(a.data, b) == 0;
}

inline bool equalExact(const CifString& a, const char* b)
{
    return std::strcmp(a.data, b ? b : "") == 0;
}

// Appends the parts to a message text.
inline CifString& operator<<(CifString& s, const char* text)
{
    s.append(text);
    return s;
}

inline CifString& operator<<(CifString& s, const CifString& text)
{
    s.append(text);
    return s;
}

// Message texts are composed in a std::string and stored in one piece.
inline std::string& operator<<(std::string& s, const char* text)
{
    if (text)
        s.append(text);
    return s;
}

inline std::string& operator<<(std::string& s, const CifString& text)
{
    s.append(text.data, text.length);
    return s;
}

// checkCategoryKeys with against being a category of owner, whose key
// index then serves the search.
} // namespace cifdetail
// With rowsOfOneLoop (rows is against, the rows of one loop or run of a
// file), rows that repeat a key stay rows of their own, with the warning:
// each is a record the file states (an atom site whose label another site
// shares).
void checkCategoryKeysOf(CifCategory* rows, CifCategory* against, const ReVarCifArray<CifString>* keyNames,
                         CifDataBlock* messages, int line, CifDataBlock* owner, bool rowsOfOneLoop = false);
namespace cifdetail {

// Writes a progress line when the block is verbose.
void progress(const CifDataBlock* block, const char* text);

} // namespace cifdetail
