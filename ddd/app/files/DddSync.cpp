#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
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

using Digest = std::array<std::uint8_t, 32>;

Digest digestOf(std::span<const std::uint8_t> bytes) {
    const std::vector<std::uint8_t> sha = sha256(bytes);
    Digest digest{};
    std::copy_n(sha.begin(), std::min(sha.size(), digest.size()), digest.begin());
    return digest;
}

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
        if (!digested_ && bytes() != nullptr) {
            digest_ = digestOf(bytes_);
            digested_ = true;
        }
        return ok_ ? &digest_ : nullptr;
    }
    std::string error() const { return fileCauseSentence(ec_, path_.string()); }

  private:
    std::filesystem::path path_;
    platform::FileState state_;
    platform::FileSeam& files_;
    std::vector<std::uint8_t> bytes_;
    Digest digest_{};
    bool digested_ = false;
    std::error_code ec_;
    bool tried_ = false;
    bool ok_ = false;
};

// One name the target holds, looked at (and read) only when a download of its name needs it.
struct Held {
    std::string name;
    unsigned number = 0;  // of its numbered form, 0 for an unnumbered name
    platform::FileState state;
    Digest digest{};
    bool digested = false;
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

// The held files of one download name: the name itself and its numbered forms. Once looked at,
// its regular files are indexed by size and, once read, by content digest.
struct Family {
    std::string name;
    std::vector<Held*> members;
    bool looked = false;
    std::unordered_map<std::uint64_t, std::vector<Held*>> unread;  // by size
    std::map<std::pair<std::uint64_t, Digest>, Held*> byContent;
};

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

    // The family of the name, gathered once per run and kept up to date.
    Family& family(const std::string& name) {
        const auto [it, made] = families_.try_emplace(name);
        Family& family = it->second;
        if (!made) return family;
        family.name = name;
        if (const auto held = byName_.find(name); held != byName_.end() && !held->second->gone) {
            family.members.push_back(held->second);
        }
        // The unnumbered names its numbered forms split into: the name itself, or for a name
        // shortened before its number, one per count of digits.
        std::vector<std::string> keys{name};
        if (name.size() + 6 > kLongestFileName) {
            keys.clear();
            for (const unsigned n : {2u, 10u, 100u}) {
                std::string key = splitNumberedName(numberedFileName(name, n)).base;
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
            }
        }
        for (std::string& key : keys) {
            if (const auto members = byBase_.find(key); members != byBase_.end()) {
                for (Held* held : members->second) {
                    if (!held->gone && isNumberedForm(held->name, name, held->number)) family.members.push_back(held);
                }
            }
            // A name too long for its number is the only one whose forms split into other names.
            if (key != name) consulting_[std::move(key)].push_back(&family);
        }
        return family;
    }

    // Looks at every member of the family, once.
    void look(Family& family) {
        if (family.looked) return;
        family.looked = true;
        for (Held* held : family.members) {
            look(*held);
            sort(family, held);
        }
    }

    // The member already looked at under the identity, if it is one of the family's.
    Held* member(const Family& family, std::uint64_t device, std::uint64_t inode) const {
        const auto it = byIdentity_.find({device, inode});
        if (it == byIdentity_.end() || it->second->gone) return nullptr;
        Held* held = it->second;
        return held->name == family.name || isNumberedForm(held->name, family.name, held->number) ? held : nullptr;
    }

    // Whether the family holds a regular file of the size.
    bool holdsSize(Family& family, std::uint64_t size) {
        look(family);
        if (const auto it = family.unread.find(size); it != family.unread.end() && !it->second.empty()) return true;
        const auto at = family.byContent.lower_bound({size, Digest{}});
        return at != family.byContent.end() && at->first.first == size;
    }

    // The member of that size and content; the members of the size are read first, once.
    Held* content(Family& family, std::uint64_t size, const Digest& digest) {
        if (const auto it = family.unread.find(size); it != family.unread.end()) {
            for (Held* held : it->second) {
                if (held->gone) continue;
                std::vector<std::uint8_t> bytes;
                std::error_code ec;
                if (!files_.read(folder_ / held->name, bytes, ec, kReadLimit)) continue;
                held->digest = digestOf(bytes);
                held->digested = true;
                family.byContent.emplace(std::make_pair(size, held->digest), held);
            }
            family.unread.erase(it);
        }
        const auto found = family.byContent.find({size, digest});
        return found == family.byContent.end() || found->second->gone ? nullptr : found->second;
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
                add(candidate);  // there now, though not when listed
                return false;
            },
            cursor == cursor_.end() ? 1 : cursor->second);
    }

    // A copy of this run written under the n-th form of `name`, waiting for its rename.
    Held* addCopy(const std::string& name, unsigned n, std::uint64_t size, const Digest& digest) {
        Held* held = add(numberedFileName(name, n), [&](Held& copy) {
            copy.ofThisRun = copy.looked = true;
            copy.state.exists = copy.state.regular = true;
            copy.state.size = size;
            copy.digest = digest;
            copy.digested = true;
        });
        cursor_[name] = n + 1;
        return held;
    }
    // The copy could not be placed: its name is free again.
    void dropCopy(Held* held, const std::string& name, unsigned n) {
        held->gone = true;
        unsigned& cursor = cursor_[name];
        cursor = std::min(cursor, n);
    }

  private:
    void look(Held& held) {
        if (held.looked) return;
        held.looked = true;
        std::error_code ec;
        held.state = files_.contentStatus(folder_ / held.name, ec);
        if (ec) held.state = {};
        if (held.state.exists) byIdentity_[{held.state.device, held.state.inode}] = &held;
    }

    // Files the member under its size, or its content when known.
    static void sort(Family& family, Held* held) {
        if (held->gone || !held->state.regular) return;
        if (!held->digested) {
            family.unread[held->state.size].push_back(held);
        } else {
            family.byContent.emplace(std::make_pair(held->state.size, held->digest), held);
        }
    }

    Held* add(std::string name, const std::function<void(Held&)>& fill = {}) {
        Held& held = held_.emplace_back();
        NumberedName numbered = splitNumberedName(name);
        held.number = numbered.number;
        held.name = std::move(name);
        if (fill) fill(held);
        byName_[held.name] = &held;
        // The families gathered already that the new name belongs to.
        const auto join = [&](Family& family) {
            family.members.push_back(&held);
            if (family.looked) {
                look(held);
                sort(family, &held);
            }
        };
        if (const auto own = families_.find(held.name); own != families_.end()) join(own->second);
        if (numbered.number != 0) {
            byBase_[numbered.base].push_back(&held);
            if (const auto it = families_.find(numbered.base); it != families_.end() &&
                isNumberedForm(held.name, it->first, held.number)) {
                join(it->second);
            }
            if (const auto it = consulting_.find(numbered.base); it != consulting_.end()) {
                for (Family* family : it->second) {
                    if (isNumberedForm(held.name, family->name, held.number)) join(*family);
                }
            }
        }
        return &held;
    }

    std::filesystem::path folder_;
    platform::FileSeam& files_;
    std::deque<Held> held_;
    std::unordered_map<std::string, Held*> byName_;
    std::unordered_map<std::string, std::vector<Held*>> byBase_;
    struct IdentityHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const {
            return std::hash<std::uint64_t>()(id.second * 0x9E3779B97F4A7C15ull ^ id.first);
        }
    };
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, Held*, IdentityHash> byIdentity_;
    std::unordered_map<std::string, Family> families_;
    // Per unnumbered name, the families of longer names whose shortened forms split into it.
    std::unordered_map<std::string, std::vector<Family*>> consulting_;
    std::unordered_map<std::string, unsigned> cursor_;  // per name, the first number not known taken
};

// Whether the target already holds the download: through the memory of pairs found the same,
// else by size and content digest. A read of the source that fails sets `unread`.
bool heldAlready(TargetIndex& there, Family& family, SourceContent& source, SyncPairs& pairs, bool& unread) {
    const platform::FileState& state = source.state();
    const auto remembered = pairs.targetsOf(state);
    if (!remembered.empty()) there.look(family);
    for (const auto& [device, inode] : remembered) {
        if (Held* held = there.member(family, device, inode); held != nullptr && pairs.knownSame(state, held->state)) {
            return true;
        }
    }
    if (!there.holdsSize(family, state.size)) return false;
    const Digest* digest = source.digest();
    if (digest == nullptr) return unread = true, false;
    Held* held = there.content(family, state.size, *digest);
    if (held == nullptr) return false;
    if (!held->ofThisRun) pairs.remember(state, held->state);
    return true;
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
