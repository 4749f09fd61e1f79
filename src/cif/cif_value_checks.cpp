// Checks of single values against a dictionary: type expression,
// enumeration, range and parent values.

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace cifdetail;

namespace {

// The order of the tests matters: a negative index is refused before its cast to unsigned, and the
// category is proved in range before it is used to reach its items.
bool validIndexes(const CifDataBlock* block, int category, int item)
{
    return category >= 0 && unsigned(category) < block->categories.count && item >= 0 &&
           unsigned(item) < block->categories.data[category].items.count;
}

// Whether a row named rowName applies to the item: its own name compares
// exactly, the names of its ancestors ignoring case.
bool rowBelongsTo(const CifString& rowName, const CifString& fullName, const ReVarCifArray<CifString>* ancestors)
{
    if (rowName.compare(fullName) == 0)
        return true;
    // A null list means the item has no ancestors to try, so only its own name can claim the row.
    if (ancestors)
        for (const CifString& ancestor : *ancestors)
            if (rowName.compareNoCase(ancestor) == 0)
                return true;
    return false;
}

// Both letters are folded to upper case before they are compared. Texts of different length part
// at the shorter one's NUL, which equals no other character, so the loop cannot run past either
// end.
bool equalTextNoCaseUpper(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (cifToUpper(*a) != cifToUpper(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

} // namespace

// Gives the regex_t for a row of typeExpressions, compiled on first use and kept in the block's
// cache. Null means either a row out of range or an expression that regcomp refused. The cache
// keeps ownership, and the pointer is good only until the row's expression changes and a later
// call replaces the entry.
const void* CifDataBlock::compiledTypeExpression(int row)
{
    if (row < 0 || unsigned(row) >= typeExpressions.count)
        return nullptr;
    CifBlockCache::of(this);
    if (cache->expressions.size() <= size_t(row))
        cache->expressions.resize(size_t(row) + 1, nullptr);
    // A reference to the slot itself, so the assignments below update the cache. It is taken after
    // the resize, which may move the slots.
    CifCompiledExpression*& entry = cache->expressions[size_t(row)];
    const CifString& expression = typeExpressions.data[row];
    // The entry holds a copy of the expression that shares its characters, and a shared
    // representation is copied before a change. Equal data pointers therefore mean unchanged text,
    // and the character comparison runs only when the pointers differ.
    if (entry && entry->expression.data != expression.data && entry->expression.compare(expression) != 0) {
        // Only a regex that regcomp accepted may be given to regfree.
        if (entry->compiled)
            regfree(&entry->regex);
        delete entry;
        entry = nullptr;
    }
    if (!entry) {
        entry = new CifCompiledExpression;
        entry->expression = expression;
        // A failed compilation is stored too, so a bad expression is not compiled again for each
        // value that uses it.
        entry->compiled = regcomp(&entry->regex, expression.data, REG_EXTENDED) == 0;
        if (entry->compiled)
            entry->prepareSimple();
    }
    return entry->compiled ? &entry->regex : nullptr;
}

// Returns 1 when the value passes, 0 when it does not match, and kCifBadCategory or kCifBadItem
// for indexes outside the block. The whole value has to match the expression that the item's
// typeRow selects in the dictionary. A missing dictionary or value passes, since there is nothing
// to check.
int checkValueType(CifDataBlock* block, CifDataBlock* dictionary, CifItemValue* value, int category, int item,
                   int line)
{
    if (!block || category < 0 || unsigned(category) >= block->categories.count)
        return kCifBadCategory;
    if (item < 0 || unsigned(item) >= block->categories.data[category].items.count)
        return kCifBadItem;
    if (!dictionary || !value)
        return 1;
    const CifDataItem& dataItem = block->categories.data[category].items.data[item];
    const int row = dataItem.definition.typeRow;
    // An item whose type has no row in the dictionary is reported, but the value still passes with
    // 1: without an expression it cannot be called a mismatch.
    if (row < 0 || unsigned(row) >= dictionary->typeExpressions.count) {
        // Reported once per value, so the sentence is put together on the
        // stack when it fits.
        const CifString& name = dataItem.definition.name;
        const CifString* alias = dataItem.writtenName && dataItem.writtenName->aliasName.length > 0
                                     ? &dataItem.writtenName->aliasName
                                     : nullptr;
        const char head[] = "item_type.code  for item '";
        const char middle[] = "' aliasname '";
        const char tail[] = "' is not recognized";
        // Each sizeof counts its literal's NUL, so the sum exceeds the text by at least two bytes
        // beyond the terminator. The middle part is counted even without an alias, which only
        // makes the estimate larger.
        const size_t needed = sizeof head + name.length + sizeof middle + (alias ? alias->length : 0) + sizeof tail;
        char local[512];
        std::string spill;
        char* out = local;
        if (needed > sizeof local) {
            spill.resize(needed);
            out = spill.data();
        }
        size_t at = 0;
        // Copies without a bounds check; it relies on needed covering every part put below.
        auto put = [&](const char* text, size_t n) {
            std::memcpy(out + at, text, n);
            at += n;
        };
        put(head, sizeof head - 1);
        put(name.data, name.length);
        if (alias) {
            put(middle, sizeof middle - 1);
            put(alias->data, alias->length);
        }
        put(tail, sizeof tail - 1);
        out[at] = 0;
        block->addMessage(1, line, out);
        return 1;
    }
    const auto* regex = static_cast<const regex_t*>(dictionary->compiledTypeExpression(row));
    if (!regex) {
        char text[160];
        std::snprintf(text, sizeof text, "Regular expression compilation error '' category item_type_list row %d",
                      row);
        // This message goes to the dictionary, which holds the expression, and not to the block
        // being checked. The 0 makes checkValueWith mark the value as a type mismatch.
        dictionary->addMessage(1, line, text);
        return 0;
    }
    long matched = 0;
    const int result = CifBlockCache::matchTypeExpression(dictionary, row, regex, value->text, &matched);
    int number = result;
    unsigned at = 1;
    if (result == 0) {
        // A match that stops short of the value's end is a mismatch. For the value "12a" with 2
        // characters matched, number and at both become 2 and the message ends in " 2 'a'",
        // showing the first character left over.
        if (matched == long(value->text.length))
            return 1;
        number = int(matched);
        at = unsigned(matched);
    }
    std::string message;
    message << "Value '" << value->text << "' of item '" << dataItem.definition.name
            << "' does not match regular expression " << dictionary->typeExpressions.data[row];
    char tail[48];
    std::snprintf(tail, sizeof tail, " %d '", number);
    message << tail;
    // The character is quoted only if the value reaches that far; otherwise the quotes stay empty.
    if (at < value->text.length)
        message.append(value->text.data + at, 1);
    message << "'";
    block->addMessage(1, line, message.c_str());
    return 0;
}

int CifDataBlock::checkValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int line)
{
    return checkValueWith(dictionary, value, category, item, line, nullptr);
}

// Looks up the ancestor names that checkValueWith would otherwise fetch for itself, so they can be
// handed to it through CifKnownAncestors for several values of one item. A null dictionary stands
// for the block itself, as it does there, so both consult the same one.
const ReVarCifArray<CifString>* CifDataBlock::ancestorsForChecks(CifDataBlock* dictionary, int category, int item)
{
    if (!dictionary)
        dictionary = this;
    if (!validIndexes(this, category, item))
        return nullptr;
    return CifBlockCache::ancestorNames(dictionary, categories.data[category].items.data[item].definition.name);
}

// Runs the type, parent and then enumeration or range checks, stopping at the first that does not
// return 1. A failure with 0 also records its reason in the value's status and clears the matching
// "checked" flag; other codes are passed on with the value left as it was. A null, unknown or
// inapplicable value passes at once.
int CifDataBlock::checkValueWith(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int line,
                                 const CifKnownAncestors* known)
{
    if (!value)
        return 1;
    if (value->status == kCifUnknown || value->status == kCifInapplicable)
        return 1;
    if (!dictionary)
        dictionary = this;
    // A block acting as its own dictionary skips the type check unless line is -1. That same line
    // value also switches on the parent check below.
    if (line == -1 || dictionary != this) {
        const int r = checkValueType(this, dictionary, value, category, item, line);
        if (r == 0) {
            value->flags &= ~kCifTypeChecked;
            value->status = kCifTypeMismatch;
            return 0;
        }
        if (r != 1)
            return r;
    }
    if (line == -1) {
        const int r = checkParents(value, category, item);
        if (r == kCifNoParent) {
            value->flags &= ~kCifParentChecked;
            value->status = kCifNoParent;
            return 0;
        }
        // This includes kCifMissingInParent: a value found in some parents but not in others
        // returns here, before its enumeration or range is looked at.
        if (r != 1)
            return r;
    }
    // Needed for the path on which neither check above ran, as those test the indexes themselves.
    // Here a bad item also gives kCifBadCategory.
    if (!validIndexes(this, category, item))
        return kCifBadCategory;
    const CifDataItem& dataItem = categories.data[category].items.data[item];
    // Whether known is given decides, not whether its names are: a known with null names means "no
    // ancestors" and causes no lookup.
    const ReVarCifArray<CifString>* ancestors =
        known ? known->names : CifBlockCache::ancestorNames(dictionary, dataItem.definition.name);
    int result;
    if (dataItem.definition.valueKind == kCifText) {
        result = checkEnumeration(dictionary, ancestors, value, category, item, line);
        if (result == 0)
            value->status = kCifNotEnumerated;
    } else {
        // The item's definition chose the range check, but the value's own kind tells which of its
        // number fields is filled.
        const double number = value->valueKind == kCifInteger ? double(value->integerValue) : value->realValue;
        result = checkRange(dictionary, ancestors, number, category, item, line);
        if (result == 0)
            value->status = kCifOutOfRange;
    }
    if (result == 0)
        value->flags &= ~kCifRangeChecked;
    return result;
}

// Returns 1 when the value equals a listed one or the item has no list, and 0 with a message when
// it is in none of the item's rows. Invalid indexes or a null value give 0 without a message.
int CifDataBlock::checkEnumeration(CifDataBlock* dictionary, const ReVarCifArray<CifString>* ancestors,
                                   CifItemValue* value, int category, int item, int line)
{
    if (!validIndexes(this, category, item) || !value)
        return 0;
    if (!dictionary)
        return 1;
    CifDataItem* names = CifBlockCache::lookup(dictionary, kLookupEnumerationName, "item_enumeration", "name");
    CifDataItem* values = CifBlockCache::lookup(dictionary, kLookupEnumerationValue, "item_enumeration", "value");
    // Without named rows no row belongs to the item: the value passes (as
    // it does when the category holds no rows at all).
    if (!names || !values || names->values.count == 0)
        return 1;
    const CifDataItem& dataItem = categories.data[category].items.data[item];
    // The value with its spaces normalised, made when the first enumeration
    // row of the item turns up (most items have none).
    CifString simplified;
    bool simplifiedMade = false;
    const bool caseSensitive = dataItem.definition.caseSensitive();

    // Only the rows named by the item or an ancestor matter, and whether one
    // of them matches does not depend on the order they are visited in. The
    // rows that belong to the item are kept for the next values of the item.
    const std::vector<unsigned>& belonging =
        CifBlockCache::enumerationRows(dictionary, names, dataItem.definition.name, ancestors);
    const bool hasEnumeration = !belonging.empty();
    for (const unsigned r : belonging) {
        if (!simplifiedMade) {
            // The spaces are normalised in a copy, so the value keeps its text as written, and the
            // message below quotes that text.
            simplified.copyText(&value->text);
            simplified.normalizeSpaces();
            simplifiedMade = true;
        }
        // A row without a value cannot match, but it still counts as part of the item's
        // enumeration, so the value can fail because of it.
        const CifItemValue* rowValue = valueIn(values, r);
        if (!rowValue)
            continue;
        if (rowValue->text.compare(simplified) == 0 ||
            (!caseSensitive && rowValue->text.compareNoCase(simplified) == 0))
            return 1;
    }
    if (!hasEnumeration)
        return 1;
    std::string message;
    message << "Value '" << value->text << "' of item '" << dataItem.definition.name << "' is not in enumeration list";
    addMessage(1, line, message.c_str());
    return 0;
}

// Returns 1 as soon as one row of the item or of an ancestor admits the number, so several rows
// together form a union of ranges. It returns 0 with a message only when rows belong to the item
// and none admits the number.
int CifDataBlock::checkRange(CifDataBlock* dictionary, const ReVarCifArray<CifString>* ancestors, double number,
                             int category, int item, int line)
{
    if (!validIndexes(this, category, item))
        return 0;
    if (!dictionary)
        return 1;
    CifCategory* range = nullptr;
    CifDataItem* names = CifBlockCache::lookup(dictionary, kLookupRangeName, "item_range", "name", &range);
    CifDataItem* maxima = CifBlockCache::lookup(dictionary, kLookupRangeMaximum, "item_range", "maximum");
    CifDataItem* minima = CifBlockCache::lookup(dictionary, kLookupRangeMinimum, "item_range", "minimum");
    if (!names || !maxima || !minima || range->rowCount() == 0)
        return 1;
    const CifDataItem& dataItem = categories.data[category].items.data[item];

    const CifRowIndex* index = CifBlockCache::rowIndex(dictionary, names);
    bool hasRange = false;
    // Tests the rows the index gives for one name; a null list admits nothing. Each row's name is
    // checked again with rowBelongsTo, which wants the item's own name to match exactly. The
    // lambda also sets hasRange, which outlives the call and separates "no range given" from
    // "outside every range".
    auto admitted = [&](const std::vector<unsigned>* rows) {
        for (size_t k = 0; rows && k < rows->size(); ++k) {
            const unsigned r = (*rows)[k];
            const CifItemValue* rowName = valueIn(names, r);
            if (!rowName || !rowBelongsTo(rowName->text, dataItem.definition.name, ancestors))
                continue;
            hasRange = true;
            const CifItemValue* maxValue = valueIn(maxima, r);
            const CifItemValue* minValue = valueIn(minima, r);
            const bool hasMax = maxValue && maxValue->status == kCifPresent;
            const bool hasMin = minValue && minValue->status == kCifPresent;
            const double maximum = hasMax ? std::atof(maxValue->text.data) : 1999999999.0;
            const double minimum = hasMin ? std::atof(minValue->text.data) : -1999999999.0;
            // Both bounds are exclusive unless they are equal.
            bool inside;
            // A row with minimum 0 and maximum 10 admits 5 but neither 0 nor 10. A second row with
            // both bounds 0 admits exactly 0, and the two rows together then accept 0 and
            // everything up to, but not including, 10.
            if (!hasMax)
                inside = hasMin && number > minimum;
            else
                inside = (hasMin && minimum == maximum && number == minimum) ||
                         (number < maximum && (!hasMin || number > minimum));
            if (inside)
                return true;
        }
        return false;
    };
    if (admitted(index->find(dataItem.definition.name)))
        return 1;
    if (ancestors)
        for (const CifString& ancestor : *ancestors)
            if (admitted(index->find(ancestor)))
                return 1;
    if (!hasRange)
        return 1;
    char text[400];
    // The largest double needs 309 digits, a point, 6 decimals and perhaps a sign, 317 characters
    // in all, so the buffer holds any number in this format.
    std::snprintf(text, sizeof text, "%lf", number);
    std::string message;
    message << "Value '" << text << "' of item '" << dataItem.definition.name << "' is out of item range";
    addMessage(1, line, message.c_str());
    return 0;
}

// One parent holding the value is enough to avoid kCifNoParent. The result is 1 when no parent
// lacks it, and kCifMissingInParent when some hold it and others do not. Each parent that lacks it
// gets a message of its own, and a value found nowhere gets one more.
int CifDataBlock::checkParents(CifItemValue* value, int category, int item)
{
    if (category < 0 || unsigned(category) >= categories.count)
        return kCifBadCategory;
    if (item < 0 || unsigned(item) >= categories.data[category].items.count)
        return kCifBadItem;
    const CifDataItem& dataItem = categories.data[category].items.data[item];
    const unsigned links = dataItem.parents.count;
    if (links == 0)
        return 1;
    bool found = false;
    bool lacked = false;
    for (unsigned p = 0; p < links; ++p) {
        const CifCategoryIndex& link = categories.data[category].items.data[item].parents.data[p];
        // A link with an index of -1 is passed over: it neither finds the value nor counts as
        // lacking it.
        if (link.category == -1 || link.item == -1)
            continue;
        if (containsValue(value, link.category, link.item)) {
            found = true;
            continue;
        }
        lacked = true;
        const CifDataItem* parent = itemAt(link.category, link.item);
        std::string message;
        // The parent's defined name is preferred; the name stored in the link serves when itemAt
        // finds no item.
        message << "Missing the parent item '" << (parent ? parent->definition.name.data : link.name.data)
                << "' of item '" << categories.data[category].items.data[item].definition.name << "' with value '"
                << (value ? value->text.data : "") << "'";
        addMessage(2, -1, message.c_str());
    }
    if (!found) {
        std::string message;
        message << "Value '" << (value ? value->text.data : "") << "' of item '"
                << categories.data[category].items.data[item].definition.name << "' does not exist in any parent item";
        addMessage(1, -1, message.c_str());
        return kCifNoParent;
    }
    return lacked ? kCifMissingInParent : 1;
}

// Scans the parent's values from the start until one equals the value. A null, unknown or
// inapplicable value counts as contained, as it names nothing to look for.
int CifDataBlock::containsValue(CifItemValue* value, int category, int item)
{
    if (!value || value->status == kCifUnknown || value->status == kCifInapplicable)
        return 1;
    const CifDataItem* parent = itemAt(category, item);
    if (!parent)
        return 0;
    // Past this test both sides have the same kind, so the switch below can compare the same field
    // of each. An integer is therefore never found in an item of reals, even if the numbers are
    // equal.
    if (parent->definition.valueKind != value->valueKind)
        return 0;
    // The parent's definition decides about letter case, not that of the item being checked.
    const bool exact = parent->definition.caseSensitive();
    for (const CifItemValue& candidate : parent->values) {
        if (candidate.status == kCifUnknown || candidate.status == kCifInapplicable || candidate.status >= 10050)
            continue;
        switch (value->valueKind) {
        case kCifInteger:
            if (candidate.integerValue == value->integerValue)
                return 1;
            break;
        case kCifReal:
            if (candidate.realValue == value->realValue)
                return 1;
            break;
        default:
            if (exact ? candidate.text.compare(value->text) == 0
                      : equalTextNoCaseUpper(candidate.text.data, value->text.data))
                return 1;
            break;
        }
    }
    return 0;
}
