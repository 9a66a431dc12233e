#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <tuple>

#include "ddd/platform/FileSeam.h"

// The sync's memory of source and target files it compared (same bytes or not), so that a rerun
// need not read both again. A pair counts only while both files are exactly as they were when
// compared: the same device and inode, size, modification and change time to the nanosecond.
// Any change of either side, and a missing or unreadable memory, means comparing again.
namespace ddd::app {

class SyncPairs {
  public:
    // The memory in `file` (empty when it is missing or not of this form). A pair is remembered
    // only when both files last changed before `settledBeforeNs`: a file changed in the same
    // clock tick as its comparison could keep its times, so such a pair is compared again.
    static SyncPairs load(const std::filesystem::path& file, std::int64_t settledBeforeNs);

    // Whether the two files hold the same bytes, known when both are unchanged since they were
    // compared; none otherwise.
    std::optional<bool> known(const platform::FileState& source, const platform::FileState& target);
    // The two files were just compared (`same`: they hold the same bytes).
    void remember(const platform::FileState& source, const platform::FileState& target, bool same);
    // Writes the pairs this run used or confirmed, whole, when they differ from those loaded.
    bool save() const;

  private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::int64_t, std::int64_t,
                           std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, unsigned>;
    static Key keyOf(const platform::FileState& source, const platform::FileState& target, bool same);

    std::filesystem::path file_;
    std::int64_t settledBeforeNs_ = 0;
    std::set<Key> loaded_;
    std::set<Key> kept_;
};

// The sync's memory in the settings folder.
std::filesystem::path syncPairsFile();

}  // namespace ddd::app
