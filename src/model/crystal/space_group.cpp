#include "model/crystal/space_group.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/numeric.h"
#include "core/shown_text.h"
#include "core/user_interaction.h"

const int gGeneratorRotations[64] = {
    040201,  0442201, 0440211, 042211,  010402,  0114402, 014422,  0110422,
    020104,  0220144, 0221104, 021144,  020411,  012204,  0440102, 0224411,
    0112244, 0441122, 0220401, 010244,  041102,  024401,  0110204, 040122,
    0442211, 040211,  042201,  0440201, 0114422, 010422,  0110402, 014402,
    0221144, 021104,  020144,  0220104, 0224401, 0110244, 041122,  020401,
    010204,  040102,  024411,  0112204, 0440122, 0220411, 012244,  0441102,
    0222601, 0464401, 0260401, 024601,  0262211, 0444611, 0460211, 042611,
    024611,  0260411, 0464411, 0222611, 0460201, 042601,  0262201, 0444601,
};

const SymmetryFraction gSymmetryFractions[11] = {
    {1.0 / 2.0, "1/2"}, {1.0 / 3.0, "1/3"}, {2.0 / 3.0, "2/3"}, {1.0 / 4.0, "1/4"},
    {3.0 / 4.0, "3/4"}, {1.0 / 6.0, "1/6"}, {5.0 / 6.0, "5/6"}, {1.0 / 8.0, "1/8"},
    {3.0 / 8.0, "3/8"}, {5.0 / 8.0, "5/8"}, {7.0 / 8.0, "7/8"},
};

namespace {

const char kGroupOneLine[] = "1 0 1 1 0 0";
// The table is a few kilobytes; anything far larger is not our table.
constexpr qint64 kMaxTableSize = 1 << 20;

void setIdentity(Matrix4& m)
{
    m = Matrix4();
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0;
}

bool matricesMatch(const Matrix4& a, const Matrix4& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(a[i][j] - b[i][j]) > 0.001)
                return false;
    return true;
}

// Space-separated tokens of a table line; each shorter than 80 characters.
class LineTokens
{
public:
    explicit LineTokens(const char* line) : mCursor(line) {}

    bool next(char* token)
    {
        while (*mCursor == ' ' || *mCursor == '\t')
            ++mCursor;
        if (!*mCursor)
            return false;
        int n = 0;
        while (*mCursor && *mCursor != ' ' && *mCursor != '\t') {
            if (n >= 79)
                return false;
            token[n++] = *mCursor++;
        }
        token[n] = 0;
        return true;
    }

private:
    const char* mCursor;
};

bool readDecimal(const char* token, int& value)
{
    char* end = nullptr;
    const long v = std::strtol(token, &end, 10);
    if (end == token || *end || v < -1000000 || v > 1000000)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool readHexCode(char* token, int& value)
{
    for (const char* s = token; *s; ++s)
        if (!std::isxdigit(static_cast<unsigned char>(*s)))
            return false;
    if (std::strlen(token) > 6)
        return false;
    value = parseHex(token);
    return true;
}

bool readOctalCode(const char* token, int& value)
{
    for (const char* s = token; *s; ++s)
        if (*s < '0' || *s > '7')
            return false;
    if (std::strlen(token) > 6)
        return false;
    value = parseOctal(token);
    return true;
}

// Rotation parts of every operator in any setting of the table are whole
// numbers; the change to rhombohedral axes goes through thirds, so snap the
// rounding noise away.
void snapRotationPart(Matrix4& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double r = std::round(m[i][j]);
            if (std::fabs(m[i][j] - r) < 1e-6)
                m[i][j] = r;
        }
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Appends text to the operator text being built, never past 63 characters.
void appendText(char* text, int& length, const char* part)
{
    while (*part && length < kSymmetryOperatorTextSize - 1)
        text[length++] = *part++;
    text[length] = 0;
}

const SymmetryFraction* nearFraction(double value)
{
    for (const SymmetryFraction& f : gSymmetryFractions)
        if (std::fabs(value - f.value) < 0.001)
            return &f;
    return nullptr;
}

// A number "12", "0.25", ".5", "1/2" or "1.5/3" at s; advances s. False when
// nothing numeric starts there or a denominator is zero. decimals, when
// given, is the count of digits after the point of a number written as a
// decimal, else 0.
bool readNumber(const char*& s, double& value, int* decimals = nullptr)
{
    auto readDecimalRun = [](const char*& p, double& v, int& places) {
        const char* start = p;
        places = 0;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                ++p;
                ++places;
            }
        }
        if (p == start || (p == start + 1 && *start == '.'))
            return false;
        v = std::strtod(std::string(start, p).c_str(), nullptr);
        return true;
    };
    double numerator = 0.0;
    int places = 0;
    if (decimals)
        *decimals = 0;
    if (!readDecimalRun(s, numerator, places))
        return false;
    if (*s == '/') {
        ++s;
        double denominator = 0.0;
        int denominatorPlaces = 0;
        if (!readDecimalRun(s, denominator, denominatorPlaces) || denominator == 0.0)
            return false;
        // In double: 2/3 in single precision is 0.66666668653, which every
        // atom the operator places would carry into the cell and its files.
        value = numerator / denominator;
    } else {
        value = numerator;
        if (decimals)
            *decimals = places;
    }
    return std::isfinite(value);
}

// The fewest digits after the point at which a translation is taken for
// the twelfth or twenty-fourth it rounds: with fewer, the roundings of
// neighbouring 24ths cover too much of the cell to tell a written value
// ("0.3", "0.21") from one.
constexpr int kFewestRoundedDecimals = 3;

// A translation written as a decimal that rounds a whole number of 24ths of
// the cell to its written digits ("0.6667", "0.333", "0.04167") is that
// number of 24ths, exactly; every translation of a crystal's group is one.
// Any other value is kept as written. The count of 24ths is set when the
// value is taken for them.
double exactTranslation(double value, int decimals, long* twentyFourths = nullptr)
{
    if (decimals < kFewestRoundedDecimals || decimals > 15 || !std::isfinite(value) || std::fabs(value) > 1e6)
        return value;
    const double k = std::nearbyint(value * 24.0);
    const double halfStep = 0.5 * std::pow(10.0, -decimals);
    // A sliver over the half step for the decimal's own binary rounding.
    if (std::fabs(value - k / 24.0) > halfStep * (1.0 + 1e-9))
        return value;
    if (twentyFourths)
        *twentyFourths = static_cast<long>(k);
    return k / 24.0;
}

int letterColumn(char c)
{
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'x':
        return 0;
    case 'y':
        return 1;
    case 'z':
        return 2;
    default:
        return -1;
    }
}

// One component ("-x+y+1/2") into a row of coefficients and a translation.
bool parseComponent(const char* component, double row[4])
{
    row[0] = row[1] = row[2] = row[3] = 0.0;
    const char* s = component;
    if (!*s)
        return false;
    while (*s) {
        double sign = 1.0;
        if (*s == '+' || *s == '-') {
            sign = *s == '-' ? -1.0 : 1.0;
            ++s;
        }
        double number = 1.0;
        int decimals = 0;
        const bool hasNumber = readNumber(s, number, &decimals);
        if (!hasNumber && (std::isdigit(static_cast<unsigned char>(*s)) || *s == '.' || *s == '/'))
            return false;
        if (hasNumber && *s == '*')
            ++s;
        const int column = letterColumn(*s);
        if (column >= 0) {
            row[column] += sign * number;
            ++s;
        } else if (hasNumber) {
            row[3] += sign * exactTranslation(number, decimals);
        } else {
            return false;
        }
        if (*s && *s != '+' && *s != '-')
            return false;
    }
    return true;
}

} // namespace

void buildGeneratorMatrix(int rotationCode, int translationCode, Matrix4& out)
{
    out = Matrix4();
    int code = rotationCode;
    for (int row = 2; row >= 0; --row) {
        const int bits = code & 077;
        code >>= 6;
        for (int column = 0; column < 3; ++column) {
            const int bit = 4 >> column;
            if (bits & bit)
                out[row][column] = (bits & (bit << 3)) ? -1.0 : 1.0;
        }
    }
    for (int row = 0; row < 3; ++row) {
        const int shift = 20 - 8 * row;
        int numerator = (translationCode >> shift) & 0xF;
        const int denominator = (translationCode >> (shift - 4)) & 0xF;
        if (numerator > 8)
            numerator = 8 - numerator;
        out[row][3] = denominator ? static_cast<double>(numerator) / denominator : 0.0;
    }
    out[3][3] = 1.0;
}

void multiplySymmetryMatrices(const Matrix4& a, const Matrix4& b, Matrix4& out)
{
    Matrix4 product;
    multiplyMatrices(product, a, b);
    for (int row = 0; row < 3; ++row) {
        double t = fractionalPart(product[row][3]);
        if (t < 0.001 || t > 0.999)
            t = 0.0;
        product[row][3] = t;
    }
    out = product;
}

bool parseSpaceGroupLine(const char* line, bool useAlternateSetting, SpaceGroupEntry& entry,
                         QString* error)
{
    entry = SpaceGroupEntry();
    LineTokens tokens(line);
    char token[80];
    int value = 0;
    if (!tokens.next(token) || !readDecimal(token, value)) {
        setError(error, QStringLiteral("The line has no group number"));
        return false;
    }
    if (!tokens.next(token) || !readDecimal(token, value) || (value != 0 && value != 1)) {
        setError(error, QStringLiteral("The centrosymmetric flag is missing or not 0 or 1"));
        return false;
    }
    entry.centrosymmetric = value == 1;
    int count = 0;
    if (!tokens.next(token) || !readDecimal(token, count) || count < 1 || count > kMaxSpaceGroupGenerators) {
        setError(error, QStringLiteral("The generator count is missing or not 1 to 20"));
        return false;
    }
    int rotations[kMaxSpaceGroupGenerators];
    int translations[kMaxSpaceGroupGenerators];
    for (int i = 0; i < count; ++i) {
        if (!tokens.next(token) || !readDecimal(token, rotations[i]) || rotations[i] < 1 || rotations[i] > 64
            || !tokens.next(token) || !readHexCode(token, translations[i])) {
            setError(error, QStringLiteral("Generator %1 cannot be read").arg(i + 1));
            return false;
        }
    }
    if (!tokens.next(token) || !readDecimal(token, value) || (value != 0 && value != 1)) {
        setError(error, QStringLiteral("The alternate-setting flag is missing or not 0 or 1"));
        return false;
    }
    entry.hasAlternateSetting = value == 1;
    if (entry.hasAlternateSetting) {
        int rotationCode = 0;
        int translationCode = 0;
        if (!tokens.next(token) || !readOctalCode(token, rotationCode) || !tokens.next(token)
            || !readHexCode(token, translationCode)) {
            setError(error, QStringLiteral("The setting transformation cannot be read"));
            return false;
        }
        buildGeneratorMatrix(rotationCode, translationCode, entry.setting);
        const Matrix4& S = entry.setting;
        const double det = S[0][0] * (S[1][1] * S[2][2] - S[1][2] * S[2][1])
                           - S[0][1] * (S[1][0] * S[2][2] - S[1][2] * S[2][0])
                           + S[0][2] * (S[1][0] * S[2][1] - S[1][1] * S[2][0]);
        if (std::fabs(det) < 0.5) {
            setError(error, QStringLiteral("The setting transformation is singular"));
            return false;
        }
        // Every transformation of the table is a pure origin shift or a pure
        // change of axes, so (R^-1, -t) is its exact inverse.
        invertMatrix(entry.setting, entry.inverseSetting);
        for (int row = 0; row < 3; ++row)
            entry.inverseSetting[row][3] = -entry.setting[row][3];
        entry.inverseSetting[3][3] = 1.0;
    }
    entry.generatorCount = count;
    const bool transform = useAlternateSetting && entry.hasAlternateSetting;
    for (int i = 0; i < count; ++i) {
        Matrix4& g = entry.generators[i];
        buildGeneratorMatrix(gGeneratorRotations[rotations[i] - 1], translations[i], g);
        if (transform) {
            Matrix4 right;
            multiplySymmetryMatrices(g, entry.inverseSetting, right);
            multiplySymmetryMatrices(entry.setting, right, g);
            snapRotationPart(g);
        }
    }
    return true;
}

void generateSymmetryOperators(const char* line, bool useAlternateSetting, SpaceGroupOperators& out)
{
    Matrix4& identity = out.matrices[0];
    setIdentity(identity);
    out.count = 1;
    out.centrosymmetric = false;
    out.hasAlternateSetting = false;

    SpaceGroupEntry entry;
    if (parseSpaceGroupLine(line, useAlternateSetting, entry)) {
        out.hasAlternateSetting = entry.hasAlternateSetting;
        bool full = false;
        for (int gi = 0; gi < entry.generatorCount && !full; ++gi) {
            const Matrix4& g = entry.generators[gi];
            const int before = out.count;
            Matrix4 power = g;
            // A generator's order is at most 6 (times centring repeats); the
            // bound only guards against a table line that never closes.
            for (int step = 0; step < 48; ++step) {
                for (int j = 0; j < before; ++j) {
                    Matrix4 t;
                    multiplySymmetryMatrices(power, out.matrices[j], t);
                    bool known = false;
                    for (int k = 0; k < out.count && !known; ++k)
                        known = matricesMatch(out.matrices[k], t);
                    if (known)
                        continue;
                    if (out.count >= kMaxSymmetryOperators) {
                        full = true;
                        break;
                    }
                    out.matrices[out.count++] = t;
                }
                if (full)
                    break;
                Matrix4 next;
                multiplySymmetryMatrices(g, power, next);
                if (matricesMatch(next, identity))
                    break;
                power = next;
            }
        }
        out.centrosymmetric = entry.centrosymmetric;
        if (entry.centrosymmetric) {
            Matrix4 inversion;
            inversion[0][0] = inversion[1][1] = inversion[2][2] = -1.0;
            inversion[3][3] = 1.0;
            const int c = out.count;
            for (int i = 0; i < c && out.count < kMaxSymmetryOperators; ++i)
                multiplySymmetryMatrices(inversion, out.matrices[i], out.matrices[out.count++]);
        }
    }
    for (int i = 0; i < out.count; ++i)
        formatSymmetryOperator(out.texts[i], out.matrices[i]);
}

bool readSpaceGroupLine(int groupNumber, char* line)
{
    auto fallBack = [line](const char* message) {
        userInteraction().showMessage(QString::fromLatin1(message), QString(), UserInteraction::kApplicationIcon);
        std::strcpy(line, kGroupOneLine);
        return false;
    };
    QFile file(QStringLiteral(":/Datafiles/spacegroups.txt"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxTableSize)
        return fallBack("Unable to find resource file 'spacegroups.txt' Using Group # 1 !");
    const QByteArray text = QString::fromUtf8(file.readAll()).toLatin1();
    const char* p = text.constData();
    const char* end = p + text.size();
    if (groupNumber < 1)
        groupNumber = 1;
    for (int n = 1; n <= groupNumber; ++n) {
        while (p < end && (*p == ' ' || *p == '\r' || *p == '\n'))
            ++p;
        if (p >= end || !*p)
            return fallBack("Unable to read file 'spacegroups.txt' Using Group # 1 !");
        int length = 0;
        while (p < end && *p && *p != '\r' && *p != '\n' && length < kSpaceGroupLineSize - 1)
            line[length++] = *p++;
        line[length] = 0;
    }
    return true;
}

void readSpaceGroup(int groupNumber, bool useAlternateSetting, SpaceGroupOperators& out)
{
    char line[kSpaceGroupLineSize];
    readSpaceGroupLine(groupNumber, line);
    generateSymmetryOperators(line, useAlternateSetting, out);
}

void formatSymmetryCoefficient(float magnitude, char* text)
{
    text[0] = 0;
    // Huge or non-finite numbers have no integer form.
    if (!std::isfinite(magnitude) || std::fabs(magnitude) > 1e9f) {
        std::snprintf(text, 32, "%g", static_cast<double>(magnitude));
        return;
    }
    if (std::fabs(magnitude - 1.0f) < 0.001f)
        return;
    if (const SymmetryFraction* f = nearFraction(magnitude)) {
        std::strcpy(text, f->text);
        return;
    }
    if (isNearInteger(magnitude)) {
        std::snprintf(text, 32, "%ld", static_cast<long>(roundToInt(magnitude)));
        return;
    }
    std::snprintf(text, 32, "%f", static_cast<double>(magnitude));
}

void formatSymmetryOperator(char* text, Matrix4& m)
{
    static const char kLetters[3] = {'x', 'y', 'z'};
    int length = 0;
    text[0] = 0;
    for (int row = 0; row < 3; ++row) {
        if (row > 0)
            appendText(text, length, ",");
        bool first = true;
        for (int column = 0; column < 3; ++column) {
            const float c = static_cast<float>(m[row][column]);
            if (c == 0.0f)
                continue;
            if (c < 0)
                appendText(text, length, "-");
            else if (!first)
                appendText(text, length, "+");
            char coefficient[32];
            formatSymmetryCoefficient(std::fabs(c), coefficient);
            appendText(text, length, coefficient);
            const char letter[2] = {kLetters[column], 0};
            appendText(text, length, letter);
            first = false;
        }
        double& t = m[row][3];
        if (static_cast<float>(t) != 0.0f) {
            if (const SymmetryFraction* f = nearFraction(t)) {
                appendText(text, length, "+");
                appendText(text, length, f->text);
                t = f->value;
            } else {
                // Whole turns move a translation into the positive range, so
                // the text stays readable ("+0.750" for -0.25).
                if (t < 0)
                    t += std::ceil(-t);
                char number[40];
                std::snprintf(number, sizeof number, "+%.3f", t);
                appendText(text, length, number);
            }
        }
    }
}

bool parseFractionValue(const char* text, float* value)
{
    const char* start = text;
    for (const char* s = text; *s; ++s)
        if (letterColumn(*s) >= 0)
            start = s + 1;
    float sign = 1.0f;
    if (*start == '-') {
        sign = -1.0f;
        ++start;
    } else if (*start == '+') {
        ++start;
    }
    double number = 0.0;
    const char* s = start;
    if (!readNumber(s, number))
        return false;
    *value = sign * static_cast<float>(number);
    return true;
}

std::string exactTranslationsText(const char* text)
{
    if (!text)
        return std::string();
    std::string out;
    const char* s = text;
    while (*s) {
        // A number starts here, not inside another or after a fraction's bar.
        const bool starts = (std::isdigit(static_cast<unsigned char>(*s)) ||
                             (*s == '.' && std::isdigit(static_cast<unsigned char>(s[1])))) &&
                            (s == text || (!std::isdigit(static_cast<unsigned char>(s[-1])) && s[-1] != '.' &&
                                           s[-1] != '/'));
        if (!starts) {
            out += *s++;
            continue;
        }
        const char* start = s;
        double value = 0.0;
        int decimals = 0;
        if (!readNumber(s, value, &decimals)) {
            out += *start;
            s = start + 1;
            continue;
        }
        // A coefficient stands before its letter; only translations change.
        const char* after = s;
        while (*after == ' ' || *after == '\t' || *after == '*')
            ++after;
        long twentyFourths = 0;
        if (letterColumn(*after) < 0 && exactTranslation(value, decimals, &twentyFourths) != value) {
            const long divisor = std::gcd(twentyFourths, 24L);
            const long numerator = twentyFourths / divisor, denominator = 24 / divisor;
            out += denominator == 1 ? std::to_string(numerator)
                                    : std::to_string(numerator) + '/' + std::to_string(denominator);
        } else {
            out.append(start, s);
        }
    }
    return out;
}

bool parseSymmetryOperator(const char* text, Matrix4& out, QString* error)
{
    if (!text) {
        setError(error, QStringLiteral("No symmetry operator given"));
        return false;
    }
    if (std::strlen(text) > kSymmetryOperatorTextSize - 1) {
        setError(error, QStringLiteral("The symmetry operator \"%1...\" is longer than 63 characters")
                            .arg(shownText(text, qsizetype(std::min<size_t>(std::strlen(text), 20)))));
        return false;
    }
    char components[3][kMaxSymmetryComponentLength + 1] = {};
    int lengths[3] = {0, 0, 0};
    int k = 0;
    for (const char* s = text; *s; ++s) {
        if (*s == ' ' || *s == '\t')
            continue;
        if (*s == ',') {
            if (++k > 2) {
                setError(error, QStringLiteral("The symmetry operator \"%1\" has more than three components")
                                    .arg(shownText(text)));
                return false;
            }
            continue;
        }
        if (lengths[k] >= kMaxSymmetryComponentLength) {
            setError(error, QStringLiteral("A component of the symmetry operator \"%1\" is longer than 31 characters")
                                .arg(shownText(text)));
            return false;
        }
        components[k][lengths[k]++] = *s;
    }
    if (k != 2) {
        setError(error, QStringLiteral("The symmetry operator \"%1\" does not have three components")
                            .arg(shownText(text)));
        return false;
    }
    Matrix4 m;
    for (int row = 0; row < 3; ++row) {
        if (!parseComponent(components[row], m[row])) {
            setError(error, QStringLiteral("Cannot read \"%1\" in the symmetry operator \"%2\"")
                                .arg(shownText(components[row]), shownText(text)));
            return false;
        }
    }
    m[3][0] = m[3][1] = m[3][2] = 0.0;
    m[3][3] = 1.0;
    out = m;
    return true;
}

// --- the settings table -------------------------------------------------------------

namespace {

// The table is some 25 kilobytes.
constexpr qint64 kMaxSettingsTableSize = 1 << 20;

// Symbols are compared without blanks and underscores, in upper case.
std::string symbolKey(const std::string& text)
{
    std::string key;
    key.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '_' && c != '\r' && c != '\n')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Origin and axes suffixes in one form: '1', '2', 'H', 'R'; 0 for none.
char suffixCode(const std::string& text)
{
    const std::string key = symbolKey(text);
    if (key == "1" || key == "S")
        return '1';
    if (key == "2" || key == "Z")
        return '2';
    if (key == "H" || key == "R")
        return key[0];
    return 0;
}

struct SettingsTable {
    std::vector<SpaceGroupSetting> settings;
    // Symbol key -> (suffix, setting index), in table order.
    std::unordered_map<std::string, std::vector<std::pair<char, int>>> bySymbol;

    SettingsTable()
    {
        QFile file(QStringLiteral(":/Datafiles/spacegroup_settings.txt"));
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSettingsTableSize)
            return;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& raw : lines) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 4)
                continue;
            bool ok = false;
            const int number = fields[0].toInt(&ok);
            if (!ok || number < 1 || number > kSpaceGroupCount || fields[3].size() >= kSpaceGroupLineSize)
                continue;
            SpaceGroupSetting setting;
            setting.number = number;
            setting.kind = fields[1] == "S"   ? SpaceGroupSettingKind::Standard
                           : fields[1] == "A" ? SpaceGroupSettingKind::Alternate
                                              : SpaceGroupSettingKind::Other;
            setting.line = fields[3].toStdString();
            const QList<QByteArray> symbols = fields[2].split(';');
            setting.symbol = symbols.front().toStdString();
            const int index = static_cast<int>(settings.size());
            for (const QByteArray& symbol : symbols) {
                const std::string text = symbol.toStdString();
                const size_t colon = text.find(':');
                const char suffix = colon == std::string::npos ? 0 : suffixCode(text.substr(colon + 1));
                bySymbol[symbolKey(text.substr(0, colon))].emplace_back(suffix, index);
            }
            settings.push_back(std::move(setting));
        }
    }

    // The setting of a symbol key with the suffix (0: none given).
    const SpaceGroupSetting* find(const std::string& key, char suffix, bool rhombohedralAxes) const
    {
        const auto it = bySymbol.find(key);
        if (it == bySymbol.end())
            return nullptr;
        const auto& candidates = it->second;
        const char wanted = suffix ? suffix : (rhombohedralAxes ? 'R' : 0);
        if (wanted)
            for (const auto& [s, index] : candidates)
                if (s == wanted)
                    return &settings[static_cast<size_t>(index)];
        // No suffix, or one the group does not distinguish: the first setting.
        if (suffix && candidates.front().first != 0)
            return nullptr;
        return &settings[static_cast<size_t>(candidates.front().second)];
    }
};

const SettingsTable& settingsTable()
{
    static const SettingsTable table;
    return table;
}

// A full symbol such as "P 21/b 21/c 21/a" or "F 4/m -3 2/m" in its short
// form: the axes before "/" are dropped, except in the first position of a
// tetragonal, trigonal or hexagonal symbol.
std::string shortFormOf(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 3)
        return std::string();
    auto planeOnly = [](const std::string& t) {
        const size_t slash = t.find('/');
        return slash == std::string::npos ? t : t.substr(slash + 1);
    };
    const bool cubic = tokens[2] == "-3" || tokens[2] == "3";
    const std::string& first = tokens[1];
    const bool mainAxis = !cubic && !first.empty() &&
                          (first[0] == '3' || first[0] == '4' || first[0] == '6' ||
                           (first.size() > 1 && first[0] == '-' && (first[1] == '3' || first[1] == '4' || first[1] == '6')));
    // A monoclinic full symbol ("C 1 21/c 1") has no short form of planes
    // alone: "C 1 c 1" would name the group without its centre.
    if (!cubic && !mainAxis && std::any_of(tokens.begin() + 1, tokens.end(), [](const std::string& t) {
            return t == "1" || t == "-1";
        }))
        return std::string();
    std::string text = tokens[0];
    for (size_t i = 1; i < tokens.size(); ++i) {
        const bool keep = (cubic && i == 2) || (mainAxis && i == 1);
        text += ' ';
        text += keep ? tokens[i] : planeOnly(tokens[i]);
    }
    return text;
}

// Whether the positions of a symbol state a centre of symmetry: an
// inversion ("-1", "-3") or a plane normal to an axis of even order ("2/m",
// "21/c", "42/n").
bool statesCentre(const std::vector<std::string>& tokens)
{
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == "-1" || t == "-3")
            return true;
        const size_t slash = t.find('/');
        if (slash != std::string::npos && slash > 0 && (t[0] == '2' || t[0] == '4' || t[0] == '6'))
            return true;
    }
    return false;
}

bool hasCentre(const SpaceGroupSetting& setting)
{
    SpaceGroupOperators operators;
    generateSymmetryOperators(setting.line.c_str(), false, operators);
    for (int k = 0; k < operators.count; ++k) {
        bool inversion = true;
        for (int i = 0; i < 3 && inversion; ++i)
            for (int j = 0; j < 3 && inversion; ++j)
                inversion = operators.matrices[k][i][j] == (i == j ? -1.0 : 0.0);
        if (inversion)
            return true;
    }
    return false;
}

// The monoclinic full symbol with a centre, of a centred cell, written with
// a screw axis where the tables write the rotation axis: the lattice translation along
// that axis (A, B, C, I or F with a half along it) sets a 21 axis beside
// each 2, so "C 1 21/c 1", "I 1 21/a 1" and "A 1 21/n 1" are the symbols
// "C 1 2/c 1", "I 1 2/a 1" and "A 1 2/n 1" of the same group. Empty for
// any other symbol. (In groups of several axes the two name different
// groups: I 21 21 21 is no I 2 2 2.)
std::string monoclinicRotationSpelling(const std::string& written)
{
    // Four parts between blanks have underscores only as subscripts
    // ("C 1 2_1/c 1"); else underscores stand for blanks ("C_1_21/c_1").
    std::vector<std::string> tokens;
    for (const char* separators : {" \t", " \t_"}) {
        tokens.clear();
        for (size_t i = 0; i < written.size();) {
            const size_t start = written.find_first_not_of(separators, i);
            if (start == std::string::npos)
                break;
            const size_t end = std::min(written.find_first_of(separators, start), written.size());
            std::string token = written.substr(start, end - start);
            token.erase(std::remove(token.begin(), token.end(), '_'), token.end());
            tokens.push_back(std::move(token));
            i = end;
        }
        if (tokens.size() == 4)
            break;
    }
    if (tokens.size() != 4 || tokens[0].size() != 1)
        return std::string();
    int axis = -1;
    for (int k = 0; k < 3; ++k) {
        if (tokens[size_t(1 + k)] == "1")
            continue;
        if (axis >= 0)
            return std::string();
        axis = k;
    }
    if (axis < 0)
        return std::string();
    // Only with its plane: the tables name the screw axis alone ("C 1 21 1"
    // has its 21 axis, not its 2, through the origin), and a group with a
    // centre has its origin there whichever axis the symbol writes.
    const std::string& position = tokens[size_t(1 + axis)];
    if (position.size() < 4 || position.compare(0, 3, "21/") != 0)
        return std::string();
    // The axes along which each centring has a half translation.
    const char lattice = static_cast<char>(std::toupper(static_cast<unsigned char>(tokens[0][0])));
    const bool along = lattice == 'I' || lattice == 'F' || (lattice == 'A' && axis != 0) ||
                       (lattice == 'B' && axis != 1) || (lattice == 'C' && axis != 2);
    if (!along)
        return std::string();
    std::string text = tokens[0];
    for (int k = 0; k < 3; ++k)
        text += ' ' + (k == axis ? "2" + position.substr(2) : tokens[size_t(1 + k)]);
    return text;
}

} // namespace

const std::vector<SpaceGroupSetting>& spaceGroupSettings()
{
    return settingsTable().settings;
}

const SpaceGroupSetting* findSpaceGroupSetting(const char* symbol, bool rhombohedralAxes)
{
    if (!symbol)
        return nullptr;
    const SettingsTable& table = settingsTable();
    std::string base = plainGroupSymbol(symbol);
    char suffix = 0;
    const size_t colon = base.rfind(':');
    if (colon != std::string::npos) {
        suffix = suffixCode(base.substr(colon + 1));
        base.erase(colon);
    }
    std::vector<std::string> tokens;
    for (size_t i = 0; i < base.size();) {
        const size_t start = base.find_first_not_of(" \t", i);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(base.find_first_of(" \t", start), base.size());
        tokens.push_back(base.substr(start, end - start));
        i = end;
    }
    if (tokens.empty())
        return nullptr;
    const std::string key = symbolKey(base);
    if (const SpaceGroupSetting* found = table.find(key, suffix, rhombohedralAxes))
        return found;

    // A suffix written as the last letter: "R -3 m H", "F d -3 m S", "R3R".
    const char last = key.back();
    if (!suffix && key.size() > 1 && (last == 'H' || last == 'R' || last == 'S' || last == 'Z')) {
        suffix = suffixCode(std::string(1, last));
        if (const SpaceGroupSetting* found = table.find(key.substr(0, key.size() - 1), suffix, rhombohedralAxes))
            return found;
        if (tokens.back().size() == 1)
            tokens.pop_back();
        else
            suffix = 0;
    }
    if (const std::string rotation = monoclinicRotationSpelling(base); !rotation.empty())
        if (const SpaceGroupSetting* found = table.find(symbolKey(rotation), suffix, rhombohedralAxes))
            return found;
    // A full symbol in its short form, which keeps the centre the full
    // symbol states: a symbol of a group with a centre never names one
    // without.
    const std::string shortForm = shortFormOf(tokens);
    const SpaceGroupSetting* found = shortForm.empty() ? nullptr : table.find(symbolKey(shortForm), suffix, rhombohedralAxes);
    if (found && statesCentre(tokens) && !hasCentre(*found))
        return nullptr;
    return found;
}

void generateSettingOperators(const SpaceGroupSetting& setting, SpaceGroupOperators& out)
{
    generateSymmetryOperators(setting.line.c_str(), false, out);
}

namespace {

// The six orders of the three axes: axis j of the tables' setting is axis
// order[j] of the file's.
constexpr std::array<std::array<int, 3>, 6> kAxisOrders = {
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

// A position of a symbol whose operators keep the three axes: "1", "-1",
// "2", "21", a plane ("m", "a" ... "e") or a twofold axis with its plane
// ("21/c").
bool isAxisKeepingPosition(const std::string& token)
{
    std::string t;
    for (const char c : token)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "1" || t == "-1" || t == "2" || t == "21")
        return true;
    const size_t slash = t.find('/');
    const std::string axis = slash == std::string::npos ? std::string() : t.substr(0, slash);
    const std::string plane = slash == std::string::npos ? t : t.substr(slash + 1);
    if (slash != std::string::npos && axis != "2" && axis != "21")
        return false;
    return plane.size() == 1 && std::strchr("mabcnde", plane[0]);
}

// A symbol's letters with the axes taken in another order: the glide
// letters a, b, c and the centring letters A, B, C name axis inverse[k]
// where they named axis k.
std::string relabelledAxes(const std::string& token, const std::array<int, 3>& inverse)
{
    std::string out = token;
    for (char& c : out) {
        if (c >= 'a' && c <= 'c')
            c = static_cast<char>('a' + inverse[static_cast<size_t>(c - 'a')]);
        else if (c >= 'A' && c <= 'C')
            c = static_cast<char>('A' + inverse[static_cast<size_t>(c - 'A')]);
    }
    return out;
}

// A table line whose generators stand on the file's axes instead of the
// tables' (axis j of the tables is axis order[j] of the file), without a
// second setting. Empty when a rotation leaves the table's 64, which no
// group that keeps the axes does.
std::string lineInFileAxes(const std::string& line, const std::array<int, 3>& order)
{
    LineTokens tokens(line.c_str());
    char token[80];
    int number = 0, centrosymmetric = 0, count = 0;
    if (!tokens.next(token) || !readDecimal(token, number) || !tokens.next(token) ||
        !readDecimal(token, centrosymmetric) || !tokens.next(token) || !readDecimal(token, count) || count < 1 ||
        count > kMaxSpaceGroupGenerators)
        return std::string();
    char text[40];
    std::snprintf(text, sizeof text, "%d %d %d", number, centrosymmetric, count);
    std::string out = text;
    for (int g = 0; g < count; ++g) {
        int rotation = 0, translation = 0;
        if (!tokens.next(token) || !readDecimal(token, rotation) || rotation < 1 || rotation > 64 ||
            !tokens.next(token) || !readHexCode(token, translation))
            return std::string();
        Matrix4 tables;
        buildGeneratorMatrix(gGeneratorRotations[rotation - 1], 0, tables);
        Matrix4 file;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                file[order[size_t(i)]][order[size_t(j)]] = tables[i][j];
        int fileRotation = 0;
        for (int r = 0; r < 64 && !fileRotation; ++r) {
            Matrix4 candidate;
            buildGeneratorMatrix(gGeneratorRotations[r], 0, candidate);
            bool same = true;
            for (int i = 0; i < 3 && same; ++i)
                for (int j = 0; j < 3 && same; ++j)
                    same = candidate[i][j] == file[i][j];
            if (same)
                fileRotation = r + 1;
        }
        if (!fileRotation)
            return std::string();
        // The numerator and denominator of each axis's translation move
        // together, a byte each.
        int fileTranslation = 0;
        for (int j = 0; j < 3; ++j) {
            const int part = (translation >> (16 - 8 * j)) & 0xFF;
            fileTranslation |= part << (16 - 8 * order[size_t(j)]);
        }
        std::snprintf(text, sizeof text, " %d %x", fileRotation, static_cast<unsigned>(fileTranslation));
        out += text;
    }
    return out + " 0";
}

// The parts of a symbol between the separators.
std::vector<std::string> symbolTokens(const std::string& written, const char* separators)
{
    std::vector<std::string> tokens;
    for (size_t i = 0; i < written.size();) {
        const size_t start = written.find_first_not_of(separators, i);
        if (start == std::string::npos)
            break;
        const size_t end = std::min(written.find_first_of(separators, start), written.size());
        tokens.push_back(written.substr(start, end - start));
        i = end;
    }
    return tokens;
}

const SpaceGroupSetting* settingInAnyAxisOrder(const std::string& written)
{
    // Four parts between blanks have underscores only as subscripts
    // ("B 1 2_1 1"); else underscores stand for blanks ("B_1_21_1").
    std::vector<std::string> tokens = symbolTokens(written, " \t");
    if (tokens.size() == 4) {
        for (std::string& token : tokens)
            token.erase(std::remove(token.begin(), token.end(), '_'), token.end());
    } else {
        tokens = symbolTokens(written, " \t_");
    }
    if (tokens.size() != 4 || tokens[0].size() != 1 || !std::strchr("PABCIF", std::toupper(static_cast<unsigned char>(tokens[0][0]))))
        return nullptr;
    bool triclinic = true, centric = false;
    for (size_t k = 1; k < 4; ++k) {
        if (!isAxisKeepingPosition(tokens[k]))
            return nullptr;
        triclinic = triclinic && (tokens[k] == "1" || tokens[k] == "-1");
        centric = centric || tokens[k] == "-1";
    }
    const std::string lattice(1, static_cast<char>(std::toupper(static_cast<unsigned char>(tokens[0][0]))));
    // A triclinic group is the same on any axes.
    if (triclinic)
        return findSpaceGroupSetting((lattice + (centric ? " -1" : " 1")).c_str());
    for (size_t k = 1; k < 4; ++k)
        if (tokens[k] == "-1")
            return nullptr;
    for (const std::array<int, 3>& order : kAxisOrders) {
        std::array<int, 3> inverse{};
        for (int j = 0; j < 3; ++j)
            inverse[size_t(order[size_t(j)])] = j;
        std::string symbol = relabelledAxes(lattice, inverse);
        for (int j = 0; j < 3; ++j)
            symbol += ' ' + relabelledAxes(tokens[size_t(1 + order[size_t(j)])], inverse);
        const SpaceGroupSetting* tabled = findSpaceGroupSetting(symbol.c_str());
        if (!tabled || tabled->number > 74)
            continue;
        const std::string line = lineInFileAxes(tabled->line, order);
        if (line.empty())
            continue;
        auto setting = std::make_unique<SpaceGroupSetting>();
        setting->number = tabled->number;
        setting->kind = SpaceGroupSettingKind::Other;
        setting->symbol = written;
        setting->line = line;
        return setting.release();
    }
    return nullptr;
}

} // namespace

const SpaceGroupSetting* findSpaceGroupSettingInAnyAxisOrder(const char* symbol)
{
    if (!symbol || std::strchr(symbol, ':'))
        return nullptr;
    std::string written = plainGroupSymbol(symbol);
    const size_t first = written.find_first_not_of(" \t");
    if (first == std::string::npos)
        return nullptr;
    written = written.substr(first, written.find_last_not_of(" \t") - first + 1);
    if (findSpaceGroupSetting(written.c_str()))
        return nullptr;
    // Made once per symbol; readers of several files may ask at once.
    static std::mutex lock;
    static std::unordered_map<std::string, std::unique_ptr<const SpaceGroupSetting>> made;
    const std::lock_guard<std::mutex> guard(lock);
    const std::string key = symbolKey(written);
    const auto known = made.find(key);
    if (known != made.end())
        return known->second.get();
    const SpaceGroupSetting* found = settingInAnyAxisOrder(written);
    // A tabled setting (a triclinic symbol) is the table's own; only the
    // settings made are kept, which the symbols that spell one bound.
    if (!found)
        return nullptr;
    for (const SpaceGroupSetting& tabled : spaceGroupSettings())
        if (&tabled == found)
            return found;
    made[key].reset(found);
    return found;
}

namespace {

// An operator as twelve small integers: the rotation, and the translation
// in 24ths of a cell reduced into [0, 24), which holds every translation of
// the tables.
using OperatorKey = std::array<int8_t, 12>;

// The sorted, duplicate-free keys of an operator list; empty when an
// operator is none of the tables' kind.
std::vector<OperatorKey> operatorKeys(const Matrix4* matrices, int count)
{
    std::vector<OperatorKey> keys;
    keys.reserve(size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
        OperatorKey key{};
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const double v = matrices[k][row][column];
                const double r = std::round(v);
                if (!(std::fabs(v - r) < 1e-6) || std::fabs(r) > 2)
                    return {};
                key[size_t(row * 3 + column)] = static_cast<int8_t>(r);
            }
            const double t = matrices[k][row][3] * 24.0;
            const double r = std::round(t);
            if (!(std::fabs(t - r) < 1e-3 * 24.0))
                return {};
            key[size_t(9 + row)] = static_cast<int8_t>(((static_cast<long long>(r) % 24) + 24) % 24);
        }
        keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// The keys of every setting of the table, in table order, made once.
const std::vector<std::vector<OperatorKey>>& settingKeys()
{
    static const std::vector<std::vector<OperatorKey>> keys = [] {
        std::vector<std::vector<OperatorKey>> all;
        auto operators = std::make_unique<SpaceGroupOperators>();
        for (const SpaceGroupSetting& setting : spaceGroupSettings()) {
            generateSettingOperators(setting, *operators);
            all.push_back(operatorKeys(operators->matrices, operators->count));
        }
        return all;
    }();
    return keys;
}

} // namespace

const SpaceGroupSetting* findSettingOfOperators(const Matrix4* matrices, int count, int groupNumber)
{
    const std::vector<OperatorKey> keys = operatorKeys(matrices, count);
    if (keys.empty())
        return nullptr;
    const std::vector<SpaceGroupSetting>& settings = spaceGroupSettings();
    const std::vector<std::vector<OperatorKey>>& known = settingKeys();
    for (const bool sameNumber : {true, false})
        for (size_t i = 0; i < settings.size() && i < known.size(); ++i)
            if ((settings[i].number == groupNumber) == sameNumber && known[i] == keys)
                return &settings[i];
    return nullptr;
}

const SpaceGroupSetting* findSettingOfShiftedOperators(const Matrix4* matrices, int count, int groupNumber)
{
    if (const SpaceGroupSetting* exact = findSettingOfOperators(matrices, count, groupNumber))
        return exact;
    const std::vector<OperatorKey> keys = operatorKeys(matrices, count);
    if (keys.empty())
        return nullptr;
    const std::vector<SpaceGroupSetting>& settings = spaceGroupSettings();
    const std::vector<std::vector<OperatorKey>>& known = settingKeys();
    // Moving the origin by p turns (R, t) into (R, t + (I - R) p); every
    // origin of the tables lies on the grid of 24ths, as the keys do.
    const auto shifted = [](const OperatorKey& key, const int p[3]) {
        OperatorKey out = key;
        for (int row = 0; row < 3; ++row) {
            int t = key[size_t(9 + row)] + p[row];
            for (int column = 0; column < 3; ++column)
                t -= key[size_t(row * 3 + column)] * p[column];
            out[size_t(9 + row)] = static_cast<int8_t>(((t % 24) + 24) % 24);
        }
        return out;
    };
    // The crystal's own group first; a crystal that does not know its group
    // (a magnetic file's operators) may still have those of another.
    for (const bool sameNumber : {true, false})
        for (size_t i = 0; i < settings.size() && i < known.size(); ++i) {
            if ((settings[i].number == groupNumber) != sameNumber || known[i].size() != keys.size())
                continue;
            const std::vector<OperatorKey>& target = known[i];
            int p[3];
            for (p[0] = 0; p[0] < 24; ++p[0])
                for (p[1] = 0; p[1] < 24; ++p[1])
                    for (p[2] = 0; p[2] < 24; ++p[2]) {
                        bool all = true;
                        for (size_t k = 0; k < keys.size() && all; ++k)
                            all = std::binary_search(target.begin(), target.end(), shifted(keys[k], p));
                        if (all)
                            return &settings[i];
                    }
        }
    return nullptr;
}

int spaceGroupNumberOfOperators(const Matrix4* matrices, int count, int groupNumber)
{
    if (const SpaceGroupSetting* setting = findSettingOfShiftedOperators(matrices, count, groupNumber))
        return setting->number;
    // Only operators that keep the three axes can be those of a tabled
    // setting with the axes in another order.
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (i != j && matrices[k][i][j] != 0.0)
                    return 0;
    std::vector<Matrix4> inTableAxes(static_cast<size_t>(std::max(count, 0)));
    auto reorder = [&](const std::array<int, 3>& order) {
        for (int k = 0; k < count; ++k) {
            Matrix4& m = inTableAxes[static_cast<size_t>(k)];
            m = Matrix4();
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    m[i][j] = matrices[k][order[size_t(i)]][order[size_t(j)]];
                m[i][3] = matrices[k][order[size_t(i)]][3];
            }
            m[3][3] = 1.0;
        }
    };
    for (const bool shifted : {false, true})
        for (const std::array<int, 3>& order : kAxisOrders) {
            reorder(order);
            const SpaceGroupSetting* setting =
                shifted ? findSettingOfShiftedOperators(inTableAxes.data(), count, groupNumber)
                        : findSettingOfOperators(inTableAxes.data(), count, groupNumber);
            if (setting)
                return setting->number;
        }
    return 0;
}

bool operatorsWithin(const Matrix4* part, int partCount, const Matrix4* whole, int wholeCount)
{
    const std::vector<OperatorKey> inner = operatorKeys(part, partCount);
    const std::vector<OperatorKey> outer = operatorKeys(whole, wholeCount);
    if (partCount > 0 && (inner.empty() || outer.empty()))
        return false;
    return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

bool isRhombohedralGroup(int groupNumber)
{
    switch (groupNumber) {
    case 146:
    case 148:
    case 155:
    case 160:
    case 161:
    case 166:
    case 167:
        return true;
    default:
        return false;
    }
}

uint16_t spaceGroupNumberOfSymbol(const char* symbol)
{
    const SpaceGroupSetting* setting = findSpaceGroupSetting(symbol);
    return static_cast<uint16_t>(setting ? setting->number : 1);
}
