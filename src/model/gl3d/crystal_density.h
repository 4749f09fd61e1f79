#pragma once

// The density volume of a crystal's cell: Gaussian spheres exp(-r^2 / d^2)
// around the boundary atoms on a 0.5 angstrom grid with 5 angstroms of
// margin around the shown block, d being the boundary-atom width (twice the
// largest atomic radius). The crystal iso-surface window polygonises it; the
// crystal window shows it as the image volume "Crystal Volume".

#include <memory>

class TCrystal;
class TImage3D;

// The crystal's boundary atoms must have been built. Each atom adds to the
// voxels within R = roundToInt(2 d) steps of its centre voxel (distances
// measured between voxels, in single precision) where r^2 < d^2. Throws
// OutOfMemory when the volume cannot be held.
std::unique_ptr<TImage3D> buildDensityVolume(TCrystal& crystal);

// The crystal window's "Crystal Volume": the density volume of a copy of the
// crystal (with its boundary atoms), titled "Crystal Volume". Throws like
// buildDensityVolume.
std::unique_ptr<TImage3D> makeCrystalVolume(const TCrystal& crystal);
