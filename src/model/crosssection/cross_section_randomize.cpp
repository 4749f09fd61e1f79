// Random displacements of slab atoms that keep a smallest distance to the
// atoms handled before them. Earlier atoms are found through a grid of
// cells at least as large as that distance, so a slab of a million atoms
// is randomized in linear time; the distance test itself is the one an
// all-pairs pass makes, so both accept exactly the same candidates.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "model/annotations/3d_selection.h"
#include "model/annotations/selection.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/task_progress.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/randomize_settings.h"
#include "model/crosssection/placed_atom_grid.h"

// Displaces chosen display records at random and carries each new position into the record, its
// slab atom and its view coordinates. The selection methods turn a selection into one flag per
// record, and randomizeAndReport then runs the moves, the depth sort, the caller's projection and
// the failure log, in that order. Flags belong to records by index, so the display list must keep
// its order from flagging until the moves are done. With compareWithAll a candidate is tested
// against every other record, otherwise only against records of lower index, moved or not.
int TSlabModel::randomizeRecords(const RandomizeSettings& settings, const std::vector<char>& toMove,
                                 ConflictSearch search, bool compareWithAll)
{
    // Records beyond the end of a shorter flag list are neither moved nor compared with.
    const int count = std::min<int>(displayCount, static_cast<int>(toMove.size()));
    if (count <= 0 || !displayAtoms)
        return 0;
    const float amplitude = settings.maxDisplacementAmplitude;
    const float distance = settings.commonDistance;
    const float d2 = distance * distance;
    const int attempts = settings.maxAttempts;
    const float depth = blockDepth();
    // A distance of 0 switches the test off, so the first candidate is taken.
    const bool checkDistance = d2 > 0.0f;

    PlacedAtomGrid grid;
    bool useGrid = false;
    if (checkDistance && search == ConflictSearch::kGrid) {
        // Every position a record holds or may take: where it is, the
        // amplitude around it, and the whole depth (candidates wrap).
        const double inf = std::numeric_limits<double>::infinity();
        Vector3 low(inf, inf, 0.0), high(-inf, -inf, depth);
        for (int i = 0; i < count; ++i) {
            const AtomSite& a = displayAtoms[i].atom;
            // Rounded to float like the positions put into the grid, so that the bounds enclose
            // the values really stored.
            const double p[3] = {float(a.x), float(a.y), float(a.z)};
            low = Vector3(std::min(low.x, p[0]), std::min(low.y, p[1]), std::min(low.z, p[2]));
            high = Vector3(std::max(high.x, p[0]), std::max(high.y, p[1]), std::max(high.z, p[2]));
        }
        // With amplitude 0.5 and distance 1.5 the box grows by 2.0 on each side. The absolute
        // value keeps a negative amplitude from shrinking it.
        const double margin = std::fabs(double(amplitude)) + distance;
        low = low - Vector3(margin, margin, margin);
        high = high + Vector3(margin, margin, margin);
        // If the grid cannot be built, useGrid stays false and the pair loop below does the same
        // test more slowly.
        useGrid = grid.build(low, high, distance, count);
    }

    // Comparing with every other record: all are in the grid from the
    // start, each moved record is taken out and put in where it went.
    if (useGrid && compareWithAll) {
        for (int i = 0; i < count; ++i) {
            const AtomSite& a = displayAtoms[i].atom;
            grid.insert(i, float(a.x), float(a.y), float(a.z));
        }
    }
    int failures = 0;
    // Shown when it lasts, and cancellable: the atoms placed by then keep
    // their places.
    TaskProgress progress(QStringLiteral("Randomizing atoms"), count);
    for (int i = 0; i < count; ++i) {
        if (!progress.advance(i))
            break;
        DisplayAtom& record = displayAtoms[i];
        if (toMove[size_t(i)]) {
            const float x0 = static_cast<float>(record.atom.x), y0 = static_cast<float>(record.atom.y),
                        z0 = static_cast<float>(record.atom.z);
            float x = x0, y = y0, z = z0;
            // The limit is checked after a candidate has failed: with maxAttempts 10 up to 11
            // candidates are drawn, and the 11th stays even when it is too close.
            for (int tries = 1;; ++tries) {
                float dx = 0.0f, dy = 0.0f, dz = 0.0f;
                randomPointOnSphere(amplitude, dx, dy, dz);
                // Each try starts again from the original position, so rejected offsets do not add
                // up and the shift stays within one draw.
                x = x0 + dx;
                y = y0 + dy;
                z = z0 + dz;
                // The slab repeats along z only: at depth 20, z = -0.3 becomes 19.7 and 20.4
                // becomes 0.4. A single shift is enough while the displacement is no larger than
                // the depth.
                if (z < 0.0f)
                    z += depth;
                else if (z > depth)
                    z -= depth;
                bool close = false;
                if (checkDistance) {
                    if (useGrid) {
                        close = grid.anyWithin(x, y, z, i, [&](float xk, float yk, float zk) { return tooCloseForRandomizing(x, y, z, xk, yk, zk, d2); });
                    } else {
                        const int others = compareWithAll ? count : i;
                        for (int k = 0; k < others && !close; ++k) {
                            const AtomSite& other = displayAtoms[k].atom;
                            close = k != i && tooCloseForRandomizing(x, y, z, float(other.x), float(other.y),
                                                                       float(other.z), d2);
                        }
                    }
                }
                if (!close)
                    break;
                if (tries > attempts) {
                    ++failures; // placed anyway
                    break;
                }
            }
            // The old entry goes once the place is settled and the new one is inserted below; left
            // in, it would make later records avoid a spot this atom has vacated.
            if (useGrid && compareWithAll)
                grid.remove(i);
            record.atom.x = x;
            record.atom.y = y;
            record.atom.z = z;
            // Display records are rebuilt from their slab atoms by updateView, so a move stored in
            // the record alone would be lost at the next rebuild.
            if (AtomSite* slabAtom = slabAtomOf(record)) {
                slabAtom->x = x;
                slabAtom->y = y;
                slabAtom->z = z;
            }
            const Vector3 view = slabToView(x, y, z);
            record.viewX = view.x;
            record.viewY = view.y;
            record.viewZ = view.z;
            if (useGrid && compareWithAll)
                grid.insert(i, x, y, z);
        }
        // Unmoved records are entered too, so that later ones keep their distance from them as
        // well.
        if (useGrid && !compareWithAll)
            grid.insert(i, float(record.atom.x), float(record.atom.y), float(record.atom.z));
    }
    return failures;
}

namespace {

// Writes nothing when every atom found a place; attempts is the limit per atom, not the number of
// tries made.
void logFailures(int failures, int attempts)
{
    if (failures <= 0)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "There were %d failures to place atoms at required distance in %d attempts\n",
                  failures, attempts);
    logText(text);
}

} // namespace

void TSlabModel::randomizeAndReport(const RandomizeSettings& settings, const std::vector<char>& toMove,
                                    const std::function<void()>& project, ConflictSearch search, bool compareWithAll)
{
    const int failures = randomizeRecords(settings, toMove, search, compareWithAll);
    // Sorting reorders the records, so toMove no longer matches them from here on.
    sortDisplayListByDepth();
    project();
    logFailures(failures, settings.maxAttempts);
}

// All flags are settled before the first atom moves, so a displacement cannot change which atoms
// are chosen.
void TSlabModel::randomizeWhere(const RandomizeSettings* settings, const std::function<bool(const DisplayAtom&)>& moves,
                                const std::function<void()>& project, ConflictSearch search, bool compareWithAll)
{
    if (!settings)
        return;
    seedRandomGenerator();
    if (displayCount <= 0)
        return;
    std::vector<char> toMove(size_t(displayCount), 0);
    for (int i = 0; i < displayCount; ++i)
        toMove[size_t(i)] = moves(displayAtoms[i]);
    randomizeAndReport(*settings, toMove, project, search, compareWithAll);
}

// Without a selection every atom of the current layer moves. With one, the setting picks the side:
// true moves the atoms inside, false those outside, in both cases within the layer.
void TSlabModel::randomizeIn2DSelection(const RandomizeSettings* settings, TSelection* selection,
                                        const std::function<void()>& project)
{
    const bool inside = settings && settings->randomizeInsideSelection;
    randomizeWhere(
        settings,
        [&](const DisplayAtom& d) {
            return isInCurrentLayer(d.atom.z) && (!selection || inside2D(selection, d) == inside);
        },
        project);
}

// Tests the slab position, not the view position, and applies no layer filter.
void TCrossSection::randomizeAtomsIn3DSelection(const RandomizeSettings* settings, T3DSelection* selection)
{
    if (!settings || !selection || displayCount <= 0)
        return;
    std::vector<char> toMove(size_t(displayCount), 0);
    bool any = false;
    for (int i = 0; i < displayCount; ++i) {
        const AtomSite& a = displayAtoms[i].atom;
        const bool inside = selection->contains3D(Vector3(a.x, a.y, a.z), false);
        toMove[size_t(i)] = inside == settings->randomizeInsideSelection;
        any = any || toMove[size_t(i)];
    }
    // With nothing to move, the sort and the projection are skipped too.
    if (!any)
        return;
    randomizeAndReport(*settings, toMove, [this] { projectAtoms(); });
}

void TCrossSection::randomizeAtomsInSelection(const RandomizeSettings* settings, TSelection* selection)
{
    randomizeIn2DSelection(settings, selection, [this] { projectAtoms(); });
}
