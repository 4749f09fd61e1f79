// A new pattern's options dialog, opened as its menu command opens it (a
// lattice without a table along [0 0 1], then the dialog), beside the
// computation of the pattern it leads to (the table for the dialog's values
// and the zone's x axis), for P 1 cells of one V atom of 40 and 137 angstrom
// and a framework-like cell of 1,632 atoms of three elements 136.9 angstrom
// across. The dialog's time and the structure factors it computed (counter
// "sf") stay the same whatever the cell; the pattern's grow with it.
//
//   bench_pattern_dialog_opening [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <random>
#include <vector>

#include "diffraction_cases.h"
#include "model/crystal/microscope.h"
#include "ui/diffraction/kcbed_pattern_options_dialog.h"
#include "ui/diffraction/ring_pattern_options_dialog.h"
#include "ui/diffraction/sad_pattern_options_dialog.h"

namespace {

// 0: one V atom in 40 A; 1: one V atom in 137 A; 2: the framework-like cell.
TCrystal* benchCell(int which)
{
    if (which < 2)
        return bench::makeCubicCrystal(which == 0 ? 40.0 : 137.0, {{23, 0.1, 0.2, 0.3, 0.5}});
    std::mt19937 random(135);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const int elements[] = {6, 8, 30};
    std::vector<bench::Site> sites;
    for (int i = 0; i < 1632; ++i)
        sites.push_back({elements[i % 3], uniform(random), uniform(random), uniform(random), 1.0});
    return bench::makeCubicCrystal(136.9, sites);
}

const DiffractionPatternKind kKinds[] = {kSADPattern, kKinematicalCBEDPattern, kRingPattern};

// The lattice the command makes before its dialog.
std::unique_ptr<TRecipLattice> newPattern(const TCrystal& crystal, DiffractionPatternKind kind)
{
    auto lattice = std::make_unique<TRecipLattice>(new TCrystal(crystal), kind, true, false);
    if (kind != kRingPattern) {
        lattice->setZoneAxis(Vector4(0.0, 0.0, 1.0, 0.0));
        lattice->setMicroscope(TMicroscope());
    }
    return lattice;
}

std::unique_ptr<QDialog> openDialog(TRecipLattice* lattice, DiffractionPatternKind kind)
{
    switch (kind) {
    case kSADPattern: return std::make_unique<TSADPatternOptionsDialog>(lattice, nullptr);
    case kKinematicalCBEDPattern: return std::make_unique<TKCBEDPatternOptionsDialog>(lattice, nullptr);
    default: return std::make_unique<TRingPatternOptionsDialog>(lattice, nullptr);
    }
}

// Times `measured` on a new pattern of the cell and kind of the arguments
// (cell, kind), counting the structure factors it computes. What it returns
// (a dialog) is destroyed outside the timing.
template <class Measured>
void timeOnNewPattern(benchmark::State& state, Measured measured)
{
    std::unique_ptr<TCrystal> crystal(benchCell(static_cast<int>(state.range(0))));
    const DiffractionPatternKind kind = kKinds[state.range(1)];
    int64_t computed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto lattice = newPattern(*crystal, kind);
        const int64_t before = structureFactorsComputed();
        state.ResumeTiming();
        std::unique_ptr<QDialog> made = measured(*lattice, kind);
        benchmark::DoNotOptimize(made.get());
        state.PauseTiming();
        computed += structureFactorsComputed() - before;
        made.reset();
        lattice.reset();
        state.ResumeTiming();
    }
    state.counters["sf"] = benchmark::Counter(static_cast<double>(computed), benchmark::Counter::kAvgIterations);
}

void BM_DialogOpening(benchmark::State& state)
{
    timeOnNewPattern(state, [](TRecipLattice& lattice, DiffractionPatternKind kind) {
        return openDialog(&lattice, kind);
    });
}

// The table of the dialog's default values and the x axis.
void BM_PatternComputation(benchmark::State& state)
{
    timeOnNewPattern(state, [](TRecipLattice& lattice, DiffractionPatternKind kind) {
        lattice.buildReflectionTable(false);
        if (kind != kRingPattern)
            lattice.setZoneAxis(lattice.zoneAxis);
        return std::unique_ptr<QDialog>();
    });
}

void cellsAndKinds(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"cell", "kind"});
    for (int cell = 0; cell < 3; ++cell)
        for (int kind = 0; kind < 3; ++kind)
            b->Args({cell, kind});
}

BENCHMARK(BM_DialogOpening)->Apply(cellsAndKinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternComputation)->Apply(cellsAndKinds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    initQuarvexResources();
    QApplication app(argc, argv);
    QTemporaryDir settingsFolder;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    loadCovalentRadii();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
