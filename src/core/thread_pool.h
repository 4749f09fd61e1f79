#pragma once

// The program's worker threads: one pool, made on first use and kept until
// exit, with a thread for every core the process may run on (its CPU
// affinity, so `taskset` or a container's limit is honoured). Long loops
// whose iterations are independent (reflection tables, iso-surface slabs)
// hand their index range to parallelFor; each iteration must write only its
// own outputs, so that the result does not depend on how the range was
// split or in which order the pieces ran.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The cores this process may run on: its affinity mask where the system
// reports one, else std::thread::hardware_concurrency(); at least 1.
int usableCoreCount();

class ThreadPool {
public:
    // The program's pool, with usableCoreCount() threads.
    static ThreadPool& shared();

    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int threadCount() const { return static_cast<int>(workers.size()); }

    // Stops the threads and starts `threads` new ones (at least 1). Only
    // while no parallelFor runs: benchmarks and tests use it to compare
    // thread counts in one process.
    void resize(int threads);

    // Calls body(begin, end) on consecutive pieces [begin, end) that cover
    // [0, count) exactly once, on the pool's threads, and returns when all
    // have run. Pieces hold at least `grain` indices (the last one fewer).
    //
    // While it waits, the calling thread calls waiting() about every
    // intervalMs milliseconds (the place to update progress and run the
    // event loop); when waiting() returns false no further piece starts,
    // the pieces already running finish, and parallelFor returns false.
    // waiting() may call parallelFor again: the nested loop queues behind
    // this one.
    //
    // Called from one of the pool's own threads, or with one piece only,
    // the loop runs on the calling thread in index order (a worker waiting
    // for the pool could wait for itself).
    bool parallelFor(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& body,
                     const std::function<bool()>& waiting = {}, int intervalMs = 20);

    // True on one of this pool's threads.
    bool onWorkerThread() const;

private:
    struct Job;
    void start(int threads);
    void stop();
    void workerLoop();
    static bool runPiece(Job& job);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> jobs;
    std::vector<std::thread> workers;
    bool stopping = false;
};
