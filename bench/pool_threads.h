#pragma once

// Thread counts for the benchmarks that run on the program's thread pool:
// one, two and every core the process may use, in one run, so that the
// ratios between them come from the same machine state.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "core/thread_pool.h"

namespace bench {

inline std::vector<int> poolThreadCounts()
{
    std::vector<int> counts = {1};
    const int all = usableCoreCount();
    if (all >= 2)
        counts.push_back(2);
    if (all > 2)
        counts.push_back(all);
    return counts;
}

// Resizes the shared pool to the benchmark's thread count (its argument
// `index`) and names the count in the counters.
inline void usePoolThreads(benchmark::State& state, int index = 0)
{
    const int threads = static_cast<int>(state.range(index));
    if (ThreadPool::shared().threadCount() != threads)
        ThreadPool::shared().resize(threads);
    state.counters["threads"] = threads;
}

// Adds one argument per thread count.
inline void threadArgs(benchmark::internal::Benchmark* b)
{
    for (int n : poolThreadCounts())
        b->Arg(n);
}

} // namespace bench
