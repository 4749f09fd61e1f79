// The compiled caches: record writers and readers of the data model.
//
// A record is written with counts in front of its lists; the reader checks
// every count and length against what is left of the file, builds list
// elements in place (no copies) and gives up on the first damaged field.

#include "cif/cif_cache.h"
#include "cif/cif_data_block.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace cifcache;

namespace {

// Smallest sizes of the records in the file, used to bound counts.
const size_t kMinTextBytes = 2;       // "0\n"
// Each number counts as two bytes, a digit and its separator, and an empty text as two, so 7 * 2 +
// 2 = 16. These sizes must stay at or below what the writers can produce: a larger figure would
// make CifCacheReader::count refuse valid caches, a smaller one only loosens the check.
const size_t kMinValueBytes = 16;     // seven numbers and a text record
const size_t kMinDefinitionBytes = 26; // three text records and ten numbers
const size_t kMinLinkBytes = 6;
const size_t kMinItemBytes = kMinDefinitionBytes + 12;
const size_t kMinCategoryBytes = 8;


// Writes the element count first, so that readTexts can bound it and reserve storage once before
// it reads any text.
void writeTexts(FILE* file, const ReVarCifArray<CifString>& list)
{
    cifWriteNumbers(file, {long(int(list.count))});
    for (const CifString& s : list)
        s.writeTo(file);
}

// The list must come in empty, because elements are appended. On failure it keeps what was read so
// far, and the callers pass the failure on.
bool readTexts(CifCacheReader& in, ReVarCifArray<CifString>& list)
{
    uint32_t n = 0;
    if (!in.count(n, kMinTextBytes) || !reserveFor(list, n))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        if (!in.text(*appendDefault(list)))
            return false;
    return true;
}

// The layout is mirrored by readLinks: a count, then category, item and name per link. Any change
// of order or fields has to be made in both.
void writeLinks(FILE* file, const ReVarCifArray<CifCategoryIndex>& links)
{
    cifWriteNumbers(file, {long(int(links.count))});
    for (const CifCategoryIndex& link : links) {
        cifWriteNumbers(file, {long(int(link.category)), long(int(link.item))});
        link.name.writeTo(file);
    }
}

bool readLinks(CifCacheReader& in, ReVarCifArray<CifCategoryIndex>& links)
{
    uint32_t n = 0;
    if (!in.count(n, kMinLinkBytes) || !reserveFor(links, n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        // The pointer is good only until the next append, which may move the storage; it is
        // fetched anew for each link and filled at once.
        CifCategoryIndex* link = appendDefault(links);
        if (!in.integer(link->category) || !in.integer(link->item) || !in.text(link->name))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The cursor

bool CifCacheReader::integer(int32_t& out)
{
    // White space is skipped before a number and not after it, so the cursor stops right behind
    // the last digit. text() depends on this to find its single blank.
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r'))
        ++p_;
    bool negative = false;
    if (p_ < end_ && (*p_ == '-' || *p_ == '+')) {
        negative = *p_ == '-';
        ++p_;
    }
    if (p_ >= end_ || *p_ < '0' || *p_ > '9')
        return false;
    int64_t value = 0;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
        value = value * 10 + (*p_ - '0');
        // Testing after every digit keeps the 64-bit value far from overflow, however long the run
        // of digits. The limit is one above INT32_MAX so that 2147483648 gets through for the
        // negative case.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
        ++p_;
    }
    if (negative)
        value = -value;
    // The sign settles the borderline value: "-2147483648" is accepted as INT32_MIN, while
    // "2147483648" is refused here. On any failure out keeps its old value, though the cursor may
    // have moved.
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    out = int32_t(value);
    return true;
}

bool CifCacheReader::count(uint32_t& out, size_t minBytes)
{
    int32_t n = 0;
    if (!integer(n) || n < 0 || uint32_t(n) > kMaxCount)
        return false;
    // The product is formed in 64 bits so that a large count cannot wrap and pass. For example, a
    // count of 1000 at 26 bytes each needs 26000 bytes left in the file; with fewer it is refused
    // before the caller allocates.
    if (minBytes > 0 && uint64_t(n) * minBytes > remaining())
        return false;
    out = uint32_t(n);
    return true;
}

// Reads "3 abc" by taking the 3, stepping over one blank and taking exactly three bytes. Because
// the length decides where the text ends, it may itself contain blanks and line breaks. The
// newline after it is left for the next integer() or atEnd() to skip.
bool CifCacheReader::text(CifString& out)
{
    int32_t n = 0;
    if (!integer(n))
        return false;
    // A zero or negative length means an empty text. No blank is required after it, so "0"
    // followed directly by a newline is complete.
    if (n <= 0) {
        out.clear();
        return true;
    }
    // The extra byte is the blank. Checking the size first also guarantees that there is a
    // character to look at, since n is at least 1 here.
    if (remaining() < size_t(n) + 1 || *p_ != ' ')
        return false;
    ++p_; // the blank between length and text
    // No text the library writes holds a NUL; one in a cache is damage.
    if (std::memchr(p_, 0, size_t(n)))
        return false;
    // A result other than n means that the text was not stored in full, and it counts as a failed
    // read.
    const bool ok = out.setText(p_, unsigned(n)) == unsigned(n);
    p_ += n;
    return ok;
}

// Moves the cursor past trailing white space as a side effect; whatever else remains makes the
// answer false.
bool CifCacheReader::atEnd()
{
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r'))
        ++p_;
    return p_ == end_;
}

// ---------------------------------------------------------------------------
// Values

void CifItemValue::writeCache(FILE* file) const
{
    // The flags go out as separate 0 or 1 numbers, so the file does not depend on the bit values
    // of the constants. The integer and real forms are not written, as readCache derives them from
    // the text.
    cifWriteNumbers(file, {(flags & kCifCaseSensitive) ? 1L : 0L, (flags & kCifTypeChecked) ? 1L : 0L,
                           (flags & kCifRangeChecked) ? 1L : 0L, (flags & kCifParentChecked) ? 1L : 0L,
                           long(int(valueKind)), long(int(elementCount)), long(int(status))});
    text.writeTo(file);
    // The element count alone tells the reader that a list record follows, so the test must be the
    // same in readCache. A missing list is written as a count of 0.
    if (elementCount >= 2) {
        const ReVarCifArray<CifItemValue>* list = elements();
        cifWriteNumbers(file, {long(list ? int(list->count) : 0)});
        if (list)
            for (const CifItemValue& element : *list)
                element.writeCache(file);
    }
}

// Reads one value and, for a list, its elements by recursion. Returns 1 on success and 0 at the
// first bad field, in which case the value is only partly filled.
int CifItemValue::readCache(CifCacheReader& in, int depth)
{
    clear();
    int32_t f[4];
    int32_t kind = 0;
    int32_t count = 0;
    int32_t state = 0;
    for (int32_t& x : f)
        if (!in.integer(x))
            return 0;
    if (!in.integer(kind) || !in.integer(count) || !in.integer(state) || count < 0 ||
        uint32_t(count) > CifCacheReader::kMaxCount)
        return 0;
    flags = (f[0] ? kCifCaseSensitive : 0u) | (f[1] ? kCifTypeChecked : 0u) | (f[2] ? kCifRangeChecked : 0u) |
            (f[3] ? kCifParentChecked : 0u);
    valueKind = kind;
    elementCount = uint32_t(count);
    status = state;
    if (!in.text(text))
        return 0;
    if (elementCount >= 2) {
        uint32_t n = 0;
        // The depth limit bounds the recursion that a damaged file could otherwise drive. With a
        // limit of 8, a value at depth 7 may still hold a list, but its elements at depth 8 must
        // be single values.
        if (depth >= CifCacheReader::kMaxListDepth || !in.count(n, kMinValueBytes))
            return 0;
        // With a count of 0 no list is created, so a missing list and an empty one both come back
        // as no list.
        if (n > 0) {
            // The list is attached to the value before it is filled, so an early return does not
            // leave it held by a local pointer alone.
            setElements(new ReVarCifArray<CifItemValue>);
            ReVarCifArray<CifItemValue>& list = *elements();
            if (!reserveFor(list, n))
                return 0;
            for (uint32_t i = 0; i < n; ++i)
                if (!appendDefault(list)->readCache(in, depth + 1))
                    return 0;
        }
        return 1;
    }
    if (valueKind == kCifInteger)
        integerValue = std::atoi(text.data);
    else if (valueKind == kCifReal)
        realValue = std::atof(text.data);
    return 1;
}

// ---------------------------------------------------------------------------
// Definitions

void CifNameAttribute::writeCache(FILE* file) const
{
    name.writeTo(file);
    primitiveCode.writeTo(file);
    typeCode.writeTo(file);
    // The last two numbers announce whether a default value and an alias list follow; readCache
    // relies on them to know which records to expect.
    cifWriteNumbers(file, {caseSensitive() ? 1L : 0L, long(int(valueKind)), long(int(elementCount)),
                           long(int(dimension)), long(int(structureIndex)), long(int(columnwise)), long(int(typeRow)),
                           long(fileOffset), defaultValue ? 1L : 0L, aliases ? 1L : 0L});
    if (defaultValue)
        defaultValue->writeCache(file);
    // An alias list that exists but is empty is written as a count of 0 and read back as an empty
    // list, distinct from a missing one.
    if (aliases) {
        cifWriteNumbers(file, {long(int(aliases->count))});
        for (const CifAlias& alias : *aliases) {
            alias.aliasName.writeTo(file);
            alias.dictionary.writeTo(file);
            alias.version.writeTo(file);
        }
    }
}

int CifNameAttribute::readCache(CifCacheReader& in)
{
    // Both owned objects are released and nulled before reading, so a failure further down leaves
    // no dangling pointers. The other fields are simply overwritten.
    delete defaultValue;
    defaultValue = nullptr;
    delete aliases;
    aliases = nullptr;
    int32_t caseFlag = 0;
    int32_t hasDefault = 0;
    int32_t hasAliases = 0;
    if (!in.text(name) || !in.text(primitiveCode) || !in.text(typeCode) || !in.integer(caseFlag) ||
        !in.integer(valueKind) || !in.integer(elementCount) || !in.integer(dimension) ||
        !in.integer(structureIndex) || !in.integer(columnwise) || !in.integer(typeRow) || !in.integer(fileOffset) ||
        !in.integer(hasDefault) || !in.integer(hasAliases))
        return 0;
    setCaseSensitive(caseFlag != 0);
    if (hasDefault) {
        defaultValue = new CifItemValue;
        if (!defaultValue->readCache(in))
            return 0;
    }
    if (hasAliases) {
        aliases = new ReVarCifArray<CifAlias>;
        uint32_t n = 0;
        // An alias is three texts, hence at least 3 * 2 = 6 bytes; a count of 10 needs 60 bytes
        // left.
        if (!in.count(n, 3 * kMinTextBytes) || !reserveFor(*aliases, n))
            return 0;
        for (uint32_t i = 0; i < n; ++i) {
            CifAlias* alias = appendDefault(*aliases);
            if (!in.text(alias->aliasName) || !in.text(alias->dictionary) || !in.text(alias->version))
                return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Items and categories

void CifDataItem::writeCache(FILE* file) const
{
    definition.writeCache(file);
    keyword.writeTo(file);
    cifWriteNumbers(file, {writtenName ? 1L : 0L});
    if (writtenName) {
        writtenName->aliasName.writeTo(file);
        writtenName->dictionary.writeTo(file);
        writtenName->version.writeTo(file);
    }
    // The number of stored values goes before the row at which they start, and the values
    // themselves follow both.
    cifWriteNumbers(file, {long(int(values.count)), long(int(firstRow))});
    for (const CifItemValue& value : values)
        value.writeCache(file);
    writeLinks(file, parents);
    writeLinks(file, children);
    writeLinks(file, dependents);
    cifWriteNumbers(file, {long(int(relatedItems.count))});
    for (const CifRelatedItem& related : relatedItems) {
        cifWriteNumbers(file, {long(int(related.category)), long(int(related.item))});
        related.name.writeTo(file);
        related.functionCode.writeTo(file);
    }
}

// Reads the fields in exactly the order of writeCache. The format has no field names, so a swapped
// read would take one field's number for another's.
int CifDataItem::readCache(CifCacheReader& in)
{
    clear();
    int32_t hasWrittenName = 0;
    if (!definition.readCache(in) || !in.text(keyword) || !in.integer(hasWrittenName))
        return 0;
    if (hasWrittenName) {
        writtenName = new CifAlias;
        if (!in.text(writtenName->aliasName) || !in.text(writtenName->dictionary) || !in.text(writtenName->version))
            return 0;
    }
    uint32_t n = 0;
    int32_t first = 0;
    // The first row is not a count of records in the file, so it cannot be measured against the
    // remaining bytes; only its range is checked here. CifCategory::readCache compares the
    // resulting row count with the stored values.
    if (!in.count(n, kMinValueBytes) || !in.integer(first) || first < 0 ||
        uint32_t(first) > CifCacheReader::kMaxCount || !reserveFor(values, n))
        return 0;
    firstRow = uint32_t(first);
    for (uint32_t i = 0; i < n; ++i)
        if (!appendDefault(values)->readCache(in))
            return 0;
    if (!readLinks(in, parents) || !readLinks(in, children) || !readLinks(in, dependents))
        return 0;
    // A related item also carries a function code, so the link size is a lower bound for it, which
    // is all that count() needs.
    if (!in.count(n, kMinLinkBytes) || !reserveFor(relatedItems, n))
        return 0;
    for (uint32_t i = 0; i < n; ++i) {
        CifRelatedItem* related = appendDefault(relatedItems);
        if (!in.integer(related->category) || !in.integer(related->item) || !in.text(related->name) ||
            !in.text(related->functionCode))
            return 0;
    }
    return 1;
}

void CifCategory::writeCache(FILE* file) const
{
    cifWriteNumbers(file, {long(int(index))}, "");
    name.writeTo(file);
    cifWriteNumbers(file, {long(int(keyNames.count))});
    for (const CifString& key : keyNames) {
        // Follows the layout that readTexts takes back through CifCacheReader::text: the length, a
        // blank, then the raw bytes.
        cifWriteNumbers(file, {long(int(key.length))}, " ");
        std::fwrite(key.data, 1, key.length, file);
        std::fputc('\n', file);
    }
    cifWriteNumbers(file, {long(int(items.count))});
    for (const CifDataItem& item : items)
        item.writeCache(file);
}

int CifCategory::readCache(CifCacheReader& in)
{
    clear();
    if (!in.integer(index) || !in.text(name) || !readTexts(in, keyNames))
        return 0;
    uint32_t n = 0;
    if (!in.count(n, kMinItemBytes) || !reserveFor(items, n))
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!appendDefault(items)->readCache(in))
            return 0;
    // Every row holds a value in some column: rows beyond the values
    // stored are damage (and would be filled with "?" on demand).
    uint64_t stored = 0;
    // The sum is 64 bits wide because seventeen counts at the limit of 268435455 would already
    // wrap 32 bits. Items with 3 and 2 values allow up to 5 rows; a claim of 6 is refused.
    for (const CifDataItem& item : items)
        stored += item.values.count;
    return rowCount() <= stored ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Blocks

void CifDataBlock::writeCache(FILE* file) const
{
    dictionaryName.writeTo(file);
    dictionaryVersion.writeTo(file);
    name.writeTo(file);
    fileName.writeTo(file);
    cifWriteNumbers(file, {long(fileOffset)});
    cifWriteNumbers(file, {long(int(nameAttributes.count))});
    for (const CifNameAttribute& definition : nameAttributes)
        definition.writeCache(file);
    cifWriteNumbers(file, {long(int(categories.count))});
    for (const CifCategory& category : categories)
        category.writeCache(file);
    // Errors and warnings are stored with the block, so a block loaded from the cache reports the
    // same messages as the one that was written.
    writeTexts(file, errors);
    writeTexts(file, warnings);
    cifWriteNumbers(file, {long(int(repeatedItems.size()))});
    for (const CifRepeatedItem& repeat : repeatedItems) {
        cifWriteNumbers(file, {long(repeat.line), long(repeat.firstLine), repeat.plain ? 1L : 0L});
        for (const std::string* text : {&repeat.name, &repeat.itemName, &repeat.firstName, &repeat.firstValue}) {
            // The std::string fields pass through a temporary CifString so that they get the same
            // record format that CifCacheReader::text reads.
            CifString record;
            record.setText(text->data(), unsigned(text->size()));
            record.writeTo(file);
        }
    }
}

namespace {

// Links must name an item of the block (or -1 while unresolved).
bool linkInRange(const CifDataBlock& block, const CifCategoryIndex& link)
{
    // A link without a category may keep an item number: (-1, 7) passes and (-1, -3) does not.
    // With 3 categories, (2, -1) passes and (3, 0) is refused; for (2, 4), category 2 must hold at
    // least 5 items.
    if (link.category == -1)
        return link.item == -1 || link.item >= 0;
    if (link.category < 0 || uint32_t(link.category) >= block.categories.count)
        return false;
    return link.item == -1 ||
           (link.item >= 0 && uint32_t(link.item) < block.categories.data[link.category].items.count);
}

// Checks the four link lists of every item, as the numbers in them serve as array positions in the
// block.
bool linksInRange(const CifDataBlock& block)
{
    for (const CifCategory& category : block.categories)
        for (const CifDataItem& item : category.items) {
            for (const CifCategoryIndex& link : item.parents)
                if (!linkInRange(block, link))
                    return false;
            for (const CifCategoryIndex& link : item.children)
                if (!linkInRange(block, link))
                    return false;
            for (const CifCategoryIndex& link : item.dependents)
                if (!linkInRange(block, link))
                    return false;
            for (const CifRelatedItem& link : item.relatedItems)
                if (!linkInRange(block, link))
                    return false;
        }
    return true;
}

} // namespace

// Rebuilds a block in the order of writeCache. On a result of 0 the block holds whatever was read
// before the damage, so callers must not use it as a loaded block.
int CifDataBlock::readCache(CifCacheReader& in)
{
    clear();
    int32_t offset = 0;
    if (!in.text(dictionaryName) || !in.text(dictionaryVersion) || !in.text(name) || !in.text(fileName) ||
        !in.integer(offset))
        return 0;
    fileOffset = offset;
    uint32_t n = 0;
    if (!in.count(n, kMinDefinitionBytes) || !reserveFor(nameAttributes, n))
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!appendDefault(nameAttributes)->readCache(in))
            return 0;
    if (!in.count(n, kMinCategoryBytes) || !reserveFor(categories, n))
        return 0;
    for (uint32_t i = 0; i < n; ++i)
        if (!appendDefault(categories)->readCache(in))
            return 0;
    if (!readTexts(in, errors) || !readTexts(in, warnings))
        return 0;
    // Three numbers and four empty texts take 3 * 2 + 4 * 2 = 14 bytes, which bounds the count
    // before the vector is resized.
    if (!in.count(n, 3 * 2 + 4 * kMinTextBytes))
        return 0;
    repeatedItems.resize(n);
    for (CifRepeatedItem& repeat : repeatedItems) {
        int32_t plain = 0;
        CifString texts[4];
        if (!in.integer(repeat.line) || !in.integer(repeat.firstLine) || !in.integer(plain))
            return 0;
        for (CifString& text : texts)
            if (!in.text(text))
                return 0;
        repeat.plain = plain != 0;
        // The fallback keeps a null pointer out of std::string::assign when the text has no
        // storage.
        repeat.name.assign(texts[0].data ? texts[0].data : "", texts[0].length);
        repeat.itemName.assign(texts[1].data ? texts[1].data : "", texts[1].length);
        repeat.firstName.assign(texts[2].data ? texts[2].data : "", texts[2].length);
        repeat.firstValue.assign(texts[3].data ? texts[3].data : "", texts[3].length);
    }
    // This has to wait until all categories are read: an item in category 0 may link to category
    // 3, which is not there yet while the item is being read.
    if (!linksInRange(*this))
        return 0;
    // Both calls come last, when the definitions and categories are complete and the links have
    // passed their check.
    invalidateIndexes();
    buildTypeExpressions();
    return 1;
}
