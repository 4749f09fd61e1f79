#pragma once

// TSurface: a voxel picture of the surfaces of the atoms a crystal shows. On
// a grid of 0.25 angstrom with a margin of 1 angstrom around the atoms, every
// voxel in the thin shell just outside an atom's sphere
// (r <= distance < sqrt(r^2 + 2 r step)) holds that atom's radius, the first
// atom in display order winning. The constructor computes the grid and opens
// a copy as the 3-D image "Crystal Surface" in an image window of its own.
//
// The volume is kept the way the image windows show volumes: rows from the
// top of the crystal window's view down (an image's first row is its top)
// and sections from the front (the viewer's side) back, so that a section
// looks as the crystal window draws the crystal and the volume is the
// crystal turned half a turn about x, never its mirror image. Its voxels are
// step angstroms wide on every axis.

#include <memory>
#include <vector>

#include "core/object.h"

class TArray3D;
class TCrystal;
class TImage3D;

// An atom as the voxeliser sees it: view coordinates and radius, angstroms.
struct SurfaceAtom {
    float x, y, z, r;
};

// The grid: lower corner, upper bound (atoms' extent plus the margin), the
// voxel counts (extent / step, truncated) and the step.
struct SurfaceGrid {
    float minimum[3] = {10000.0f, 10000.0f, 10000.0f};
    float maximum[3] = {-10000.0f, -10000.0f, -10000.0f};
    int n[3] = {0, 0, 0};
    float step = 0.25f;
};

// The grid around the atoms; false (no grid) without atoms.
bool surfaceGridFor(const std::vector<SurfaceAtom>& atoms, SurfaceGrid& grid);

// Fills voxels (n[0] x n[1] x n[2] floats, zero on entry, x fastest) by the
// rule: each atom visits only the box of voxels its shell can reach; the
// points are those of the plain walk (coordinates advanced by adding the
// step), so the result is the plain rule's, bit for bit.
void voxeliseSurface(const std::vector<SurfaceAtom>& atoms, const SurfaceGrid& grid, float* voxels);
// The plain rule: every voxel tests every atom until it is set.
void voxeliseSurfacePlain(const std::vector<SurfaceAtom>& atoms, const SurfaceGrid& grid, float* voxels);

// Turns voxels filled by the walks above (y and z ascending) into the
// volume's order: row j then holds the points of y = minimum.y +
// (n[1] - 1 - j) step and section k those of z = minimum.z + (n[2] - 1 - k)
// step; x stays ascending. In place.
void turnToImageOrder(const SurfaceGrid& grid, float* voxels);

// The crystal's display atoms, in display-list order.
std::vector<SurfaceAtom> surfaceAtomsOf(const TCrystal& crystal);

class TSurface : public TObject
{
public:
    // Computes the grid and shows a copy as "Crystal Surface". A crystal that
    // shows no atoms gives no grid and opens nothing. Throws OutOfMemory
    // when the grid cannot be held.
    explicit TSurface(TCrystal* crystal);
    ~TSurface() override;

    // A new 3-D image named "Crystal Surface" holding a copy of the grid,
    // calibrated with the grid's step in angstroms; null without a grid.
    std::unique_ptr<TImage3D> makeImage() const;

    TArray3D* volume = nullptr; // owned; null without atoms
    TCrystal* crystal = nullptr; // not owned
    SurfaceGrid grid;
};
