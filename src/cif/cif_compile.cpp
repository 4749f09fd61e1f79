// Compilation of a data block against its dictionary at the end of its
// parse: dictionary name and version, the self-check of a dictionary, key
// names, duplicate rows and definitions.

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace cifdetail;

// A null dictionary means the block is its own dictionary. Only then are implicit items resolved
// and definitions applied to the block's items here; with a separate dictionary just the type
// expressions and definitions are built before the linking.
void CifDataBlock::compileDictionary(CifDataBlock* dictionary, int buildLinks)
{
    if (!dictionary)
        dictionary = this;
    CifCategory* dictionaryCategory = category(dictionary, "dictionary");
    const bool hasRows = dictionaryCategory && dictionaryCategory->rowCount() > 0;
    CifDataItem* title = hasRows ? item(dictionaryCategory, "title") : nullptr;
    // The title in row 0 names the dictionary. Without a dictionary row or a title, the name of
    // the dictionary block is used instead, with its spaces normalized.
    if (const CifItemValue* first = valueIn(title, 0)) {
        dictionaryName.copyText(&first->text);
    } else {
        dictionaryName.copyText(&dictionary->name);
        dictionaryName.normalizeSpaces();
    }
    CifDataItem* version = hasRows ? item(dictionaryCategory, "version") : nullptr;
    if (const CifItemValue* first = valueIn(version, 0)) {
        dictionaryVersion.copyText(&first->text);
        dictionaryVersion.normalizeSpaces();
    } else {
        dictionaryVersion.clear();
    }

    if (dictionary == this) {
        // Runs before the definitions are built because it renames and removes items of this same
        // block, which those definitions are then built from.
        resolveImplicitItems(dictionary);
        buildTypeExpressions();
        buildDefinitions();
        progress(this, "Getting item structure, item case-sensitive ");
        applyDictionaryToItems(dictionary, buildLinks);
    } else {
        buildTypeExpressions();
        buildDefinitions();
    }
    // buildLinks controls the links between items and the filling in of defaults, and above it
    // also turns on the value checks. The related items further down are linked either way.
    if (buildLinks) {
        progress(this, "Building parents and children list");
        linkParentsAndChildren(dictionary);
        progress(this, "Building item_dependent list");
        linkDependents(dictionary);
        replaceNullsWithDefaults(dictionary, 1);
    }
    progress(this, "Building item_related list");
    linkRelatedItems(dictionary);
}

// ---------------------------------------------------------------------------
// Self-check of the implicit items of a dictionary

void CifDataBlock::resolveImplicitItems(CifDataBlock* dictionary)
{
    if (!dictionary)
        dictionary = this;
    progress(this, "Item name, Id, block_id is being checked ");
    invalidateIndexes();
    // The datablock category does not carry datablock_id, which agrees with categoryKeyNames
    // adding that key to every category but this one.
    if (CifCategory* datablock = category(this, "datablock")) {
        for (unsigned i = 0; i < datablock->items.count; ++i)
            if (equalExact(datablock->items.data[i].keyword, "datablock_id")) {
                datablock->items.removeRange(i, 1);
                break;
            }
    }

    for (unsigned c = 0; c < categories.count; ++c) {
        CifCategory& cat = categories.data[c];
        // The index moves on only when an item stays. After a removal the next item stands at i,
        // and advancing would skip it.
        for (unsigned i = 0; i < cat.items.count;) {
            const CifString keyword(cat.items.data[i].keyword);
            if (!equalExact(keyword, "temp.category_id") && !equalExact(keyword, "temp.name")) {
                ++i;
                continue;
            }
            CifString target;
            // A placeholder that leads to no real item in this category is dropped.
            if (dictionary->resolveImplicitKeyword(cat.name, keyword.data, &target) != 0) {
                cat.items.removeRange(i, 1);
                continue;
            }
            CifString fullName;
            makeCifItemName(&fullName, cat.name.data, target.data);
            fullName.toLower();
            CifItemValue* code = nullptr;
            // Without a mandatory code the placeholder stays under its own name.
            if (dictionary->mandatoryCode(fullName, &code) != 0 || !code) {
                ++i;
                continue;
            }
            // The code points into the dictionary, which may be this very block, so its text is
            // copied before items are removed or renamed.
            const CifString codeText(code->text);
            if (equalNoCase(codeText, "no")) {
                cat.items.removeRange(i, 1);
                continue;
            }
            const int existing = cat.findItem(target.data);
            if (equalNoCase(codeText, "implicit")) {
                // With no real item present the placeholder becomes it: only name and definition
                // change, and the values it carries remain.
                if (existing < 0) {
                    CifDataItem& implicit = cat.items.data[i];
                    implicit.setName(cat.name.data, target.data, "");
                    dictionary->applyDefinition(&implicit);
                    // The lookups of the next round may go through cached indexes, which still
                    // reflect the item's old name.
                    invalidateIndexes();
                    ++i;
                    continue;
                }
                CifDataItem& named = cat.items.data[existing];
                CifDataItem& implicit = cat.items.data[i];
                // Where both items exist, only unknown values are filled from the placeholder: "?"
                // and "b" against "x" and "y" become "x" and "b". An inapplicable value is
                // reported and kept.
                for (unsigned r = named.firstRow; r < named.rowEnd(); ++r) {
                    const int s = named.valueAtRow(r)->status;
                    if (s == kCifUnknown && implicit.valueAtRow(r)) {
                        CifItemValue copy(*implicit.valueAtRow(r));
                        named.replaceValue(int(r), &copy, 0);
                    } else if (s == kCifInapplicable) {
                        std::string message;
                        message << "Value for implicit mandatory item '" << fullName << "' specified as n.a.";
                        addMessage(1, -1, message.c_str());
                    }
                }
                // Has to follow the loop, which reads its values from the placeholder.
                cat.items.removeRange(i, 1);
                // Names just filled in must be found by the lookups that follow.
                invalidateIndexes();
                continue;
            }
            if (equalNoCase(codeText, "yes")) {
                // For "yes" the placeholder's values are not taken over; missing values are only
                // reported, here with their row, and the placeholder goes in either case.
                if (existing < 0) {
                    std::string message;
                    message << "Value for mandatory item '" << fullName << "' is missing";
                    addMessage(1, -1, message.c_str());
                } else {
                    const CifDataItem& named = cat.items.data[existing];
                    for (unsigned r = named.firstRow; r < named.rowEnd(); ++r) {
                        const int s = named.valueAtRow(r)->status;
                        if (s == kCifPresent)
                            continue;
                        char row[32];
                        std::snprintf(row, sizeof row, "%u", r);
                        std::string message;
                        if (s == kCifInapplicable)
                            message << "Value for mandatory item '" << fullName << "' specified as an n.a. at row" << row;
                        else
                            message << "Value for mandatory item '" << fullName << "' is missing at row" << row;
                        addMessage(1, -1, message.c_str());
                    }
                }
                cat.items.removeRange(i, 1);
                continue;
            }
            std::string message;
            message << "Mandatory code '" << codeText << "' for item '" << fullName << "' is not recognized";
            addMessage(1, -1, message.c_str());
            // An unrecognized code ends the pass over this category with the item still in it; the
            // next category is then handled.
            break;
        }
    }
}

// Returns 0 and the keyword that a placeholder stands for in the category, or an error code with
// keyword left unchanged. Two cases are fixed, since those categories hold the parent items
// themselves; the others are read from item_linked. A null keyword just asks whether there is one.
int CifDataBlock::resolveImplicitKeyword(const CifString& categoryName, const char* implicitName, CifString* keyword)
{
    if (!implicitName)
        return kCifBadItem;
    if (equalExact(categoryName, "category") && std::strcmp(implicitName, "temp.category_id") == 0) {
        if (keyword)
            keyword->setText("id");
        return 0;
    }
    if (equalExact(categoryName, "item") && std::strcmp(implicitName, "temp.name") == 0) {
        if (keyword)
            keyword->setText("name");
        return 0;
    }
    CifCategory* linked = category(this, "item_linked");
    if (!linked)
        return kCifBadCategory;
    CifDataItem* parents = item(linked, "parent_name");
    CifDataItem* children = item(linked, "child_name");
    if (!parents || !children)
        return kCifBadItem;
    // The placeholder decides which parent to look for. With "_category.id" as parent and
    // "_item.category_id" as child, category "item" gets "category_id". The first matching row
    // wins.
    const char* parentName = std::strcmp(implicitName, "temp.category_id") == 0 ? "_category.id"
                             : std::strcmp(implicitName, "temp.name") == 0      ? "_item.name"
                                                                                : nullptr;
    if (!parentName)
        return kCifBadCategory;
    const unsigned rows = linked->rowCount();
    for (unsigned r = 0; r < rows; ++r) {
        const CifString* child = presentText(children, r);
        const CifString* parent = presentText(parents, r);
        if (!child || !parent || !equalNoCase(*parent, parentName))
            continue;
        const char* start = child->data[0] == '_' ? child->data + 1 : child->data;
        const char* point = std::strchr(start, '.');
        if (!point)
            continue;
        // Comparing lengths first keeps a mere prefix from matching: a child "_item_type.code" has
        // 9 characters before the point, so category "item" with 4 is passed over.
        const unsigned length = unsigned(point - start);
        if (length != categoryName.length || cifCompareNoCaseN(start, categoryName.data, length) != 0)
            continue;
        if (keyword)
            keyword->setText(point + 1);
        return 0;
    }
    return kCifBadCategory;
}

// Gives the first present mandatory code among the rows naming the item. The pointer returned
// leads into this block's item category, so it must not be kept across changes to that category.
int CifDataBlock::mandatoryCode(const CifString& itemName, CifItemValue** code)
{
    CifCategory* items = category(this, "item");
    CifDataItem* names = item(items, "name");
    CifDataItem* codes = item(items, "mandatory_code");
    if (!names || !codes)
        return kCifBadRow;
    // The row index comes from the cache, which is why code that changes item names or rows calls
    // invalidateIndexes before the next lookup.
    const std::vector<unsigned>* rows = CifBlockCache::rowIndex(this, names)->find(itemName);
    if (!rows)
        return kCifBadRow;
    // A row from the index is checked again for a present name that matches. A row without a
    // present code does not end the search, as a later one may have it.
    for (unsigned r : *rows) {
        const CifItemValue& name = *names->valueAtRow(r);
        if (name.status != kCifPresent || name.text.compareNoCase(itemName) != 0)
            continue;
        CifItemValue* value = valueIn(codes, r);
        if (value && value->status == kCifPresent) {
            if (code)
                *code = value;
            return 0;
        }
    }
    return kCifBadRow;
}

// ---------------------------------------------------------------------------
// Keys, duplicate rows and definitions of every item

namespace {

// The key names of a category read straight from category_key: the rows
// whose id equals the lower-case category name (as the equality query
// compares them) give their name less "_" + category + ".". Null when
// category_key is missing or too large to query; the list may be empty.
ReVarCifArray<CifString>* keyNamesFromCategoryKey(CifDataBlock* block, const CifString& categoryName)
{
    const int c = block->findCategoryExact("category_key");
    if (c < 0)
        return nullptr;
    const CifCategory& keys = block->categories.data[c];
    const unsigned rows = keys.rowCount();
    // The product is formed in 64 bits, because two 32-bit counts could wrap and slip under the
    // limit.
    if (uint64_t(rows) * keys.items.count > 50000000ull)
        return nullptr;
    // The caller owns the list and must delete it. It comes back empty when category_key lacks its
    // id or name item.
    auto* list = new ReVarCifArray<CifString>;
    const int idItem = keys.findItem("id");
    const int nameItem = keys.findItem("name");
    if (idItem < 0 || nameItem < 0)
        return list;
    const CifDataItem& ids = keys.items.data[idItem];
    const CifDataItem& names = keys.items.data[nameItem];
    // The constant compared with: the lower-case name as a text value.
    CifString lower;
    lower.copyText(&categoryName);
    lower.toLower();
    // The name is classed as a value would be: an empty one as unknown, a single "." as
    // inapplicable, anything else as present.
    const int wantedStatus =
        lower.length == 0 ? kCifUnknown : (lower.length == 1 && lower.data[0] == '.' ? kCifInapplicable : kCifPresent);
    const bool caseSensitive = ids.definition.caseSensitive();
    // Covers the leading "_", the category and the point. For "cell" it is 6, so "_cell.length_a"
    // leaves "length_a". The characters skipped are counted, not compared.
    const unsigned skip = categoryName.length + 2;
    for (unsigned r = 0; r < rows; ++r) {
        // A row an item lacks counts as an unknown text value.
        int idKind = kCifText;
        int idStatus = kCifUnknown;
        const CifString* idText = nullptr;
        if (const CifItemValue* idValue = ids.valueAtRow(r)) {
            const CifItemValue& v = *idValue;
            idKind = v.valueKind;
            idStatus = v.status;
            if (!v.elements() && idStatus == kCifPresent && idKind != kCifText && idKind != kCifInteger &&
                idKind != kCifReal)
                idStatus = kCifWrongKind;
            idText = &v.text;
        }
        if (idKind != kCifText)
            continue;
        const bool idNull = idStatus == kCifUnknown || idStatus == kCifInapplicable;
        const bool wantedNull = wantedStatus != kCifPresent;
        bool match;
        // Values that are unknown or inapplicable match by status alone; text is compared only
        // when both sides are present.
        if (idNull || wantedNull)
            match = idStatus == wantedStatus;
        else
            match = caseSensitive ? idText->compare(lower) == 0 : idText->compareNoCase(lower) == 0;
        if (!match || !names.valueAtRow(r))
            continue;
        const CifItemValue& name = *names.valueAtRow(r);
        if (name.status != kCifPresent || (!name.elements() && name.valueKind != kCifText &&
                                           name.valueKind != kCifInteger && name.valueKind != kCifReal))
            continue;
        // A name no longer than the part to skip gives an empty key instead of a read past its
        // end.
        CifString key(name.text.length > skip ? name.text.data + skip : "");
        list->append(key);
    }
    return list;
}

} // namespace

// The caller takes ownership of the list. Null comes back only for datablock without listed keys;
// other categories have at least datablock_id, which is added last.
ReVarCifArray<CifString>* CifDataBlock::categoryKeyNames(const CifString& categoryName)
{
    ReVarCifArray<CifString>* list = keyNamesFromCategoryKey(this, categoryName);
    if (list && list->count == 0) {
        delete list;
        list = nullptr;
    }
    if (!equalNoCase(categoryName, "datablock")) {
        if (!list)
            list = new ReVarCifArray<CifString>;
        list->append(CifString("datablock_id"));
    }
    return list;
}

// The steps depend on each other: key names come first because deleteDuplicateRows groups rows by
// them, then definitions are applied to the items that remain, and the value checks come last.
void CifDataBlock::applyDictionaryToItems(CifDataBlock* dictionary, int checkValues)
{
    if (!dictionary)
        dictionary = this;
    for (CifCategory& cat : categories) {
        std::unique_ptr<ReVarCifArray<CifString>> keys(dictionary->categoryKeyNames(cat.name));
        // The list is copied into the category and the original is freed with keys. When the
        // dictionary gives none, the category keeps the key names it had.
        if (keys)
            cat.keyNames = *keys;
    }
    deleteDuplicateRows();
    for (CifCategory& cat : categories)
        for (CifDataItem& dataItem : cat.items)
            dictionary->applyDefinition(&dataItem);
    if (!checkValues)
        return;
    // The checks change statuses and messages only, so an item's ancestors
    // stay the same over its values.
    for (unsigned c = 0; c < categories.count; ++c)
        for (unsigned i = 0; i < categories.data[c].items.count; ++i) {
            // The ancestors are found once per item and shared by the checks of all its values,
            // instead of being searched again for each value.
            CifKnownAncestors known;
            known.names = ancestorsForChecks(dictionary, int(c), int(i));
            for (unsigned r = 0; r < categories.data[c].items.data[i].values.count; ++r)
                checkValueWith(dictionary, &categories.data[c].items.data[i].values.data[r], int(c), int(i), -1,
                               &known);
        }
}

// Groups the rows by their key texts, fills gaps in the first row of each group from the later
// ones, then removes those. It needs keyNames to be set; a category without them, or with
// datablock_id as its only key found, is left alone.
void CifDataBlock::deleteDuplicateRows()
{
    progress(this, "Deleting duplicate rows ");
    invalidateIndexes();
    for (CifCategory& cat : categories) {
        if (cat.keyNames.count == 0)
            continue;
        // The items that carry a key name, and whether any of them is a real
        // key: every category carries the implicit datablock_id, and rows
        // that agree on it alone are not duplicates.
        std::vector<unsigned> keyItems;
        bool realKey = false;
        for (const CifString& key : cat.keyNames)
            for (unsigned i = 0; i < cat.items.count; ++i)
                if (cat.items.data[i].keyword.compare(key) == 0) {
                    keyItems.push_back(i);
                    if (!equalExact(key, "datablock_id"))
                        realKey = true;
                }
        if (!realKey)
            continue;
        const bool allKeys = cat.keyNames.count == cat.items.count;

        // Rows with equal key texts (ignoring case) form one group, merged
        // into its first row.
        const unsigned rows = cat.rowCount();
        std::unordered_map<std::string, unsigned> groupOf;
        std::vector<std::vector<unsigned>> groups; // in the order of their first rows
        for (unsigned r = 0; r < rows; ++r) {
            // Each key text is folded to one case and closed by a zero byte, so "ab" with "c" and
            // "a" with "bc" stay apart. A missing value adds only the zero byte and therefore
            // groups with an empty text.
            std::string key;
            for (unsigned i : keyItems) {
                const CifItemValue* v = valueIn(&cat.items.data[i], r);
                if (v)
                    key += folded(v->text);
                key += '\0';
            }
            // The number offered is that of the next group. It is used only if the key is new, and
            // a group is then added to match. Keys A, b, a, c give the groups {0, 2}, {1} and {3}.
            auto inserted = groupOf.emplace(key, unsigned(groups.size()));
            if (inserted.second)
                groups.emplace_back();
            groups[inserted.first->second].push_back(r);
        }
        bool any = false;
        std::vector<bool> removed(rows, false);
        for (const std::vector<unsigned>& group : groups) {
            const unsigned j = group.front();
            for (size_t m = 1; m < group.size(); ++m) {
                const unsigned k = group[m];
                any = true;
                // Rows are only marked here. Removing one now would renumber the rows that the
                // groups still refer to.
                removed[k] = true;
                for (CifDataItem& dataItem : cat.items) {
                    CifItemValue* vj = valueIn(&dataItem, j);
                    CifItemValue* vk = valueIn(&dataItem, k);
                    if (allKeys && vj && vk && !equalNoCase(dataItem.keyword, "datablock_id") &&
                        !equalNoCase(dataItem.keyword, "file_offset") && !equalNoCase(dataItem.keyword, "id") &&
                        vj->status == kCifPresent && vk->status == kCifPresent &&
                        vj->text.compareNoCase(vk->text) != 0) {
                        std::string message;
                        message << "Key item '" << dataItem.definition.name << "' has duplicated value '" << vk->text
                                << "'";
                        addMessage(1, -1, message.c_str());
                    }
                    // The first row keeps what it has and takes only what it lacks. The group is
                    // walked in row order, so a gap is filled by the earliest later row with a
                    // present value.
                    if (vj && vk && vj->status != kCifPresent && vk->status == kCifPresent) {
                        CifItemValue copy(*vk);
                        *vj = copy;
                    }
                }
            }
        }
        if (!any)
            continue;
        // Remove the merged rows, from the last one down.
        for (unsigned k = rows; k-- > 0;)
            if (removed[k])
                cat.removeRow(k);
    }
}
