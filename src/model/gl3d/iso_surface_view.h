#pragma once

// What the two iso-surface views (of a crystal's density volume and of an
// image volume) compute without OpenGL: the field the polygoniser walks (a
// voxel's value as a whole percentage of the value range, divided by the
// threshold percentage, so the surface lies at 1.0), the grid of cells for a
// sampling step, and the view state that mouse, wheel, timer and the
// window's setters change. The OpenGL widgets hold one IsoSurfaceView and
// only draw it.

#include <QColor>
#include <QPoint>
#include <cstddef>
#include <functional>
#include <vector>

#include "model/gl3d/marching_cubes.h"

// The voxel store as the views read it: voxel (x, y, z) is element
// x + rowLength * (y + rowCount * z); a complex store holds two floats per
// element, real then imaginary.
struct SurfaceVolume {
    const float* data = nullptr; // not owned
    int nx = 0, ny = 0, nz = 0;
    int rowLength = 0, rowCount = 0;
    bool complex = false;

    int largestDimension() const;
};

// A complex voxel's value by the 0-based display mode: 0 modulus, 1 phase
// atan2(im, re), 2 modulus squared, 3 real part, 4 imaginary part; 0 for any
// other mode.
float complexVoxelValue(float re, float im, int mode);

// How a voxel becomes a percentage of the range.
enum class VoxelReading {
    RealPart,    // complex voxels by their real part; percent rounded to a whole number
    DisplayMode, // complex voxels by the display mode, percent unrounded; real voxels rounded
};

// The field the polygoniser samples, at normalised coordinates: the unit cube
// [0, 1]^3 spans the whole volume. The value is percent / isoPercent, so a
// point is inside when its percentage is at most the threshold. A volume
// without a range (constant, or empty), a threshold of 0 or below and NaN
// voxels give a value that is always outside.
class VolumeIsoSampler {
public:
    VolumeIsoSampler(const SurfaceVolume& volume, VoxelReading reading, int complexDisplayMode, double minValue,
                     double maxValue, int isoPercent);

    static constexpr float kOutside = 1e30f;

    // Voxel by trunc(n * coordinate), held to the volume on every axis.
    float sample(float x, float y, float z) const;

    // Grid walks: prepare() once for the grid, then gridSample(i, j, k)
    // equals sample() at the grid point's coordinates.
    void prepare(const IsoGrid& grid);
    float gridSample(int i, int j, int k) const { return voxelField(xOffset[i] + yOffset[j] + zOffset[k]); }

    float voxelField(std::size_t index) const;

private:
    std::size_t voxelIndex(int axis, float coordinate) const;

    SurfaceVolume volume;
    VoxelReading reading;
    int complexDisplayMode;
    double minValue, range;
    float threshold;
    bool usable;
    std::vector<std::size_t> xOffset, yOffset, zOffset;
};

// Orthographic projection box and viewport of a surface view.
struct SurfaceProjection {
    int viewportWidth = 1, viewportHeight = 1;
    double left = -1, right = 1, bottom = -1, top = 1, nearZ = -1, farZ = 1;
};
// Half-size 0.75 extent across the shorter side, depth +-2.5 extent.
SurfaceProjection crystalSurfaceProjection(int width, int height, double pixelRatio, float sceneExtent);
// Half-size 1.5 across the shorter side, depth +-depth (1.5 unless the view
// needs more: IsoSurfaceView::imageSceneDepth).
SurfaceProjection imageSurfaceProjection(int width, int height, double pixelRatio, double depth = 1.5);

// The state both views share, and the rules that change it.
struct IsoSurfaceView {
    SurfaceVolume volume;
    VoxelReading reading = VoxelReading::RealPart;
    int complexDisplayMode = 0;

    double minValue = 0.0, maxValue = 0.0; // the range mapped to 0 % and 100 %
    int isoPercent = 50;
    float opacity = 1.0f;
    QColor surfaceColour = QColor(Qt::red);
    QColor backgroundColour = QColor(Qt::black);
    bool generating = false;
    int progressPercent = -1; // of a long build, shown with the generating text; -1 for none
    int partitionMode = 1; // 1 marching cubes list, 2 second list
    int polygonMode = 1;   // 1 filled, 2 wire frame
    int blendingMode = 1;  // 1 blending on, 2 off
    int gridCells = 0;     // cells along each axis of the unit cube
    float cellSize = 0.0f;
    int samplingStep = 4; // voxels per cell edge along the largest dimension
    QPoint lastMousePos;
    float rotationX = 0.0f, rotationY = 0.0f, rotationZ = 0.0f;
    double zoom = 2.0;
    int spinTimerId = 0;
    float spinAngle = 0.0f;
    int surfaceList = -1; // display lists; -1 when there is none
    int secondList = -1;

    // The starting grid: a quarter of the largest dimension in cells.
    void setInitialGrid();
    // Cells for a sampling step: largest dimension / step, none for a step
    // of 0 or below or above the largest dimension.
    void setSamplingStep(int step);
    IsoGrid surfaceGrid() const;
    VolumeIsoSampler sampler() const;

    // The surface at the current threshold and grid into sink, by marching
    // cubes with shared corners and edges; waiting as for marchGrid (false
    // when it stopped the build).
    template <class Sink>
    bool buildInto(Sink& sink, const std::function<bool(double)>& waiting = {}) const
    {
        const IsoGrid grid = surfaceGrid();
        if (grid.empty())
            return true;
        VolumeIsoSampler field = sampler();
        field.prepare(grid);
        return marchGrid(field, sink, grid, 1.0f, IsoCellMethod::Cubes, waiting);
    }

    // The value at percent of the range.
    double valueAtPercent(int percent) const { return minValue + (maxValue - minValue) * percent / 100.0; }

    // The rules below return true when the view must be repainted.
    bool setOpacityPercent(int percent); // also switches blending; repaints only when that changes a surface
    bool wheel(int angleDelta);          // eighths of a degree; |delta| < 6 does nothing
    bool drag(QPoint position, bool left, bool right, int width, int height);
    void spinStep() { spinAngle += 0.25f; }
    bool toggleFilledSurface();
    bool toggleTransparency();

    // (nx, ny, nz) over the largest of them.
    void aspect(float scale[3]) const;
    // Half the depth of the image view's box: 1.5, or more when the zoomed
    // volume, turned any way, would reach further from the centre.
    double imageSceneDepth() const;
};
