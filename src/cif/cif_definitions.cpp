// The definition tables of a dictionary block: type expressions from
// item_type_list, and one definition per item with its type, structure,
// default and aliases.

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace cifdetail;

namespace {

// Upper limit of 1048576 for the tokens of one list value, used by applyItemStructure both to stop
// its multiplication and to cut the result.
const int kMaxElementCount = 1 << 20;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decodes "\n", "\t" and octal escapes of a construct; other backslashes stay.
CifString decodeConstruct(const CifString& construct)
{
    CifString text;
    text.copyText(&construct);
    if (text.length <= 1)
        return text;
    // Each escape shrinks to one character at i and the scan goes on behind it, so a backslash
    // that was itself decoded does not start another escape. The bound keeps i + 1 inside the
    // text, which leaves a backslash in last place as it is.
    for (unsigned i = 0; i + 1 < text.length; ++i) {
        if (text.data[i] != '\\')
            continue;
        const char next = text.data[i + 1];
        if (next == 'n') {
            text[i] = '\n';
            text.remove(i + 1, 1);
        } else if (next == 't') {
            text[i] = '\t';
            text.remove(i + 1, 1);
        } else if (isDigit(next)) {
            // The digits are read in base 8, and the whole run of digits is then removed: "\101"
            // becomes the single character 65, "A".
            const long code = std::strtol(text.data + i + 1, nullptr, 8);
            text[i] = char(code);
            unsigned end = i + 1;
            while (end < text.length && isDigit(text.data[end]))
                ++end;
            text.remove(i + 1, end - i - 1);
        }
    }
    return text;
}

bool keywordIsDatablockId(const CifString& name)
{
    // Accepts the bare keyword or a full name whose part after its first point is the keyword; the
    // case must match.
    if (std::strcmp(name.data, "datablock_id") == 0)
        return true;
    const char* point = std::strchr(name.data, '.');
    return point && std::strcmp(point + 1, "datablock_id") == 0;
}

// Whether text equals name or one of the names in list, ignoring case.
bool matchesNameOrAncestor(const CifString& text, const CifString& name, const ReVarCifArray<CifString>* list)
{
    if (text.compareNoCase(name) == 0)
        return true;
    if (list)
        for (const CifString& n : *list)
            if (text.compareNoCase(n) == 0)
                return true;
    return false;
}

// The first row of item whose text equals name or one of the ancestors.
int firstRowNamed(CifDataBlock* block, CifDataItem* item, const CifString& name,
                  const ReVarCifArray<CifString>* ancestors)
{
    const CifRowIndex* index = CifBlockCache::rowIndex(block, item);
    int best = -1;
    // The lowest row wins, whichever name it belongs to: with the item's own name first at row 9
    // and an ancestor's at row 4, the result is 4.
    auto consider = [&](const CifString& n) {
        const std::vector<unsigned>* rows = index->find(n);
        if (rows && !rows->empty() && (best < 0 || int(rows->front()) < best))
            best = int(rows->front());
    };
    consider(name);
    if (ancestors)
        for (const CifString& n : *ancestors)
            consider(n);
    // The index only proposes a row. Its text must still equal one of the names ignoring case, and
    // when it does not, no other row is tried.
    if (best >= 0 && !matchesNameOrAncestor(item->valueAtRow(unsigned(best))->text, name, ancestors))
        best = -1;
    return best;
}

} // namespace

void CifDataBlock::invalidateIndexes()
{
    CifBlockCache::dropIndexes(this);
}

// ---------------------------------------------------------------------------
// Type expressions

void CifDataBlock::buildTypeExpressions()
{
    progress(this, "Building item type list construct ");
    CifDataItem* constructs = item(category(this, "item_type_list"), "construct");
    if (!constructs)
        return;
    // Rows without a present construct add nothing, so a position in typeExpressions counts
    // present constructs and not rows of item_type_list.
    for (const CifItemValue& value : constructs->values)
        if (value.status == kCifPresent)
            typeExpressions.append(decodeConstruct(value.text));
}

// ---------------------------------------------------------------------------
// Ancestors and descendants

namespace {

// Names linked to start through item_linked, depth first: the parents (and
// their parents) for ancestors, the children for descendants. A name already
// collected is not followed again, so a cycle in the links ends the walk.
ReVarCifArray<CifString>* linkedNames(CifDataBlock* block, const CifString& start, bool ancestors)
{
    // These names get a fixed answer in both directions, before item_linked is looked at, so it is
    // given even by a block without that category.
    if (keywordIsDatablockId(start)) {
        auto* list = new ReVarCifArray<CifString>;
        CifString id;
        makeCifItemName(&id, "datablock", "id");
        list->append(id);
        return list;
    }
    CifCategory* linked = category(block, "item_linked");
    CifDataItem* parents = item(linked, "parent_name");
    CifDataItem* children = item(linked, "child_name");
    if (!parents || !children)
        return nullptr;
    // The walk searches one column for the current name and reads the next name from the other:
    // ancestors search child_name and read parent_name, descendants the reverse.
    CifDataItem* compared = ancestors ? children : parents;
    CifDataItem* other = ancestors ? parents : children;
    // The frames below hold pointers to row lists of this index, so neither it nor item_linked may
    // change while the walk runs.
    const CifRowIndex* index = CifBlockCache::rowIndex(block, compared);
    // Most names have no links at all.
    const std::vector<unsigned>* firstRows = index->find(start);
    if (!firstRows || firstRows->empty())
        return nullptr;

    // Made only when a first name is found, so the caller gets either null or a list with at least
    // one name, and has to delete it.
    ReVarCifArray<CifString>* result = nullptr;
    std::unordered_set<std::string> collected;
    // The start counts as collected, so links that lead back to it do not make an item its own
    // ancestor or descendant.
    collected.insert(folded(start));

    // One name on the current path, its rows in the searched column and the next of them to take,
    // so that the walk can resume there after a deeper name is finished.
    struct Frame
    {
        CifString name;
        const std::vector<unsigned>* rows;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({start, firstRows, 0});
    while (!stack.empty()) {
        // This reference holds only until the push at the end of the turn, which may move the
        // stack's storage; nothing reads it after that.
        Frame& frame = stack.back();
        if (!frame.rows || frame.next >= frame.rows->size()) {
            stack.pop_back();
            continue;
        }
        // The place moves on before any of the tests below, so a row that is skipped is not met
        // again by this frame.
        const unsigned r = (*frame.rows)[frame.next++];
        const CifItemValue& key = *compared->valueAtRow(r);
        if (key.status == kCifUnknown || key.status == kCifInapplicable)
            continue;
        // The stored value's own case flag decides whether the row counts, since finding it
        // through the index is not enough: a case-sensitive "_a.B" is no link of "_a.b".
        const bool equal =
            key.caseSensitive() ? key.text.compare(frame.name) == 0 : key.text.compareNoCase(frame.name) == 0;
        if (!equal)
            continue;
        const CifItemValue* linkedValue = valueIn(other, r);
        if (!linkedValue || linkedValue->status == kCifUnknown || linkedValue->status == kCifInapplicable)
            continue;
        const CifString name(linkedValue->text);
        if (!collected.insert(folded(name)).second)
            continue;
        if (!result)
            result = new ReVarCifArray<CifString>;
        result->append(name);
        // A name of this kind brings the datablock id name with it, unless that is collected
        // already, and its own links are not followed.
        if (keywordIsDatablockId(name)) {
            CifString id;
            makeCifItemName(&id, "datablock", "id");
            if (collected.insert(folded(id)).second)
                result->append(id);
            continue;
        }
        // The new frame is finished before the one below it goes on. If a has the parents b and d,
        // in that row order, and b has the parent c, the ancestors of a come out as b, c, d.
        stack.push_back({name, index->find(name), 0});
    }
    return result;
}

} // namespace

// The list belongs to the caller, and null means that the item has no ancestors; the apply
// functions below take either.
ReVarCifArray<CifString>* CifDataBlock::ancestorNames(const CifString& itemName)
{
    return linkedNames(this, itemName, true);
}

ReVarCifArray<CifString>* CifDataBlock::descendantNames(const CifString& itemName)
{
    return linkedNames(this, itemName, false);
}

// ---------------------------------------------------------------------------
// Parts of a definition

void CifDataBlock::applyItemType(const CifString& itemName, const ReVarCifArray<CifString>* ancestors,
                                 unsigned definition)
{
    // Definitions change in place: the index by name no longer holds.
    CifBlockCache::dropDefinitionIndex(this);
    if (definition >= nameAttributes.count)
        return;
    CifCategory* types = category(this, "item_type");
    CifDataItem* names = item(types, "name");
    CifDataItem* codes = item(types, "code");
    if (!names || !codes)
        return;
    // An item without a row of its own in item_type can take its type from an ancestor's row. With
    // no row for any of the names the definition stays as it was and no message is given.
    const int row = firstRowNamed(this, names, itemName, ancestors);
    if (row < 0)
        return;
    CifNameAttribute& def = nameAttributes.data[definition];
    const CifItemValue* code = valueIn(codes, unsigned(row));
    const CifString codeText = code ? code->text : CifString();
    if (!code || code->status != kCifPresent) {
        def.valueKind = kCifText;
    } else {
        // Set before the search of item_type_list, which compares its codes with this field.
        def.typeCode = code->text;
        if (equalNoCase(codeText, "int") || equalNoCase(codeText, "integer"))
            def.valueKind = kCifInteger;
        else if (equalNoCase(codeText, "real") || equalNoCase(codeText, "float") || equalNoCase(codeText, "double"))
            def.valueKind = kCifReal;
        else
            def.valueKind = kCifText;
        CifCategory* list = category(this, "item_type_list");
        CifDataItem* listCodes = item(list, "code");
        CifDataItem* primitives = item(list, "primitive_code");
        if (listCodes && primitives) {
            for (unsigned r = listCodes->firstRow; r < listCodes->rowEnd(); ++r) {
                const CifItemValue& c = *listCodes->valueAtRow(r);
                if (c.status != kCifPresent || c.text.compareNoCase(def.typeCode) != 0)
                    continue;
                // The row is kept even if it has no primitive code, but the search then goes on.
                // With matches at rows 2 and 5 and a primitive code only at 5, typeRow ends as 5;
                // with none at all it is the last match.
                def.typeRow = int(r);
                const CifItemValue* primitive = valueIn(primitives, r);
                if (primitive && primitive->status == kCifPresent) {
                    def.primitiveCode = primitive->text;
                    // Only the primitive code "uchar", in any case, makes values compare without
                    // regard to case; another present code makes them case-sensitive.
                    def.setCaseSensitive(!equalNoCase(primitive->text, "uchar"));
                    break;
                }
            }
        }
    }
    // Only a match in item_type_list sets typeRow here, so -1 means that the code is absent or not
    // listed. The kind chosen above stays in force after the error.
    if (def.typeRow == -1) {
        std::string message;
        message << "Value '" << codeText << "' of " << "item_type" << "." << "code" << " for item '" << itemName
                << "' is not recognized";
        addMessage(1, -1, message.c_str());
    }
}

void CifDataBlock::applyItemStructure(const CifString& itemName, const ReVarCifArray<CifString>* ancestors,
                                      unsigned definition)
{
    // Definitions change in place: the index by name no longer holds.
    CifBlockCache::dropDefinitionIndex(this);
    if (definition >= nameAttributes.count)
        return;
    CifCategory* structures = category(this, "item_structure");
    CifDataItem* names = item(structures, "name");
    if (!names)
        return;
    const int row = firstRowNamed(this, names, itemName, ancestors);
    if (row < 0)
        return;
    CifNameAttribute& def = nameAttributes.data[definition];
    const CifString* organization = presentText(item(structures, "organization"), unsigned(row));
    // Applied before the structure code is looked at, so it takes effect even when the code is
    // missing. A present value other than "columnwise" gives 0.
    if (organization)
        def.columnwise = equalNoCase(*organization, "columnwise") ? 1 : 0;
    const CifString* code = presentText(item(structures, "code"), unsigned(row));
    if (!code)
        return;
    CifCategory* list = category(this, "item_structure_list");
    CifDataItem* listCodes = item(list, "code");
    if (!listCodes)
        return;
    for (unsigned r = listCodes->firstRow; r < listCodes->rowEnd(); ++r) {
        if (listCodes->valueAtRow(r)->text.compareNoCase(*code) != 0)
            continue;
        // Dimension and index are each replaced only when present; otherwise the count below uses
        // what the definition already holds.
        if (const CifString* dimension = presentText(item(list, "dimension"), r))
            def.dimension = std::atoi(dimension->data);
        if (const CifString* index = presentText(item(list, "index"), r))
            def.structureIndex = std::atoi(index->data);
        // A list value needs at least one token, and a dictionary must not
        // make us expect an absurd number of them.
        long long count = 1;
        // The count is the dimension raised to the power of the index: 3 and 2 give 9, and an
        // index of 0 gives 1. With 1000 and 3 the product reaches 1000000, still under the limit,
        // then 1000000000, and is cut to 1048576.
        for (int k = 0; k < def.structureIndex && count <= kMaxElementCount; ++k)
            count *= def.dimension;
        if (count < 1)
            count = 1;
        if (count > kMaxElementCount)
            count = kMaxElementCount;
        def.elementCount = int(count);
        // The first row with the structure code settles the count; later rows with the same code
        // are not read.
        return;
    }
}

void CifDataBlock::applyItemDefault(const CifString& itemName, unsigned definition)
{
    // Definitions change in place: the index by name no longer holds.
    CifBlockCache::dropDefinitionIndex(this);
    if (definition >= nameAttributes.count)
        return;
    CifCategory* defaults = category(this, "item_default");
    CifDataItem* names = item(defaults, "name");
    CifDataItem* values = item(defaults, "value");
    if (!names || !values)
        return;
    // No ancestors are passed: a default counts only for the item that item_default names, unlike
    // type and structure.
    const int row = firstRowNamed(this, names, itemName, nullptr);
    if (row < 0)
        return;
    const CifItemValue* value = valueIn(values, unsigned(row));
    if (!value || value->status != kCifPresent)
        return;
    CifNameAttribute& def = nameAttributes.data[definition];
    // The definition owns its default, so the old one is freed before a copy of the category's
    // value takes its place.
    delete def.defaultValue;
    def.defaultValue = new CifItemValue(*value);
}

void CifDataBlock::applyItemAliases(const CifString& itemName, unsigned definition)
{
    // Definitions change in place: the index by name no longer holds.
    CifBlockCache::dropDefinitionIndex(this);
    if (definition >= nameAttributes.count)
        return;
    CifCategory* aliases = category(this, "item_aliases");
    CifDataItem* names = item(aliases, "name");
    CifDataItem* aliasNames = item(aliases, "alias_name");
    if (!names || !aliasNames)
        return;
    const std::vector<unsigned>* rows = CifBlockCache::rowIndex(this, names)->find(itemName);
    if (!rows)
        return;
    CifDataItem* dictionaries = item(aliases, "dictionary");
    CifDataItem* versions = item(aliases, "version");
    // Each matching row adds an alias, where the other parts of a definition take a single row. A
    // row without an alias name is passed over, while dictionary and version may be missing.
    for (unsigned r : *rows) {
        if (names->valueAtRow(r)->text.compareNoCase(itemName) != 0)
            continue;
        const CifString* aliasName = presentText(aliasNames, r);
        if (!aliasName)
            continue;
        CifAlias alias;
        alias.aliasName = *aliasName;
        if (const CifString* d = presentText(dictionaries, r))
            alias.dictionary = *d;
        if (const CifString* v = presentText(versions, r))
            alias.version = *v;
        CifNameAttribute& def = nameAttributes.data[definition];
        // The list is made with the first alias, so a definition for which none was found keeps
        // its null pointer.
        if (!def.aliases)
            def.aliases = new ReVarCifArray<CifAlias>;
        def.aliases->append(alias);
    }
}

// ---------------------------------------------------------------------------
// The definition table

namespace {

// The definition table while it is built: the definitions stay where they
// were appended, and a list of their indexes is kept in table order, so
// that an insertion moves indexes rather than whole definitions. Positions
// are found exactly as nameAttributeInsertPosition finds them in the table.
struct DefinitionOrder
{
    const ReVarCifArray<CifNameAttribute>& table;
    std::vector<unsigned> order;

    // Goes through table.data at each call, because an append may have moved the definitions since
    // the last one.
    const char* nameAt(int i) const { return table.data[order[size_t(i)]].name.data; }

    int insertPosition(const char* name) const
    {
        const int n = int(order.size());
        if (n == 0)
            return 0;
        // The place sought stays between low and high. With a, c, e in the table and d to insert,
        // the bounds go from 0 and 3 to 0 and 2, then 1 and 2, and the last comparison, with c,
        // gives 2.
        int low = 0;
        int high = n;
        while (high - low > 1) {
            const int mid = (low + high + 1) / 2;
            if (mid >= n) {
                high = mid;
                continue;
            }
            const int c = cifCompareNoCase(name, nameAt(mid));
            // A name that differs only in case gives the position of the one found, so the new
            // definition is put in front of it.
            if (c == 0)
                return mid;
            if (c < 0)
                high = mid;
            else
                low = mid;
        }
        return cifCompareNoCase(name, nameAt(low)) <= 0 ? low : high;
    }

    // The names held, as C texts (the definitions' names keep their
    // characters while the table is built).
    std::unordered_set<std::string_view> exact;

    // Whether the table holds a definition of exactly this name (compared
    // as C texts).
    bool hasExact(const CifString& name) const { return exact.count(std::string_view(name.data)) != 0; }

    // Appends a copy of definition to the table at its sorted place in the
    // order; the index where it is stored.
    unsigned insert(ReVarCifArray<CifNameAttribute>& storage, const CifNameAttribute& definition, int position)
    {
        storage.append(definition);
        // This is the place in storage and not in the sorted order. It stays valid through later
        // insertions, so the caller can go on filling the definition by it.
        const unsigned index = storage.count - 1;
        order.insert(order.begin() + position, index);
        // The view must refer to the stored copy's characters, since the definition passed in is a
        // temporary or is given another name for the next insertion.
        exact.insert(std::string_view(storage.data[index].name.data));
        return index;
    }

    // Puts the definitions into table order by moving their bytes.
    void arrange(ReVarCifArray<CifNameAttribute>& storage) const
    {
        const size_t n = order.size();
        if (n < 2)
            return;
        // The order names each stored definition once, so every pointer a definition owns ends up
        // in one place again and no copy or destructor runs. Afterwards the order no longer fits
        // the table, so nothing may be inserted any more.
        std::vector<unsigned char> moved(n * sizeof(CifNameAttribute));
        for (size_t i = 0; i < n; ++i)
            std::memcpy(moved.data() + i * sizeof(CifNameAttribute), static_cast<const void*>(&storage.data[order[i]]),
                        sizeof(CifNameAttribute));
        std::memcpy(static_cast<void*>(storage.data), moved.data(), moved.size());
    }
};

} // namespace

void CifDataBlock::buildDefinitions()
{
    progress(this, "Building item name attributes ");
    CifCategory* items = category(this, "item");
    CifDataItem* names = item(items, "name");
    if (!names)
        return;
    CifDataItem* offsets = item(items, "file_offset");
    CifBlockCache::dropDefinitionIndex(this);
    // Reached only when item has a name column; without one the definitions of an earlier build
    // remain.
    nameAttributes.removeAll();
    DefinitionOrder table{nameAttributes, {}, {}};
    for (unsigned r = names->firstRow; r < names->rowEnd(); ++r) {
        // The categories are not changed below, so the item stays in place.
        const CifItemValue& nameValue = *names->valueAtRow(r);
        if (nameValue.status != kCifPresent)
            continue;
        const CifString rowName(nameValue.text);
        // A name held already, from an earlier row or as a descendant of an earlier item, keeps
        // the definition it has.
        if (table.hasExact(rowName))
            continue;
        CifNameAttribute fresh;
        fresh.name.copyText(&rowName);
        fresh.name.toLower();
        // The offset column may hold integers or still be text, so the number is taken according
        // to the value's own kind.
        if (const CifItemValue* offset = valueIn(offsets, r))
            fresh.fileOffset = offset->valueKind == kCifInteger ? offset->integerValue : std::atoi(offset->text.data);
        // The index in nameAttributes, good until arrange() runs; the sorted place is only passed
        // in.
        const unsigned position = table.insert(nameAttributes, fresh, table.insertPosition(fresh.name.data));

        std::unique_ptr<ReVarCifArray<CifString>> ancestors(ancestorNames(rowName));
        applyItemType(rowName, ancestors.get(), position);
        applyItemStructure(rowName, ancestors.get(), position);
        applyItemDefault(rowName, position);
        applyItemAliases(rowName, position);
        ancestors.reset();

        std::unique_ptr<ReVarCifArray<CifString>> descendants(descendantNames(rowName));
        if (!descendants)
            continue;
        // A copy and not a reference, because the insertions below can move the storage of
        // nameAttributes. Descendants share the type and structure found for this item.
        CifNameAttribute pattern(nameAttributes.data[position]);
        // Default and aliases belong to one name alone, so the pattern drops them and each
        // descendant is given those of its own rows below.
        delete pattern.defaultValue;
        pattern.defaultValue = nullptr;
        delete pattern.aliases;
        pattern.aliases = nullptr;
        for (const CifString& descendant : *descendants) {
            if (table.hasExact(descendant))
                continue;
            pattern.name = descendant;
            const unsigned at = table.insert(nameAttributes, pattern, table.insertPosition(descendant.data));
            applyItemAliases(descendant, at);
            applyItemDefault(descendant, at);
        }
    }
    // Has to follow the last insertion, since it changes which index a definition has; the name
    // index is dropped after it for the same reason.
    table.arrange(nameAttributes);
    CifBlockCache::dropDefinitionIndex(this);
}

// ---------------------------------------------------------------------------
// Applying a definition to an item of any block

void CifDataBlock::applyDefinition(CifDataItem* target)
{
    if (!target)
        return;
    const int i = CifBlockCache::definitionOf(this, target->definition.name.data);
    if (i >= 0) {
        const CifNameAttribute& def = nameAttributes.data[i];
        // The whole definition is replaced, its name included. Values already stored keep their
        // kind and case flag, unlike in CifDataItem::copyDefinition.
        target->definition = def;
        // When the item was written under one of the aliases, its record also takes the dictionary
        // and version given for that alias; the first match decides.
        if (target->writtenName && def.aliases) {
            for (const CifAlias& alias : *def.aliases)
                if (alias.aliasName.compareNoCase(target->writtenName->aliasName) == 0) {
                    target->writtenName->dictionary = alias.dictionary;
                    target->writtenName->version = alias.version;
                    break;
                }
        }
        return;
    }
    // With no definition of its own, this keyword is taken as an integer and borrows the type row
    // of the first integer definition. If there is none, typeRow stays as it was.
    if (equalNoCase(target->keyword, "file_offset")) {
        target->definition.valueKind = kCifInteger;
        for (const CifNameAttribute& def : nameAttributes)
            if (def.valueKind == kCifInteger) {
                target->definition.typeRow = def.typeRow;
                break;
            }
        return;
    }
    // Three more keywords do without a definition and are given a type by code: an item with the
    // keyword "temp.name" gets the item_type_list row whose code is "name". Other undefined items
    // are left unchanged.
    const char* code = nullptr;
    if (equalNoCase(target->keyword, "datablock_id"))
        code = "code";
    else if (equalNoCase(target->keyword, "temp.category_id"))
        code = "idname";
    else if (equalNoCase(target->keyword, "temp.name"))
        code = "name";
    if (!code)
        return;
    target->definition.setCaseSensitive(false);
    target->definition.valueKind = kCifText;
    CifDataItem* codes = CifBlockCache::lookup(this, kLookupTypeListCode, "item_type_list", "code");
    if (!codes)
        return;
    // Kind and case flag are set already, so a dictionary that lacks the code still makes the item
    // case-insensitive text and only typeRow keeps its old value.
    const int row = CifBlockCache::firstRowEqualNoCase(this, codes, code);
    if (row >= 0)
        target->definition.typeRow = row;
}
