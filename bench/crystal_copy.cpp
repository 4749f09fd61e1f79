// The crystal copy that every pattern command, cross-section, interface and
// working-copy dialog makes before it shows anything: a P 1 silicon
// supercell of 5 x 5 x n cubic cells (1,000, 10,000 and 40,000 atoms, as
// read from a file), copied once per iteration. Counters: atoms held, the
// copy's time (manual time, the copy alone, not its release), the growth of
// the process's resident size while the copy is held (from a baseline with
// freed memory handed back to the system), that growth per atom, and the
// unit-cell records the copy allocated. pattern_before_dialog times what a
// SAD pattern command does before its options dialog shows: the copy, its
// reciprocal lattice (no table yet) and the zone axis.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "model/crystal/microscope.h"
#include "model/diffraction/recip_lattice.h"
#include "resources_init.h"

namespace {

// Silicon as P 1: 5 x 5 x cells cubic cells of eight atoms each.
std::unique_ptr<TCrystal> siliconSupercell(int cellsAlongC)
{
    initQuarvexResources();
    const double f[8][3] = {{0, 0, 0},          {0.5, 0.5, 0},      {0.5, 0, 0.5},      {0, 0.5, 0.5},
                            {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75}, {0.25, 0.75, 0.75}};
    const int na = 5, nb = 5, nc = cellsAlongC;
    auto crystal = std::make_unique<TCrystal>();
    crystal->a = 5.431 * na;
    crystal->b = 5.431 * nb;
    crystal->c = 5.431 * nc;
    crystal->updateLatticeMetric();
    delete[] crystal->basisAtoms;
    crystal->basisAtomCount = 8 * na * nb * nc;
    crystal->basisAtoms = new AtomSite[static_cast<size_t>(crystal->basisAtomCount)];
    int at = 0;
    for (int i = 0; i < na; ++i)
        for (int j = 0; j < nb; ++j)
            for (int k = 0; k < nc; ++k)
                for (const auto& p : f) {
                    AtomSite& atom = crystal->basisAtoms[at++];
                    atom.atomicNumber = 14;
                    atom.symbol = gElementSymbols[13];
                    atom.x = (p[0] + i) / na;
                    atom.y = (p[1] + j) / nb;
                    atom.z = (p[2] + k) / nc;
                }
    crystal->buildAtomTypes();
    crystal->setSpaceGroup(1, false);
    crystal->setName("Si");
    return crystal;
}

// The process's resident size in megabytes.
double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_CrystalCopy(benchmark::State& state)
{
    const auto source = siliconSupercell(static_cast<int>(state.range(0)));
    double seconds = 0.0, growth = 0.0;
    int64_t records = 0;
    for (auto _ : state) {
        // Memory freed by the previous iteration would otherwise be reused
        // without counting as growth.
        malloc_trim(0);
        const double before = residentMB();
        const auto t0 = std::chrono::steady_clock::now();
        auto copy = std::make_unique<TCrystal>(*source);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(copy->cellAtoms);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        seconds += std::chrono::duration<double>(t1 - t0).count();
        growth = std::max(growth, residentMB() - before);
        records = copy->unitCellCapacity;
    }
    const double atoms = source->unitCellAtomCount;
    state.counters["atoms"] = atoms;
    state.counters["copy_ms"] = 1e3 * seconds / double(state.iterations());
    state.counters["rss_growth_MB"] = growth;
    state.counters["bytes_per_atom"] = growth * 1024.0 * 1024.0 / atoms;
    state.counters["cell_records"] = double(records);
}

void BM_PatternBeforeDialog(benchmark::State& state)
{
    const auto source = siliconSupercell(static_cast<int>(state.range(0)));
    double growth = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMB();
        const auto t0 = std::chrono::steady_clock::now();
        auto lattice = std::make_unique<TRecipLattice>(new TCrystal(*source), kSADPattern, true, false);
        lattice->setZoneAxis(Vector4(0.0, 0.0, 1.0, 0.0));
        lattice->setMicroscope(TMicroscope());
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        growth = std::max(growth, residentMB() - before);
    }
    state.counters["atoms"] = source->unitCellAtomCount;
    state.counters["rss_growth_MB"] = growth;
}

} // namespace

BENCHMARK(BM_CrystalCopy)
    ->Name("crystal_copy/P1_Si")
    ->Arg(5)    // 1,000 atoms
    ->Arg(50)   // 10,000 atoms
    ->Arg(200)  // 40,000 atoms
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PatternBeforeDialog)
    ->Name("pattern_before_dialog/P1_Si")
    ->Arg(200) // 40,000 atoms
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
