#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"

namespace ddd::finder::detail {

// The files a scan reads ahead of the one it takes: the slots their results wait in.
inline constexpr std::size_t kReadAhead = 256;
// A taker that has to wait sleeps until this many files (or all claimed ones) are filled, and
// readers that wait for a free slot sleep until this many are free: one wake-up per batch
// instead of one per file, each a system call.
inline constexpr std::size_t kTakeBatch = 16;

// The bytes of the file a thread reads, kept from file to file: a scan allocates a buffer per
// thread, not one per file (a fresh allocation and its release cost about as much as the read of
// a small download).
using ReadBuffer = std::vector<std::uint8_t>;

// Reads a walked file whole into the thread's buffer; false when it cannot be read. With
// `opened`, the status the open found.
inline bool readWalkedFile(const std::filesystem::path& path, ReadBuffer& bytes) {
    std::error_code ec;
    return readFileBytes(path, bytes, ec, kReadLimit);
}
inline bool readWalkedFile(const std::filesystem::path& path, ReadBuffer& bytes, platform::FileStatus& opened) {
    std::error_code ec;
    return readFileBytes(path, bytes, ec, kReadLimit, opened);
}

// The hand-over between the readers of a scan and the thread that takes the files in list order.
// A file is claimed by the one thread that reads it, filled when its result is in its slot (file
// modulo kReadAhead) and taken after that; a file is claimed only once the file kReadAhead before
// it was taken, so a slot is never filled twice before it is taken. One mutex guards it all:
// the reads and takes it hands over cost far more than its lock.
class ReadWindow {
  public:
    explicit ReadWindow(std::size_t count) : count_(count), filled_(kReadAhead, false) {}

    // The next file for a reader, once its slot is free; false when no file is left to claim
    // or the reading stopped.
    bool claim(std::size_t& file) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (stopped_ || next_ >= count_) return false;
            if (next_ < taken_ + kReadAhead) break;
            ++readersWaiting_;
            forReaders_.wait(lock);
            --readersWaiting_;
        }
        file = next_++;
        return true;
    }
    // The taker's claim of exactly the file it takes next: false when a reader has it.
    bool claimNext(std::size_t file) {
        const std::lock_guard lock(mutex_);
        if (stopped_ || next_ != file) return false;
        ++next_;
        return true;
    }
    void fill(std::size_t file) {
        const std::lock_guard lock(mutex_);
        filled_[file % kReadAhead] = true;
        if (takerWaitsFor_ == file) forTaker_.notify_one();
    }
    // Waits until a reader filled the file: false when nobody will (it was never claimed before
    // the reading stopped, or a reader failed). It sleeps until the batch after the file is in.
    bool waitFilled(std::size_t file) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (failure_) return false;
            if (filled_[file % kReadAhead]) break;
            if (file >= next_ && (stopped_ || file >= count_)) return false;
            // The last file of the batch that is claimed; the file itself once that one is in.
            std::size_t last = std::min(file + kTakeBatch - 1, next_ - 1);
            if (last < file || filled_[last % kReadAhead]) last = file;
            takerWaitsFor_ = last;
            forTaker_.wait(lock);
        }
        takerWaitsFor_ = kNone;
        return true;
    }
    void taken(std::size_t file) {
        const std::lock_guard lock(mutex_);
        filled_[file % kReadAhead] = false;
        taken_ = file + 1;
        if (readersWaiting_ == 0) return;
        // Waiting readers are woken once a batch of slots is free (or all files left fit), not
        // at every take: a wake-up is a system call, and readers woken for one slot sleep again.
        const std::size_t free = taken_ + kReadAhead - next_;
        if (free >= std::min(kTakeBatch, count_ - next_)) forReaders_.notify_all();
    }
    // No file is claimed from now on; files claimed before are still filled.
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        forReaders_.notify_all();
    }
    // A reader failed: the reading stops, and the failure leaves the scan after the threads joined.
    void fail(std::exception_ptr error) {
        const std::lock_guard lock(mutex_);
        if (!failure_) failure_ = error;
        stopped_ = true;
        forReaders_.notify_all();
        forTaker_.notify_all();
    }
    std::exception_ptr failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

  private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::mutex mutex_;
    std::condition_variable forReaders_;
    std::condition_variable forTaker_;
    const std::size_t count_;
    std::size_t next_ = 0;   // the first file not claimed
    std::size_t taken_ = 0;  // the files taken
    std::size_t takerWaitsFor_ = kNone;
    int readersWaiting_ = 0;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::vector<bool> filled_;  // by slot
};

// Works through the listed files: read(k, file, buffer) on several threads, up to kReadAhead files
// ahead of the one taken (k is the file's slot, below kReadAhead; buffer the reading thread's
// ReadBuffer, whose bytes last until its next read), and take(k, file) for each file in
// list order on the calling thread, where progress and cancel are answered. The reader threads are
// started once for the whole list. Files are claimed only while more() is true (asked before the
// first and after each take); every file claimed before is still read and taken. The calling
// thread reads the next file itself when no reader has claimed it.
template <typename Read, typename Take, typename More>
void readInOrder(const std::vector<std::size_t>& files, Read&& read, Take&& take, More&& more) {
    if (files.empty() || !more()) return;
    ReadWindow window(files.size());
    const std::uint32_t workers = ddd::detail::parallelWorkerCount(files.size(), 0);
    std::vector<ReadBuffer> buffers(std::max<std::uint32_t>(workers, 1));
    const auto takeAll = [&] {
        struct StopAtExit {
            ReadWindow& window;
            ~StopAtExit() { window.stop(); }
        } stopAtExit{window};
        for (std::size_t j = 0; j < files.size(); ++j) {
            if (window.claimNext(j)) {
                read(j % kReadAhead, files[j], buffers[0]);
            } else if (!window.waitFilled(j)) {
                break;
            }
            take(j % kReadAhead, files[j]);
            window.taken(j);
            if (!more()) window.stop();
        }
    };
    const auto readAll = [&](ReadBuffer& buffer) {
        std::size_t j = 0;
        while (window.claim(j)) {
            try {
                read(j % kReadAhead, files[j], buffer);
            } catch (...) {
                window.fail(std::current_exception());
                return;
            }
            window.fill(j);
        }
    };
    parallelFor(workers, [&](std::uint64_t worker) { worker == 0 ? takeAll() : readAll(buffers[worker]); });
    if (const std::exception_ptr error = window.failure()) std::rethrow_exception(error);
}

}  // namespace ddd::finder::detail
