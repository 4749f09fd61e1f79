/*
 * Exercises ThreadPool::parallelFor, which cuts a range of indices into pieces for worker threads
 * while the caller waits. The tests cover the split itself, stopping early, loops started inside a
 * piece, and exceptions. Counters touched by pieces are atomic, since several workers may add to
 * them at once.
 */
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(ThreadPool, CoversEveryIndexOnceWhateverTheSplit)
{
    struct Case {
        int threads;
        int64_t count, grain;
    };
    // Includes a grain larger than the count, an empty range and a grain of 0, which must still
    // finish.
    const Case cases[] = {{1, 1, 1}, {1, 100, 7}, {3, 1000, 1}, {3, 1000, 33}, {3, 10, 1000}, {4, 0, 1}, {4, 97, 0}};
    for (const Case& c : cases) {
        ThreadPool pool(c.threads);
        std::vector<std::atomic<int>> hits(static_cast<size_t>(c.count));
        std::atomic<int> shortPieces{0};
        const bool finished = pool.parallelFor(c.count, c.grain, [&](int64_t begin, int64_t end) {
            // Only the piece that ends the range may be shorter than the grain.
            if (end - begin < c.grain && end != c.count)
                ++shortPieces;
            for (int64_t i = begin; i < end; ++i)
                ++hits[static_cast<size_t>(i)];
        });
        EXPECT_TRUE(finished);
        EXPECT_EQ(shortPieces, 0) << c.threads << " " << c.count << " " << c.grain;
        for (int64_t i = 0; i < c.count; ++i)
            ASSERT_EQ(hits[static_cast<size_t>(i)], 1) << c.threads << " " << c.count << " " << c.grain << " @" << i;
    }
}

TEST(ThreadPool, TheWaitingCallerCanStopTheLoop)
{
    ThreadPool pool(2);
    std::atomic<int> pieces{0};
    int calls = 0;
    // The second function lets the loop go on at its first call and stops it at the second, so
    // parallelFor returns false.
    const bool finished = pool.parallelFor(
        1000, 1,
        [&](int64_t, int64_t) {
            ++pieces;
            // Slows the pieces so that many are left when the stop comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        [&] { return ++calls < 2; }, 5);
    EXPECT_FALSE(finished);
    EXPECT_EQ(calls, 2);
    EXPECT_LT(pieces, 1000);
    // The pool still works afterwards.
    std::atomic<int> later{0};
    EXPECT_TRUE(pool.parallelFor(50, 1, [&](int64_t b, int64_t e) { later += static_cast<int>(e - b); }));
    EXPECT_EQ(later, 50);
}

TEST(ThreadPool, NestedLoopsAndErrorsReachTheCaller)
{
    // A piece that starts a loop of its own runs it on its thread: with one
    // worker, waiting for the pool would wait for itself.
    ThreadPool pool(1);
    // Four outer pieces of ten indices each make 40.
    std::atomic<int> inner{0};
    EXPECT_TRUE(pool.parallelFor(4, 1, [&](int64_t, int64_t) {
        EXPECT_TRUE(pool.onWorkerThread());
        pool.parallelFor(10, 1, [&](int64_t b, int64_t e) { inner += static_cast<int>(e - b); });
    }));
    EXPECT_EQ(inner, 40);
    EXPECT_FALSE(pool.onWorkerThread());

    // The exception is thrown on a worker but must come out of parallelFor in the calling thread.
    // A grain of 1 lets a piece begin at 5.
    EXPECT_THROW(pool.parallelFor(8, 1,
                                  [](int64_t begin, int64_t) {
                                      if (begin == 5)
                                          throw std::runtime_error("piece 5");
                                  }),
                 std::runtime_error);

    pool.resize(3);
    EXPECT_EQ(pool.threadCount(), 3);
    EXPECT_GE(usableCoreCount(), 1);
    EXPECT_GE(ThreadPool::shared().threadCount(), 1);
}
