/*
 * Keeps the written copies in pending_ until commit flushes, renames and reports them.
 */
#include "ddd/app/PlacingBatch.h"

namespace ddd::app {

bool PlacingBatch::write(std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
                         const std::filesystem::path& final, std::size_t tag) {
    const std::filesystem::path temp = platform::placingName(folder_);
    std::error_code ec;
    if (!files_.writeNew(temp, bytes, mtimeNs, ec)) return false;
    pending_.push_back({temp, final, tag});
    return true;
}

void PlacingBatch::commit(const std::function<void(std::size_t, const std::filesystem::path&, bool)>& placed) {
    if (pending_.empty()) return;
    std::error_code ec;
    const bool flushed = files_.flushFileSystem(folder_, ec);
    std::vector<bool> ok(pending_.size(), false);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        ec.clear();
        // Without a successful flush no rename is tried, so a final name never appears for bytes
        // that may not be on disk yet.
        ok[i] = flushed && files_.renameNoReplace(pending_[i].temp, pending_[i].final, ec);
        if (!ok[i]) files_.remove(pending_[i].temp, ec);
    }
    ec.clear();
    files_.flushFolder(folder_, ec);
    std::vector<Pending> done;
    // The batch is emptied before the first callback, so a callback can write to it again without
    // changing the list being walked.
    done.swap(pending_);
    for (std::size_t i = 0; i < done.size(); ++i) placed(done[i].tag, done[i].final, ok[i]);
}

}  // namespace ddd::app
