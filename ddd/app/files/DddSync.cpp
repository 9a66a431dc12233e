#include <set>

#include "ddd/app/files/PlacingBatch.h"
#include "ddd/app/files/Sort.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FileRead.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"

namespace ddd::app {

DddSyncResult copyNewDddFiles(const std::string& source, const std::string& target,
                              platform::FileSeam& files) {
    DddSyncResult result;
    if (source.empty() || target.empty()) return result;
    const std::filesystem::path root = archive::utf8ToPath(source);
    const std::filesystem::path folder = walk::longPathForm(archive::utf8ToPath(target));
    walk::Options rules({walk::Root{root, walk::broadRootKind(root)}}, false);
    PlacingBatch placing(files);
    std::set<std::string> reserved;  // names written in this run, not yet renamed
    const auto commit = [&] {
        placing.commit([&](std::size_t, const std::filesystem::path&, bool ok) {
            ++(ok ? result.copied : result.failed);
        });
        reserved.clear();
    };
    const walk::Summary summary = walk::walkRoots(
        rules,
        [&](const walk::FileEntry& entry) {
            const std::filesystem::path name = entry.path->filename();
            const std::filesystem::path final = folder / name;
            std::error_code ec;
            if (reserved.contains(name.string()) || files.status(final, ec).exists) {
                ++result.skipped;
                return;
            }
            const std::filesystem::path src = walk::longPathForm(*entry.path);
            const platform::FileState state = files.status(src, ec);
            std::vector<std::uint8_t> bytes;
            if (ec || !state.regular || !files.read(src, bytes, ec, kReadLimit) ||
                !placing.write(bytes, state.mtimeNs, final, 0)) {
                ++result.failed;
                return;
            }
            reserved.insert(name.string());
            if (placing.full()) commit();
        },
        {});
    commit();
    result.foldersUnreadable = summary.foldersUnreadable;
    result.foldersSkipped = summary.foldersSkipped;
    result.failed += summary.filesFailed + summary.filesBadName;
    if (summary.roots.empty()) {
        result.rootUnreadable = true;
        result.incomplete = true;
        return result;
    }
    const walk::RootStatus status = summary.roots[0].status;
    result.rootUnreadable = status == walk::RootStatus::unreadable || status == walk::RootStatus::notReady;
    result.incomplete = status != walk::RootStatus::complete || walk::anyRootStopped(summary);
    result.ok = !result.rootUnreadable && result.failed == 0;
    return result;
}

std::string syncReplyJson(const DddSyncResult& r) {
    const auto word = [](bool b) { return b ? "true" : "false"; };
    return std::string("{\"ok\":") + word(r.ok) + ",\"copied\":" + std::to_string(r.copied) +
           ",\"skipped\":" + std::to_string(r.skipped) + ",\"failed\":" + std::to_string(r.failed) +
           ",\"foldersUnreadable\":" + std::to_string(r.foldersUnreadable) +
           ",\"foldersSkipped\":" + std::to_string(r.foldersSkipped) +
           ",\"rootUnreadable\":" + word(r.rootUnreadable) + ",\"incomplete\":" + word(r.incomplete) + "}";
}

}  // namespace ddd::app
