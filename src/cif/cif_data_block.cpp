/*
 * Keeps a CIF data block in memory as a sorted list of categories, each a table of items whose
 * values are addressed by row. Content arrives through addCategory, which drops empty rows, adds
 * implicit items and passes the category to mergeCategoryFrom; that inserts it where findCategory
 * points or appends its rows to the stored category of that name. Values stored one by one go
 * through storeValueFrom, which can check them against a dictionary block first. Key indexes,
 * shapes and the last message sit in a cache, parts of which must be dropped or refreshed when
 * rows or items change.
 */
#include "cif/cif_data_block.h"

#include "cif/cif_block_cache.h"
#include "cif/cif_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using namespace cifdetail;

// Prints only for a block with verbose set; a null block is accepted and prints nothing. The flush
// makes the line appear at once even when stdout is buffered.
void cifdetail::progress(const CifDataBlock* block, const char* text)
{
    if (block && block->verbose) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
}

// ---------------------------------------------------------------------------
// Lifetime

CifDataBlock::CifDataBlock() : verbose(0), dictionaryIndex(-1), fileOffset(0), cache(nullptr)
{
}

// Runs the default constructor first, because the assignment starts with clear(), which deletes
// the cache pointer and so needs it to be null rather than undefined.
CifDataBlock::CifDataBlock(const CifDataBlock& other) : CifDataBlock()
{
    *this = other;
}

// Replaces the whole content by a copy of the other block's. The cache is deliberately left out:
// it describes one particular block, so this one starts again with none.
CifDataBlock& CifDataBlock::operator=(const CifDataBlock& other)
{
    // Without this test clear() would empty the source before anything was copied from it.
    if (this == &other)
        return *this;
    clear();
    verbose = other.verbose;
    nameAttributes = other.nameAttributes;
    dictionaryIndex = other.dictionaryIndex;
    name = other.name;
    dictionaryName = other.dictionaryName;
    dictionaryVersion = other.dictionaryVersion;
    fileName = other.fileName;
    fileOffset = other.fileOffset;
    categories = other.categories;
    typeExpressions = other.typeExpressions;
    errors = other.errors;
    warnings = other.warnings;
    repeatedItems = other.repeatedItems;
    return *this;
}

// The cache is held by a raw pointer, so it has to be deleted here, which clear() does by way of
// dropCache.
CifDataBlock::~CifDataBlock()
{
    clear();
}

// Deletes everything derived from the block. The pointer goes back to null so that a second call,
// or the destructor after it, deletes nothing twice.
void CifDataBlock::dropCache()
{
    delete cache;
    cache = nullptr;
}

void CifDataBlock::setName(const char* text)
{
    // Copied before the assignment because the text may point into the characters of name itself.
    // A null text gives an empty name.
    CifString keep(text ? text : "");
    name = keep;
}

// Empties the block for reuse and drops the cache, whose entries describe the content just
// removed. The verbose setting survives, as it is not part of the content.
void CifDataBlock::clear()
{
    name.clear();
    dictionaryName.clear();
    dictionaryVersion.clear();
    fileName.clear();
    dictionaryIndex = -1;
    fileOffset = 0;
    typeExpressions.removeAll();
    categories.removeAll();
    errors.removeAll();
    warnings.removeAll();
    repeatedItems.clear();
    nameAttributes.removeAll();
    dropCache();
}

// Trims the item list of each category first, then the block's own lists; the content stays the
// same.
void CifDataBlock::trimStorage()
{
    for (CifCategory& category : categories)
        category.items.trim();
    categories.trim();
    typeExpressions.trim();
    errors.trim();
    warnings.trim();
}

// ---------------------------------------------------------------------------
// Lookups

int CifDataBlock::findCategory(const char* name_) const
{
    const int n = int(categories.count);
    if (n == 0)
        return 0;
    int lo = 0;
    int hi = n;
    // Narrows until lo and hi are neighbours. With atom, cell and entity, a search for citation
    // tries position 2 (hi becomes 2), then position 1 (lo becomes 1), and stops; the name sorts
    // after cell, so the result is 2, between cell and entity.
    while (hi > lo + 1) {
        const int mid = (lo + hi + 1) / 2;
        const int c = cifCompareNoCase(name_, categories.data[mid].name.data);
        if (c == 0)
            return mid;
        if (c > 0)
            lo = mid;
        else
            hi = mid;
    }
    const int c = cifCompareNoCase(name_, categories.data[lo].name.data);
    if (c == 0)
        return lo;
    // A name that sorts before the entry at lo belongs at lo, which happens only at the front of
    // the list, since lo moves up only past smaller names.
    return c < 0 ? lo : hi;
}

namespace {

// The last positions found by findCategoryExact, by block and name text
// address: the library asks for the same few dictionary categories (given
// as literals) over and over. An entry is only a hint; it is confirmed
// against the categories before use.
struct CategoryHint
{
    const CifDataBlock* block = nullptr;
    // Compared as an address and not read through, so an entry may outlast the text it was made
    // from.
    const char* name = nullptr;
    int position = -1;
};
// One table per thread, so lookups in different threads share no entries and need no lock for
// them.
thread_local CategoryHint tCategoryHints[64];

inline CategoryHint& categoryHint(const CifDataBlock* block, const char* name)
{
    const uintptr_t h = (reinterpret_cast<uintptr_t>(block) >> 4) ^ (reinterpret_cast<uintptr_t>(name) >> 2) ^
                        (reinterpret_cast<uintptr_t>(name) >> 8);
    // The low six bits pick one of the 64 slots: a hash of 453 gives slot 5. Two names that fall
    // on the same slot simply overwrite each other's hint.
    return tCategoryHints[h & 63];
}

} // namespace

// Returns the position of the category, or -1 when the block has none of that name. Tries the
// remembered position first and falls back to findCategory, recording the result only when the
// name was really found.
int CifDataBlock::findCategoryExact(const char* name_) const
{
    if (!name_)
        name_ = "";
    CategoryHint& hint = categoryHint(this, name_);
    if (hint.block == this && hint.name == name_) {
        // The category still stands there when its name matches and its
        // neighbours (the list is sorted and names are unique) differ.
        const int p = hint.position;
        // The count may have shrunk since the position was stored, so it is tested against the
        // present one before any name is read.
        const int n = int(categories.count);
        if (p >= 0 && p < n && cifCompareNoCase(categories.data[p].name.data, name_) == 0 &&
            (p == 0 || cifCompareNoCase(categories.data[p - 1].name.data, name_) < 0) &&
            (p + 1 == n || cifCompareNoCase(categories.data[p + 1].name.data, name_) > 0))
            return p;
    }
    const int p = findCategory(name_);
    // findCategory may return an insertion point, even one past the end, so both the range and the
    // name are tested here.
    if (p < int(categories.count) && cifCompareNoCase(categories.data[p].name.data, name_) == 0) {
        hint.block = this;
        hint.name = name_;
        hint.position = p;
        return p;
    }
    return -1;
}

// An index outside the list counts as a category without rows, so a -1 from findCategoryExact can
// be passed straight in.
int CifDataBlock::categoryRowCount(int category) const
{
    if (category < 0 || unsigned(category) >= categories.count)
        return 0;
    return int(categories.data[category].rowCount());
}

// Returns a pointer into the block's own storage, or null when either index is out of range.
// Adding categories or items may move that storage, so the pointer should not be kept across such
// a change.
CifDataItem* CifDataBlock::itemAt(int category, int item)
{
    if (category < 0 || unsigned(category) >= categories.count)
        return nullptr;
    CifCategory& c = categories.data[category];
    if (item < 0 || unsigned(item) >= c.items.count)
        return nullptr;
    return &c.items.data[item];
}

// Tests category, item and row in that order, so the code returned names the first index that is
// wrong. A row past the end is left for getValue to answer.
int CifDataBlock::valueAt(CifItemValue** out, int category, int item, int row)
{
    if (category < 0 || unsigned(category) >= categories.count)
        return kCifBadCategory;
    CifDataItem* i = itemAt(category, item);
    if (!i)
        return kCifBadItem;
    if (row < 0)
        return kCifBadRow;
    return itemWithRow(category, item, row)->getValue(unsigned(row), out);
}

// Items may store fewer values than the category has rows. When the wanted row exists in the
// category but not in this item, the item is filled up to the full row count first, so a mere read
// can grow the storage.
CifDataItem* CifDataBlock::itemWithRow(int category, int item, int row)
{
    CifDataItem* found = itemAt(category, item);
    if (found && row >= 0 && !found->valueAtRow(unsigned(row))) {
        const unsigned rows = categories.data[category].rowCount();
        if (unsigned(row) < rows)
            found->fillRows(rows);
    }
    return found;
}

// Returns the item's own array, not a copy. Filling it first makes the array index equal to the
// row number for callers.
ReVarCifArray<CifItemValue>* CifDataBlock::itemValues(int category, int item)
{
    CifDataItem* i = itemAt(category, item);
    if (!i)
        return nullptr;
    // The values as a plain array, one per row of the category.
    i->fillRows(categories.data[category].rowCount());
    return &i->values;
}

// Goes through the items in stored order and returns the first whose defined name or written alias
// matches. The result is allocated here and belongs to the caller; null means no match.
CifCategoryIndex* CifDataBlock::locateItem(const char* name_) const
{
    if (!name_)
        return nullptr;
    for (unsigned c = 0; c < categories.count; ++c) {
        const CifCategory& category = categories.data[c];
        for (unsigned i = 0; i < category.items.count; ++i) {
            const CifDataItem& item = category.items.data[i];
            if (cifCompareNoCase(item.definition.name.data, name_) == 0 ||
                (item.writtenName && item.writtenName->aliasName.length > 0 &&
                 cifCompareNoCase(item.writtenName->aliasName.data, name_) == 0)) {
                auto* index = new CifCategoryIndex;
                index->category = int(c);
                index->item = int(i);
                return index;
            }
        }
    }
    return nullptr;
}

// Replaces a name by the spelling kept in nameAttributes. When the name is null or has no
// definition, out comes back unchanged, even if it is null. A null out with a known name yields a
// new string that the caller must delete.
CifString* CifDataBlock::canonicalItemName(const CifString* name_, CifString* out) const
{
    if (!name_)
        return out;
    const int i = CifBlockCache::definitionOf(const_cast<CifDataBlock*>(this), name_->data);
    if (i < 0)
        return out;
    if (!out)
        out = new CifString;
    out->copyText(&nameAttributes.data[i].name);
    return out;
}

// Stores a copy of the value and leaves the caller's slot filled, though checking or a default may
// still alter the value passed in.
int CifDataBlock::storeValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row,
                             int check, int line)
{
    return storeValueFrom(dictionary, value, category, item, row, check, line, false);
}

// Stores one value after the optional check. The result is the value's status when that is above
// 2, otherwise the outcome of the insertion, so a status above 2 takes precedence over a row or
// kind error. With take set the value is moved out of the caller's slot.
int CifDataBlock::storeValueFrom(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row,
                                 int check, int line, bool take, const CifKnownAncestors* known)
{
    if (category < 0 || unsigned(category) >= categories.count)
        return kCifBadCategory;
    CifDataItem* target = itemAt(category, item);
    if (!target)
        return kCifBadItem;
    if (!value)
        return kCifBadRow;
    // Checked before the default is put in, so the check sees the value as it was given.
    if (check && dictionary)
        checkValueWith(dictionary, value, category, item, line, known);
    target = itemAt(category, item);
    // Defaults replace "?" and "." only when line is -1; with any other line number the value is
    // stored as it stands.
    if (line == -1 && (value->status == kCifUnknown || value->status == kCifInapplicable) &&
        target->definition.defaultValue) {
        const CifItemValue* d = target->definition.defaultValue;
        value->set(target->definition.valueKind, d->status, d->text.data);
    }
    // Read before the insertion, because handing the value over empties the slot it would be read
    // from.
    const int status = value->status;
    int inserted;
    if (take) {
        // The value is handed over instead of copied; the caller's slot is left empty.
        if (row < 0 || unsigned(row) > target->rowEnd())
            return status > 2 ? status : kCifBadRow;
        // A differing kind only changes the result; the insertion below still goes ahead.
        inserted = value->valueKind == target->definition.valueKind ? 1 : kCifWrongKind;
        target->insertAtRow(unsigned(row), value, true);
    } else {
        inserted = target->insertValue(row, value);
    }
    return status > 2 ? status : inserted;
}

void CifDataBlock::addMessage(int kind, int line, const char* text)
{
    // Only errors and warnings are kept; the line is composed in one piece.
    if (kind != 1 && kind != 2)
        return;
    if (!text)
        text = "";
    // The same sentence again for the same file and block gives the same
    // line; it shares the characters of the last one.
    CifMessageMemo& memo = CifBlockCache::of(this)->lastMessage;
    auto same = [](const std::string& a, const CifString& b) {
        return a.size() == b.length && std::memcmp(a.data(), b.data, b.length) == 0;
    };
    if (memo.valid && memo.kind == kind && memo.line == line && std::strcmp(memo.text.c_str(), text) == 0 &&
        same(memo.fileName, fileName) && same(memo.blockName, name)) {
        if (kind == 1)
            errors.append(memo.stored);
        else
            warnings.append(memo.stored);
        return;
    }
    std::string message;
    message.reserve(160 + fileName.length + name.length + (text ? std::strlen(text) : 0));
    message += kind == 1 ? "ERROR: " : "Warning: ";
    if (fileName.length > 0) {
        if (line == -1) {
            message << "File(" << fileName << ") ";
        } else {
            char number[32];
            std::snprintf(number, sizeof number, "%d", line);
            message << "File[" << fileName << "(line " << number << ")" << "] ";
        }
    }
    message << "Datablock(" << name << ") " << "\"" << text << "\"";
    // The stored line ends at the first NUL, as a C text would.
    CifString stored;
    stored.setText(message.c_str(), unsigned(std::strlen(message.c_str())));
    if (kind == 1)
        errors.append(stored);
    else
        warnings.append(stored);
    // Remembers every input of the composed line, not just the text, since a change of the block's
    // name or file name has to lead to a new line.
    memo.valid = true;
    memo.kind = kind;
    memo.line = line;
    memo.text = text;
    memo.fileName.assign(fileName.data, fileName.length);
    memo.blockName.assign(name.data, name.length);
    memo.stored = stored;
}

// ---------------------------------------------------------------------------
// Adding and merging categories

void CifDataBlock::addCategory(CifDataBlock* dictionary, int check, int line, int fileOffset_,
                               CifCategory* category, const char* blockName, const char* categoryFrameName,
                               const char* itemFrameName, const CifImplicitTexts* texts)
{
    if (!category)
        return;
    // Rows that hold nothing but "?", "." or no value at all carry no data.
    for (unsigned row = 0; row < category->rowCount();) {
        bool empty = true;
        for (const CifDataItem& item : category->items) {
            // An item too short to reach this row has no value there and does not stop the row
            // from being empty.
            if (row < item.values.count) {
                const int s = item.values.data[row].status;
                if (s != kCifUnknown && s != kCifInapplicable) {
                    empty = false;
                    break;
                }
            }
        }
        if (empty)
            category->removeRow(row);
        else
            ++row;
    }
    if (category->items.count == 0 || category->rowCount() == 0)
        return;
    // Without a dictionary the block serves as its own, and the frame names below are then added
    // directly instead of through checkMandatoryItem.
    if (!dictionary)
        dictionary = this;

    // The value of an implicit item: the prepared text when it reads the same.
    auto addImplicit = [category, dictionary, texts](const char* keyword, const char* value,
                                                      const CifString* prepared) {
        if (prepared && std::strcmp(prepared->data, value) == 0)
            category->addTextItem(dictionary, keyword, *prepared, texts);
        else
            category->addTextItem(dictionary, keyword, value);
    };
    if (itemFrameName) {
        if (dictionary == this)
            addImplicit("temp.name", itemFrameName, texts ? &texts->itemFrame : nullptr);
        else
            category->checkMandatoryItem(dictionary, this, "temp.name", itemFrameName, line,
                                         texts ? &texts->itemFrame : nullptr, texts);
    }
    if (categoryFrameName) {
        if (dictionary == this)
            addImplicit("temp.category_id", categoryFrameName, texts ? &texts->categoryFrame : nullptr);
        else
            category->checkMandatoryItem(dictionary, this, "temp.category_id", categoryFrameName, line,
                                         texts ? &texts->categoryFrame : nullptr, texts);
    }
    if (blockName) {
        // A datablock category that has an id item gets no datablock_id, and one already present
        // in any category is left alone.
        const bool isDatablock = equalNoCase(category->name, "datablock") && category->findItem("id") >= 0;
        if (!isDatablock && category->findItem("datablock_id") < 0)
            addImplicit("datablock_id", blockName, texts ? &texts->block : nullptr);
    }
    if (equalNoCase(category->name, "category") || equalNoCase(category->name, "item"))
        category->addIntegerItem(dictionary, "file_offset", unsigned(fileOffset_));
    // The category is handed over rather than copied, which spares copying each value.
    mergeCategoryFrom(dictionary, category, check, line, true);
}

namespace {

// An item no dictionary defines, in a block read against another one,
// stores only the rows given to it: nothing (keys, links, defaults,
// mandatory items) speaks of its other rows, and a category given in many
// parts of distinct items (save frames) would otherwise hold a "?" for every
// item in every row. Defined items, and the implicit ones, keep every row.
bool storesGivenRowsOnly(const CifDataBlock* block, CifDataBlock* dictionary, const CifDataItem& item)
{
    return dictionary != block && CifBlockCache::definitionOf(dictionary, item.definition.name.data) < 0 &&
           !equalNoCase(item.keyword, "datablock_id") && !equalNoCase(item.keyword, "file_offset");
}

int findKeyword(const CifCategory& category, const CifString& keyword)
{
    // The first letters decide most comparisons without a call.
    const char first = cifToUpper(keyword.data[0]);
    for (unsigned i = 0; i < category.items.count; ++i) {
        const CifString& k = category.items.data[i].keyword;
        if (cifToUpper(k.data[0]) == first && k.compareNoCase(keyword) == 0)
            return int(i);
    }
    return -1;
}

} // namespace

// The copying form: the values of the caller's category are not moved out, though its index, key
// names and rows may still be changed by the key checks.
void CifDataBlock::mergeCategory(CifDataBlock* dictionary, CifCategory* category, int check, int line)
{
    mergeCategoryFrom(dictionary, category, check, line, false);
}

// A category new to the block is inserted whole. Otherwise its rows go after the existing ones:
// incoming items are matched by keyword, unmatched ones become new columns, and stored items that
// the new rows lack are padded. With 3 existing and 2 incoming rows, the new values land at rows 3
// and 4.
void CifDataBlock::mergeCategoryFrom(CifDataBlock* dictionary, CifCategory* category, int check, int line, bool take)
{
    if (!category || category->items.count == 0)
        return;
    if (!dictionary)
        dictionary = this;
    // The position serves both cases: as the place of the existing category when the names agree,
    // or as the sorted insertion point.
    const int p = findCategory(category->name.data);
    const bool existing =
        unsigned(p) < categories.count && categories.data[p].name.compareNoCase(category->name) == 0;

    if (!existing) {
        // The count before insertion, not the sorted position: a category added third gets index 2
        // even when it is placed at the front.
        category->index = int(categories.count);
        if (dictionary != this) {
            ReVarCifArray<CifString>* keys = dictionary->categoryKeyNames(category->name);
            if (keys) {
                // Copied out because the list returned by categoryKeyNames has to be deleted here.
                category->keyNames = *keys;
                delete keys;
            }
            checkCategoryKeysOf(category, category, &category->keyNames, this, line, nullptr, true);
        }
        if (take) {
            CifCategory empty;
            // An empty category is inserted first and the contents are swapped into it, so the
            // values change owner without being copied and the caller is left with the empty
            // parts.
            categories.insert(unsigned(p), &empty, 1);
            CifCategory& placed = categories.data[p];
            placed.index = category->index;
            cifSwapStrings(placed.name, category->name);
            cifSwapArrays(placed.items, category->items);
            cifSwapArrays(placed.keyNames, category->keyNames);
        } else {
            categories.insert(unsigned(p), category, 1);
        }
        // Done after the insertion because the checks address the category by its position p in
        // the block.
        if (check) {
            // The checks change statuses and messages only, so an item's
            // ancestors stay the same over its values.
            const unsigned itemCount = categories.data[p].items.count;
            for (unsigned i = 0; i < itemCount; ++i) {
                CifKnownAncestors known;
                known.names = ancestorsForChecks(dictionary, p, int(i));
                const unsigned rows = categories.data[p].items.data[i].values.count;
                for (unsigned r = 0; r < rows; ++r)
                    checkValueWith(dictionary, &categories.data[p].items.data[i].values.data[r], p, int(i), line,
                                   &known);
            }
        }
        return;
    }

    // A category of many items is merged into through its shape (which the
    // key check below uses too), kept up to date here; a merge from outside
    // a parse changes it unseen.
    if (!take)
        CifBlockCache::dropShapes(this);
    CifCategoryShape* shape =
        take ? CifBlockCache::shape(this, categories.data[p],
                                    [&](const CifDataItem& item) { return !storesGivenRowsOnly(this, dictionary, item); })
             : nullptr;
    if (dictionary != this) {
        // Merging duplicate keys may change values of the existing rows.
        CifBlockCache::dropRowIndexes(this);
        // The key names may be replaced below; keep a copy.
        ReVarCifArray<CifString> keys(categories.data[p].keyNames);
        // Compares the incoming rows among themselves first, then with the rows already stored.
        checkCategoryKeysOf(category, category, &keys, this, line, nullptr, true);
        checkCategoryKeysOf(category, &categories.data[p], &keys, this, line, this);
    }

    CifKeyIndex* keyIndex = CifBlockCache::currentKeyIndex(this, categories.data[p]);
    const unsigned existingRows =
        shape ? shape->rows : categories.data[p].items.count ? categories.data[p].rowCount() : 0;
    // Both row counts are read after the key checks, since all the row positions below are worked
    // out from them.
    const unsigned newRows = category->rowCount();
    // Fixed before items are appended, so a position at or above it marks a column that this merge
    // has added itself.
    const unsigned existingItems = categories.data[p].items.count;
    // Marks the existing items that the new rows supply: in a byte per item
    // (on the stack for the usual handful), or in a set beside a shape.
    unsigned char localSupplied[64];
    std::vector<unsigned char> moreSupplied;
    std::unordered_set<unsigned> suppliedSet;
    unsigned char* supplied = localSupplied;
    if (!shape && existingItems > sizeof localSupplied) {
        // The resize fills the vector with zeros; the local array is cleared separately below. A
        // category of 70 items uses the vector, one of 64 still fits on the stack.
        moreSupplied.resize(existingItems);
        supplied = moreSupplied.data();
    }
    std::memset(localSupplied, 0, sizeof localSupplied);

    for (unsigned n = 0; n < category->items.count; ++n) {
        CifDataItem& incoming = category->items.data[n];
        int target = shape ? shape->find(incoming.keyword) : findKeyword(categories.data[p], incoming.keyword);
        if (target < 0) {
            categories.data[p].items.append(CifDataItem());
            target = int(categories.data[p].items.count) - 1;
            CifDataItem& fresh = categories.data[p].items.data[target];
            fresh.copyDefinition(incoming);
            fresh.parents = incoming.parents;
            fresh.children = incoming.children;
            fresh.dependents = incoming.dependents;
            fresh.relatedItems = incoming.relatedItems;
            const bool givenRowsOnly = storesGivenRowsOnly(this, dictionary, fresh);
            if (shape) {
                shape->add(fresh, unsigned(target), !givenRowsOnly);
                shape->take(categories.data[p]);
            }
            if (givenRowsOnly) {
                // The column begins at the first new row: with 5 existing rows, its first value
                // stands for row 5 and nothing is stored for rows 0 to 4.
                fresh.firstRow = existingRows;
            } else {
                // The earlier rows go through storeValue rather than a plain append, so they are
                // checked and may receive the item's default.
                for (unsigned r = 0; r < existingRows; ++r) {
                    CifItemValue unknown(incoming.definition.valueKind, 1, incoming.definition.caseSensitive());
                    storeValue(dictionary, &unknown, p, target, int(r), check, line);
                }
            }
        } else {
            if (shape)
                suppliedSet.insert(unsigned(target));
            else if (unsigned(target) < existingItems)
                supplied[target] = 1;
            // A short column is padded so that the new rows land at their place.
            CifDataItem& existingItem = categories.data[p].items.data[target];
            if (existingItem.values.count == 0 && storesGivenRowsOnly(this, dictionary, existingItem))
                existingItem.firstRow = existingRows;
            // A column starting at row 2 with one value ends at 3; with 5 existing rows it gets
            // "?" for rows 3 and 4, and the next value lands at row 5.
            while (existingItem.rowEnd() < existingRows) {
                CifItemValue unknown(existingItem.definition.valueKind, 1, existingItem.definition.caseSensitive());
                existingItem.values.append(unknown);
            }
        }
        // The item's ancestors stay the same over its values unless the
        // values go into the links they are read from (a dictionary read
        // against itself).
        CifKnownAncestors known;
        const bool ancestorsFixed = check && take && incoming.values.count > 1 &&
                                    (dictionary != this || !equalNoCase(categories.data[p].name, "item_linked"));
        if (ancestorsFixed)
            known.names = ancestorsForChecks(dictionary, p, target);
        for (unsigned r = 0; r < incoming.values.count; ++r) {
            if (take) {
                storeValueFrom(dictionary, &incoming.values.data[r], p, target, int(existingRows + r), check, line,
                               true, ancestorsFixed ? &known : nullptr);
            } else {
                // A copy is stored because checking can change the status and a default can
                // replace the text, and the caller's value should keep both.
                CifItemValue value(incoming.values.data[r]);
                storeValue(dictionary, &value, p, target, int(existingRows + r), check, line);
            }
        }
    }
    // The items the new rows lack get "?" in them, but for those that keep
    // only the rows given to them.
    auto padUnsupplied = [&](unsigned i) {
        CifDataItem& existingItem = categories.data[p].items.data[i];
        if (storesGivenRowsOnly(this, dictionary, existingItem))
            return;
        while (existingItem.rowEnd() < existingRows) {
            CifItemValue unknown(existingItem.definition.valueKind, 1, existingItem.definition.caseSensitive());
            existingItem.values.append(unknown);
        }
        for (unsigned r = 0; r < newRows; ++r) {
            CifItemValue unknown(existingItem.definition.valueKind, 1, existingItem.definition.caseSensitive());
            storeValue(dictionary, &unknown, p, int(i), int(existingRows + r), check, line);
        }
    };
    if (shape) {
        // The shape lists the columns that need every row, which avoids a walk over all the items.
        // Columns added by this merge are passed over, as they already hold what they need.
        for (const unsigned i : shape->padded)
            if (i < existingItems && !suppliedSet.count(i))
                padUnsupplied(i);
        shape->rows = existingRows + newRows;
        shape->take(categories.data[p]);
    } else {
        for (unsigned i = 0; i < existingItems; ++i)
            if (!supplied[i])
                padUnsupplied(i);
    }
    // Rows were only appended (or padded); the rows indexed stay as they were.
    if (keyIndex)
        CifBlockCache::keepKeyIndex(keyIndex, categories.data[p]);
}

// A shortcut for one-row categories given in pieces: the items of part become further columns of
// the stored row instead of a second row. A false result means the case does not fit and nothing
// was changed, so the caller can still merge in the usual way.
bool CifDataBlock::addToOneRow(CifDataBlock* dictionary, int check, int line, CifCategory* part)
{
    if (!part || part->items.count == 0 || part->rowCount() != 1)
        return false;
    const int p = findCategoryExact(part->name.data);
    if (p < 0 || categories.data[p].rowCount() != 1)
        return false;
    // All items are tested before the first is moved. An item already stored would need a second
    // row, so a single one is enough to refuse the whole part.
    for (const CifDataItem& item : part->items)
        if (item.values.count != 1 || categories.data[p].findItem(item.keyword.data) >= 0)
            return false;
    if (!dictionary)
        dictionary = this;
    // The category gains items: what was derived from its old shape goes.
    CifBlockCache::dropShapes(this);
    CifBlockCache::dropRowIndexes(this);
    for (CifDataItem& item : part->items) {
        // The value belongs to the only row, so the column has to start at row 0 whatever it was
        // set to before.
        item.firstRow = 0;
        if (!categories.data[p].items.appendMoved(&item))
            return true;
        const int placed = int(categories.data[p].items.count) - 1;
        if (check)
            checkValueWith(dictionary, &categories.data[p].items.data[placed].values.data[0], p, placed, line,
                           nullptr);
    }
    return true;
}
