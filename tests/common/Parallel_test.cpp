/*
 * Checks how a loop over item numbers is split among threads. parallelWorkerCount settles the
 * number of workers; runParallelWorkers gives worker w the items w, w + workers, w + 2 * workers
 * and so on, with the caller as worker 0. Tests that need a fixed split call runParallelWorkers
 * with 4 workers and their own spawn function; parallelFor is tested for its worker count, its
 * order with one worker, its results and its exceptions.
 */
#include "ddd/common/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ddd::detail::parallelWorkerCount;

TEST(Parallel, WorkerCountRules) {
    struct Case {
        std::uint64_t count;
        std::uint32_t maxThreads;
        unsigned hardware;
        const char* env;
        std::uint32_t workers;
    };
    // The result is the smallest of items, limit and hardware, where a limit of 0 means none and a
    // positive environment value takes the limit's place, even a higher one: limit 1 with "4"
    // gives 4. At least one worker remains while there are items, and 1048576 is the ceiling.
    const Case cases[] = {
        {3, 0, 16, nullptr, 3},  {100, 0, 16, nullptr, 16},
        {100, 8, 16, "2", 2},    // the environment replaces the caller's limit
        {100, 0, 16, "32", 16},  // ... but never raises above the hardware
        {100, 1, 16, "4", 4},    {100, 1, 16, nullptr, 1},
        {100, 8, 16, "0", 8},  // ignored values
        {100, 8, 16, "-3", 8},   {100, 8, 16, "abc", 8},
        {100, 8, 16, "", 8},     {100, 0, 16, "4xyz", 4},  // read the way atoi reads
        {100, 0, 16, "  +3", 3}, {100, 0, 16, "99999999999999999999", 16},
        {100, 0, 0, nullptr, 1},  // hardware concurrency unknown
        {0, 0, 16, nullptr, 0},  {~std::uint64_t{0}, 0, 4000000, nullptr, 1048576},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parallelWorkerCount(c.count, c.maxThreads, c.hardware, c.env), c.workers)
            << c.count << " items, limit " << c.maxThreads << ", env "
            << (c.env ? c.env : "(unset)");
    }
}

TEST(Parallel, EveryItemRunsOnceInItsWorkersStride) {
    // Each slot is written by the one worker that owns the item, so the vectors need no lock.
    std::vector<std::thread::id> ranOn(5);
    std::vector<int> runs(5, 0);
    const auto body = [&](std::uint64_t i) {
        ranOn[i] = std::this_thread::get_id();
        ++runs[i];
    };
    ddd::detail::runParallelWorkers(5, body, 4, [](auto&& run) { return std::thread(run); });
    EXPECT_EQ(runs, std::vector<int>(5, 1));
    EXPECT_EQ(ranOn[0], std::this_thread::get_id());  // the caller is worker 0 ...
    EXPECT_EQ(ranOn[4], std::this_thread::get_id());  // ... and takes item 0 + 4
    EXPECT_EQ((std::set<std::thread::id>(ranOn.begin(), ranOn.end()).size()), 4u);
}

TEST(Parallel, SerialAtOneWorkerInIndexOrder) {
    // The variable would replace the limit of 1 passed below, and push_back on several threads
    // would race.
    if (std::getenv("DDD_MAX_THREADS") != nullptr) GTEST_SKIP() << "DDD_MAX_THREADS is set";
    std::vector<std::uint64_t> order;
    const auto caller = std::this_thread::get_id();
    EXPECT_EQ(ddd::parallelFor(
                  6,
                  [&](std::uint64_t i) {
                      EXPECT_EQ(std::this_thread::get_id(), caller);
                      order.push_back(i);
                  },
                  1),
              1u);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ddd::parallelFor(0, [](std::uint64_t) { FAIL(); }), 0u);
}

TEST(Parallel, ParallelForFillsEverySlot) {
    std::vector<std::uint64_t> squares(1000, 0);
    const std::uint32_t workers =
        ddd::parallelFor(squares.size(), [&](std::uint64_t i) { squares[i] = i * i; });
    EXPECT_GE(workers, 1u);
    for (std::uint64_t i = 0; i < squares.size(); ++i) ASSERT_EQ(squares[i], i * i);
}

TEST(Parallel, FirstExceptionIsRethrownAfterAllJoinsAndStopsTheRest) {
    // 4 workers: item 2 belongs to worker 2, item 7 to worker 3. Both throwers wait until
    // both have started, so both throw and exactly one exception reaches the caller.
    std::vector<std::atomic<bool>> ran(1000);
    std::atomic<int> failing{0};
    const auto body = [&](std::uint64_t i) {
        ran[i] = true;
        if (i == 2 || i == 7) {
            // Without the wait the first throw could stop the other worker before its item. The
            // wait ends only because 2 % 4 and 7 % 4 differ, so the two items run on different
            // threads.
            ++failing;
            while (failing.load() < 2) std::this_thread::yield();
            throw std::runtime_error("item " + std::to_string(i));
        }
    };
    try {
        ddd::detail::runParallelWorkers(1000, body, 4, [](auto&& run) { return std::thread(run); });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what == "item 2" || what == "item 7") << what;
    }
    EXPECT_TRUE(ran[2] && ran[7]);
    EXPECT_FALSE(ran[6]);  // the failed workers' later items never start
    EXPECT_FALSE(ran[11]);
}

TEST(Parallel, SerialExceptionLeavesAtOnce) {
    if (std::getenv("DDD_MAX_THREADS") != nullptr) GTEST_SKIP() << "DDD_MAX_THREADS is set";
    int ran = 0;
    EXPECT_THROW(ddd::parallelFor(
                     5,
                     [&](std::uint64_t i) {
                         ++ran;
                         if (i == 1) throw std::logic_error("x");
                     },
                     1),
                 std::logic_error);
    // Items 0 and 1 ran; the throw leaves before item 2.
    EXPECT_EQ(ran, 2);
}

TEST(Parallel, ThreadThatCannotStartHasItsItemsRunByTheCaller) {
    std::vector<int> runs(23, 0);
    std::vector<std::thread::id> ranOn(23);
    int spawned = 0;
    // The first call starts worker 1; the second throws what std::thread throws when the system
    // has no thread to give.
    const auto spawn = [&](auto&& run) {
        if (++spawned == 2)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(run);
    };
    const auto body = [&](std::uint64_t i) {
        ++runs[i];
        ranOn[i] = std::this_thread::get_id();
    };
    ddd::detail::runParallelWorkers(23, body, 4, spawn);
    EXPECT_EQ(runs, std::vector<int>(23, 1));
    for (std::uint64_t i = 0; i < 23; ++i) {
        // Worker 1 keeps items 1, 5, 9 and so on up to 21. Worker 3 runs on the caller too,
        // although a third spawn would succeed: after one failure no more threads are started.
        if (i % 4 != 1)
            EXPECT_EQ(ranOn[i], std::this_thread::get_id()) << i;
        else
            EXPECT_NE(ranOn[i], std::this_thread::get_id()) << i;
    }
}

TEST(Parallel, LoopsNest) {
    std::vector<std::vector<int>> grid(8, std::vector<int>(8, 0));
    // Each inner loop is done before its outer item ends, so row i is complete when that item
    // returns.
    ddd::parallelFor(8, [&](std::uint64_t i) {
        ddd::parallelFor(8, [&](std::uint64_t j) { grid[i][j] = static_cast<int>(i * 8 + j); });
    });
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) ASSERT_EQ(grid[i][j], i * 8 + j);
}

}  // namespace
