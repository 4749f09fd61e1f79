// Interface builds of two copper crystals (fcc, a = 3.615 A) in the default
// relationship ((100) || (100), [010] || [010], zone [001], interface plane
// (010)) with a fixed depth of 47 A and W = H = 50, 160 and 500 A (about
// 10^4, 10^5 and 10^6 atoms), cut straight (B's atoms within 1.5 A of A's
// dropped) and with penetrating lattices. Each iteration is what a rebuild
// does: prepareBuild and the build with its depth sort, layers and
// projection. Counters: atoms, time per atom, peak memory of the case (the
// process's peak resident size, reset before the case). grain_drag times
// the rebuild one move of a grain drag makes on the default 50 x 50
// interface. bench/peers.py runs the same builds with python3-ase and scipy.

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>

#include "model/crystal/crystal.h"
#include "model/interface/interface.h"
#include "copper_bench_support.h"

namespace {

// The default interface of two copper copies, size x size, 47 A deep.
std::unique_ptr<TInterface> makeInterface(float size, bool penetrating)
{
    InterfaceParameters p;
    auto interface = std::make_unique<TInterface>(&copper(), &copper(), p);
    InterfaceOptions o;
    interface->getOptions(o);
    o.fixedDepth = true;
    o.depth = 47.0f;
    interface->setOptions(o);
    interface->applyDimensions(size, size, penetrating);
    return interface;
}

void rebuild(TInterface& interface)
{
    interface.layersRequested = true;
    if (!interface.prepareBuild(interface.penetrating))
        return;
    if (interface.penetrating)
        interface.buildPenetrating();
    else
        interface.buildStraightCut();
}

void buildInterface(benchmark::State& state, bool penetrating)
{
    const float size = static_cast<float>(state.range(0));
    resetPeakMemory();
    std::unique_ptr<TInterface> interface = makeInterface(size, penetrating);
    for (auto _ : state) {
        rebuild(*interface);
        benchmark::DoNotOptimize(interface->displayAtoms);
    }
    const double atoms = interface->displayCount;
    state.counters["atoms"] = atoms;
    state.counters["capacity"] = interface->cellAtomCapacity;
    state.counters["ns_per_atom"] =
        benchmark::Counter(atoms, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peakMemoryMB();
}

void BM_StraightCut(benchmark::State& state)
{
    buildInterface(state, false);
}
BENCHMARK(BM_StraightCut)->Name("interface_build/straight")->Arg(50)->Arg(160)->Arg(500)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Penetrating(benchmark::State& state)
{
    buildInterface(state, true);
}
BENCHMARK(BM_Penetrating)->Name("interface_build/penetrating")->Arg(50)->Arg(160)->Arg(500)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// One move of a grain drag on the default interface (one repeat deep).
void BM_GrainDrag(benchmark::State& state)
{
    InterfaceParameters p;
    TInterface interface(&copper(), &copper(), p);
    interface.selectedGrain = interface.crystalA;
    double x = 40.0;
    for (auto _ : state) {
        interface.previousRotationVector = Vector4(x, 30.0, 0.0, 0.0);
        x += 1.0;
        interface.rotationVector = Vector4(x, 30.0, 0.0, 0.0);
        interface.rotateGrainByDrag();
    }
    state.counters["atoms"] = interface.displayCount;
}
BENCHMARK(BM_GrainDrag)->Name("grain_drag/50")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
