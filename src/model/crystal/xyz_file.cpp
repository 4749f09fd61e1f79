#include "model/crystal/xyz_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_checks.h"
#include "model/crystal/element_table.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_source.h"
#include "model/crystal/structure_file_text.h"

namespace {

// Coordinates beyond this many angstroms are taken for garbage.
constexpr double kMaxCoordinate = 1.0e6;

// The number of atoms a count line gives: a whole number, alone or followed
// by a blank and anything else; nothing for any other line.
std::optional<int32_t> atomCountOfLine(const char* line)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    if (*end != '\0' && *end != ' ' && *end != '\t')
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// A line that reads as an atom: a label and three numbers.
bool isAtomLine(const char* line)
{
    char label[kStructureLineSize];
    double x, y, z;
    return std::sscanf(line, "%255s %lf %lf %lf", label, &x, &y, &z) == 4;
}

// How many of the next lines, up to limit, read as atom lines, one after
// the other.
int32_t atomLinesAhead(StructureLineSource rest, int32_t limit)
{
    char line[kStructureLineSize];
    int32_t count = 0;
    while (count < limit && rest.next(line) && isAtomLine(line))
        ++count;
    return count;
}

// The lines the rest of a text holds.
int linesLeft(StructureLineSource rest)
{
    char line[kStructureLineSize];
    int count = 0;
    while (rest.next(line))
        ++count;
    return count;
}

// The longest comment line of an extended file that is read whole (one
// with many properties of the frame), and the longest atom line of a file
// whose comment lists its columns.
constexpr int kMaxCommentLine = 1 << 16;
constexpr int kMaxPropertiesLine = 4096;

// What the comment line of an extended XYZ file says (as ASE, OVITO and most
// simulation codes write it): the cell, as the rows a, b and c of its
// Lattice= in angstroms, and the columns of an atom line that hold the
// element and the position, from its Properties=.
struct ExtendedXyzHeader {
    bool hasLattice = false;
    double lattice[3][3] = {};
    bool hasProperties = false;
    int speciesColumn = 0;
    int positionColumn = 1;
    int columns = 4; // the values an atom line must hold
};

// The key=value pairs of a comment line, split as ASE splits them: blanks
// separate pairs, quotes or brackets enclose a value with blanks in it, a
// backslash takes the next character as it is, and a key without "=" has
// no value.
std::vector<std::pair<std::string, std::string>> commentPairs(const char* line)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string key, value;
    bool inValue = false, any = false;
    char closing = 0;
    auto finish = [&] {
        if (any)
            pairs.emplace_back(key, value);
        key.clear();
        value.clear();
        inValue = any = false;
    };
    for (const char* s = line; *s; ++s) {
        const char c = *s;
        std::string& into = inValue ? value : key;
        if (c == '\\' && s[1]) {
            into += *++s;
            any = true;
        } else if (closing) {
            if (c == closing)
                closing = 0;
            else
                into += c;
        } else if (c == '"' || c == '\'' || c == '{' || c == '[') {
            closing = c == '{' ? '}' : c == '[' ? ']' : c;
            any = true;
        } else if (c == ' ' || c == '\t') {
            finish();
        } else if (c == '=' && !inValue) {
            inValue = true;
            any = true;
        } else {
            into += c;
            any = true;
        }
    }
    finish();
    return pairs;
}

// The numbers of a value, split at blanks and commas; nothing when any part
// is no number.
std::optional<std::vector<double>> numbersOf(const std::string& value)
{
    std::vector<double> numbers;
    std::string part;
    auto take = [&] {
        if (part.empty())
            return true;
        char* end = nullptr;
        const double number = std::strtod(part.c_str(), &end);
        if (*end != '\0' || !std::isfinite(number))
            return false;
        numbers.push_back(number);
        part.clear();
        return true;
    };
    for (const char c : value) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!take())
                return std::nullopt;
        } else {
            part += c;
        }
    }
    if (!take())
        return std::nullopt;
    return numbers;
}

// Reads the Lattice= and Properties= of a comment line into header; the
// reason when either is given but cannot be used, else empty.
QString readExtendedHeader(const char* comment, ExtendedXyzHeader& header)
{
    for (const auto& [key, value] : commentPairs(comment)) {
        if (key == "Lattice") {
            const std::optional<std::vector<double>> numbers = numbersOf(value);
            if (!numbers || numbers->size() != 9)
                return QStringLiteral("The comment line gives Lattice=\"%1\", which is not the nine numbers of the "
                                      "cell vectors a, b and c")
                    .arg(QString::fromLatin1(value.c_str()));
            for (int k = 0; k < 9; ++k)
                header.lattice[k / 3][k % 3] = (*numbers)[size_t(k)];
            header.hasLattice = true;
        } else if (key == "Properties") {
            // name:type:count triples, one per group of columns.
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t colon; (colon = value.find(':', start)) != std::string::npos; start = colon + 1)
                fields.push_back(value.substr(start, colon - start));
            fields.push_back(value.substr(start));
            const QString unusable = QStringLiteral("The comment line gives Properties=%1, which names no species "
                                                    "column (S:1) and pos columns (R:3) that Quarvex can read")
                                         .arg(QString::fromLatin1(value.c_str()));
            if (fields.size() % 3 != 0)
                return unusable;
            int column = 0, species = -1, position = -1;
            for (size_t f = 0; f < fields.size(); f += 3) {
                const std::string& type = fields[f + 1];
                char* end = nullptr;
                const long count = std::strtol(fields[f + 2].c_str(), &end, 10);
                if (fields[f + 2].empty() || *end != '\0' || count < 1 || count > 1000 ||
                    (type != "S" && type != "R" && type != "I" && type != "L"))
                    return unusable;
                if (fields[f] == "species" && type == "S" && count == 1)
                    species = column;
                else if (fields[f] == "pos" && type == "R" && count == 3)
                    position = column;
                column += int(count);
            }
            if (species < 0 || position < 0)
                return unusable;
            header.hasProperties = true;
            header.speciesColumn = species;
            header.positionColumn = position;
            header.columns = column;
        }
    }
    return QString();
}

// The values of an atom line, split at blanks.
std::vector<std::string> lineValues(const char* line)
{
    std::vector<std::string> values;
    for (const char* s = line; *s;) {
        while (*s == ' ' || *s == '\t')
            ++s;
        const char* start = s;
        while (*s && *s != ' ' && *s != '\t')
            ++s;
        if (s > start)
            values.emplace_back(start, size_t(s - start));
    }
    return values;
}

// Reads the label and the position of an atom line as the header places
// them; false when the line holds fewer values than its columns or the
// position is no number.
bool readAtomLine(const char* line, const ExtendedXyzHeader& header, char* label, double& x, double& y, double& z)
{
    if (!header.hasProperties)
        return std::sscanf(line, "%255s %lf %lf %lf", label, &x, &y, &z) == 4;
    const std::vector<std::string> values = lineValues(line);
    if (int(values.size()) < header.columns)
        return false;
    double* p[3] = {&x, &y, &z};
    for (int k = 0; k < 3; ++k) {
        const std::string& value = values[size_t(header.positionColumn + k)];
        char* end = nullptr;
        *p[k] = std::strtod(value.c_str(), &end);
        if (*end != '\0')
            return false;
    }
    std::snprintf(label, kStructureLineSize, "%s", values[size_t(header.speciesColumn)].c_str());
    return true;
}

// The cell of a Lattice= (rows a, b, c) as lengths and angles, and the
// matrix that takes a Cartesian position to fractional coordinates in that
// cell. A left-handed set of vectors turns into the right-handed cell of the
// same lengths and angles that -a, -b, -c span: the fractional coordinates
// then change sign, so that the structure is turned, not mirrored. The
// reason when the vectors span no cell, else empty.
QString latticeCell(const double lattice[3][3], double cell[6], double toFractional[3][3])
{
    auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    const double* v[3] = {lattice[0], lattice[1], lattice[2]};
    double length[3];
    for (int k = 0; k < 3; ++k)
        length[k] = std::sqrt(dot(v[k], v[k]));
    // Cofactors: the inverse of the matrix whose rows are a, b and c.
    double cofactor[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cofactor[i][j] = lattice[i1][j1] * lattice[i2][j2] - lattice[i1][j2] * lattice[i2][j1];
        }
    const double determinant = dot(lattice[0], cofactor[0]);
    if (!(std::fabs(determinant) > 1e-6 * length[0] * length[1] * length[2]))
        return QStringLiteral("The comment line's Lattice= gives vectors a, b and c that span no cell");
    // r = f0 a + f1 b + f2 c, so f_j = sum_i r_i (A^-1)_ij with (A^-1)_ij = cofactor[j][i] / det.
    const double sign = determinant < 0 ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            toFractional[j][i] = sign * cofactor[j][i] / determinant;
    constexpr double toDegrees = 180.0 / 3.14159265358979323846;
    auto angle = [&](int p, int q) {
        return std::acos(std::clamp(dot(v[p], v[q]) / (length[p] * length[q]), -1.0, 1.0)) * toDegrees;
    };
    cell[0] = length[0];
    cell[1] = length[1];
    cell[2] = length[2];
    cell[3] = angle(1, 2);
    cell[4] = angle(0, 2);
    cell[5] = angle(0, 1);
    return cellProblem(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
}

} // namespace

void StructureFileRecord::readXyzText(const char* text)
{
    setDefaults();
    StructureLineSource lines(text);
    char line[kStructureLineSize];
    const auto fail = [this](const QString& message) {
        showStructureFileRefusal(message);
        ok = false;
    };
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading number of atoms"));
    const int countLine = lines.lineNumber();
    // A count that is no whole number would leave the default of one atom
    // and open a structure the file does not describe.
    const std::optional<int32_t> announced = atomCountOfLine(line);
    if (!announced)
        return fail(QStringLiteral("Error reading number of atoms: line %1, \"%2\", is not a whole number")
                        .arg(countLine)
                        .arg(QString::fromLatin1(line)));
    const int32_t count = *announced;
    const auto shortFile = [&](const StructureLineSource& rest, int atomLines) {
        return QStringLiteral("The file does not contain sufficient number of atoms: line %1 announces %2 atoms, "
                              "and the file ends after %3 of them")
            .arg(countLine)
            .arg(count)
            .arg(atomLines + linesLeft(rest));
    };

    // The comment line; files without one have an atom line here. An
    // extended file's comment is read whole: it may be long.
    std::vector<char> comment(size_t(std::min<qsizetype>(lines.remaining() + 1, kMaxCommentLine)));
    if (!lines.next(comment.data(), int(comment.size())))
        return fail(QStringLiteral("Error reading the File. EOF found"));
    if (count == 0)
        return fail(QStringLiteral("The file contains no atoms"));
    if (count < 0)
        return fail(QStringLiteral("Error reading number of atoms"));
    // A comment that reads like an atom ("Si 0 0 0 relaxed") is still the
    // comment when exactly the announced number of atom lines follows it.
    char pending[kStructureLineSize] = {};
    ExtendedXyzHeader header;
    if (isAtomLine(comment.data()) && atomLinesAhead(lines, count + 1) != count) {
        std::snprintf(pending, sizeof pending, "%s", comment.data());
    } else if (const QString problem = readExtendedHeader(comment.data(), header); !problem.isEmpty()) {
        return fail(problem);
    }
    // The lines of a file that lists its columns may hold many values.
    std::vector<char> atomLine(header.hasProperties ? kMaxPropertiesLine : kStructureLineSize);
    // An atom line holds at least "H 0 0 0".
    if (count > lines.maxLines(7) + (pending[0] ? 1 : 0))
        return fail(shortFile(lines, pending[0] ? 1 : 0));
    if (!allocateAtoms(count)) {
        ok = false;
        return;
    }

    for (int32_t i = 1; i <= count; ++i) {
        char* atomText = atomLine.data();
        if (pending[0]) {
            std::memcpy(atomText, pending, sizeof pending);
            pending[0] = '\0';
        } else if (!lines.next(atomText, int(atomLine.size()))) {
            return fail(shortFile(lines, i - 1));
        }
        char label[kStructureLineSize] = {};
        double x = 0.0, y = 0.0, z = 0.0;
        if (!readAtomLine(atomText, header, label, x, y, z))
            return fail(atomLineRefusal(
                i, atomText,
                header.hasProperties
                    ? QStringLiteral("does not hold the %1 values of the comment line's Properties=, with a number "
                                     "in each pos column")
                          .arg(header.columns)
                    : QStringLiteral("has fewer than the four values label, x, y and z")));
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return fail(atomLineRefusal(i, atomText, QStringLiteral("holds a value that is not a finite number")));
        if (!(std::fabs(x) <= kMaxCoordinate) || !(std::fabs(y) <= kMaxCoordinate) || !(std::fabs(z) <= kMaxCoordinate))
            return fail(atomLineRefusal(i, atomText, QStringLiteral("holds a coordinate beyond %1 \u00C5")
                                                     .arg(kMaxCoordinate, 0, 'g', 7)));
        char symbol[kStructureLineSize], suffix[kStructureLineSize];
        splitAtomLabel(label, symbol, suffix);
        const int atomicNumber = atomicNumberOfSymbol(symbol);
        if (!isValidAtomicNumber(atomicNumber))
            return fail(QStringLiteral("The atom line \"%1\" names no element").arg(QString::fromLatin1(atomText)));
        AtomSite& atom = atoms[i - 1];
        atom.atomicNumber = static_cast<int16_t>(atomicNumber);
        atom.symbol = gElementSymbols[atomicNumber - 1];
        atom.setLabelSuffix(suffix);
        atom.typeIndex = 1;
        atom.x = x;
        atom.y = y;
        atom.z = z;
        atom.B = 0.5;
        atom.occupancy = 1.0;
        atom.radius = gElementRadii[atomicNumber - 1];
        atom.color = gElementColors[atomicNumber - 1];
    }

    // More atom lines than announced: the count is wrong, and which atoms
    // the file means cannot be told. What follows may be the next frame of
    // a trajectory, which begins with a count line; that is left unread.
    if (lines.next(line) && isAtomLine(line))
        return fail(QStringLiteral("The file holds more atoms than the %1 that line %2 announces: line %3, \"%4\", "
                                   "is one more")
                        .arg(count)
                        .arg(countLine)
                        .arg(lines.lineNumber())
                        .arg(QString::fromLatin1(line)));

    atomTypeCount = static_cast<int16_t>(std::min(numberAtomTypes(atoms, atomCount), 32767));

    // A file that gives its cell keeps its atoms where they are in it.
    if (header.hasLattice) {
        double cell[6] = {}, toFractional[3][3] = {};
        if (const QString problem = latticeCell(header.lattice, cell, toFractional); !problem.isEmpty())
            return fail(problem);
        a = static_cast<float>(cell[0]);
        b = static_cast<float>(cell[1]);
        c = static_cast<float>(cell[2]);
        alpha = static_cast<float>(cell[3]);
        beta = static_cast<float>(cell[4]);
        gamma = static_cast<float>(cell[5]);
        for (int i = 0; i < atomCount; ++i) {
            const double r[3] = {atoms[i].x, atoms[i].y, atoms[i].z};
            double* f[3] = {&atoms[i].x, &atoms[i].y, &atoms[i].z};
            for (int k = 0; k < 3; ++k)
                *f[k] = toFractional[k][0] * r[0] + toFractional[k][1] * r[1] + toFractional[k][2] * r[2];
        }
        ok = true;
        return;
    }

    // The cell is the bounding box with 2 angstroms to spare on every side.
    float low[3] = {1e20f, 1e20f, 1e20f};
    float high[3] = {-1e20f, -1e20f, -1e20f};
    for (int i = 0; i < atomCount; ++i) {
        const double p[3] = {atoms[i].x, atoms[i].y, atoms[i].z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], static_cast<float>(p[k]));
            high[k] = std::max(high[k], static_cast<float>(p[k]));
        }
    }
    float origin[3], length[3];
    for (int k = 0; k < 3; ++k) {
        origin[k] = low[k] - 2.0f;
        length[k] = (high[k] + 2.0f) - origin[k];
    }
    // Atoms spread over more than a cell may span cannot be shown.
    if (const QString problem = cellProblem(length[0], length[1], length[2], 90.0, 90.0, 90.0); !problem.isEmpty())
        return fail(QStringLiteral("The atoms of the file span no usable cell\n") + problem);
    a = length[0];
    b = length[1];
    c = length[2];
    for (int i = 0; i < atomCount; ++i) {
        atoms[i].x = (atoms[i].x - origin[0]) / length[0];
        atoms[i].y = (atoms[i].y - origin[1]) / length[1];
        atoms[i].z = (atoms[i].z - origin[2]) / length[2];
    }
    ok = true;
}

QByteArray xyzFileText(TCrystal& crystal, bool inView)
{
    QByteArray out;
    const int count = crystal.displayAtoms ? std::max(crystal.displayCount, 0) : 0;
    appendFormat(out, "%d\n%s\n", count, crystal.name);
    const double halfA = crystal.numCellsA / 2.0;
    const double halfB = crystal.numCellsB / 2.0;
    const double halfC = crystal.numCellsC / 2.0;
    for (int i = 0; i < count; ++i) {
        const DisplayAtom& shown = crystal.displayAtoms[i];
        const AtomSite& atom = shown.atom;
        const char* symbol = atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
        Vector3 p;
        if (inView)
            p = Vector3(shown.viewX, shown.viewY, shown.viewZ);
        else
            p = crystal.fractionalToCartesian(Vector3(atom.x - halfA, atom.y - halfB, atom.z - halfC));
        // The first column is the element alone: other programs take it as
        // the chemical symbol, so a label suffix (a particle's shell number)
        // would make the atom unreadable to them.
        appendFormat(out, "%s %f %f %f\n", symbol, p.x, p.y, p.z);
    }
    return out;
}

bool saveAsXYZFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("xyz"));
    return writeStructureFile(path, xyzFileText(crystal, false));
}

bool saveViewAsXYZFile(TCrystal& crystal, QString& path)
{
    forceFileSuffix(path, QStringLiteral("xyz"));
    return writeStructureFile(path, xyzFileText(crystal, true));
}
