// The particle builders' atoms and crystal (outline included, no window),
// against a plain pass that allocates and writes as many atom records in
// the same run:
//   cube-octahedral and icosahedral, N = 10 (3,871 atoms) and N = 20 (28,741);
//   icosidodecahedral, N = 3 (2,215), 4 (9,139) and 5 (29,053).
// Each should stay well under a second.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/nano/icosahedral_particles.h"
#include "model/nano/particle_parameters.h"
#include "resources_init.h"

namespace {

enum Kind { kCubeOctahedral, kIcosahedral, kIcosidodecahedral };

TCrystal* build(Kind kind, const ParticleParameters& p)
{
    switch (kind) {
    case kCubeOctahedral: return buildCubeOctahedralCrystal(p);
    case kIcosahedral: return buildIcosahedralCrystal(p);
    default: return buildIcosidodecahedralCrystal(p);
    }
}

ParticleParameters setup(int n)
{
    initQuarvexResources();
    return ParticleParameters{n, 26, 2.5f, false, false};
}

int atomCount(Kind kind, int n)
{
    const double count = kind == kIcosidodecahedral ? icosidodecahedralAtomCount(n) : shellParticleAtomCount(n);
    return static_cast<int>(count);
}

void buildOnce(Kind kind, const ParticleParameters& p)
{
    std::unique_ptr<TCrystal> crystal(build(kind, p));
    benchmark::DoNotOptimize(crystal.get());
}

// As many records, allocated at once and given an element, a label and a
// position, without any growth.
void plainPass(int count)
{
    std::unique_ptr<AtomSite[]> atoms(new AtomSite[count]);
    for (int i = 0; i < count; ++i) {
        AtomSite& atom = atoms[i];
        atom.atomicNumber = 26;
        atom.symbol = gElementSymbols[25];
        atom.setLabelSuffix("1");
        atom.x = 0.01 * i;
        atom.y = std::sin(0.001 * i);
        atom.z = std::cos(0.001 * i);
        atom.B = 0.5;
        atom.occupancy = 1.0;
    }
    benchmark::DoNotOptimize(atoms.get());
    benchmark::ClobberMemory();
}

void label(benchmark::State& state, Kind kind, int n)
{
    static const char* names[] = {"cube-octahedral", "icosahedral", "icosidodecahedral"};
    state.SetLabel(std::string(names[kind]) + " N = " + std::to_string(n));
    state.counters["atoms"] = atomCount(kind, n);
}

void BM_ParticleCrystal(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const ParticleParameters p = setup(n);
    for (auto _ : state)
        buildOnce(kind, p);
    label(state, kind, n);
}

void BM_PlainAtomRecords(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    setup(n);
    const int count = atomCount(kind, n);
    for (auto _ : state)
        plainPass(count);
    label(state, kind, n);
}

// Both alternately in every iteration, so that a busy machine slows both
// alike; "ratio" is the builder's time over the plain pass's.
void BM_ParticleOverPlainPass(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const ParticleParameters p = setup(n);
    const int count = atomCount(kind, n);
    double buildSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        plainPass(count);
        const auto t1 = std::chrono::steady_clock::now();
        buildOnce(kind, p);
        const auto t2 = std::chrono::steady_clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        buildSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["plain_ms"] = 1e3 * plainSeconds / double(state.iterations());
    state.counters["build_ms"] = 1e3 * buildSeconds / double(state.iterations());
    state.counters["ratio"] = buildSeconds / plainSeconds;
    label(state, kind, n);
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int n : {10, 20}) {
        b->Args({kCubeOctahedral, n});
        b->Args({kIcosahedral, n});
    }
    for (int n : {3, 4, 5})
        b->Args({kIcosidodecahedral, n});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ParticleCrystal)->Apply(cases);
BENCHMARK(BM_PlainAtomRecords)->Apply(cases);
BENCHMARK(BM_ParticleOverPlainPass)->Apply(cases);

BENCHMARK_MAIN();
