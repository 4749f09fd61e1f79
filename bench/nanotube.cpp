// The nanotube builder's atoms and crystal (no window) for the largest tubes
// the dialog offers, against a plain pass that allocates and writes as many
// atom records in the same run:
//   (a) ten walls as the dialog stores them by default, (20 + 8k, 10 + 4k)
//       for k = 0 .. 9, two repeats: 15,990 atoms;
//   (b) the chiral tube (34, 33), one repeat: 13,470 atoms.
// Each should stay well under a second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/nano/nanotube_parameters.h"
#include "resources_init.h"

namespace {

NanotubeParameters setup(int which)
{
    initQuarvexResources();
    NanotubeParameters p;
    if (which == 0) {
        p.numberOfWalls = 10;
        for (int k = 0; k < 10; ++k) {
            p.nIncrement[k] = 8 * k;
            p.mIncrement[k] = 4 * k;
        }
    } else {
        p.n[0] = 34;
        p.m[0] = 33;
        p.repeats[0] = 1;
    }
    return p;
}

const char* label(int which)
{
    return which == 0 ? "ten default walls, L = 2" : "(34, 33), L = 1";
}

void buildOnce(const NanotubeParameters& p)
{
    std::unique_ptr<TCrystal> crystal(buildNanotubeCrystal(p));
    benchmark::DoNotOptimize(crystal.get());
}

// As many records, allocated at once and given an element, a type and a
// position on a cylinder, without any site test.
void plainPass(int count)
{
    std::unique_ptr<AtomSite[]> atoms(new AtomSite[count]);
    for (int i = 0; i < count; ++i) {
        AtomSite& atom = atoms[i];
        const float phi = 0.001f * static_cast<float>(i);
        atom.atomicNumber = 6;
        atom.symbol = gElementSymbols[5];
        atom.typeIndex = 1 + (i & 1);
        atom.x = 10.0f * std::cos(phi);
        atom.y = 10.0f * std::sin(phi);
        atom.z = 0.01 * i;
        atom.B = 0.5;
        atom.occupancy = 1.0;
    }
    benchmark::DoNotOptimize(atoms.get());
    benchmark::ClobberMemory();
}

void BM_NanotubeCrystal(benchmark::State& state)
{
    const NanotubeParameters p = setup(static_cast<int>(state.range(0)));
    for (auto _ : state)
        buildOnce(p);
    state.counters["atoms"] = static_cast<double>(countNanotubeAtoms(p));
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

void BM_PlainAtomRecords(benchmark::State& state)
{
    const NanotubeParameters p = setup(static_cast<int>(state.range(0)));
    const int count = static_cast<int>(countNanotubeAtoms(p));
    for (auto _ : state)
        plainPass(count);
    state.counters["atoms"] = count;
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

// Both alternately in every iteration, so that a busy machine slows both
// alike; "ratio" is the builder's time over the plain pass's.
void BM_NanotubeOverPlainPass(benchmark::State& state)
{
    const NanotubeParameters p = setup(static_cast<int>(state.range(0)));
    const int count = static_cast<int>(countNanotubeAtoms(p));
    double buildSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        plainPass(count);
        const auto t1 = std::chrono::steady_clock::now();
        buildOnce(p);
        const auto t2 = std::chrono::steady_clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        buildSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["plain_ms"] = 1e3 * plainSeconds / double(state.iterations());
    state.counters["build_ms"] = 1e3 * buildSeconds / double(state.iterations());
    state.counters["ratio"] = buildSeconds / plainSeconds;
    state.SetLabel(label(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_NanotubeCrystal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAtomRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NanotubeOverPlainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
