// Bond search of the OpenGL crystal view: the candidate pairs within the
// longest bond of 1,000, 5,000 and 15,000 display atoms, found with the cell
// list and, for comparison, with the loop over all pairs. The cell list
// should grow about linearly with the atom count, the full loop with its
// square.
//
// With a display that offers OpenGL (for example under xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1 and QT_QPA_PLATFORM=xcb) it also times whole frames
// of the 15,000-atom crystal in a 750 x 620 OpenGL widget: ball and stick
// with bonds, the wire frame, and ball and stick without bonds. Without
// OpenGL these frames are skipped.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/gl3d/bond_pairs.h"
#include "ui/gl3d/opengl_widget.h"
#include "offset_fcc_block.h"

namespace {

struct Block {
    int na, nb, nc;
};

// The shared block of offset face-centred cells, with one bond rule from
// 2.5 to 3.0 angstrom so that every nearest-neighbour pair is bonded.
std::unique_ptr<TCrystal> makeCrystal(const Block& block)
{
    auto crystal = makeOffsetFccBlock(block.na, block.nb, block.nc);
    delete crystal->bondRules;
    crystal->bondRules = new TLinkedList<BondRule>;
    auto* rule = new BondRule;
    rule->firstAtomicNumber = rule->secondAtomicNumber = crystal->basisAtoms[0].atomicNumber;
    rule->minimumDistance = 2.5f;
    rule->maximumDistance = 3.0f;
    crystal->bondRules->append(rule);
    crystal->defaultBondRulesMade = true;
    crystal->showBonds = true;
    return crystal;
}

Block blockOf(int atoms)
{
    switch (atoms) {
    case 1000: return {5, 5, 10};
    case 5000: return {5, 10, 25};
    default: return {15, 10, 25};
    }
}

std::vector<BondCandidate> candidatesOf(TCrystal& crystal)
{
    std::vector<BondCandidate> atoms(crystal.displayCount);
    for (int i = 0; i < crystal.displayCount; ++i) {
        const DisplayAtom& d = crystal.displayAtoms[i];
        atoms[i] = {d.viewX, d.viewY, d.viewZ, true, true};
    }
    return atoms;
}

constexpr double kReachSquared = 3.0 * 1.01 * 3.0;

void BM_BondPairsCellList(benchmark::State& state)
{
    auto crystal = makeCrystal(blockOf(static_cast<int>(state.range(0))));
    const std::vector<BondCandidate> atoms = candidatesOf(*crystal);
    size_t pairs = 0;
    for (auto _ : state) {
        const std::vector<BondPair> found = findBondPairs(atoms, kReachSquared);
        pairs = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms.size());
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_BondPairsCellList)->Arg(1000)->Arg(5000)->Arg(15000)->Unit(benchmark::kMillisecond);

void BM_BondPairsAllPairs(benchmark::State& state)
{
    auto crystal = makeCrystal(blockOf(static_cast<int>(state.range(0))));
    const std::vector<BondCandidate> atoms = candidatesOf(*crystal);
    size_t pairs = 0;
    for (auto _ : state) {
        const std::vector<BondPair> found = findBondPairsByAllPairs(atoms, kReachSquared);
        pairs = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["atoms"] = static_cast<double>(atoms.size());
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_BondPairsAllPairs)->Arg(1000)->Arg(5000)->Arg(15000)->Unit(benchmark::kMillisecond);

// One whole frame of the 15,000-atom crystal (display style in the argument).
void BM_Frame15000Atoms(benchmark::State& state)
{
    QString why;
    if (!openGLAvailable(&why)) {
        state.SkipWithError(why.toLocal8Bit().constData());
        return;
    }
    auto crystal = makeCrystal(blockOf(15000));
    // 0 ball and stick with bonds, 1 wire frame, 2 ball and stick without bonds.
    crystal->displayStyle = state.range(0) == 1 ? 1 : 0;
    crystal->showBonds = state.range(0) != 2;
    crystal->setOpenGLMode(true);
    TOpenGLWidget widget;
    widget.crystal = crystal.get();
    widget.backgroundKind = 1;
    widget.resize(750, 620);
    widget.show();
    widget.grabFramebuffer(); // the context and the first frame
    for (auto _ : state) {
        const QImage frame = widget.grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["atoms"] = crystal->displayCount;
}
BENCHMARK(BM_Frame15000Atoms)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
