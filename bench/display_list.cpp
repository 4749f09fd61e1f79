// One rotation step of a large crystal view: a 4-atom cell shown as a block of
// 30 x 30 x 30 cells (108,000 display atoms) is turned by half a degree, as a
// mouse move does, and projectDisplayList re-projects and depth-sorts the
// whole list. Reported next to std::sort of the same 108,000 depth keys (in
// the order the step meets them, nearly sorted already, and shuffled), and
// BM_StepOverSorts runs all three alternately so that their ratios come
// from the same machine state. The step includes the projection of every
// record, so it costs more than a sort of its keys alone: measured on 8
// cores at a load of about 1.2, 2.31-2.34x the ordered sort and 1.34-1.38x
// the shuffled one (at a load of about 21: 2.7x and 1.6x).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "model/crystal/crystal.h"
#include "model/crystal/element_table.h"
#include "offset_fcc_block.h"

namespace {

constexpr int kCells = 30;
const float kStep = static_cast<float>(0.5 * std::asin(1.0) / 90.0); // half a degree

// The shared block of offset face-centred cells: 4 x 30^3 records.
std::unique_ptr<TCrystal> makeBlock()
{
    return makeOffsetFccBlock(kCells, kCells, kCells);
}

void turn(TCrystal& crystal)
{
    crystal.applyCoordinateAxisRotation(1, kStep);
    crystal.applyCoordinateAxisRotation(0, 0.6f * kStep);
    crystal.updateViewMatrix();
    crystal.centerInView();
}

// The depth keys one rotation step meets, in list order.
std::vector<float> keysOfNextStep()
{
    auto crystal = makeBlock();
    turn(*crystal);
    crystal->projectDisplayList();
    turn(*crystal);
    const Matrix4& m = crystal->viewMatrix;
    std::vector<float> keys(size_t(crystal->displayCount));
    for (int i = 0; i < crystal->displayCount; ++i) {
        const AtomSite& atom = crystal->displayAtoms[i].atom;
        keys[i] = static_cast<float>(m[2][0]) * static_cast<float>(atom.x)
                  + static_cast<float>(m[2][1]) * static_cast<float>(atom.y)
                  + static_cast<float>(m[2][2]) * static_cast<float>(atom.z);
    }
    return keys;
}

void BM_RotationStep(benchmark::State& state)
{
    auto crystal = makeBlock();
    for (auto _ : state) {
        turn(*crystal);
        crystal->projectDisplayList();
        benchmark::DoNotOptimize(crystal->displayAtoms[0].screenX);
    }
    state.counters["records"] = crystal->displayCount;
    state.SetItemsProcessed(state.iterations() * crystal->displayCount);
}

void sortKeys(benchmark::State& state, const std::vector<float>& keys)
{
    std::vector<float> work(keys.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(keys.begin(), keys.end(), work.begin());
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["records"] = static_cast<double>(keys.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void BM_StdSortOfTheStepKeys(benchmark::State& state)
{
    static const std::vector<float> keys = keysOfNextStep();
    sortKeys(state, keys);
}

void BM_StdSortOfShuffledKeys(benchmark::State& state)
{
    static const std::vector<float> keys = [] {
        std::vector<float> k = keysOfNextStep();
        std::shuffle(k.begin(), k.end(), std::mt19937(5));
        return k;
    }();
    sortKeys(state, keys);
}

// The step and both sorts alternately in every iteration, so that a busy
// machine slows all three alike; the counters give the step's time over
// each sort's.
void BM_StepOverSorts(benchmark::State& state)
{
    auto crystal = makeBlock();
    const std::vector<float> ordered = keysOfNextStep();
    std::vector<float> shuffled = ordered;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    std::vector<float> work(ordered.size());
    double stepSeconds = 0.0, orderedSeconds = 0.0, shuffledSeconds = 0.0;
    auto sortSeconds = [&work](const std::vector<float>& keys) {
        std::copy(keys.begin(), keys.end(), work.begin());
        const auto t0 = std::chrono::steady_clock::now();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        turn(*crystal);
        crystal->projectDisplayList();
        benchmark::DoNotOptimize(crystal->displayAtoms[0].screenX);
        stepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        orderedSeconds += sortSeconds(ordered);
        shuffledSeconds += sortSeconds(shuffled);
    }
    state.counters["over_ordered_sort"] = stepSeconds / orderedSeconds;
    state.counters["over_shuffled_sort"] = stepSeconds / shuffledSeconds;
}

} // namespace

BENCHMARK(BM_RotationStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortOfTheStepKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortOfShuffledKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepOverSorts)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
