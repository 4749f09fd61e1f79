// Rendering of 4096 x 4096 images into their 8-bit display pictures
// (TImage::renderQImage with recompute, no automatic logarithm) and the
// image statistics (TImage::computeStatistics):
//   real      float pixels, linear display;
//   real_log  the same pixels, logarithmic display;
//   complex   complex pixels shown as modulus;
// each on a rectangular grid (angle 90) and a sheared one (angle 60).
//
// Inputs: with QUARVEX_BENCH_DATA set (bench/peers.py does this) the pixels
// come from render_real.f32 (4096 x 4096 float32) and render_complex.c64
// (4096 x 4096 interleaved float32 pairs) in that folder; otherwise random.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/image/image.h"

namespace {

constexpr int kSide = 4096;

std::vector<float> inputOf(const char* file, std::size_t floats)
{
    std::vector<float> v(floats);
    if (const char* folder = std::getenv("QUARVEX_BENCH_DATA")) {
        const std::string path = std::string(folder) + "/" + file;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            const std::size_t got = std::fread(v.data(), sizeof(float), floats, f);
            std::fclose(f);
            if (got == floats)
                return v;
        }
        std::fprintf(stderr, "missing or short %s: using random values\n", path.c_str());
    }
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(0.0f, 1000.0f);
    for (float& x : v)
        x = dist(gen);
    return v;
}

enum class Kind { Real, RealLog, Complex };

std::unique_ptr<TImage> imageOf(Kind kind, float angle)
{
    const bool complex = kind == Kind::Complex;
    const std::size_t n = std::size_t(kSide) * kSide * (complex ? 2 : 1);
    const std::vector<float> v = inputOf(complex ? "render_complex.c64" : "render_real.f32", n);
    auto image = std::make_unique<TImage>(kSide, kSide, v.data(), angle,
                                          complex ? kPixelComplexFloat : kPixelFloat);
    image->isLogScaled = kind == Kind::RealLog;
    return image;
}

void render(benchmark::State& state, Kind kind, float angle)
{
    auto image = imageOf(kind, angle);
    for (auto _ : state) {
        image->renderQImage(true, false);
        benchmark::DoNotOptimize(image->displayImage->constBits());
    }
}

void statistics(benchmark::State& state, Kind kind)
{
    auto image = imageOf(kind, 90.0f);
    for (auto _ : state) {
        image->computeStatistics();
        benchmark::DoNotOptimize(image->standardDeviation);
    }
}

template <typename F>
void add(const std::string& name, F f)
{
    benchmark::RegisterBenchmark(name.c_str(), f)->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    const std::pair<const char*, Kind> kinds[] = {{"real", Kind::Real}, {"real_log", Kind::RealLog},
                                                  {"complex", Kind::Complex}};
    for (auto [name, kind] : kinds) {
        for (int angle : {90, 60})
            add(std::string("render/") + name + "/" + std::to_string(angle),
                [kind = kind, angle](benchmark::State& s) { render(s, kind, float(angle)); });
        if (kind != Kind::RealLog)
            add(std::string("statistics/") + name, [kind = kind](benchmark::State& s) { statistics(s, kind); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
