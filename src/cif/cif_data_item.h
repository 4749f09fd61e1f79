#pragma once

#include "cif/cif_array.h"
#include "cif/cif_item_value.h"
#include "cif/cif_name_attribute.h"
#include "cif/cif_string.h"

#include <cstdio>

class CifCacheReader;

// One item (column) of a category: its definition, its values (one per row)
// and its links to other items of the same block.
class CifDataItem
{
public:
    CifNameAttribute definition; // definition.name is the full name
    CifString keyword;           // the part after "_category."
    CifAlias* writtenName;       // owned; the name as written when it differs
    ReVarCifArray<CifItemValue> values;
    ReVarCifArray<CifCategoryIndex> parents;
    ReVarCifArray<CifCategoryIndex> children;
    ReVarCifArray<CifCategoryIndex> dependents;
    ReVarCifArray<CifRelatedItem> relatedItems;

    CifDataItem();
    CifDataItem(const CifDataItem& other);
    CifDataItem& operator=(const CifDataItem& other);
    ~CifDataItem();

    void clear();
    const CifString& fullName() const { return definition.name; }
    int valueKind() const { return definition.valueKind; }

    void setName(const char* category, const char* keyword, const char* writtenName);
    void setNameFromFullName(const char* fullName, const char* writtenName);
    void copyDefinition(const CifDataItem& other);
    void setCaseSensitive(int flag);

    int appendValue(CifItemValue* value);
    int insertValue(int row, CifItemValue* value);
    int removeValue(int row);
    int valueStatus(int row) const;
    int replaceValue(int row, CifItemValue* value, int element);
    int getValue(unsigned row, CifItemValue** out);
    int getText(unsigned row, CifString** out, int element = 0);

    void writeCache(FILE* file) const;
    int readCache(CifCacheReader& in);
};
