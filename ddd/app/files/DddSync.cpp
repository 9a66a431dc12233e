#include <chrono>
#include <cstring>
#include <map>

#include "ddd/app/files/PlacingBatch.h"
#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SyncPairs.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/Sha.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"

namespace ddd::app {
namespace {

bool sameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// A source file read at most once, when its content is first needed.
class SourceContent {
  public:
    SourceContent(const std::filesystem::path& path, const platform::FileState& state, platform::FileSeam& files)
        : path_(path), state_(state), files_(files) {}
    std::uint64_t size() const { return state_.size; }
    // As seen before the first read: a change after it changes the times.
    const platform::FileState& state() const { return state_; }
    // The bytes; null when the file cannot be read.
    const std::vector<std::uint8_t>* bytes() {
        if (!tried_) {
            tried_ = true;
            std::error_code ec;
            ok_ = files_.read(path_, bytes_, ec, kReadLimit);
        }
        return ok_ ? &bytes_ : nullptr;
    }

  private:
    std::filesystem::path path_;
    platform::FileState state_;
    platform::FileSeam& files_;
    std::vector<std::uint8_t> bytes_;
    bool tried_ = false;
    bool ok_ = false;
};

// The target folder as the sync sees it: the names on disk and the copies of this run that
// still wait for their rename (their size and digest).
class SyncTarget {
  public:
    SyncTarget(const std::filesystem::path& folder, platform::FileSeam& files, SyncPairs& pairs)
        : folder_(folder), files_(files), pairs_(pairs) {}

    // The name a download takes in the target: its own name or the first free numbered form;
    // none when the name or one of its numbered forms already holds the same content, and when
    // the source could not be read (`unread` set). Sizes are compared first; content is read
    // only for a file of the same size, and not at all for a pair compared before and unchanged
    // since.
    std::optional<std::string> nameFor(const std::string& name, SourceContent& source, bool& unread) {
        unread = false;
        for (unsigned n = 1;; ++n) {
            const std::string candidate = numberedName(name, n);
            if (const auto pending = pending_.find(candidate); pending != pending_.end()) {
                if (pending->second.first != source.size()) continue;
                const std::vector<std::uint8_t>* bytes = source.bytes();
                if (bytes == nullptr) return unread = true, std::nullopt;
                if (sha256(*bytes) == pending->second.second) return std::nullopt;
                continue;
            }
            std::error_code ec;
            const platform::FileState state = files_.contentStatus(folder_ / candidate, ec);
            if (!ec && !state.exists) return candidate;
            if (ec || !state.regular || state.size != source.size()) continue;
            if (const std::optional<bool> same = pairs_.known(source.state(), state)) {
                if (*same) return std::nullopt;
                continue;
            }
            const std::vector<std::uint8_t>* bytes = source.bytes();
            if (bytes == nullptr) return unread = true, std::nullopt;
            std::vector<std::uint8_t> held;
            if (!files_.read(folder_ / candidate, held, ec, kReadLimit)) continue;
            const bool same = sameBytes(held, *bytes);
            pairs_.remember(source.state(), state, same);
            if (same) return std::nullopt;
        }
    }

    void reserve(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        pending_.emplace(name, std::make_pair(static_cast<std::uint64_t>(bytes.size()), sha256(bytes)));
    }
    void placed() { pending_.clear(); }

  private:
    std::filesystem::path folder_;
    platform::FileSeam& files_;
    SyncPairs& pairs_;
    std::map<std::string, std::pair<std::uint64_t, std::vector<std::uint8_t>>> pending_;
};

}  // namespace

SyncMemory syncMemoryNow() {
    // FAT keeps modification times to two seconds; one more for rounding up.
    constexpr std::int64_t kSettleNs = 3'000'000'000;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return {syncPairsFile(), std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - kSettleNs};
}

DddSyncResult copyNewDddFiles(const std::string& source, const std::string& target,
                              platform::FileSeam& files) {
    return copyNewDddFiles(source, target, files, syncMemoryNow());
}

DddSyncResult copyNewDddFiles(const std::string& source, const std::string& target, platform::FileSeam& files,
                              const SyncMemory& memory) {
    DddSyncResult result;
    if (source.empty() || target.empty()) return result;
    const std::filesystem::path root = archive::utf8ToPath(source);
    const std::filesystem::path folder = walk::longPathForm(archive::utf8ToPath(target));
    platform::removeStalePlacings(folder);
    walk::Options rules({walk::Root{root, walk::broadRootKind(root)}}, true);
    PlacingBatch placing(files);
    SyncPairs pairs = SyncPairs::load(memory.file, memory.settledBeforeNs);
    SyncTarget there(folder, files, pairs);
    const auto commit = [&] {
        placing.commit([&](std::size_t, const std::filesystem::path&, bool ok) {
            ++(ok ? result.copied : result.failed);
        });
        there.placed();
    };
    const walk::Summary summary = walk::walkRoots(
        rules,
        [&](const walk::FileEntry& entry) {
            const std::filesystem::path src = walk::longPathForm(*entry.path);
            std::error_code ec;
            const platform::FileState state = files.contentStatus(src, ec);
            if (ec || !state.regular) {
                ++result.failed;
                return;
            }
            SourceContent content(src, state, files);
            bool unread = false;
            const std::optional<std::string> name = there.nameFor(entry.path->filename().string(), content, unread);
            if (!name) {
                ++(unread ? result.failed : result.skipped);
                return;
            }
            const std::vector<std::uint8_t>* bytes = content.bytes();
            if (bytes == nullptr || !placing.write(*bytes, state.mtimeNs, folder / *name, 0)) {
                ++result.failed;
                return;
            }
            there.reserve(*name, *bytes);
            if (placing.full()) commit();
        },
        {});
    commit();
    // Losing the memory costs only a full comparison next time.
    pairs.save();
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
