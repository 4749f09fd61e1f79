// Iso-surface polygoniser on a 256^3 float volume,
// v = (i/255 - 1/2)^2 + (j/255 - 1/2)^2 + (k/255 - 1/2)^2:
//
//  - BM_MarchCubesVolume/threads: marching cubes over the 255^3 voxel cells
//    at iso 0.1369 with a trilinear sampler of the array (corners are voxel
//    values, normals by six samples), into the recording sink, with corners
//    and cut edges shared between cells, on 1, 2 and all cores of the
//    program's pool (slabs of layers, replayed in order into the sink);
//    BM_MarchCubesVolumePerCell runs the plain per-cell loop on the same
//    field for comparison;
//  - BM_SumVolume: one plain pass summing the volume (the floor any walk over
//    the array pays);
//  - BM_ImageSurfaceBuild/step: the image iso-surface view's build path
//    (whole-percent field, threshold 18 %) at sampling steps 4, 2 and 1.
//
// The volume comes from the raw float32 file named by QUARVEX_BENCH_VOLUME
// (x fastest), which tools/marching_cubes_peers.py writes before timing the
// peers on the same array; without it (or when the file has another size)
// the volume is made here.

#include <benchmark/benchmark.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/gl3d/iso_surface_view.h"
#include "model/gl3d/marching_cubes.h"
#include "pool_threads.h"

namespace {

constexpr int kSize = 256;
constexpr float kIso = 0.1369f;

std::vector<float> makeVolume()
{
    std::vector<float> v(static_cast<std::size_t>(kSize) * kSize * kSize);
    std::size_t n = 0;
    for (int k = 0; k < kSize; ++k)
        for (int j = 0; j < kSize; ++j)
            for (int i = 0; i < kSize; ++i) {
                const double x = i / 255.0 - 0.5, y = j / 255.0 - 0.5, z = k / 255.0 - 0.5;
                v[n++] = static_cast<float>(x * x + y * y + z * z);
            }
    return v;
}

const std::vector<float>& volume()
{
    static const std::vector<float> data = [] {
        const char* path = std::getenv("QUARVEX_BENCH_VOLUME");
        if (path && *path) {
            QFile file(QString::fromLocal8Bit(path));
            const qint64 expected = static_cast<qint64>(kSize) * kSize * kSize * sizeof(float);
            if (file.open(QIODevice::ReadOnly) && file.size() == expected) {
                std::vector<float> v(static_cast<std::size_t>(kSize) * kSize * kSize);
                if (file.read(reinterpret_cast<char*>(v.data()), expected) == expected)
                    return v;
            }
            std::fprintf(stderr, "%s is not a %d^3 float32 volume; making the volume instead\n", path, kSize);
        }
        return makeVolume();
    }();
    return data;
}

// Trilinear interpolation of the array in voxel coordinates, held to the
// volume; at grid points it returns the voxel itself. Axes whose fraction is
// exactly 0 are not blended (the blend would return the lower value anyway),
// so points on grid lines and planes read fewer voxels: every surface vertex
// lies on a grid edge, and four of its six normal samples on a grid plane.
struct TrilinearVolume {
    const float* v;
    int n;

    // Lower voxel index and fraction along one axis.
    static int split(float c, int n, float& f)
    {
        if (!(c > 0.0f)) {
            f = 0.0f;
            return 0;
        }
        if (c >= n - 1) {
            f = 1.0f;
            return n - 2;
        }
        const int i = static_cast<int>(c);
        f = c - i;
        return i;
    }
    static float mix(float a, float b, float f) { return (1.0f - f) * a + f * b; }

    float sample(float x, float y, float z) const
    {
        float fx, fy, fz;
        const int i = split(x, n, fx), j = split(y, n, fy), k = split(z, n, fz);
        const std::size_t row = static_cast<std::size_t>(n), plane = row * row;
        const float* p = v + i + row * j + plane * k;
        if (fz == 0.0f) {
            if (fy == 0.0f)
                return mix(p[0], p[1], fx);
            return mix(mix(p[0], p[1], fx), mix(p[row], p[row + 1], fx), fy);
        }
        if (fy == 0.0f)
            return mix(mix(p[0], p[1], fx), mix(p[plane], p[plane + 1], fx), fz);
        const float c00 = mix(p[0], p[1], fx);
        const float c10 = mix(p[row], p[row + 1], fx);
        const float c01 = mix(p[plane], p[plane + 1], fx);
        const float c11 = mix(p[plane + row], p[plane + row + 1], fx);
        return mix(mix(c00, c10, fy), mix(c01, c11, fy), fz);
    }
    float gridSample(int i, int j, int k) const { return *(gridRow(j, k) + i); }
    const float* gridRow(int j, int k) const
    {
        return v + static_cast<std::size_t>(n) * (j + static_cast<std::size_t>(n) * k);
    }
};

IsoGrid voxelCells()
{
    IsoGrid grid;
    grid.cells[0] = grid.cells[1] = grid.cells[2] = kSize - 1;
    grid.cellSize = 1.0f;
    return grid;
}

// Shared corners and edges (marchGrid) or every cell on its own.
template <bool kShared>
void marchVolume(benchmark::State& state)
{
    if (kShared)
        bench::usePoolThreads(state);
    const TrilinearVolume field{volume().data(), kSize};
    std::size_t triangles = 0;
    for (auto _ : state) {
        SurfaceRecorder sink;
        if (kShared)
            marchGrid(field, sink, voxelCells(), kIso);
        else
            marchGridPerCell(field, sink, voxelCells(), kIso);
        triangles = sink.triangleCount();
        benchmark::DoNotOptimize(sink.vertices.size());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
void BM_MarchCubesVolume(benchmark::State& state)
{
    marchVolume<true>(state);
}
void BM_MarchCubesVolumePerCell(benchmark::State& state)
{
    marchVolume<false>(state);
}
BENCHMARK(BM_MarchCubesVolume)->Apply(bench::threadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MarchCubesVolumePerCell)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SumVolume(benchmark::State& state)
{
    const std::vector<float>& v = volume();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : v)
            sum += x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SumVolume)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageSurfaceBuild(benchmark::State& state)
{
    const std::vector<float>& v = volume();
    IsoSurfaceView view;
    view.volume = SurfaceVolume{v.data(), kSize, kSize, kSize, kSize, kSize, false};
    view.reading = VoxelReading::DisplayMode;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    view.minValue = *lo;
    view.maxValue = *hi;
    view.isoPercent = 18;
    view.setSamplingStep(static_cast<int>(state.range(0)));
    std::size_t triangles = 0;
    for (auto _ : state) {
        SurfaceRecorder sink;
        view.buildInto(sink);
        triangles = sink.triangleCount();
        benchmark::DoNotOptimize(sink.vertices.size());
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_ImageSurfaceBuild)->Arg(4)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
