#pragma once

// Electron scattering factors. The compiled-in table holds, per element from
// hydrogen on, the nine coefficients of the X-ray form factor
// fx(s) = sum a_i exp(-b_i s^2) + c (International Tables Vol. C, Table
// 6.1.1.4; s = sin(theta)/lambda in 1/angstrom). Electron factors follow by
// the Mott-Bethe formula f = 0.023934 (Z - fx(s)) / s^2 angstrom.
//
// ScatteringFactorTable holds the coefficients of one crystal's atom types
// (row t for type index t + 1); a lattice owns one.

#include <QString>
#include <cstdint>
#include <vector>

class TCrystal;

// Lines read from the resource: atomic numbers 1 to 92.
inline constexpr int kScatteringFactorLines = 92;
inline constexpr int kScatteringFactorLineLength = 256;

// 1 / (8 pi^2 a0) in angstrom, the constant of the Mott-Bethe formula.
inline constexpr float kMottBetheConstant = 0.023934f;

struct ScatteringFactorTable {
    // Four values per type: a[4 t + i], b[4 t + i]; one per type: c[t].
    std::vector<float> a, b, c;
    // The atomic number each type was given (0 when no basis atom names it).
    std::vector<int16_t> atomicNumber;
    // False for a type whose coefficients could not be read (atomic number
    // outside 1 .. 92, no line, a line that does not parse): its atoms
    // scatter nothing.
    std::vector<uint8_t> usable;

    int typeCount() const { return static_cast<int>(c.size()); }
    void resize(int types);

    // The crystal's types mapped to atomic numbers through its basis atoms,
    // each filled from the program-wide lines (loaded on first use). Returns
    // the number of types left unusable.
    int fillFromCrystal(const TCrystal& crystal);
};

// Loads the program-wide lines from ":/Datafiles/ScatteringFactors.txt" on the
// first call. A file that cannot be opened is reported ("Unable to open file"
// with its path) and leaves the table unloaded, so the next call tries again.
bool loadScatteringFactorLines();
// The same from another file, replacing whatever was loaded (tests).
bool reloadScatteringFactorLines(const QString& path);
// The line of an atomic number (1 .. 92), or null when none is loaded.
const char* scatteringFactorLine(int atomicNumber);

// Parses "TOKEN a1 b1 a2 b2 a3 b3 a4 b4 c". False when the line does not hold
// the token and nine finite numbers.
bool parseScatteringFactorLine(const char* line, float a[4], float b[4], float* c);

// The electron scattering factor in angstrom at s^2 = g^2 / 4 (1/angstrom^2),
// without the Debye-Waller factor. s^2 = 0 takes the limit rule
// 0.023934 (a1 b1 + a2 b2 + a3 b3 + a4 b4 + c).
float electronScatteringFactor(const float a[4], const float b[4], float c, int atomicNumber, float s2);
