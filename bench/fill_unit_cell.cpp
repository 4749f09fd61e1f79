// Unit-cell fill against a plain pass over the same candidate positions
// (every basis atom through every operator, copied into the cell array
// without any test): (a) 200 basis atoms in F m -3 m, (b) 5,000 basis atoms
// in P 21/c. The fill also rejects the duplicates the operators make (a
// neighbour search per candidate), which the plain pass does not:
// BM_FillOverPlainPass, both alternately in one run, measured the fill at
// 5.9-6.0x (a) and 5.8-6.0x (b) the plain pass (8 cores, load about 1.2;
// 5.9x for both at a load of about 21).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "core/numeric.h"
#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "resources_init.h"

namespace {

struct Setup {
    int group;
    int basisCount;
    double a, b, c, betaDegrees;
};

const Setup kSetups[] = {
    {225, 200, 70.0, 70.0, 70.0, 90.0},
    {14, 5000, 58.0, 60.0, 62.0, 100.0},
};

std::unique_ptr<TCrystal> makeCrystal(const Setup& setup)
{
    initQuarvexResources();
    auto crystal = std::make_unique<TCrystal>();
    crystal->a = setup.a;
    crystal->b = setup.b;
    crystal->c = setup.c;
    crystal->beta = setup.betaDegrees * std::asin(1.0) / 90.0;
    crystal->updateLatticeMetric();
    delete[] crystal->basisAtoms;
    crystal->basisAtoms = new AtomSite[setup.basisCount];
    crystal->basisAtomCount = setup.basisCount;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int elements[] = {8, 14, 26};
    for (int i = 0; i < setup.basisCount; ++i) {
        AtomSite& atom = crystal->basisAtoms[i];
        atom.atomicNumber = static_cast<int16_t>(elements[i % 3]);
        atom.symbol = gElementSymbols[atom.atomicNumber - 1];
        atom.x = uniform(random);
        atom.y = uniform(random);
        atom.z = uniform(random);
    }
    crystal->setSpaceGroup(static_cast<int16_t>(setup.group), false);
    return crystal;
}

void BM_FillUnitCell(benchmark::State& state)
{
    const Setup& setup = kSetups[state.range(0)];
    auto crystal = makeCrystal(setup);
    for (auto _ : state) {
        crystal->fillUnitCell();
        benchmark::DoNotOptimize(crystal->cellAtoms);
    }
    state.counters["cellAtoms"] = crystal->unitCellAtomCount;
    state.counters["candidates"] = double(crystal->basisAtomCount) * crystal->symmetryOperatorCount;
    state.SetLabel("group " + std::to_string(setup.group) + ", " + std::to_string(setup.basisCount) + " basis atoms");
}

// Every basis atom through every operator into the array, without tests.
void plainPass(const TCrystal& crystal, std::vector<AtomSite>& out)
{
    int count = 0;
    for (int j = 0; j < crystal.basisAtomCount; ++j) {
        const AtomSite& atom = crystal.basisAtoms[j];
        for (int k = 0; k < crystal.symmetryOperatorCount; ++k) {
            const Matrix4& m = crystal.symmetryMatrices[k];
            AtomSite& placed = out[count++];
            placed = atom;
            placed.x = fractionalPart(m[0][0] * atom.x + m[0][1] * atom.y + m[0][2] * atom.z + m[0][3]);
            placed.y = fractionalPart(m[1][0] * atom.x + m[1][1] * atom.y + m[1][2] * atom.z + m[1][3]);
            placed.z = fractionalPart(m[2][0] * atom.x + m[2][1] * atom.y + m[2][2] * atom.z + m[2][3]);
            placed.basisIndex = j;
        }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

void BM_PlainPass(benchmark::State& state)
{
    const Setup& setup = kSetups[state.range(0)];
    auto crystal = makeCrystal(setup);
    const int candidates = crystal->basisAtomCount * crystal->symmetryOperatorCount;
    std::vector<AtomSite> out(static_cast<size_t>(candidates));
    for (auto _ : state)
        plainPass(*crystal, out);
    state.counters["candidates"] = candidates;
    state.SetLabel("group " + std::to_string(setup.group) + ", " + std::to_string(setup.basisCount) + " basis atoms");
}

// Both, alternately in every iteration, so that a busy machine slows both
// alike; the counter "ratio" is the fill time over the plain-pass time.
void BM_FillOverPlainPass(benchmark::State& state)
{
    const Setup& setup = kSetups[state.range(0)];
    auto crystal = makeCrystal(setup);
    std::vector<AtomSite> out(static_cast<size_t>(crystal->basisAtomCount * crystal->symmetryOperatorCount));
    double fillSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        plainPass(*crystal, out);
        const auto t1 = std::chrono::steady_clock::now();
        crystal->fillUnitCell();
        benchmark::DoNotOptimize(crystal->cellAtoms);
        const auto t2 = std::chrono::steady_clock::now();
        plainSeconds += std::chrono::duration<double>(t1 - t0).count();
        fillSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["plain_us"] = 1e6 * plainSeconds / double(state.iterations());
    state.counters["fill_us"] = 1e6 * fillSeconds / double(state.iterations());
    state.counters["ratio"] = fillSeconds / plainSeconds;
    state.SetLabel("group " + std::to_string(setup.group) + ", " + std::to_string(setup.basisCount) + " basis atoms");
}

} // namespace

BENCHMARK(BM_FillUnitCell)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillOverPlainPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
