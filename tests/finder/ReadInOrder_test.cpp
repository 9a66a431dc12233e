// The hand-over of a scan's reads: files read on several threads, taken one by one in list order
// on the calling thread, claims stopped by more(), a failing read, a single thread, and the buffer
// each reading thread keeps.
#include "ddd/finder/ReadInOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/ScopedEnv.h"

namespace {

using ddd::finder::detail::kReadAhead;
using ddd::finder::detail::ReadBuffer;
using ddd::finder::detail::readInOrder;

// Numbers start at 1000, so no file equals the 0 that slotFile is filled with; a take from a slot
// that was not read yet shows up as a mismatch.
std::vector<std::size_t> fileList(std::size_t count) {
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < count; ++i) files.push_back(1000 + i);
    return files;
}

// What the reads and takes of one run saw.
struct OrderRecord {
    // One entry for each read-ahead slot, written by the reads without the mutex. That works only
    // because two reads never hold the same slot at once and a slot's take comes after its read.
    std::vector<std::size_t> slotFile = std::vector<std::size_t>(kReadAhead, 0);
    // Guards readThreads and buffersOf, which several reading threads change.
    std::mutex mutex;
    std::set<std::thread::id> readThreads;
    std::map<std::thread::id, std::set<const ReadBuffer*>> buffersOf;
    std::vector<std::size_t> taken;
    std::atomic<std::size_t> reads{0};
    bool takenOnCaller = true;
    bool takenAfterItsRead = true;
};

// Claims go on while fewer than stopAfter files were taken: files.size() + 1 never stops a run,
// and 0 prevents the first claim. taken has no lock, so more() must not run at the same time as a
// take.
void runRecorded(OrderRecord& record, const std::vector<std::size_t>& files, std::size_t stopAfter) {
    const std::thread::id caller = std::this_thread::get_id();
    readInOrder(
        files,
        [&](std::size_t slot, std::size_t file, ReadBuffer& buffer) {
            record.slotFile[slot] = file;
            ++record.reads;
            const std::lock_guard lock(record.mutex);
            record.readThreads.insert(std::this_thread::get_id());
            record.buffersOf[std::this_thread::get_id()].insert(&buffer);
        },
        [&](std::size_t slot, std::size_t file) {
            if (std::this_thread::get_id() != caller) record.takenOnCaller = false;
            // The slot must still hold this file. Another number means that the take came before
            // its read, or that the slot was given to a later file too early.
            if (record.slotFile[slot] != file) record.takenAfterItsRead = false;
            record.taken.push_back(file);
        },
        [&] { return record.taken.size() < stopAfter; });
}

TEST(ReadInOrder, TakesEveryFileOnceInListOrderOnTheCallingThreadAfterItsRead) {
    // Ten times the number of slots forces them to be reused, and the extra 7 leaves a last round
    // that does not fill them.
    const std::vector<std::size_t> files = fileList(10 * kReadAhead + 7);
    OrderRecord record;
    runRecorded(record, files, files.size() + 1);
    EXPECT_EQ(record.taken, files);
    EXPECT_EQ(record.reads.load(), files.size());
    EXPECT_TRUE(record.takenOnCaller);
    EXPECT_TRUE(record.takenAfterItsRead);
}

TEST(ReadInOrder, ClaimsStopWhenMoreSaysNoAndEveryClaimedFileIsTaken) {
    const std::vector<std::size_t> files = fileList(10 * kReadAhead);
    OrderRecord record;
    runRecorded(record, files, 10);
    ASSERT_GE(record.taken.size(), 10u);
    // Files read ahead before the stop are still taken, in order; none further is read.
    EXPECT_EQ(record.taken, std::vector<std::size_t>(files.begin(), files.begin() + record.taken.size()));
    EXPECT_EQ(record.reads.load(), record.taken.size());
    // At the tenth take no more than kReadAhead further files can have been claimed, which bounds
    // the overrun.
    EXPECT_LE(record.taken.size(), 10 + kReadAhead);
    EXPECT_TRUE(record.takenAfterItsRead);

    // more() is asked before the first claim, so a limit of 0 reads nothing.
    OrderRecord none;
    runRecorded(none, files, 0);
    EXPECT_EQ(none.reads.load(), 0u);
    EXPECT_TRUE(none.taken.empty());
}

TEST(ReadInOrder, AFailedReadLeavesAfterTheThreadsJoined) {
    const std::vector<std::size_t> files = fileList(4 * kReadAhead);
    std::atomic<std::size_t> reads{0};
    std::size_t takes = 0;
    EXPECT_THROW(readInOrder(
                     files,
                     [&](std::size_t, std::size_t file, ReadBuffer&) {
                         ++reads;
                         // The failing file has kReadAhead + 3 files before it. Takes keep list
                         // order, so no more than those can be taken. The lambdas refer to this
                         // test's locals, so the threads must have ended before the exception
                         // leaves readInOrder.
                         if (file == files[kReadAhead + 3]) throw std::runtime_error("read failed");
                     },
                     [&](std::size_t, std::size_t) { ++takes; }, [] { return true; }),
                 std::runtime_error);
    EXPECT_LE(takes, kReadAhead + 3);
    EXPECT_LE(reads.load(), files.size());
}

TEST(ReadInOrder, OneThreadReadsAndTakesEverythingOnTheCaller) {
    const ddd::testing::ScopedEnv oneThread("DDD_MAX_THREADS", "1");
    // More files than two rounds of slots: a single thread has to take files between its reads, or
    // it would run out of free slots.
    const std::vector<std::size_t> files = fileList(2 * kReadAhead + 1);
    OrderRecord record;
    runRecorded(record, files, files.size() + 1);
    EXPECT_EQ(record.taken, files);
    EXPECT_EQ(record.readThreads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(ReadInOrder, EachThreadReadsIntoOneBufferOfItsOwn) {
    const ddd::testing::ScopedEnv threads("DDD_MAX_THREADS", "4");
    const std::vector<std::size_t> files = fileList(8 * kReadAhead);
    OrderRecord record;
    runRecorded(record, files, files.size() + 1);
    // Collects the buffers of all threads. If two threads shared one, each would still count a
    // single buffer, but this set would be smaller than the number of threads. The comparison uses
    // the threads that did read, as 4 is just the upper limit.
    std::set<const ReadBuffer*> all;
    for (const auto& [thread, buffers] : record.buffersOf) {
        EXPECT_EQ(buffers.size(), 1u);
        all.insert(buffers.begin(), buffers.end());
    }
    EXPECT_EQ(all.size(), record.buffersOf.size());
}

}  // namespace
