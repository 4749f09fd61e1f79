// Slab builds of copper (fcc, a = 3.615 A) as a cross-section makes them:
// along [001] with a fixed depth of 47 A and W = H = 50, 160 and 500 A
// (about 10^4, 10^5 and 10^6 atoms), and the 10^5 slab along [112]. Each
// iteration is one buildSlab with the depth sort, the layers and the
// projection. Counters: atoms, time per atom and the peak memory of the
// case (the process's peak resident size, reset before the case). The
// randomizer is timed on the 10^5 slab (0.2 A moves, atoms kept 2.0 A
// apart), and on the 10^4 slab beside the all-pairs search. new_section
// times a whole new section (crystal copy, fresh arrays, build). bench/peers.py runs the same slabs with python3-ase.

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/numeric.h"
#include "model/crosssection/cross_section.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/randomize_settings.h"
#include "copper_bench_support.h"

namespace {

CrossSectionParameters slabParameters(int h, int k, int l, float size)
{
    CrossSectionParameters p;
    p.zoneAxisH = h;
    p.zoneAxisK = k;
    p.zoneAxisL = l;
    p.width = p.height = size;
    p.useFixedDepth = true;
    p.depth = 47.0f;
    return p;
}

void buildSlab(benchmark::State& state, int h, int k, int l)
{
    const float size = static_cast<float>(state.range(0));
    resetPeakMemory();
    TCrossSection section(&copper(), slabParameters(h, k, l, size));
    const Vector4 zone(h, k, l, 0.0);
    for (auto _ : state) {
        section.layersRequested = true;
        section.buildSlab(zone, size, size);
        benchmark::DoNotOptimize(section.displayAtoms);
    }
    const double atoms = section.displayCount;
    state.counters["atoms"] = atoms;
    state.counters["ns_per_atom"] =
        benchmark::Counter(atoms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peakMemoryMB();
}

void BM_Slab001(benchmark::State& state)
{
    buildSlab(state, 0, 0, 1);
}
BENCHMARK(BM_Slab001)->Name("slab_build/001")->Arg(50)->Arg(160)->Arg(500)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A new section each time: the crystal copied, the arrays allocated and
// paged in, the slab built (what opening a cross-section window costs).
void BM_NewSection(benchmark::State& state)
{
    const float size = static_cast<float>(state.range(0));
    resetPeakMemory();
    int atoms = 0;
    for (auto _ : state) {
        TCrossSection section(&copper(), slabParameters(0, 0, 1, size));
        atoms = section.displayCount;
    }
    state.counters["atoms"] = atoms;
    state.counters["ns_per_atom"] =
        benchmark::Counter(atoms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_NewSection)->Name("new_section/001")->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Slab112(benchmark::State& state)
{
    buildSlab(state, 1, 1, 2);
}
BENCHMARK(BM_Slab112)->Name("slab_build/112")->Arg(160)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: slab size, and 1 for the grid or 0 for the all-pairs search.
void BM_Randomize(benchmark::State& state)
{
    const float size = static_cast<float>(state.range(0));
    TCrossSection section(&copper(), slabParameters(0, 0, 1, size));
    RandomizeSettings settings;
    settings.maxDisplacementAmplitude = 0.2f;
    settings.commonDistance = 2.0f;
    settings.maxAttempts = 10;
    std::vector<char> all(size_t(section.displayCount), 1);
    const auto search = state.range(1) ? ConflictSearch::kGrid : ConflictSearch::kAllPairs;
    for (auto _ : state) {
        state.PauseTiming();
        section.buildSlab(Vector4(0, 0, 1, 0), size, size);
        setRandomSeed(-5);
        state.ResumeTiming();
        benchmark::DoNotOptimize(section.randomizeRecords(settings, all, search));
    }
    state.counters["atoms"] = section.displayCount;
}
BENCHMARK(BM_Randomize)
    ->Name("randomize")
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({160, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
