#include "ddd/app/files/PlacingBatch.h"

#include <set>

namespace ddd::app {

bool PlacingBatch::write(std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
                         const std::filesystem::path& final, std::size_t tag, std::error_code& ec) {
    const std::filesystem::path temp = platform::placingName(final.parent_path());
    if (!files_.writeNew(temp, bytes, mtimeNs, ec)) return false;
    pending_.push_back({temp, final, tag});
    bytes_ += bytes.size();
    return true;
}

std::error_code PlacingBatch::flushAll() {
    std::set<std::uint64_t> devices;
    std::set<std::filesystem::path> folders;  // each looked at once: a batch mostly fills a few
    std::error_code first;
    for (const Pending& p : pending_) {
        if (!folders.insert(p.final.parent_path()).second) continue;
        std::error_code ec;
        const platform::FileState folder = files_.status(p.final.parent_path(), ec);
        if (!ec && !devices.insert(folder.device).second) continue;
        ec.clear();
        if (!files_.flushFileSystem(p.final.parent_path(), ec) && !first) {
            first = ec ? ec : std::make_error_code(std::errc::io_error);
        }
    }
    return first;
}

void PlacingBatch::commit(const Placed& placed) {
    if (pending_.empty()) return;
    const std::error_code flushed = flushAll();
    std::vector<std::error_code> errors(pending_.size(), flushed);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (!flushed && !files_.renameNoReplace(pending_[i].temp, pending_[i].final, errors[i]) && !errors[i]) {
            errors[i] = std::make_error_code(std::errc::io_error);
        }
        std::error_code ignored;
        if (errors[i]) files_.remove(pending_[i].temp, ignored);
    }
    flushAll();  // the new names
    std::vector<Pending> done;
    done.swap(pending_);
    bytes_ = 0;
    for (std::size_t i = 0; i < done.size(); ++i) placed(done[i].tag, done[i].final, errors[i]);
}

}  // namespace ddd::app
