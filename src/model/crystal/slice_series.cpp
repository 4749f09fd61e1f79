#include "model/crystal/slice_series.h"

#include <QFile>
#include <QDir>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "core/log.h"
#include "core/numeric.h"
#include "core/user_files.h"
#include "model/crosssection/slab_model.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/crystal_views.h"
#include "model/crystal/element_table.h"
#include "model/crystal/lattice_translations.h"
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

namespace {

// A shift of the stack's repeat as the user reads it in an index: whole
// numbers as such, halves, thirds ... as fractions.
QString indexText(double f)
{
    if (std::fabs(f - std::round(f)) < 1e-9)
        return QString::number(std::lround(f));
    for (int d = 2; d <= 48; ++d)
        if (std::fabs(f * d - std::round(f * d)) < 1e-9 * d)
            return QStringLiteral("%1/%2").arg(std::lround(f * d)).arg(d);
    return QString::number(f, 'f', 4);
}

// c's part in the a-b plane of the cell, in a and b: p a + q b.
struct PlanePart {
    double p = 0.0, q = 0.0;
};

bool planePartOf(const CellEdges& e, PlanePart& part)
{
    if (!(e.c.z > 0.0) || !std::isfinite(e.c.z) || !(e.b.y > 0.0) || !(e.a.x > 0.0))
        return false;
    part.q = e.c.y / e.b.y;
    part.p = (e.c.x - part.q * e.b.x) / e.a.x;
    return std::isfinite(part.p) && std::isfinite(part.q);
}

// The lattice vector m c + shiftA a + shiftB b nearest the normal of the
// a-b plane, the shifts taken from whole edges plus one of the in-plane
// translations; returns how far its part in the plane is from nothing.
double repeatAlongNormal(const CellEdges& e, const PlanePart& part, const std::vector<Vector3>& translations, int m,
                         double& shiftA, double& shiftB)
{
    double best = std::numeric_limits<double>::infinity();
    for (const Vector3& t : translations) {
        const double X = m * part.p + t.x, Y = m * part.q + t.y;
        const double off = vectorLength((X - std::round(X)) * e.a + (Y - std::round(Y)) * e.b);
        if (off < best) {
            best = off;
            shiftA = t.x - std::round(X);
            shiftB = t.y - std::round(Y);
        }
    }
    return best;
}

// A fractional coordinate within rounding of a fraction of denominator up
// to 24 is that fraction: positions a file rounded (0.3333) give the
// centring's own third.
double asSmallFraction(double f)
{
    for (int d = 1; d <= 24; ++d)
        if (std::fabs(f * d - std::round(f * d)) < 1e-4 * d)
            return std::round(f * d) / d;
    return f;
}

} // namespace

QString sliceStackProblem(const SliceCell& cell, SliceStack& stack, const std::vector<Vector3>& inPlane)
{
    const CellEdges e = edgesOf(cell);
    const double height = e.c.z;
    PlanePart part;
    stack.heights = 0;
    if (!planePartOf(e, part))
        return QStringLiteral("the cell has no height above its a-b plane.");
    std::vector<Vector3> translations{Vector3()};
    for (const Vector3& t : inPlane)
        translations.emplace_back(t.x, t.y, 0.0);
    double shiftA = 0.0, shiftB = 0.0;
    if (repeatAlongNormal(e, part, translations, 1, shiftA, shiftB) < kStackTolerance) {
        stack.cell = SliceCell{cell.a, cell.b, height, 90.0, 90.0, cell.gamma};
        stack.shiftA = shiftA + 0.0; // no -0
        stack.shiftB = shiftB + 0.0;
        stack.heights = 1;
        return QString();
    }
    // How far one height's stack would stand aside from the crystal.
    const double shift = repeatAlongNormal(e, part, translations, 1, shiftA, shiftB);
    const QString opening = QString::asprintf(
        "slices are stacked along the normal of the cell's a-b plane, %.4f \u00c5 apart per cell height, and ",
        height);
    for (int m = 2; m <= kMostRepeatHeights; ++m) {
        if (repeatAlongNormal(e, part, translations, m, shiftA, shiftB) >= m * kStackTolerance)
            continue;
        stack.cell = SliceCell{cell.a, cell.b, m * height, 90.0, 90.0, cell.gamma};
        stack.shiftA = shiftA + 0.0;
        stack.shiftB = shiftB + 0.0;
        stack.heights = m;
        return opening
               + QStringLiteral("the lattice repeats along that normal only every %1 heights (%2 \u00c5, the "
                                "cell's lattice vector [%3 %4 %1]), so the a-b cell is no cell of a stack one "
                                "height high: stacked, each repeat would stand %5 \u00c5 aside from the crystal.")
                     .arg(m)
                     .arg(m * height, 0, 'f', 4)
                     .arg(indexText(shiftA), indexText(shiftB))
                     .arg(shift, 0, 'f', 4);
    }
    return opening
           + QString::asprintf("the lattice has no repeat along that normal within %d heights, so slices stacked "
                               "along it make another crystal.",
                               kMostRepeatHeights);
}

std::vector<Vector3> inPlaneLatticeTranslations(const TCrystal& crystal)
{
    std::vector<Vector3> found;
    const CellEdges e = edgesOf(sliceCellOf(crystal));
    PlanePart part;
    if (!planePartOf(e, part))
        return found;
    // Only a translation some stack within the heights searched would use
    // is worth the check of every atom.
    auto useful = [&](const Vector3& t) {
        double shiftA = 0.0, shiftB = 0.0;
        for (int m = 1; m <= kMostRepeatHeights; ++m)
            if (repeatAlongNormal(e, part, {t}, m, shiftA, shiftB) < m * kStackTolerance)
                return true;
        return false;
    };
    auto add = [&](const Vector3& t) {
        const Vector3 w(wrappedFraction(t.x), wrappedFraction(t.y), 0.0);
        if (w.x == 0.0 && w.y == 0.0)
            return;
        for (const Vector3& known : found)
            if (std::fabs(known.x - w.x) < 1e-9 && std::fabs(known.y - w.y) < 1e-9)
                return;
        found.push_back(w);
    };
    // Within this of the a-b plane (angstroms) a translation lies in it.
    const double inPlane = 0.02;
    for (const Vector3& t : centringTranslations(crystal))
        if (std::fabs(t.z - std::round(t.z)) * e.c.z < inPlane && useful(Vector3(t.x, t.y, 0.0)))
            add(t);
    // Every translation of the structure carries an atom of its rarest
    // element onto another of that element: the differences from one of
    // them are all the candidates.
    const int n = crystal.cellAtoms ? std::clamp(crystal.unitCellAtomCount, 0, crystal.unitCellCapacity) : 0;
    std::map<int, int> perElement;
    for (int i = 0; i < n; ++i)
        ++perElement[crystal.cellAtoms[i].atomicNumber];
    if (perElement.empty())
        return found;
    const int rarest = std::min_element(perElement.begin(), perElement.end(), [](const auto& x, const auto& y) {
                           return x.second < y.second;
                       })->first;
    const AtomSite* anchor = nullptr;
    for (int i = 0; i < n; ++i) {
        const AtomSite& atom = crystal.cellAtoms[i];
        if (atom.atomicNumber != rarest)
            continue;
        if (!anchor) {
            anchor = &atom;
            continue;
        }
        if (std::fabs(atom.occupancy - anchor->occupancy) > 1e-3)
            continue;
        const double dz = atom.z - anchor->z;
        if (std::fabs(dz - std::round(dz)) * e.c.z >= inPlane)
            continue;
        const Vector3 t(asSmallFraction(wrappedFraction(atom.x - anchor->x)),
                        asSmallFraction(wrappedFraction(atom.y - anchor->y)), 0.0);
        if (!useful(t))
            continue;
        bool known = false;
        for (const Vector3& k : found)
            known = known || (std::fabs(k.x - wrappedFraction(t.x)) < 1e-9 && std::fabs(k.y - wrappedFraction(t.y)) < 1e-9);
        if (!known && latticeTranslation(crystal, t).isTranslation)
            add(t);
    }
    return found;
}

QString crystalSliceStackProblem(const TCrystal& crystal, SliceStack& stack)
{
    const SliceCell cell = sliceCellOf(crystal);
    const QString problem = sliceStackProblem(cell, stack);
    if (problem.isEmpty())
        return problem;
    const std::vector<Vector3> inPlane = inPlaneLatticeTranslations(crystal);
    return inPlane.empty() ? problem : sliceStackProblem(cell, stack, inPlane);
}

bool offerTallerStack(const QString& opening, const QString& problem, const SliceStack& stack, int cellAtoms)
{
    if (stack.heights < 2)
        return false;
    const QString text =
        opening + problem
        + QStringLiteral(" Quarvex can slice the stack %1 heights high instead: the cell's a and b with that repeat "
                         "as c (%2 \u00c5), holding the %3 atoms of %1 cells, each once.")
              .arg(stack.heights)
              .arg(stack.cell.c, 0, 'f', 4)
              .arg(static_cast<long long>(cellAtoms) * stack.heights);
    const QStringList buttons{QStringLiteral("Slice %1 Heights").arg(stack.heights), QStringLiteral("Cancel")};
    return userInteraction().askQuestion(text, QStringLiteral("Slice Unit Cell To Files"), buttons, 0, 1) == 0;
}

std::vector<AtomSite> atomsInStack(const std::vector<AtomSite>& atoms, const SliceStack& stack)
{
    // The stack's repeat c' = m c + shiftA a + shiftB b, so that
    // r + k c = x a + y b + (z + k) c
    //         = (x - shiftA z') a + (y - shiftB z') b + z' c',  z' = (z + k) / m,
    // for each of the m cells the stack holds.
    const int m = std::max(stack.heights, 1);
    std::vector<AtomSite> placed;
    placed.reserve(atoms.size() * static_cast<size_t>(m));
    for (int k = 0; k < m; ++k)
        for (const AtomSite& source : atoms) {
            AtomSite atom = source;
            const double z = m == 1 ? atom.z : (atom.z + k) / m;
            atom.x = wrappedFraction(atom.x - stack.shiftA * z);
            atom.y = wrappedFraction(atom.y - stack.shiftB * z);
            atom.z = z;
            placed.push_back(atom);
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

// The stack of a crystal's cell: one height high, or, with allowTaller,
// the stack of several heights where the lattice repeats along the normal
// only after them. Otherwise false after a message naming why the cell has
// none and what to slice instead.
bool crystalStack(const TCrystal& crystal, SliceStack& stack, bool allowTaller, QString* problemText = nullptr)
{
    const QString problem = crystalSliceStackProblem(crystal, stack);
    if (problemText)
        *problemText = problem;
    if (problem.isEmpty() || (allowTaller && stack.heights > 1))
        return true;
    showStructureFileMessage(
        QStringLiteral("Quarvex cannot slice the unit cell of %1: ").arg(crystal.nameText()) + problem
        + QStringLiteral(" Slice a cell whose c edge is normal to its a and b: define one in a cross-section of the "
                         "crystal viewed along a lattice direction normal to a lattice plane, with corners A and B "
                         "on atoms at the origin's depth, and slice it with Slice Unit Cell To Files."));
    return false;
}

// The opaque atoms of a crystal's unit cell (atoms that are not opaque stay
// out of its slabs) at their places in the stack, sorted by height.
std::vector<AtomSite> crystalAtomsInStack(const TCrystal& crystal, const SliceStack& stack)
{
    std::vector<AtomSite> atoms;
    for (const AtomSite& atom : sortedCellAtoms(crystal)) {
        if (atom.opacity == 1.0f)
            atoms.push_back(atom);
    }
    atoms = atomsInStack(atoms, stack);
    sortAtomsByZ(atoms.data(), static_cast<int>(atoms.size()));
    return atoms;
}

} // namespace

bool writeSliceSeries(TCrystal& crystal, int sliceCount, const QString& base, bool allowTaller)
{
    SliceStack stack;
    if (!crystalStack(crystal, stack, allowTaller))
        return false;
    return writeSliceFiles(crystalAtomsInStack(crystal, stack), stack.cell, sliceCount,
                           [&](int u) { return sliceFilePath(base, u); })
           >= 0;
}

void sliceUnitCellToFiles(TCrystal& crystal)
{
    // Never the root folder: the home folder until a structure file was opened.
    const QString folder =
        QSettings().value(QStringLiteral("structurefile/opendirectory"), QDir::homePath()).toString();
    // A cell that makes no stack is refused before anything is asked; one
    // whose lattice repeats along the normal only after several heights
    // offers the stack of those heights first.
    SliceStack stack;
    QString problem;
    if (!crystalStack(crystal, stack, true, &problem))
        return;
    const bool taller = stack.heights > 1;
    if (taller
        && !offerTallerStack(QStringLiteral("The unit cell of %1 has no stack one height high: ").arg(crystal.nameText()),
                             problem, stack, std::clamp(crystal.unitCellAtomCount, 0, crystal.unitCellCapacity)))
        return;
    const std::vector<AtomSite> atoms = crystalAtomsInStack(crystal, stack);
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
    writeSliceSeries(crystal, sliceCount, *base, taller);
}
