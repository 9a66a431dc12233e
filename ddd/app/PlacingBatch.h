#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "ddd/platform/FileSeam.h"

// Copies placed into one folder so that no download name ever holds a partial file: each copy
// is written under a placing name, the batch is flushed once, then each copy is renamed to its
// final name (never replacing a file) and the folder is flushed once.
namespace ddd::app {

class PlacingBatch {
  public:
    static constexpr std::size_t kLimit = 500;

    PlacingBatch(platform::FileSeam& files, std::filesystem::path folder)
        : files_(files), folder_(std::move(folder)) {}

    // Writes the copy under a placing name; false (nothing left behind) when that fails. The
    // tag comes back to the commit callback.
    bool write(std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
               const std::filesystem::path& final, std::size_t tag);
    bool full() const { return pending_.size() >= kLimit; }
    bool empty() const { return pending_.empty(); }

    // Flushes and renames the written copies; `placed(tag, final, ok)` once per copy, in
    // order. A copy whose flush or rename failed is removed and reported not ok.
    void commit(const std::function<void(std::size_t, const std::filesystem::path&, bool)>& placed);

  private:
    struct Pending {
        std::filesystem::path temp;
        std::filesystem::path final;
        std::size_t tag = 0;
    };
    platform::FileSeam& files_;
    std::filesystem::path folder_;
    std::vector<Pending> pending_;
};

}  // namespace ddd::app
