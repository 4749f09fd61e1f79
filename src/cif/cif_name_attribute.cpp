/*
 * Manages the lifetime of item definitions and finds them by name. Each definition owns its
 * default value and alias list through raw pointers, which copying duplicates and destruction
 * frees. Lookup relies on the array being sorted by name ignoring case: a binary search gives the
 * place where a name is or belongs, and the finder confirms the match there before it turns to
 * aliases.
 */
#include "cif/cif_name_attribute.h"

#include "cif/cif_item_value.h"

CifNameAttribute::CifNameAttribute()
    : flags(1u), valueKind(kCifText), elementCount(1), dimension(1), structureIndex(1), columnwise(0), typeRow(-1),
      fileOffset(0), aliases(nullptr), defaultValue(nullptr)
{
}

// Delegating first sets the owned pointers to null, which the assignment needs because it reads
// them to choose between reuse and allocation.
CifNameAttribute::CifNameAttribute(const CifNameAttribute& other) : CifNameAttribute()
{
    *this = other;
}

CifNameAttribute& CifNameAttribute::operator=(const CifNameAttribute& other)
{
    if (this == &other)
        return *this;
    fileOffset = other.fileOffset;
    name = other.name;
    typeCode = other.typeCode;
    primitiveCode = other.primitiveCode;
    valueKind = other.valueKind;
    elementCount = other.elementCount;
    dimension = other.dimension;
    structureIndex = other.structureIndex;
    columnwise = other.columnwise;
    typeRow = other.typeRow;
    // Only bit 0 is taken over; the target's other bits stay. Flags 6 assigned from flags 1 become
    // 7.
    flags = (flags & ~1u) | (other.flags & 1u);
    if (other.defaultValue) {
        if (defaultValue)
            *defaultValue = *other.defaultValue;
        else
            defaultValue = new CifItemValue(*other.defaultValue);
    } else {
        delete defaultValue;
        defaultValue = nullptr;
    }
    if (other.aliases) {
        if (aliases)
            *aliases = *other.aliases;
        else
            aliases = new ReVarCifArray<CifAlias>(*other.aliases);
    } else {
        delete aliases;
        aliases = nullptr;
    }
    return *this;
}

CifNameAttribute::~CifNameAttribute()
{
    delete defaultValue;
    delete aliases;
}

void CifNameAttribute::clear()
{
    name.clear();
    typeCode.clear();
    primitiveCode.clear();
    flags = 1u;
    valueKind = kCifText;
    elementCount = 1;
    dimension = 1;
    structureIndex = 1;
    columnwise = 0;
    typeRow = -1;
    // The object lives on after clear, so the pointers are reset to keep the destructor from
    // freeing them twice.
    delete defaultValue;
    defaultValue = nullptr;
    delete aliases;
    aliases = nullptr;
}

CifCategoryIndex::~CifCategoryIndex()
{
    category = -1;
    item = -1;
}

CifRelatedItem::~CifRelatedItem() = default;

int nameAttributeInsertPosition(const ReVarCifArray<CifNameAttribute>& definitions, const char* name)
{
    const int n = int(definitions.count);
    if (n == 0)
        return 0;
    int low = 0;
    int high = n;
    while (high - low > 1) {
        const int mid = (low + high + 1) / 2;
        if (mid >= n) {
            high = mid;
            continue;
        }
        const int c = cifCompareNoCase(name, definitions.data[mid].name.data);
        if (c == 0)
            return mid;
        if (c < 0)
            high = mid;
        else
            low = mid;
    }
    // The loop never compares entry 0, so low is tested here. For "d" in a, c, e the loop ends
    // with low 1 and high 2, and the result is 2; "f" gives 3, one past the end.
    return cifCompareNoCase(name, definitions.data[low].name.data) <= 0 ? low : high;
}

int findNameAttribute(const ReVarCifArray<CifNameAttribute>& definitions, const char* name)
{
    if (!name)
        return -1;
    const int position = nameAttributeInsertPosition(definitions, name);
    if (position < int(definitions.count) && cifCompareNoCase(definitions.data[position].name.data, name) == 0)
        return position;
    // Aliases are not in sorted order, so they are scanned one by one. A definition's own name
    // takes precedence over any alias, and among aliases the first definition wins.
    for (unsigned i = 0; i < definitions.count; ++i) {
        const ReVarCifArray<CifAlias>* aliases = definitions.data[i].aliases;
        if (!aliases)
            continue;
        for (const CifAlias& alias : *aliases)
            if (cifCompareNoCase(alias.aliasName.data, name) == 0)
                return int(i);
    }
    return -1;
}
