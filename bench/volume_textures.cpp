// Texture rebuilds of the image volume display, the work every level or
// complex-mode change asks for while the user drags a slider:
//
//  - BM_RebuildHighReal: the high texture (256^3, step 1) of a real 256^3
//    volume rebuilt completely, levels at 0 % and 100 %;
//  - BM_RebuildHighComplexModulus: the same for a complex 256^3 volume in
//    modulus mode;
//  - BM_SumReal, BM_SumComplex: one plain pass summing the same floats (the
//    floor any walk over the voxels pays), in the same run.
//
// The volumes come from the raw float32 files named by QUARVEX_BENCH_VOLUME
// (nx ny nz floats, x fastest) and QUARVEX_BENCH_COMPLEX_VOLUME (interleaved
// real, imaginary), which tools/volume_texture_peers.py writes before timing
// its peer on the same data; without them (or for files of another size)
// the volumes are made here.

#include <benchmark/benchmark.h>

#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "model/gl3d/volume_textures.h"
#include "model/image/array3d.h"

namespace {

constexpr int kSize = 256;

std::unique_ptr<TArray3D> makeVolume(bool complex)
{
    auto volume = std::make_unique<TArray3D>(kSize, kSize, kSize, complex ? 2 : 1, nullptr);
    float* v = volume->data;
    for (int k = 0; k < kSize; ++k)
        for (int j = 0; j < kSize; ++j)
            for (int i = 0; i < kSize; ++i) {
                const double x = i / 255.0 - 0.5, y = j / 255.0 - 0.5, z = k / 255.0 - 0.5;
                const double r2 = x * x + y * y + z * z;
                if (complex) {
                    *v++ = static_cast<float>(std::cos(20 * r2) * std::exp(-r2));
                    *v++ = static_cast<float>(std::sin(20 * r2) * std::exp(-r2));
                } else {
                    *v++ = static_cast<float>(std::exp(-4 * r2) + 0.05 * std::sin(40 * x));
                }
            }
    return volume;
}

std::unique_ptr<TArray3D> loadVolume(const char* variable, bool complex)
{
    const char* path = std::getenv(variable);
    if (path && *path) {
        QFile file(QString::fromLocal8Bit(path));
        const qint64 expected = static_cast<qint64>(kSize) * kSize * kSize * sizeof(float) * (complex ? 2 : 1);
        if (file.open(QIODevice::ReadOnly) && file.size() == expected) {
            auto volume = std::make_unique<TArray3D>(kSize, kSize, kSize, complex ? 2 : 1, nullptr);
            if (file.read(reinterpret_cast<char*>(volume->data), expected) == expected)
                return volume;
        }
        std::fprintf(stderr, "%s is not a %d^3 %s float32 volume; making the volume instead\n", path, kSize,
                     complex ? "complex" : "real");
    }
    return makeVolume(complex);
}

const TArray3D& realVolume()
{
    static const std::unique_ptr<TArray3D> v = loadVolume("QUARVEX_BENCH_VOLUME", false);
    return *v;
}

const TArray3D& complexVolume()
{
    static const std::unique_ptr<TArray3D> v = loadVolume("QUARVEX_BENCH_COMPLEX_VOLUME", true);
    return *v;
}

void rebuildHigh(benchmark::State& state, const TArray3D& volume)
{
    // The engine's own start builds only the low texture; the timed part is
    // the full rebuild of the high one.
    VolumeTextureEngine engine(&volume);
    const TextureSize size = engine.levelSize(TextureLevel::High);
    for (auto _ : state) {
        engine.buildTexture(TextureLevel::High, 0, size.depth);
        benchmark::DoNotOptimize(engine.texture(TextureLevel::High).data());
        benchmark::ClobberMemory();
    }
    state.counters["voxels"] = static_cast<double>(size.voxelCount());
}

void sumFloats(benchmark::State& state, const TArray3D& volume)
{
    const float* v = volume.data;
    const std::size_t n = volume.floatCount();
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i)
            sum += v[i];
        benchmark::DoNotOptimize(sum);
    }
}

void BM_RebuildHighReal(benchmark::State& state) { rebuildHigh(state, realVolume()); }
void BM_RebuildHighComplexModulus(benchmark::State& state) { rebuildHigh(state, complexVolume()); }
void BM_SumReal(benchmark::State& state) { sumFloats(state, realVolume()); }
void BM_SumComplex(benchmark::State& state) { sumFloats(state, complexVolume()); }

} // namespace

BENCHMARK(BM_RebuildHighReal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumReal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildHighComplexModulus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SumComplex)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
