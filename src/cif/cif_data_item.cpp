/*
 * Keeps one column of a category as an unbroken run of values beginning at firstRow, and stretches
 * or shifts that run when rows outside it are stored, inserted or removed. Callers give rows as
 * the category counts them, and a position in values is the row less firstRow. Gaps that open
 * between the run and a new row are filled with "?" values of the item's own kind and case flag.
 * Naming the item leaves its values alone, while copying a definition converts them to the new
 * kind.
 */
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
    // Without this test clear() would empty the source before anything was copied from it.
    if (this == &other)
        return *this;
    clear();
    // The column is empty at this point, so the conversion in copyDefinition touches nothing and
    // the values arrive below as the other item holds them.
    copyDefinition(other);
    values.assign(other.values.data, other.values.count);
    firstRow = other.firstRow;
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
    firstRow = 0;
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
    // Once named, an item has a written-name record even when no written name was given; aliasName
    // is then empty.
    if (writtenName_ && writtenName_[0])
        writtenName->aliasName.setText(writtenName_);
    else
        writtenName->aliasName.clear();
    // The full name "_category.keyword" in lower case, made in one piece.
    if (!category)
        category = "";
    const size_t c = std::strlen(category);
    // The 2 is for the underscore and the point: "cell" and "length_a" give 4 + 8 + 2 = 14, the
    // length of "_cell.length_a".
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
    // The keyword is cut from this copy before it is lowered, so "_Cell.Length_A" gives the
    // keyword "Length_A" and the full name "_cell.length_a". A name without a point becomes the
    // keyword whole.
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
    // Values stored earlier must follow the definition to its new kind, or column and definition
    // would disagree.
    for (CifItemValue& value : values)
        value.convertType(other.definition.valueKind);
    definition.valueKind = other.definition.valueKind;
    setCaseSensitive(other.definition.caseSensitive());
}

void CifDataItem::setCaseSensitive(int flag)
{
    // The flag is held twice, in the definition for values made later and in each stored value, so
    // both change together.
    definition.setCaseSensitive(flag != 0);
    for (CifItemValue& value : values) {
        if (flag)
            value.flags |= kCifCaseSensitive;
        else
            value.flags &= ~kCifCaseSensitive;
    }
}

namespace {

CifItemValue unknownValueOf(const CifDataItem& item)
{
    return CifItemValue(item.definition.valueKind, 1, item.definition.caseSensitive());
}

} // namespace

// Stores "?" in the `before` rows in front of the column.
void CifDataItem::fillRowsBefore(unsigned before)
{
    if (before == 0)
        return;
    ReVarCifArray<CifItemValue> filled;
    // With firstRow 3, two values and before = 2, the new run has four values from row 1, and the
    // old first value, now at position 2, is still row 3. Callers keep before at or below
    // firstRow.
    filled.growBy(before + values.count);
    const CifItemValue unknown = unknownValueOf(*this);
    for (unsigned r = 0; r < before; ++r)
        filled.append(unknown);
    for (CifItemValue& value : values)
        filled.appendMoved(&value);
    values.removeAll(); // only the places the values left
    cifSwapArrays(values, filled);
    firstRow -= before;
}

void CifDataItem::fillRows(unsigned rows)
{
    // Once the run begins at row 0, its count is also one past its last row, which the test below
    // relies on. A column already longer than rows is not cut.
    fillRowsBefore(firstRow);
    if (values.count < rows) {
        const CifItemValue unknown = unknownValueOf(*this);
        values.growBy(rows - values.count);
        while (values.count < rows)
            values.append(unknown);
    }
}

CifItemValue& CifDataItem::storedRow(unsigned row)
{
    if (values.count == 0)
        firstRow = row;
    else if (row < firstRow)
        fillRowsBefore(firstRow - row);
    // A column of rows 2 to 4 asked for row 6 gains "?" for rows 5 and 6 and returns position 4.
    // An empty column starts at the row itself and gains one value.
    while (rowEnd() <= row) {
        CifItemValue unknown = unknownValueOf(*this);
        values.appendMoved(&unknown);
    }
    return values.data[row - firstRow];
}

void CifDataItem::insertAtRow(unsigned row, CifItemValue* value, bool take)
{
    // The rows from row on move one down, whether stored or not.
    if (values.count == 0 && row <= firstRow)
        firstRow = row;
    else if (row < firstRow)
        fillRowsBefore(firstRow - row);
    // Inserting at row 3 before a column that starts at 5 first stores "?" for rows 3 and 4; the
    // insertion then moves these to 4 and 5 and the old first value to row 6.
    const unsigned at = row - firstRow;
    if (take)
        values.insertMoved(at, value);
    else
        values.insert(at, value, 1);
}

void CifDataItem::removeRow(unsigned row)
{
    // Nothing is stored for such a row, so the whole run just moves up by one.
    if (row < firstRow)
        --firstRow;
    else
        values.removeRange(row - firstRow, 1);
}

int CifDataItem::appendValue(CifItemValue* value)
{
    if (!value)
        return kCifBadRow;
    // A value of another kind is stored all the same; the result only reports the mismatch.
    values.append(*value);
    return value->valueKind == definition.valueKind ? 1 : kCifWrongKind;
}

int CifDataItem::insertValue(int row, CifItemValue* value)
{
    if (!value || row < 0 || unsigned(row) > rowEnd())
        return kCifBadRow;
    insertAtRow(unsigned(row), value, false);
    return value->valueKind == definition.valueKind ? 1 : kCifWrongKind;
}

int CifDataItem::removeValue(int row)
{
    // Unlike removeRow, this refuses a row before the column instead of shifting the run.
    CifItemValue* stored = row < 0 ? nullptr : valueAtRow(unsigned(row));
    if (!stored)
        return kCifBadRow;
    values.removeRange(unsigned(row) - firstRow, 1);
    return 1;
}

int CifDataItem::valueStatus(int row) const
{
    const CifItemValue* stored = row < 0 ? nullptr : valueAtRow(unsigned(row));
    return stored ? int(stored->status) : int(kCifBadRow);
}

int CifDataItem::replaceValue(int row, CifItemValue* value, int element)
{
    CifItemValue* stored = row < 0 ? nullptr : valueAtRow(unsigned(row));
    if (!value || !stored)
        return kCifBadRow;
    CifItemValue& target = *stored;
    // A single-element item, or a value with the full number of elements, is replaced whole.
    // Otherwise the value goes into one place of the list.
    if (definition.elementCount == 1 || int(value->elementCount) == definition.elementCount)
        return target.assign(*value);
    if (!target.elements() || element < 0)
        return kCifBadRow;
    ReVarCifArray<CifItemValue>& list = *target.elements();
    if (unsigned(element) < list.count)
        return list.data[element].assign(*value);
    // The list grows only by its next place: with elementCount 3 and two elements held, element 2
    // is appended and element 3 is refused.
    if (unsigned(element) == list.count && element < definition.elementCount) {
        list.append(*value);
        return list.data[element].status;
    }
    return kCifBadRow;
}

int CifDataItem::getValue(unsigned row, CifItemValue** out)
{
    CifItemValue* stored = valueAtRow(row);
    return stored ? stored->getValue(out) : kCifBadRow;
}

int CifDataItem::getText(unsigned row, CifString** out, int element)
{
    CifItemValue* stored = valueAtRow(row);
    return stored ? stored->getText(out, element) : kCifBadRow;
}
