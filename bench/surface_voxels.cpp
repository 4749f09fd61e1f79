// Crystal surface voxels (0.25 angstrom grid) of the default nanotube and of
// the N = 5 cube-octahedral particle, against a plain pass writing the same
// voxel array in the same run:
//  - BM_SurfaceVoxels/<crystal>: the program's walk (each atom over its own
//    box of voxels);
//  - BM_SurfaceVoxelsPlain/<crystal>: every voxel testing every atom until
//    set (the plain rule; slow, timed once);
//  - BM_PlainPass/<crystal>: zeroing and summing the voxel array.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/nano/nanotube_parameters.h"
#include "model/nano/particle_parameters.h"
#include "model/nano/surface.h"
#include "resources_init.h"

namespace {

struct Case {
    std::vector<SurfaceAtom> atoms;
    SurfaceGrid grid;
    std::size_t voxels = 0;
};

const Case& crystalCase(int which)
{
    static Case cases[2];
    static bool made[2] = {false, false};
    if (!made[which]) {
        initQuarvexResources();
        loadCovalentRadii();
        std::unique_ptr<TCrystal> crystal(which == 0
                                              ? buildNanotubeCrystal(gNanotubeParameters)
                                              : buildCubeOctahedralCrystal(ParticleParameters{5, 26, 3.0f, false, false}));
        Case& c = cases[which];
        c.atoms = surfaceAtomsOf(*crystal);
        surfaceGridFor(c.atoms, c.grid);
        c.voxels = static_cast<std::size_t>(c.grid.n[0]) * c.grid.n[1] * c.grid.n[2];
        made[which] = true;
    }
    return cases[which];
}

void counters(benchmark::State& state, const Case& c)
{
    state.counters["atoms"] = static_cast<double>(c.atoms.size());
    state.counters["voxels"] = static_cast<double>(c.voxels);
}

using Voxeliser = void (*)(const std::vector<SurfaceAtom>&, const SurfaceGrid&, float*);

void voxelise(benchmark::State& state, Voxeliser voxeliser)
{
    const Case& c = crystalCase(static_cast<int>(state.range(0)));
    std::vector<float> voxels(c.voxels);
    for (auto _ : state) {
        std::memset(voxels.data(), 0, voxels.size() * sizeof(float));
        voxeliser(c.atoms, c.grid, voxels.data());
        benchmark::DoNotOptimize(voxels.data());
    }
    counters(state, c);
}

void BM_SurfaceVoxels(benchmark::State& state) { voxelise(state, voxeliseSurface); }
void BM_SurfaceVoxelsPlain(benchmark::State& state) { voxelise(state, voxeliseSurfacePlain); }

void BM_PlainPass(benchmark::State& state)
{
    const Case& c = crystalCase(static_cast<int>(state.range(0)));
    std::vector<float> voxels(c.voxels);
    for (auto _ : state) {
        std::memset(voxels.data(), 0, voxels.size() * sizeof(float));
        double sum = 0;
        for (float v : voxels)
            sum += v;
        benchmark::DoNotOptimize(sum);
    }
    counters(state, c);
}

} // namespace

// 0: the default nanotube, 1: the N = 5 cube-octahedral particle.
BENCHMARK(BM_SurfaceVoxels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SurfaceVoxelsPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
