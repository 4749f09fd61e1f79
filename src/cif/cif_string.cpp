/*
 * Implements a copy-on-write string whose data pointer leads into a counted representation, while
 * length and growth step live in each string object. Before an edit, detach or grow gives the
 * string a representation of its own; insert and remove then shift the bytes and restore the
 * terminating NUL. Two static representations, one for empty strings and one for failed
 * allocations, are shared and not freed. The remaining code compares and matches strings, composes
 * item names and writes or reads the length-prefixed form used in the caches.
 */
#include "cif/cif_string.h"

#include "cif/cif_array.h"

#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// Marks a string whose allocation failed. detach refuses it, so an edit that depends on detach
// returns 0 and leaves the string empty.
CifStringRep gCifNullStringRep = {1, 0, {}};

// Shared by empty strings so that they need no allocation. detach treats it as shared even at a
// count of 1, so text is not written into it.
CifStringRep gCifEmptyStringRep = {1, 0, {}};

namespace {

const unsigned kSpareBytes = 4; // the NUL and a few spare zero bytes

// A zero-filled representation with room for n characters and a count of 1,
// or null when it cannot be allocated.
CifStringRep* allocateRep(uint64_t n)
{
    // Computed in 64 bits so that the sum cannot wrap for an accepted n. The limit on n also keeps
    // maxLength within its 32 bits.
    const uint64_t bytes = offsetof(CifStringRep, text) + n + kSpareBytes;
    if (n >= 0xFFFFFFF0u || bytes > SIZE_MAX)
        return nullptr;
    // malloc and memset rather than calloc: calloc bypasses the allocator's
    // fast path for the small blocks that most strings are.
    auto* rep = static_cast<CifStringRep*>(std::malloc(size_t(bytes)));
    if (rep) {
        // Keeps the compiler from folding the pair back into calloc.
        asm volatile("" : : "r"(rep) : "memory");
        std::memset(static_cast<void*>(rep), 0, size_t(bytes));
    }
    if (rep) {
        rep->count = 1;
        rep->maxLength = uint32_t(n);
    }
    return rep;
}

inline bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// Upper case of every byte; only ASCII letters change, whatever the locale,
// so that names compare the same on every system.
struct UpperTable
{
    // Signed on purpose for the ordering: bytes from 0x80 up become negative and sort before
    // ASCII. Byte 0xE9, for example, maps to -23, below 'A' at 65.
    signed char map[256];
    UpperTable()
    {
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<signed char>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
    }
};
const UpperTable kUpper;

inline signed char upperSigned(char c)
{
    // The cast keeps the index within 0 to 255 where plain char is signed.
    return kUpper.map[static_cast<unsigned char>(c)];
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and lifetime

void CifString::initSized(unsigned size, unsigned growIncrement_)
{
    // size includes the NUL, so a size of 10 gives room for 9 characters, and sizes 0 and 1 both
    // end up on the shared empty representation.
    const unsigned room = size > 0 ? size - 1 : 0;
    length = 0;
    if (room == 0) {
        ++gCifEmptyStringRep.count;
        data = gCifEmptyStringRep.text;
        growIncrement = growIncrement_;
        return;
    }
    CifStringRep* fresh = allocateRep(room);
    if (!fresh) {
        fresh = &gCifNullStringRep;
        ++fresh->count;
        // A growth step of 0 tells insert not to try growing.
        growIncrement = 0;
    } else {
        growIncrement = growIncrement_;
    }
    data = fresh->text;
}

CifString::CifString(const char* text, unsigned growIncrement_)
{
    const size_t textLength = text ? std::strlen(text) : 0;
    length = 0;
    // An empty text with a larger growth step still gets its own buffer, as the caller has asked
    // for room in advance.
    if (textLength == 0 && growIncrement_ <= 1) {
        ++gCifEmptyStringRep.count;
        data = gCifEmptyStringRep.text;
        growIncrement = growIncrement_;
        return;
    }
    uint64_t room = uint64_t(textLength) + 1;
    // Rounds the size including the NUL up to a multiple of the step: "hello" with step 4 needs 6
    // bytes, becomes 8, and so has room for 7 characters. Step 0 allocates exactly what is needed.
    if (growIncrement_ != 0)
        room = (room + growIncrement_ - 1) / growIncrement_ * growIncrement_;
    CifStringRep* fresh = allocateRep(room - 1);
    if (!fresh) {
        ++gCifNullStringRep.count;
        growIncrement = 0;
        data = gCifNullStringRep.text;
        return;
    }
    growIncrement = growIncrement_;
    data = fresh->text;
    if (textLength > 0)
        insert(0, text, unsigned(textLength), 1);
}

void CifString::releaseLast()
{
    // The static representations must not reach free(); their count goes back to 1 so that they
    // stay usable.
    CifStringRep* own = rep();
    if (own == &gCifNullStringRep || own == &gCifEmptyStringRep)
        own->count = 1;
    else
        std::free(own);
}

// ---------------------------------------------------------------------------
// Modification

int CifString::detach()
{
    // Ensures that this string alone holds its representation and returns 1, or returns 0 with the
    // string unchanged. Code that writes into data has to come through here first, or the change
    // would show in every string sharing the text.
    CifStringRep* const shared = rep();
    if (shared == &gCifNullStringRep)
        return 0;
    if (shared->count == 1 && shared != &gCifEmptyStringRep)
        return 1;
    // A private copy: an empty string of room 0 into which all characters
    // are inserted.
    CifString copy(1, 1);
    // The constructor above yields the shared empty representation, which would not be private, so
    // a real one of room 0 replaces it.
    CifStringRep* own = allocateRep(0);
    if (!own)
        return 0;
    copy.release();
    copy.data = own->text;
    if (length > 0 && copy.insert(0, data, length, 1) != length)
        return 0;
    // Take over the private copy's representation.
    ++copy.rep()->count;
    // The reference added just before balances the one that the destructor of copy drops, which
    // leaves this string as the sole owner. The growth step comes from copy too: for a shared
    // "abc" it starts at 1 and is 2 after the insert.
    data = copy.data;
    length = copy.length;
    growIncrement = copy.growIncrement;
    --shared->count; // it was shared, so it stays alive
    return 1;
}

// Makes room for at least shortfall more characters; doubles the growth step.
int CifString::grow(unsigned shortfall)
{
    // Requires a growth step other than 0, since it is the divisor below. Doubling it each time
    // keeps reallocations rare when a string is built from many small pieces.
    const uint64_t oldIncrement = growIncrement;
    const uint64_t newIncrement = oldIncrement * 2;
    // With step 4 and room 7, a shortfall of 3 gives extra 8 and room 15; a shortfall of 10 is
    // rounded up to 12 and gives room 19. The next step is 8 in both cases.
    uint64_t extra = shortfall > newIncrement ? shortfall : newIncrement;
    extra = (extra + oldIncrement - 1) / oldIncrement * oldIncrement;
    const uint64_t newMax = uint64_t(maxLength()) + extra;
    if (newMax >= 0xFFFFFFF0u)
        return 0;
    CifStringRep* fresh = allocateRep(newMax);
    if (!fresh)
        return 0;
    // The old text is copied, with its NUL, before release() may free it. Pointers into the old
    // buffer are invalid afterwards.
    std::memcpy(fresh->text, data, length + 1);
    release();
    data = fresh->text;
    growIncrement = newIncrement > 0x40000000u ? 0x40000000u : uint32_t(newIncrement);
    return 1;
}

// Inserts when insertMode is set and overwrites otherwise. The return value is the number of
// characters really stored, which can be less than count when the room cannot be enlarged.
unsigned CifString::insert(unsigned pos, const char* text, unsigned count, int insertMode)
{
    // Skips detach for the shared empty representation, which would allocate a buffer of room 0
    // only for grow to replace it at once.
    if (rep() == &gCifEmptyStringRep && text && count > 0 && insertMode && growIncrement != 0) {
        // Growing gives the string its own representation anyway.
        if (!grow(count))
            return 0;
    } else if (!detach()) {
        return 0;
    }
    if (!text)
        count = 0;
    // Text taken from this very string would not survive a reallocation.
    char* own = nullptr;
    // Checked after detach: had the text belonged to a shared representation, data would now point
    // elsewhere and the old text would still be held by its other owners.
    if (count > 0 && text >= data && text < data + maxLength() + kSpareBytes) {
        own = static_cast<char*>(std::malloc(count));
        if (!own)
            return 0;
        std::memcpy(own, text, count);
        text = own;
    }
    // The result of grow is not needed here, because the clipping below limits count to whatever
    // room there is.
    if (insertMode && maxLength() - length < count && growIncrement != 0)
        grow(count - (maxLength() - length));
    // A position past the end means appending, so no gap of undefined characters can arise.
    if (pos > length)
        pos = length;
    if (insertMode) {
        if (count > maxLength() - length)
            count = maxLength() - length;
        if (count > 0) {
            // Opens the gap, moving the tail first; the ranges overlap, hence memmove.
            std::memmove(data + pos + count, data + pos, length - pos);
            std::memmove(data + pos, text, count);
            length += count;
        }
    } else {
        // Overwriting does not enlarge the buffer. With room 6, writing "XYZ" at position 4 of
        // "abcdef" stores two characters and gives "abcdXY".
        if (count > maxLength() - pos)
            count = maxLength() - pos;
        if (count > 0)
            std::memmove(data + pos, text, count);
        if (pos + count > length)
            length = pos + count;
    }
    data[length] = 0;
    std::free(own);
    return count;
}

unsigned CifString::remove(unsigned pos, unsigned count)
{
    if (pos >= length || count == 0)
        return 0;
    if (!detach())
        return 0;
    // Comparing with length - pos avoids a wrap of pos + count for a huge count. Length 5, pos 3
    // and count 10 give end 5 and 2 characters removed.
    unsigned end = (length - pos < count) ? length : pos + count;
    const unsigned removed = end - pos;
    std::memmove(data + pos, data + end, length - end);
    length -= removed;
    data[length] = 0;
    return removed;
}

unsigned CifString::clear()
{
    // A sole owner keeps its buffer for reuse, while a sharer switches to a fresh empty string.
    // The result is 1 for a sharer and otherwise the number of characters removed, so an own
    // string that is already empty returns 0.
    if (rep() == &gCifNullStringRep)
        return 0;
    if (rep()->count != 1) {
        // Nothing of the shared text is needed: start a fresh empty one.
        CifString empty(1, 1);
        *this = empty;
        return 1;
    }
    return remove(0, length);
}

unsigned CifString::setText(const char* text)
{
    if (rep() == &gCifNullStringRep)
        return 0;
    // Building a new string avoids detach, which would copy the shared text only to have it
    // replaced.
    if (rep()->count != 1) {
        CifString fresh(text ? text : "", 1);
        *this = fresh;
        return length;
    }
    length = 0;
    data[0] = 0;
    if (!text)
        return 0;
    return insert(0, text, unsigned(std::strlen(text)), 1);
}

unsigned CifString::setText(const char* text, unsigned n)
{
    if (!text)
        n = 0;
    // Writes in place only when the buffer is private, large enough and does not contain the
    // source text. The n bytes are taken as they are, so they may include NULs.
    const CifStringRep* own = rep();
    if (own != &gCifNullStringRep && own != &gCifEmptyStringRep && own->count == 1 && n <= own->maxLength &&
        !(n > 0 && text >= data && text < data + own->maxLength + kSpareBytes)) {
        if (n > 0)
            std::memcpy(data, text, n);
        length = n;
        data[n] = 0;
        return n;
    }
    if (n == 0) {
        clear();
        return 0;
    }
    // Unlike the form without a length, this one also gives a new buffer to a string whose earlier
    // allocation failed. If allocation fails here, the old text stays.
    CifStringRep* fresh = allocateRep(n);
    if (!fresh)
        return 0;
    // Copy before release: text may point into the buffer that release() frees.
    std::memcpy(fresh->text, text, n);
    release();
    data = fresh->text;
    length = n;
    // A string that could not grow gets a step again, as grow divides by it.
    if (growIncrement == 0)
        growIncrement = 1;
    return n;
}

unsigned CifString::copyText(const CifString* other)
{
    if (!other)
        return 0;
    if (other == this)
        return length;
    // After this the string has characters of its own instead of sharing those of other. keep
    // holds the source alive while this string detaches and is emptied.
    CifString keep(*other); // other may share this representation
    if (!detach())
        return 0;
    length = 0;
    data[0] = 0;
    return insert(0, keep.data, keep.length, 1);
}

unsigned CifString::append(const char* text)
{
    if (!text)
        return 0;
    return insert(length, text, unsigned(std::strlen(text)), 1);
}

unsigned CifString::append(const CifString& text)
{
    // Holds the source during the insert, so that appending a string to itself works even when the
    // buffer is replaced.
    CifString keep(text);
    return insert(length, keep.data, keep.length, 1);
}

unsigned CifString::appendInteger(unsigned n)
{
    char buffer[32];
    // Printed as a signed number, so a negative value passed through the unsigned parameter keeps
    // its sign: 0xFFFFFFFF appends "-1".
    std::snprintf(buffer, sizeof buffer, "%d", int(n));
    return append(buffer);
}

unsigned CifString::appendReal(double x)
{
    // Enough for the largest double, which has 309 digits before the point, plus sign, point and
    // six decimals. Small values lose digits: 0.0000001 appends "0.000000".
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%lf", x);
    return append(buffer);
}

void CifString::toLower()
{
    if (length == 0 || !detach())
        return;
    for (unsigned i = 0; i < length; ++i)
        data[i] = cifToLower(data[i]);
}

void CifString::normalizeSpaces()
{
    if (length == 0 || !detach())
        return;
    unsigned start = 0;
    while (start < length && isWhite(data[start]))
        ++start;
    unsigned end = length;
    while (end > start && isWhite(data[end - 1]))
        --end;
    // Copy the kept part down, keeping only the first character of every
    // inner run of white space.
    unsigned out = 0;
    // out never runs ahead of i, so copying within the same buffer is fine. " a \t b\n" becomes "a
    // b", while "a\t b" keeps the tab because it comes first in its run.
    for (unsigned i = start; i < end; ++i) {
        if (isWhite(data[i]) && out > 0 && isWhite(data[out - 1]))
            continue;
        data[out++] = data[i];
    }
    length = out;
    data[length] = 0;
}

int CifString::makeItemName(const char* category, const char* item)
{
    return makeCifItemName(this, category, item);
}

void cifSwapStrings(CifString& a, CifString& b)
{
    // Exchanging the pointers leaves the reference counts right, since each representation keeps
    // the same number of holders.
    char* data = a.data;
    a.data = b.data;
    b.data = data;
    const uint32_t length = a.length;
    a.length = b.length;
    b.length = length;
    const uint32_t grow = a.growIncrement;
    a.growIncrement = b.growIncrement;
    b.growIncrement = grow;
}

int makeCifItemName(CifString* target, const char* category, const char* item)
{
    if (!target || !category || !item)
        return 0;
    if (target->rep() == &gCifNullStringRep)
        return 1;
    // Composed in one piece: growing the target step by step would
    // reallocate it for every part.
    const size_t c = std::strlen(category);
    const size_t i = std::strlen(item);
    // Counts the underscore and the point: "atom" and "id" give 4 + 2 + 2 = 8 characters,
    // "_atom.id", with the point at index c + 1 = 5.
    const size_t n = c + i + 2;
    if (n >= 0xFFFFFFF0u)
        return 0;
    char local[256];
    // Short names are composed on the stack, which leaves room for the NUL up to n = 255. As the
    // buffer is separate from the target, category and item may point into the target's own text.
    char* buffer = n < sizeof local ? local : static_cast<char*>(std::malloc(n + 1));
    if (!buffer)
        return 0;
    buffer[0] = '_';
    std::memcpy(buffer + 1, category, c);
    buffer[c + 1] = '.';
    std::memcpy(buffer + c + 2, item, i);
    buffer[n] = 0;
    target->setText(buffer, unsigned(n));
    if (buffer != local)
        std::free(buffer);
    return 1;
}

char& CifString::operator[](unsigned i)
{
    // The caller may write through the reference, so a shared text is detached even when the
    // access only reads. The const overload leaves it shared.
    if (!detach())
        return gCifNullStringRep.text[0];
    return data[checkIndex(i)];
}

char CifString::operator[](unsigned i) const
{
    return data[checkIndex(i)];
}

// ---------------------------------------------------------------------------
// Queries

unsigned CifString::checkIndex(unsigned i) const
{
    // The bound is the room, not the current length, so the NUL can be addressed too. For an index
    // beyond it, the value returned by the handler is used as the index.
    if (i <= maxLength())
        return i;
    return gCifIndexErrorHandler("CifString", i, maxLength());
}

int CifString::compare(const CifString& other) const
{
    // Orders by unsigned byte values, and a prefix sorts before the longer string: "ab" is less
    // than "abc".
    const unsigned n = length < other.length ? length : other.length;
    const int c = std::memcmp(data, other.data, n);
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (length == other.length)
        return 0;
    return length < other.length ? -1 : 1;
}

int CifString::compareN(const CifString& other, unsigned n) const
{
    const unsigned shorter = length < other.length ? length : other.length;
    const unsigned m = shorter < n ? shorter : n;
    const int c = std::memcmp(data, other.data, m);
    if (c != 0)
        return c < 0 ? -1 : 1;
    // Equal when the first n characters agree or both strings end together. "abc" and "abd" are
    // equal for n = 2; "ab" and "abc" for n = 3 give -1.
    if (m == n || length == other.length)
        return 0;
    return length < other.length ? -1 : 1;
}

int cifCompare(const char* a, const char* b)
{
    const int c = std::strcmp(a ? a : "", b ? b : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int cifCompareNoCase(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    // Equal bytes fold equally: pass over them before folding.
    while (*a == *b) {
        if (*a == 0)
            return 0;
        ++a;
        ++b;
    }
    for (;; ++a, ++b) {
        // The signed order puts a byte from 0x80 up even before the end of a string, so "a"
        // followed by 0xE9 sorts before plain "a". cifCompare, based on strcmp, orders these the
        // other way round.
        const signed char x = upperSigned(*a);
        const signed char y = upperSigned(*b);
        if (x < y)
            return -1;
        if (x > y)
            return 1;
        if (x == 0)
            return 0;
    }
}

int cifCompareNoCaseN(const char* a, const char* b, unsigned n)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    for (unsigned i = 0; i < n; ++i, ++a, ++b) {
        const signed char x = upperSigned(*a);
        const signed char y = upperSigned(*b);
        if (x < y)
            return -1;
        if (x > y)
            return 1;
        // Both strings end here, as the folded bytes are known to be equal; going on would read
        // past the NUL.
        if (x == 0)
            return 0;
    }
    return 0;
}

int CifString::compareNoCase(const CifString& other) const
{
    // Works on C strings and so stops at the first NUL, whereas compare covers the full stored
    // length.
    return cifCompareNoCase(data, other.data);
}

int CifString::compareNoCase(const char* other) const
{
    return cifCompareNoCase(data, other);
}

int CifString::compareNoCaseN(const CifString& other, unsigned n) const
{
    return cifCompareNoCaseN(data, other.data, n);
}

unsigned CifString::lineCount() const
{
    if (!data)
        return 0;
    // Counts newline characters, so a last line without one is not included: "a\nb" gives 1.
    unsigned lines = 0;
    for (unsigned i = 0; i < length; ++i)
        if (data[i] == '\n')
            ++lines;
    return lines;
}

namespace {

bool containsAt(const char* text, unsigned textLength, const char* part, unsigned partLength)
{
    if (partLength == 0)
        return true;
    if (partLength > textLength)
        return false;
    // The loop bound keeps each memcmp inside the text. The caller's lengths count, not the NUL.
    for (unsigned i = 0; i + partLength <= textLength; ++i)
        if (std::memcmp(text + i, part, partLength) == 0)
            return true;
    return false;
}

} // namespace

int CifString::matchesPattern(const CifString& pattern, char wildcard) const
{
    // The wildcard has a meaning only as first or last character; elsewhere it is compared
    // literally. A leading one makes this a search anywhere in the text, so with '*' the pattern
    // "*b" matches "abc". Without a leading one the pattern is tested as a prefix. Case matters.
    const unsigned n = pattern.length;
    const bool leading = n > 0 && pattern.data[0] == wildcard;
    const bool trailing = n > 0 && pattern.data[n - 1] == wildcard;
    if (!leading && !trailing)
        return length >= n && std::memcmp(data, pattern.data, n) == 0;
    if (trailing && !leading)
        return length >= n - 1 && std::memcmp(data, pattern.data, n - 1) == 0;
    if (leading && !trailing)
        return containsAt(data, length, pattern.data + 1, n - 1);
    // Both ends: a lone wildcard stands for both and matches everything.
    const unsigned inner = n >= 2 ? n - 2 : 0;
    return containsAt(data, length, pattern.data + 1, inner);
}

namespace {

// Bytes into a stream: straight into its buffer when they fit there (as
// putc does), through fwrite otherwise. A cache is written in about two
// million pieces, most of them a few bytes long.
inline void putBytes(FILE* file, const char* bytes, size_t n)
{
#if defined(__GLIBC__)
    // Writing through the stream's own pointers takes no lock, nor does the call below, so no
    // other thread may use the stream meanwhile. A stream that has no buffer yet has a null
    // pointer and goes to fwrite_unlocked, which sets one up.
    if (size_t(file->_IO_write_end - file->_IO_write_ptr) >= n && file->_IO_write_ptr) {
        std::memcpy(file->_IO_write_ptr, bytes, n);
        file->_IO_write_ptr += n;
        return;
    }
#endif
    fwrite_unlocked(bytes, 1, n, file);
}

} // namespace

void cifWriteNumbers(FILE* file, std::initializer_list<long> numbers, const char* end)
{
    // The caches hold about a million of these lines; formatting them by
    // hand is several times faster than fprintf and gives the same bytes.
    char line[16 * 21 + 8];
    char* at = line;
    // The longest 64-bit number takes 20 characters and its separator one more, so 16 numbers fit;
    // the last 8 bytes are reserved for end.
    char* const stop = line + sizeof line - 8;
    bool first = true;
    for (const long n : numbers) {
        if (!first)
            *at++ = ' ';
        first = false;
        at = std::to_chars(at, stop, n).ptr;
    }
    while (*end && at < line + sizeof line)
        *at++ = *end++;
    putBytes(file, line, size_t(at - line));
}

void CifString::writeTo(FILE* file) const
{
    if (!file)
        return;
    // " LENGTH TEXT\n" in one write when it is short, as most texts are.
    char line[256];
    // "abc" is written as " 3 abc\n" and an empty string as " 0 \n". The explicit length is what
    // lets readFrom restore texts containing spaces or newlines.
    line[0] = ' ';
    char* at = std::to_chars(line + 1, line + 24, int(length)).ptr;
    *at++ = ' ';
    // The 32 bytes held back cover the number, both spaces and the newline, so texts of up to 223
    // characters go out in one piece.
    if (length > 0 && length < sizeof line - 32) {
        std::memcpy(at, data, length);
        at += length;
        *at++ = '\n';
        putBytes(file, line, size_t(at - line));
        return;
    }
    putBytes(file, line, size_t(at - line));
    if (length > 0)
        putBytes(file, data, length);
    putc_unlocked('\n', file);
}

int CifString::readFrom(FILE* file)
{
    if (!file)
        return 0;
    int count = 0;
    if (std::fscanf(file, "%d", &count) != 1)
        return 0;
    // An empty text succeeds without changing this string. The space and newline left in the
    // stream are skipped by the next "%d".
    if (count <= 0)
        return 1;
    // Consumes exactly the one separating space, so that leading white space of the text itself is
    // preserved.
    if (std::fgetc(file) == EOF)
        return 0;
    // Read in bounded chunks so that a garbage count cannot make us allocate
    // more than the file really holds.
    CifString text(1, 1);
    char buffer[65536];
    unsigned left = unsigned(count);
    while (left > 0) {
        const size_t want = left < sizeof buffer ? left : sizeof buffer;
        const size_t got = std::fread(buffer, 1, want, file);
        // A file that ends early fails here. The text is collected in a local string, so this
        // string changes only once everything has been read.
        if (got != want)
            return 0;
        if (text.insert(text.length, buffer, unsigned(got), 1) != got)
            return 0;
        left -= unsigned(got);
    }
    *this = text;
    return 1;
}
