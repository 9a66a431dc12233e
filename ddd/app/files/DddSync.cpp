#include <charconv>
#include <chrono>
#include <deque>
#include <unordered_map>

#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/files/PlacingBatch.h"
#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SyncPairs.h"
#include "ddd/archive/FileStat.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FreeName.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/FolderList.h"
#include "ddd/tacho/Sha.h"
#include "ddd/walk/PathText.h"
#include "ddd/walk/Policy.h"

namespace ddd::app {
namespace {

using Digest = std::vector<std::uint8_t>;

// A source file read at most once, when its content is first needed.
class SourceContent {
  public:
    SourceContent(const std::filesystem::path& path, const platform::FileState& state, platform::FileSeam& files)
        : path_(path), state_(state), files_(files) {}
    // As seen before the first read: a change after it changes the times.
    const platform::FileState& state() const { return state_; }
    // The bytes; null when the file cannot be read (`error()` says why).
    const std::vector<std::uint8_t>* bytes() {
        if (!tried_) {
            tried_ = true;
            ok_ = files_.read(path_, bytes_, ec_, kReadLimit);
            if (!ok_ && !ec_) ec_ = std::make_error_code(std::errc::io_error);
        }
        return ok_ ? &bytes_ : nullptr;
    }
    const Digest* digest() {
        if (digest_.empty() && bytes() != nullptr) digest_ = sha256(bytes_);
        return ok_ ? &digest_ : nullptr;
    }
    std::string error() const { return fileCauseSentence(ec_, path_.string()); }

  private:
    std::filesystem::path path_;
    platform::FileState state_;
    platform::FileSeam& files_;
    std::vector<std::uint8_t> bytes_;
    Digest digest_;
    std::error_code ec_;
    bool tried_ = false;
    bool ok_ = false;
};

// One name the target holds, looked at (and read) only when a download of its name needs it.
struct Held {
    std::string name;
    unsigned number = 0;  // of its numbered form, 0 for an unnumbered name
    platform::FileState state;
    Digest digest;        // empty until read
    bool looked = false;
    bool unreadable = false;
    bool ofThisRun = false;  // a copy of this run: its size and digest known, its state not looked at
    bool gone = false;       // a copy of this run that could not be placed
};

// Whether `name` is the n-th numbered form of `base`, without building it for a base too short
// to be shortened.
bool isNumberedForm(std::string_view name, std::string_view base, unsigned n) {
    if (base.size() + 6 > kLongestFileName) return numberedFileName(base, n) == name;
    const std::size_t dot = base.rfind('.');
    const std::size_t stem = dot == std::string_view::npos || dot == 0 ? base.size() : dot;
    char digits[8];
    const auto [end, err] = std::to_chars(digits, digits + sizeof digits, n);
    const std::string_view number(digits, static_cast<std::size_t>(end - digits));
    return err == std::errc() && name.size() == base.size() + number.size() + 3 &&
           name.substr(0, stem) == base.substr(0, stem) && name.substr(stem, 2) == " (" &&
           name.substr(stem + 2, number.size()) == number && name[stem + 2 + number.size()] == ')' &&
           name.substr(stem + 3 + number.size()) == base.substr(stem);
}

// The target folder as the sync sees it: the names it held when the run began, listed once, and
// the copies of this run. A download's copies are found among its own name and that name's
// numbered forms, by size and then by content digest; each held file is looked at and read at
// most once per run.
class TargetIndex {
  public:
    TargetIndex(const std::filesystem::path& folder, platform::FileSeam& files) : folder_(folder), files_(files) {}

    // Lists the folder; the errno of a listing that failed.
    int list() {
        platform::FolderListing listing;
        if (const int err = listing.open(folder_)) return err;
        for (;;) {
            std::string_view name;
            platform::EntryKind kind{};
            if (const int err = listing.next(name, kind)) return err;
            if (name.empty()) return 0;
            if (name != "." && name != "..") add(std::string(name));
        }
    }

    // The held files of the name and its numbered forms.
    std::vector<Held*> family(const std::string& name) {
        std::vector<Held*> out;
        if (const auto it = byName_.find(name); it != byName_.end() && !it->second->gone) out.push_back(it->second);
        std::string keys[3];
        std::size_t count = 0;
        for (const unsigned n : {2u, 10u, 100u}) {
            std::string key = splitNumberedName(numberedFileName(name, n)).base;
            if (std::find(keys, keys + count, key) == keys + count) keys[count++] = std::move(key);
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto it = byBase_.find(keys[k]);
            if (it == byBase_.end()) continue;
            for (Held* held : it->second) {
                if (!held->gone && isNumberedForm(held->name, name, held->number)) out.push_back(held);
            }
        }
        return out;
    }

    void look(Held& held) {
        if (held.looked) return;
        held.looked = true;
        std::error_code ec;
        held.state = files_.contentStatus(folder_ / held.name, ec);
        if (ec) held.state = {};
    }

    // The content digest of a held regular file; null when it cannot be read.
    const Digest* digest(Held& held) {
        if (held.digest.empty() && !held.unreadable) {
            std::vector<std::uint8_t> bytes;
            std::error_code ec;
            if (files_.read(folder_ / held.name, bytes, ec, kReadLimit)) {
                held.digest = sha256(bytes);
            } else {
                held.unreadable = true;
            }
        }
        return held.unreadable ? nullptr : &held.digest;
    }

    // The first free numbered form of the name; `looked` is the last name looked at.
    FreeNumber freeNumber(const std::string& name, std::filesystem::path& looked) {
        const auto cursor = cursor_.find(name);
        return firstFreeNumber(
            [&](unsigned n, std::error_code& ec) {
                const std::string candidate = numberedFileName(name, n);
                if (const auto it = byName_.find(candidate); it != byName_.end() && !it->second->gone) return false;
                looked = folder_ / candidate;
                const platform::FileState state = files_.status(looked, ec);
                if (ec || !state.exists) return !ec;
                add(candidate)->looked = false;  // there now, though not when listed
                return false;
            },
            cursor == cursor_.end() ? 1 : cursor->second);
    }

    // A copy of this run written under the n-th form of `name`, waiting for its rename.
    Held* addCopy(const std::string& name, unsigned n, std::uint64_t size, const Digest& digest) {
        Held* held = add(numberedFileName(name, n));
        held->ofThisRun = held->looked = true;
        held->state.exists = held->state.regular = true;
        held->state.size = size;
        held->digest = digest;
        cursor_[name] = n + 1;
        return held;
    }
    // The copy could not be placed: its name is free again.
    void dropCopy(Held* held, const std::string& name, unsigned n) {
        held->gone = true;
        unsigned& cursor = cursor_[name];
        cursor = std::min(cursor, n);
    }

    const std::filesystem::path& folder() const { return folder_; }

  private:
    Held* add(std::string name) {
        Held& held = held_.emplace_back();
        NumberedName numbered = splitNumberedName(name);
        held.number = numbered.number;
        held.name = std::move(name);
        byName_[held.name] = &held;
        if (numbered.number != 0) byBase_[numbered.base].push_back(&held);
        return &held;
    }

    std::filesystem::path folder_;
    platform::FileSeam& files_;
    std::deque<Held> held_;
    std::unordered_map<std::string, Held*> byName_;
    std::unordered_map<std::string, std::vector<Held*>> byBase_;
    std::unordered_map<std::string, unsigned> cursor_;  // per name, the first number not known taken
};

// Whether the target already holds the download: through the memory of pairs found the same,
// else by size and content digest. A read of the source that fails sets `unread`.
bool heldAlready(TargetIndex& there, const std::vector<Held*>& family, SourceContent& source, SyncPairs& pairs,
                 bool& unread) {
    const platform::FileState& state = source.state();
    if (pairs.anyFor(state)) {
        for (Held* held : family) {
            if (held->ofThisRun) continue;
            there.look(*held);
            if (pairs.knownSame(state, held->state)) return true;
        }
    }
    for (Held* held : family) {
        there.look(*held);
        if (!held->state.regular || held->state.size != state.size) continue;
        const Digest* theirs = there.digest(*held);
        if (theirs == nullptr) continue;
        const Digest* ours = source.digest();
        if (ours == nullptr) return unread = true, false;
        if (*theirs != *ours) continue;
        if (!held->ofThisRun) pairs.remember(state, held->state);
        return true;
    }
    return false;
}

// A copy written and waiting for its rename.
struct Placement {
    Held* held;
    std::string name;
    unsigned number;
};

}  // namespace

void addFailure(std::vector<std::string>& failures, std::string sentence) {
    if (failures.size() < kNamedFailures) failures.push_back(std::move(sentence));
}

std::string failuresJson(const std::vector<std::string>& failures) {
    if (failures.empty()) return {};
    std::string out = ",\"failures\":[";
    for (std::size_t i = 0; i < failures.size(); ++i) out += (i ? "," : "") + jsonString(failures[i]);
    return out + "]";
}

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
    // A target that is not there, or cannot be listed, is said once rather than for every file.
    std::error_code targetError;
    const platform::FileState targetState = files.contentStatus(folder, targetError);
    if (targetError || !targetState.directory) {
        result.error = targetError ? fileCauseSentence(targetError, target) : sentence::kCauseFolderMissing + target;
        return result;
    }
    platform::removeStalePlacings(folder);
    TargetIndex there(folder, files);
    if (const int err = there.list()) {
        result.error = fileCauseSentence(std::error_code(err, std::generic_category()), target);
        return result;
    }
    walk::Options rules({walk::Root{root, walk::broadRootKind(root)}}, true);
    PlacingBatch placing(files);
    SyncPairs pairs = SyncPairs::load(memory.file, memory.settledBeforeNs);
    std::vector<Placement> placements;
    const auto fail = [&](std::string sentence) {
        ++result.failed;
        addFailure(result.failures, std::move(sentence));
    };
    const auto commit = [&] {
        placing.commit([&](std::size_t tag, const std::filesystem::path& final, const std::error_code& ec) {
            if (!ec) {
                ++result.copied;
                return;
            }
            fail(writeCauseSentence(ec, final));
            there.dropCopy(placements[tag].held, placements[tag].name, placements[tag].number);
        });
        placements.clear();
    };
    const walk::Summary summary = walk::walkRoots(
        rules,
        [&](const walk::FileEntry& entry) {
            const std::filesystem::path src = walk::longPathForm(*entry.path);
            std::error_code ec;
            const platform::FileState state = files.contentStatus(src, ec);
            if (ec || !state.regular) {
                if (!ec) ec = std::make_error_code(state.exists ? std::errc::io_error : std::errc::no_such_file_or_directory);
                fail(fileCauseSentence(ec, src.string()));
                return;
            }
            SourceContent content(src, state, files);
            const std::string name = entry.path->filename().string();
            bool unread = false;
            if (heldAlready(there, there.family(name), content, pairs, unread)) {
                ++result.skipped;
                return;
            }
            const std::vector<std::uint8_t>* bytes = content.bytes();
            if (unread || bytes == nullptr) {
                fail(content.error());
                return;
            }
            std::filesystem::path looked = folder / name;
            const FreeNumber free = there.freeNumber(name, looked);
            if (free.number == 0) {
                fail(free.ec == std::errc::file_exists ? sentence::kCauseNoFreeName + (folder / name).string()
                                                       : fileCauseSentence(free.ec, looked.string()));
                return;
            }
            const std::filesystem::path final = folder / numberedFileName(name, free.number);
            if (!placing.write(*bytes, state.mtimeNs, final, placements.size(), ec)) {
                fail(writeCauseSentence(ec, final));
                return;
            }
            placements.push_back({there.addCopy(name, free.number, bytes->size(), *content.digest()), name, free.number});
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
    std::string out = std::string("{\"ok\":") + word(r.ok) + ",\"copied\":" + std::to_string(r.copied) +
                      ",\"skipped\":" + std::to_string(r.skipped) + ",\"failed\":" + std::to_string(r.failed) +
                      ",\"foldersUnreadable\":" + std::to_string(r.foldersUnreadable) +
                      ",\"foldersSkipped\":" + std::to_string(r.foldersSkipped) +
                      ",\"rootUnreadable\":" + word(r.rootUnreadable) + ",\"incomplete\":" + word(r.incomplete);
    out += failuresJson(r.failures);
    const std::string error = r.error.empty() && !r.failures.empty() ? r.failures.front() : r.error;
    if (!error.empty()) out += ",\"error\":" + jsonString(error);
    return out + "}";
}

}  // namespace ddd::app
