#pragma once

#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"
#include "cif/cif_string.h"

#include <algorithm>
#include <memory>
#include <regex.h>
#include <string>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Derived data of a data block that is expensive to rebuild. It is never
// copied with the block, and the block drops it whenever one of its own
// operations changes its categories.
//
// Compiled type expressions are keyed by type row and checked against the
// expression text on every use, so a changed expression is compiled again.
// Row indexes are keyed by the indexed item and checked against the item's
// value storage and count.
struct CifCompiledExpression
{
    CifString expression;
    regex_t regex;
    bool compiled = false; // regex holds a compiled expression
    // Results of the expression on texts met before (many values repeat):
    // the regexec code and the length of the match. Looked up by the
    // value's own characters, without a key made for the lookup.
    struct TextHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::pair<int, long>, TextHash, std::equal_to<>> results;

    // Most type expressions are one character class repeated ("[^\n]*",
    // ".*", "[_A-Za-z0-9]+"). For those, and texts of plain ASCII (where
    // every locale agrees on the class), the match is found by a table
    // instead of regexec, with the same leftmost-longest answer.
    bool simple = false;
    bool atLeastOne = false; // "+" rather than "*"
    bool member[128] = {};

    void prepareSimple()
    {
        simple = false;
        const char* p = expression.data;
        const unsigned n = expression.length;
        if (!p || n < 2)
            return;
        bool in[128] = {};
        unsigned at = 0;
        if (p[0] == '.') {
            for (int c = 1; c < 128; ++c)
                in[c] = true;
            at = 1;
        } else if (p[0] == '[') {
            at = 1;
            bool negate = false;
            if (at < n && p[at] == '^') {
                negate = true;
                ++at;
            }
            bool first = true;
            bool closed = false;
            while (at < n) {
                const unsigned char c = static_cast<unsigned char>(p[at]);
                if (c >= 128)
                    return;
                if (c == ']' && !first) {
                    closed = true;
                    ++at;
                    break;
                }
                if (c == '[' && at + 1 < n && (p[at + 1] == ':' || p[at + 1] == '.' || p[at + 1] == '='))
                    return; // classes, collating elements: left to regexec
                first = false;
                if (at + 2 < n && p[at + 1] == '-' && p[at + 2] != ']') {
                    const unsigned char hi = static_cast<unsigned char>(p[at + 2]);
                    if (hi >= 128 || hi < c || hi == '[')
                        return;
                    for (unsigned k = c; k <= hi; ++k)
                        in[k] = true;
                    at += 3;
                    continue;
                }
                in[c] = true;
                ++at;
            }
            if (!closed)
                return;
            if (negate)
                for (int c = 0; c < 128; ++c)
                    in[c] = !in[c];
            in[0] = false;
        } else {
            return;
        }
        if (at + 1 != n || (p[at] != '*' && p[at] != '+'))
            return;
        atLeastOne = p[at] == '+';
        for (int c = 0; c < 128; ++c)
            member[c] = in[c];
        simple = true;
    }

    // regexec's code and match length for the text, when the expression is
    // simple and the text plain ASCII; false when regexec has to decide.
    bool matchSimple(const char* text, unsigned length, int* result, long* matched) const
    {
        if (!simple)
            return false;
        for (unsigned k = 0; k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[k]);
            if (c == 0 || c >= 128)
                return false;
        }
        unsigned start = 0;
        if (atLeastOne) {
            while (start < length && !member[static_cast<unsigned char>(text[start])])
                ++start;
            if (start == length) {
                *result = REG_NOMATCH;
                *matched = 0;
                return true;
            }
        }
        unsigned end = start;
        while (end < length && member[static_cast<unsigned char>(text[end])])
            ++end;
        *result = 0;
        *matched = long(end - start);
        return true;
    }
};

struct CifCachedRowIndex
{
    const CifItemValue* storage = nullptr;
    unsigned count = 0;
    cifdetail::CifRowIndex index;
};

// The rows of a category grouped by a hash of the folded texts of its key
// items, each group in row order. Rows are added as the category grows; a
// change of the key items or of their value storage rebuilds it. Callers
// confirm every candidate row with their own comparison.
struct CifKeyIndex
{
    static constexpr unsigned kNone = ~0u;
    std::vector<int> keyItems;
    std::vector<const CifItemValue*> storage;
    unsigned indexed = 0;
    // First and last row of each hash, in an open-addressed table (linear
    // probing, at most half full): one is looked up or added per row merged.
    struct Group
    {
        uint64_t hash;
        unsigned first; // kNone: an empty slot
        unsigned last;
    };
    struct Groups
    {
        std::vector<Group> table;
        size_t used = 0;
        void clear()
        {
            table.clear();
            used = 0;
        }
        size_t slotOf(uint64_t h) const
        {
            const size_t mask = table.size() - 1;
            size_t i = size_t((h ^ (h >> 29)) * 0x9e3779b97f4a7c15ull >> 7) & mask;
            while (table[i].first != kNone && table[i].hash != h)
                i = (i + 1) & mask;
            return i;
        }
        const Group* find(uint64_t h) const
        {
            if (table.empty())
                return nullptr;
            const Group& g = table[slotOf(h)];
            return g.first == kNone ? nullptr : &g;
        }
        Group& findOrAdd(uint64_t h, bool* added)
        {
            if (2 * (used + 1) > table.size()) {
                std::vector<Group> old;
                old.swap(table);
                table.assign(old.empty() ? 64 : old.size() * 2, Group{0, kNone, kNone});
                for (const Group& g : old)
                    if (g.first != kNone)
                        table[slotOf(g.hash)] = g;
            }
            Group& g = table[slotOf(h)];
            *added = g.first == kNone;
            if (*added) {
                g.hash = h;
                ++used;
            }
            return g;
        }
    } groups;
    std::vector<unsigned> next;                                        // next row of the same group

    static uint64_t hash(const CifCategory& c, const std::vector<int>& items, unsigned row)
    {
        return hash(c, items.data(), items.size(), row);
    }
    static uint64_t hash(const CifCategory& c, const int* items, size_t itemCount, unsigned row)
    {
        uint64_t h = 1469598103934665603ull;
        for (size_t k = 0; k < itemCount; ++k) {
            const CifDataItem& item = c.items.data[items[k]];
            if (const CifItemValue* value = item.valueAtRow(row)) {
                // Long key texts (descriptions) are hashed by their length and
                // both ends only: equal texts still hash alike, and the rows
                // found are confirmed by comparison anyway.
                const CifString& t = value->text;
                const unsigned ends = 48;
                if (t.length <= 2 * ends) {
                    h = foldedRange(h, t.data, t.length);
                } else {
                    h = mix(h, t.length);
                    h = foldedRange(h, t.data, ends);
                    h = foldedRange(h, t.data + t.length - ends, ends);
                }
            }
            h = mix(h, 0xff);
        }
        return h;
    }
    static uint64_t mix(uint64_t h, uint64_t word) { return cifdetail::mixWord(h, word); }
    static uint64_t foldedRange(uint64_t h, const char* text, unsigned n)
    {
        return cifdetail::hashBytes(h, text, n, true);
    }
    void add(uint64_t h, unsigned row)
    {
        if (next.size() <= row)
            next.resize(row + 1, kNone);
        bool added = false;
        Group& g = groups.findOrAdd(h, &added);
        if (added) {
            g.first = row;
            g.last = row;
        } else {
            next[g.last] = row;
            g.last = row;
        }
    }
    unsigned first(uint64_t h) const
    {
        const Group* g = groups.find(h);
        return g ? g->first : kNone;
    }
};

// Where some columns keep their values and how many: what a memo derived
// from them holds stays valid while the stamp matches (an absent column
// counts as no storage and no rows).
template <unsigned N>
struct CifColumnStamp
{
    const CifItemValue* storage[N] = {};
    unsigned count[N] = {};

    template <class Item>
    bool matches(Item* const (&columns)[N]) const
    {
        for (unsigned k = 0; k < N; ++k)
            if (storage[k] != (columns[k] ? columns[k]->values.data : nullptr) ||
                count[k] != (columns[k] ? columns[k]->rowEnd() : 0u))
                return false;
        return true;
    }
    template <class Item>
    void take(Item* const (&columns)[N])
    {
        for (unsigned k = 0; k < N; ++k) {
            storage[k] = columns[k] ? columns[k]->values.data : nullptr;
            count[k] = columns[k] ? columns[k]->rowEnd() : 0u;
        }
    }
};

// The ancestors of item names through item_linked, as the value checks ask
// for them once per value. Valid while the link columns keep their storage
// and row count; a dictionary that grows while it is read starts afresh.
struct CifAncestorMemo
{
    CifColumnStamp<2> links; // item_linked's parent_name and child_name
    std::unordered_map<std::string, std::unique_ptr<ReVarCifArray<CifString>>> names; // null: no ancestors
    std::string probe;
    // The last answers by the very name string asked with (the values of
    // one item are checked in runs). Holding a copy keeps the characters
    // alive and unchanged, so the same representation means the same text.
    // A direct-mapped table by the address of the representation.
    static constexpr unsigned kRecent = 128;
    CifString recentName[kRecent];
    const ReVarCifArray<CifString>* recentResult[kRecent] = {};
    bool hasLast = false;

    static unsigned slotOf(const CifString& name)
    {
        const uintptr_t a = reinterpret_cast<uintptr_t>(name.data);
        return unsigned((a >> 4) ^ (a >> 11)) % kRecent;
    }

    // The folded names whose rows the remembered answers were read from.
    std::unordered_set<std::string> involved;

    // Counts the clearings, so that a list handed out before can be told
    // from one made later at the same address.
    unsigned long long epoch = 0;

    void clear()
    {
        // Cleared once per category merged: the empty case costs nothing.
        if (!names.empty())
            names.clear();
        if (!involved.empty())
            involved.clear();
        if (hasLast)
            for (CifString& n : recentName)
                n = CifString();
        hasLast = false;
        ++epoch;
    }
};

// Where a category and one of its items were found, by the addresses of
// the (literal) names asked for. Valid while the category list and the
// category's item list keep their storage and count.
// The category items that the checks look up over and over, one memo each.
enum CifLookupSlot : int {
    kLookupLinkedParent,
    kLookupLinkedChild,
    kLookupEnumerationName,
    kLookupEnumerationValue,
    kLookupRangeName,
    kLookupRangeMaximum,
    kLookupRangeMinimum,
    kLookupTypeListCode,
    kLookupItemName,
    kLookupItemMandatoryCode,
    kLookupSlotCount
};

struct CifLookupMemo
{
    const char* categoryName = nullptr;
    const char* keyword = nullptr;
    const CifCategory* categoriesData = nullptr;
    unsigned categoriesCount = 0;
    int category = -1;
    const CifDataItem* itemsData = nullptr;
    unsigned itemsCount = 0;
    int item = -1;
};

// The first row of a column whose text equals a (literal) text ignoring
// case, while the column keeps its storage and count.
struct CifFirstRowMemo
{
    const char* text = nullptr;
    const CifItemValue* storage = nullptr;
    unsigned count = 0;
    int row = -1;
};

// The item_enumeration rows that belong to one item (named by the item or
// one of its ancestors), in the order the check visits them.
struct CifEnumerationMemo
{
    bool valid = false;
    CifString name; // held, so that the same representation means the same text
    const ReVarCifArray<CifString>* ancestors = nullptr;
    unsigned long long ancestorEpoch = 0;
    const CifItemValue* storage = nullptr;
    unsigned count = 0;
    std::vector<unsigned> rows;
};

// The last message line a block stored, with what it was made from: the
// checks often report the same sentence for every value of an item.
struct CifMessageMemo
{
    bool valid = false;
    int kind = 0;
    int line = 0;
    std::string text;
    std::string fileName;
    std::string blockName;
    CifString stored;
};

// The definitions of a dictionary block by the hash of their folded names
// and of their aliases' folded names, giving what findNameAttribute gives
// (the binary search by name, then the first definition with the alias)
// without its string comparisons. Valid while the definition table keeps
// its storage and count and the block has not rebuilt it; a table that is
// not sorted, or names that occur twice ignoring case, are left to
// findNameAttribute.
struct CifDefinitionIndex
{
    static constexpr int kEmpty = -1;
    static constexpr int kAmbiguous = -2;
    struct Slot
    {
        uint64_t hash;
        int definition; // kEmpty: a free slot
        int alias;      // the alias of the definition, for the alias table
    };
    const CifNameAttribute* storage = nullptr;
    unsigned count = ~0u;
    bool built = false;
    bool sorted = false;
    std::vector<Slot> names;
    std::vector<Slot> aliases;

    static uint64_t foldedHash(const char* text)
    {
        uint64_t h = 1469598103934665603ull;
        for (const char* p = text; *p; ++p) {
            h ^= static_cast<unsigned char>(cifToUpper(*p));
            h *= 1099511628211ull;
        }
        return h ^ (h >> 31);
    }
    static size_t slotOf(const std::vector<Slot>& table, uint64_t h)
    {
        return size_t(h * 0x9e3779b97f4a7c15ull >> 17) & (table.size() - 1);
    }
    static void prepare(std::vector<Slot>& table, size_t entries)
    {
        size_t size = 16;
        while (size < 2 * entries + 2)
            size *= 2;
        table.assign(size, Slot{0, kEmpty, 0});
    }

    void build(const ReVarCifArray<CifNameAttribute>& definitions)
    {
        storage = definitions.data;
        count = definitions.count;
        built = true;
        sorted = true;
        for (unsigned i = 1; i < count && sorted; ++i)
            sorted = cifCompareNoCase(definitions.data[i - 1].name.data, definitions.data[i].name.data) <= 0;
        names.clear();
        aliases.clear();
        if (!sorted)
            return;
        prepare(names, count);
        size_t aliasCount = 0;
        for (unsigned i = 0; i < count; ++i) {
            const char* name = definitions.data[i].name.data;
            const uint64_t h = foldedHash(name);
            size_t k = slotOf(names, h);
            for (; names[k].definition != kEmpty; k = (k + 1) & (names.size() - 1)) {
                Slot& other = names[k];
                if (other.hash == h &&
                    cifCompareNoCase(definitions.data[other.definition].name.data, name) == 0)
                    break;
            }
            if (names[k].definition == kEmpty)
                names[k] = Slot{h, int(i), 0};
            else
                names[k].alias = 1; // the name occurs again: the binary search decides
            if (definitions.data[i].aliases)
                aliasCount += definitions.data[i].aliases->count;
        }
        if (aliasCount == 0)
            return;
        prepare(aliases, aliasCount);
        for (unsigned i = 0; i < count; ++i) {
            const ReVarCifArray<CifAlias>* list = definitions.data[i].aliases;
            if (!list)
                continue;
            for (unsigned a = 0; a < list->count; ++a) {
                const char* alias = list->data[a].aliasName.data;
                const uint64_t h = foldedHash(alias);
                size_t k = slotOf(aliases, h);
                bool known = false;
                for (; aliases[k].definition != kEmpty; k = (k + 1) & (aliases.size() - 1)) {
                    const Slot& other = aliases[k];
                    if (other.hash == h &&
                        cifCompareNoCase(definitions.data[other.definition].aliases->data[other.alias].aliasName.data,
                                         alias) == 0) {
                        known = true; // an earlier definition has it
                        break;
                    }
                }
                if (!known)
                    aliases[k] = Slot{h, int(i), int(a)};
            }
        }
    }

    // findNameAttribute(definitions, name) for the table the index was built from.
    int find(const ReVarCifArray<CifNameAttribute>& definitions, const char* name) const
    {
        if (!sorted)
            return findNameAttribute(definitions, name);
        const uint64_t h = foldedHash(name);
        for (size_t k = slotOf(names, h); names[k].definition != kEmpty; k = (k + 1) & (names.size() - 1)) {
            const Slot& slot = names[k];
            if (slot.hash == h && cifCompareNoCase(definitions.data[slot.definition].name.data, name) == 0)
                return slot.alias == 0 ? slot.definition : findNameAttribute(definitions, name);
        }
        if (aliases.empty())
            return -1;
        for (size_t k = slotOf(aliases, h); aliases[k].definition != kEmpty; k = (k + 1) & (aliases.size() - 1)) {
            const Slot& slot = aliases[k];
            if (slot.hash == h &&
                cifCompareNoCase(definitions.data[slot.definition].aliases->data[slot.alias].aliasName.data, name) == 0)
                return slot.definition;
        }
        return -1;
    }
};

// What merging rows into a category of many items needs of it, so that a
// merge costs what it brings rather than a pass over every item (a block of
// many save frames that each give an item of their own merges as many times
// into a category of as many items): the item of each folded keyword (the
// first), the items that keep every row, and the row count. The merges of a
// parse keep it up to date (they only append items and rows); it is valid
// while the items keep their storage and count, is used only while a parse
// merges, and is dropped at the parse's end and with the other indexes.
struct CifCategoryShape
{
    const CifDataItem* storage = nullptr;
    unsigned itemCount = 0;
    unsigned rows = 0;
    std::unordered_map<std::string, unsigned> keywords;
    std::vector<unsigned> padded;

    bool matches(const CifCategory& category) const
    {
        return storage == category.items.data && itemCount == category.items.count;
    }
    void take(const CifCategory& category)
    {
        storage = category.items.data;
        itemCount = category.items.count;
    }
    // The first item of the keyword, or -1.
    int find(const CifString& keyword) const
    {
        const auto found = keywords.find(cifdetail::folded(keyword));
        return found == keywords.end() ? -1 : int(found->second);
    }
    void add(const CifDataItem& item, unsigned index, bool keepsEveryRow)
    {
        keywords.emplace(cifdetail::folded(item.keyword), index);
        if (keepsEveryRow)
            padded.push_back(index);
    }
};

struct CifBlockCache
{
    CifMessageMemo lastMessage;
    CifAncestorMemo ancestors;
    // By the address of the item name's representation.
    static constexpr unsigned kEnumerationSlots = 64;
    CifEnumerationMemo enumeration[kEnumerationSlots];
    CifLookupMemo lookups[kLookupSlotCount];
    CifDefinitionIndex definitions;
    std::vector<CifFirstRowMemo> firstRows;
    std::vector<CifCompiledExpression*> expressions;
    std::unordered_map<const CifDataItem*, CifCachedRowIndex> rowIndexes;
    std::unordered_map<std::string, CifKeyIndex> keyIndexes;
    std::string keyProbe;
    // By folded category name; only for categories of many items.
    std::unordered_map<std::string, CifCategoryShape> shapes;
    static constexpr unsigned kShapeItems = 32;
    // Answers of resolveImplicitKeyword by category name and
    // placeholder, while item_linked's two columns keep storage and count.
    struct ImplicitKeywords
    {
        CifColumnStamp<2> links;
        std::unordered_map<std::string, std::pair<int, std::string>> answers;
    } implicitKeywords;
    // What checkMandatoryItem asks of a dictionary for a category and a
    // placeholder: the implicit item's keyword, its full name and the row of
    // its mandatory code. Valid while item_linked's two columns and item's
    // name and mandatory_code columns keep their storage and count.
    struct MandatoryAnswer
    {
        int keywordResult = 0;
        CifString keyword;
        CifString fullName; // lower case
        int codeResult = 0;
        unsigned codeRow = 0;
    };
    struct MandatoryItems
    {
        CifColumnStamp<4> columns;
        std::unordered_map<std::string, MandatoryAnswer> answers;
        std::string probe;
    } mandatoryItems;

    ~CifBlockCache()
    {
        for (CifCompiledExpression* e : expressions) {
            if (e && e->compiled)
                regfree(&e->regex);
            delete e;
        }
    }

    static CifBlockCache* of(CifDataBlock* block)
    {
        if (!block->cache)
            block->cache = new CifBlockCache;
        return block->cache;
    }

    // findNameAttribute(block->nameAttributes, name), through the block's
    // definition index.
    static int definitionOf(CifDataBlock* block, const char* name)
    {
        if (!name)
            return -1;
        const ReVarCifArray<CifNameAttribute>& definitions = block->nameAttributes;
        if (definitions.count == 0)
            return -1;
        CifDefinitionIndex& index = of(block)->definitions;
        if (!index.built || index.storage != definitions.data || index.count != definitions.count)
            index.build(definitions);
        return index.find(definitions, name);
    }
    // The definition table changed in place.
    static void dropDefinitionIndex(CifDataBlock* block)
    {
        if (block->cache && block->cache->definitions.built)
            block->cache->definitions = CifDefinitionIndex();
    }

    // The category of block named categoryName (ignoring case) and its item
    // of the given keyword, as cifdetail::category and cifdetail::item find
    // them; each slot serves one pair of names.
    [[gnu::always_inline]] static CifDataItem* lookup(CifDataBlock* block, CifLookupSlot slot, const char* categoryName, const char* keyword,
                               CifCategory** categoryOut = nullptr)
    {
        CifBlockCache* cache = of(block);
        CifLookupMemo* memo = &cache->lookups[size_t(slot)];
        if (memo->categoryName != categoryName || memo->keyword != keyword) {
            *memo = CifLookupMemo();
            memo->categoryName = categoryName;
            memo->keyword = keyword;
            memo->categoriesData = nullptr;
            memo->categoriesCount = ~0u;
        }
        const bool valid = memo->categoriesData == block->categories.data &&
                           memo->categoriesCount == block->categories.count &&
                           (memo->category < 0 ||
                            (block->categories.data[memo->category].items.data == memo->itemsData &&
                             block->categories.data[memo->category].items.count == memo->itemsCount));
        if (!valid) {
            memo->categoriesData = block->categories.data;
            memo->categoriesCount = block->categories.count;
            memo->category = block->findCategoryExact(categoryName);
            memo->item = -1;
            memo->itemsData = nullptr;
            memo->itemsCount = 0;
            if (memo->category >= 0) {
                const CifCategory& c = block->categories.data[memo->category];
                memo->itemsData = c.items.data;
                memo->itemsCount = c.items.count;
                memo->item = keyword ? c.findItem(keyword) : -1;
            }
        }
        CifCategory* c = memo->category >= 0 ? &block->categories.data[memo->category] : nullptr;
        if (categoryOut)
            *categoryOut = c;
        return c && memo->item >= 0 ? &c->items.data[memo->item] : nullptr;
    }

    // The first row of column (an item of block) whose text equals text
    // ignoring case, or -1; text must not change (a literal).
    static int firstRowEqualNoCase(CifDataBlock* block, const CifDataItem* column, const char* text)
    {
        CifBlockCache* cache = of(block);
        CifFirstRowMemo* memo = nullptr;
        for (CifFirstRowMemo& m : cache->firstRows)
            if (m.text == text) {
                memo = &m;
                break;
            }
        if (!memo) {
            cache->firstRows.emplace_back();
            memo = &cache->firstRows.back();
            memo->text = text;
            memo->storage = nullptr;
            memo->count = ~0u;
        }
        if (memo->storage != column->values.data || memo->count != column->rowEnd()) {
            memo->storage = column->values.data;
            memo->count = column->rowEnd();
            memo->row = -1;
            for (unsigned r = column->firstRow; r < column->rowEnd(); ++r)
                if (cifCompareNoCase(column->valueAtRow(r)->text.data, text) == 0) {
                    memo->row = int(r);
                    break;
                }
        }
        return memo->row;
    }

    // The rows of names (item_enumeration.name of block) that belong to the
    // item called name with the given ancestors: the rows named by the item
    // itself (compared exactly) or by an ancestor (ignoring case), the item's
    // own name's rows first and then those of each ancestor.
    static const std::vector<unsigned>& enumerationRows(CifDataBlock* block, const CifDataItem* names,
                                                        const CifString& name,
                                                        const ReVarCifArray<CifString>* ancestors)
    {
        CifBlockCache* cache = of(block);
        const uintptr_t a = reinterpret_cast<uintptr_t>(name.data);
        CifEnumerationMemo& memo = cache->enumeration[unsigned((a >> 4) ^ (a >> 11)) % kEnumerationSlots];
        if (memo.valid && memo.storage == names->values.data && memo.count == names->rowEnd() &&
            memo.ancestors == ancestors && (!ancestors || memo.ancestorEpoch == cache->ancestors.epoch) &&
            memo.name.data == name.data && memo.name.length == name.length)
            return memo.rows;
        const cifdetail::CifRowIndex* index = rowIndex(block, names);
        memo.rows.clear();
        auto belongs = [&](const CifString& rowName) {
            if (rowName.compare(name) == 0)
                return true;
            if (ancestors)
                for (const CifString& ancestor : *ancestors)
                    if (rowName.compareNoCase(ancestor) == 0)
                        return true;
            return false;
        };
        auto collect = [&](const std::vector<unsigned>* rows) {
            for (size_t k = 0; rows && k < rows->size(); ++k) {
                const unsigned r = (*rows)[k];
                if (names->valueAtRow(r) && belongs(names->valueAtRow(r)->text))
                    memo.rows.push_back(r);
            }
        };
        collect(index->find(name));
        if (ancestors)
            for (const CifString& ancestor : *ancestors)
                collect(index->find(ancestor));
        memo.valid = true;
        memo.name = name;
        memo.ancestors = ancestors;
        memo.ancestorEpoch = cache->ancestors.epoch;
        memo.storage = names->values.data;
        memo.count = names->rowEnd();
        return memo.rows;
    }

    // regexec of the compiled type expression of row (see
    // CifDataBlock::compiledTypeExpression, which must have given regex) on
    // text with one match slot: the code, and in *matched the length of the
    // match when there is one.
    static int matchTypeExpression(CifDataBlock* dictionary, int row, const regex_t* regex, const CifString& value,
                                   long* matched)
    {
        const char* text = value.data;
        const std::string_view key(value.data, value.length);
        CifCompiledExpression* entry = nullptr;
        if (dictionary->cache && row >= 0 && size_t(row) < dictionary->cache->expressions.size())
            entry = dictionary->cache->expressions[size_t(row)];
        if (entry && entry->compiled && &entry->regex == regex) {
            int result = 0;
            if (entry->matchSimple(value.data, value.length, &result, matched))
                return result;
            auto known = entry->results.find(key);
            if (known != entry->results.end()) {
                *matched = known->second.second;
                return known->second.first;
            }
        }
        regmatch_t match[1];
        const int result = regexec(regex, text, 1, match, 0);
        *matched = result == 0 ? long(match[0].rm_eo - match[0].rm_so) : 0;
        // Bounded, so that a large file of distinct numbers cannot make it grow without end.
        if (entry && entry->compiled && &entry->regex == regex && entry->results.size() < 65536)
            entry->results.emplace(std::string(key), std::make_pair(result, *matched));
        return result;
    }

    // The rows of item (an item of block) grouped by folded text.
    static const cifdetail::CifRowIndex* rowIndex(CifDataBlock* block, const CifDataItem* item)
    {
        if (!item)
            return nullptr;
        CifCachedRowIndex& entry = of(block)->rowIndexes[item];
        if (entry.storage == item->values.data && entry.count < item->rowEnd() && entry.count >= item->firstRow) {
            // Rows were appended in place (a dictionary read against itself
            // grows while it is checked): index only the new ones.
            entry.index.add(item, entry.count);
            entry.count = item->rowEnd();
        } else if (entry.storage != item->values.data || entry.count != item->rowEnd()) {
            entry.index.build(item);
            entry.storage = item->values.data;
            entry.count = item->rowEnd();
        }
        return &entry.index;
    }

    // The key index of category (a category of block) over the given key items.
    static CifKeyIndex* keyIndex(CifDataBlock* block, const CifCategory& category, const int* keyItems,
                                 size_t keyCount)
    {
        CifBlockCache* cache = of(block);
        // The folded name is made in a buffer kept for it: this runs for
        // every category merged into a large one.
        std::string& probe = cache->keyProbe;
        probe.assign(category.name.data, category.name.length);
        for (char& ch : probe)
            ch = cifToUpper(ch);
        auto found = cache->keyIndexes.find(probe);
        if (found == cache->keyIndexes.end())
            found = cache->keyIndexes.emplace(probe, CifKeyIndex()).first;
        CifKeyIndex& index = found->second;
        bool valid = index.keyItems.size() == keyCount &&
                     std::equal(index.keyItems.begin(), index.keyItems.end(), keyItems) &&
                     index.storage.size() == keyCount;
        unsigned available = ~0u;
        for (size_t k = 0; k < keyCount; ++k) {
            const CifDataItem& item = category.items.data[keyItems[k]];
            if (valid && (index.storage[k] != item.values.data || item.rowEnd() < index.indexed))
                valid = false;
            if (item.rowEnd() < available)
                available = item.rowEnd();
        }
        if (!valid) {
            index.keyItems.assign(keyItems, keyItems + keyCount);
            index.indexed = 0;
            index.groups.clear();
            index.next.clear();
        }
        index.storage.clear();
        for (size_t k = 0; k < keyCount; ++k)
            index.storage.push_back(category.items.data[keyItems[k]].values.data);
        for (; index.indexed < available; ++index.indexed)
            index.add(CifKeyIndex::hash(category, keyItems, keyCount, index.indexed), index.indexed);
        return &index;
    }

    // CifDataBlock::resolveImplicitKeyword of a dictionary block, asked for
    // the same few categories once per save frame of the block being read.
    static int implicitKeyword(CifDataBlock* dictionary, const CifString& categoryName, const char* implicitName,
                               CifString* keyword)
    {
        if (!implicitName)
            return dictionary->resolveImplicitKeyword(categoryName, implicitName, keyword);
        CifDataItem* parents = lookup(dictionary, kLookupLinkedParent, "item_linked", "parent_name");
        CifDataItem* children = lookup(dictionary, kLookupLinkedChild, "item_linked", "child_name");
        if (!parents || !children)
            return dictionary->resolveImplicitKeyword(categoryName, implicitName, keyword);
        ImplicitKeywords& memo = of(dictionary)->implicitKeywords;
        const CifDataItem* const links[2] = {parents, children};
        if (!memo.links.matches(links)) {
            memo.answers.clear();
            memo.links.take(links);
        }
        std::string key(categoryName.data, categoryName.length);
        key.push_back('\0');
        key.append(implicitName);
        auto known = memo.answers.find(key);
        if (known == memo.answers.end()) {
            CifString found;
            const int result = dictionary->resolveImplicitKeyword(categoryName, implicitName, &found);
            known = memo.answers.emplace(std::move(key), std::make_pair(result, std::string(found.data, found.length)))
                        .first;
        }
        if (known->second.first == 0 && keyword)
            keyword->setText(known->second.second.c_str());
        return known->second.first;
    }

    // The answers checkMandatoryItem needs of dictionary for category
    // categoryName and the (literal) placeholder, remembered; null when the
    // dictionary lacks a column they are read from (the caller then asks
    // the dictionary itself). *codes receives item's mandatory_code column.
    static const MandatoryAnswer* mandatoryAnswer(CifDataBlock* dictionary, const CifString& categoryName,
                                                  const char* placeholder, CifDataItem** codes)
    {
        CifDataItem* columns[4] = {
            lookup(dictionary, kLookupLinkedParent, "item_linked", "parent_name"),
            lookup(dictionary, kLookupLinkedChild, "item_linked", "child_name"),
            lookup(dictionary, kLookupItemName, "item", "name"),
            lookup(dictionary, kLookupItemMandatoryCode, "item", "mandatory_code"),
        };
        for (CifDataItem* column : columns)
            if (!column)
                return nullptr;
        *codes = columns[3];
        MandatoryItems& memo = of(dictionary)->mandatoryItems;
        if (!memo.columns.matches(columns)) {
            memo.answers.clear();
            memo.columns.take(columns);
        }
        std::string& key = memo.probe;
        key.assign(categoryName.data, categoryName.length);
        key.push_back('\0');
        key.append(placeholder);
        auto known = memo.answers.find(key);
        if (known != memo.answers.end())
            return &known->second;
        MandatoryAnswer answer;
        answer.keywordResult = implicitKeyword(dictionary, categoryName, placeholder, &answer.keyword);
        if (answer.keywordResult == 0) {
            makeCifItemName(&answer.fullName, categoryName.data, answer.keyword.data);
            answer.fullName.toLower();
            CifItemValue* code = nullptr;
            answer.codeResult = dictionary->mandatoryCode(answer.fullName, &code);
            if (answer.codeResult == 0 && code)
                answer.codeRow = unsigned(code - columns[3]->values.data) + columns[3]->firstRow;
            else if (answer.codeResult == 0)
                answer.codeResult = kCifBadRow;
        }
        return &memo.answers.emplace(key, std::move(answer)).first->second;
    }

    // The key index of a category whose index covers its rows as they are
    // now; null when there is none. Rows appended to the category afterwards
    // leave the indexed rows as they were, so after appending the caller
    // hands the index the columns' new storage (keepKeyIndex) instead of
    // having it rebuilt because a column grew elsewhere in memory.
    static CifKeyIndex* currentKeyIndex(CifDataBlock* block, const CifCategory& category)
    {
        if (!block->cache)
            return nullptr;
        std::string& probe = block->cache->keyProbe;
        probe.assign(category.name.data, category.name.length);
        for (char& ch : probe)
            ch = cifToUpper(ch);
        auto it = block->cache->keyIndexes.find(probe);
        if (it == block->cache->keyIndexes.end())
            return nullptr;
        CifKeyIndex& index = it->second;
        if (index.storage.size() != index.keyItems.size())
            return nullptr;
        for (size_t k = 0; k < index.keyItems.size(); ++k) {
            const int i = index.keyItems[k];
            if (i < 0 || unsigned(i) >= category.items.count ||
                index.storage[k] != category.items.data[i].values.data ||
                category.items.data[i].rowEnd() < index.indexed)
                return nullptr;
        }
        return &index;
    }
    static void keepKeyIndex(CifKeyIndex* index, const CifCategory& category)
    {
        for (size_t k = 0; k < index->keyItems.size(); ++k)
            index->storage[k] = category.items.data[index->keyItems[k]].values.data;
    }

    // The ancestor names of an item of the dictionary block (see
    // CifDataBlock::ancestorNames), owned by the cache; null when none.
    static const ReVarCifArray<CifString>* ancestorNames(CifDataBlock* block, const CifString& itemName)
    {
        CifDataItem* parents = lookup(block, kLookupLinkedParent, "item_linked", "parent_name");
        CifDataItem* children = lookup(block, kLookupLinkedChild, "item_linked", "child_name");
        CifAncestorMemo& memo = of(block)->ancestors;
        const CifDataItem* const links[2] = {parents, children};
        if (!memo.links.matches(links)) {
            const unsigned parentCount = parents ? parents->rowEnd() : 0;
            const unsigned childCount = children ? children->rowEnd() : 0;
            // Rows appended to item_linked (a dictionary read against itself
            // grows while it is checked) change only the answers for names
            // that a new row names as its child: the walk looks rows up by
            // the child names of the names it has met.
            const unsigned oldParents = memo.links.count[0];
            const unsigned oldChildren = memo.links.count[1];
            bool keep = parentCount >= oldParents && childCount >= oldChildren && children && !memo.names.empty();
            if (keep) {
                const unsigned from = oldParents < oldChildren ? oldParents : oldChildren;
                for (unsigned r = from; r < childCount && keep; ++r)
                    if (const CifItemValue* child = children->valueAtRow(r))
                        keep = memo.involved.count(cifdetail::folded(child->text)) == 0;
            }
            if (!keep)
                memo.clear();
            memo.links.take(links);
        }
        const unsigned slot = CifAncestorMemo::slotOf(itemName);
        if (memo.hasLast && itemName.length > 0) {
            const CifString& recent = memo.recentName[slot];
            if (recent.data == itemName.data && recent.length == itemName.length)
                return memo.recentResult[slot];
        }
        std::string& probe = memo.probe;
        probe.assign(itemName.data, itemName.length);
        const ReVarCifArray<CifString>* result;
        auto known = memo.names.find(probe);
        if (known != memo.names.end()) {
            result = known->second.get();
        } else {
            std::unique_ptr<ReVarCifArray<CifString>> names(block->ancestorNames(itemName));
            result = names.get();
            memo.involved.insert(cifdetail::folded(probe.data(), unsigned(probe.size())));
            if (result)
                for (const CifString& n : *result)
                    memo.involved.insert(cifdetail::folded(n));
            memo.names.emplace(probe, std::move(names));
        }
        if (itemName.length > 0) {
            memo.recentName[slot] = itemName;
            memo.recentResult[slot] = result;
            memo.hasLast = true;
        }
        return result;
    }

    // Drops the row indexes only (the key indexes follow their own changes).
    static void dropRowIndexes(CifDataBlock* block)
    {
        if (block->cache) {
            if (!block->cache->rowIndexes.empty())
                block->cache->rowIndexes.clear();
            block->cache->ancestors.clear();
            block->cache->firstRows.clear();
            for (CifEnumerationMemo& m : block->cache->enumeration)
                m.valid = false;
        }
    }

    // The shape of a category of block while it is valid; null for a
    // category of few items, or one another operation has changed.
    static CifCategoryShape* currentShape(CifDataBlock* block, const CifCategory& category)
    {
        if (!block->cache || block->cache->shapes.empty())
            return nullptr;
        auto found = block->cache->shapes.find(cifdetail::folded(category.name));
        return found != block->cache->shapes.end() && found->second.matches(category) ? &found->second : nullptr;
    }
    // The shape of a category of many items, made afresh unless valid;
    // keepsEveryRow tells the items that keep every row. Null for few items.
    template <class KeepsEveryRow>
    static CifCategoryShape* shape(CifDataBlock* block, const CifCategory& category, KeepsEveryRow keepsEveryRow)
    {
        if (category.items.count < kShapeItems)
            return nullptr;
        CifCategoryShape& found = of(block)->shapes[cifdetail::folded(category.name)];
        if (!found.matches(category)) {
            found = CifCategoryShape();
            for (unsigned i = 0; i < category.items.count; ++i)
                found.add(category.items.data[i], i, keepsEveryRow(category.items.data[i]));
            found.rows = category.rowCount();
            found.take(category);
        }
        return &found;
    }
    static void dropShapes(CifDataBlock* block)
    {
        if (block->cache)
            block->cache->shapes.clear();
    }

    // Drops the row and key indexes, keeping the compiled expressions.
    static void dropIndexes(CifDataBlock* block)
    {
        if (block->cache) {
            block->cache->shapes.clear();
            block->cache->rowIndexes.clear();
            block->cache->keyIndexes.clear();
            block->cache->implicitKeywords = ImplicitKeywords();
            block->cache->mandatoryItems = MandatoryItems();
            block->cache->definitions = CifDefinitionIndex();
            block->cache->ancestors.clear();
            for (CifLookupMemo& m : block->cache->lookups)
                m = CifLookupMemo();
            block->cache->firstRows.clear();
            for (CifEnumerationMemo& m : block->cache->enumeration)
                m.valid = false;
        }
    }
};
