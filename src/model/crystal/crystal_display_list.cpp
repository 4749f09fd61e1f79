// The crystal's display list: one record per unit-cell atom per cell of the
// shown block, plus the images that close the block on its far faces (an
// atom on a face, edge or corner at the block origin is repeated on the
// opposite faces), each with its view and screen position and pixel radius,
// sorted from the back to the front. Also the six faces of the block's
// outline and the polygon of an (hkl) plane cut through the block.
//
// Rotating re-projects and re-sorts the whole list on every mouse move, so
// projectDisplayList works in single precision over the records without
// allocating, and the depth order comes from a stable radix sort
// (display_depth_sort.h).

#include <QString>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/numeric.h"
#include "core/system_memory.h"
#include "core/task_progress.h"
#include "core/user_interaction.h"
#include "model/crystal/crystal.h"
#include "model/crystal/display_depth_sort.h"
#include "model/crystal/element_table.h"
#include "model/crystal/unit_cell_fill.h"
#include "model/nano/coordination_shape.h"
#include "model/nano/geometry3d.h"
#include "model/nano/plane.h"

namespace {

// Images an atom needs on the far faces: one per face it lies on, three on
// an edge, seven at a corner.
int boundaryImagesOf(const AtomSite& atom)
{
    const int onFaces = (std::fabs(atom.x) < 0.001) + (std::fabs(atom.y) < 0.001) + (std::fabs(atom.z) < 0.001);
    return onFaces == 1 ? 1 : onFaces == 2 ? 3 : onFaces == 3 ? 7 : 0;
}

int boundaryImagesOf(const AtomSite* atoms, int count)
{
    int images = 0;
    for (int i = 0; i < count; ++i)
        images += boundaryImagesOf(atoms[i]);
    return images;
}

// Records between two reports of a long build (a power of two, less one).
constexpr int kReportEvery = 4095;

// The block that could not be held; the one shown stays.
void showOutOfMemory(int64_t capacity)
{
    const OutOfMemory failure(QStringLiteral("%1 shown atoms").arg(capacity),
                              qint64(double(capacity) * double(sizeof(DisplayAtom))));
    userInteraction().showMessage(notEnoughMemoryText(failure, QString()), QString(),
                                  UserInteraction::kApplicationIcon);
}

} // namespace

// --- capacity -----------------------------------------------------------------------------------

bool TCrystal::setNumberOfUnitCells(int16_t na, int16_t nb, int16_t nc)
{
    const int64_t cells = int64_t(na) * nb * nc;
    if (cells > kMaxShownCells) {
        userInteraction().showMessage(
            QStringLiteral("%1 x %2 x %3 unit cells are too many to show: at most %4 cells can be shown at once")
                .arg(na)
                .arg(nb)
                .arg(nc)
                .arg(kMaxShownCells),
            QString(), UserInteraction::kApplicationIcon);
        return false;
    }
    const int images = boundaryImagesOf(cellAtoms, cellAtoms ? unitCellAtomCount : 0);
    const int64_t capacity = std::max<int64_t>(cells, 0) * (int64_t(std::max(unitCellAtomCount, 0)) + images);

    // Allocate first: a block that does not fit in memory leaves the shown
    // block, and every other open document, as they were.
    DisplayAtom* atoms = nullptr;
    if (capacity > 0) {
        if (capacity > INT32_MAX) {
            showOutOfMemory(capacity);
            return false;
        }
        atoms = new (std::nothrow) DisplayAtom[static_cast<size_t>(capacity)];
        if (!atoms) {
            showOutOfMemory(capacity);
            return false;
        }
    }
    delete[] displayAtoms;
    displayAtoms = atoms;
    displayCapacity = static_cast<int32_t>(capacity);
    displayCount = 0;
    currentAtom = nullptr;
    boundaryImageCount = images;
    numCellsA = na;
    numCellsB = nb;
    numCellsC = nc;
    return true;
}

// --- building --------------------------------------------------------------------------------

void TCrystal::buildDisplayList()
{
    buildDisplayList(nullptr);
}

void TCrystal::buildDisplayList(TaskProgress* progress)
{
    if (showPlane)
        buildPlanePolygon();
    const float perspective = perspectiveDistance * zoom;
    buildCellFaces();
    displayCount = 0;
    currentAtom = nullptr;

    // The unit cell may have changed since the list was sized.
    const int cellCount = cellAtoms ? std::max(unitCellAtomCount, 0) : 0;
    const int64_t needed = std::max<int64_t>(int64_t(numCellsA) * numCellsB * numCellsC, 0)
                           * (int64_t(cellCount) + boundaryImagesOf(cellAtoms, cellCount));
    if (needed > displayCapacity)
        setNumberOfUnitCells(numCellsA, numCellsB, numCellsC);

    const float A = numCellsA, B = numCellsB, C = numCellsC;
    for (int k = 0; k < numCellsC; ++k)
        for (int j = 0; j < numCellsB; ++j)
            for (int i = 0; i < numCellsA; ++i)
                for (int n = 0; n < cellCount; ++n) {
                    const AtomSite& atom = cellAtoms[n];
                    float X = static_cast<float>(i + atom.x);
                    float Y = static_cast<float>(j + atom.y);
                    float Z = static_cast<float>(k + atom.z);
                    if (std::fabs(X) < 1e-5f)
                        X = 0.0f;
                    if (std::fabs(Y) < 1e-5f)
                        Y = 0.0f;
                    if (std::fabs(Z) < 1e-5f)
                        Z = 0.0f;
                    if (progress && (n & kReportEvery) == 0 && !progress->advance(displayCount)) {
                        displayCount = 0;
                        throw UnitCellFillCancelled{};
                    }
                    const double radius = static_cast<float>(atom.radius);
                    auto add = [&](float x, float y, float z) {
                        if (displayCount < displayCapacity)
                            addDisplayAtom(x, y, z, perspective, zoom, n, radius);
                    };
                    add(X, Y, Z);
                    const bool x0 = X == 0.0f, y0 = Y == 0.0f, z0 = Z == 0.0f;
                    if (x0 && y0 && z0) {
                        hasBoundaryImages = true; // an atom at the block origin
                        add(A, Y, Z);
                        add(A, B, Z);
                        add(X, B, Z);
                        add(X, Y, C);
                        add(A, Y, C);
                        add(X, B, C);
                        add(A, B, C);
                    } else if (x0 && y0) {
                        add(A, Y, Z);
                        add(X, B, Z);
                        add(A, B, Z);
                    } else if (x0 && z0) {
                        add(A, Y, Z);
                        add(X, Y, C);
                        add(A, Y, C);
                    } else if (y0 && z0) {
                        add(X, B, Z);
                        add(X, B, C);
                        add(X, Y, C);
                    } else if (x0) {
                        add(A, Y, Z);
                    } else if (y0) {
                        add(X, B, Z);
                    } else if (z0) {
                        add(X, Y, C);
                    }
                }
    sortDisplayAtomsByDepth(displayAtoms, displayCount, &currentAtom);
}

void TCrystal::addDisplayAtom(double x, double y, double z, double perspective, double zoomFactor,
                              int cellAtomIndex, double radius)
{
    if (!displayAtoms || displayCount >= displayCapacity || cellAtomIndex < 0 || cellAtomIndex >= unitCellAtomCount)
        return;
    const Matrix4& m = viewMatrix;
    DisplayAtom& r = displayAtoms[displayCount];
    const AtomSite& source = cellAtoms[cellAtomIndex];
    if (r.atom.shape)
        r.atom.replaceShape(nullptr);
    r.atom = source;
    r.atom.x = x;
    r.atom.y = y;
    r.atom.z = z;
    if (source.shape)
        r.atom.shape = new TCoordinationShape(*source.shape);

    r.viewX = m[0][0] * x + m[0][1] * y + m[0][2] * z;
    r.viewY = m[1][0] * x + m[1][1] * y + m[1][2] * z;
    r.viewZ = m[2][0] * x + m[2][1] * y + m[2][2] * z;
    r.cellAtomIndex = cellAtomIndex;
    r.owner = this;

    double size = radius;
    if (!(size > 0.0)) {
        const int z1 = r.atom.atomicNumber - 1;
        size = z1 >= 0 && z1 < kElementCount ? gElementRadii[z1] : 0.0;
    }
    size *= radiusScale;

    const float zf = static_cast<float>(zoomFactor);
    double sx = static_cast<float>(r.viewX) * zf + m[0][3];
    double sy = static_cast<float>(r.viewY) * zf + m[1][3];
    const double sz = static_cast<float>(r.viewZ) * zf + m[2][3];
    double pixels = zoomFactor * size;
    if (std::fabs(perspective) > 1e-6) {
        // Nearer atoms (larger depth) grow and move away from the centre.
        const double f = (sz + perspective) / perspective;
        sx = (sx - m[0][3]) * f + m[0][3];
        sy = (sy - m[1][3]) * f + m[1][3];
        pixels *= f;
    }
    r.screenX = screenPixel(sx);
    r.screenY = viewRect.height() - screenPixel(sy);
    r.screenZ = screenPixel(sz);
    r.pixelRadius = std::clamp(screenPixel(std::trunc(pixels)), 0, kMaxScreenPixel);
    r.state = source.state;
    ++displayCount;
}

// --- projection ------------------------------------------------------------------------------

namespace {

// Everything projectDisplayList needs per record, in single precision.
struct Projection {
    float m00, m01, m02, m10, m11, m12, m20, m21, m22;
    float cx, cy, cz;
    float height;
    float zoom;
    float radiusFactor;
    int lowestDepth = INT32_MAX;
    int highestDepth = INT32_MIN;
};

float depthKey(const Projection& p, const AtomSite& atom)
{
    return p.m20 * static_cast<float>(atom.x) + p.m21 * static_cast<float>(atom.y)
           + p.m22 * static_cast<float>(atom.z);
}

void projectRecord(DisplayAtom& r, void* context)
{
    Projection& p = *static_cast<Projection*>(context);
    const float x = static_cast<float>(r.atom.x), y = static_cast<float>(r.atom.y), z = static_cast<float>(r.atom.z);
    const float vx = p.m00 * x + p.m01 * y + p.m02 * z;
    const float vy = p.m10 * x + p.m11 * y + p.m12 * z;
    const float vz = p.m20 * x + p.m21 * y + p.m22 * z;
    r.viewX = vx;
    r.viewY = vy;
    r.viewZ = vz;
    // Whole pixels in 32 bits: a large zoom must not wrap them.
    r.screenX = screenPixel(vx * p.zoom + p.cx);
    r.screenY = screenPixel(p.height - (vy * p.zoom + p.cy));
    const int depth = screenPixel(vz * p.zoom + p.cz);
    r.screenZ = depth;
    p.lowestDepth = std::min(p.lowestDepth, depth);
    p.highestDepth = std::max(p.highestDepth, depth);
    r.pixelRadius = std::clamp(screenPixel(p.radiusFactor * static_cast<float>(r.atom.radius)), 0, kMaxScreenPixel);
}

} // namespace

void TCrystal::projectDisplayList()
{
    const Matrix4& m = viewMatrix;
    screenOffset.x = static_cast<float>(m[0][3]);
    screenOffset.y = static_cast<float>(m[1][3]);
    screenOffset.z = static_cast<float>(m[2][3]);
    buildCellFaces();
    if (!displayAtoms || displayCount <= 0)
        return;

    Projection p;
    p.m00 = m[0][0], p.m01 = m[0][1], p.m02 = m[0][2];
    p.m10 = m[1][0], p.m11 = m[1][1], p.m12 = m[1][2];
    p.m20 = m[2][0], p.m21 = m[2][1], p.m22 = m[2][2];
    p.cx = screenOffset.x, p.cy = screenOffset.y, p.cz = screenOffset.z;
    p.height = static_cast<float>(viewRect.height());
    p.zoom = zoom;
    p.radiusFactor = zoom * radiusScale;

    // The depth keys first (the view z of every record); the records are
    // then projected as the sort moves them into their slots, so the list is
    // walked only once more.
    float* keys = displaySortKeys(displayCount);
    for (int i = 0; i < displayCount; ++i)
        keys[i] = depthKey(p, displayAtoms[i].atom);
    sortDisplayAtomsByKeys(displayAtoms, keys, displayCount, &currentAtom, projectRecord, &p);

    const float range = static_cast<float>(p.highestDepth - p.lowestDepth);
    minDepth = p.lowestDepth - 0.01f * range;
    maxDepth = p.highestDepth + 0.01f * range;
}

void TCrystal::updateScreenPositions()
{
    const double cx = static_cast<float>(screenOffset.x), cy = static_cast<float>(screenOffset.y),
                 cz = static_cast<float>(screenOffset.z);
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < displayCount; ++i) {
        DisplayAtom& r = displayAtoms[i];
        r.screenX = static_cast<float>(r.viewX) * zoom + cx;
        r.screenY = viewRect.height() - (static_cast<float>(r.viewY) * zoom + cy);
        r.screenZ = static_cast<float>(r.viewZ) * zoom + cz;
        r.pixelRadius = roundToInt(zoom * radiusScale * static_cast<float>(r.atom.radius));
        const float depth = static_cast<float>(r.screenZ);
        if (i == 0 || depth < lo)
            lo = depth;
        if (i == 0 || depth > hi)
            hi = depth;
    }
    if (displayCount > 0) {
        minDepth = lo - 0.01f * (hi - lo);
        maxDepth = hi + 0.01f * (hi - lo);
    }
    update();
}

// --- cell faces ------------------------------------------------------------------------------------

void TCrystal::buildCellFaces()
{
    if (!cellOutlineFaces)
        return;
    const double A = numCellsA, B = numCellsB, C = numCellsC;
    const double corners[6][4][3] = {
        {{0, 0, 0}, {0, B, 0}, {A, B, 0}, {A, 0, 0}}, // z = 0
        {{0, 0, 0}, {A, 0, 0}, {A, 0, C}, {0, 0, C}}, // y = 0
        {{0, 0, 0}, {0, 0, C}, {0, B, C}, {0, B, 0}}, // x = 0
        {{0, 0, C}, {A, 0, C}, {A, B, C}, {0, B, C}}, // z = C
        {{A, 0, 0}, {A, B, 0}, {A, B, C}, {A, 0, C}}, // x = A
        {{A, B, 0}, {0, B, 0}, {0, B, C}, {A, B, C}}, // y = B
    };
    const Matrix4& m = viewMatrix;
    for (int f = 0; f < 6; ++f) {
        CellOutlineFace& face = cellOutlineFaces[f];
        for (int axis = 0; axis < 3; ++axis)
            face.center[axis] = static_cast<float>(
                (corners[f][0][axis] + corners[f][1][axis] + corners[f][2][axis] + corners[f][3][axis]) / 4.0);
        for (int c = 0; c < 4; ++c) {
            const double* p = corners[f][c];
            for (int row = 0; row < 3; ++row)
                face.corners[c][row] = zoom * (m[row][0] * p[0] + m[row][1] * p[1] + m[row][2] * p[2]) + m[row][3];
        }
        const double* p0 = face.corners[0];
        const double* p1 = face.corners[1];
        const double* p2 = face.corners[2];
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
        face.normal[0] = e1[1] * e2[2] - e1[2] * e2[1];
        face.normal[1] = e1[2] * e2[0] - e1[0] * e2[2];
        face.normal[2] = e1[0] * e2[1] - e1[1] * e2[0];
        for (int c = 0; c < 4; ++c) {
            face.corners[c][0] += viewRect.left();
            face.corners[c][1] -= viewRect.top();
        }
    }
    sortCellFaces();
}

void TCrystal::sortCellFaces()
{
    if (!cellOutlineFaces)
        return;
    for (int gap = 3; gap > 0; gap = gap == 3 ? 1 : 0)
        for (int i = gap; i < 6; ++i)
            for (int j = i - gap; j >= 0 && cellOutlineFaces[j].center[2] > cellOutlineFaces[j + gap].center[2];
                 j -= gap)
                std::swap(cellOutlineFaces[j], cellOutlineFaces[j + gap]);
}

// --- the (hkl) plane ----------------------------------------------------------------------------------

bool TCrystal::placePlaneAtOffset(float offset)
{
    const double h = planeIndices.x, k = planeIndices.y, l = planeIndices.z;
    PlaneEquation equation = planeFromNormal(h, k, l);
    movePlaneToDistance(equation, offset);

    const double A = numCellsA, B = numCellsB, C = numCellsC;
    const Segment3D edges[12] = {
        {{0, 0, 0}, {A, 0, 0}}, {{0, 0, 0}, {0, B, 0}}, {{0, B, 0}, {A, B, 0}}, {{A, 0, 0}, {A, B, 0}},
        {{0, 0, 0}, {0, 0, C}}, {{A, 0, 0}, {A, 0, C}}, {{A, B, 0}, {A, B, C}}, {{0, B, 0}, {0, B, C}},
        {{0, 0, C}, {A, 0, C}}, {{0, 0, C}, {0, B, C}}, {{0, B, C}, {A, B, C}}, {{A, 0, C}, {A, B, C}},
    };
    Vector3 points[12];
    int count = 0;
    for (const Segment3D& edge : edges) {
        Vector3 p;
        if (intersectSegmentWithPlane(edge, equation, p) != 1)
            continue;
        const double limits[3] = {A, B, C};
        for (int axis = 0; axis < 3; ++axis) {
            if (std::fabs(p[axis]) < 0.001)
                p[axis] = 0.0;
            // The single-precision offset may put a point on a far face a
            // hair outside the block.
            if (p[axis] > limits[axis] && p[axis] < limits[axis] + 1e-6)
                p[axis] = limits[axis];
        }
        if (p.x < 0.0 || p.x > A || p.y < 0.0 || p.y > B || p.z < 0.0 || p.z > C)
            continue;
        // A plane through a block corner meets three edges there; rounding
        // must not turn the one corner into several.
        bool seen = false;
        for (int i = 0; i < count && !seen; ++i)
            seen = std::fabs(points[i].x - p.x) < 1e-9 && std::fabs(points[i].y - p.y) < 1e-9
                   && std::fabs(points[i].z - p.z) < 1e-9;
        if (!seen)
            points[count++] = p;
    }
    if (count < 3)
        return false;

    delete plane;
    plane = new TPlane(equation);
    for (int i = 0; i < count; ++i)
        plane->addCorner(points[i]);
    plane->sortCorners();
    planeOffset = offset;
    planeVertexCount = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        const Vector3* corner = plane->cornerAt(i);
        planeVertices[i] = corner ? Vector4(corner->x, corner->y, corner->z, 0.0) : Vector4();
    }
    return true;
}

void TCrystal::buildPlanePolygon()
{
    planeVertexCount = 0;
    const double h = planeIndices.x, k = planeIndices.y, l = planeIndices.z;
    if (h == 0.0 && k == 0.0 && l == 0.0)
        return;
    const PlaneEquation equation = planeFromNormal(h, k, l);
    const float offset = static_cast<float>(equation.normal.x * (numCellsA / 2.0)
                                            + equation.normal.y * (numCellsB / 2.0)
                                            + equation.normal.z * (numCellsC / 2.0));
    placePlaneAtOffset(offset);
}

namespace {

// The plane's new offset after a step of 0.1 angstrom along its normal
// (sign -1 towards the block origin); 0 when it cannot move.
float steppedPlaneOffset(const TCrystal& crystal, int sign)
{
    const double h = crystal.planeIndices.x, k = crystal.planeIndices.y, l = crystal.planeIndices.z;
    PlaneEquation equation = planeFromNormal(h, k, l);
    movePlaneToDistance(equation, crystal.planeOffset);
    const Vector3& foot = equation.point;
    const double length = crystal.directVectorLength(Vector4(foot.x, foot.y, foot.z, 0.0));
    if (!(length > 1e-9) || !std::isfinite(length))
        return 0.0f; // a plane through the origin cannot be scaled away from it
    return static_cast<float>(crystal.planeOffset * (1.0 + sign * 0.1f / length));
}

} // namespace

void TCrystal::stepPlane(int sign)
{
    const float previous = planeOffset;
    planeVertexCount = 0;
    if (planeIndices.x == 0.0 && planeIndices.y == 0.0 && planeIndices.z == 0.0)
        return;
    const float offset = steppedPlaneOffset(*this, sign);
    if (!(offset > 0.0f) || !placePlaneAtOffset(offset))
        planeOffset = previous;
}

void TCrystal::movePlaneDown()
{
    stepPlane(-1);
}

void TCrystal::movePlaneUp()
{
    stepPlane(+1);
}

// --- a generic helper -----------------------------------------------------------------------------------

void shellSortVectors(Vector4* vectors, float* keys, int n)
{
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i; j >= gap && keys[j] < keys[j - gap]; j -= gap) {
                std::swap(keys[j], keys[j - gap]);
                std::swap(vectors[j], vectors[j - gap]);
            }
}
