#include "ddd/app/files/PlacingBatch.h"

#include <set>

namespace ddd::app {

bool PlacingBatch::write(std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
                         const std::filesystem::path& final, std::size_t tag) {
    const std::filesystem::path temp = platform::placingName(final.parent_path());
    std::error_code ec;
    if (!files_.writeNew(temp, bytes, mtimeNs, ec)) return false;
    pending_.push_back({temp, final, tag});
    return true;
}

bool PlacingBatch::flushAll() {
    std::set<std::uint64_t> devices;
    bool ok = true;
    for (const Pending& p : pending_) {
        std::error_code ec;
        const platform::FileState folder = files_.status(p.final.parent_path(), ec);
        if (!ec && !devices.insert(folder.device).second) continue;
        ec.clear();
        ok = files_.flushFileSystem(p.final.parent_path(), ec) && ok;
    }
    return ok;
}

void PlacingBatch::commit(const std::function<void(std::size_t, const std::filesystem::path&, bool)>& placed) {
    if (pending_.empty()) return;
    const bool flushed = flushAll();
    std::vector<bool> ok(pending_.size(), false);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        std::error_code ec;
        ok[i] = flushed && files_.renameNoReplace(pending_[i].temp, pending_[i].final, ec);
        if (!ok[i]) files_.remove(pending_[i].temp, ec);
    }
    flushAll();  // the new names
    std::vector<Pending> done;
    done.swap(pending_);
    for (std::size_t i = 0; i < done.size(); ++i) placed(done[i].tag, done[i].final, ok[i]);
}

}  // namespace ddd::app
