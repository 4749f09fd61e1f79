#pragma once

#include "cif/cif_array.h"
#include "cif/cif_string.h"

#include <cstdint>
#include <cstdio>

class CifCacheReader;

class CifItemValue;

// Another name under which an item may be written, with the dictionary and
// version that use it.
class CifAlias
{
public:
    CifString aliasName;
    CifString dictionary;
    CifString version;
};

// One item definition of a dictionary.
class CifNameAttribute
{
public:
    CifString name;          // "_category.keyword", lower case
    CifString typeCode;      // item_type.code that applies
    CifString primitiveCode; // item_type_list.primitive_code of that code
    uint32_t flags;          // bit 0: case-sensitive
    int32_t valueKind;       // 1 text, 2 integer, 3 real
    int32_t elementCount;    // dimension ^ structureIndex
    int32_t dimension;
    int32_t structureIndex;
    int32_t columnwise;
    int32_t typeRow;         // row of item_type_list, index into typeExpressions
    int32_t fileOffset;      // file_offset of the defining item row
    ReVarCifArray<CifAlias>* aliases; // owned, or null
    CifItemValue* defaultValue;       // owned, or null

    CifNameAttribute();
    CifNameAttribute(const CifNameAttribute& other);
    CifNameAttribute& operator=(const CifNameAttribute& other);
    ~CifNameAttribute();

    // Back to the default state; the file offset is kept.
    void clear();
    bool caseSensitive() const { return flags & 1u; }
    void setCaseSensitive(bool on) { flags = on ? (flags | 1u) : (flags & ~1u); }

    void writeCache(FILE* file) const;
    int readCache(CifCacheReader& in);
};

// A link to an item of the same data block.
class CifCategoryIndex
{
public:
    int32_t category = -1;
    int32_t item = -1;
    CifString name;

    CifCategoryIndex() = default;
    CifCategoryIndex(const CifCategoryIndex& other) = default;
    CifCategoryIndex& operator=(const CifCategoryIndex& other) = default;
    virtual ~CifCategoryIndex();
};

// A link to an item named in item_related, with its function code.
class CifRelatedItem : public CifCategoryIndex
{
public:
    CifString functionCode;

    CifRelatedItem() = default;
    CifRelatedItem(const CifRelatedItem& other) = default;
    CifRelatedItem& operator=(const CifRelatedItem& other) = default;
    ~CifRelatedItem() override;
};

// Lookups in a definition list sorted by name ignoring case.
// The index of the definition of name (by name, then by alias), or -1.
int findNameAttribute(const ReVarCifArray<CifNameAttribute>& definitions, const char* name);
// Where name stands or would be inserted.
int nameAttributeInsertPosition(const ReVarCifArray<CifNameAttribute>& definitions, const char* name);
