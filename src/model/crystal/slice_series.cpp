#include "model/crystal/slice_series.h"

#include <QFile>
#include <QDir>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/log.h"
#include "core/numeric.h"
#include "core/user_files.h"
#include "model/crosssection/slab_model.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/element_table.h"
#include "model/crystal/microscope.h"
#include "model/crystal/structure_file_record.h"
#include "model/crystal/structure_file_text.h"

namespace {

// More slabs than this are never proposed, however close two heights lie.
constexpr int kMaxProposedSlices = 100000;

// Copies of the crystal's unit-cell atoms, sorted by height. The copies own
// no polyhedra.
std::vector<AtomSite> sortedCellAtoms(const TCrystal& crystal)
{
    std::vector<AtomSite> atoms;
    if (crystal.cellAtoms) {
        const int count = std::clamp(crystal.unitCellAtomCount, 0, crystal.unitCellCapacity);
        atoms.assign(crystal.cellAtoms, crystal.cellAtoms + count);
    }
    sortAtomsByZ(atoms.data(), static_cast<int>(atoms.size()));
    return atoms;
}

// How far the slices of one height may stand from a repeat of the stack
// (angstroms): far below any measured position, far above the rounding of
// a cell's angles.
constexpr double kStackTolerance = 1e-5;
// The most heights searched for a repeat along the normal.
constexpr int kMostRepeatHeights = 12;

// The cell's edges in cartesian components: a along x, b in the x-y plane.
struct CellEdges {
    Vector3 a, b, c;
};

CellEdges edgesOf(const SliceCell& cell)
{
    const double d = gPi / 180.0;
    const double ca = std::cos(cell.alpha * d), cb = std::cos(cell.beta * d), cg = std::cos(cell.gamma * d),
                 sg = std::sin(cell.gamma * d);
    const double cy = (ca - cb * cg) / sg;
    const double cz2 = 1.0 - cb * cb - cy * cy;
    CellEdges e;
    e.a = Vector3(cell.a, 0.0, 0.0);
    e.b = Vector3(cell.b * cg, cell.b * sg, 0.0);
    e.c = Vector3(cell.c * cb, cell.c * cy, cell.c * std::sqrt(std::max(cz2, 0.0)));
    return e;
}

// A value that lies within rounding of a whole number is that number.
double wrappedFraction(double f)
{
    f -= std::floor(f);
    if (f >= 1.0 - 1e-12 || f < 1e-12)
        return 0.0;
    return f;
}

QByteArray slabFileText(const SliceCell& cell, double thickness, std::vector<AtomSite>& slab, int typeCount,
                        const TMicroscope& m)
{
    QByteArray out;
    out.append("Vantrel Structure File\n1\n");
    // Every digit the values hold, as the structure files write them: six
    // decimals would move a cell's atoms off their sites by up to 5e-7.
    appendFormat(out, "%s %s %s %s %s %s\n", exactNumberText(cell.a).c_str(), exactNumberText(cell.b).c_str(),
                 exactNumberText(thickness).c_str(), exactNumberText(cell.alpha).c_str(),
                 exactNumberText(cell.beta).c_str(), exactNumberText(cell.gamma).c_str());
    out.append("2.0\n0 0 1\n1 1\n");
    appendFormat(out, "%d %d\n", static_cast<int>(slab.size()), typeCount);
    for (const AtomSite& atom : slab)
        appendFormat(out, "%d %s %s %s %s %s %s\n", atom.typeIndex,
                     atom.symbol ? atom.symbol : elementSymbolOf(atom.atomicNumber), exactNumberText(atom.x).c_str(),
                     exactNumberText(atom.y).c_str(), exactNumberText(atom.z).c_str(), exactNumberText(atom.B).c_str(),
                     exactNumberText(atom.occupancy).c_str());
    appendFormat(out, "%s %f %f %f %f %f %f %f %f %f %f %f %f %d\n", m.name, m.sphericalAberration * 1e-7, m.value3,
                 m.divergenceAngle * 1000.0, m.values5and6[0], m.values5and6[1], m.values7and8[0], m.values7and8[1],
                 m.values9and10[0], m.values9and10[1], m.values11and12[0], m.values11and12[1], m.values13_14_17[0],
                 0);
    appendFormat(out, "%f\n", m.voltage);
    out.append("0.0 0.0\n100.00\nNO\n");
    appendMicroscopeDefocusLine(out, m);
    const float* l = m.laueCentreAndOpticAxis;
    appendFormat(out, "%f %f\n %f %f %f %f\n", m.objectiveAperture[1], m.objectiveAperture[0], l[0], l[1], l[2], l[3]);
    out.append("x,y,z\n1\n");
    appendFormat(out, "%f %f %f\n", m.simulationRange[0], m.simulationRange[1], m.simulationRange[2]);
    out.append("1\n0\n");
    appendFormat(out, "%f\n", m.trailingValue);
    return out;
}

} // namespace

SliceCell sliceCellOf(const TCrystal& crystal)
{
    const auto degrees = [](double radians) { return std::strtod(exactDegreesText(radians).c_str(), nullptr); };
    return SliceCell{crystal.a, crystal.b, crystal.c, degrees(crystal.alpha), degrees(crystal.beta),
                     degrees(crystal.gamma)};
}

QString sliceStackProblem(const SliceCell& cell, SliceStack& stack)
{
    const CellEdges e = edgesOf(cell);
    const double height = e.c.z;
    if (!(height > 0.0) || !std::isfinite(height) || !(e.b.y > 0.0))
        return QStringLiteral("the cell has no height above its a-b plane.");
    // c's part in the a-b plane, in a and b: p a + q b.
    const double q = e.c.y / e.b.y;
    const double p = (e.c.x - q * e.b.x) / e.a.x;
    auto offRepeat = [&](int m, long& i, long& j) {
        i = std::lround(m * p);
        j = std::lround(m * q);
        return vectorLength((m * p - i) * e.a + (m * q - j) * e.b);
    };
    long i = 0, j = 0;
    if (offRepeat(1, i, j) < kStackTolerance) {
        stack.cell = SliceCell{cell.a, cell.b, height, 90.0, 90.0, cell.gamma};
        stack.shiftA = static_cast<int>(-i);
        stack.shiftB = static_cast<int>(-j);
        return QString();
    }
    const QString opening = QString::asprintf(
        "slices are stacked along the normal of the cell's a-b plane, %.4f \u00c5 apart per cell height, and ",
        height);
    for (int m = 2; m <= kMostRepeatHeights; ++m) {
        if (offRepeat(m, i, j) >= m * kStackTolerance)
            continue;
        // The shift of one height's stack against the lattice: c's part in
        // the plane, less whole edges.
        long i1 = 0, j1 = 0;
        const double shift = offRepeat(1, i1, j1);
        return opening
               + QString::asprintf("the lattice repeats along that normal only every %d heights (%.4f \u00c5, the "
                                   "cell's lattice vector [%ld %ld %d]), so the a-b cell is no cell of a stack one "
                                   "height high: stacked, each repeat would stand %.4f \u00c5 aside from the crystal.",
                                   m, m * height, -i, -j, m, shift);
    }
    return opening
           + QString::asprintf("the lattice has no repeat along that normal within %d heights, so slices stacked "
                               "along it make another crystal.",
                               kMostRepeatHeights);
}

std::vector<AtomSite> atomsInStack(const std::vector<AtomSite>& atoms, const SliceStack& stack)
{
    // r = x a + y b + z c = (x - shiftA z) a + (y - shiftB z) b + z c',
    // c' = c + shiftA a + shiftB b.
    std::vector<AtomSite> placed = atoms;
    for (AtomSite& atom : placed) {
        atom.x = wrappedFraction(atom.x - stack.shiftA * atom.z);
        atom.y = wrappedFraction(atom.y - stack.shiftB * atom.z);
    }
    return placed;
}

QString sliceSeriesBase(const QString& typed)
{
    const QString named = acceptedSaveTarget(typed, {QStringLiteral("at")}, QStringLiteral("the slices"),
                                             QStringLiteral("structure (.at) files"));
    return named.isEmpty() ? QString() : named.left(named.size() - 3);
}

int proposedSliceCount(const AtomSite* atoms, int count, double c)
{
    float gap = 0.0f;
    for (int i = 0; atoms && i + 1 < count; ++i)
        gap = std::max(gap, static_cast<float>(atoms[i + 1].z - atoms[i].z));
    const float gapLength = static_cast<float>(gap * c);
    if (!(gap > 0.0f) || !(gapLength > 0.0f))
        return 1;
    const double proposed = std::floor(c / gapLength + 0.001);
    if (!(proposed >= 1.0))
        return 1;
    return proposed > kMaxProposedSlices ? kMaxProposedSlices : static_cast<int>(proposed);
}

namespace {

// A height this close below a slab's lower bound (angstroms) belongs to that
// slab: positions rounded in a file must not drop into the slab below.
constexpr double kSliceTolerance = 0.0001;

// Each bound is tested with the same expression on both of its sides, so
// that a height at a bound lands in exactly one of the two slabs.
bool atOrAbove(double p, double bound)
{
    return p - bound > -kSliceTolerance;
}

// The heights of the atoms in the cell; the cell repeats along c, so a
// height within rounding of the top is the bottom of the next cell, which
// the first slab holds.
std::vector<double> sliceHeights(const std::vector<AtomSite>& atoms, double c)
{
    std::vector<double> heights(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i) {
        heights[i] = atoms[i].z * c;
        if (atOrAbove(heights[i], c) && heights[i] - c < kSliceTolerance)
            heights[i] -= c;
    }
    return heights;
}

// The slab of each atom (-1: outside the cell) for sliceCount slabs.
std::vector<int> slabsOfHeights(const std::vector<double>& heights, double c, int sliceCount)
{
    const double t = c / sliceCount;
    std::vector<int> slabOf(heights.size(), -1);
    double s = 0.0;
    for (int u = 0; u < sliceCount; ++u, s += t) {
        // The top of the last slab is the top of the cell, not a sum of thicknesses.
        const double top = u + 1 == sliceCount ? c : s + t;
        for (size_t i = 0; i < heights.size(); ++i)
            if (slabOf[i] < 0 && atOrAbove(heights[i], s) && !atOrAbove(heights[i], top))
                slabOf[i] = u;
    }
    return slabOf;
}

// The first slab of sliceCount that holds no atom, or -1.
int firstEmptySlab(const std::vector<int>& slabOf, int sliceCount)
{
    std::vector<char> held(static_cast<size_t>(sliceCount), 0);
    for (int u : slabOf)
        if (u >= 0)
            held[static_cast<size_t>(u)] = 1;
    for (int u = 0; u < sliceCount; ++u)
        if (!held[static_cast<size_t>(u)])
            return u;
    return -1;
}

} // namespace

int writeSliceFiles(const std::vector<AtomSite>& atoms, const SliceCell& cell, int sliceCount,
                    const std::function<QString(int)>& pathOf)
{
    if (sliceCount < 1)
        return -1;
    TMicroscope microscope;
    microscope = gSliceMicroscope;
    const double c = cell.c;
    const double t = c / sliceCount;
    const std::vector<double> heights = sliceHeights(atoms, c);
    const std::vector<int> slabOf = slabsOfHeights(heights, c, sliceCount);
    // A structure file without atoms cannot be read back: a slab that would
    // hold none is refused before any file is written, with the most slabs
    // that each hold atoms.
    if (const int empty = firstEmptySlab(slabOf, sliceCount); empty >= 0) {
        int fits = 0;
        for (int n = std::min<int>(sliceCount - 1, static_cast<int>(atoms.size())); n >= 1 && fits == 0; --n)
            if (firstEmptySlab(slabsOfHeights(heights, c, n), n) < 0)
                fits = n;
        QString text = QStringLiteral("Quarvex cannot cut the cell into %1 slices: slice %2 (%3 to %4 \u00c5) would "
                                      "hold no atom, and a structure file without atoms cannot be read.")
                           .arg(sliceCount)
                           .arg(empty)
                           .arg(empty * t, 0, 'f', 3)
                           .arg(empty + 1 == sliceCount ? c : (empty + 1) * t, 0, 'f', 3);
        if (fits > 0)
            text += QStringLiteral(" Choose at most %1 %2: then every slice holds atoms.")
                        .arg(fits)
                        .arg(fits == 1 ? QStringLiteral("slice") : QStringLiteral("slices"));
        else
            text += QStringLiteral(" The cell holds no atoms to slice.");
        showStructureFileMessage(text);
        return -1;
    }
    int takenCount = 0;
    double s = 0.0;
    for (int u = 0; u < sliceCount; ++u, s += t) {
        std::vector<AtomSite> slab;
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (slabOf[i] != u)
                continue;
            slab.push_back(atoms[i]);
            // An atom on the slab's lower bound but for the rounding of the
            // bound's sum stands at its bottom; + 0.0 writes a negative
            // zero as 0.
            const double above = heights[i] - s;
            slab.back().z = (above < 0.0 && above > -1e-9 ? 0.0 : above / t) + 0.0;
            ++takenCount;
        }
        const int types = numberAtomTypes(slab.data(), static_cast<int>(slab.size()));
        const QByteArray text = slabFileText(cell, t, slab, types, microscope);

        const QString path = pathOf(u);
        QString reason;
        if (!writeUserFile(path, text, &reason)) {
            showStructureFileMessage(QStringLiteral("Unable to open the file %1 !\n%2").arg(path, reason));
            return -1;
        }
    }
    // Only a height outside the cell is left over.
    if (takenCount < static_cast<int>(atoms.size()))
        showMessage(QStringLiteral("There were %1 atoms that were not included in the slicing")
                        .arg(static_cast<long>(atoms.size()) - takenCount));
    return takenCount;
}

QString sliceFilePath(const QString& base, int u)
{
    return base + QString::number(u) + QStringLiteral(".at");
}

namespace {

// The stack of a crystal's cell, or false after a message naming why it
// has none and what to slice instead.
bool crystalStack(const TCrystal& crystal, SliceStack& stack)
{
    const QString problem = sliceStackProblem(sliceCellOf(crystal), stack);
    if (problem.isEmpty())
        return true;
    showStructureFileMessage(
        QStringLiteral("Quarvex cannot slice the unit cell of %1: ").arg(crystal.nameText()) + problem
        + QStringLiteral(" Slice a cell whose c edge is normal to its a and b: define one in a cross-section of the "
                         "crystal viewed along a lattice direction normal to a lattice plane, with corners A and B "
                         "on atoms at the origin's depth, and slice it with Slice Unit Cell To Files."));
    return false;
}

} // namespace

bool writeSliceSeries(TCrystal& crystal, int sliceCount, const QString& base)
{
    SliceStack stack;
    if (!crystalStack(crystal, stack))
        return false;
    // Atoms that are not opaque stay out of a crystal's slabs.
    std::vector<AtomSite> atoms;
    for (const AtomSite& atom : sortedCellAtoms(crystal)) {
        if (atom.opacity == 1.0f)
            atoms.push_back(atom);
    }
    return writeSliceFiles(atomsInStack(atoms, stack), stack.cell, sliceCount,
                           [&](int u) { return sliceFilePath(base, u); })
           >= 0;
}

void sliceUnitCellToFiles(TCrystal& crystal)
{
    // Never the root folder: the home folder until a structure file was opened.
    const QString folder =
        QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
    // A cell that makes no stack is refused before anything is asked.
    SliceStack stack;
    if (!crystalStack(crystal, stack))
        return;
    const std::vector<AtomSite> atoms = sortedCellAtoms(crystal);
    int sliceCount = proposedSliceCount(atoms.data(), static_cast<int>(atoms.size()), stack.cell.c);
    QWidget* parent = crystal.window ? crystal.window->ownerWidget() : nullptr;
    CrystalViews* views = crystalViews();
    // One slab is a series too: the whole cell in one file (a single layer
    // of atoms offers no other choice).
    if (!views || !views->askNumberOfSlices(static_cast<float>(stack.cell.c), &sliceCount, parent)
        || sliceCount < 1)
        return;
    const QString proposed = folder + QLatin1Char('/') + crystal.nameText() + QLatin1Char('_');
    const QString caption = QStringLiteral("Base File Name");
    std::optional<QString> base =
        userInteraction().getSaveFileName(caption, proposed, QStringLiteral("Text Files (*.at)"));
    if (!base || base->isEmpty())
        return;
    // The suffix typed goes ("si_.at" names si_0.at ...), any tail that is
    // no known suffix is part of the name, and another format's suffix is
    // refused before anything is asked or written.
    *base = sliceSeriesBase(*base);
    if (base->isEmpty())
        return;
    // The files written are the slices named after the base, not the base.
    QStringList paths;
    for (int u = 0; u < sliceCount; ++u)
        paths << sliceFilePath(*base, u);
    if (!mayReplaceSaveTargets(caption, paths))
        return;
    writeSliceSeries(crystal, sliceCount, *base);
}
