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

// The next line, up to size - 1 characters of it; the rest of a longer line
// is passed over, and cut (when given) says whether there was any.
bool nextLine(StructureLineSource& lines, char* line, int size, bool* cut = nullptr)
{
    if (!lines.next(line, size))
        return false;
    const bool wasCut = lines.lastLineCut();
    if (wasCut)
        lines.skipRestOfLine();
    if (cut)
        *cut = wasCut;
    return true;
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
    while (count < limit && nextLine(rest, line, kStructureLineSize) && isAtomLine(line))
        ++count;
    return count;
}

// The lines the rest of a text holds.
int linesLeft(StructureLineSource rest)
{
    char line[kStructureLineSize];
    int count = 0;
    while (nextLine(rest, line, kStructureLineSize))
        ++count;
    return count;
}

// The longest comment line, read whole since an extended file's may list
// many properties of the frame (64 KiB), and the longest atom line of a file
// whose comment lists its columns; both in characters.
constexpr int kMaxCommentLine = 1 << 16;
constexpr int kMaxPropertiesLine = 4095;

// What the comment line of an extended XYZ file says (as ASE, OVITO and most
// simulation codes write it): the cell, as the rows a, b and c of its
// Lattice= in angstroms, and the columns of an atom line that hold the
// element (its symbol, species, or its atomic number, Z; either or both)
// and the position, from its Properties=. The columns count from 0; -1:
// not given.
struct ExtendedXyzHeader {
    bool hasLattice = false;
    double lattice[3][3] = {};
    bool hasProperties = false;
    int speciesColumn = 0;
    int atomicNumberColumn = -1;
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
                    .arg(excerpt(value));
            for (int k = 0; k < 9; ++k)
                header.lattice[k / 3][k % 3] = (*numbers)[size_t(k)];
            header.hasLattice = true;
        } else if (key == "Properties") {
            // name:type:count triples, one per group of columns, in any order;
            // the columns Quarvex does not use are passed over.
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t colon; (colon = value.find(':', start)) != std::string::npos; start = colon + 1)
                fields.push_back(value.substr(start, colon - start));
            fields.push_back(value.substr(start));
            const QString given = QStringLiteral("The comment line gives Properties=%1, which ").arg(excerpt(value));
            if (fields.size() % 3 != 0)
                return given + QStringLiteral("is not a list of name:type:columns triples");
            int column = 0, species = -1, atomicNumber = -1, position = -1;
            for (size_t f = 0; f < fields.size(); f += 3) {
                const std::string& name = fields[f];
                const std::string& type = fields[f + 1];
                char* end = nullptr;
                const long count = std::strtol(fields[f + 2].c_str(), &end, 10);
                if (fields[f + 2].empty() || *end != '\0' || count < 1 || count > 1000)
                    return given + QStringLiteral("gives %1 the number of columns \"%2\": Quarvex reads 1 to 1000")
                                       .arg(excerpt(name), excerpt(fields[f + 2]));
                if (type != "S" && type != "R" && type != "I" && type != "L")
                    return given + QStringLiteral("gives %1 the type \"%2\", which is none of S, R, I and L")
                                       .arg(excerpt(name), excerpt(type));
                if (name == "species" && type == "S" && count == 1 && species < 0)
                    species = column;
                else if (name == "Z" && type == "I" && count == 1 && atomicNumber < 0)
                    atomicNumber = column;
                else if (name == "pos" && type == "R" && count == 3 && position < 0)
                    position = column;
                column += int(count);
            }
            const bool hasSpecies = species >= 0 || atomicNumber >= 0;
            if (!hasSpecies && position < 0)
                return given + QStringLiteral("names neither a species column (species:S:1, or Z:I:1 for atomic "
                                              "numbers) nor a pos column (pos:R:3)");
            if (!hasSpecies)
                return given + QStringLiteral("names no species column (species:S:1, or Z:I:1 for atomic numbers)");
            if (position < 0)
                return given + QStringLiteral("names no pos column (pos:R:3)");
            header.hasProperties = true;
            header.speciesColumn = species;
            header.atomicNumberColumn = atomicNumber;
            header.positionColumn = position;
            header.columns = column;
        }
    }
    return QString();
}

// Reads the label (empty when the file gives only atomic numbers), the
// atomic number (0 unless the file gives it) and the position of an atom
// line as the header places them; false when the line holds fewer values
// than its columns, the position is no number or the atomic number no
// whole number.
bool readAtomLine(const char* line, const ExtendedXyzHeader& header, char* label, long& atomicNumber, double& x,
                  double& y, double& z)
{
    label[0] = '\0';
    atomicNumber = 0;
    if (!header.hasProperties)
        return std::sscanf(line, "%255s %lf %lf %lf", label, &x, &y, &z) == 4;
    const std::vector<std::string> values = structureLineValues(line);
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
    if (header.atomicNumberColumn >= 0) {
        const std::string& value = values[size_t(header.atomicNumberColumn)];
        char* end = nullptr;
        errno = 0;
        atomicNumber = std::strtol(value.c_str(), &end, 10);
        if (*end != '\0' || errno == ERANGE)
            return false;
    }
    if (header.speciesColumn >= 0)
        std::snprintf(label, kStructureLineSize, "%s", values[size_t(header.speciesColumn)].c_str());
    return true;
}

// Whether a line reads as an atom line of the file.
bool readsAsAtomLine(const char* line, const ExtendedXyzHeader& header)
{
    char label[kStructureLineSize];
    long atomicNumber;
    double x, y, z;
    return readAtomLine(line, header, label, atomicNumber, x, y, z);
}

// Whether a comment line gives the cell or the columns: it is then the
// comment line, even when it reads like an atom (Lattice="5 0 0 0 ...").
bool isExtendedComment(const char* line)
{
    for (const auto& pair : commentPairs(line))
        if (pair.first == "Lattice" || pair.first == "Properties")
            return true;
    return false;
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
    // The count line may go on past the count; what follows is not used.
    if (!nextLine(lines, line, kStructureLineSize))
        return fail(QStringLiteral("Error reading number of atoms"));
    const int countLine = lines.lineNumber();
    // A count that is no whole number would leave the default of one atom
    // and open a structure the file does not describe.
    const std::optional<int32_t> announced = atomCountOfLine(line);
    if (!announced)
        return fail(QStringLiteral("Error reading number of atoms: line %1, \"%2\", is not a whole number")
                        .arg(countLine)
                        .arg(excerpt(line)));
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
    std::vector<char> comment(size_t(std::min<qsizetype>(lines.remaining(), kMaxCommentLine) + 1));
    if (!lines.next(comment.data(), int(comment.size())))
        return fail(QStringLiteral("Error reading the File. EOF found"));
    if (lines.lastLineCut())
        return fail(QStringLiteral("Line %1, the comment line, is %2 characters long, and Quarvex reads comment "
                                   "lines of up to %3 characters")
                        .arg(lines.lineNumber())
                        .arg(qsizetype(comment.size() - 1) + lines.skipRestOfLine())
                        .arg(kMaxCommentLine));
    if (count == 0)
        return fail(QStringLiteral("The file contains no atoms"));
    if (count < 0)
        return fail(QStringLiteral("Error reading number of atoms"));
    // A second line that reads like an atom ("Si 0 0 0") is the first atom
    // of a file without a comment line when that makes the count: it and
    // the atom lines after it are the announced number. Otherwise it is
    // the comment ("Si 0 0 0 relaxed" before as many atoms as the count),
    // and so is a line that gives the cell or the columns.
    char pending[kStructureLineSize] = {};
    ExtendedXyzHeader header;
    if (!isExtendedComment(comment.data()) && isAtomLine(comment.data()) &&
        atomLinesAhead(lines, count) == count - 1) {
        std::snprintf(pending, sizeof pending, "%s", comment.data());
    } else if (const QString problem = readExtendedHeader(comment.data(), header); !problem.isEmpty()) {
        return fail(problem);
    }
    // The lines of a file that lists its columns may hold many values.
    std::vector<char> atomLine(size_t(header.hasProperties ? kMaxPropertiesLine + 1 : kStructureLineSize));
    // An atom line holds at least "H 0 0 0".
    if (count > lines.maxLines(7) + (pending[0] ? 1 : 0))
        return fail(shortFile(lines, pending[0] ? 1 : 0));
    if (!allocateAtoms(count)) {
        ok = false;
        return;
    }

    for (int32_t i = 1; i <= count; ++i) {
        char* atomText = atomLine.data();
        // A plain atom line's values after x, y and z are not used; a line
        // that lists more columns than are read cannot be placed.
        bool cut = false;
        if (pending[0]) {
            std::memcpy(atomText, pending, sizeof pending);
            pending[0] = '\0';
        } else if (!nextLine(lines, atomText, int(atomLine.size()), &cut)) {
            return fail(shortFile(lines, i - 1));
        }
        char label[kStructureLineSize] = {};
        long givenNumber = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        // A plain line's label, x, y and z are judged one by one, so that
        // the message names the value that does not read.
        if (!header.hasProperties) {
            static const std::vector<AtomLineColumn> plainColumns = {{"label", AtomLineColumn::Text},
                                                                     {"x", AtomLineColumn::Number},
                                                                     {"y", AtomLineColumn::Number},
                                                                     {"z", AtomLineColumn::Number}};
            if (const QString fault = atomLineValueFault(atomText, plainColumns, 4); !fault.isEmpty())
                return fail(atomLineRefusal(i, excerpt(atomText).toLatin1().constData(), fault));
        }
        if (!readAtomLine(atomText, header, label, givenNumber, x, y, z)) {
            QString fault;
            if (cut)
                fault = QStringLiteral("is longer than the %1 characters Quarvex reads of an atom line")
                            .arg(kMaxPropertiesLine);
            else
                fault = QStringLiteral("does not hold the %1 values of the comment line's Properties=, with a number "
                                       "in each pos column%2")
                            .arg(header.columns)
                            .arg(header.atomicNumberColumn >= 0 ? QStringLiteral(" and a whole number in the Z column")
                                                                : QString());
            return fail(atomLineRefusal(i, excerpt(atomText).toLatin1().constData(), fault));
        }
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return fail(atomLineRefusal(i, excerpt(atomText).toLatin1().constData(),
                                        QStringLiteral("holds a value that is not a finite number")));
        if (!(std::fabs(x) <= kMaxCoordinate) || !(std::fabs(y) <= kMaxCoordinate) || !(std::fabs(z) <= kMaxCoordinate))
            return fail(atomLineRefusal(i, excerpt(atomText).toLatin1().constData(),
                                        QStringLiteral("holds a coordinate beyond %1 \u00C5")
                                            .arg(kMaxCoordinate, 0, 'g', 7)));
        char symbol[kStructureLineSize] = {}, suffix[kStructureLineSize] = {};
        int atomicNumber = -1;
        if (header.speciesColumn >= 0) {
            splitAtomLabel(label, symbol, suffix);
            const ElementReading element = readElementText(QByteArray(label), ElementTextForm::Label);
            if (!isValidAtomicNumber(element.z))
                return fail(QStringLiteral("The atom line \"%1\" %2").arg(excerpt(atomText), element.fault));
            atomicNumber = element.z;
        }
        if (header.atomicNumberColumn >= 0) {
            if (givenNumber < 1 || givenNumber > kElementCount)
                return fail(QStringLiteral("The atom line \"%1\" gives the atomic number %2, and Quarvex holds the "
                                           "elements 1 to %3 (hydrogen to uranium)")
                                .arg(excerpt(atomText))
                                .arg(givenNumber)
                                .arg(kElementCount));
            if (atomicNumber > 0 && atomicNumber != givenNumber)
                return fail(QStringLiteral("The atom line \"%1\" gives the species %2 and the atomic number %3, which "
                                           "name different elements")
                                .arg(excerpt(atomText), excerpt(label))
                                .arg(givenNumber));
            atomicNumber = int(givenNumber);
        }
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
    if (nextLine(lines, atomLine.data(), int(atomLine.size())) && readsAsAtomLine(atomLine.data(), header))
        return fail(QStringLiteral("The file holds more atoms than the %1 that line %2 announces: line %3, \"%4\", "
                                   "is one more")
                        .arg(count)
                        .arg(countLine)
                        .arg(lines.lineNumber())
                        .arg(excerpt(atomLine.data())));

    atomTypeCount = static_cast<int16_t>(std::min(numberAtomTypes(atoms, atomCount), 32767));

    // A file that gives its cell keeps its atoms where they are in it.
    if (header.hasLattice) {
        double cell[6] = {}, toFractional[3][3] = {};
        if (const QString problem = latticeCell(header.lattice, cell, toFractional); !problem.isEmpty())
            return fail(problem);
        a = cell[0];
        b = cell[1];
        c = cell[2];
        alpha = cell[3];
        beta = cell[4];
        gamma = cell[5];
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
    double low[3] = {1e300, 1e300, 1e300};
    double high[3] = {-1e300, -1e300, -1e300};
    for (int i = 0; i < atomCount; ++i) {
        const double p[3] = {atoms[i].x, atoms[i].y, atoms[i].z};
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], p[k]);
            high[k] = std::max(high[k], p[k]);
        }
    }
    double origin[3], length[3];
    for (int k = 0; k < 3; ++k) {
        origin[k] = low[k] - 2.0;
        length[k] = (high[k] + 2.0) - origin[k];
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

namespace {

// The crystal's name as the comment line: readers of extended XYZ (this
// one, ASE) split that line into key=value pairs, so a name such as
// "Lattice=5" or "Properties=x" would be taken for a cell or columns and
// the file refused. Every character those readers give a meaning ('=',
// quotes, brackets, the backslash) is escaped with a backslash, which makes
// the name plain words to them; a line end in the name would end the line
// and becomes a blank. The line is UTF-8, as those readers decode it.
QByteArray commentLineOf(const char* name, size_t size)
{
    QByteArray line;
    const QByteArray utf8 = structureNameText(name, size).toUtf8();
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            line.append(' ');
            continue;
        }
        if (std::strchr("=\"'\\{[", c))
            line.append('\\');
        line.append(c);
    }
    return line;
}

} // namespace

namespace {

// The shown atom's position in the block, in fractions of a cell, from its
// unit-cell atom in double precision: the display record holds it in single
// precision, with an atom within 1e-5 of a face moved onto it (and drawn once
// more on the opposite face). False for such a second drawing of an atom
// that is near a face but not on it: the atom itself lies inside the block,
// and is written once.
bool exactBlockPosition(TCrystal& crystal, const DisplayAtom& shown, double f[3])
{
    f[0] = shown.atom.x;
    f[1] = shown.atom.y;
    f[2] = shown.atom.z;
    const int index = shown.cellAtomIndex;
    if (shown.owner != &crystal || !crystal.cellAtoms || index < 0 || index >= crystal.unitCellAtomCount)
        return true;
    const AtomSite& cell = crystal.cellAtoms[index];
    const double own[3] = {cell.x, cell.y, cell.z};
    const double cells[3] = {double(crystal.numCellsA), double(crystal.numCellsB), double(crystal.numCellsC)};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(own[k]))
            return true;
        f[k] = std::round(f[k] - own[k]) + own[k];
        if (f[k] < 0.0 || f[k] > cells[k])
            return false;
    }
    return true;
}

// A coordinate as the shortest text that reads back as the same double
// (never "-0").
std::string coordinateText(double v)
{
    return exactNumberText(v + 0.0);
}

} // namespace

QByteArray xyzFileText(TCrystal& crystal, bool inView)
{
    QByteArray lines;
    int written = 0;
    const int count = crystal.displayAtoms ? std::max(crystal.displayCount, 0) : 0;
    const double halfA = crystal.numCellsA / 2.0;
    const double halfB = crystal.numCellsB / 2.0;
    const double halfC = crystal.numCellsC / 2.0;
    for (int i = 0; i < count; ++i) {
        const DisplayAtom& shown = crystal.displayAtoms[i];
        const AtomSite& atom = shown.atom;
        double f[3];
        if (!exactBlockPosition(crystal, shown, f))
            continue;
        const char* symbol = atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber);
        Vector3 p;
        if (inView) {
            // The view position of the record, moved by the view of what the
            // record's single-precision position lacks.
            const Matrix4& m = crystal.viewMatrix;
            const double d[3] = {f[0] - atom.x, f[1] - atom.y, f[2] - atom.z};
            p = Vector3(shown.viewX + m[0][0] * d[0] + m[0][1] * d[1] + m[0][2] * d[2],
                        shown.viewY + m[1][0] * d[0] + m[1][1] * d[1] + m[1][2] * d[2],
                        shown.viewZ + m[2][0] * d[0] + m[2][1] * d[1] + m[2][2] * d[2]);
        } else
            p = crystal.fractionalToCartesian(Vector3(f[0] - halfA, f[1] - halfB, f[2] - halfC));
        // The first column is the element alone: other programs take it as
        // the chemical symbol, so a label suffix (a particle's shell number)
        // would make the atom unreadable to them.
        appendFormat(lines, "%s %s %s %s\n", symbol, coordinateText(p.x).c_str(), coordinateText(p.y).c_str(),
                     coordinateText(p.z).c_str());
        ++written;
    }
    QByteArray out;
    appendFormat(out, "%d\n", written);
    out.append(commentLineOf(crystal.name, sizeof crystal.name));
    out.append('\n');
    out.append(lines);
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
