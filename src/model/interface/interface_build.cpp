// The three builds of a bicrystal (a straight cut at the interface plane,
// penetrating lattices, a cut along a drawn profile) and the interface
// tool that draws the profile.
//
// Every kept atom becomes a slab atom (a copy of its crystal's unit-cell
// atom at its place in the interface frame, z stored as D - depth) and a
// display record owned by its crystal, whose occupancy carries the grain's
// factor: the thinner grain counts (larger depth / its depth) times, so
// that both grains project like a block of depth D.

#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/log.h"
#include "core/drawing.h"
#include "core/numeric.h"
#include "core/task_progress.h"
#include "model/crosssection/placed_atom_grid.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/interface/interface.h"

namespace {

// The straight cut's test between an atom of B and the atoms of A placed
// before it: a squared distance below minDistance^2, in single precision.
bool tooCloseToA(float x, float y, float z, float xa, float ya, float za, float m2)
{
    const float dx = x - xa, dy = y - ya, dz = z - za;
    // Strictly less, so an atom exactly minDistance away stays: with minDistance 2, a distance of
    // 1.9 gives 3.61 < 4 and counts as too close, while 2.0 gives 4 and does not.
    return dx * dx + dy * dy + dz * dz < m2;
}

} // namespace

// Walks the grain's cell range, carries each unit-cell atom into the interface frame, filters it
// by region, profile and distance, and appends the survivors to placements. The cell ranges,
// depths and view matrices must already be set by computeGrainPlacement. With cutAgainstA the list
// must hold grain A's atoms and nothing else. A false return means the user cancelled, and
// placements is then left partly filled.
bool TInterface::placeGrain(std::vector<SlabPlacement>& placements, bool isA, YRule rule, bool cutAgainstA,
                            bool alongProfile, TaskProgress& progress, qint64& cellsDone)
{
    TCrystal* grain = isA ? crystalA : crystalB;
    const Matrix4& M = grain->viewMatrix;
    float m[3][4];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = static_cast<float>(M[i][j]);
    float t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = static_cast<float>(tiltMatrix[i][j]);
    // computeGrainPlacement rewrites tiltMatrix only for a nonzero rotationOfInterface, so at 0
    // the matrix may still hold an earlier turn; this flag keeps it out of the placement.
    const bool tilted = rotationOfInterface != 0.0f;
    const float W = blockWidth, halfH = blockHeight / 2.0f, D = blockDepthValue;
    const float grainDepth = isA ? grainDepthA : grainDepthB;
    const float* range = isA ? cellRangeA : cellRangeB;
    // Both ends are inclusive. computeCellRanges moves the box out by a cell on either side, so
    // many atoms visited here lie outside the region and the tests below decide what is kept.
    const int first[3] = {int(range[0]), int(range[1]), int(range[2])};
    const int last[3] = {int(range[3]), int(range[4]), int(range[5])};
    const int atomsPerCell = grain->cellAtoms ? std::max(grain->unitCellAtomCount, 0) : 0;
    // True for the grain that lies on top: A when topCrystalIsA is set, B when it is not.
    const bool topSide = isA == topCrystalIsA;

    // B's candidates meet the atoms of A through a grid of cells at least
    // minDistance wide, with the straight cut's own distance test.
    const float m2 = minDistance * minDistance;
    PlacedAtomGrid grid;
    bool useGrid = false;
    // A's placements are all those made so far.
    const size_t placedA = cutAgainstA ? placements.size() : 0;
    // placedA is fixed before the loop, so atoms of B added later are not tested against each
    // other. A minDistance of 0 switches the test off.
    if (placedA > 0 && m2 > 0.0f) {
        const double inf = std::numeric_limits<double>::infinity();
        // Starting from inverted infinities lets the first atom set both corners of the box.
        Vector3 low(inf, inf, inf), high(-inf, -inf, -inf);
        for (size_t k = 0; k < placedA; ++k) {
            const SlabPlacement& a = placements[k];
            low = Vector3(std::min<double>(low.x, a.x), std::min<double>(low.y, a.y), std::min<double>(low.z, a.z));
            high = Vector3(std::max<double>(high.x, a.x), std::max<double>(high.y, a.y),
                           std::max<double>(high.z, a.z));
        }
        // When the grid cannot be built, the loop below scans all of A's placements instead; the
        // result is the same, only slower.
        useGrid = grid.build(low, high, minDistance, static_cast<int>(placedA));
        for (size_t k = 0; useGrid && k < placedA; ++k)
            grid.insert(static_cast<int>(k), placements[k].x, placements[k].y, placements[k].z);
    }

    for (int i = first[0]; i <= last[0]; ++i) {
        for (int j = first[1]; j <= last[1]; ++j) {
            for (int k = first[2]; k <= last[2]; ++k) {
                // A deep interface takes a while: each cell is counted (a
                // row of a deep grain holds millions), and the user may cancel.
                if (!progress.advance(++cellsDone))
                    return false;
                for (int n = 0; n < atomsPerCell; ++n) {
                    const AtomSite& source = grain->cellAtoms[n];
                    // A lattice position is the cell index plus the fractional coordinate: cell 2
                    // with source.x 0.25 gives 2.25. The fourth column of m then adds the grain's
                    // translation.
                    const float fx = static_cast<float>(i + source.x);
                    const float fy = static_cast<float>(j + source.y);
                    const float fz = static_cast<float>(k + source.z);
                    float px = m[0][0] * fx + m[0][1] * fy + m[0][2] * fz + m[0][3];
                    float py = m[1][0] * fx + m[1][1] * fy + m[1][2] * fz + m[1][3];
                    float pz = m[2][0] * fx + m[2][1] * fy + m[2][2] * fz + m[2][3];
                    snapNearValue(&px, W);
                    snapNearValue(&pz, grainDepth);
                    bool insideY = false;
                    switch (rule) {
                    case YRule::kTop:
                        snapNearValue(&py, halfH);
                        // The gap at the cut comes from the proximity values: with a height of 40
                        // and proximityTop 1, the top grain keeps y from 1 to 20. The bottom rule
                        // mirrors this with proximityBottom.
                        insideY = py >= proximityTop && py <= halfH;
                        break;
                    case YRule::kBottom:
                        snapNearValue(&py, -halfH);
                        insideY = py >= -halfH && py <= -proximityBottom;
                        break;
                    case YRule::kWhole:
                        snapNearValue(&py, halfH);
                        snapNearValue(&py, -halfH);
                        insideY = py >= -halfH && py <= halfH;
                        break;
                    }
                    // Depth is half-open while x and y include both edges: in a grain that repeats
                    // every 5 and is 5 deep, pz 0 is kept and pz 5 dropped, since it is the same
                    // site one repeat on. Written as a negation, the test also rejects a NaN
                    // coordinate.
                    if (!(px >= 0.0f && px <= W && insideY && pz >= 0.0f && pz < grainDepth))
                        continue;
                    // The tilt must follow the region test, because computeCellRanges lays out the
                    // region before the tilt as well. A tilted atom may therefore end outside the
                    // block's box.
                    if (tilted) {
                        const float qx = t[0][0] * px + t[0][1] * py + t[0][2] * pz;
                        const float qy = t[1][0] * px + t[1][1] * py + t[1][2] * pz;
                        const float qz = t[2][0] * px + t[2][1] * py + t[2][2] * pz;
                        px = qx;
                        py = qy;
                        pz = qz;
                    }
                    // Unlike the region, the profile is compared with the position after the tilt.
                    if (alongProfile && !isBeyondProfile(px, py, topSide))
                        continue;
                    // Counted from the block's depth, not the grain's, so both grains share one z
                    // scale: with D 10, a depth of 4 is stored as 6. The distance test needs this
                    // same z, as A's atoms are stored with it.
                    const float z = D - pz;
                    if (placedA > 0 && m2 > 0.0f) {
                        bool close = false;
                        if (useGrid) {
                            close = grid.anyWithin(px, py, z, -1, [&](float xa, float ya, float za) {
                                return tooCloseToA(px, py, z, xa, ya, za, m2);
                            });
                        } else {
                            for (size_t a = 0; a < placedA && !close; ++a) {
                                const SlabPlacement& other = placements[a];
                                close = tooCloseToA(px, py, z, other.x, other.y, other.z, m2);
                            }
                        }
                        if (close)
                            continue;
                    }
                    // n is the atom's index in its grain's cellAtoms, and the last value must
                    // match the order of groups in finishBuild: 0 for A, 1 for B.
                    placements.push_back({px, py, z, n, 0, isA ? 0 : 1});
                }
            }
        }
    }
    return true;
}

// Gives the progress window its total, counted as placeGrain counts its steps. A range from -2 to
// 3 has 6 cells, a reversed one none, and the sum is raised to at least 1.
qint64 TInterface::buildCells() const
{
    qint64 cells = 0;
    for (const float* range : {cellRangeA, cellRangeB}) {
        qint64 n = 1;
        for (int k = 0; k < 3; ++k)
            n *= std::max<qint64>(qint64(range[k + 3]) - qint64(range[k]) + 1, 0);
        cells += n;
    }
    return std::max<qint64>(cells, 1);
}

void TInterface::dropCancelledBuild(std::vector<SlabPlacement>& placements, int mode)
{
    placements.clear();
    // Finishing with an empty list takes the usual path, so the atoms, annotations and build mode
    // all agree with an interface that holds nothing.
    finishBuild(placements, mode);
    buildCancelled = true;
    outputLine(QStringLiteral("The interface's build was cancelled: it holds no atoms. Apply its options or "
                              "dimensions again to build it.\n"));
}

void TInterface::startBuild()
{
    identityMatrix(orientationMatrix);
    identityMatrix(viewMatrix);
    currentAtom = nullptr;
    selectedIndices.clear();
    // Cleared here so that a flag found set after finishBuild belongs to the current build.
    buildCancelled = false;
}

// Hands the placements over with each grain's factor and returns whether they were taken. The
// builds drop the result only when this is false and buildCancelled is set as well.
bool TInterface::finishBuild(std::vector<SlabPlacement>& placements, int mode)
{
    // The thinner grain counts (larger depth / its depth) times.
    const float factorA = grainDepthA < grainDepthB && grainDepthA > 0.0f ? grainDepthB / grainDepthA : 1.0f;
    // Grains 10 (A) and 8 (B) deep give B a factor of 1.25 and leave A at 1. Equal depths give 1
    // to both, and the test against 0 prevents a division by zero.
    const float factorB = grainDepthB < grainDepthA && grainDepthB > 0.0f ? grainDepthA / grainDepthB : 1.0f;
    const PlacementGroup groups[2] = {{crystalA->cellAtoms, crystalA, factorA},
                                      {crystalB->cellAtoms, crystalB, factorB}};
    const bool taken = takePlacements(placements, groups, displayCount);
    removeAnnotations();
    // onOtherGrainsSide reads this: under mode 3 each grain has its own side, under mode 4 neither
    // has.
    buildMode = mode;
    update();
    return taken;
}

namespace {

void resetCellAtomStates(TCrystal* crystal)
{
    for (int i = 0; crystal && crystal->cellAtoms && i < crystal->unitCellAtomCount; ++i)
        crystal->cellAtoms[i].state = kAtomNormal;
}

} // namespace

void TInterface::buildStraightCut()
{
    if (!crystalA || !crystalB)
        return;
    resetCellAtomStates(crystalA);
    resetCellAtomStates(crystalB);
    startBuild();
    std::vector<SlabPlacement>& placements = placementScratch();
    // Every step of the build in one progress window.
    TaskProgressSteps steps;
    TaskProgress progress(QStringLiteral("Building the interface"), buildCells());
    qint64 cells = 0;
    // A has to be placed first, since B is then tested against it: where the two come too close at
    // the cut, A's atom stays and B's is left out. Cancelling during A skips B.
    if (!placeGrain(placements, true, topCrystalIsA ? YRule::kTop : YRule::kBottom, false, false, progress, cells)
        || !placeGrain(placements, false, topCrystalIsA ? YRule::kBottom : YRule::kTop, true, false, progress, cells))
        return dropCancelledBuild(placements, 3);
    if (!finishBuild(placements, 3) && buildCancelled)
        dropCancelledBuild(placements, 3);
}

void TInterface::buildPenetrating()
{
    if (!crystalA || !crystalB)
        return;
    resetCellAtomStates(crystalA);
    resetCellAtomStates(crystalB);
    startBuild();
    std::vector<SlabPlacement>& placements = placementScratch();
    // Every step of the build in one progress window.
    TaskProgressSteps steps;
    TaskProgress progress(QStringLiteral("Building the interface"), buildCells());
    qint64 cells = 0;
    // Both grains fill the full height and no distance test is made, so their atoms may overlap.
    if (!placeGrain(placements, true, YRule::kWhole, false, false, progress, cells)
        || !placeGrain(placements, false, YRule::kWhole, false, false, progress, cells))
        return dropCancelledBuild(placements, 4);
    if (!finishBuild(placements, 4) && buildCancelled)
        dropCancelledBuild(placements, 4);
}

void TInterface::buildAlongProfile()
{
    if (!crystalA || !crystalB)
        return;
    startBuild();
    std::vector<SlabPlacement>& placements = placementScratch();
    // Every step of the build in one progress window.
    TaskProgressSteps steps;
    TaskProgress progress(QStringLiteral("Building the interface"), buildCells());
    qint64 cells = 0;
    // Both grains are offered the whole height and isBeyondProfile gives each its side. No
    // distance test runs between them; the proximity values alone keep them apart.
    const bool placed = placeGrain(placements, true, YRule::kWhole, false, true, progress, cells)
                        && placeGrain(placements, false, YRule::kWhole, false, true, progress, cells);
    // The profile must outlive both placeGrain calls, which read it. addProfilePoint still holds a
    // reference to it when it calls this method and must not use that reference afterwards.
    delete profile;
    profile = nullptr;
    // Later rebuilds (copies, grain drags) cut straight.
    if (!placed)
        return dropCancelledBuild(placements, 3);
    if (!finishBuild(placements, 3) && buildCancelled)
        dropCancelledBuild(placements, 3);
}

bool TInterface::isBeyondProfile(float x, float y, bool topSide) const
{
    if (!profile || x < 0.0f || x >= blockWidth)
        return false;
    for (const ProfileSegment& s : profile->segments) {
        // Half-open, so a shared end point belongs to the segment on its right. Where an upright
        // segment overlaps the next one, the earlier one decides, as the first match returns.
        if (!(s.x0 <= x && x < s.x1))
            continue;
        // The offset is measured along y, not at right angles to the line: with slope 0.5 and
        // intercept 1 the line stands at 3 for x = 4, so y = 5 gives 2.
        const float a = y - (s.slope * x + s.intercept);
        if (topSide)
            return a >= proximityTop && y <= blockHeight / 2.0f;
        return a <= -proximityBottom && y >= -blockHeight / 2.0f;
    }
    return false;
}

void TInterface::addProfilePoint(const QPoint& point, bool constrain)
{
    if (!profile)
        profile = new InterfaceProfile;
    InterfaceProfile& p = *profile;
    const Vector3 s = screenToSlab(Vector3(point.x(), point.y(), 0.0));
    if (p.state == 0) {
        p.segments.clear();
        // The line has to begin at or left of x = 0, or atoms near the left edge would find no
        // segment and be dropped from both grains.
        if (s.x > 0.0) {
            showMessage(QStringLiteral("First TPoint must be to the left of cross-section or at boundary !"));
            return;
        }
        p.lastX = s.x;
        p.lastY = s.y;
        p.state = 1;
        update();
        return;
    }
    double x = s.x, y = s.y;
    // Keeps the larger of the two moves: from (0, 0), a click at (8, 3) has ratio 0.375 and
    // becomes (8, 0), while (3, 8) becomes (0, 8). With no move in x the ratio is infinite or NaN,
    // and both take the upright branch.
    if (constrain) {
        const float ratio = static_cast<float>(std::fabs(y - p.lastY)) / static_cast<float>(std::fabs(x - p.lastX));
        if (ratio < 1.0f)
            y = p.lastY;
        else
            x = p.lastX;
    }
    if (p.lastX > x) {
        showMessage(QStringLiteral("You cannot backtrack !"));
        return;
    }
    ProfileSegment segment;
    segment.x0 = p.lastX;
    segment.y0 = p.lastY;
    // An upright segment gets a width of 0.1, which keeps the slope finite: from (10, 0) to (10,
    // 5) the slope is about 50. lastX still takes the unwidened x, so the next segment starts at
    // 10.
    segment.x1 = x == p.lastX ? x + 0.1 : x;
    segment.y1 = y;
    segment.slope = static_cast<float>((segment.y1 - segment.y0) / (segment.x1 - segment.x0));
    segment.intercept = static_cast<float>(segment.y0 - segment.slope * segment.x0);
    p.segments.push_back(segment);
    p.lastX = x;
    p.lastY = y;

    if (x >= blockWidth && !p.complete) {
        // The state is written before the build, because buildAlongProfile deletes the object p
        // refers to.
        p.state = 0;
        p.complete = true;
        layersRequested = true;
        // The whole region is asked for because a drawn line may leave the middle, so either grain
        // can need cells from both halves.
        if (prepareBuild(true))
            buildAlongProfile();
        layersRequested = false;
        buildLayers();
        if (ownerWindow)
            ownerWindow->refillLayerBox();
        projectAtoms();
    }
    update();
}

void InterfaceProfile::draw(QPainter* painter, TInterface& interface)
{
    if (!painter)
        return;
    auto screenOf = [&interface](double x, double y) {
        const Vector3 s = interface.slabToScreen(Vector3(x, y, 0.0));
        return QPointF(s.x, s.y);
    };
    // After the first click there is a point but no segment yet, so a single cross marks it.
    if (segments.empty()) {
        const QPointF p = screenOf(lastX, lastY);
        drawCross(painter, float(p.x()), float(p.y()), 4.0f, -1.0f);
        return;
    }
    const QPointF start = screenOf(0.0, segments.front().y0);
    drawCross(painter, float(start.x()), float(start.y()), 4.0f, -1.0f);
    QPen pen = painter->pen();
    pen.setWidth(2);
    painter->setPen(pen);
    QPainterPath path(start);
    for (const ProfileSegment& s : segments) {
        const QPointF end = screenOf(s.x1, s.y1);
        path.lineTo(end);
        drawCross(painter, float(end.x()), float(end.y()), 4.0f, -1.0f);
    }
    // Without this, drawPath would fill the open path with whatever brush the painter holds.
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    pen.setWidth(1);
    painter->setPen(pen);
}
