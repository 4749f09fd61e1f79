#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

// Shared representation of a CifString: a reference count and the room for
// characters, followed by the characters, their terminating NUL and a few
// spare zero bytes.
struct CifStringRep
{
    int32_t count;
    uint32_t maxLength; // characters the representation can hold
    char text[8];
};

// The representation a string falls back to when memory runs out. It is
// never freed, and every modifying operation on a string holding it fails.
extern CifStringRep gCifNullStringRep;

// The representation every empty string starts out sharing; like the null
// one it is never freed, and the first change gives the string its own.
extern CifStringRep gCifEmptyStringRep;

// Reference-counted text with copy-on-write. Copies share one representation
// until one of them is about to change. A growable string doubles its growth
// step each time it has to grow.
//
// Objects of this class are relocated by plain memory moves inside the CIF
// arrays: they never point into themselves. A string is 16 bytes (a large
// file holds millions of them): its representation and room are found
// through its characters, which always lie at the representation's text.
class CifString
{
public:
    char* data;             // always NUL-terminated
    uint32_t length;        // characters held
    uint32_t growIncrement; // current growth step; 0 makes the string fixed-size

    CifStringRep* rep() const
    {
        return reinterpret_cast<CifStringRep*>(data - offsetof(CifStringRep, text));
    }
    // Characters the representation can hold.
    uint32_t maxLength() const { return rep()->maxLength; }

    // The copying and the lifetime are inline: strings are made, shared and
    // dropped by the hundred thousand while a file is read.
    CifString(unsigned size = 1, unsigned growIncrement_ = 1)
    {
        if (size <= 1) {
            ++gCifEmptyStringRep.count;
            data = gCifEmptyStringRep.text;
            length = 0;
            growIncrement = growIncrement_;
        } else {
            initSized(size, growIncrement_);
        }
    }
    CifString(const char* text, unsigned growIncrement = 1);
    CifString(const CifString& other)
        : data(other.data), length(other.length), growIncrement(other.growIncrement)
    {
        ++rep()->count;
    }
    CifString& operator=(const CifString& other)
    {
        if (this == &other)
            return *this;
        if (data != other.data) {
            release();
            ++other.rep()->count;
        }
        data = other.data;
        length = other.length;
        growIncrement = other.growIncrement;
        return *this;
    }
    ~CifString() { release(); }

    // Modification; each returns 0 without effect when the string holds the
    // null representation.
    int detach();
    unsigned insert(unsigned pos, const char* text, unsigned count, int insertMode = 1);
    unsigned remove(unsigned pos, unsigned count);
    unsigned clear();
    unsigned setText(const char* text);
    // Replaces the text by n characters at text (which need no NUL).
    unsigned setText(const char* text, unsigned n);
    unsigned copyText(const CifString* other);
    unsigned append(const char* text);
    unsigned append(const CifString& text);
    unsigned appendInteger(unsigned n);
    unsigned appendReal(double x);
    void toLower();
    void normalizeSpaces();
    // Builds "_" + category + "." + item into this string; 0 when a part is missing.
    int makeItemName(const char* category, const char* item);

    char& operator[](unsigned i);
    char operator[](unsigned i) const;

    // Queries.
    unsigned checkIndex(unsigned i) const;
    int compare(const CifString& other) const;
    int compareN(const CifString& other, unsigned n) const;
    int compareNoCase(const CifString& other) const;
    int compareNoCaseN(const CifString& other, unsigned n) const;
    int compareNoCase(const char* other) const;
    unsigned lineCount() const;
    int matchesPattern(const CifString& pattern, char wildcard) const;
    bool isEmpty() const { return length == 0; }
    const char* c_str() const { return data; }

    // Text record " %d %s\n" used by the compiled caches.
    void writeTo(FILE* file) const;
    // Reads a count and that many characters; returns 1 when a record was
    // read (a count of 0 or less leaves the text unchanged), 0 on a damaged
    // or truncated record.
    int readFrom(FILE* file);

private:
    void release()
    {
        if (--rep()->count <= 0)
            releaseLast();
    }
    // The last owner went: frees the representation (the shared static ones stay).
    void releaseLast();
    void initSized(unsigned size, unsigned growIncrement);
    int grow(unsigned shortfall);
};

// Letter case of ASCII letters; other bytes stay, whatever the locale.
inline char cifToUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline char cifToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Exchanges two strings without touching their characters.
void cifSwapStrings(CifString& a, CifString& b);

// Case-insensitive comparison of NUL-terminated texts: -1, 0 or 1.
int cifCompareNoCase(const char* a, const char* b);
int cifCompareNoCaseN(const char* a, const char* b, unsigned n);
// Case-sensitive comparison of NUL-terminated texts (bytes as unsigned): -1, 0 or 1.
int cifCompare(const char* a, const char* b);
// Builds "_" + category + "." + item into target; 0 when a part is missing.
int makeCifItemName(CifString* target, const char* category, const char* item);

// Writes the numbers as fprintf's "%ld %ld ..." would, then `end`.
void cifWriteNumbers(FILE* file, std::initializer_list<long> numbers, const char* end = "\n");
