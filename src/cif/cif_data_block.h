#pragma once

#include "cif/cif_array.h"
#include "cif/cif_category.h"
#include "cif/cif_data_item.h"
#include "cif/cif_item_value.h"
#include "cif/cif_name_attribute.h"
#include "cif/cif_string.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CifCacheReader;

class CifQuery;
struct CifBlockCache;

// An item given again in a data block or save frame, which the parse
// reports as "Duplicate item names" on its line: the name as written there,
// the block's name for it (the dictionary's own where it knows the name, in
// lower case as the items are named),
// and the item's first mention. When neither mention stands in a loop the
// block keeps the first value alone (firstValue, as written, cut short);
// a repeat in a loop adds its rows as any later loop of the category does.
struct CifRepeatedItem
{
    int32_t line = 0;
    std::string name;
    std::string itemName;
    int32_t firstLine = 0;
    std::string firstName;
    std::string firstValue;
    bool plain = false;
};

// The texts of implicit items (block name, category frame and item frame
// names), each made as CifString(name).
struct CifImplicitTexts
{
    CifString block;
    CifString categoryFrame;
    CifString itemFrame;

    // The keyword and full name that CifDataItem::setName gives an implicit
    // item, by category name and keyword; a run of frames names the same
    // few over and over.
    struct ItemNames
    {
        CifString keyword;
        CifString fullName;
    };
    // By category name and keyword (exactly as given), in an open-addressed
    // table by a hash of both: looked up once per item of every category.
    struct NamedEntry
    {
        uint64_t hash = 0;
        std::string key; // category, NUL, keyword; empty: a free slot
        ItemNames names;
    };
    mutable std::vector<NamedEntry> itemNames;
    mutable size_t itemNamesUsed = 0;
    const ItemNames& namesOf(const char* category, const char* keyword) const;
    // What item->setName(category, keyword, written) does to a new item.
    void nameNewItem(CifDataItem* item, const char* category, const char* keyword, const char* written) const;

    // Written-name records given back by items that a parse let go (most
    // items live only until their rows are merged), each as new; the next
    // items named take them instead of allocating their own.
    mutable std::vector<std::unique_ptr<CifAlias>> spareNames;
    // Takes the written-name records of the category's items (which are
    // about to be dropped).
    void keepWrittenNames(CifCategory& category) const;
};

// The ancestor names of an item, looked up once for a run of checks.
struct CifKnownAncestors
{
    const ReVarCifArray<CifString>* names = nullptr;
};

// A data block: its categories (sorted by name ignoring case), its messages
// and, for a dictionary, its compiled definitions and type expressions.
//
// A block may serve as the dictionary of other blocks (and of itself); the
// dictionary operations below are called on the dictionary block.
class CifDataBlock
{
public:
    int32_t verbose;         // progress lines on standard output when set
    int32_t dictionaryIndex; // block index of the dictionary it was read against
    int32_t fileOffset;      // text position of its "data_" header
    CifString name;
    CifString dictionaryName;
    CifString dictionaryVersion;
    CifString fileName;
    ReVarCifArray<CifNameAttribute> nameAttributes; // sorted by name ignoring case
    ReVarCifArray<CifString> typeExpressions;       // one per item_type_list row with a construct
    ReVarCifArray<CifString> errors;
    ReVarCifArray<CifString> warnings;
    ReVarCifArray<CifCategory> categories;
    // In the order of their "Duplicate item names" errors.
    std::vector<CifRepeatedItem> repeatedItems;

    CifDataBlock();
    CifDataBlock(const CifDataBlock& other);
    CifDataBlock& operator=(const CifDataBlock& other);
    ~CifDataBlock();

    void setName(const char* text);
    void clear();
    void trimStorage();

    // --- lookups -------------------------------------------------------------
    // Position of the category, or where it would be inserted.
    int findCategory(const char* name) const;
    // Position of the category, or -1.
    int findCategoryExact(const char* name) const;
    int categoryRowCount(int category) const;
    // A row of the category that the item stores no value for is given
    // "?" (with every other such row of the item) before it is read: it
    // reads as in any other column.
    int valueAt(CifItemValue** out, int category, int item, int row);
    CifDataItem* itemWithRow(int category, int item, int row);
    // The item's values as a plain array, one per row of the category.
    ReVarCifArray<CifItemValue>* itemValues(int category, int item);
    CifDataItem* itemAt(int category, int item);
    // The first item whose full name or written name equals name; owned by
    // the caller; null when none.
    CifCategoryIndex* locateItem(const char* name) const;
    // Replaces out by the dictionary's own name of name (by name or alias).
    CifString* canonicalItemName(const CifString* name, CifString* out) const;
    int storeValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row, int check,
                   int line);
    // Appends "ERROR: ..." (kind 1) or "Warning: ..." (kind 2).
    void addMessage(int kind, int line, const char* text);

    // --- adding categories -------------------------------------------------------
    // texts, when given, holds the block and frame names as values take
    // them, so that the implicit items of a long run of categories share
    // them; each is used only when it reads the same as its name.
    void addCategory(CifDataBlock* dictionary, int check, int line, int fileOffset, CifCategory* category,
                     const char* blockName, const char* categoryFrameName, const char* itemFrameName,
                     const CifImplicitTexts* texts = nullptr);
    void mergeCategory(CifDataBlock* dictionary, CifCategory* category, int check, int line);
    // Adds the items of part, a category of one row none of whose items the
    // block's category of that name holds, to the one row of that category,
    // checked as any value is: the items of a category written outside
    // loops describe one row wherever they stand in the block. False (and
    // nothing done) when the block's category is missing, has other than
    // one row, or holds an item of part already.
    bool addToOneRow(CifDataBlock* dictionary, int check, int line, CifCategory* part);

    // --- definitions (on the dictionary block) ----------------------------------
    void buildTypeExpressions();
    void buildDefinitions();
    void applyItemType(const CifString& itemName, const ReVarCifArray<CifString>* ancestors, unsigned definition);
    void applyItemStructure(const CifString& itemName, const ReVarCifArray<CifString>* ancestors,
                            unsigned definition);
    void applyItemDefault(const CifString& itemName, unsigned definition);
    void applyItemAliases(const CifString& itemName, unsigned definition);
    ReVarCifArray<CifString>* ancestorNames(const CifString& itemName);
    ReVarCifArray<CifString>* descendantNames(const CifString& itemName);
    void applyDefinition(CifDataItem* item);

    // --- compilation ----------------------------------------------------------
    void compileDictionary(CifDataBlock* dictionary, int buildLinks);
    void resolveImplicitItems(CifDataBlock* dictionary);
    void applyDictionaryToItems(CifDataBlock* dictionary, int checkValues);
    void deleteDuplicateRows();
    ReVarCifArray<CifString>* categoryKeyNames(const CifString& categoryName);
    int resolveImplicitKeyword(const CifString& category, const char* implicitName, CifString* keyword);
    int mandatoryCode(const CifString& itemName, CifItemValue** code);
    CifCategory* selectWhereEqual(CifItemValue* value, const CifString& whereItem, const CifString& category,
                                  const CifString& selectItem);

    // --- links ----------------------------------------------------------------------
    void linkParentsAndChildren(CifDataBlock* dictionary);
    void linkItem(CifDataBlock* dictionary, unsigned category, unsigned item);
    void linkDependents(CifDataBlock* dictionary);
    void linkRelatedItems(CifDataBlock* dictionary);
    void replaceNullsWithDefaults(CifDataBlock* dictionary, int skipKeyCheck);
    void checkParentValues();

    // --- queries ----------------------------------------------------------------------
    CifCategory* joinQueryCategories(CifQuery* query);

    // --- value checks ---------------------------------------------------------------
    int checkValue(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int line);
    int checkEnumeration(CifDataBlock* dictionary, const ReVarCifArray<CifString>* ancestors, CifItemValue* value,
                         int category, int item, int line);
    int checkRange(CifDataBlock* dictionary, const ReVarCifArray<CifString>* ancestors, double number,
                   int category, int item, int line);
    int checkParents(CifItemValue* value, int category, int item);
    int containsValue(CifItemValue* value, int category, int item);

    // Compiled type expression of a type row (cached); null when it does not compile.
    const void* compiledTypeExpression(int row);
    // Drops the lookup indexes derived from the categories and definitions.
    // The library's own operations do this themselves; call it after editing
    // categories or definitions directly.
    void invalidateIndexes();

    // Cache records (cif_cache.cpp). readCache rebuilds the type expressions;
    // it leaves dictionaryIndex to the library.
    void writeCache(FILE* file) const;
    int readCache(CifCacheReader& in);

private:
    friend struct CifBlockCache;
    // take: the category's contents may be moved into the block (the caller
    // empties it afterwards anyway).
    void mergeCategoryFrom(CifDataBlock* dictionary, CifCategory* category, int check, int line, bool take);
    // checkValue with the item's ancestor names found already (known may be
    // null): for loops over the values of one item while the dictionary
    // does not change.
    int checkValueWith(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int line,
                       const CifKnownAncestors* known);
    const ReVarCifArray<CifString>* ancestorsForChecks(CifDataBlock* dictionary, int category, int item);
    // storeValue; with take the value is moved into the item, not copied.
    // known: the item's ancestor names for the check, when found already.
    int storeValueFrom(CifDataBlock* dictionary, CifItemValue* value, int category, int item, int row, int check,
                       int line, bool take, const CifKnownAncestors* known = nullptr);
    CifBlockCache* cache; // derived data, never copied
    void dropCache();
};

// Checks the text of a value against the type expression of its item.
int checkValueType(CifDataBlock* block, CifDataBlock* dictionary, CifItemValue* value, int category, int item,
                   int line);
