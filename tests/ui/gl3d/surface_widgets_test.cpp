// The iso-surface views: the field over a volume, the grid for a sampling
// step, the view rules (wheel, opacity, polygon mode), the window read-outs,
// and the two OpenGL widgets.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "model/crystal/crystal.h"
#include "ui/gl3d/crystal_3d_surface_widget.h"
#include "ui/gl3d/image_3d_surface_widget.h"
#include "model/gl3d/iso_surface_view.h"
#include "ui/gl3d/opengl_widget.h"
#include "ui/gl3d/surface_readouts.h"
#include "model/image/image_3d.h"

namespace {

// A real nx x ny x nz volume holding the squared distance from its centre in
// voxel units.
struct TestVolume {
    int nx, ny, nz;
    std::vector<float> data;
    TestVolume(int nx, int ny, int nz) : nx(nx), ny(ny), nz(nz), data(static_cast<std::size_t>(nx) * ny * nz)
    {
        std::size_t n = 0;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const float x = i - nx / 2.0f, y = j - ny / 2.0f, z = k - nz / 2.0f;
                    data[n++] = x * x + y * y + z * z;
                }
    }
    SurfaceVolume view() const { return SurfaceVolume{data.data(), nx, ny, nz, nx, ny, false}; }
};

IsoSurfaceView viewOf(const TestVolume& volume)
{
    IsoSurfaceView view;
    view.volume = volume.view();
    view.setInitialGrid();
    const auto [lo, hi] = std::minmax_element(volume.data.begin(), volume.data.end());
    view.minValue = *lo;
    view.maxValue = *hi;
    return view;
}

// A window with the read-outs the surface windows carry.
struct ReadoutWindow {
    QWidget window;
    QLabel* minValue = new QLabel(&window);
    QLabel* maxValue = new QLabel(&window);
    QLineEdit* isoValue = new QLineEdit(&window);
    QLineEdit* step = new QLineEdit(&window);
    ReadoutWindow()
    {
        minValue->setObjectName(QStringLiteral("minValue"));
        maxValue->setObjectName(QStringLiteral("maxValue"));
        isoValue->setObjectName(QStringLiteral("isoSurfaceValue"));
        step->setObjectName(QStringLiteral("samplingInterval"));
        step->setText(QStringLiteral("4"));
    }
};

// An image volume holding the squared distance from its centre (real), or
// the complex voxels (k, -k) for k = 1, 2, ... (complex).
std::unique_ptr<TImage3D> imageVolume(int nx, int ny, int nz, bool complex = false)
{
    auto volume = std::make_unique<TImage3D>(nx, ny, nz, nullptr, complex ? kPixelComplexFloat : kPixelFloat,
                                             90.0f, false);
    float* data = volume->volume->data;
    if (complex) {
        for (int n = 0; n < nx * ny * nz; ++n) {
            data[2 * n] = static_cast<float>(n + 1);
            data[2 * n + 1] = -static_cast<float>(n + 1);
        }
    } else {
        const TestVolume sphere(nx, ny, nz);
        std::copy(sphere.data.begin(), sphere.data.end(), data);
    }
    return volume;
}

float readout(QLabel* label)
{
    return label->text().toFloat();
}
float readout(QLineEdit* field)
{
    return field->text().toFloat();
}

} // namespace

TEST(SurfaceReadouts, FormatAndSamplingStep)
{
    ReadoutWindow w;
    showMinValue(&w.window, 0.0f);
    showMaxValue(&w.window, 7.67642f);
    showIsoValue(&w.window, 1234567.0f);
    EXPECT_EQ(w.minValue->text(), QStringLiteral("0"));
    EXPECT_EQ(w.maxValue->text(), QStringLiteral("7.67642"));
    EXPECT_EQ(w.isoValue->text(), QStringLiteral("1.23457e+06"));

    const std::pair<const char*, int> steps[] = {{"4", 4}, {"abc", 0}, {"", 0}, {"2.5", 0}, {"-3", -3}};
    for (const auto& [text, expected] : steps) {
        w.step->setText(QString::fromLatin1(text));
        EXPECT_EQ(samplingInterval(&w.window), expected) << text;
    }
    // No window or no such child: nothing written, step 0.
    QWidget bare;
    showMinValue(&bare, 1.0f);
    showMinValue(nullptr, 1.0f);
    EXPECT_EQ(samplingInterval(&bare), 0);
    EXPECT_EQ(samplingInterval(nullptr), 0);
}

TEST(SurfaceView, GridAspectAndSamplingSteps)
{
    const TestVolume volume(64, 32, 16);
    IsoSurfaceView view = viewOf(volume);
    EXPECT_EQ(view.samplingStep, 4);
    EXPECT_EQ(view.gridCells, 16);
    EXPECT_FLOAT_EQ(view.cellSize, 1.0f / 16);
    float aspect[3];
    view.aspect(aspect);
    EXPECT_FLOAT_EQ(aspect[0], 1.0f);
    EXPECT_FLOAT_EQ(aspect[1], 0.5f);
    EXPECT_FLOAT_EQ(aspect[2], 0.25f);

    // Steps: cells per axis, and whether the build gives any triangle.
    struct Case {
        int step;
        int cells;
        bool surface;
    };
    const Case cases[] = {{4, 16, true}, {2, 32, true}, {3, 21, true}, {64, 1, false},
                          {65, 0, false}, {0, 0, false}, {-4, 0, false}};
    for (const Case& c : cases) {
        view.setSamplingStep(c.step);
        EXPECT_EQ(view.gridCells, c.cells) << c.step;
        SurfaceRecorder out;
        view.buildInto(out);
        EXPECT_EQ(out.triangleCount() > 0, c.surface) << c.step;
    }
}

TEST(SurfaceView, FieldIsTheWholePercentOverTheThreshold)
{
    // One row of voxels 0, 1, ..., 10 over the range 0 .. 10.
    std::vector<float> row = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const SurfaceVolume volume{row.data(), 11, 1, 1, 11, 1, false};
    const VolumeIsoSampler field(volume, VoxelReading::RealPart, 0, 0.0, 10.0, 50);
    EXPECT_FLOAT_EQ(field.sample(0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(field.sample(5.5f / 11, 0.5f, 0.5f), 1.0f); // voxel 5: 50 % at 50 %
    EXPECT_FLOAT_EQ(field.sample(1.0f, 1.0f, 1.0f), 2.0f);      // held to the last voxel
    EXPECT_FLOAT_EQ(field.sample(-3.0f, 0.0f, 0.0f), 0.0f);     // held to the first

    // Whole percentages: 0.345 of the range rounds to 35 %, half away from 0.
    std::vector<float> one = {3.45f};
    const VolumeIsoSampler rounded(SurfaceVolume{one.data(), 1, 1, 1, 1, 1, false}, VoxelReading::RealPart, 0, 0.0,
                                   10.0, 35);
    EXPECT_FLOAT_EQ(rounded.sample(0, 0, 0), 1.0f);

    // Complex voxels: the real part, or by display mode with the unrounded percent.
    std::vector<float> complexVoxel = {3.0f, 4.0f};
    const SurfaceVolume complexVolume{complexVoxel.data(), 1, 1, 1, 1, 1, true};
    EXPECT_FLOAT_EQ(VolumeIsoSampler(complexVolume, VoxelReading::RealPart, 0, 0.0, 10.0, 100).sample(0, 0, 0), 0.3f);
    const float expected[5] = {0.5f, std::atan2(4.0f, 3.0f) / 10.0f, 2.5f, 0.3f, 0.4f};
    for (int mode = 0; mode < 5; ++mode)
        EXPECT_FLOAT_EQ(VolumeIsoSampler(complexVolume, VoxelReading::DisplayMode, mode, 0.0, 10.0, 100).sample(0, 0, 0),
                        expected[mode])
            << mode;
    EXPECT_FLOAT_EQ(complexVoxelValue(3.0f, 4.0f, 7), 0.0f);

    // No usable range or threshold, or a NaN voxel: always outside, never a
    // division by zero reaching an integer conversion.
    std::vector<float> nan = {std::numeric_limits<float>::quiet_NaN()};
    const struct {
        const float* data;
        double lo, hi;
        int percent;
    } outside[] = {{row.data(), 5.0, 5.0, 50}, {row.data(), 0.0, 10.0, 0}, {row.data(), 0.0, 10.0, -5},
                   {row.data(), 10.0, 0.0, 50}, {nan.data(), 0.0, 10.0, 50},
                   {row.data(), 0.0, std::numeric_limits<double>::infinity(), 50}};
    for (const auto& c : outside) {
        const VolumeIsoSampler f(SurfaceVolume{c.data, 1, 1, 1, 1, 1, false}, VoxelReading::RealPart, 0, c.lo, c.hi,
                                 c.percent);
        EXPECT_GT(f.sample(0, 0, 0), 1.0f);
    }
}

// At sampling step 1 the grid points read every voxel, along the largest
// axis (one point per voxel) and along a shorter one (some voxels read
// twice): a layer never read would drop a region one voxel thick from the
// surface. Voxels hold (x + 1000 y, 0), read by their real part unrounded,
// so that the field names the voxel it read.
TEST(SurfaceView, StepOneGridReadsEveryVoxel)
{
    for (int m = 1; m <= 700; ++m) {
        const int n = std::max(1, m * 2 / 3);
        std::vector<float> data(2 * static_cast<std::size_t>(m) * n, 0.0f);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < m; ++x)
                data[2 * (x + static_cast<std::size_t>(m) * y)] = float(x + 1000 * y);
        IsoSurfaceView view;
        view.volume = SurfaceVolume{data.data(), m, n, 1, m, n, true};
        view.setSamplingStep(1);
        const IsoGrid grid = view.surfaceGrid();
        ASSERT_EQ(grid.cells[0], m);
        VolumeIsoSampler field(view.volume, VoxelReading::DisplayMode, 3, 0.0, 100.0, 100);
        field.prepare(grid);
        std::vector<int> readX, readY;
        for (int i = 0; i <= m; ++i) {
            const int x = static_cast<int>(std::lround(field.gridSample(i, 0, 0) * 100.0)) % 1000;
            const int y = static_cast<int>(std::lround(field.gridSample(0, i, 0) * 100.0)) / 1000;
            readX.push_back(x);
            readY.push_back(y);
            ASSERT_EQ(field.sample(grid.coordinate(0, i), 0.0f, 0.0f), field.gridSample(i, 0, 0));
        }
        for (const auto& [read, size] : {std::pair{&readX, m}, std::pair{&readY, n}}) {
            std::vector<int> expected(static_cast<std::size_t>(size));
            for (int v = 0; v < size; ++v)
                expected[v] = v;
            std::vector<int> distinct = *read;
            distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
            ASSERT_EQ(distinct, expected) << "largest dimension " << m << ", axis of " << size;
        }
    }
}

TEST(SurfaceView, EmptyAndDegenerateVolumesBuildNothing)
{
    const TestVolume volume(16, 16, 16);
    IsoSurfaceView view = viewOf(volume);
    SurfaceRecorder normal;
    view.buildInto(normal);
    EXPECT_GT(normal.triangleCount(), 0u);

    IsoSurfaceView constant = view; // max = min
    constant.maxValue = constant.minValue;
    IsoSurfaceView zeroPercent = view;
    zeroPercent.isoPercent = 0;
    IsoSurfaceView noVolume;
    noVolume.setInitialGrid();
    IsoSurfaceView tiny; // a 2-voxel volume: a quarter of 2 is no cell
    std::vector<float> two = {0.0f, 1.0f};
    tiny.volume = SurfaceVolume{two.data(), 2, 1, 1, 2, 1, false};
    tiny.setInitialGrid();
    EXPECT_EQ(tiny.gridCells, 0);
    EXPECT_EQ(tiny.cellSize, 0.0f);
    for (IsoSurfaceView* v : {&constant, &zeroPercent, &noVolume, &tiny}) {
        SurfaceRecorder out;
        v->buildInto(out);
        EXPECT_EQ(out.triangleCount(), 0u);
    }
}

TEST(SurfaceView, InteractionRules)
{
    IsoSurfaceView view;
    EXPECT_FALSE(view.wheel(5));
    EXPECT_EQ(view.zoom, 2.0);
    EXPECT_TRUE(view.wheel(120));
    EXPECT_DOUBLE_EQ(view.zoom, 2.0 * std::pow(1.2, 0.5));

    view.lastMousePos = QPoint(10, 10);
    EXPECT_TRUE(view.drag(QPoint(20, 30), true, false, 100, 200));
    EXPECT_FLOAT_EQ(view.rotationX, 180.0f * 20 / 200);
    EXPECT_FLOAT_EQ(view.rotationY, 180.0f * 10 / 100);
    EXPECT_TRUE(view.drag(QPoint(30, 30), false, true, 100, 0)); // a collapsed widget divides by 1
    EXPECT_FLOAT_EQ(view.rotationZ, 180.0f * 10 / 100);
    EXPECT_FALSE(view.drag(QPoint(0, 0), false, false, 100, 200));
    EXPECT_EQ(view.lastMousePos, QPoint(0, 0));

    EXPECT_TRUE(view.toggleFilledSurface());
    EXPECT_EQ(view.polygonMode, 2);
    EXPECT_TRUE(view.toggleFilledSurface());
    EXPECT_EQ(view.polygonMode, 1);
    view.polygonMode = 7;
    EXPECT_FALSE(view.toggleFilledSurface());
    EXPECT_EQ(view.polygonMode, 7);

    // Opacity: blending follows it; a repaint only when a surface exists and
    // blending changes.
    view.opacity = 1.0f;
    EXPECT_FALSE(view.setOpacityPercent(50)); // no surface yet
    EXPECT_EQ(view.blendingMode, 1);
    view.surfaceList = 1;
    view.opacity = 1.0f;
    EXPECT_TRUE(view.setOpacityPercent(50));
    EXPECT_FALSE(view.setOpacityPercent(40));
    EXPECT_TRUE(view.setOpacityPercent(100));
    EXPECT_EQ(view.blendingMode, 2);
    EXPECT_FALSE(view.setOpacityPercent(120));
    // Far beyond the int range as an opacity: compared, never converted.
    EXPECT_FALSE(view.setOpacityPercent(1000000000));
    EXPECT_TRUE(view.setOpacityPercent(100));
}

TEST(SurfaceView, ProjectionBoxes)
{
    const SurfaceProjection wide = crystalSurfaceProjection(200, 100, 1.0, 10.0f);
    EXPECT_DOUBLE_EQ(wide.right, 15.0);
    EXPECT_DOUBLE_EQ(wide.top, 7.5);
    EXPECT_DOUBLE_EQ(wide.farZ, 25.0);
    const SurfaceProjection tall = imageSurfaceProjection(100, 200, 2.0);
    EXPECT_EQ(tall.viewportWidth, 200);
    EXPECT_DOUBLE_EQ(tall.right, 1.5);
    EXPECT_DOUBLE_EQ(tall.top, 3.0);
    const SurfaceProjection collapsed = imageSurfaceProjection(0, 0, 1.0);
    EXPECT_EQ(collapsed.viewportWidth, 1);
    EXPECT_EQ(collapsed.viewportHeight, 1);
    EXPECT_TRUE(std::isfinite(collapsed.top));
}

// --- the widgets, without showing them (no OpenGL context) ---------------------------------------

TEST(SurfaceWidgets, ConstructionSettersAndReadouts)
{
    ReadoutWindow w;
    auto volume = imageVolume(64, 32, 16);
    TCrystal crystal;
    crystal.a = 5.0;
    crystal.b = 6.0;
    crystal.c = 7.0;
    TCrystal3DSurfaceWidget widget(&crystal, volume.get(), &w.window);

    // Range, 50 % threshold and a 16-cell grid from the start.
    const float top = 32.0f * 32 + 16.0f * 16 + 8.0f * 8;
    EXPECT_FLOAT_EQ(readout(w.minValue), 0.0f);
    EXPECT_FLOAT_EQ(readout(w.maxValue), top);
    EXPECT_FLOAT_EQ(readout(w.isoValue), top / 2);
    EXPECT_EQ(widget.view.isoPercent, 50);
    EXPECT_EQ(widget.view.gridCells, 16);
    EXPECT_FLOAT_EQ(widget.sceneExtent, 17.0f);
    EXPECT_FLOAT_EQ(widget.view.opacity, 0.75f);

    // The field follows the threshold before any surface exists too: it
    // shows the level the next build uses.
    widget.setIsoSurfacePercent(30);
    EXPECT_EQ(widget.view.isoPercent, 30);
    EXPECT_FLOAT_EQ(readout(w.isoValue), top * 0.3f);
    // Without an OpenGL context nothing is built.
    widget.buildSurface();
    EXPECT_EQ(widget.view.surfaceList, -1);

    widget.addToAtomScale(-1.0f);
    EXPECT_FLOAT_EQ(widget.atomScale, 0.01f);
    widget.rotateAboutAxis(3, 90.0f);
    widget.rotateAboutAxis(0, 10.0f);
    EXPECT_FLOAT_EQ(widget.axisAngle, 100.0f);
    EXPECT_EQ(std::vector<float>(widget.rotationAxis, widget.rotationAxis + 3), (std::vector<float>{1, 0, 0}));
    widget.rotateAboutAxis(7, 0.0f);
    EXPECT_EQ(std::vector<float>(widget.rotationAxis, widget.rotationAxis + 3), (std::vector<float>{0, 0, 0}));
    widget.toggleFilledSurface();
    EXPECT_EQ(widget.view.polygonMode, 2);
    widget.toggleTransparancy();
    EXPECT_EQ(widget.view.blendingMode, 2);

    // A widget without a volume: an empty range, no crash.
    TImage3DSurfaceWidget none(nullptr, &w.window);
    SurfaceRecorder out;
    none.view.buildInto(out);
    EXPECT_EQ(out.triangleCount(), 0u);
}

TEST(SurfaceWidgets, ComplexDisplayModesSwitchTheRange)
{
    ReadoutWindow w;
    auto volume = imageVolume(2, 2, 2, true); // moduli k sqrt(2), k = 1 .. 8
    TImage3DSurfaceWidget widget(volume.get(), &w.window);
    const float lo = std::sqrt(2.0f), hi = 8 * std::sqrt(2.0f);
    EXPECT_NEAR(readout(w.minValue), lo, 1e-5f);
    EXPECT_NEAR(readout(w.maxValue), hi, 1e-4f);
    EXPECT_EQ(widget.view.opacity, 1.0f);

    widget.setIsoSurfacePercent(25);
    struct Case {
        int mode;
        float min, max;
    };
    const Case cases[] = {{2, lo * lo, hi * hi}, {3, 1.0f, 8.0f}, {4, -8.0f, -1.0f}, {9, -8.0f, -1.0f}, {0, lo, hi}};
    for (const Case& c : cases) {
        widget.setComplexDisplayMode(c.mode);
        EXPECT_EQ(widget.view.complexDisplayMode, c.mode);
        EXPECT_NEAR(readout(w.minValue), c.min, 1e-4f * std::fabs(c.max)) << c.mode;
        EXPECT_NEAR(readout(w.maxValue), c.max, 1e-4f * std::fabs(c.max)) << c.mode;
        EXPECT_NEAR(readout(w.isoValue), c.min + (c.max - c.min) * 0.25f, 1e-4f * std::fabs(c.max)) << c.mode;
    }
    // Mode 2 samples the squared modulus 2 k^2 over the range 2 .. 128: at
    // 25 % the voxels with k <= 4 are inside.
    widget.setComplexDisplayMode(2);
    const VolumeIsoSampler field = widget.view.sampler();
    EXPECT_LE(field.sample(0.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_GT(field.sample(0.99f, 0.99f, 0.99f), 1.0f);
}

// --- the widgets on screen ----------------------------------------------------------------------

namespace {

// Shows the widget at 200 x 200, builds a surface and reads the frame back.
QImage buildAndGrab(TIsoSurfaceWidget& widget, ReadoutWindow& w)
{
    w.window.resize(200, 200);
    widget.resize(200, 200);
    w.window.show();
    if (!QTest::qWaitForWindowExposed(&w.window))
        return {};
    widget.buildSurface();
    return widget.grabFramebuffer();
}

} // namespace

TEST(SurfaceWidgetsGL, SphereSurfaceDrawnThresholdWrittenResizeSurvived)
{
    QString why;
    if (!openGLAvailable(&why))
        GTEST_SKIP() << why.toStdString();
    auto volume = imageVolume(32, 32, 32);
    const float top = 3 * 16.0f * 16;
    {
        ReadoutWindow w;
        TCrystal crystal; // one green boundary atom at the cell centre
        crystal.boundaryAtoms = new AtomSite[1];
        crystal.boundaryAtomCount = 1;
        crystal.boundaryAtoms[0].x = crystal.boundaryAtoms[0].y = crystal.boundaryAtoms[0].z = 0.0;
        crystal.boundaryAtoms[0].radius = 2.0;
        crystal.boundaryAtoms[0].color = ColorRGB{0.0f, 65535.0f, 0.0f};
        TCrystal3DSurfaceWidget widget(&crystal, volume.get(), &w.window);
        widget.setIsoSurfacePercent(20); // a sphere of radius 0.39 of the box
        widget.view.zoom = 0.5;
        const QImage frame = buildAndGrab(widget, w);
        ASSERT_FALSE(frame.isNull());
        ASSERT_NE(widget.view.surfaceList, -1);
        const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
        const QRgb corner = frame.pixel(3, 3);
        EXPECT_GT(qRed(centre), 30);
        EXPECT_GT(qRed(centre), qGreen(centre) + 20);
        EXPECT_EQ(corner & 0xFFFFFF, 0u);
        // The atoms alone.
        widget.setShowCrystal(true);
        widget.setShowSurface(false);
        const QRgb atom = widget.grabFramebuffer().pixel(frame.width() / 2, frame.height() / 2);
        EXPECT_GT(qGreen(atom), qRed(atom) + 40);
        // After a build every threshold change writes the value field.
        widget.setIsoSurfacePercent(40);
        EXPECT_FLOAT_EQ(readout(w.isoValue), top * 0.4f);
        widget.resize(0, 0);
        widget.grabFramebuffer();
    }
    {
        ReadoutWindow w;
        TImage3DSurfaceWidget widget(volume.get(), &w.window);
        widget.setIsoSurfacePercent(20);
        widget.setBackgroundColor(QColor(0, 0, 255));
        const QImage frame = buildAndGrab(widget, w);
        ASSERT_FALSE(frame.isNull());
        const QRgb centre = frame.pixel(frame.width() / 2, frame.height() / 2);
        const QRgb corner = frame.pixel(3, 3);
        EXPECT_GT(qRed(centre), 20); // grey surface, lit from behind: dim but grey
        EXPECT_NEAR(qRed(centre), qGreen(centre), 8);
        EXPECT_NEAR(qRed(centre), qBlue(centre), 8);
        EXPECT_EQ(corner & 0xFFFFFF, 0x0000FFu);
        widget.setIsoSurfacePercent(40);
        EXPECT_FLOAT_EQ(readout(w.isoValue), top * 0.4f);
        widget.resize(0, 0);
        widget.grabFramebuffer();
    }
}
