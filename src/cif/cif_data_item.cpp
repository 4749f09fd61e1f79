#include "cif/cif_data_item.h"

#include <cstdlib>
#include <cstring>

CifDataItem::CifDataItem() : writtenName(nullptr)
{
}

CifDataItem::CifDataItem(const CifDataItem& other) : writtenName(nullptr)
{
    *this = other;
}

CifDataItem& CifDataItem::operator=(const CifDataItem& other)
{
    if (this == &other)
        return *this;
    clear();
    copyDefinition(other);
    values.assign(other.values.data, other.values.count);
    parents.assign(other.parents.data, other.parents.count);
    children.assign(other.children.data, other.children.count);
    dependents.assign(other.dependents.data, other.dependents.count);
    relatedItems.assign(other.relatedItems.data, other.relatedItems.count);
    return *this;
}

CifDataItem::~CifDataItem()
{
    // The members free their own storage.
    delete writtenName;
}

void CifDataItem::clear()
{
    definition.clear();
    keyword.clear();
    delete writtenName;
    writtenName = nullptr;
    values.removeAll();
    parents.removeAll();
    children.removeAll();
    dependents.removeAll();
    relatedItems.removeAll();
}

void CifDataItem::setName(const char* category, const char* keyword_, const char* writtenName_)
{
    if (!keyword_)
        return;
    CifString keep; // keyword_ may point into this item's own keyword
    keep.setText(keyword_, unsigned(std::strlen(keyword_)));
    keyword = keep;
    if (!writtenName)
        writtenName = new CifAlias;
    if (writtenName_ && writtenName_[0])
        writtenName->aliasName.setText(writtenName_);
    else
        writtenName->aliasName.clear();
    // The full name "_category.keyword" in lower case, made in one piece.
    if (!category)
        category = "";
    const size_t c = std::strlen(category);
    const size_t n = c + keep.length + 2;
    if (n >= 0xFFFFFFF0u)
        return;
    char local[256];
    char* buffer = n < sizeof local ? local : static_cast<char*>(std::malloc(n + 1));
    if (!buffer)
        return;
    buffer[0] = '_';
    std::memcpy(buffer + 1, category, c);
    buffer[c + 1] = '.';
    std::memcpy(buffer + c + 2, keep.data, keep.length);
    for (size_t k = 0; k < n; ++k)
        buffer[k] = cifToLower(buffer[k]);
    CifString full;
    full.setText(buffer, unsigned(n));
    if (buffer != local)
        std::free(buffer);
    definition.name = full;
}

void CifDataItem::setNameFromFullName(const char* fullName, const char* writtenName_)
{
    if (!fullName)
        return;
    CifString keep(fullName);
    if (!writtenName)
        writtenName = new CifAlias;
    if (writtenName_ && writtenName_[0])
        writtenName->aliasName.setText(writtenName_);
    else
        writtenName->aliasName.clear();
    const char* point = std::strchr(keep.data, '.');
    keyword.setText(point ? point + 1 : keep.data);
    keep.toLower();
    definition.name = keep;
}

void CifDataItem::copyDefinition(const CifDataItem& other)
{
    if (this == &other)
        return;
    keyword = other.keyword;
    if (other.writtenName) {
        if (!writtenName)
            writtenName = new CifAlias(*other.writtenName);
        else
            *writtenName = *other.writtenName;
    } else {
        delete writtenName;
        writtenName = nullptr;
    }
    definition = other.definition;
    for (CifItemValue& value : values)
        value.convertType(other.definition.valueKind);
    definition.valueKind = other.definition.valueKind;
    setCaseSensitive(other.definition.caseSensitive());
}

void CifDataItem::setCaseSensitive(int flag)
{
    definition.setCaseSensitive(flag != 0);
    for (CifItemValue& value : values) {
        if (flag)
            value.flags |= kCifCaseSensitive;
        else
            value.flags &= ~kCifCaseSensitive;
    }
}

int CifDataItem::appendValue(CifItemValue* value)
{
    if (!value)
        return kCifBadRow;
    values.append(*value);
    return value->valueKind == definition.valueKind ? 1 : kCifWrongKind;
}

int CifDataItem::insertValue(int row, CifItemValue* value)
{
    if (!value || row < 0 || unsigned(row) > values.count)
        return kCifBadRow;
    values.insert(unsigned(row), value, 1);
    return value->valueKind == definition.valueKind ? 1 : kCifWrongKind;
}

int CifDataItem::removeValue(int row)
{
    if (row < 0 || unsigned(row) >= values.count)
        return kCifBadRow;
    values.removeRange(unsigned(row), 1);
    return 1;
}

int CifDataItem::valueStatus(int row) const
{
    if (row < 0 || unsigned(row) >= values.count)
        return kCifBadRow;
    return values.data[row].status;
}

int CifDataItem::replaceValue(int row, CifItemValue* value, int element)
{
    if (!value || row < 0 || unsigned(row) >= values.count)
        return kCifBadRow;
    CifItemValue& target = values.data[row];
    if (definition.elementCount == 1 || int(value->elementCount) == definition.elementCount)
        return target.assign(*value);
    if (!target.elements() || element < 0)
        return kCifBadRow;
    ReVarCifArray<CifItemValue>& list = *target.elements();
    if (unsigned(element) < list.count)
        return list.data[element].assign(*value);
    if (unsigned(element) == list.count && element < definition.elementCount) {
        list.append(*value);
        return list.data[element].status;
    }
    return kCifBadRow;
}

int CifDataItem::getValue(unsigned row, CifItemValue** out)
{
    if (row >= values.count)
        return kCifBadRow;
    return values.data[row].getValue(out);
}

int CifDataItem::getText(unsigned row, CifString** out, int element)
{
    if (row >= values.count)
        return kCifBadRow;
    return values.data[row].getText(out, element);
}
