// Crystal surface voxels: the grid around the atoms, the shell rule, the
// first atom in display order winning, the fast walk against the plain one,
// the "Crystal Surface" image, and that image against the crystal window's
// drawing and as a saved file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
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
#include "model/crystal/structure_file_record.h"
#include "model/image/mrc_header.h"
#include "ui/crystalview/crystal_window.h"
#include "document_window_test.h"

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

// Graphite in its 120 degree cell, seen down [0 0 1] (its file's zone axis).
constexpr const char* kGraphite =
    "Graphite C\n194-h\n2.464 2.464 6.711 90 90 120\n2.0\n0 0 1 0\n1 1 0\n2 2\n"
    "1 C 0.000000 0.000000 0.250000 0.5 1.0 0.3 0.3 0.3 0.77\n"
    "2 C 0.333333 0.666667 0.250000 0.5 1.0 0.6 0.3 0.3 0.77\n";

std::unique_ptr<TCrystal> structureText(const QByteArray& text, const char* name)
{
    auto crystal = std::make_unique<TCrystal>(new StructureFileRecord(text.constData(), kStructureFileNative));
    crystal->setName(name);
    return crystal;
}

std::unique_ptr<TCrystal> structureFixture(const char* file, const char* name)
{
    QFile source(QDir::cleanPath(QStringLiteral(QUARVEX_TEST_DATA_DIR "/../crosssection/") +
                                 QString::fromLatin1(file)));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << file;
    return structureText(source.readAll(), name);
}

// The "Crystal Surface" volume the window's command opened.
TImage3D* openedSurfaceImage()
{
    for (int i = 0; i < gWindowList.count; ++i)
        if (auto* w = dynamic_cast<TImageWindow*>(gWindowList.at(i)))
            if (auto* section = dynamic_cast<TSectionImage*>(w->image))
                if (section->volume && section->volume->title == QStringLiteral("Crystal Surface"))
                    return section->volume;
    return nullptr;
}

using SurfaceImageTest = DocumentWindowTest;

// Commands > Create Surface, against what the crystal window draws: every
// atom drawn at screen (x, y) with depth z must have its shell around the
// voxel that an image of the window's picture would put it at (columns to
// the right, rows down, sections from the front back, 0.25 angstrom
// apart), and every set voxel must lie in the shell of a drawn atom of its
// radius. A mirrored volume (a column on the wrong side of the diagonal,
// graphite's b pointing up-right, a polar crystal upside down) fails both.
TEST_F(SurfaceImageTest, SectionsShowTheCrystalAsTheWindowDrawsIt)
{
    struct Case {
        const char* name;
        std::unique_ptr<TCrystal> crystal;
    };
    Case cases[] = {{"ZnO [0 0 1]", structureFixture("zno_wurtzite.at", "ZnO")},
                    {"graphite [0 0 1]", structureText(kGraphite, "graphite")}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCrystalWindow* window = openCrystalWindow(c.crystal.release());
        ASSERT_NE(window, nullptr);
        window->doCommandCreateSurface();
        const TImage3D* image = openedSurfaceImage();
        ASSERT_NE(image, nullptr);
        const TCrystal& crystal = *window->crystal;
        ASSERT_GT(crystal.displayCount, 1);

        // The picture's frame: screen x right, screen y down, depth towards
        // the viewer. The grid reaches 1 angstrom (4 voxels) past the atoms'
        // edges: its first column is 4 voxels left of the leftmost edge, its
        // last row 4 voxels below the lowest edge and its last section 4
        // voxels behind the backmost one (the truncated counts end the grid
        // at the top and the front).
        const TArray3D& v = *image->volume;
        const double zoom = crystal.zoom, step = 0.25, pixelsPerVoxel = zoom * step;
        double left = 1e30, bottom = -1e30, back = 1e30;
        for (int a = 0; a < crystal.displayCount; ++a) {
            const DisplayAtom& d = crystal.displayAtoms[a];
            left = std::min(left, d.screenX - zoom * d.atom.radius);
            bottom = std::max(bottom, d.screenY + zoom * d.atom.radius);
            back = std::min(back, d.screenZ - zoom * d.atom.radius);
        }
        struct Centre {
            double i, j, k, r;
        };
        std::vector<Centre> centres;
        for (int a = 0; a < crystal.displayCount; ++a) {
            const DisplayAtom& d = crystal.displayAtoms[a];
            centres.push_back({4 + (d.screenX - left) / pixelsPerVoxel,
                               v.ny - 1 - (4 + (bottom - d.screenY) / pixelsPerVoxel),
                               v.nz - 1 - (4 + (d.screenZ - back) / pixelsPerVoxel), d.atom.radius});
        }
        // Shells are about a voxel thick; screen positions are whole pixels.
        std::vector<int> voxelsPerAtom(centres.size(), 0);
        int unexplained = 0;
        for (int k = 0; k < v.nz; ++k)
            for (int j = 0; j < v.ny; ++j)
                for (int i = 0; i < v.nx; ++i) {
                    const float value = *v.voxelAt(i, j, k);
                    if (value == 0.0f)
                        continue;
                    bool explained = false;
                    for (std::size_t a = 0; a < centres.size(); ++a) {
                        const Centre& c0 = centres[a];
                        if (std::fabs(value - c0.r) > 1e-5)
                            continue;
                        const double d = std::hypot(i - c0.i, j - c0.j, k - c0.k);
                        const double inner = c0.r / step, outer = std::sqrt(c0.r * c0.r + 2 * c0.r * step) / step;
                        if (d >= inner - 1.0 && d <= outer + 1.0) {
                            explained = true;
                            ++voxelsPerAtom[a];
                        }
                    }
                    unexplained += !explained;
                }
        EXPECT_EQ(unexplained, 0);
        for (std::size_t a = 0; a < centres.size(); ++a)
            EXPECT_GT(voxelsPerAtom[a], 20) << "atom " << a;
        while (gWindowList.count > 0)
            delete gWindowList.at(0);
    }
}

// The image carries the grid's step: its sections are calibrated in
// angstroms, and saved as MRC its voxel size is 0.25 angstrom on every axis
// (the cell is the voxel count times the step), as any reader takes it.
TEST_F(SurfaceImageTest, SavedSurfaceKeepsItsVoxelSize)
{
    TCrystalWindow* window = openCrystalWindow(structureFixture("zno_wurtzite.at", "ZnO").release());
    ASSERT_NE(window, nullptr);
    window->doCommandCreateSurface();
    TImage3D* image = openedSurfaceImage();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->sectionImage, nullptr);
    EXPECT_FLOAT_EQ(image->sectionImage->pixelSizeX, 0.25f);
    EXPECT_FLOAT_EQ(image->sectionImage->pixelSizeY, 0.25f);
    EXPECT_EQ(image->unitCode, kUnitAngstrom);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("surface.mrc"));
    ASSERT_TRUE(image->sectionImage->saveAs(path, kImageFileMrc, false));
    MrcHeader header;
    ASSERT_TRUE(header.read(path));
    const int n[3] = {header.intAt(MrcHeader::kNX), header.intAt(MrcHeader::kNY), header.intAt(MrcHeader::kNZ)};
    EXPECT_EQ(n[0], image->nx);
    EXPECT_EQ(n[2], image->nz);
    float voxel[3];
    ASSERT_TRUE(header.calibratedVoxelSizes(voxel));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ(voxel[axis], 0.25f) << axis;
    EXPECT_FLOAT_EQ(header.floatAt(MrcHeader::kCellX), n[0] * 0.25f);
}

} // namespace
