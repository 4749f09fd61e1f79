/*
 * Holds one CIF value: its text, its number when the kind is integer or real, and a status telling
 * an ordinary value from an unknown or inapplicable one. A value may also own a list of further
 * values or a separate text, and both share the single word extra_, told apart by kTextTag. The
 * setters keep text, number and status in step, and convertType changes the kind of a value
 * already there. Copying goes through copyFrom, which gives the copy its own list or separate
 * text.
 */
#include "cif/cif_item_value.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Keeps a private copy of text when it lies inside one of the strings that
// the value is about to change.
bool pointsInto(const char* text, const CifString* s)
{
    // The upper end counts as inside, so a pointer to the very end of the buffer is caught too. A
    // null s, as when there is no separate text, gives false.
    return s && text >= s->data && text <= s->data + s->maxLength();
}

} // namespace

CifItemValue::CifItemValue(int caseFlag, const CifString& text_)
    : text(text_), integerValue(0), flags(kCifTypeChecked | kCifRangeChecked | kCifParentChecked | (caseFlag ? kCifCaseSensitive : 0u)),
      valueKind(kCifText), status(kCifUnknown), elementCount(1), realValue(0.0),
      extra_(0)
{
    // The text alone decides the status: empty is unknown, a lone "." is inapplicable, and
    // anything else is present.
    if (text.length == 0) {
        status = kCifUnknown;
    } else if (text.length == 1 && text.data[0] == '.') {
        status = kCifInapplicable;
    } else {
        status = kCifPresent;
        setTextValue(new CifString(text));
    }
}

// Kinds 1 to 3 start as unknown and any other as kCifWrongKind. A list object is made only for an
// element count of 2 or more.
CifItemValue::CifItemValue(int valueKind_, unsigned elementCount_, int caseFlag)
    : integerValue(0), flags(kCifTypeChecked | kCifRangeChecked | kCifParentChecked | (caseFlag ? kCifCaseSensitive : 0u)),
      valueKind(int8_t(valueKind_)), status(valueKind_ >= 1 && valueKind_ <= 3 ? kCifUnknown : kCifWrongKind),
      elementCount(elementCount_), realValue(0.0), extra_(0)
{
    if (elementCount >= 2)
        setElements(new ReVarCifArray<CifItemValue>);
}

CifItemValue::CifItemValue(unsigned integer)
    : integerValue(int32_t(integer)), flags(kCifAllCheckFlags), valueKind(kCifInteger), status(kCifPresent), elementCount(1),
      realValue(0.0), extra_(0)
{
    char buffer[32];
    // The text is printed from the stored integer, so the two agree: 42 gives "42".
    std::snprintf(buffer, sizeof buffer, "%ld", long(integerValue));
    text.setText(buffer);
}

// The members are set before copyFrom runs because it may reach freeContent, which reads extra_ to
// decide what to delete.
CifItemValue::CifItemValue(const CifItemValue& other)
    : integerValue(0), flags(kCifAllCheckFlags), valueKind(kCifText), status(kCifUnknown), elementCount(1), realValue(0.0), extra_(0)
{
    copyFrom(other);
}

CifItemValue& CifItemValue::operator=(const CifItemValue& other)
{
    // Without this test, assigning a value to itself would clear the source before it is copied.
    if (this != &other) {
        clear();
        copyFrom(other);
    }
    return *this;
}

void CifItemValue::freeContent()
{
    // The tag decides the type to delete, so it must be read before extra_ is reset.
    if (extra_ & kTextTag)
        delete textValue();
    else
        delete elements();
    extra_ = 0;
}

// Takes ownership of list and stores it untagged; whatever extra_ owned before, list or text, is
// freed.
void CifItemValue::setElements(ReVarCifArray<CifItemValue>* list)
{
    freeContent();
    extra_ = reinterpret_cast<uintptr_t>(list);
}

void CifItemValue::setTextValue(CifString* separate)
{
    freeContent();
    // The tag occupies a pointer bit that alignment leaves clear. A null argument just leaves
    // extra_ empty.
    if (separate)
        extra_ = reinterpret_cast<uintptr_t>(separate) | kTextTag;
}

void CifItemValue::dropTextValue()
{
    if (extra_ & kTextTag) {
        delete textValue();
        extra_ = 0;
    }
}

// Expects extra_ to be empty already: when other has neither a list nor a separate text, nothing
// here frees old content.
void CifItemValue::copyFrom(const CifItemValue& other)
{
    flags = other.flags;
    valueKind = other.valueKind;
    status = other.status;
    elementCount = other.elementCount;
    text = other.text;
    integerValue = other.integerValue;
    realValue = other.realValue;
    if (other.elements()) {
        setElements(new ReVarCifArray<CifItemValue>(*other.elements()));
    } else if (status == kCifPresent) {
        if (valueKind == kCifText) {
            if (other.textValue())
                setTextValue(new CifString(*other.textValue()));
        } else if (valueKind != kCifInteger && valueKind != kCifReal) {
            // A present value of a kind other than text, integer or real is copied with its status
            // turned to kCifWrongKind.
            status = kCifWrongKind;
        }
    }
}

void CifItemValue::clear()
{
    freeContent();
    flags = kCifAllCheckFlags;
    valueKind = kCifText;
    status = kCifUnknown;
    elementCount = 1;
    integerValue = 0;
    realValue = 0.0;
    text.clear();
}

// Goes by the kind alone, not the status: a text value gives 0.0 even when its text reads "12".
double CifItemValue::number() const
{
    if (valueKind == kCifInteger)
        return integerValue;
    if (valueKind == kCifReal)
        return realValue;
    return 0.0;
}

int CifItemValue::getValue(CifItemValue** out)
{
    if (out)
        *out = this;
    return status;
}

// For a list, element picks from the outermost level and deeper levels use their first entry:
// element 2 of a list whose third entry is itself a list gives that inner list's first text. An
// index that is negative or past either the stored entries or elementCount gives kCifBadRow and a
// null *out. A value that is no list ignores element. The text handed out still belongs to the
// value.
int CifItemValue::getText(CifString** out, int element)
{
    CifItemValue* value = this;
    // Nested lists are bounded by the data: each level is a separate object.
    for (unsigned depth = 0; value->isList(); ++depth) {
        if (out)
            *out = nullptr;
        const unsigned available = value->elements() ? value->elements()->count : 0;
        const int wanted = depth == 0 ? element : 0;
        if (wanted < 0 || unsigned(wanted) >= available || unsigned(wanted) >= value->elementCount)
            return kCifBadRow;
        value = &value->elements()->data[wanted];
    }
    if (out)
        *out = &value->text;
    return value->status;
}

int CifItemValue::set(int valueKind_, int mark, const char* text_)
{
    CifString keep;
    // The caller may pass this value's own text, which the clearing below would wipe before it is
    // read.
    if (text_ && (pointsInto(text_, &text) || pointsInto(text_, textValue()))) {
        keep.setText(text_);
        text_ = keep.data;
    }
    text.clear();
    if (isList())
        return kCifListRefused;
    if (valueKind_ != kCifText)
        dropTextValue();
    valueKind = valueKind_;
    if (mark == kCifInapplicable) {
        status = kCifInapplicable;
        dropTextValue();
        return status;
    }
    // A null text_ falls through to unknown, whatever the mark.
    if (mark != kCifUnknown && text_) {
        text.setText(text_);
        // atoi and atof read the leading number and ignore the rest, so "1.234(5)" gives 1.234; a
        // text without a number gives 0 and still counts as present.
        if (valueKind == kCifInteger)
            integerValue = std::atoi(text_);
        else if (valueKind == kCifReal)
            realValue = std::atof(text_);
        // A text value's text is its text: a separate copy is kept only
        // where one differs (see textValue).
        dropTextValue();
        status = kCifPresent;
        return status;
    }
    status = kCifUnknown;
    dropTextValue();
    return status;
}

int CifItemValue::set(int valueKind_, int mark, const CifString& text_)
{
    if (isList() || mark == kCifUnknown || mark == kCifInapplicable)
        return set(valueKind_, mark, text_.data);
    // Copied first because text_ may be this value's own text or separate text, both of which are
    // changed below.
    const CifString keep(text_);
    text.clear();
    if (valueKind_ != kCifText)
        dropTextValue();
    valueKind = valueKind_;
    text = keep;
    if (valueKind == kCifInteger)
        integerValue = std::atoi(text.data);
    else if (valueKind == kCifReal)
        realValue = std::atof(text.data);
    dropTextValue();
    status = kCifPresent;
    return status;
}

int CifItemValue::setInteger(int n)
{
    if (isList())
        return kCifListRefused;
    // The kind must already be integer; otherwise the call changes nothing.
    if (valueKind != kCifInteger)
        return kCifWrongKind;
    integerValue = n;
    status = kCifPresent;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", long(n));
    text.setText(buffer);
    return kCifPresent;
}

int CifItemValue::setStatus(int status_)
{
    // A list passes the status on to its elements and leaves its own as it was.
    if (isList()) {
        if (elements())
            for (CifItemValue& element : *elements())
                element.setStatus(status_);
        return status_;
    }
    dropTextValue();
    integerValue = 0;
    realValue = 0.0;
    // Any flag beyond these three is dropped, and only case sensitivity is carried over.
    flags = kCifTypeChecked | kCifRangeChecked | kCifParentChecked | (flags & kCifCaseSensitive);
    status = status_;
    if (valueKind < 1 || valueKind > 3) {
        status = kCifWrongKind;
    } else if (status == kCifPresent) {
        // text was left alone above, so the number can be read back from it: an integer "12" set
        // to unknown has integerValue 0 but keeps its text, and setting it to present again
        // restores 12.
        if (valueKind == kCifInteger)
            integerValue = std::atoi(text.data);
        else if (valueKind == kCifReal)
            realValue = std::atof(text.data);
    }
    return status;
}

void CifItemValue::convertType(int valueKind_)
{
    // Any kind other than integer or real is taken as text.
    if (valueKind_ != kCifInteger && valueKind_ != kCifReal)
        valueKind_ = kCifText;
    if (valueKind == valueKind_)
        return;
    if (isList()) {
        if (elements())
            for (CifItemValue& element : *elements())
                element.convertType(valueKind_);
        valueKind = valueKind_;
        return;
    }
    // Unknown and inapplicable values have nothing to convert, so only their kind changes.
    if (status != kCifUnknown && status != kCifInapplicable) {
        if (valueKind_ == kCifText) {
            // The longest double in this format has 309 digits, a point, 6 decimals and a sign,
            // 317 characters in all, so it fits.
            char buffer[400];
            if (valueKind == kCifInteger)
                std::snprintf(buffer, sizeof buffer, "%d", int(integerValue));
            else if (valueKind == kCifReal)
                std::snprintf(buffer, sizeof buffer, "%lf", realValue);
            else
                buffer[0] = 0;
            // The new text is kept apart and text stays as written: a real written "1.50" gets
            // "1.500000" here.
            setTextValue(new CifString(buffer));
        } else if (valueKind == kCifText || (valueKind != kCifInteger && valueKind != kCifReal)) {
            // The separate text wins where there is one. Integers go through atof too, so "1e3"
            // becomes 1000, where atoi in set() would give 1.
            const double x = std::atof(textValue() ? textValue()->data : text.data);
            dropTextValue();
            // Converting a double outside the int32_t range is undefined, so such values become 0,
            // as does NaN, which fails both comparisons. Within the range the fraction is cut off:
            // 12.7 gives 12.
            if (valueKind_ == kCifInteger)
                integerValue = (x >= -2147483648.0 && x <= 2147483647.0) ? int32_t(x) : 0;
            else
                realValue = x;
        } else if (valueKind == kCifInteger) {
            realValue = integerValue;
        } else {
            integerValue = (realValue >= -2147483648.0 && realValue <= 2147483647.0) ? int32_t(realValue) : 0;
        }
    }
    valueKind = valueKind_;
}

// Between equal kinds this is a plain copy. Otherwise the value keeps its own kind, element count
// and case flag, takes over only the text, and ends as kCifWrongKind without any conversion.
int CifItemValue::assign(const CifItemValue& other)
{
    if (this == &other)
        return status;
    if (valueKind == other.valueKind) {
        *this = other;
        return status;
    }
    const int keepKind = valueKind;
    const uint32_t keepCount = elementCount;
    const uint32_t keepCase = flags & kCifCaseSensitive;
    // Copied before clear(), so the text survives even if other sits in this value's own list,
    // which clear() frees.
    CifString otherText(other.text);
    clear();
    valueKind = keepKind;
    elementCount = keepCount;
    // clear() has reset the flags, so the case flag saved above is put back in place of the
    // default.
    flags = (flags & ~kCifCaseSensitive) | keepCase;
    if (elementCount >= 2)
        setElements(new ReVarCifArray<CifItemValue>);
    text = otherText;
    status = kCifWrongKind;
    return status;
}

static_assert(sizeof(CifString) == 16, "strings are held by the million; keep them small");
// A new member that enlarges the value stops the build here; at 48 bytes, a million values take 48
// MB before their texts.
static_assert(sizeof(CifItemValue) == 48, "values are held by the million; keep them small");
