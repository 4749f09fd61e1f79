/*
 * Builds octahedral particles and drives the shell-by-shell display of finished ones. Both
 * builders make the same bounding shape, walk integer offsets trimmed by the sum |x| + |y| + |z|,
 * and let TShape::contains decide on each remaining candidate, so the trimming only saves work.
 * One builder writes the taken grid points to a file; the other counts a crystal's atoms and then
 * copies them. The key hooks share one handler, which first ties the hook's state to the crystal,
 * then moves the shell range and shows or hides atoms by the number in their labels.
 */
#include "model/nano/octahedral_particles.h"

#include <QByteArray>
#include <QFile>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/user_files.h"
#include "model/crystal/crystal.h"
#include "model/nano/particle_parameters.h"
#include "model/nano/shape.h"

ShellViewState gCubeOctahedralShellState;
ShellViewState gIcosahedralShellState;

// --- octahedra -----------------------------------------------------------------------------

TShape* createOctahedronShape(float size)
{
    const double h = 0.5 * static_cast<double>(size);
    const Vector3 px(h, 0, 0), py(0, h, 0), mx(-h, 0, 0), my(0, -h, 0), pz(0, 0, h), mz(0, 0, -h);
    auto* shape = new TShape(nullptr);
    for (const Vector3& v : {px, py, mx, my, pz, mz})
        shape->addVertex(v);
    const Vector3 faces[8][3] = {
        {px, py, pz}, {py, mx, pz}, {mx, my, pz}, {my, px, pz},
        {px, py, mz}, {py, mx, mz}, {mx, my, mz}, {my, px, mz},
    };
    // Each face gets its own copies of the corner points, apart from the shape's vertex list, so
    // moving a vertex means changing both.
    for (const auto& corners : faces) {
        auto* face = new TPlane;
        for (const Vector3& c : corners)
            face->addCorner(c);
        shape->faces.append(face);
    }
    return shape;
}

namespace {

// TShape::contains takes a point of an octahedron about the origin when the
// sum |x| + |y| + |z| is below h plus a margin of 0.001 sqrt(3); points
// further out than h + kOutsideMargin need not be asked.
constexpr double kOutsideMargin = 0.01;

// The largest whole k >= 0 with k <= reach, or -1 when reach is negative;
// clamped to limit.
int64_t wholeReach(double reach, int64_t limit)
{
    // Written as a negated comparison so that a NaN reach also gives -1. Callers loop from -r to
    // r, which for -1 runs from 1 to -1 and visits nothing.
    if (!(reach >= 0.0))
        return -1;
    // The limit is tested before the cast, so a reach too large for int64_t is never converted.
    return reach >= static_cast<double>(limit) ? limit : static_cast<int64_t>(std::floor(reach));
}

// Integer points with |x| + |y| + |z| <= r.
double octahedralPointCount(double r)
{
    // For r = 1 this gives 3 x 7 / 3 = 7, the origin and its six neighbours; for r = 2 it gives
    // 25. The formula holds for whole r only, so callers round down first.
    return r < 0.0 ? 0.0 : (2.0 * r + 1.0) * (2.0 * r * r + 2.0 * r + 3.0) / 3.0;
}

} // namespace

int writeOctahedralTestParticle(float size, const QString& path)
{
    // The grid bound n is the size's integer part; sizes of -1 or less have
    // no grid point, and above 500 the walk would pass 10^9 points.
    if (!(size > -1.0f) || !(size < 501.0f))
        return 0;
    // Truncation goes toward zero, so sizes between -1 and 1 leave just the origin to test.
    const int n = static_cast<int>(size);
    std::unique_ptr<TShape> shape(createOctahedronShape(size));
    // The margin keeps the trimming looser than contains, so no point it would take is skipped.
    // For size 3 the reach is 1.51: the row y = z = 0 runs x from -1 to 1, and the row y = z = 1
    // is empty.
    const double reach = std::fabs(0.5 * static_cast<double>(size)) + kOutsideMargin;

    // Grid points in file order: z slowest, then y, then x.
    QByteArray lines;
    int count = 0;
    for (int z = -n; z <= n; ++z)
        for (int y = -n; y <= n; ++y) {
            const int64_t r = wholeReach(reach - std::abs(y) - std::abs(z), n);
            for (int64_t x = -r; x <= r; ++x) {
                if (!shape->contains(Vector3(static_cast<double>(x), y, z)))
                    continue;
                ++count;
                char line[96];
                const int length = std::snprintf(line, sizeof line, "%s %f %f %f\n", "Cu",
                                                 static_cast<double>(3.0f * static_cast<float>(x)),
                                                 static_cast<double>(3.0f * static_cast<float>(y)),
                                                 static_cast<double>(3.0f * static_cast<float>(z)));
                lines.append(line, length);
            }
        }
    if (count < 1)
        return 0;

    char head[64];
    const int length = std::snprintf(head, sizeof head, "%d\n%s\n", count, "Test");
    // The file starts with the atom count, which is known only after the walk, hence the prepend.
    lines.prepend(head, length);
    if (!writeProgramFile(path, lines, QStringLiteral("Octahedral Test Particle")))
        return 0;
    return count;
}

TCrystal* buildOctahedralParticleCrystal(TCrystal& source, int planes)
{
    const int cellAtoms = source.unitCellAtomCount;
    if (cellAtoms <= 0 || !source.cellAtoms)
        return nullptr;
    // Widened before doubling, so a large planes value cannot overflow int.
    const int64_t m = 2 * static_cast<int64_t>(planes) + 1;
    if (m < 0)
        return nullptr; // no cell offset from -m - 1 up to m
    std::unique_ptr<TShape> shape(createOctahedronShape(static_cast<float>(m)));

    // How far the cell atoms reach from their cell's origin, so that whole
    // cells that cannot hold a taken atom are passed over, and cells wholly
    // inside count towards the size check before anything is walked.
    double atomReach = 0.0;
    for (int i = 0; i < cellAtoms; ++i) {
        const AtomSite& atom = source.cellAtoms[i];
        atomReach = std::max(atomReach, std::fabs(atom.x) + std::fabs(atom.y) + std::fabs(atom.z));
    }
    // Takes the same single-precision rounding as the size given to the shape, so the limits below
    // match its real extent.
    const double h = std::fabs(static_cast<double>(static_cast<float>(m))) / 2.0;
    // A cell whose offsets sum to at most this value has all its atoms within h, which makes the
    // count a lower bound. With m = 5 and atomReach 1, h is 2.5 and inside is 1: 7 cells, so at
    // least 28 atoms for a four-atom cell.
    const double inside = std::floor(h - atomReach);
    checkParticleSize(cellAtoms * octahedralPointCount(inside));

    // The opposite bound: an atom can lie nearer the centre than its cell's origin by at most
    // atomReach, so cells beyond this sum cannot contribute.
    const double reach = h + kOutsideMargin + atomReach;
    // One walk serves both passes below. They must take the same atoms, since the first sizes the
    // array that the second fills without a bounds check.
    auto forEachTaken = [&](auto take) {
        for (int64_t i = -m - 1; i <= m; ++i) {
            if (std::fabs(static_cast<double>(i)) > reach)
                continue;
            for (int64_t j = -m - 1; j <= m; ++j) {
                const double left = reach - std::fabs(static_cast<double>(i)) - std::fabs(static_cast<double>(j));
                if (left < 0.0)
                    continue;
                const int64_t r = wholeReach(left, m + 1);
                for (int64_t k = std::max(-m - 1, -r); k <= std::min(m, r); ++k)
                    for (int a = 0; a < cellAtoms; ++a) {
                        const AtomSite& atom = source.cellAtoms[a];
                        const Vector3 p(atom.x + static_cast<double>(i), atom.y + static_cast<double>(j),
                                        atom.z + static_cast<double>(k));
                        if (shape->contains(p))
                            take(atom, p);
                    }
            }
        }
    };

    int64_t count = 0;
    // Counting first means an oversized particle throws before any atom memory is allocated.
    forEachTaken([&](const AtomSite&, const Vector3&) {
        ++count;
        if (count > kMaxParticleAtoms)
            throw std::length_error("particle too large");
    });
    if (count == 0)
        return nullptr;

    auto atoms = std::make_unique<AtomSite[]>(static_cast<size_t>(count));
    const double a = source.a;
    int next = 0;
    forEachTaken([&](const AtomSite& atom, const Vector3& p) {
        AtomSite& copy = atoms[next++];
        // The whole record is copied first, so everything but the position stays as in the source
        // cell.
        copy = atom;
        copy.x = static_cast<float>(a * p.x);
        copy.y = static_cast<float>(a * p.y);
        copy.z = static_cast<float>(a * p.z);
    });
    auto* crystal = new TCrystal(atoms.release(), static_cast<int>(count));
    crystal->modified = true;
    return crystal;
}

// --- shell key hooks ---------------------------------------------------------------------

int shellLabelNumber(const char* label)
{
    // Reading stops at the first non-digit, so "12a" gives 12; a null label gives 0.
    int value = 0;
    for (const char* c = label; c && *c >= '0' && *c <= '9'; ++c)
        value = value * 10 + (*c - '0');
    return value;
}

namespace {

int displayLabel(const DisplayAtom& atom)
{
    return shellLabelNumber(atom.atom.labelSuffix);
}

// Widens lowest and highest from their defaults, so the state must be fresh. Without display atoms
// highest stays -1, which makes followCrystal scan again at the next key.
void scanShells(ShellViewState& state, TCrystalObject& crystal)
{
    for (int i = 0; i < crystal.displayCount; ++i) {
        const int label = displayLabel(crystal.displayAtoms[i]);
        state.highest = std::max(state.highest, label);
        state.lowest = std::min(state.lowest, label);
    }
    state.upper = state.highest;
    state.lower = state.lowest;
    state.current = state.highest;
}

void followCrystal(ShellViewState& state, TCrystalObject& crystal)
{
    // Serial numbers are compared because a new crystal may reuse a freed one's address. A
    // different crystal discards the old range, so stepping restarts from the whole particle.
    if (state.crystalSerial != crystal.serialNumber) {
        state = ShellViewState();
        state.crystal = &crystal;
        state.crystalSerial = crystal.serialNumber;
        scanShells(state, crystal);
    } else if (state.highest == -1) {
        scanShells(state, crystal);
    }
}

// Sets every display atom, so each call replaces the previous selection instead of adding to it.
template <typename Shown>
void showAtoms(TCrystalObject& crystal, Shown shown)
{
    for (int i = 0; i < crystal.displayCount; ++i) {
        DisplayAtom& atom = crystal.displayAtoms[i];
        atom.setState(shown(displayLabel(atom)) ? kAtomNormal : kAtomHidden);
    }
}

bool wholeRangeShown(const ShellViewState& s)
{
    return s.upper == s.highest && s.lower == s.lowest;
}

// The lowest shell alone is excluded because it is also a valid "up to" range: from there Up must
// grow to the next shell, not jump to the whole particle.
bool oneShellAboveLowestShown(const ShellViewState& s)
{
    return s.upper == s.lower && s.lower == s.current && s.current > s.lowest;
}

bool handleShellKey(ShellViewState& state, TObject* object, QKeyEvent* event, bool hasDual)
{
    auto* crystal = dynamic_cast<TCrystalObject*>(object);
    if (!crystal || !event)
        return true;
    // Must come before any key is handled, since the steps below rely on lowest and highest of
    // this crystal.
    followCrystal(state, *crystal);
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    ShellViewState& s = state;

    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        showAtoms(*crystal, [](int) { return true; });
        s.upper = s.current = s.highest;
        s.lower = s.lowest;
        break;
    case Qt::Key_Left:
        // Alt changes the outline mode alone and leaves the shell range as it was.
        if (alt) {
            crystal->shapeMode = 0;
            break;
        }
        // With shells 0 to 3 all shown, the first Left shows 3, the next 2, and after 0 it wraps
        // to 3.
        s.current = wholeRangeShown(s) ? s.highest : s.current - 1;
        if (s.current < s.lowest)
            s.current = s.highest;
        s.lower = s.upper = s.current;
        showAtoms(*crystal, [&](int label) { return label == s.current; });
        break;
    case Qt::Key_Right:
        if (alt) {
            crystal->shapeMode = shift && hasDual ? 3 : 1;
            break;
        }
        // From the whole particle Right also starts at the highest shell, so a second press wraps
        // to the lowest.
        s.current = wholeRangeShown(s) ? s.highest : s.current + 1;
        if (s.current > s.highest)
            s.current = s.lowest;
        s.lower = s.upper = s.current;
        showAtoms(*crystal, [&](int label) { return label == s.current; });
        break;
    case Qt::Key_Up:
        if (alt) {
            crystal->shapeMode = shift && hasDual ? 4 : 2;
            break;
        }
        // With shells 0 to 3 and only 2 shown, Up restores all four; the next Up passes 3 and
        // wraps to shell 0 alone.
        if (oneShellAboveLowestShown(s)) {
            s.lower = s.lowest;
            s.upper = s.highest;
        } else if (++s.upper > s.highest) {
            s.upper = s.lowest;
        }
        // Keeping current equal to upper lets a later Left or Right step on from the outermost
        // shell shown.
        s.current = s.upper;
        showAtoms(*crystal, [&](int label) { return label <= s.upper; });
        break;
    case Qt::Key_Down:
        if (alt) {
            crystal->shapeMode = 0;
            break;
        }
        if (oneShellAboveLowestShown(s)) {
            s.lower = s.lowest;
            // From the whole particle, the next Down then peels off the outermost shell: upper
            // goes from 3 to 2 and shells 0 to 2 stay visible.
            s.upper = s.highest;
        } else if (--s.upper < s.lowest) {
            s.upper = s.highest;
        }
        s.current = s.upper;
        showAtoms(*crystal, [&](int label) { return label <= s.upper; });
        break;
    default:
        break;
    }
    return true;
}

} // namespace

bool cubeOctahedralParticleKeyHook(TObject* object, QKeyEvent* event, bool)
{
    return handleShellKey(gCubeOctahedralShellState, object, event, true);
}

bool icosahedralParticleKeyHook(TObject* object, QKeyEvent* event, bool)
{
    return handleShellKey(gIcosahedralShellState, object, event, false);
}
