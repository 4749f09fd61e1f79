#pragma once

#include "cif/cif_array.h"
#include "cif/cif_string.h"

#include <cstdint>
#include <cstdio>

class CifCacheReader;

// Check flags of a value.
enum : uint32_t {
    kCifCaseSensitive = 1u,   // the text compares with regard to case
    kCifTypeChecked = 2u,     // passed its type-expression check
    kCifRangeChecked = 4u,    // passed its enumeration or range check
    kCifParentChecked = 8u,   // passed its parent check
    kCifAllCheckFlags = 15u,
};

// Value kinds.
enum : int32_t { kCifText = 1, kCifInteger = 2, kCifReal = 3 };

// Value statuses and result codes of the CIF library.
enum : int32_t {
    kCifPresent = 0,
    kCifUnknown = 1,          // written "?", or absent
    kCifInapplicable = 2,     // written "."
    kCifMissingInParent = 1001,
    kCifWrongKind = 10004,
    kCifNotEnumerated = 10005,
    kCifOutOfRange = 10006,
    kCifNoParent = 10007,
    kCifTypeMismatch = 10020,
    kCifBadRow = 10051,
    kCifBadItem = 10052,
    kCifBadCategory = 10053,
    kCifBadBlock = 10054,
    kCifListRefused = 10057,
};

// One value of an item (one row of a column). A list value (element count
// of 2 or more) holds its elements as values of their own.
class CifItemValue
{
public:
    // Laid out so that the value takes 48 bytes: a large file holds
    // millions of them.
    CifString text; // the value as written
    int32_t integerValue;
    uint8_t flags;         // check flags (above)
    int8_t valueKind;      // 1 text, 2 integer, 3 real
    int16_t status;        // 0 present, 1 "?", 2 ".", or a check code
    uint32_t elementCount; // 1 for a plain value
    double realValue;

    CifItemValue()
        : integerValue(0), flags(kCifAllCheckFlags), valueKind(kCifText), status(kCifUnknown), elementCount(1), realValue(0.0), extra_(0)
    {
    }
    CifItemValue(int caseFlag, const CifString& text);
    CifItemValue(int valueKind, unsigned elementCount, int caseFlag);
    explicit CifItemValue(unsigned integer);
    CifItemValue(const CifItemValue& other);
    CifItemValue& operator=(const CifItemValue& other);
    ~CifItemValue()
    {
        if (extra_)
            freeContent();
    }

    // The elements of a list value (owned; list values only), or null.
    ReVarCifArray<CifItemValue>* elements() const
    {
        return (extra_ & kTextTag) ? nullptr : reinterpret_cast<ReVarCifArray<CifItemValue>*>(extra_);
    }
    // The text of an ordinary text value where it differs from text (a
    // number converted to text keeps its written text beside it); null
    // means it reads as text. Owned.
    CifString* textValue() const
    {
        return (extra_ & kTextTag) ? reinterpret_cast<CifString*>(extra_ & ~kTextTag) : nullptr;
    }
    // Each takes ownership and frees what the value held before (elements
    // or text alike: a value holds one or the other).
    void setElements(ReVarCifArray<CifItemValue>* list);
    void setTextValue(CifString* text);

    void clear();
    bool isList() const { return elementCount > 1; }
    bool caseSensitive() const { return flags & kCifCaseSensitive; }
    // Status 0: an ordinary value.
    bool isPresent() const { return status == kCifPresent; }
    // The number of an integer or real value (0 for other kinds).
    double number() const;

    int getValue(CifItemValue** out);
    int getText(CifString** out, int element = 0);

    // mark: 1 unknown, 2 inapplicable, anything else a value parsed from text.
    int set(int valueKind, int mark, const char* text);
    // The same, sharing the characters of text.
    int set(int valueKind, int mark, const CifString& text);
    int setInteger(int n);
    int setStatus(int status);
    void convertType(int valueKind);
    int assign(const CifItemValue& other);

    // Cache records (cif_cache.cpp); readCache is 1 on success, 0 on a
    // damaged record.
    void writeCache(FILE* file) const;
    int readCache(CifCacheReader& in, int depth = 0);

private:
    // A list's elements, or a separate text tagged in the lowest bit (both
    // are heap objects aligned to at least 8 bytes), or 0. A list value
    // never carries a separate text, so the two share one field.
    static constexpr uintptr_t kTextTag = 1;
    uintptr_t extra_;

    void freeContent();
    // Frees a separate text (never a list's elements).
    void dropTextValue();
    void copyFrom(const CifItemValue& other);
};
