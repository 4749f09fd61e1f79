/*
 * Keeps a category as a list of item columns, each with its own first row, and carries out the
 * lookups, additions and checks that act across them. The add methods look for an existing item
 * with findItem and size a new column with rowCount, so the columns stay in step. What an item
 * must hold is asked of a dictionary block, while findings go as messages to another block
 * parameter. The key check first resolves the key columns and their partners, then walks the rows,
 * merging or only reporting duplicates, and compacts the columns at the end. CifImplicitTexts lets
 * many added items share ready-made names and spare alias objects.
 */
#include "cif/cif_category.h"

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

using namespace cifdetail;

// The members start from their defaults and the assignment operator fills them, so a member added
// to the class has to be copied in that one place only.
CifCategory::CifCategory(const CifCategory& other)
{
    *this = other;
}

CifCategory& CifCategory::operator=(const CifCategory& other)
{
    if (this == &other)
        return *this;
    index = other.index;
    name = other.name;
    items = other.items;
    keyNames = other.keyNames;
    return *this;
}

CifCategory::~CifCategory()
{
    clear();
}

// Leaves index and name as they are, so a cleared category can be filled again under the same
// name.
void CifCategory::clear()
{
    items.removeAll();
    keyNames.removeAll();
}

// An item's row end counts from row 0, so it includes leading rows for which the item stores no
// value. Items ending at 3 and 5 give 5; a category without items gives 0.
unsigned CifCategory::rowCount() const
{
    unsigned rows = 0;
    for (const CifDataItem& item : items)
        if (item.rowEnd() > rows)
            rows = item.rowEnd();
    return rows;
}

// Runs two passes: the whole keyword first, brackets included, so an item whose keyword really
// contains a bracket wins over a list item. A null keyword gives -1.
int CifCategory::findItem(const char* keyword) const
{
    if (!keyword)
        return -1;
    // The first letters decide most comparisons without a call.
    const char first = cifToUpper(keyword[0]);
    for (unsigned i = 0; i < items.count; ++i)
        if (cifToUpper(items.data[i].keyword.data[0]) == first &&
            cifCompareNoCase(items.data[i].keyword.data, keyword) == 0)
            return int(i);
    const char* bracket = std::strchr(keyword, '[');
    if (!bracket)
        return -1;
    // For "vector[1]" j is 6, so only a list item with a keyword of exactly six characters is
    // compared; without the length test "vector_id" would match as well. The number inside the
    // brackets is not looked at here.
    const unsigned j = unsigned(bracket - keyword);
    for (unsigned i = 0; i < items.count; ++i) {
        const CifDataItem& item = items.data[i];
        if (item.definition.elementCount > 1 && item.keyword.length == j &&
            cifCompareNoCaseN(item.keyword.data, keyword, j) == 0)
            return int(i);
    }
    return -1;
}

void CifCategory::setNameFromItemName(const char* itemName)
{
    if (!itemName)
        return;
    // The name is cut out before the old one is emptied, since itemName may
    // point into it; names are short, so the copy stays on the stack.
    const char* start = itemName[0] == '_' ? itemName + 1 : itemName;
    // "_cell.length_a" leaves start at "cell.length_a" and n at 4, giving "cell". Without a point
    // the whole rest becomes the name.
    const char* point = std::strchr(start, '.');
    const size_t n = point ? size_t(point - start) : std::strlen(start);
    char local[128];
    std::string longer;
    const char* part = start;
    // Only text lying in the name's own buffer needs the copy. The end position is included
    // because start may stand on the terminator; text from elsewhere is inserted straight from
    // where it is.
    if (start >= name.data && start <= name.data + name.length) {
        if (n < sizeof local) {
            std::memcpy(local, start, n);
            part = local;
        } else {
            longer.assign(start, n);
            part = longer.data();
        }
    }
    name.setText("");
    name.insert(0, part, unsigned(n), 1);
}

// Every item gets the same row number, which keeps the columns aligned. Later rows move up, so a
// caller removing several rows has to go from the last one down.
void CifCategory::removeRow(unsigned row)
{
    for (CifDataItem& item : items)
        item.removeRow(row);
}

// ---------------------------------------------------------------------------
// Implicit items

void CifCategory::addTextItem(CifDataBlock* dictionary, const char* keyword, const char* value)
{
    // The overload called below makes the same test; making it here first spares building the text
    // when the item already exists.
    if (!keyword || findItem(keyword) >= 0)
        return;
    addTextItem(dictionary, keyword, CifString(value ? value : ""));
}

// Looks the pair up in an open-addressed hash table and builds its names on the first request
// only. The reference points into the table's vector, so it holds only until a later call makes
// the table grow; callers should copy from it at once.
const CifImplicitTexts::ItemNames& CifImplicitTexts::namesOf(const char* category, const char* keyword) const
{
    const size_t c = std::strlen(category);
    const size_t w = std::strlen(keyword);
    // The category's length is mixed in between the two texts, so that "ab" with "c" and "a" with
    // "bc" do not feed the same bytes to the hash.
    const uint64_t h = hashBytes(mixWord(hashBytes(0x51ed2701, category, c), 0x100 + c), keyword, w);
    // The test comes before the search, so there is always a free slot to end the probing below.
    // An empty table gets 64 slots; with 32 entries in it the next call sees 2 * 33 > 64 and
    // doubles it to 128.
    if (2 * (itemNamesUsed + 1) > itemNames.size()) {
        // Grow (at most half full), placing the entries anew.
        std::vector<NamedEntry> old;
        old.swap(itemNames);
        itemNames.resize(old.empty() ? 64 : old.size() * 2);
        for (NamedEntry& e : old) {
            if (e.key.empty())
                continue;
            // The stored hash is reused, so no key is hashed again. Positions depend on the table
            // size, which is why each entry must be probed for anew instead of keeping its slot.
            size_t k = size_t(e.hash) & (itemNames.size() - 1);
            while (!itemNames[k].key.empty())
                k = (k + 1) & (itemNames.size() - 1);
            itemNames[k] = std::move(e);
        }
    }
    // The mask replaces a division and works only because the size is a power of two: 64, then
    // doubled each time.
    const size_t mask = itemNames.size() - 1;
    size_t k = size_t(h) & mask;
    for (; !itemNames[k].key.empty(); k = (k + 1) & mask) {
        const std::string& key = itemNames[k].key;
        // The byte between the two parts needs no test of its own: neither name contains a zero
        // byte, so with equal total length and both parts matching it can only be the separator.
        // "cell" and "id" make a key of 7 bytes with the keyword at offset 5.
        if (itemNames[k].hash == h && key.size() == c + 1 + w && std::memcmp(key.data(), category, c) == 0 &&
            std::memcmp(key.data() + c + 1, keyword, w) == 0)
            return itemNames[k].names;
    }
    // The probe stopped at a free slot, which the new entry takes. An empty key marks a slot as
    // free, and a stored key is never empty because it holds at least the separator.
    NamedEntry& entry = itemNames[k];
    entry.hash = h;
    entry.key.assign(category, c);
    entry.key += '\0'; // neither name can hold it
    entry.key.append(keyword, w);
    ++itemNamesUsed;
    // A temporary item builds the names with setName, so shared names read exactly as those of an
    // item named directly.
    CifDataItem named;
    named.setName(category, keyword, nullptr);
    entry.names.keyword = named.keyword;
    entry.names.fullName = named.definition.name;
    return entry.names;
}

// Does the work of setName with names from the table. A null keyword leaves the item untouched,
// and a null category counts as an empty one.
void CifImplicitTexts::nameNewItem(CifDataItem* item, const char* category, const char* keyword,
                                   const char* written) const
{
    if (!keyword)
        return;
    if (!category)
        category = "";
    const ItemNames& known = namesOf(category, keyword);
    item->keyword = known.keyword;
    // An alias object the item already has is kept. Otherwise one is taken from the spares, with
    // release() handing its ownership to the item, and a new one is allocated only when there are
    // none.
    if (!item->writtenName) {
        if (!spareNames.empty()) {
            item->writtenName = spareNames.back().release();
            spareNames.pop_back();
        } else {
            item->writtenName = new CifAlias;
        }
    }
    // An alias kept from earlier may still hold a name, so it has to be emptied when no written
    // name is given.
    if (written && written[0])
        item->writtenName->aliasName.setText(written);
    else
        item->writtenName->aliasName.clear();
    item->definition.name = known.fullName;
}

// Collects the alias objects of a category whose items no longer need them, for nameNewItem to
// hand out again. The items lose their written names, so call it only when those are finished
// with.
void CifImplicitTexts::keepWrittenNames(CifCategory& category) const
{
    // Bounds the memory held by the spares; once the list is full, further alias objects stay with
    // their items.
    const size_t kMaxSpare = 4096;
    for (CifDataItem& item : category.items) {
        if (!item.writtenName || spareNames.size() >= kMaxSpare)
            continue;
        // Ownership passes from the item to the spare list. The item's pointer must be nulled, or
        // both would own the same object. The alias is then reset so that no old name reaches its
        // next user.
        std::unique_ptr<CifAlias> taken(item.writtenName);
        item.writtenName = nullptr;
        *taken = CifAlias();
        spareNames.push_back(std::move(taken));
    }
}

void CifCategory::addTextItem(CifDataBlock* dictionary, const char* keyword, const CifString& text,
                              const CifImplicitTexts* names)
{
    if (!keyword || findItem(keyword) >= 0)
        return;
    // The new column must be as long as the longest one already there, so the length is taken
    // before the item is added.
    const unsigned rows = rowCount();
    if (!items.appendNew())
        return;
    CifDataItem& item = items.data[items.count - 1];
    if (names) {
        names->nameNewItem(&item, name.data, keyword, nullptr);
    } else {
        item.setName(name.data, keyword, nullptr);
    }
    // The definition has to be applied before the value is made, since the value's kind and case
    // sensitivity are read from it.
    if (dictionary)
        dictionary->applyDefinition(&item);
    CifItemValue v;
    v.flags = (v.flags & ~kCifCaseSensitive) | (item.definition.caseSensitive() ? kCifCaseSensitive : 0u);
    v.set(item.definition.valueKind, 0, text);
    // The value is copied for all rows but the last, which takes the original. Three rows give two
    // copies and one move. Writing r + 1 < rows avoids the wrap that rows - 1 would have at 0,
    // where the new item simply gets no values.
    for (unsigned r = 0; r + 1 < rows; ++r)
        item.values.append(v);
    if (rows > 0)
        item.values.appendMoved(&v);
}

void CifCategory::addIntegerItem(CifDataBlock* dictionary, const char* keyword, unsigned value)
{
    if (!keyword || findItem(keyword) >= 0)
        return;
    const unsigned rows = rowCount();
    if (!items.appendNew())
        return;
    CifDataItem& item = items.data[items.count - 1];
    item.setName(name.data, keyword, nullptr);
    if (dictionary)
        dictionary->applyDefinition(&item);
    // The value starts as a number and is then converted to the kind the definition asks for, so a
    // text item receives it as text.
    CifItemValue v(value);
    v.convertType(item.definition.valueKind);
    for (unsigned r = 0; r + 1 < rows; ++r)
        item.values.append(v);
    if (rows > 0)
        item.values.appendMoved(&v);
}

// Finds the real keyword behind the placeholder, then the dictionary's mandatory code for that
// item, and acts on the code: "no" does nothing, "implicit" fills in the frame name, "yes" only
// reports. The check ends silently when the dictionary has no keyword or no code for it.
void CifCategory::checkMandatoryItem(CifDataBlock* dictionary, CifDataBlock* block, const char* placeholder,
                                     const char* frameName, int line, const CifString* preparedFrameName,
                                     const CifImplicitTexts* names)
{
    if (!dictionary || !block || !placeholder)
        return;
    CifString keyword;
    CifString fullName;
    CifItemValue* code = nullptr;
    // A save frame after another asks the same few questions.
    CifDataItem* codes = nullptr;
    if (const auto* known = CifBlockCache::mandatoryAnswer(dictionary, name, placeholder, &codes)) {
        // A remembered answer also covers failure: a nonzero result means the same question found
        // no keyword, or further down no code, so the search is not repeated.
        if (known->keywordResult != 0)
            return;
        keyword = known->keyword;
        fullName = known->fullName;
        if (known->codeResult != 0)
            return;
        code = codes->valueAtRow(known->codeRow);
        if (!code)
            return;
    } else {
        if (CifBlockCache::implicitKeyword(dictionary, name, placeholder, &keyword) != 0)
            return;
        // The code is looked up by the full item name in lower case, such as "_cell.entry_id" for
        // category "Cell" and keyword "entry_id".
        makeCifItemName(&fullName, name.data, keyword.data);
        fullName.toLower();
        if (dictionary->mandatoryCode(fullName, &code) != 0 || !code)
            return;
    }
    const CifString codeText(code->text);
    if (equalNoCase(codeText, "no"))
        return;

    const int i = findItem(keyword.data);
    if (equalNoCase(codeText, "implicit")) {
        if (i < 0) {
            // The prepared text is used only when it reads the same as this frame's name; a run of
            // categories may pass one made for another frame, and that would store the wrong name.
            if (preparedFrameName && frameName && std::strcmp(preparedFrameName->data, frameName) == 0)
                addTextItem(dictionary, keyword.data, *preparedFrameName, names);
            else
                addTextItem(dictionary, keyword.data, frameName);
            return;
        }
        CifDataItem& item = items.data[i];
        // Only unknown values take the frame name. A present value is kept even if it differs, and
        // any other status is reported and left unchanged.
        for (CifItemValue& value : item.values) {
            if (value.status == kCifUnknown) {
                value.set(item.definition.valueKind, 0, frameName ? frameName : "");
            } else if (value.status != kCifPresent) {
                std::string message;
                message << "Value for implicit mandatory item '" << fullName << "' specified as n.a.";
                block->addMessage(2, line, message.c_str());
            }
        }
        return;
    }
    if (equalNoCase(codeText, "yes")) {
        if (i < 0) {
            std::string message;
            message << "Value for mandatory item '" << fullName << "' is missing";
            block->addMessage(1, line, message.c_str());
            return;
        }
        // Nothing is filled in for a "yes" item. Each stored value that is not present gets its
        // own message, and an inapplicable one is worded differently from a missing one.
        for (const CifItemValue& value : items.data[i].values) {
            if (value.status == kCifInapplicable) {
                std::string message;
                message << "Value for mandatory item '" << fullName << "' specified as n.a.";
                block->addMessage(2, line, message.c_str());
            } else if (value.status != kCifPresent) {
                std::string message;
                message << "Value for mandatory item '" << fullName << "' is missing";
                block->addMessage(1, line, message.c_str());
            }
        }
        return;
    }
    std::string message;
    message << "Mandatory value '" << codeText << "' of data item '" << fullName << "' is not recognized";
    block->addMessage(2, line, message.c_str());
}

// ---------------------------------------------------------------------------
// Standard uncertainties written in parentheses

void CifCategory::fillAssociatedEsd(CifDataBlock* dictionary, CifDataBlock* block, const CifString& esdName,
                                    unsigned measuredItem)
{
    // The uncertainty is stored as written, without scaling to the decimals of the measured value:
    // "1.234(5)" gives "5". An esd item that does not exist is built aside and joins the category
    // only if some row supplied a value.
    if (measuredItem >= items.count)
        return;
    const int measuredKind = items.data[measuredItem].definition.valueKind;
    if (measuredKind != kCifInteger && measuredKind != kCifReal)
        return;

    int esdIndex = -1;
    for (unsigned i = 0; i < items.count; ++i)
        if (items.data[i].definition.name.compareNoCase(esdName) == 0) {
            esdIndex = int(i);
            break;
        }
    const bool created = esdIndex < 0;
    CifDataItem fresh;
    if (created) {
        fresh.setNameFromFullName(esdName.data, nullptr);
        if (dictionary)
            dictionary->applyDefinition(&fresh);
        const unsigned rows = rowCount();
        // Every row starts out as unknown, so the loop below can set single rows and the others
        // still read as missing.
        CifItemValue unknown(fresh.definition.valueKind, 1, fresh.definition.caseSensitive());
        for (unsigned r = 0; r < rows; ++r)
            fresh.values.append(unknown);
    }
    CifDataItem& esd = created ? fresh : items.data[esdIndex];
    CifDataItem& measured = items.data[measuredItem];

    bool received = false;
    for (unsigned r = measured.firstRow; r < measured.rowEnd(); ++r) {
        const CifString& text = measured.valueAtRow(r)->text;
        const char* open = nullptr;
        // Only a parenthesis followed directly by a digit counts: in "x(a) 3.2(4)" the first is
        // passed over and the second taken.
        for (const char* p = std::strchr(text.data, '('); p; p = std::strchr(p + 1, '('))
            if (std::isdigit(static_cast<unsigned char>(p[1]))) {
                open = p;
                break;
            }
        if (!open)
            continue;
        const char* close = std::strchr(open + 1, ')');
        CifString esdText;
        // With no closing parenthesis the rest of the text is taken, so "3.2(4" still gives "4".
        esdText.insert(0, open + 1, close ? unsigned(close - open - 1) : unsigned(std::strlen(open + 1)), 1);
        esdText.normalizeSpaces();
        if (esdText.length == 0 || !esd.valueAtRow(r))
            continue;
        CifItemValue& target = *esd.valueAtRow(r);
        // A value given explicitly in the esd item wins over the one in parentheses; the second is
        // only reported.
        if (target.status != kCifPresent) {
            target.set(esd.definition.valueKind, 0, esdText.data);
            received = true;
        } else if (block) {
            std::string message;
            message << "Duplicate Values '" << target.text << "' and '" << esdText << "' of item '"
                    << esd.definition.name << "'";
            block->addMessage(2, -1, message.c_str());
        }
    }
    // The insertion waits until the loop is over because measured refers to an element of items,
    // which an insertion can move.
    if (created && received)
        items.insert(measuredItem + 1, &fresh, 1);
}

// ---------------------------------------------------------------------------
// Category keys

namespace {

// Differences in these keywords are not reported as conflicts between merged rows, unless all
// items of the category merged into are keys.
bool isImplicitKeyword(const CifString& keyword)
{
    return equalNoCase(keyword, "datablock_id") || equalNoCase(keyword, "file_offset") ||
           equalNoCase(keyword, "id");
}

bool sameText(const CifString& a, const CifString& b, bool exact)
{
    return exact ? a.compare(b) == 0 : a.compareNoCase(b) == 0;
}

// Keywords equal ignoring case; the first letters decide most pairs without a call.
inline bool sameKeyword(const CifString& a, const CifString& b)
{
    // Reads the first character without a length test, so both strings must have readable data
    // even when empty.
    return cifToUpper(a.data[0]) == cifToUpper(b.data[0]) && a.compareNoCase(b) == 0;
}

// A list of known largest size, on the stack when it is small (this runs for
// every category merged).
template <class T, unsigned N>
class ScratchList
{
public:
    // The capacity is final: push_back does not check it, so the caller must pass the largest
    // count it will add. Copying is disabled because data_ may point into the object's own local
    // array.
    explicit ScratchList(size_t capacity) : data_(local_)
    {
        if (capacity > N) {
            more_.resize(capacity);
            data_ = more_.data();
        }
    }
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    void push_back(T value) { data_[size_++] = value; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    const T* data() const { return data_; }
    size_t size() const { return size_; }

private:
    T local_[N];
    std::vector<T> more_;
    T* data_;
    size_t size_ = 0;
};

} // namespace

void checkCategoryKeys(CifCategory* rows, CifCategory* against, const ReVarCifArray<CifString>* keyNames,
                       CifDataBlock* messages, int line)
{
    checkCategoryKeysOf(rows, against, keyNames, messages, line, nullptr);
}

// A missing key item ends the check after one message, before any row is touched. When rows and
// against are the same category, rows are compared with earlier ones of their own; otherwise with
// all rows of against. Only rows loses merged rows; against at most gains values.
void checkCategoryKeysOf(CifCategory* rows, CifCategory* against, const ReVarCifArray<CifString>* keyNames,
                         CifDataBlock* messages, int line, CifDataBlock* owner, bool rowsOfOneLoop)
{
    if (!rows || !against || !keyNames || keyNames->count == 0 || rows->items.count == 0 ||
        against->items.count == 0)
        return;
    CifCategory& n = *rows;
    CifCategory& a = *against;
    const bool self = rows == against;
    const unsigned keyCount = keyNames->count;

    ScratchList<int, 16> nKey(keyCount), aKey(keyCount);
    for (unsigned k = 0; k < keyCount; ++k) {
        const CifString& key = keyNames->data[k];
        const int i = n.findItem(key.data);
        if (i < 0) {
            std::string message;
            message << "Category key '_" << n.name << "." << key << "' is missing";
            if (messages)
                messages->addMessage(1, line, message.c_str());
            return;
        }
        nKey.push_back(i);
    }
    // A category of many items being merged into answers through its shape.
    const CifCategoryShape* shape = !self && owner ? CifBlockCache::currentShape(owner, a) : nullptr;
    for (unsigned k = 0; k < keyCount; ++k) {
        const CifString& key = keyNames->data[k];
        // The shape answers first where there is one. A key it does not know still goes through
        // findItem, which also accepts an indexed name.
        const int i = self ? nKey[k] : shape && shape->find(key) >= 0 ? shape->find(key) : a.findItem(key.data);
        if (i < 0) {
            std::string message;
            message << "Category key value of item '_" << n.name << "." << key << "' is missing";
            if (messages)
                messages->addMessage(1, line, message.c_str());
            return;
        }
        aKey.push_back(i);
    }

    // Pair every item with the item of the same keyword in the other category.
    bool everyItemIsKey = true;
    for (const CifDataItem& item : a.items) {
        bool isKey = false;
        for (unsigned k = 0; k < keyCount && !isKey; ++k)
            isKey = sameKeyword(item.keyword, keyNames->data[k]);
        if (!isKey) {
            everyItemIsKey = false;
            break;
        }
    }
    ScratchList<int, 32> pair(n.items.count);
    ScratchList<unsigned char, 32> conflict(n.items.count);
    for (unsigned i = 0; i < n.items.count; ++i) {
        int j = -1;
        if (self) {
            j = int(i);
        } else if (shape) {
            j = shape->find(n.items.data[i].keyword);
        } else {
            for (unsigned t = 0; t < a.items.count; ++t)
                if (sameKeyword(a.items.data[t].keyword, n.items.data[i].keyword)) {
                    j = int(t);
                    break;
                }
        }
        pair.push_back(j);
        // Marks the items whose differing values are reported on a merge. An item without a
        // partner is never marked, so the later use of pair[i] as an index is valid.
        conflict.push_back(j >= 0 && (everyItemIsKey || !isImplicitKeyword(n.items.data[i].keyword)) ? 1 : 0);
    }

    for (unsigned k = 0; k < keyCount; ++k) {
        const CifDataItem& item = n.items.data[nKey[k]];
        // An unknown key value is reported, but the row still takes part in the comparison below.
        for (const CifItemValue& value : item.values)
            if (value.status == kCifUnknown) {
                std::string message;
                message << "Category key value of item '_" << n.name << "." << keyNames->data[k] << "' is missing";
                if (messages)
                    messages->addMessage(1, line, message.c_str());
            }
    }

    // Every category carries the implicit key datablock_id; rows that agree
    // on it alone are not duplicates of each other.
    bool realKey = false;
    for (unsigned k = 0; k < keyCount && !realKey; ++k)
        realKey = !equalExact(keyNames->data[k], "datablock_id");
    if (!realKey)
        return;

    // A row lacking one of its key values matches nothing. Case counts only where the definition
    // of the item in against says so.
    auto sameKey = [&](unsigned r, unsigned s) {
        for (unsigned k = 0; k < keyCount; ++k) {
            CifDataItem& nItem = n.items.data[nKey[k]];
            CifDataItem& aItem = a.items.data[aKey[k]];
            const CifItemValue* nv = nItem.valueAtRow(r);
            const CifItemValue* av = aItem.valueAtRow(s);
            if (!nv || !av)
                return false;
            if (!sameText(nv->text, av->text, aItem.definition.caseSensitive()))
                return false;
        }
        return true;
    };

    // Rows with an equal key are merged into the first row holding it, in
    // row order; a merged row leaves the category. Candidates come from a
    // hash of the key values (equal keys hash alike, whatever the case), so
    // a category of n rows costs O(n): in one category the earlier rows that
    // stayed are indexed as the pass goes, another category large enough
    // has its key index. Merged rows are taken out at the end, all at once;
    // until then every row keeps its place, as every row before it does.
    CifKeyIndex* index = nullptr;
    CifKeyIndex earlier;
    const unsigned rowTotal = n.rowCount();
    const unsigned againstRows = self ? 0 : shape ? shape->rows : a.rowCount();
    // A few rows (a save frame's) are compared directly: the earlier rows
    // that stayed, in order, are the candidates the index would give.
    if (self && rowTotal > 16) {
        earlier.keyItems.assign(nKey.data(), nKey.data() + nKey.size());
        index = &earlier;
    } else if (!self && owner && againstRows > 16) {
        index = CifBlockCache::keyIndex(owner, a, aKey.data(), aKey.size());
    }
    std::vector<unsigned char> mergedRows;
    for (unsigned r = 0; r < rowTotal; ++r) {
        const uint64_t h = index ? CifKeyIndex::hash(n, nKey.data(), nKey.size(), r) : 0;
        const unsigned candidates = self ? r : againstRows;
        unsigned s = index ? index->first(h) : 0;
        bool merged = false;
        // With an index the walk follows the chain of rows having the same hash; without one it
        // steps through 0, 1, 2 and so on. Within one category the limit is r, so a row meets only
        // earlier rows.
        for (; s < candidates; s = index ? (s < index->next.size() ? index->next[s] : CifKeyIndex::kNone) : s + 1) {
            if (self && !index && !mergedRows.empty() && mergedRows[s])
                continue;
            // Different keys can share a hash, so a candidate counts only after its key values
            // have been compared.
            if (!sameKey(r, s))
                continue;
            // Rows of one loop are only reported. Both stay in the category, and merged remains
            // false.
            if (rowsOfOneLoop && self) {
                for (unsigned k = 0; messages && k < keyCount; ++k) {
                    const CifItemValue* nv = valueIn(&n.items.data[nKey[k]], r);
                    std::string message;
                    message << "Duplicate key values '" << (nv ? nv->text.data : "") << "' of item '"
                            << keyNames->data[k] << "' are detected";
                    messages->addMessage(2, line, message.c_str());
                }
                break;
            }
            // Rows that agree in all values present on both sides are reported once per key item.
            // Otherwise each marked item that differs is reported: key 1 with "x" and key 1 with
            // "y" gives one message naming "y", and "x" is kept.
            bool allEqual = true;
            for (unsigned i = 0; i < n.items.count && allEqual; ++i) {
                if (pair[i] < 0)
                    continue;
                const CifItemValue* nv = valueIn(&n.items.data[i], r);
                const CifItemValue* av = valueIn(&a.items.data[pair[i]], s);
                if (nv && av && nv->status == kCifPresent && av->status == kCifPresent &&
                    nv->text.compareNoCase(av->text) != 0)
                    allEqual = false;
            }
            if (allEqual && messages) {
                for (unsigned k = 0; k < keyCount; ++k) {
                    const CifItemValue* nv = valueIn(&n.items.data[nKey[k]], r);
                    std::string message;
                    message << "Duplicate key values '" << (nv ? nv->text.data : "") << "' of item '"
                            << keyNames->data[k] << "' are detected";
                    messages->addMessage(2, line, message.c_str());
                }
            }
            for (unsigned i = 0; i < n.items.count; ++i) {
                if (!conflict[i])
                    continue;
                const CifItemValue* nv = valueIn(&n.items.data[i], r);
                const CifItemValue* av = valueIn(&a.items.data[pair[i]], s);
                if (nv && av && nv->status == kCifPresent && av->status == kCifPresent &&
                    nv->text.compareNoCase(av->text) != 0 && messages) {
                    std::string message;
                    message << "Duplicate key values '" << nv->text << "' of item '" << n.items.data[i].definition.name
                            << "' are detected";
                    messages->addMessage(2, line, message.c_str());
                }
            }
            // Only gaps are filled: a present value replaces one that is not present, so the
            // earlier row keeps what it has.
            for (unsigned i = 0; i < n.items.count; ++i) {
                if (pair[i] < 0)
                    continue;
                const CifItemValue* nv = valueIn(&n.items.data[i], r);
                if (!nv || nv->status != kCifPresent)
                    continue;
                CifItemValue& target = a.items.data[pair[i]].storedRow(s);
                if (target.status != kCifPresent) {
                    CifItemValue copy(*nv);
                    target = copy;
                }
            }
            if (mergedRows.empty())
                mergedRows.assign(rowTotal, 0);
            mergedRows[r] = 1;
            merged = true;
            break;
        }
        // Merged rows stay out of the index, so a third row with the same key meets the row that
        // was kept.
        if (index == &earlier && !merged)
            earlier.add(h, r);
    }
    if (mergedRows.empty())
        return;
    for (CifDataItem& item : n.items) {
        // Merged rows in front of the column only move it up.
        unsigned before = 0;
        for (unsigned r = 0; r < item.firstRow && r < rowTotal; ++r)
            before += mergedRows[r];
        const unsigned first = item.firstRow;
        // With values for rows 2 to 5 and rows 1 and 3 merged, before is 1 and the column now
        // starts at row 1. Row 3 is dropped, and the values of rows 4 and 5 move to slots 1 and 2,
        // leaving three.
        item.firstRow -= before;
        unsigned kept = 0;
        const unsigned count = item.values.count;
        for (unsigned k = 0; k < count; ++k) {
            const unsigned r = first + k;
            if (r < rowTotal && mergedRows[r]) {
                item.values.data[k].~CifItemValue();
                continue;
            }
            // The value is moved as raw bytes and its old slot is not destroyed. That works only
            // while every slot is either destroyed or moved exactly once and count is lowered
            // afterwards, so that no stale slot is destroyed later.
            if (kept != k)
                std::memcpy(static_cast<void*>(&item.values.data[kept]), static_cast<const void*>(&item.values.data[k]),
                            sizeof(CifItemValue));
            ++kept;
        }
        item.values.count = kept;
    }
}
