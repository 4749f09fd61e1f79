// The image iso-surface window shows every region of a volume above its
// level: on a map shaped and stored like an EMDB reconstruction, the surface
// built at sampling step 1 against the regions an independent labelling
// finds (tests/data/gl3d/iso_surface_clusters.txt, tools/iso_surface_clusters.py),
// the regions drawn, and regions kept in the view when it is turned and
// zoomed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/gl3d/marching_cubes.h"
#include "model/image/image_3d.h"
#include "model/image/mrc_header.h"
#include "ui/gl3d/image_3d_surface_display_window.h"
#include "ui/gl3d/image_3d_surface_widget.h"
#include "ui/gl3d/open_3d_windows.h"
#include "ui/gl3d/opengl_widget.h"
#include "window_test_support.h"

namespace {

// The test map of tools/iso_surface_clusters.py, voxel (x, y, z) at
// x + nx (y + ny z): a hash of the indices as background, and the clusters.
constexpr int kNx = 50, kNy = 31, kNz = 73;

std::vector<float> testMap()
{
    std::vector<float> v(static_cast<std::size_t>(kNx) * kNy * kNz);
    auto at = [&](int x, int y, int z) -> float& { return v[x + kNx * (y + static_cast<std::size_t>(kNy) * z)]; };
    for (int z = 0; z < kNz; ++z)
        for (int y = 0; y < kNy; ++y)
            for (int x = 0; x < kNx; ++x) {
                const std::uint32_t h = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^
                                        (std::uint32_t(z) * 83492791u);
                at(x, y, z) = float(double((h >> 8) % 2048) / 4096.0 - 0.25);
            }
    const struct {
        int x0, x1, y0, y1, z0, z1;
        float value;
    } clusters[] = {
        {24, 25, 8, 9, 15, 15, 0.715f},   {24, 25, 20, 21, 15, 15, 0.715f}, {24, 25, 8, 9, 57, 57, 0.712f},
        {24, 25, 20, 21, 57, 57, 0.712f}, {8, 10, 12, 14, 40, 42, 0.692f},  {45, 49, 0, 1, 72, 72, 0.692f},
        {0, 1, 28, 30, 0, 0, 0.692f},     {40, 40, 15, 15, 30, 30, 0.692f}, {35, 35, 25, 25, 20, 27, 0.692f},
    };
    for (const auto& c : clusters)
        for (int z = c.z0; z <= c.z1; ++z)
            for (int y = c.y0; y <= c.y1; ++y)
                for (int x = c.x0; x <= c.x1; ++x)
                    at(x, y, z) = c.value;
    at(25, 9, 15) = 0.72161f; // the maximum, in the pair at z = 15
    return v;
}

// Writes the map as EMDB maps are often stored: columns along z, rows along
// x, sections along y (MAPC, MAPR, MAPS = 3, 1, 2), with start indices and
// a voxel of 1.5 angstrom.
void writeMap(const QString& path, const std::vector<float>& v)
{
    MrcHeader h;
    h.setInt(MrcHeader::kNX, kNz);
    h.setInt(MrcHeader::kNY, kNx);
    h.setInt(MrcHeader::kNZ, kNy);
    h.setInt(MrcHeader::kMode, 2);
    h.setInt(MrcHeader::kNXStart, -36);
    h.setInt(MrcHeader::kNYStart, -25);
    h.setInt(MrcHeader::kNZStart, -15);
    h.setInt(MrcHeader::kMX, kNz);
    h.setInt(MrcHeader::kMY, kNx);
    h.setInt(MrcHeader::kMZ, kNy);
    h.setFloat(MrcHeader::kCellX, kNz * 1.5f);
    h.setFloat(MrcHeader::kCellY, kNx * 1.5f);
    h.setFloat(MrcHeader::kCellZ, kNy * 1.5f);
    h.setInt(MrcHeader::kMapC, 3);
    h.setInt(MrcHeader::kMapR, 1);
    h.setInt(MrcHeader::kMapS, 2);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    h.setFloat(MrcHeader::kDMin, *lo);
    h.setFloat(MrcHeader::kDMax, *hi);
    std::vector<float> stored;
    stored.reserve(v.size());
    for (int y = 0; y < kNy; ++y)
        for (int x = 0; x < kNx; ++x)
            for (int z = 0; z < kNz; ++z)
                stored.push_back(v[x + kNx * (y + static_cast<std::size_t>(kNy) * z)]);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(h.header), MrcHeader::kBytes);
    file.write(reinterpret_cast<const char*>(stored.data()), qint64(stored.size() * sizeof(float)));
}

struct Region {
    int lo[3], hi[3]; // inclusive voxel box along x, y, z
};
struct Level {
    int percent = 0;
    std::vector<Region> regions;
};
struct Reference {
    int n[3] = {0, 0, 0};
    double minimum = 0, maximum = 0, sum = 0;
    std::vector<Level> levels;
};

Reference readReference()
{
    Reference r;
    QFile file(QStringLiteral(QUARVEX_TEST_DATA_DIR "/iso_surface_clusters.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return r;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.isEmpty() || f[0].startsWith(QLatin1Char('#')))
            continue;
        if (f[0] == QLatin1String("volume") && f.size() == 7) {
            for (int a = 0; a < 3; ++a)
                r.n[a] = f[1 + a].toInt();
            r.minimum = f[4].toDouble();
            r.maximum = f[5].toDouble();
            r.sum = f[6].toDouble();
        } else if (f[0] == QLatin1String("level") && f.size() == 4) {
            r.levels.push_back({f[1].toInt(), {}});
        } else if (f[0] == QLatin1String("region") && f.size() == 8 && !r.levels.empty()) {
            Region g;
            for (int a = 0; a < 3; ++a) {
                g.lo[a] = f[1 + 2 * a].toInt();
                g.hi[a] = f[2 + 2 * a].toInt();
            }
            r.levels.back().regions.push_back(g);
        }
    }
    return r;
}

class IsoSurfaceRegionsTest : public DocumentWindowTest
{
protected:
    void SetUp() override
    {
        DocumentWindowTest::SetUp();
        QString why;
        if (!openGLAvailable(&why))
            GTEST_SKIP() << why.toStdString();
    }
};

// Separate patches of drawn pixels (4-connected, at least minPixels each).
int drawnPatches(const QImage& frame, QRgb background, int minPixels)
{
    const int w = frame.width(), h = frame.height();
    std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
    int patches = 0;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || frame.pixel(start % w, start / w) == background)
            continue;
        int size = 0;
        stack.assign(1, start);
        seen[start] = 1;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            ++size;
            const int x = p % w, y = p / w;
            const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& q : next) {
                if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h)
                    continue;
                const int i = q[0] + w * q[1];
                if (!seen[i] && frame.pixel(q[0], q[1]) != background) {
                    seen[i] = 1;
                    stack.push_back(i);
                }
            }
        }
        patches += size >= minPixels;
    }
    return patches;
}

// The map opened from its file, Create Iso-Surface, Volume Sampling Step 1,
// the slider at 98 % and at 96 %: the surface encloses exactly the regions
// the labelling finds. Every vertex lies next to one region's box (a grid
// point inside a region and its neighbour outside it are at most a voxel
// apart along any axis), and every region's vertices reach from just before
// its first voxel to just past its last on all three axes. Turned 30 degrees
// about y (the pairs at z = 15 and z = 57 no longer behind one another), the
// window draws the four regions above 98 % as four patches.
TEST_F(IsoSurfaceRegionsTest, EveryRegionAboveTheLevelIsInTheSurface)
{
    const Reference reference = readReference();
    ASSERT_EQ(reference.levels.size(), 2u) << "iso_surface_clusters.txt is missing or damaged";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("map.mrc"));
    writeMap(path, testMap());

    TImage3D volume(path);
    ASSERT_NE(volume.volume, nullptr);
    const int n[3] = {volume.nx, volume.ny, volume.nz};
    for (int a = 0; a < 3; ++a)
        ASSERT_EQ(n[a], reference.n[a]) << "axis " << a;
    // The program reads the map the peer labelled, in x, y, z order.
    double range[2];
    volume.volume->valueRange(range);
    EXPECT_NEAR(range[0], reference.minimum, 1e-6);
    EXPECT_NEAR(range[1], reference.maximum, 1e-6);
    double sum = 0;
    for (std::int64_t i = 0; i < volume.volume->count; ++i)
        sum += volume.volume->data[i];
    EXPECT_NEAR(sum, reference.sum, 1e-4);

    TImage3DSurfaceDisplayWindow* window = openImageIsoSurfaceWindow(volume);
    ASSERT_NE(window, nullptr);
    window->resize(700, 500);
    QApplication::processEvents();
    TImage3DSurfaceWidget* widget = window->surface();
    formChild<QLineEdit>(window, "samplingInterval")->setText(QStringLiteral("1"));
    auto* slider = formChild<QSlider>(window, "isoSurfaceSlider");

    for (const Level& level : reference.levels) {
        SCOPED_TRACE(level.percent);
        slider->setValue(level.percent);
        window->generateIsoSurface();
        ASSERT_NE(widget->view.surfaceList, -1);
        ASSERT_EQ(widget->view.gridCells, 73);
        SurfaceRecorder mesh;
        widget->view.buildInto(mesh);

        const std::size_t regions = level.regions.size();
        std::vector<std::size_t> vertices(regions, 0);
        std::vector<std::array<double, 3>> low(regions, {1e9, 1e9, 1e9}), high(regions, {-1e9, -1e9, -1e9});
        std::size_t stray = 0;
        for (const SurfaceVertex& v : mesh.vertices) {
            double p[3]; // in voxels: voxel i spans [i, i + 1)
            for (int a = 0; a < 3; ++a)
                p[a] = v.point[a] * n[a];
            bool placed = false;
            for (std::size_t r = 0; r < regions && !placed; ++r) {
                const Region& g = level.regions[r];
                bool inside = true;
                for (int a = 0; a < 3; ++a)
                    inside = inside && p[a] >= g.lo[a] - 1.0 && p[a] <= g.hi[a] + 2.0;
                if (!inside)
                    continue;
                placed = true;
                ++vertices[r];
                for (int a = 0; a < 3; ++a) {
                    low[r][a] = std::min(low[r][a], p[a]);
                    high[r][a] = std::max(high[r][a], p[a]);
                }
            }
            stray += !placed;
        }
        EXPECT_EQ(stray, 0u);
        for (std::size_t r = 0; r < regions; ++r) {
            const Region& g = level.regions[r];
            SCOPED_TRACE(testing::Message() << "region x " << g.lo[0] << "-" << g.hi[0] << " y " << g.lo[1] << "-"
                                            << g.hi[1] << " z " << g.lo[2] << "-" << g.hi[2]);
            ASSERT_GT(vertices[r], 0u);
            for (int a = 0; a < 3; ++a) {
                // A region on the volume's first or last voxel is closed by
                // no grid point beyond it.
                if (g.lo[a] > 0)
                    EXPECT_LT(low[r][a], g.lo[a] + 1.0) << "axis " << a;
                if (g.hi[a] < n[a] - 1)
                    EXPECT_GT(high[r][a], g.hi[a]) << "axis " << a;
            }
        }

        if (level.percent == 98) {
            widget->view.rotationY = 30.0f;
            const QImage frame = widget->grabFramebuffer();
            EXPECT_EQ(drawnPatches(frame, widget->view.backgroundColour.rgb(), 4), 4);
            widget->view.rotationY = 0.0f;
        }
    }
}

// A region in a corner of a cube volume, the view turned so that the
// volume's diagonal runs along the line of sight and zoomed in a little: the
// corner lies beyond the opening depth of the view box (1.5), in front or
// behind, and must still be drawn.
TEST_F(IsoSurfaceRegionsTest, TurnedAndZoomedViewKeepsEveryRegion)
{
    constexpr int n = 24;
    auto volume = std::make_unique<TImage3D>(n, n, n, nullptr, kPixelFloat, 90.0f, false);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                *volume->volume->voxelAt(x, y, z) = 1.0f;
    volume->title = QStringLiteral("corner");
    TImage3DSurfaceDisplayWindow* window = openImageIsoSurfaceWindow(*volume);
    ASSERT_NE(window, nullptr);
    window->resize(700, 500);
    QApplication::processEvents();
    TImage3DSurfaceWidget* widget = window->surface();
    formChild<QLineEdit>(window, "samplingInterval")->setText(QStringLiteral("1"));
    formChild<QSlider>(window, "isoSurfaceSlider")->setValue(50);
    window->generateIsoSurface();
    SurfaceRecorder mesh;
    widget->view.buildInto(mesh);
    ASSERT_GT(mesh.vertices.size(), 0u);

    const struct {
        const char* what;
        float rotationX, rotationY;
        double zoom;
    } views[] = {
        {"as opened", 0.0f, 0.0f, 2.0},
        {"corner behind, opening zoom", 35.26f, -45.0f, 2.0},
        {"corner behind, zoomed in", 35.26f, -45.0f, 2.5},
        {"corner in front, zoomed in", -35.26f, 135.0f, 2.5},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.what);
        widget->view.rotationX = v.rotationX;
        widget->view.rotationY = v.rotationY;
        widget->view.zoom = v.zoom;
        const QImage frame = widget->grabFramebuffer();
        EXPECT_EQ(drawnPatches(frame, widget->view.backgroundColour.rgb(), 8), 1);
    }
}

} // namespace
