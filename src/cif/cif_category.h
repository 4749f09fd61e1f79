#pragma once

#include "cif/cif_array.h"
#include "cif/cif_data_item.h"
#include "cif/cif_string.h"

#include <cstdint>
#include <cstdio>

class CifCacheReader;

class CifDataBlock;
struct CifImplicitTexts;
class CifQuery;
class CifJoinCondition;

// A category (a loop or a run of plain items) of a data block.
class CifCategory
{
public:
    int32_t index = -1;
    CifString name; // without the leading '_'
    ReVarCifArray<CifDataItem> items;
    ReVarCifArray<CifString> keyNames; // keywords of the key items

    CifCategory() = default;
    CifCategory(const CifCategory& other);
    CifCategory& operator=(const CifCategory& other);
    ~CifCategory();

    // Removes all items and key names.
    void clear();
    // The largest value count among the items.
    unsigned rowCount() const;
    // The first item whose keyword equals keyword ignoring case; an indexed
    // name such as "vector[1]" finds a list item "vector". -1 when none.
    int findItem(const char* keyword) const;
    // name = itemName without its leading '_', up to the first '.'.
    void setNameFromItemName(const char* itemName);
    // Removes one row from every item.
    void removeRow(unsigned row);

    void writeCache(FILE* file) const;
    int readCache(CifCacheReader& in);

    // Validation (dictionary services).
    // preparedFrameName, when given and reading the same as frameName, is
    // the value an implicit item takes (shared by a run of categories);
    // names then supplies the item's names.
    void checkMandatoryItem(CifDataBlock* dictionary, CifDataBlock* block, const char* placeholder,
                            const char* frameName, int line, const CifString* preparedFrameName = nullptr,
                            const CifImplicitTexts* names = nullptr);
    void addTextItem(CifDataBlock* dictionary, const char* keyword, const char* value);
    // The same with the value's text made already (shared by every row);
    // names, when given, supplies the item's names.
    void addTextItem(CifDataBlock* dictionary, const char* keyword, const CifString& value,
                     const CifImplicitTexts* names = nullptr);
    void addIntegerItem(CifDataBlock* dictionary, const char* keyword, unsigned value);
    void fillAssociatedEsd(CifDataBlock* dictionary, CifDataBlock* block, const CifString& esdName,
                           unsigned measuredItem);

    // Queries.
    void filterRows(CifQuery* query);
    int testCondition(unsigned row, const ReVarCifArray<CifString>& fromList,
                      const CifJoinCondition& condition);
};

// Compares the key values of rows with those of against (the same category,
// or the existing category of that name), reports missing and duplicate
// keys to messages and merges duplicate rows into against.
void checkCategoryKeys(CifCategory* rows, CifCategory* against, const ReVarCifArray<CifString>* keyNames,
                       CifDataBlock* messages, int line);
