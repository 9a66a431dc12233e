#pragma once

#include <cstdint>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "ddd/platform/FileSeam.h"

// The sync's memory of source and target files found to hold the same bytes, so that a rerun
// need not read either again. A pair counts only while both files are exactly as they were when
// compared: the same device and inode, size, modification and change time to the nanosecond.
// Any change of either side, and a missing or unreadable memory, means comparing again. One line
// per download the target holds: the memory grows with the archive, not with the pairs tried.
namespace ddd::app {

class SyncPairs {
  public:
    // The memory in `file` (empty when it is missing or not of this form). A pair is remembered
    // only when both files last changed before `settledBeforeNs`: a file changed in the same
    // clock tick as its comparison could keep its times, so such a pair is compared again.
    static SyncPairs load(const std::filesystem::path& file, std::int64_t settledBeforeNs);

    // The pairs remembered for the source as it is now, as the positions [first, last).
    std::pair<std::size_t, std::size_t> remembered(const platform::FileState& source) const;
    // The target (device, inode) of the pair at the position.
    std::pair<std::uint64_t, std::uint64_t> targetAt(std::size_t at) const;
    // Whether the target, as it is now, is still the one of the pair at the position; a pair
    // found so is kept for the next run.
    bool stillSame(std::size_t at, const platform::FileState& target);
    // Whether the two files, as they are now, were found to hold the same bytes; a pair found
    // is kept for the next run.
    bool knownSame(const platform::FileState& source, const platform::FileState& target);
    // The two files were just found to hold the same bytes.
    void remember(const platform::FileState& source, const platform::FileState& target);
    // Writes the pairs this run used or found, whole, when they differ from those loaded.
    bool save() const;

  private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t,
                           std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, unsigned>;
    static Key keyOf(const platform::FileState& source, const platform::FileState& target);

    std::filesystem::path file_;
    std::int64_t settledBeforeNs_ = 0;
    std::vector<Key> loaded_;  // sorted
    std::vector<bool> used_;   // per loaded pair
    std::vector<Key> found_;
};

// The sync's memory in the settings folder.
std::filesystem::path syncPairsFile();

}  // namespace ddd::app
