/*
 * Splits an index range into pieces and runs them on a set of worker threads. parallelFor queues a
 * shared Job and wakes the workers, which claim pieces of the front job through an atomic counter
 * until none is left, then drop it from the queue. Meanwhile the calling thread waits on the job's
 * own condition variable until the finished count reaches the total. The pool mutex guards the
 * queue, doneMutex the finished count and the first exception.
 */
#include "core/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

#if defined(__linux__)
#include <sched.h>
#endif

int usableCoreCount()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
// The pool whose worker runs on this thread, if any.
thread_local const ThreadPool* tCurrentPool = nullptr;
} // namespace

// Shared ownership, because a worker can still be asking for a piece after the caller has seen the
// last one finish and returned.
struct ThreadPool::Job {
    int64_t count = 0;
    int64_t grain = 1;
    int64_t pieces = 0;
    const std::function<void(int64_t, int64_t)>* body = nullptr;
    std::atomic<int64_t> next{0}; // next piece to hand out
    std::atomic<bool> cancelled{false};
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    int64_t done = 0; // pieces run or skipped, under doneMutex
    std::exception_ptr error;
};

ThreadPool& ThreadPool::shared()
{
    static ThreadPool pool(usableCoreCount());
    return pool;
}

ThreadPool::ThreadPool(int threads)
{
    start(threads);
}

ThreadPool::~ThreadPool()
{
    stop();
}

void ThreadPool::start(int threads)
{
    stopping = false;
    const int n = std::max(1, threads);
    workers.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        workers.emplace_back([this] { workerLoop(); });
}

void ThreadPool::stop()
{
    {
        // Under the mutex, so that no worker can test the flag, miss the change and sleep through
        // the notify.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : workers)
        t.join();
    workers.clear();
}

void ThreadPool::resize(int threads)
{
    stop();
    start(threads);
}

bool ThreadPool::onWorkerThread() const
{
    return tCurrentPool == this;
}

// Claims and runs one piece; false when every piece was handed out.
bool ThreadPool::runPiece(Job& job)
{
    const int64_t piece = job.next.fetch_add(1, std::memory_order_relaxed);
    if (piece >= job.pieces)
        return false;
    if (!job.cancelled.load(std::memory_order_relaxed)) {
        const int64_t begin = piece * job.grain;
        const int64_t end = std::min(job.count, begin + job.grain);
        try {
            (*job.body)(begin, end);
        } catch (...) {
            std::lock_guard<std::mutex> lock(job.doneMutex);
            if (!job.error)
                job.error = std::current_exception();
            job.cancelled = true;
        }
    }
    // Skipped pieces count too, otherwise a cancelled job would never reach its total and the
    // caller would wait forever.
    std::lock_guard<std::mutex> lock(job.doneMutex);
    if (++job.done == job.pieces)
        job.doneSignal.notify_all();
    return true;
}

void ThreadPool::workerLoop()
{
    tCurrentPool = this;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (jobs.empty())
                return; // stopping, nothing left
            job = jobs.front();
        }
        while (runPiece(*job)) {
        }
        // Every piece is handed out: the next worker looks at the next job.
        std::lock_guard<std::mutex> lock(mutex);
        // Several workers may run out on the same job: the first removes it, and the test keeps
        // the others from removing the one behind it.
        if (!jobs.empty() && jobs.front() == job)
            jobs.pop_front();
    }
}

bool ThreadPool::parallelFor(int64_t count, int64_t grain, const std::function<void(int64_t, int64_t)>& body,
                             const std::function<bool()>& waiting, int intervalMs)
{
    if (count <= 0)
        return true;
    grain = std::max<int64_t>(1, grain);
    // Rounds up: count 10 with grain 4 gives 3 pieces, [0, 4), [4, 8) and [8, 10).
    const int64_t pieces = (count + grain - 1) / grain;
    // A worker of any pool takes this path too; body then gets the whole range in one call and
    // waiting is never asked.
    if (tCurrentPool || (pieces == 1 && !waiting)) {
        body(0, count);
        return true;
    }

    auto job = std::make_shared<Job>();
    job->count = count;
    job->grain = grain;
    job->pieces = pieces;
    job->body = &body;
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(job);
    }
    wake.notify_all();

    bool stoppedByCaller = false;
    const auto interval = std::chrono::milliseconds(std::max(1, intervalMs));
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(job->doneMutex);
            if (!waiting || stoppedByCaller) {
                job->doneSignal.wait(lock, [&] { return job->done == job->pieces; });
                break;
            }
            if (job->doneSignal.wait_for(lock, interval, [&] { return job->done == job->pieces; }))
                break;
        }
        // Called with doneMutex released, so workers can go on counting pieces meanwhile.
        if (!waiting()) {
            stoppedByCaller = true;
            job->cancelled = true;
        }
    }
    // Needs no lock: an error is stored before its piece is counted, and by now all are counted.
    // It takes precedence over a cancel.
    if (job->error)
        std::rethrow_exception(job->error);
    return !stoppedByCaller;
}
