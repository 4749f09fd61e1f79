#include "model/gl3d/iso_surface_view.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"

int SurfaceVolume::largestDimension() const
{
    return std::max({nx, ny, nz, 0});
}

float complexVoxelValue(float re, float im, int mode)
{
    switch (mode) {
    case 0:
        return std::sqrt(re * re + im * im);
    case 1:
        return std::atan2(im, re);
    case 2:
        return re * re + im * im;
    case 3:
        return re;
    case 4:
        return im;
    default:
        return 0.0f;
    }
}

// --- the field ----------------------------------------------------------------------------------

VolumeIsoSampler::VolumeIsoSampler(const SurfaceVolume& volume, VoxelReading reading, int complexDisplayMode,
                                   double minValue, double maxValue, int isoPercent)
    : volume(volume), reading(reading), complexDisplayMode(complexDisplayMode), minValue(minValue),
      range(maxValue - minValue), threshold(static_cast<float>(isoPercent))
{
    // The percentage would divide by a zero or meaningless range, or by a
    // threshold of 0: every point is outside instead.
    usable = volume.data && volume.nx > 0 && volume.ny > 0 && volume.nz > 0 && volume.rowLength >= volume.nx &&
             volume.rowCount >= volume.ny && isoPercent > 0 && range > 0.0 && std::isfinite(range) &&
             std::isfinite(minValue);
}

std::size_t VolumeIsoSampler::voxelIndex(int axis, float coordinate) const
{
    const int n = axis == 0 ? volume.nx : axis == 1 ? volume.ny : volume.nz;
    // Grid points sit at index x cellSize with cellSize = 1 / cells rounded
    // to single precision, so n times a point that stands exactly on a
    // voxel (every point of a step-1 grid along the largest axis) often
    // comes out a hair below it: truncated, it would read the voxel before,
    // and that layer of voxels would never be sampled at all (a region one
    // voxel thick there vanished from the surface). A point within the
    // rounding of a voxel's start (a few single-precision units of n)
    // reads that voxel; a point further off reads the voxel it lies in, as
    // before, so the sampling is otherwise the plain trunc(n x).
    const double scaled = n * static_cast<double>(coordinate) + 4e-7 * n;
    int i = 0;
    if (scaled >= n)
        i = n - 1;
    else if (scaled > 0.0) // also false for NaN
        i = std::min(static_cast<int>(scaled), n - 1);
    const std::size_t stride = axis == 0 ? 1
                               : axis == 1
                                   ? static_cast<std::size_t>(volume.rowLength)
                                   : static_cast<std::size_t>(volume.rowLength) * static_cast<std::size_t>(volume.rowCount);
    return static_cast<std::size_t>(i) * stride;
}

float VolumeIsoSampler::voxelField(std::size_t index) const
{
    if (!usable)
        return kOutside;
    float v;
    bool rounded = true;
    if (volume.complex) {
        const float re = volume.data[2 * index];
        if (reading == VoxelReading::RealPart) {
            v = re;
        } else {
            v = complexVoxelValue(re, volume.data[2 * index + 1], complexDisplayMode);
            rounded = false;
        }
    } else {
        v = volume.data[index];
    }
    if (std::isnan(v))
        return kOutside;
    // Held far inside the int range, so the rounding below is always defined.
    const double percent = std::clamp((v - minValue) * 100.0 / range, -1e9, 1e9);
    if (rounded)
        return static_cast<float>(roundToInt(percent)) / threshold;
    return static_cast<float>(percent) / threshold;
}

float VolumeIsoSampler::sample(float x, float y, float z) const
{
    if (!usable)
        return kOutside;
    return voxelField(voxelIndex(0, x) + voxelIndex(1, y) + voxelIndex(2, z));
}

void VolumeIsoSampler::prepare(const IsoGrid& grid)
{
    std::vector<std::size_t>* tables[3] = {&xOffset, &yOffset, &zOffset};
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<std::size_t>& table = *tables[axis];
        table.assign(static_cast<std::size_t>(std::max(grid.cells[axis], 0)) + 1, 0);
        if (!usable)
            continue;
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = voxelIndex(axis, grid.coordinate(axis, static_cast<int>(i)));
    }
}

// --- projection ---------------------------------------------------------------------------------

namespace {

SurfaceProjection orthoBox(int width, int height, double pixelRatio, double half, double depth)
{
    SurfaceProjection p;
    const double r = pixelRatio > 0.0 && std::isfinite(pixelRatio) ? pixelRatio : 1.0;
    // A collapsed widget still gets a one-pixel viewport: no division by 0.
    p.viewportWidth = std::max(1, static_cast<int>(std::max(0, width) * r));
    p.viewportHeight = std::max(1, static_cast<int>(std::max(0, height) * r));
    const double w = p.viewportWidth, h = p.viewportHeight;
    if (w > h) {
        p.left = -half * w / h;
        p.right = half * w / h;
        p.bottom = -half;
        p.top = half;
    } else {
        p.left = -half;
        p.right = half;
        p.bottom = -half * h / w;
        p.top = half * h / w;
    }
    p.nearZ = -depth;
    p.farZ = depth;
    return p;
}

} // namespace

SurfaceProjection crystalSurfaceProjection(int width, int height, double pixelRatio, float sceneExtent)
{
    return orthoBox(width, height, pixelRatio, 0.75 * sceneExtent, 2.5 * sceneExtent);
}

SurfaceProjection imageSurfaceProjection(int width, int height, double pixelRatio, double depth)
{
    return orthoBox(width, height, pixelRatio, 1.5, depth);
}

// --- view state ---------------------------------------------------------------------------------

namespace {

float cellSizeFor(int cells)
{
    return cells > 0 ? static_cast<float>(1.0 / cells) : 0.0f;
}

} // namespace

void IsoSurfaceView::setInitialGrid()
{
    samplingStep = 4;
    gridCells = static_cast<int>(0.25 * volume.largestDimension());
    cellSize = cellSizeFor(gridCells);
}

void IsoSurfaceView::setSamplingStep(int step)
{
    samplingStep = step;
    const int largest = volume.largestDimension();
    gridCells = step > 0 && step <= largest
                    ? static_cast<int>(static_cast<float>(largest) / static_cast<float>(step))
                    : 0;
    cellSize = cellSizeFor(gridCells);
}

IsoGrid IsoSurfaceView::surfaceGrid() const
{
    IsoGrid grid;
    grid.cells[0] = grid.cells[1] = grid.cells[2] = std::max(gridCells, 0);
    grid.cellSize = cellSize;
    return grid;
}

VolumeIsoSampler IsoSurfaceView::sampler() const
{
    return VolumeIsoSampler(volume, reading, complexDisplayMode, minValue, maxValue, isoPercent);
}

bool IsoSurfaceView::setOpacityPercent(int percent)
{
    const float old = opacity;
    opacity = percent / 100.0f;
    blendingMode = opacity < 1.0f ? 1 : 2;
    if (surfaceList == -1)
        return false;
    const bool wasOpaque = std::trunc(old) == 1.0f;
    return (opacity < 1.0f && wasOpaque) || (opacity >= 1.0f && !wasOpaque);
}

bool IsoSurfaceView::wheel(int angleDelta)
{
    if (std::abs(angleDelta) < 6)
        return false;
    zoom *= std::pow(1.2, angleDelta / 240.0);
    return true;
}

bool IsoSurfaceView::drag(QPoint position, bool left, bool right, int width, int height)
{
    const int dx = position.x() - lastMousePos.x();
    const int dy = position.y() - lastMousePos.y();
    lastMousePos = position;
    const float w = static_cast<float>(std::max(1, width));
    const float h = static_cast<float>(std::max(1, height));
    if (left) {
        rotationX += 180.0f * dy / h;
        rotationY += 180.0f * dx / w;
        return true;
    }
    if (right) {
        rotationX += 180.0f * dy / h;
        rotationZ += 180.0f * dx / w;
        return true;
    }
    return false;
}

bool IsoSurfaceView::toggleFilledSurface()
{
    if (polygonMode != 1 && polygonMode != 2)
        return false;
    polygonMode = 3 - polygonMode;
    return true;
}

bool IsoSurfaceView::toggleTransparency()
{
    if (blendingMode != 1 && blendingMode != 2)
        return false;
    blendingMode = 3 - blendingMode;
    return true;
}

void IsoSurfaceView::aspect(float scale[3]) const
{
    const int m = volume.largestDimension();
    if (m <= 0) {
        scale[0] = scale[1] = scale[2] = 1.0f;
        return;
    }
    scale[0] = static_cast<float>(volume.nx) / m;
    scale[1] = static_cast<float>(volume.ny) / m;
    scale[2] = static_cast<float>(volume.nz) / m;
}

double IsoSurfaceView::imageSceneDepth() const
{
    // The surface lies in the volume's box, scaled by the aspect and the zoom
    // and centred; turned by the mouse or the spin, its corners reach half
    // its diagonal from the centre, beyond a depth of 1.5 at the opening
    // zoom of 2 already (a cube's reach sqrt(3)). Cut off by the near or far
    // plane, the regions there would vanish from the view.
    float scale[3];
    aspect(scale);
    const double halfDiagonal = 0.5 * std::sqrt(double(scale[0]) * scale[0] + double(scale[1]) * scale[1] +
                                                double(scale[2]) * scale[2]);
    const double reach = std::fabs(zoom) * halfDiagonal * 1.01;
    return std::isfinite(reach) ? std::max(1.5, reach) : 1.5;
}
