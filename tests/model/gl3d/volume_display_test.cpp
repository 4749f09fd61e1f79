// The volume display's engine: texture levels and the idle build, the index
// rule against its plain formula, levels and complex modes, the look-up map
// and colour tables, slice indices, and volumes too small for some levels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "model/gl3d/iso_surface_view.h"
#include "model/gl3d/volume_textures.h"
#include "model/image/array3d.h"

namespace {

// A real volume with voxel value f(x, y, z).
template <typename F>
std::unique_ptr<TArray3D> realVolume(int nx, int ny, int nz, F f)
{
    auto volume = std::make_unique<TArray3D>(nx, ny, nz, 1, nullptr);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *volume->voxelAt(x, y, z) = f(x, y, z);
    return volume;
}

// The index rule written plainly, as the reference.
int plainIndex(float v, double black, double white)
{
    if (white == black || std::isnan(v))
        return 0;
    const double q = (static_cast<double>(v) - black) * 256 / (white - black);
    if (q >= 255)
        return 255;
    return q <= 0 ? 0 : static_cast<int>(q);
}

TEST(VolumeTextures, LevelsAndTheIdleBuild)
{
    auto volume = realVolume(100, 100, 100, [](int x, int y, int z) { return float(x + y + z); });
    VolumeTextureEngine engine(volume.get());
    const int sizes[3] = {24, 48, 100}, steps[3] = {4, 2, 1};
    for (int l = 0; l < 3; ++l) {
        const TextureSize size = engine.levelSize(static_cast<TextureLevel>(l));
        EXPECT_EQ(size.width, sizes[l]);
        EXPECT_EQ(size.height, sizes[l]);
        EXPECT_EQ(size.depth, sizes[l]);
        EXPECT_EQ(textureStep(100, size.width), steps[l]);
    }
    // The low texture samples every 4th voxel.
    ASSERT_TRUE(engine.hasShownLevel());
    EXPECT_EQ(engine.shownLevel(), TextureLevel::Low);
    const double range = 297.0;
    EXPECT_EQ(engine.texture(TextureLevel::Low)[23 + 24 * (1 + 24 * 2)],
              plainIndex(4.0f * (23 + 1 + 2), 0, range));

    // Medium: two slices per tick, ready at tick 25; high: one slice per
    // tick, ready 101 ticks later, when the build finishes.
    int tick = 0, mediumTick = 0, highTick = 0;
    while (tick < 500) {
        const VolumeTextureEngine::IdleStep step = engine.idleStep();
        ++tick;
        if (step.levelBecameReady && step.level == TextureLevel::Medium) {
            mediumTick = tick;
            EXPECT_EQ(engine.readyLabel(step.level), QStringLiteral("Medium (48x48x48)"));
        }
        if (step.levelBecameReady && step.level == TextureLevel::High) {
            highTick = tick;
            EXPECT_EQ(engine.readyLabel(step.level), QStringLiteral("High (100x100x100)"));
        }
        if (step.finished)
            break;
    }
    EXPECT_EQ(mediumTick, 25);
    EXPECT_EQ(highTick, 25 + 101);
    EXPECT_EQ(tick, highTick);
    EXPECT_EQ(engine.texture(TextureLevel::High)[99 + 100 * (99 + 100 * 99)], 255);

    // Slider values count volume voxels: 96..99 all give index 23 of the
    // 24-wide low texture (24 would lie past its end); high is one to one.
    for (int v : {96, 97, 98, 99})
        EXPECT_EQ(engine.adjustSlice(VolumeAxis::X, v), 23);
    EXPECT_EQ(engine.adjustSlice(VolumeAxis::Z, 50), 12);
    ASSERT_TRUE(engine.showLevel(TextureLevel::High));
    EXPECT_EQ(engine.adjustSlice(VolumeAxis::Y, 99), 99);
}

TEST(VolumeTextures, SmallVolumesSkipTheLevelsTheyCannotFill)
{
    struct Case {
        int nx, ny, nz;
        bool shown;
        TextureLevel first; // the level the display starts with
    };
    const Case cases[] = {
        {12, 8, 3, false, TextureLevel::Low},  // every level has an empty axis
        {12, 8, 5, true, TextureLevel::High},  // only the high level: 12 x 8 x 4
        {20, 16, 16, true, TextureLevel::Low}, // low 4 x 4 x 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << "x" << c.nz);
        auto volume = realVolume(c.nx, c.ny, c.nz, [](int x, int, int) { return float(x); });
        VolumeTextureEngine engine(volume.get());
        EXPECT_EQ(engine.hasShownLevel(), c.shown);
        if (c.shown) {
            EXPECT_EQ(engine.shownLevel(), c.first);
            const int width = engine.levelSize(c.first).width;
            const float last = float((width - 1) * textureStep(c.nx, width));
            EXPECT_EQ(engine.texture(c.first)[width - 1], plainIndex(last, 0, c.nx - 1));
        }
        int ticks = 0;
        while (!engine.idleStep().finished && ticks < 1000)
            ++ticks;
        EXPECT_LT(ticks, 1000);
        for (int l = 0; l < 3; ++l) {
            const auto level = static_cast<TextureLevel>(l);
            if (engine.levelSize(level).isEmpty()) {
                EXPECT_FALSE(engine.isLevelReady(level));
                EXPECT_FALSE(engine.showLevel(level));
            }
        }
        // Slices stay inside whatever is shown.
        const int x = engine.adjustSlice(VolumeAxis::X, c.nx - 1);
        if (c.shown) {
            EXPECT_LT(x, engine.shownSize().width);
        }
    }
}

TEST(VolumeTextures, IndexRuleMatchesThePlainFormula)
{
    // Values on and next to every level boundary (where a faster evaluation
    // could truncate differently), plus NaN, infinities and extremes.
    struct Case {
        double black, white;
    };
    const Case cases[] = {{0.0, 1.0}, {-3.7, 12.9}, {1.0 / 3.0, 0.7}, {5000.0, 5000.001}, {2.0, 2.0},
                          {-1e30, 1e30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "black " << c.black << " white " << c.white);
        std::vector<float> values;
        for (int k = -2; k <= 258; ++k) {
            const float v = static_cast<float>(c.black + (c.white - c.black) * k / 256.0);
            values.push_back(v);
            values.push_back(std::nextafter(v, -INFINITY));
            values.push_back(std::nextafter(v, INFINITY));
        }
        for (float v : {std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY,
                        std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0.0f})
            values.push_back(v);
        const int n = static_cast<int>(values.size());
        TArray3D volume(n, 1, 1, 1, values.data());
        std::vector<std::uint8_t> texture(n, 77);
        fillTextureSlices(volume, 0, TextureSize{n, 1, 1}, c.black, c.white, 0, 1, texture.data());
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(texture[i], plainIndex(values[i], c.black, c.white)) << "value " << values[i];
    }

    // Complex voxels by the 0-based mode, sampled with the level's steps.
    std::vector<float> pairs;
    for (int i = 0; i < 64 * 8 * 8; ++i) {
        pairs.push_back(std::cos(0.1f * i) * (1 + i % 7));
        pairs.push_back(std::sin(0.1f * i) * (1 + i % 5));
    }
    TArray3D complex(64, 8, 8, 2, pairs.data());
    for (int mode = 0; mode < 5; ++mode) {
        const TextureSize size{32, 4, 4}; // steps 2, 2, 2
        std::vector<std::uint8_t> texture(size.voxelCount());
        fillTextureSlices(complex, mode, size, -2.0, 6.0, 0, size.depth, texture.data());
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 32; ++x) {
                    const float* v = complex.voxelAt(2 * x, 2 * y, 2 * z);
                    ASSERT_EQ(texture[x + 32 * (y + 4 * z)],
                              plainIndex(complexVoxelValue(v[0], v[1], mode), -2.0, 6.0))
                        << "mode " << mode << " voxel " << x << "," << y << "," << z;
                }
    }
}

TEST(VolumeTextures, LevelsAndComplexModes)
{
    auto volume = realVolume(32, 32, 32, [](int x, int, int) { return float(x); });
    VolumeTextureEngine engine(volume.get());
    EXPECT_DOUBLE_EQ(engine.valueMinimum(), 0.0);
    EXPECT_DOUBLE_EQ(engine.valueMaximum(), 31.0);
    EXPECT_TRUE(engine.setWhiteLevel(30));
    EXPECT_FALSE(engine.setBlackLevel(40)); // not below white: ignored
    EXPECT_EQ(engine.blackPercent(), 0);
    EXPECT_FALSE(engine.setWhiteLevel(0));
    EXPECT_TRUE(engine.setBlackLevel(10));
    EXPECT_DOUBLE_EQ(engine.blackValue(), 3.1);
    EXPECT_DOUBLE_EQ(engine.whiteValue(), 9.3);
    engine.rebuildShownLevel();
    const std::vector<std::uint8_t>& low = engine.texture(TextureLevel::Low); // 8 wide, step 4
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(low[x], plainIndex(4.0f * x, 3.1, 9.3)) << x;

    // A constant volume has no level range: every voxel is index 0.
    auto flat = realVolume(16, 16, 16, [](int, int, int) { return 2.5f; });
    VolumeTextureEngine constant(flat.get());
    for (std::uint8_t index : constant.texture(TextureLevel::Low))
        ASSERT_EQ(index, 0);

    // A complex volume: the range follows the mode at every rebuild.
    std::vector<float> pairs;
    for (int i = 0; i < 16 * 16 * 16; ++i) {
        const float phase = -3.0f + 6.0f * (i % 97) / 96.0f;
        const float modulus = 0.5f + (i % 11);
        pairs.push_back(modulus * std::cos(phase));
        pairs.push_back(modulus * std::sin(phase));
    }
    TArray3D complexArray(16, 16, 16, 2, pairs.data());
    VolumeTextureEngine complex(&complexArray);
    EXPECT_NEAR(complex.valueMinimum(), 0.5, 1e-6);
    EXPECT_NEAR(complex.valueMaximum(), 10.5, 1e-5);
    ASSERT_TRUE(complex.setComplexMode(1));
    EXPECT_FALSE(complex.setComplexMode(1));
    complex.rebuildShownLevel();
    EXPECT_NEAR(complex.valueMinimum(), -3.0, 1e-5);
    EXPECT_NEAR(complex.valueMaximum(), 3.0, 1e-5);
    ASSERT_TRUE(complex.setComplexMode(3));
    complex.rebuildShownLevel();
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 16 * 16 * 16; ++i) {
        lo = std::min<double>(lo, pairs[2 * i]);
        hi = std::max<double>(hi, pairs[2 * i]);
    }
    EXPECT_DOUBLE_EQ(complex.valueMinimum(), lo);
    EXPECT_DOUBLE_EQ(complex.valueMaximum(), hi);
    const float* v = complexArray.voxelAt(12, 8, 4); // low texture voxel (3, 2, 1)
    EXPECT_EQ(complex.texture(TextureLevel::Low)[3 + 4 * (2 + 4 * 1)], plainIndex(v[0], lo, hi));
}

TEST(VolumeTextures, LookupMapAndColourTablesLeaveTheTexturesAlone)
{
    auto volume = realVolume(16, 16, 16, [](int x, int, int) { return float(x); });
    VolumeTextureEngine engine(volume.get());
    const std::uint64_t builds = engine.textureBuildCount();
    struct Step {
        const char* name;
        void (*apply)(VolumeTextureEngine&);
        int (*expected)(int i); // map entry i
    };
    const Step steps[] = {
        {"start", [](VolumeTextureEngine& e) { e.buildLookupTable(); }, [](int i) { return i; }},
        {"slider 50", [](VolumeTextureEngine& e) { e.setContrastValue(50); }, [](int i) { return i; }},
        {"inverted", [](VolumeTextureEngine& e) { e.invertLUT(); }, [](int i) { return 255 - i; }},
        {"contrast moves, still inverted", [](VolumeTextureEngine& e) { e.setContrastValue(50); },
         [](int i) { return 255 - i; }},
        {"contrast slider 0", [](VolumeTextureEngine& e) { e.setContrastValue(0); }, [](int) { return 255; }},
        {"reset, then brightness", [](VolumeTextureEngine& e) { e.resetLUT(); e.setBrightnessValue(50); },
         [](int i) { return i; }},
        {"brightness 100", [](VolumeTextureEngine& e) { e.setBrightnessValue(100); },
         [](int i) { return std::min(255, 255 + i); }},
    };
    for (const Step& s : steps) {
        s.apply(engine);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(engine.lookupMap()[i], s.expected(i)) << s.name << ", entry " << i;
    }
    engine.resetLUT();
    engine.setBrightnessValue(50);

    // Transparent levels: only the two ends lose their alpha.
    for (bool transparent : {true, false}) {
        engine.setTransparentLevels(transparent);
        engine.applyDisplayRange();
        engine.updateColorTable(buildColorTable(ColorTableKind::Grey));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(qAlpha(engine.outputTable()[i]), transparent && (i == 0 || i == 255) ? 0 : 255) << i;
    }

    // The output takes its colours from the displayed (rotated) entries
    // through the map, its alpha from the input table.
    QList<QRgb> rotated = buildColorTable(ColorTableKind::Rainbow);
    std::rotate(rotated.begin(), rotated.begin() + 10, rotated.end());
    engine.setInputTable(ColorTableKind::Rainbow);
    engine.setTransparentLevels(true);
    engine.invertLUT();
    engine.applyDisplayRange();
    engine.updateColorTable(rotated);
    EXPECT_EQ(engine.outputTable()[0], qRgba(qRed(rotated[255]), qGreen(rotated[255]), qBlue(rotated[255]), 0));
    EXPECT_EQ(engine.outputTable()[100], rotated[155]);
    EXPECT_EQ(engine.textureBuildCount(), builds);
}

} // namespace
