// Links between the items of a block (parents, children, dependents and
// related items, as the dictionary names them), parent-value checks,
// defaults for null values and standard uncertainties.

#include "cif/cif_block_cache.h"
#include "cif/cif_data_block.h"
#include "cif/cif_internal.h"

#include <memory>

using namespace cifdetail;

namespace {

// A link entry for name: the position of the item in the block, or -1, -1.
CifCategoryIndex linkEntry(const CifDataBlock* block, const CifString& name)
{
    CifCategoryIndex entry;
    // locateItem hands back a heap object or null, and the unique_ptr frees it on return.
    std::unique_ptr<CifCategoryIndex> located(block->locateItem(name.data));
    if (located) {
        entry.category = located->category;
        entry.item = located->item;
    }
    // The name is stored even when the block has no such item, so the link stays listed and can be
    // named; code that follows links has to test the position for -1 first.
    entry.name = name;
    return entry;
}

// Overwrites the entry of the same name (ignoring case), else appends.
void putEntry(ReVarCifArray<CifCategoryIndex>& list, const CifCategoryIndex& entry)
{
    // Linking an item again refreshes the position and spelling in place, so the list keeps one
    // entry per name and the order in which names first came.
    for (CifCategoryIndex& existing : list)
        if (existing.name.compareNoCase(entry.name) == 0) {
            existing.category = entry.category;
            existing.item = entry.item;
            existing.name = entry.name;
            return;
        }
    list.append(entry);
}

bool isNull(const CifItemValue* v)
{
    // A null pointer yields false, not true, so a caller that needs a value must test the pointer
    // as well, as linkItem does.
    return v && (v->status == kCifUnknown || v->status == kCifInapplicable);
}

} // namespace

void CifDataBlock::linkItem(CifDataBlock* dictionary, unsigned categoryIndex, unsigned itemIndex)
{
    if (!dictionary || categoryIndex >= categories.count || itemIndex >= categories.data[categoryIndex].items.count)
        return;
    CifCategory* linked = category(dictionary, "item_linked");
    CifDataItem* parents = item(linked, "parent_name");
    CifDataItem* children = item(linked, "child_name");
    if (!parents || !children)
        return;
    const CifString fullName(categories.data[categoryIndex].items.data[itemIndex].definition.name);

    // Rows naming the item as child give its parents, rows naming it as
    // parent its children; both in row order.
    if (const std::vector<unsigned>* rows = CifBlockCache::rowIndex(dictionary, children)->find(fullName)) {
        for (unsigned r : *rows) {
            const CifItemValue* parent = valueIn(parents, r);
            const CifItemValue* child = valueIn(children, r);
            if (!parent || parent->status == kCifUnknown || !child || child->status == kCifInapplicable)
                continue;
            // The index only narrows the rows down. The text must also equal the item's name
            // exactly, so a row that differs from it only in case gives no link.
            if (child->text.compare(fullName) != 0)
                continue;
            // The name comes from the dictionary, but the position is looked up in this block,
            // since that is where the link is followed later.
            const CifCategoryIndex entry = linkEntry(this, parent->text);
            putEntry(categories.data[categoryIndex].items.data[itemIndex].parents, entry);
        }
    }
    if (const std::vector<unsigned>* rows = CifBlockCache::rowIndex(dictionary, parents)->find(fullName)) {
        for (unsigned r : *rows) {
            const CifItemValue* parent = valueIn(parents, r);
            const CifItemValue* child = valueIn(children, r);
            if (!parent || isNull(parent) || !child)
                continue;
            if (parent->text.compare(fullName) != 0)
                continue;
            const CifCategoryIndex entry = linkEntry(this, child->text);
            putEntry(categories.data[categoryIndex].items.data[itemIndex].children, entry);
        }
    }
}

void CifDataBlock::linkParentsAndChildren(CifDataBlock* dictionary)
{
    // Without a dictionary the block serves as its own, which lets a dictionary be linked by its
    // own item_linked rows.
    if (!dictionary)
        dictionary = this;
    for (unsigned c = 0; c < categories.count; ++c)
        for (unsigned i = 0; i < categories.data[c].items.count; ++i)
            linkItem(dictionary, c, i);

    // Items with the keyword datablock_id are tied to the datablock id by keyword alone, whatever
    // the dictionary's rows say. This runs after the general pass, so putEntry updates an entry of
    // that name instead of doubling it.
    int datablockCategory = findCategoryExact("datablock");
    int datablockItem = datablockCategory >= 0 ? categories.data[datablockCategory].findItem("id") : -1;
    // Category and item are -1 together or not at all: with a datablock category at index 3 but no
    // id in it, the links read -1, -1 and not 3, -1.
    if (datablockItem < 0)
        datablockCategory = -1;
    CifString datablockId;
    makeCifItemName(&datablockId, "datablock", "id");
    for (unsigned c = 0; c < categories.count; ++c)
        for (unsigned i = 0; i < categories.data[c].items.count; ++i) {
            CifDataItem& dataItem = categories.data[c].items.data[i];
            if (!equalExact(dataItem.keyword, "datablock_id"))
                continue;
            CifCategoryIndex parent;
            parent.category = datablockCategory;
            parent.item = datablockItem;
            parent.name = datablockId;
            putEntry(dataItem.parents, parent);
            // The parent entry above is recorded even when the block has no datablock id, but the
            // link back needs a real item to hold its children list.
            if (datablockCategory >= 0) {
                CifCategoryIndex child;
                child.category = int(c);
                child.item = int(i);
                child.name = dataItem.definition.name;
                putEntry(categories.data[datablockCategory].items.data[datablockItem].children, child);
            }
        }
}

void CifDataBlock::linkDependents(CifDataBlock* dictionary)
{
    if (!dictionary)
        dictionary = this;
    CifCategory* dependent = category(dictionary, "item_dependent");
    CifDataItem* names = item(dependent, "name");
    CifDataItem* dependentNames = item(dependent, "dependent_name");
    if (!names || !dependentNames)
        return;
    for (unsigned c = 0; c < categories.count; ++c)
        for (unsigned i = 0; i < categories.data[c].items.count; ++i) {
            const CifString fullName(categories.data[c].items.data[i].definition.name);
            const std::vector<unsigned>* rows = CifBlockCache::rowIndex(dictionary, names)->find(fullName);
            if (!rows)
                continue;
            for (unsigned r : *rows) {
                const CifItemValue& name = *names->valueAtRow(r);
                // As in linkItem, the index hit is confirmed by an exact comparison, and a null
                // name never matches.
                if (name.status != kCifPresent || name.text.compare(fullName) != 0)
                    continue;
                const CifItemValue* dep = valueIn(dependentNames, r);
                CifCategoryIndex entry;
                // Only a present name is looked up in the block. A null one is kept as text
                // without a lookup, and a row with no stored value gives an entry that is left as
                // constructed.
                if (dep && dep->status == kCifPresent)
                    entry = linkEntry(this, dep->text);
                else if (dep)
                    entry.name = dep->text;
                // Entries are appended without putEntry's test for duplicates, so they follow the
                // matching rows one for one, and each run of this pass adds its entries to those
                // already there.
                categories.data[c].items.data[i].dependents.append(entry);
            }
        }
}

void CifDataBlock::linkRelatedItems(CifDataBlock* dictionary)
{
    if (!dictionary)
        dictionary = this;
    // Row indexes built earlier may describe values that have changed since, and the searches
    // below depend on them.
    invalidateIndexes();
    CifCategory* related = category(dictionary, "item_related");
    CifDataItem* names = item(related, "name");
    CifDataItem* relatedNames = item(related, "related_name");
    CifDataItem* functionCodes = item(related, "function_code");
    if (!names || !relatedNames || !functionCodes)
        return;
    const unsigned relatedRows = related->rowCount();
    for (unsigned c = 0; c < categories.count; ++c) {
        for (unsigned i = 0; i < categories.data[c].items.count; ++i) {
            const CifString fullName(categories.data[c].items.data[i].definition.name);
            {
                // The row list is fetched anew for each item and kept inside this inner scope,
                // because the indexes are invalidated further down once an uncertainty item has
                // been filled; a pointer held across that point could dangle.
                const std::vector<unsigned>* rows = CifBlockCache::rowIndex(dictionary, names)->find(fullName);
                for (size_t k = 0; rows && k < rows->size(); ++k) {
                    const unsigned r = (*rows)[k];
                    if (r >= relatedRows)
                        continue;
                    const CifString* name = presentText(names, r);
                    const CifString* relatedName = presentText(relatedNames, r);
                    // Case is ignored here, unlike in linkItem and linkDependents, so a row naming
                    // the item in other capitals still counts.
                    if (!name || !relatedName || name->compareNoCase(fullName) != 0)
                        continue;
                    CifDataItem& dataItem = categories.data[c].items.data[i];
                    bool known = false;
                    // The first row for a related name wins. If one row gives "b" with
                    // associated_esd and a later one gives "B" with another code, one entry
                    // remains, with associated_esd.
                    for (const CifRelatedItem& entry : dataItem.relatedItems)
                        if (entry.name.compareNoCase(*relatedName) == 0) {
                            known = true;
                            break;
                        }
                    if (known)
                        continue;
                    CifRelatedItem entry;
                    entry.name = *relatedName;
                    if (const CifItemValue* f = valueIn(functionCodes, r))
                        entry.functionCode = f->text;
                    dataItem.relatedItems.append(entry);
                }
            }
            CifDataItem& dataItem = categories.data[c].items.data[i];
            const int kind = dataItem.definition.valueKind;
            // Standard uncertainties belong to numbers only, so text items are done once their
            // related names are listed.
            if (kind != kCifInteger && kind != kCifReal)
                continue;
            const CifRelatedItem* esd = nullptr;
            for (const CifRelatedItem& entry : dataItem.relatedItems)
                if (equalNoCase(entry.functionCode, "associated_esd")) {
                    esd = &entry;
                    break;
                }
            if (esd) {
                // The name is copied because esd points into the item's own list, while the call
                // works on the category that holds the item. After it, neither esd nor dataItem is
                // used again: the loop goes straight on and fetches the next item by index.
                const CifString esdName(esd->name);
                categories.data[c].fillAssociatedEsd(dictionary, this, esdName, i);
                invalidateIndexes();
                continue;
            }
            for (const CifItemValue& value : dataItem.values) {
                // A number such as 1.234(5) carries its uncertainty in parentheses. With no
                // associated_esd item to go with it, the value is only reported; its text and
                // status stay as they are.
                if (!std::strchr(value.text.data, '('))
                    continue;
                std::string message;
                message << "Value '" << value.text << "' of '" << fullName << "' does not have '" << "associated_esd"
                        << "' related item";
                addMessage(2, -1, message.c_str());
            }
        }
    }
    for (unsigned c = 0; c < categories.count; ++c)
        for (unsigned i = 0; i < categories.data[c].items.count; ++i)
            for (CifRelatedItem& entry : categories.data[c].items.data[i].relatedItems) {
                // Positions are settled in a separate pass, after all uncertainty items have been
                // filled, so they describe the block as it finally stands. A related item in
                // another category counts as not located: from category 2, one found in category 5
                // gets -1, -1.
                std::unique_ptr<CifCategoryIndex> located(locateItem(entry.name.data));
                if (located && located->category == int(c)) {
                    entry.category = located->category;
                    entry.item = located->item;
                } else {
                    entry.category = -1;
                    entry.item = -1;
                }
            }
}

// ---------------------------------------------------------------------------
// Parent values and defaults

void CifDataBlock::checkParentValues()
{
    progress(this, "Checking parents and children relationship");
    // Text values of a parent are found through an index of its texts; the
    // statuses are read live, since this pass changes them.
    std::unordered_map<const CifDataItem*, CifRowIndex> indexes;
    auto contains = [&](CifItemValue* v, int parentCategory, int parentItem) -> bool {
        CifDataItem* parent = itemAt(parentCategory, parentItem);
        // The index serves text compared with text. Numbers, mixed kinds and a parent that cannot
        // be fetched go through containsValue instead.
        if (!parent || parent->definition.valueKind != kCifText || v->valueKind != kCifText)
            return containsValue(v, parentCategory, parentItem) != 0;
        // An index is built the first time a parent is asked for and then shared by all values
        // checked against it. The key is the item's address, so items must not be moved or added
        // while this pass runs.
        auto it = indexes.find(parent);
        if (it == indexes.end())
            it = indexes.emplace(parent, CifRowIndex(parent)).first;
        const std::vector<unsigned>* rows = it->second.find(v->text);
        if (!rows)
            return false;
        const bool exact = parent->definition.caseSensitive();
        for (unsigned r : *rows) {
            if (!parent->valueAtRow(r))
                continue;
            const CifItemValue& candidate = *parent->valueAtRow(r);
            // Nulls and values whose status is 10050 or above do not count as parent values. A
            // value given such a status earlier in this pass therefore stops vouching for its
            // children, which makes the order of categories matter.
            if (candidate.status == kCifUnknown || candidate.status == kCifInapplicable || candidate.status >= 10050)
                continue;
            // Rows found through the index suffice when the parent ignores case; a case-sensitive
            // parent also needs the identical text.
            if (!exact || candidate.text.compare(v->text) == 0)
                return true;
        }
        return false;
    };

    for (unsigned c = 0; c < categories.count; ++c)
        for (unsigned i = 0; i < categories.data[c].items.count; ++i) {
            CifDataItem& dataItem = categories.data[c].items.data[i];
            if (dataItem.parents.count == 0)
                continue;
            // Here r counts stored values, not category rows; the two differ when an item's first
            // stored row is not row 0.
            for (unsigned r = 0; r < dataItem.values.count; ++r) {
                CifItemValue* v = &categories.data[c].items.data[i].values.data[r];
                // Nulls need no parent, and a value that already carries a check code keeps it.
                if (v->status != kCifPresent)
                    continue;
                const CifDataItem& owner = categories.data[c].items.data[i];
                bool anyKnown = false;
                bool found = false;
                bool lacked = false;
                for (unsigned p = 0; p < owner.parents.count; ++p) {
                    const CifCategoryIndex& link = owner.parents.data[p];
                    if (link.category == -1 || link.item == -1)
                        continue;
                    anyKnown = true;
                    // The remaining parents are still tried after a hit, so each resolved parent
                    // that lacks the value gets its own message.
                    if (contains(v, link.category, link.item)) {
                        found = true;
                        continue;
                    }
                    lacked = true;
                    const CifDataItem* parent = itemAt(link.category, link.item);
                    std::string message;
                    message << "Missing the parent item '" << (parent ? parent->definition.name.data : link.name.data)
                            << "' of item '" << owner.definition.name << "' with value '" << v->text << "'";
                    addMessage(2, -1, message.c_str());
                }
                // With two resolved parents, a value found in one gets one message and
                // kCifMissingInParent; found in neither, it gets three messages and kCifNoParent.
                // An item with a single parent can only reach kCifMissingInParent. Unresolved
                // parents count towards the two but never as a miss.
                if (owner.parents.count >= 2 && anyKnown && !found) {
                    std::string message;
                    message << "Value '" << v->text << "' of item '" << owner.definition.name
                            << "' does not exist in any parent item";
                    addMessage(1, -1, message.c_str());
                    v->setStatus(kCifNoParent);
                } else if (lacked) {
                    v->setStatus(kCifMissingInParent);
                }
            }
        }
}

void CifDataBlock::replaceNullsWithDefaults(CifDataBlock* dictionary, int skipKeyCheck)
{
    if (!dictionary)
        dictionary = this;
    invalidateIndexes();
    // Parents are checked while nulls are still null, so a default filled in below is not reported
    // as missing from a parent.
    checkParentValues();
    progress(this, "Replacing null values with default values");
    for (CifCategory& cat : categories) {
        const unsigned rows = cat.rowCount();
        for (CifDataItem& dataItem : cat.items) {
            const int d = CifBlockCache::definitionOf(dictionary, dataItem.definition.name.data);
            if (d < 0)
                continue;
            const CifItemValue* defaultValue = dictionary->nameAttributes.data[d].defaultValue;
            if (!defaultValue)
                continue;
            const CifItemValue keep(*defaultValue);
            // Only rows the item stores are filled: with three values from row 2 on, rows 2 to 4
            // are visited and the category's other rows get no default.
            for (unsigned r = dataItem.firstRow; r < rows && r < dataItem.rowEnd(); ++r) {
                CifItemValue& v = *dataItem.valueAtRow(r);
                if (v.status == kCifUnknown || v.status == kCifInapplicable)
                    v.set(dataItem.definition.valueKind, keep.status, keep.text.data);
            }
        }
    }
    // Enumeration texts are compared with simplified white space, so the
    // block's own enumeration values are simplified too. They are looked up
    // by name in this block, whichever dictionary it was compiled against.
    if (CifDataItem* values = item(category(this, "item_enumeration"), "value")) {
        for (CifItemValue& v : values->values) {
            v.text.normalizeSpaces();
            // A text value is held apart from the raw text, so both are simplified; otherwise the
            // two forms of one enumeration value would disagree.
            if (v.status == kCifPresent && values->definition.valueKind == kCifText && v.textValue())
                v.textValue()->normalizeSpaces();
        }
    }
    // Keys are checked after the defaults are in, so a key item that was null is judged by its
    // filled value.
    if (skipKeyCheck == 0)
        for (CifCategory& cat : categories) {
            // The check receives a pointer it could write through, so it gets a copy and the
            // category's own key list stays untouched.
            ReVarCifArray<CifString> keys(cat.keyNames);
            checkCategoryKeys(&cat, &cat, &keys, this, -1);
        }
    // Defaults and simplified texts have changed values, so indexes built during this pass must
    // not outlive it.
    invalidateIndexes();
}
