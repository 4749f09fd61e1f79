// Fourier transforms of the pixel store beside FFTW used directly, in the
// same binary:
//   store         TArray2D::forwardFFT of a complex store: the program's
//                 kept ESTIMATE plans, rows as one plan_many and columns in
//                 blocks of eight through a small buffer, on the thread pool;
//   raw_estimate  FFTW's own 2-D complex plan made with FFTW_ESTIMATE on an
//                 fftwf_malloc buffer, made and destroyed every call; its
//                 column passes walk the full row stride, so for power-of-
//                 two sizes the store runs several times faster than it
//                 (bench/peers.py prints the measured ratio; it is not an
//                 anchor the store should match);
//   measured_plan one FFTW_MEASURE complex 2-D plan made before the loop and
//                 reused, single-threaded: the anchor for complex data.
// Real images (power spectra, image FFTs) take the real-input path:
//   real_store/W/threads     forwardFFT of a real store (rows by real-input
//                            plans, half the columns, the rest by symmetry),
//                            on 1, 2 and all cores of the pool;
//   power_spectrum/W/threads toPowerSpectrum of a real store, as the Power
//                            Spectrum command computes it: the same values
//                            as forwardFFT, centring and modulus squared,
//                            written from the half spectrum;
//   real_measured/W/threads  FFTW's 2-D real-input plan (r2c) made with
//                            FFTW_MEASURE before the loop and reused: the
//                            anchor. With more than one thread its loops run
//                            on the same pool as ours (FFTW threads with the
//                            program's callback), so both sides use the same
//                            workers. It writes only the half spectrum, into
//                            the same buffer every time;
//   real_measured_full/W/threads  the same plan followed by what the store
//                            hands out: the full complex array in a fresh
//                            store buffer, the other half from the symmetry
//                            (one thread for that part).
// Measured on 8 cores at a load of about 1.2 (bench/peers.py fft, ratios
// ours/other): the complex store (on all cores) took 0.02x raw_estimate at
// 1024^2, 2048^2 and 4096^2 alike, and 0.36x, 0.17x and 0.23x the measured
// complex plan (single-threaded). The real store on one thread
// took 2.0x (2048^2) and 1.0-1.2x (4096^2, medians of 5) the real-input
// plan, and 0.94-1.15x that plan with the full array written at 2048^2; on
// all 8 cores, 0.7x (2048^2) and 0.3-0.37x (4096^2) the plan on one thread.
// At 2048^2 the plan works in cache and writes half the bytes into a buffer
// it reuses; the store writes the second half too, into fresh memory that
// has to be faulted in, and that keeps one thread above it.
// Also the normalised real inverse of 4096 x 4096, and centreOrigin plus
// wrapOrigin of 4096 x 4096 complex pixels beside a memcpy of the same bytes.
//
// Inputs: with QUARVEX_BENCH_DATA set (bench/peers.py does this) each size
// reads fft_<width>x<height>.c64 from that folder, interleaved (re, im)
// float32 pairs, row-major (the real benchmarks use the real parts);
// otherwise it uses random values.

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/image/array2d.h"
#include "pool_threads.h"

namespace {

struct Size {
    int width, height;
};

const Size kSizes[] = {{1024, 1024}, {2048, 2048}, {4096, 4096}, {1023, 1024}, {65536, 1}};

std::vector<float> inputOf(Size s)
{
    const size_t n = size_t(s.width) * s.height * 2;
    std::vector<float> v(n);
    if (const char* folder = std::getenv("QUARVEX_BENCH_DATA")) {
        const std::string path = std::string(folder) + "/fft_" + std::to_string(s.width) + "x" +
                                 std::to_string(s.height) + ".c64";
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            const size_t got = std::fread(v.data(), sizeof(float), n, f);
            std::fclose(f);
            if (got == n)
                return v;
        }
        std::fprintf(stderr, "missing or short %s: using random values\n", path.c_str());
    }
    std::mt19937 gen(42);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (float& x : v)
        x = dist(gen);
    return v;
}

fftwf_plan planFor(Size s, fftwf_complex* c, unsigned flags)
{
    return s.height == 1 ? fftwf_plan_dft_1d(s.width, c, c, FFTW_FORWARD, flags)
                         : fftwf_plan_dft_2d(s.height, s.width, c, c, FFTW_FORWARD, flags);
}

void storeForward(benchmark::State& state, Size s)
{
    const std::vector<float> input = inputOf(s);
    TArray2D store(s.width, s.height, 2, input.data());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(store.data, input.data(), input.size() * sizeof(float));
        state.ResumeTiming();
        store.forwardFFT();
        benchmark::DoNotOptimize(store.data);
    }
}

void rawEstimate(benchmark::State& state, Size s)
{
    const std::vector<float> input = inputOf(s);
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(input.size() * sizeof(float)));
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer, input.data(), input.size() * sizeof(float));
        state.ResumeTiming();
        fftwf_plan plan = planFor(s, buffer, FFTW_ESTIMATE);
        fftwf_execute_dft(plan, buffer, buffer);
        fftwf_destroy_plan(plan);
        benchmark::DoNotOptimize(buffer);
    }
    fftwf_free(buffer);
}

void measuredPlan(benchmark::State& state, Size s)
{
    const std::vector<float> input = inputOf(s);
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(input.size() * sizeof(float)));
    fftwf_plan plan = planFor(s, buffer, FFTW_MEASURE); // overwrites the buffer while measuring
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer, input.data(), input.size() * sizeof(float));
        state.ResumeTiming();
        fftwf_execute_dft(plan, buffer, buffer);
        benchmark::DoNotOptimize(buffer);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(buffer);
}

void inverseReal(benchmark::State& state, Size s)
{
    const std::vector<float> input = inputOf(s);
    std::unique_ptr<TArray2D> store;
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<TArray2D>(s.width, s.height, 2, input.data());
        state.ResumeTiming();
        store->inverseFFT(false, true);
        benchmark::DoNotOptimize(store->data);
    }
}

void centreWrap(benchmark::State& state, Size s)
{
    const std::vector<float> input = inputOf(s);
    TArray2D store(s.width, s.height, 2, input.data());
    for (auto _ : state) {
        store.isWrapped = 1;
        store.centreOrigin();
        store.wrapOrigin();
        benchmark::DoNotOptimize(store.data);
    }
}

void copyBytes(benchmark::State& state, Size s)
{
    const std::vector<float> input = inputOf(s);
    std::vector<float> target(input.size());
    for (auto _ : state) {
        std::memcpy(target.data(), input.data(), input.size() * sizeof(float));
        benchmark::DoNotOptimize(target.data());
    }
}

// The real parts of a size's input.
std::vector<float> realInputOf(Size s)
{
    const std::vector<float> complex = inputOf(s);
    std::vector<float> real(complex.size() / 2);
    for (std::size_t i = 0; i < real.size(); ++i)
        real[i] = complex[2 * i];
    return real;
}

void realStore(benchmark::State& state, Size s, bool spectrum)
{
    bench::usePoolThreads(state);
    const std::vector<float> input = realInputOf(s);
    std::unique_ptr<TArray2D> store;
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<TArray2D>(s.width, s.height, 1, input.data());
        state.ResumeTiming();
        if (spectrum)
            store->toPowerSpectrum();
        else
            store->forwardFFT();
        benchmark::DoNotOptimize(store->data);
    }
}

// FFTW's measured real-input plan; with `full`, followed by what the store
// hands out: the full width x height complex array in a fresh store buffer,
// the half the plan leaves out filled from the symmetry. That is the same
// work as forwardFFT of a real store, with FFTW's best plan for the
// transform itself.
void realMeasured(benchmark::State& state, Size s, bool full)
{
    const int threads = static_cast<int>(state.range(0));
    state.counters["threads"] = threads;
    // Threaded FFTW plans run their loops on the program's pool once a
    // store transform has set FFTW up: give it the same thread count.
    bench::usePoolThreads(state);
    {
        TArray2D warm(4, 4, 1, nullptr);
        warm.forwardFFT();
    }
    const int w = s.width, h = s.height, half = w / 2 + 1;
    const std::vector<float> input = realInputOf(s);
    auto* in = static_cast<float*>(fftwf_malloc(input.size() * sizeof(float)));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * h * half));
    fftwf_plan_with_nthreads(threads);
    fftwf_plan plan = fftwf_plan_dft_r2c_2d(h, w, in, out, FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(in, input.data(), input.size() * sizeof(float));
        state.ResumeTiming();
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        if (!full)
            continue;
        auto* array = reinterpret_cast<fftwf_complex*>(allocatePixelFloats(2 * std::size_t(w) * h));
        for (int y = 0; y < h; ++y) {
            fftwf_complex* row = array + std::size_t(y) * w;
            std::memcpy(row, out + std::size_t(y) * half, sizeof(fftwf_complex) * half);
            const fftwf_complex* mirror = out + std::size_t((h - y) % h) * half;
            for (int u = 1; u < w - half + 1; ++u) {
                row[w - u][0] = mirror[u][0];
                row[w - u][1] = -mirror[u][1];
            }
        }
        benchmark::DoNotOptimize(array);
        freePixelFloats(reinterpret_cast<float*>(array));
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

std::string nameOf(const char* what, Size s)
{
    return std::string("fft/") + what + "/" + std::to_string(s.width) + "x" + std::to_string(s.height);
}

template <typename F>
void add(const char* what, Size s, F f)
{
    benchmark::RegisterBenchmark(nameOf(what, s).c_str(), [=](benchmark::State& st) { f(st, s); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv)
{
    for (Size s : kSizes) {
        add("store", s, storeForward);
        add("raw_estimate", s, rawEstimate);
        add("measured_plan", s, measuredPlan);
    }
    for (Size s : {Size{2048, 2048}, Size{4096, 4096}}) {
        const std::string tag = "/" + std::to_string(s.width);
        auto addThreads = [&](const char* what, auto f) {
            benchmark::RegisterBenchmark((std::string("fft/") + what + tag).c_str(),
                                         [=](benchmark::State& st) { f(st, s); })
                ->Apply(bench::threadArgs)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        addThreads("real_store", [](benchmark::State& st, Size z) { realStore(st, z, false); });
        addThreads("power_spectrum", [](benchmark::State& st, Size z) { realStore(st, z, true); });
        addThreads("real_measured", [](benchmark::State& st, Size z) { realMeasured(st, z, false); });
        addThreads("real_measured_full", [](benchmark::State& st, Size z) { realMeasured(st, z, true); });
    }
    add("inverse_real", {4096, 4096}, inverseReal);
    add("centre_wrap", {4096, 4096}, centreWrap);
    add("memcpy", {4096, 4096}, copyBytes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
