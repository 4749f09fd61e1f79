#include "model/crystal/xyz_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

    // The comment line; files without one have an atom line here.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the File. EOF found"));
    if (count == 0)
        return fail(QStringLiteral("The file contains no atoms"));
    if (count < 0)
        return fail(QStringLiteral("Error reading number of atoms"));
    // A comment that reads like an atom ("Si 0 0 0 relaxed") is still the
    // comment when exactly the announced number of atom lines follows it.
    char pending[kStructureLineSize] = {};
    if (isAtomLine(line) && atomLinesAhead(lines, count + 1) != count)
        std::memcpy(pending, line, sizeof pending);
    // An atom line holds at least "H 0 0 0".
    if (count > lines.maxLines(7) + (pending[0] ? 1 : 0))
        return fail(shortFile(lines, pending[0] ? 1 : 0));
    if (!allocateAtoms(count)) {
        ok = false;
        return;
    }

    for (int32_t i = 1; i <= count; ++i) {
        if (pending[0]) {
            std::memcpy(line, pending, sizeof pending);
            pending[0] = '\0';
        } else if (!lines.next(line)) {
            return fail(shortFile(lines, i - 1));
        }
        char label[kStructureLineSize] = {};
        double x = 0.0, y = 0.0, z = 0.0;
        if (std::sscanf(line, "%255s %lf %lf %lf", label, &x, &y, &z) < 4)
            return fail(atomLineRefusal(i, line, QStringLiteral("has fewer than the four values label, x, y and z")));
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return fail(atomLineRefusal(i, line, QStringLiteral("holds a value that is not a finite number")));
        if (!(std::fabs(x) <= kMaxCoordinate) || !(std::fabs(y) <= kMaxCoordinate) || !(std::fabs(z) <= kMaxCoordinate))
            return fail(atomLineRefusal(i, line, QStringLiteral("holds a coordinate beyond %1 \u00C5")
                                                     .arg(kMaxCoordinate, 0, 'g', 7)));
        char symbol[kStructureLineSize], suffix[kStructureLineSize];
        splitAtomLabel(label, symbol, suffix);
        const int atomicNumber = atomicNumberOfSymbol(symbol);
        if (!isValidAtomicNumber(atomicNumber))
            return fail(QStringLiteral("The atom line \"%1\" names no element").arg(QString::fromLatin1(line)));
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
