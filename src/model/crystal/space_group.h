#pragma once

// Space groups and symmetry operators: the compiled-in table of the 230
// groups (":/Datafiles/spacegroups.txt"), its decoding and expansion into the
// full list of general-position operators, operator texts ("-x+y,y,-z+1/2")
// in both directions, and the Hermann-Mauguin symbols.
//
// Table line: number, centrosymmetric flag, generator count n, n pairs of
// (rotation number 1..64 in gGeneratorRotations, hexadecimal translation
// code), alternate-setting flag and, when it is 1, the setting transformation
// as an octal 18-bit rotation code and a hexadecimal translation code.

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.h"

constexpr int kMaxSymmetryOperators = 200;
constexpr int kSymmetryOperatorTextSize = 64;      // 63 characters and the NUL
constexpr int kMaxSymmetryComponentLength = 31;    // one of the three components, spaces dropped
constexpr int kSpaceGroupCount = 230;
constexpr int kMaxSpaceGroupGenerators = 20;
constexpr int kSpaceGroupLineSize = 256;

// One operator, kept as text and as matrix (rows 0..2: coefficients of x, y,
// z in columns 0..2 and the translation in column 3; row 3 is 0, 0, 0, 1).
struct SymmetryOperator {
    char text[kSymmetryOperatorTextSize] = "x,y,z";
    Matrix4 matrix;
};

// The 64 rotations that generator numbers refer to, as 18-bit rotation codes
// (6 bits per row, x row highest; in each row bits 0..2 set the z, y, x
// columns to 1 and bits 3..5 negate them). Row 1 is the identity, octal 40201.
extern const int gGeneratorRotations[64];

struct SymmetryFraction {
    double value; // exact to the last bit: operators snap their translations to it
    char text[4];
};
// 1/2, 1/3, 2/3, 1/4, 3/4, 1/6, 5/6, 1/8, 3/8, 5/8, 7/8.
extern const SymmetryFraction gSymmetryFractions[11];

// Short Hermann-Mauguin symbols of groups 1..230 (index number - 1).
extern const char* const gSpaceGroupSymbols[kSpaceGroupCount];

// A Hermann-Mauguin symbol with each screw axis's subscript written as the
// tables write it: "P2(1)/c", "P2~1~/c" and the Unicode subscript digits
// give "P21/c". A parenthesis or tilde that makes no screw axis of the
// digit before it stays as written.
std::string plainGroupSymbol(const std::string& written);

// One decoded table line; lives only while a group is being read.
struct SpaceGroupEntry {
    bool centrosymmetric = false;
    int generatorCount = 0;
    Matrix4 generators[kMaxSpaceGroupGenerators];
    bool hasAlternateSetting = false;
    Matrix4 setting;          // S: standard coordinates -> second setting
    Matrix4 inverseSetting;   // S^-1
};

// The expansion of one table line.
struct SpaceGroupOperators {
    int count = 0;
    bool hasAlternateSetting = false;
    bool centrosymmetric = false;
    Matrix4 matrices[kMaxSymmetryOperators];
    char texts[kMaxSymmetryOperators][kSymmetryOperatorTextSize] = {};
};

// Decodes an 18-bit rotation code and a translation code (nibbles from the
// highest: numerator x, denominator x, numerator y, ...; numerator digits 9..f
// stand for 8 - digit) into out.
void buildGeneratorMatrix(int rotationCode, int translationCode, Matrix4& out);

// out = a . b with each translation reduced into [0, 1) (values below 0.001
// or above 0.999 become 0). out may be a or b.
void multiplySymmetryMatrices(const Matrix4& a, const Matrix4& b, Matrix4& out);

// Parses one table line. The generators are transformed into the second
// setting when useAlternateSetting is set and the line has one. Returns false
// (with a reason in error, when given) for a line that does not follow the
// format; entry is then unusable.
bool parseSpaceGroupLine(const char* line, bool useAlternateSetting, SpaceGroupEntry& entry,
                         QString* error = nullptr);

// Expands one table line into the full operator list: the identity, then
// each generator's powers times the operators that existed before it, then,
// for a centrosymmetric line, the inversion times every operator. A line that
// cannot be parsed leaves the identity alone.
void generateSymmetryOperators(const char* line, bool useAlternateSetting, SpaceGroupOperators& out);

// Copies line groupNumber (1..230) of the compiled-in table into line (256
// bytes). When the table cannot be opened or is too short, shows a message,
// copies the line of group 1 and returns false.
bool readSpaceGroupLine(int groupNumber, char* line);

// readSpaceGroupLine followed by generateSymmetryOperators.
void readSpaceGroup(int groupNumber, bool useAlternateSetting, SpaceGroupOperators& out);

// Writes the operator text of m into text (at most 63 characters and the NUL).
// Translations close to one of the eleven fractions are replaced in m by the
// fraction's single-precision value; other negative translations are moved
// into [0, 1) in m.
void formatSymmetryOperator(char* text, Matrix4& m);

// The text of one coefficient magnitude: empty for 1, a fraction text, an
// integer or a "%f" number. text must hold 32 bytes.
void formatSymmetryCoefficient(float magnitude, char* text);

// Reads an operator text such as "-x+y, y, -z+1/2", "x+0.5,0.25-y,z" or
// "1/2+X,y,z" into out. Translations are kept as written (not reduced),
// but for the decimals exactTranslationsText writes as fractions.
// Returns false with a reason in error (when given) for a text that is not
// three readable components, is longer than 63 characters or has a
// component longer than 31 characters; out is then left unchanged.
bool parseSymmetryOperator(const char* text, Matrix4& out, QString* error = nullptr);

// Translations written as decimals are taken for the twelfth or
// twenty-fourth of the cell they round to their written digits ("0.6667",
// "0.333", "0.04167" are 2/3, 1/3 and 1/24 exactly), when written to at
// least three places; any other decimal is kept as written. This is the
// operator text with each such translation written as that fraction
// ("0.6667+x,y,z" gives "2/3+x,y,z"), the rest as written, so that a file
// written from it holds what the operator holds.
std::string exactTranslationsText(const char* text);

// The value of a coefficient text: after the last letter x, y or z (any case)
// when there is one, an optional sign, then a number or a fraction such as
// "1/3". Returns false when no number can be read.
bool parseFractionValue(const char* text, float* value);

// One setting of a space group: a line of the compiled-in settings table
// ":/Datafiles/spacegroup_settings.txt", which lists every setting of the
// International Tables with the symbols that name it.
enum class SpaceGroupSettingKind {
    Standard,  // the first setting of spacegroups.txt
    Alternate, // its second setting (origin choice 2, rhombohedral axes)
    Other,     // any other cell or axis choice
};

struct SpaceGroupSetting {
    int number = 1;
    SpaceGroupSettingKind kind = SpaceGroupSettingKind::Standard;
    std::string symbol; // the first of its symbols, e.g. "P 1 21/n 1" or "R -3 m:H"
    std::string line;   // its generators, encoded like a spacegroups.txt line
};

// The settings table in its file order (empty when it cannot be read).
const std::vector<SpaceGroupSetting>& spaceGroupSettings();

// The setting a Hermann-Mauguin symbol names, whatever its spacing and case:
// short ("P21/n") or full ("P 1 21/n 1", "P 21/b 21/c 21/a", "F 4/m -3 2/m")
// forms, the "e" glide and bar-less cubic symbols ("Cmce", "Fm3m"), and an
// origin or axes suffix (":1", ":2", ":H", ":R", or a trailing " S", " Z",
// " H", " R"). A symbol without a suffix names the group's first origin;
// for a rhombohedral group it names hexagonal axes unless rhombohedralAxes
// is set. Null when no setting has the symbol.
const SpaceGroupSetting* findSpaceGroupSetting(const char* symbol, bool rhombohedralAxes = false);

// The setting a full triclinic, monoclinic or orthorhombic symbol of three
// positions names in an axis order the tables do not list ("B 1 21 1",
// "P 1 -1 1", "A 1 1 2/b"): the tabled setting its letters spell with the
// axes taken in another order ("C 1 1 21", "P -1"), as a setting of its own
// (kind Other, named by the symbol as written) whose operators stand on the
// symbol's own axes. Null for a symbol of another kind, one the tables
// list, or one no order of its axes makes a tabled symbol. The settings
// made live as long as the program.
const SpaceGroupSetting* findSpaceGroupSettingInAnyAxisOrder(const char* symbol);

// The full list of operators of a setting.
void generateSettingOperators(const SpaceGroupSetting& setting, SpaceGroupOperators& out);

// The setting whose general position is the given operator list, compared
// as sets with translations taken modulo whole cells; the settings of
// groupNumber are tried first. Null when no setting has exactly these
// operators (an edited list, another origin).
const SpaceGroupSetting* findSettingOfOperators(const Matrix4* matrices, int count, int groupNumber);

// As findSettingOfOperators, and else the setting whose operators these are
// with the origin moved (by 24ths of the cell, which hold every origin of
// the tables), those of groupNumber tried first; null when none is.
const SpaceGroupSetting* findSettingOfShiftedOperators(const Matrix4* matrices, int count, int groupNumber);

// The number of the group whose general position the operators are, in a
// tabled setting, on another origin, or (for operators that keep the three
// axes, as those of triclinic, monoclinic and orthorhombic groups do) with
// the axes taken in another order (the group of "B 1 21 1", a centred cell
// no table lists); groupNumber's settings are tried first. 0 when none is.
int spaceGroupNumberOfOperators(const Matrix4* matrices, int count, int groupNumber);

// Whether every operator of part is one of whole, translations taken
// modulo whole cells (true for an empty part; false when an operator is
// none of the tables' kind).
bool operatorsWithin(const Matrix4* part, int partCount, const Matrix4* whole, int wholeCount);

// The seven groups whose second setting is on rhombohedral axes.
bool isRhombohedralGroup(int groupNumber);

// Number of a Hermann-Mauguin symbol as findSpaceGroupSetting reads it; 1
// when no setting has the symbol.
uint16_t spaceGroupNumberOfSymbol(const char* symbol);
