// The level-set viewer's list builds without OpenGL: each of the eight
// level sets polygonised by marching cubes and by marching tetrahedra into
// the recording sink, at grid sizes 50 and 100 (the viewer uses 100), with
// the triangle count as a counter. Beside them, a plain pass that samples
// the field once at every grid point, the floor of any build.
//
// The user waits for both lists of a level set on its first selection; that
// should stay under 3 s at N = 100 for every level set.

#include <benchmark/benchmark.h>

#include "model/gl3d/level_set_fields.h"

namespace {

void polygonise(benchmark::State& state, IsoCellMethod method)
{
    const int type = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    std::size_t triangles = 0;
    for (auto _ : state) {
        SurfaceRecorder recorder;
        polygoniseLevelSet(type, method, n, recorder);
        triangles = recorder.triangleCount();
        benchmark::DoNotOptimize(recorder.vertices.size());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Cubes(benchmark::State& state)
{
    polygonise(state, IsoCellMethod::Cubes);
}

void BM_Tetrahedra(benchmark::State& state)
{
    polygonise(state, IsoCellMethod::Tetrahedra);
}

// Every grid point's field value once, summed.
void BM_PlainSampling(benchmark::State& state)
{
    const LevelSetDefinition* definition = levelSetDefinition(static_cast<int>(state.range(0)));
    const IsoGrid grid = levelSetGrid(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i <= grid.cells[0]; ++i)
            for (int j = 0; j <= grid.cells[1]; ++j)
                for (int k = 0; k <= grid.cells[2]; ++k)
                    sum += definition->field(grid.coordinate(0, i), grid.coordinate(1, j), grid.coordinate(2, k));
        benchmark::DoNotOptimize(sum);
    }
}

void levelSetArguments(benchmark::internal::Benchmark* b)
{
    for (int n : {50, 100})
        for (int type = 1; type <= kLevelSetCount; ++type)
            b->Args({type, n});
    b->ArgNames({"type", "N"});
    b->Unit(benchmark::kMillisecond);
    b->MinTime(0.2);
}

} // namespace

BENCHMARK(BM_Cubes)->Apply(levelSetArguments);
BENCHMARK(BM_Tetrahedra)->Apply(levelSetArguments);
BENCHMARK(BM_PlainSampling)->Apply(levelSetArguments);

BENCHMARK_MAIN();
