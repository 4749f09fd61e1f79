#pragma once

#include "cif/cif_array.h"
#include "cif/cif_item_value.h"
#include "cif/cif_name_attribute.h"
#include "cif/cif_string.h"

#include <cstdio>

class CifCacheReader;

// One item (column) of a category: its definition, its values (one per row)
// and its links to other items of the same block.
//
// The column stores the rows from firstRow to rowEnd() - 1. The rows of its
// category outside them hold no value and read as "?": a category given in
// parts (the save frames of a block, above all) keeps what each part gave,
// instead of a "?" for every item of every other part in every row, which
// would grow with the square of the parts.
class CifDataItem
{
public:
    CifNameAttribute definition; // definition.name is the full name
    CifString keyword;           // the part after "_category."
    CifAlias* writtenName;       // owned; the name as written when it differs
    ReVarCifArray<CifItemValue> values; // rows firstRow, firstRow + 1, ...
    uint32_t firstRow = 0;
    ReVarCifArray<CifCategoryIndex> parents;
    ReVarCifArray<CifCategoryIndex> children;
    ReVarCifArray<CifCategoryIndex> dependents;
    ReVarCifArray<CifRelatedItem> relatedItems;

    CifDataItem();
    CifDataItem(const CifDataItem& other);
    CifDataItem& operator=(const CifDataItem& other);
    ~CifDataItem();

    void clear();
    // One past the last row the column stores.
    unsigned rowEnd() const { return firstRow + values.count; }
    // The stored value of a row, or null when the column holds none there.
    CifItemValue* valueAtRow(unsigned row)
    {
        return row >= firstRow && row - firstRow < values.count ? &values.data[row - firstRow] : nullptr;
    }
    const CifItemValue* valueAtRow(unsigned row) const
    {
        return row >= firstRow && row - firstRow < values.count ? &values.data[row - firstRow] : nullptr;
    }
    // Stores "?" in the rows before firstRow and after the last stored row
    // up to rows, so that values.data[r] is row r; for the few users that
    // take the values as a plain array.
    void fillRows(unsigned rows);
    // The stored value of a row, storing "?" in the rows between the column
    // and it first.
    CifItemValue& storedRow(unsigned row);
    // Inserts a value at a row (row <= rowEnd()); the rows from it on move
    // one down. With take, *value is moved in and left empty.
    void insertAtRow(unsigned row, CifItemValue* value, bool take);
    // Removes a row of the category: its value, or one of the rows before
    // the column.
    void removeRow(unsigned row);
    const CifString& fullName() const { return definition.name; }
    int valueKind() const { return definition.valueKind; }

    void setName(const char* category, const char* keyword, const char* writtenName);
    void setNameFromFullName(const char* fullName, const char* writtenName);
    void copyDefinition(const CifDataItem& other);
    void setCaseSensitive(int flag);

    // Rows are those of the category; a row outside the column is an
    // unknown row (kCifBadRow) for these.
    int appendValue(CifItemValue* value);
    int insertValue(int row, CifItemValue* value);
    int removeValue(int row);
    int valueStatus(int row) const;
    int replaceValue(int row, CifItemValue* value, int element);
    int getValue(unsigned row, CifItemValue** out);
    int getText(unsigned row, CifString** out, int element = 0);

    void writeCache(FILE* file) const;
    int readCache(CifCacheReader& in);

private:
    void fillRowsBefore(unsigned before);
};
