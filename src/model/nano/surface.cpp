#include "model/nano/surface.h"

#include <algorithm>
#include <cmath>

#include <QCursor>

#include "core/wait_cursor.h"
#include "model/crystal/crystal.h"
#include "model/image/array3d.h"
#include "model/image/image_3d.h"
#include "model/nano/nano_views.h"

bool surfaceGridFor(const std::vector<SurfaceAtom>& atoms, SurfaceGrid& grid)
{
    grid = SurfaceGrid();
    if (atoms.empty())
        return false;
    for (const SurfaceAtom& a : atoms) {
        const float c[3] = {a.x, a.y, a.z};
        for (int axis = 0; axis < 3; ++axis) {
            grid.minimum[axis] = std::min(grid.minimum[axis], c[axis] - a.r);
            grid.maximum[axis] = std::max(grid.maximum[axis], c[axis] + a.r);
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        grid.minimum[axis] -= 1.0f;
        grid.maximum[axis] += 1.0f;
        const float extent = (grid.maximum[axis] - grid.minimum[axis]) / grid.step;
        // NaN coordinates or absurd extents give no grid rather than a wild size.
        if (!(extent >= 0.0f) || extent > 1e9f)
            return false;
        grid.n[axis] = static_cast<int>(extent);
    }
    return true;
}

namespace {

// The coordinates of the plain walk along one axis: the minimum, then the
// step added once per voxel (in single precision, so not minimum + i step).
std::vector<float> walkCoordinates(float minimum, float step, int n)
{
    std::vector<float> c(static_cast<std::size_t>(std::max(n, 0)));
    float v = minimum;
    for (int i = 0; i < n; ++i) {
        c[i] = v;
        v += step;
    }
    return c;
}

// The shell test, written once so that both walks evaluate it alike.
inline bool inShell(float x, float y, float z, const SurfaceAtom& a, float step)
{
    const float s = (x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) + (z - a.z) * (z - a.z) - a.r * a.r;
    return s >= 0.0f && s < 2.0f * a.r * step;
}

// First and one-past-last index of the ascending coordinates within [lo, hi].
void indexRange(const std::vector<float>& c, float lo, float hi, int& first, int& last)
{
    first = static_cast<int>(std::lower_bound(c.begin(), c.end(), lo) - c.begin());
    last = static_cast<int>(std::upper_bound(c.begin(), c.end(), hi) - c.begin());
}

} // namespace

void voxeliseSurfacePlain(const std::vector<SurfaceAtom>& atoms, const SurfaceGrid& grid, float* voxels)
{
    const int nx = grid.n[0], ny = grid.n[1], nz = grid.n[2];
    std::size_t index = 0;
    float z = grid.minimum[2];
    for (int k = 0; k < nz; ++k, z += grid.step) {
        float y = grid.minimum[1];
        for (int j = 0; j < ny; ++j, y += grid.step) {
            float x = grid.minimum[0];
            for (int i = 0; i < nx; ++i, x += grid.step, ++index)
                for (const SurfaceAtom& a : atoms) {
                    if (voxels[index] != 0.0f)
                        break;
                    if (inShell(x, y, z, a, grid.step))
                        voxels[index] = a.r;
                }
        }
    }
}

void voxeliseSurface(const std::vector<SurfaceAtom>& atoms, const SurfaceGrid& grid, float* voxels)
{
    const int nx = grid.n[0], ny = grid.n[1];
    const std::vector<float> xs = walkCoordinates(grid.minimum[0], grid.step, grid.n[0]);
    const std::vector<float> ys = walkCoordinates(grid.minimum[1], grid.step, grid.n[1]);
    const std::vector<float> zs = walkCoordinates(grid.minimum[2], grid.step, grid.n[2]);
    // Atoms in display order, each over its own box: a voxel is set by the
    // first atom whose shell holds it, as in the plain walk.
    for (const SurfaceAtom& a : atoms) {
        if (!(a.r > 0.0f)) // the shell of a radius of 0 or less (or NaN) is empty
            continue;
        // The shell reaches sqrt(r^2 + 2 r step) from the centre; a step's
        // margin covers the rounding of the single-precision test.
        const float reach = std::sqrt(a.r * a.r + 2.0f * a.r * grid.step) * 1.001f + grid.step;
        int i0, i1, j0, j1, k0, k1;
        indexRange(xs, a.x - reach, a.x + reach, i0, i1);
        indexRange(ys, a.y - reach, a.y + reach, j0, j1);
        indexRange(zs, a.z - reach, a.z + reach, k0, k1);
        for (int k = k0; k < k1; ++k)
            for (int j = j0; j < j1; ++j) {
                float* row = voxels + (static_cast<std::size_t>(k) * ny + j) * nx;
                for (int i = i0; i < i1; ++i)
                    if (row[i] == 0.0f && inShell(xs[i], ys[j], zs[k], a, grid.step))
                        row[i] = a.r;
            }
    }
}

void turnToImageOrder(const SurfaceGrid& grid, float* voxels)
{
    const std::size_t nx = static_cast<std::size_t>(std::max(grid.n[0], 0));
    const int ny = grid.n[1], nz = grid.n[2];
    if (!voxels || nx == 0 || ny <= 0 || nz <= 0)
        return;
    // Half a turn about x: row (j, k) trades places with row
    // (ny - 1 - j, nz - 1 - k); the middle row of an odd grid stays.
    const std::size_t rows = static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    for (std::size_t r = 0; r < rows / 2; ++r)
        std::swap_ranges(voxels + r * nx, voxels + (r + 1) * nx, voxels + (rows - 1 - r) * nx);
}

std::vector<SurfaceAtom> surfaceAtomsOf(const TCrystal& crystal)
{
    std::vector<SurfaceAtom> atoms;
    atoms.reserve(static_cast<std::size_t>(std::max(crystal.displayCount, 0)));
    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& d = crystal.displayAtoms[i];
        atoms.push_back({static_cast<float>(d.viewX), static_cast<float>(d.viewY), static_cast<float>(d.viewZ),
                         static_cast<float>(d.atom.radius)});
    }
    return atoms;
}

// --- TSurface --------------------------------------------------------------------------------

TSurface::TSurface(TCrystal* source) : crystal(source)
{
    if (!crystal)
        return;
    const std::vector<SurfaceAtom> atoms = surfaceAtomsOf(*crystal);
    if (!surfaceGridFor(atoms, grid))
        return;
    WaitCursor wait;
    volume = new TArray3D(grid.n[0], grid.n[1], grid.n[2], 1, nullptr);
    if (volume->data) {
        voxeliseSurface(atoms, grid, volume->data);
        turnToImageOrder(grid, volume->data);
    }
    if (NanoViews* views = nanoViews())
        views->showVolume(makeImage());
}

TSurface::~TSurface()
{
    delete volume;
}

std::unique_ptr<TImage3D> TSurface::makeImage() const
{
    if (!volume)
        return nullptr;
    auto image = std::make_unique<TImage3D>(*volume);
    image->title = QStringLiteral("Crystal Surface");
    // Calibrated in angstroms, so that a section's scale and a saved file's
    // voxel size (an MRC cell of n x step) are the grid's.
    image->setVoxelSize(grid.step, grid.step, grid.step);
    image->unitCode = kUnitAngstrom;
    image->updateUnitStrings();
    if (image->sectionImage)
        image->sectionImage->setTitle(image->title);
    // The first sections lie in the empty margin below the atoms: the window
    // opens on the section that shows most of the shells.
    image->setSection(volume->fullestSection());
    return image;
}
