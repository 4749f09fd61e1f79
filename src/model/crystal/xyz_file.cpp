#include "model/crystal/xyz_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
    const QString shortFile = QStringLiteral("The file does not contain sufficient number of atoms");

    if (!lines.next(line))
        return fail(QStringLiteral("Error reading number of atoms"));
    int32_t count = atomCount;
    std::sscanf(line, "%d", &count);

    // The comment line; files without one have an atom line here.
    if (!lines.next(line))
        return fail(QStringLiteral("Error reading the File. EOF found"));
    char pending[kStructureLineSize] = {};
    {
        char label[kStructureLineSize];
        float x, y, z;
        if (std::sscanf(line, "%255s %f %f %f", label, &x, &y, &z) == 4)
            std::memcpy(pending, line, sizeof pending);
    }
    if (count == 0)
        return fail(QStringLiteral("The file contains no atoms"));
    if (count < 0)
        return fail(QStringLiteral("Error reading number of atoms"));
    // An atom line holds at least "H 0 0 0".
    if (count > lines.maxLines(7) + (pending[0] ? 1 : 0))
        return fail(shortFile);
    if (!allocateAtoms(count)) {
        ok = false;
        return;
    }

    for (int32_t i = 1; i <= count; ++i) {
        if (pending[0]) {
            std::memcpy(line, pending, sizeof pending);
            pending[0] = '\0';
        } else if (!lines.next(line)) {
            return fail(shortFile);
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
