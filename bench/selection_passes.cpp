// The passes a 3-D selection makes over a large crystal view: the block of
// offset face-centred cells shown 30 x 30 x 30 (108,000 display records, a
// 120 angstrom cube) dimmed inside a box, an ellipsoid, a cylinder and a
// 12-sided prism, each covering about half the block, and a pick that hits
// no atom. Each is reported next to a plain pass over the same records that
// computes their cartesian positions, measured in the same run: a dim pass
// should stay within about 3 times that pass, the missed pick within 2.

#include <benchmark/benchmark.h>

#include <QPoint>
#include <cmath>
#include <memory>

#include "model/annotations/3d_cuboid_selection.h"
#include "model/annotations/3d_ellipsoid_selection.h"
#include "model/annotations/3d_oval_selection.h"
#include "model/annotations/3d_polygon_selection.h"
#include "model/crystal/crystal.h"
#include "offset_fcc_block.h"

namespace {

constexpr int kCells = 30;
constexpr double kEdge = 4.0 * kCells; // angstroms
constexpr double kMiddle = kEdge / 2;

TCrystal& block()
{
    static std::unique_ptr<TCrystal> crystal = makeOffsetFccBlock(kCells, kCells, kCells);
    return *crystal;
}

// Half the cube along x, the whole of it along y and z.
std::unique_ptr<T3DSelection> halfBox()
{
    auto box = std::make_unique<T3DCuboidSelection>(QPoint(0, 0), nullptr);
    const double xs[4] = {-1.0, kMiddle, kMiddle, -1.0}, ys[4] = {-1.0, -1.0, kEdge + 1, kEdge + 1};
    for (int i = 0; i < 8; ++i)
        box->modelVolume->setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? -1.0 : kEdge + 1));
    return box;
}

// Semi-axes 60, 60 and 57.3: half the cube's volume.
std::unique_ptr<T3DSelection> halfEllipsoid()
{
    auto ellipsoid = std::make_unique<T3DEllipsoidSelection>(QPoint(0, 0), nullptr);
    const Vector3 c(kMiddle, kMiddle, kMiddle);
    const double a = 60.0, d = kEdge * kEdge * kEdge / 2 / (4.0 / 3.0 * M_PI * a * a);
    ellipsoid->centre = c;
    const Vector3 ends[6] = {c - Vector3(a, 0, 0), c - Vector3(0, a, 0), c + Vector3(a, 0, 0),
                             c + Vector3(0, a, 0), c + Vector3(0, 0, d), c - Vector3(0, 0, d)};
    for (int i = 0; i < 6; ++i)
        ellipsoid->modelVolume->setPoint(i, ends[i]);
    return ellipsoid;
}

// A round cylinder along z through the whole cube, radius 47.9.
std::unique_ptr<T3DSelection> halfCylinder()
{
    auto cylinder = std::make_unique<T3DOvalSelection>(QPoint(0, 0), nullptr);
    const double r = std::sqrt(kEdge * kEdge / 2 / M_PI);
    const double xs[4] = {kMiddle - r, kMiddle, kMiddle + r, kMiddle};
    const double ys[4] = {kMiddle, kMiddle - r, kMiddle, kMiddle + r};
    for (int i = 0; i < 8; ++i)
        cylinder->modelVolume->setPoint(i, Vector3(xs[i % 4], ys[i % 4], i < 4 ? -1.0 : kEdge + 1));
    return cylinder;
}

// A regular 12-sided prism along z, circumradius 49.
std::unique_ptr<T3DSelection> halfPrism()
{
    auto prism = std::make_unique<T3DPolygonSelection>(QPoint(0, 0), nullptr);
    for (int k = 1; k < 12; ++k)
        prism->addVertex(QPoint(100 * k, 1000 * (k % 2)));
    prism->setCompleted(true);
    const double r = std::sqrt(kEdge * kEdge / 2 / 3.0);
    for (int k = 0; k < 12; ++k) {
        const double t = k * M_PI / 6;
        const double x = kMiddle + r * std::cos(t), y = kMiddle + r * std::sin(t);
        prism->modelVolume->setPoint(k, Vector3(x, y, -1.0));
        prism->modelVolume->setPoint(12 + k, Vector3(x, y, kEdge + 1));
    }
    return prism;
}

void BM_CartesianPass(benchmark::State& state)
{
    TCrystal& crystal = block();
    const Matrix4& s = crystal.structureMatrix;
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < crystal.displayCount; ++i) {
            const AtomSite& atom = crystal.displayAtoms[i].atom;
            const double x = atom.x, y = atom.y, z = atom.z;
            const double cx = s[0][0] * x + s[1][0] * y + s[2][0] * z;
            const double cy = s[0][1] * x + s[1][1] * y + s[2][1] * z;
            const double cz = s[0][2] * x + s[1][2] * y + s[2][2] * z;
            sum += cx + cy + cz;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * crystal.displayCount);
}

template <std::unique_ptr<T3DSelection> (*Make)()>
void BM_DimInside(benchmark::State& state)
{
    TCrystal& crystal = block();
    const std::unique_ptr<T3DSelection> selection = Make();
    for (auto _ : state) {
        crystal.dimAtomsInside3DSelection(selection.get(), true);
        benchmark::ClobberMemory();
    }
    int dimmed = 0;
    for (int i = 0; i < crystal.displayCount; ++i)
        dimmed += crystal.displayAtoms[i].atom.opacity == 10.0f;
    state.counters["inside"] = double(dimmed) / crystal.displayCount;
    state.SetItemsProcessed(state.iterations() * crystal.displayCount);
}

void BM_MissedPick(benchmark::State& state)
{
    TCrystal& crystal = block();
    for (auto _ : state) {
        QPoint far(-5000, -5000);
        benchmark::DoNotOptimize(crystal.findAtomIndexAt(far));
    }
    state.SetItemsProcessed(state.iterations() * crystal.displayCount);
}

} // namespace

BENCHMARK(BM_CartesianPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DimInside<halfBox>)->Name("BM_DimInside/box")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DimInside<halfEllipsoid>)->Name("BM_DimInside/ellipsoid")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DimInside<halfCylinder>)->Name("BM_DimInside/cylinder")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DimInside<halfPrism>)->Name("BM_DimInside/prism12")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissedPick)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
