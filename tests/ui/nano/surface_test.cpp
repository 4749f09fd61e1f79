// Crystal surface voxels: the grid around the atoms, the shell rule, the
// first atom in display order winning, the fast walk against the plain one,
// and the "Crystal Surface" image.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/image/array3d.h"
#include "ui/frame/window_list.h"
#include "core/object_list.h"
#include "model/image/image_3d.h"
#include "ui/image/image_window.h"
#include "model/nano/surface.h"

namespace {

std::vector<float> voxelise(const std::vector<SurfaceAtom>& atoms, SurfaceGrid& grid, bool plain = false)
{
    EXPECT_TRUE(surfaceGridFor(atoms, grid));
    std::vector<float> voxels(static_cast<std::size_t>(grid.n[0]) * grid.n[1] * grid.n[2], 0.0f);
    (plain ? voxeliseSurfacePlain : voxeliseSurface)(atoms, grid, voxels.data());
    return voxels;
}

TEST(SurfaceVoxels, OneAtomSetsExactlyItsShell)
{
    SurfaceGrid grid;
    const std::vector<float> voxels = voxelise({{0, 0, 0, 1.0f}}, grid);
    EXPECT_EQ(grid.n[0], 16);
    EXPECT_EQ(grid.n[1], 16);
    EXPECT_EQ(grid.n[2], 16);
    EXPECT_EQ(grid.minimum[0], -2.0f);
    EXPECT_EQ(grid.minimum[2], -2.0f);
    auto at = [&](int i, int j, int k) { return voxels[i + 16 * (j + 16 * k)]; };
    EXPECT_EQ(at(4, 8, 8), 1.0f); // the point (-1, 0, 0)
    EXPECT_EQ(at(8, 8, 8), 0.0f); // the centre
    int set = 0;
    for (int k = 0; k < 16; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 16; ++i) {
                const double x = -2 + 0.25 * i, y = -2 + 0.25 * j, z = -2 + 0.25 * k;
                const double d2 = x * x + y * y + z * z;
                const bool shell = d2 >= 1.0 && d2 < 1.5;
                ASSERT_EQ(at(i, j, k), shell ? 1.0f : 0.0f) << i << "," << j << "," << k;
                set += shell;
            }
    EXPECT_GT(set, 0);
}

TEST(SurfaceVoxels, GridSizesAreTruncatedAndNeedAtoms)
{
    SurfaceGrid grid;
    // Extent 1.05 + 1.05 + 2 margins = 4.1 angstroms: 16 voxels, not 17.
    voxelise({{0, 0, 0, 1.05f}}, grid);
    EXPECT_EQ(grid.n[0], 16);
    EXPECT_FALSE(surfaceGridFor({}, grid));
    EXPECT_EQ(grid.n[0], 0);
}

TEST(SurfaceVoxels, FirstAtomInDisplayOrderWinsAndTheFastWalkIsExact)
{
    // Touching atoms along x: where their shells overlap the first one wins.
    const SurfaceAtom big{0, 0, 0, 1.0f}, small{1.5f, 0, 0, 0.5f};
    SurfaceGrid g1, g2;
    const std::vector<float> bigFirst = voxelise({big, small}, g1);
    const std::vector<float> smallFirst = voxelise({small, big}, g2);
    ASSERT_EQ(bigFirst.size(), smallFirst.size());
    int bigWins = 0, smallWins = 0;
    for (std::size_t i = 0; i < bigFirst.size(); ++i)
        if (bigFirst[i] != smallFirst[i]) {
            ASSERT_EQ(bigFirst[i], 1.0f);
            ASSERT_EQ(smallFirst[i], 0.5f);
            ++bigWins;
        } else if (bigFirst[i] == 0.5f) {
            ++smallWins;
        }
    EXPECT_GT(bigWins, 0);
    EXPECT_GT(smallWins, 0);

    // Each atom over its own box gives the plain walk's bytes, also for
    // coordinates the step does not divide and overlapping shells.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-4.3f, 4.7f), radius(0.3f, 1.6f);
    std::vector<SurfaceAtom> atoms;
    for (int i = 0; i < 60; ++i)
        atoms.push_back({position(random), position(random), position(random), radius(random)});
    atoms.push_back({0.1f, 0.2f, 0.3f, 0.0f}); // no shell
    SurfaceGrid fastGrid, plainGrid;
    const std::vector<float> fast = voxelise(atoms, fastGrid);
    const std::vector<float> plain = voxelise(atoms, plainGrid, true);
    ASSERT_EQ(fast.size(), plain.size());
    EXPECT_EQ(std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(float)), 0);
}

TEST(SurfaceVoxels, CrystalSurfaceImageOutlivesTheSurface)
{
    loadCovalentRadii();
    auto* atoms = new AtomSite[2];
    atoms[0].atomicNumber = 29;
    atoms[1].atomicNumber = 29;
    atoms[1].x = 2.5;
    TCrystal crystal(atoms, 2);
    ASSERT_GT(crystal.displayCount, 0);
    const int windowsBefore = gWindowList.count;
    auto* surface = new TSurface(&crystal);
    ASSERT_NE(surface->volume, nullptr);
    // The constructor shows its own copy in a new image window.
    ASSERT_EQ(gWindowList.count, windowsBefore + 1);
    auto* shown = dynamic_cast<TImageWindow*>(gWindowList.at(0));
    ASSERT_NE(shown, nullptr);
    auto* section = dynamic_cast<TSectionImage*>(shown->image);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->volume->title, QStringLiteral("Crystal Surface"));
    EXPECT_NE(section->volume->volume, surface->volume);
    std::unique_ptr<TImage3D> image = surface->makeImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->title, QStringLiteral("Crystal Surface"));
    const std::vector<float> grid(surface->volume->data, surface->volume->data + surface->volume->count);
    delete surface;
    ASSERT_EQ(image->volume->count, static_cast<int>(grid.size()));
    EXPECT_EQ(std::memcmp(image->volume->data, grid.data(), grid.size() * sizeof(float)), 0);

    // A crystal that shows no atoms: no grid, no image.
    crystal.displayCount = 0;
    TSurface empty(&crystal);
    EXPECT_EQ(empty.volume, nullptr);
    EXPECT_EQ(empty.makeImage(), nullptr);
    EXPECT_EQ(gWindowList.count, windowsBefore + 1);
    while (gWindowList.count > 0)
        delete gWindowList.at(0);
}

} // namespace
