/*
 * Holds written copies back under temporary names until their contents are flushed, and only then
 * gives them their final names. Copies gather in the pending list through write and stay there
 * until commit places them or discard removes them. With an open folder, the writes, renames and
 * removals go by its handle and the bare file name; without one they go by full path.
 */
#include "ddd/app/files/PlacingBatch.h"

#include <set>

namespace ddd::app {

bool PlacingBatch::write(std::span<const std::uint8_t> bytes, std::int64_t mtimeNs,
                         const std::filesystem::path& final, std::size_t tag, std::error_code& ec) {
    const std::filesystem::path temp = platform::placingName(final.parent_path());
    const bool written = inFolder() ? files_.writeNewIn(folder_, temp.filename().c_str(), bytes, mtimeNs, ec)
                                    : files_.writeNew(temp, bytes, mtimeNs, ec);
    if (!written) return false;
    pending_.push_back({temp, final, tag});
    bytes_ += bytes.size();
    return true;
}

bool PlacingBatch::removeTemp(const std::filesystem::path& temp, std::error_code& ec) {
    return inFolder() ? files_.removeIn(folder_, temp.filename().c_str(), ec) : files_.remove(temp, ec);
}

std::error_code PlacingBatch::flushAll() {
    std::error_code first;
    if (inFolder()) {
        if (!files_.flushFileSystemIn(folder_, first) && !first) first = std::make_error_code(std::errc::io_error);
        return first;
    }
    std::set<std::uint64_t> devices;
    std::set<std::filesystem::path> folders;  // each looked at once: a batch mostly fills a few
    for (const Pending& p : pending_) {
        if (!folders.insert(p.final.parent_path()).second) continue;
        std::error_code ec;
        const platform::FileState folder = files_.status(p.final.parent_path(), ec);
        // A folder whose device cannot be told is flushed anyway. With folders a and b on device 1
        // and c on device 2, a and c are flushed and b is passed over.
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
    // A failed flush becomes the error of every copy: none is renamed, and each temporary file is
    // removed below.
    std::vector<std::error_code> errors(pending_.size(), flushed);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Pending& p = pending_[i];
        const bool renamed =
            !flushed && (inFolder() ? files_.renameNoReplaceIn(folder_, p.temp.filename().c_str(),
                                                               p.final.filename().c_str(), errors[i])
                                    : files_.renameNoReplace(p.temp, p.final, errors[i]));
        if (!flushed && !renamed && !errors[i]) errors[i] = std::make_error_code(std::errc::io_error);
        std::error_code ignored;
        if (errors[i]) removeTemp(p.temp, ignored);
    }
    flushAll();  // the new names
    std::vector<Pending> done;
    // The batch is emptied before the callbacks run, so they see it ready for new copies.
    done.swap(pending_);
    bytes_ = 0;
    for (std::size_t i = 0; i < done.size(); ++i) placed(done[i].tag, done[i].final, errors[i]);
}

void PlacingBatch::discard() {
    for (const Pending& p : pending_) {
        std::error_code ignored;
        removeTemp(p.temp, ignored);
    }
    pending_.clear();
    bytes_ = 0;
}

}  // namespace ddd::app
