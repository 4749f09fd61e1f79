#pragma once

#include <cmath>

// The element table: symbols, display radii and colours of the elements
// H (Z = 1) to U (Z = 92), and the entries of the compiled-in radius file.
//
// Every per-element array is indexed with Z - 1. Atomic numbers that come
// from files, dialogs or symbol lookups (which answer -1 for an unknown
// symbol) must be checked with isValidAtomicNumber before indexing.

#include <QString>
#include <vector>

#include "core/color.h"

inline constexpr int kElementCount = 92;

// The symbols "H" ... "U" in atomic-number order. An atom's symbol pointer
// points at one of these strings, so equal elements share the pointer.
extern const char* const gElementSymbols[kElementCount];
// Radius in angstroms and display colour of each element; built-in values
// until loadCovalentRadii overwrites them from the radius file.
extern float gElementRadii[kElementCount];
extern ColorRGB gElementColors[kElementCount];

// One line of the radius file.
struct ElementEntry {
    char symbol[8] = {}; // as written in the file, at most 7 characters
    float radius = 0.0f; // angstroms
    float red = 0.0f;    // 0 .. 65535
    float green = 0.0f;
    float blue = 0.0f;
};

// The entries of the radius file in file order (including the deuterium and
// dummy-atom rows, which have no atomic number). Owned by the table.
extern std::vector<ElementEntry*> gElementEntries;

inline constexpr bool isValidAtomicNumber(int z)
{
    return z >= 1 && z <= kElementCount;
}

// The symbol of an atomic number, or "" when it names no element.
const char* elementSymbolOf(int atomicNumber);

// Atomic number 1 ... 92 of a symbol, or -1 when the symbol is null, empty or
// names no element. Only the leading run of characters 'A' ... 'z' counts, so
// "Fe3+" gives 26; case is ignored. A text that holds a foreign byte
// anywhere ("N\xffa") names no element.
int atomicNumberOfSymbol(const char* symbol);

// The elements past uranium, which the table does not hold: the atomic
// number 93 ... 118 of a symbol of one of them ("Np" ... "Og", case ignored,
// the symbol alone), or -1. A reader that meets one must refuse it rather
// than read a lighter element from its first letter (Np as N, Pu as P).
inline constexpr int kLastKnownAtomicNumber = 118;
int atomicNumberBeyondTable(const char* symbol);
// The symbol of an atomic number 93 ... 118, or "".
const char* symbolBeyondTable(int atomicNumber);

// How a text must name its element.
enum class ElementTextForm {
    // The symbol alone, blanks around it ignored ("Fe", "fe"): a typed field.
    Symbol,
    // The symbol, then anything that begins with no letter ("Fe", "Fe1",
    // "Fe3+"): the labels of structure files.
    Label,
};

// What a text says of its element. Every text that becomes an element
// (typed, or read from a file) is judged here whole: a text is no element
// of its first letter because a later byte is damaged ("N\xffa" is no
// nitrogen) or because its two letters name a heavier element than the
// table holds ("Np" is no nitrogen either).
struct ElementReading {
    int z = -1;           // 1 ... kElementCount when the text names an element
    int beyondTable = -1; // 93 ... 118 when it names an element past uranium
    // Why it names none, to follow the text's subject ("The atom line
    // \"...\" names no element"); empty when z is an element.
    QString fault;
};
ElementReading readElementText(const QByteArray& text, ElementTextForm form);
// The same for a typed text (characters past Latin-1 are damaged bytes too).
ElementReading readElementText(const QString& text, ElementTextForm form);

// The first byte of a text that no element text holds (a control byte or a
// byte past ASCII), or -1: such a byte is damage, never part of a name.
int foreignElementByte(const char* text);

// Reads ":/Datafiles/CovalentRadii.txt" into gElementEntries, gElementRadii
// and gElementColors. Called once at start-up; a file that cannot be opened
// is reported and leaves the built-in values.
void loadCovalentRadii();
// The same from any file. A later load replaces the entries of an earlier one.
// Returns the number of entries read.
int loadCovalentRadiiFrom(const QString& path);

// Snaps *value to 0 or to reference when it lies within 1e-3 A of either
// (widened by a millionth of the reference for single-precision rounding
// of large blocks). The tolerance is absolute: a relative one grows with
// the block and, in a block thousands of angstroms deep, pulls atoms a
// fifth of an angstrom apart onto the same face. A reference of 0 leaves
// the value unchanged. Inline: slab builds snap every position they try.
inline void snapNearValue(float* value, float reference)
{
    if (!value || reference == 0.0f)
        return;
    const float tolerance = 1e-3f + 1e-6f * std::fabs(reference);
    if (std::fabs(*value) < tolerance)
        *value = 0.0f;
    else if (std::fabs(*value - reference) < tolerance)
        *value = reference;
}
