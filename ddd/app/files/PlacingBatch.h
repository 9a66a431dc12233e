#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "ddd/platform/FileSeam.h"

// Copies placed so that no download name ever holds a partial file: each copy is written under
// a placing name in its target folder; a batch of at most 4,096 copies or 64 MiB is flushed to
// the disk once, then each copy is renamed to its final name (never replacing a file) and the
// renames are flushed once more. A flush costs about as much for a few copies as for many: the
// batch is as large as a run killed part way may have to write again. A batch made on an open
// folder writes, renames and removes in that folder alone, whatever its path leads to meanwhile.
namespace ddd::app {

class PlacingBatch {
  public:
    static constexpr std::size_t kLimit = 4096;
    static constexpr std::uint64_t kBytesLimit = 64u << 20;

    explicit PlacingBatch(platform::FileSeam& files) : files_(files) {}
    // Every copy goes into the open folder (its final path names a file of that folder).
    PlacingBatch(platform::FileSeam& files, platform::FolderAt folder) : files_(files), folder_(folder) {}

    // Writes the copy under a placing name beside `final`; false (nothing left behind, `ec` the
    // reason) when that fails. The tag comes back to the commit callback.
    bool write(std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
               const std::filesystem::path& final, std::size_t tag, std::error_code& ec);
    bool full() const { return pending_.size() >= kLimit || bytes_ >= kBytesLimit; }
    bool empty() const { return pending_.empty(); }

    // Flushes and renames the written copies; `placed(tag, final, ec)` once per copy, in
    // order, after the renames were flushed. A copy whose flush or rename failed is removed
    // and reported with its error.
    using Placed = std::function<void(std::size_t, const std::filesystem::path&, const std::error_code&)>;
    void commit(const Placed& placed);
    // Removes the written copies that were not renamed yet: the run ends without them.
    void discard();

  private:
    struct Pending {
        std::filesystem::path temp;
        std::filesystem::path final;
        std::size_t tag = 0;
    };
    // Flushes every file system the pending copies lie on; the first flush's error.
    std::error_code flushAll();
    bool inFolder() const { return folder_.fd >= 0; }
    bool removeTemp(const std::filesystem::path& temp, std::error_code& ec);

    platform::FileSeam& files_;
    platform::FolderAt folder_;  // fd -1: copies are placed by their paths
    std::vector<Pending> pending_;
    std::uint64_t bytes_ = 0;  // written into the pending copies
};

}  // namespace ddd::app
