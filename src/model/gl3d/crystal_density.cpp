/*
 * Builds a density volume by adding a Gaussian ball to the voxel grid around each boundary atom.
 * makeCrystalVolume works on its own copy of the crystal, builds the boundary atoms, calls
 * buildDensityVolume and then sets the title, voxel size, unit and opening section.
 */
#include "model/gl3d/crystal_density.h"

#include <QCursor>
#include <cmath>

#include "core/numeric.h"
#include "core/wait_cursor.h"
#include "model/crystal/crystal.h"
#include "model/image/image_3d.h"

std::unique_ptr<TImage3D> buildDensityVolume(TCrystal& crystal)
{
    float ex = 0, ey = 0, ez = 0;
    crystal.blockSize(&ex, &ey, &ez);
    // Two voxels per angstrom: a block 20 wide gives 2 * (20 + 10) = 60 voxels.
    const int nx = static_cast<int>(2.0f * (ex + 10.0f));
    const int ny = static_cast<int>(2.0f * (ey + 10.0f));
    const int nz = static_cast<int>(2.0f * (ez + 10.0f));
    auto volume = std::make_unique<TImage3D>(nx, ny, nz, nullptr, kPixelFloat, 90.0f, false);
    TArray3D* voxels = volume->volume;
    // The volume may come back without voxel data, so callers must check before reading it.
    if (!voxels || !voxels->data)
        return volume;

    const float d = crystal.largestAtomDiameter;
    const float d2 = d * d;
    // In half-angstrom steps this spans d: for d = 3 it is 6 voxels.
    const int reach = roundToInt(2.0f * d);
    for (int i = 0; i < crystal.boundaryAtomCount; ++i) {
        const AtomSite& atom = crystal.boundaryAtoms[i];
        // The origin maps to voxel nx / 2: with nx = 60, x = 3 lands on voxel 36.
        const int ci = saturatingRound<int>(2.0 * atom.x + nx / 2);
        const int cj = saturatingRound<int>(2.0 * atom.y + ny / 2);
        const int ck = saturatingRound<int>(2.0 * atom.z + nz / 2);
        for (int c = -reach; c <= reach; ++c) {
            const int k = ck + c;
            if (k < 0 || k >= nz)
                continue;
            for (int b = -reach; b <= reach; ++b) {
                const int j = cj + b;
                if (j < 0 || j >= ny)
                    continue;
                for (int a = -reach; a <= reach; ++a) {
                    const int v = ci + a;
                    if (v < 0 || v >= nx)
                        continue;
                    const float r2 = (0.5f * a) * (0.5f * a) + (0.5f * b) * (0.5f * b) + (0.5f * c) * (0.5f * c);
                    // With d = 0 the strict test fails even at the centre, so nothing is divided
                    // by zero. Overlapping atoms add up.
                    if (r2 < d2)
                        *voxels->voxelAt(v, j, k) += std::exp(-r2 / d2);
                }
            }
        }
    }
    return volume;
}

std::unique_ptr<TImage3D> makeCrystalVolume(const TCrystal& crystal)
{
    WaitCursor wait;
    // The source is const, and the boundary atoms must exist before the density is built.
    TCrystal copy(crystal);
    copy.buildBoundaryAtoms();
    std::unique_ptr<TImage3D> volume = buildDensityVolume(copy);
    volume->title = QStringLiteral("Crystal Volume");
    // The density is sampled at two voxels per angstrom (see above).
    volume->setVoxelSize(0.5f, 0.5f, 0.5f);
    volume->unitCode = kUnitAngstrom;
    volume->updateUnitStrings();
    if (volume->sectionImage)
        volume->sectionImage->setTitle(volume->title);
    // The first sections lie in the empty margin around the atoms: the
    // window opens on the section with the most density.
    if (volume->volume)
        volume->setSection(volume->volume->fullestSection());
    return volume;
}
