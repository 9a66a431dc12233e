#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/files/PlacingBatch.h"
#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SyncPairs.h"
#include "ddd/app/shell/FolderRun.h"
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
    const std::filesystem::path& path_;  // the walk's, for the time of its callback
    platform::FileState state_;
    platform::FileSeam& files_;
    std::vector<std::uint8_t> bytes_;
    Digest digest_{};
    bool digested_ = false;
    std::error_code ec_;
    bool tried_ = false;
    bool ok_ = false;
};

// The names of one run, each kept once in blocks that never move, so that the indexes below
// can hold views of them; each ends in a NUL, for the system calls.
class NameStore {
  public:
    std::string_view keep(std::string_view name) {
        if (name.size() + 1 > room_) {
            room_ = std::max(kBlock, name.size() + 1);
            blocks_.push_back(std::make_unique<char[]>(room_));
            at_ = blocks_.back().get();
        }
        std::copy(name.begin(), name.end(), at_);
        at_[name.size()] = '\0';
        const std::string_view kept(at_, name.size());
        at_ += name.size() + 1;
        room_ -= name.size() + 1;
        return kept;
    }

  private:
    static constexpr std::size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* at_ = nullptr;
    std::size_t room_ = 0;
};

// One name the target holds, looked at (and read) only when a download of its name needs it.
struct Held {
    std::string_view name;
    unsigned number = 0;  // of its numbered form, 0 for an unnumbered name
    platform::FileState state;
    Digest digest{};
    bool digested = false;
    bool looked = false;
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

// A family's regular files by size and, once read, by content digest: made only when a download
// has to be compared by content, never for one its memory of pairs answers.
struct ContentIndex {
    std::unordered_map<std::uint64_t, std::vector<Held*>> unread;  // by size
    std::map<std::pair<std::uint64_t, Digest>, Held*> byContent;

    void add(Held* held) {
        if (held->gone || !held->state.regular) return;
        if (!held->digested) {
            unread[held->state.size].push_back(held);
        } else {
            byContent.emplace(std::make_pair(held->state.size, held->digest), held);
        }
    }
};

using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

// The held files of one download name: the name itself and its numbered forms.
struct Family {
    std::string_view name;
    std::vector<Held*> members;
    bool looked = false;                           // every member looked at
    std::vector<std::pair<Identity, Held*>> byIdentity;  // of the members looked at, sorted
    std::unique_ptr<ContentIndex> content;          // once a download of the name is compared by content
    unsigned cursor = 1;                           // the first number not known taken
};

// What the target holds under one unnumbered name: the file of that name and the numbered forms
// that split into it, and the family of the name once a download of that name was met. One
// look-up finds all of it.
struct Slot {
    Held* held = nullptr;
    std::vector<Held*> numbered;
    Family* family = nullptr;
};

// The target folder as the sync sees it: the names it held when the run began, listed once, and
// the copies of this run. A download's copies are found among its own name and that name's
// numbered forms, by size and then by content digest; each held file is looked at and read at
// most once per run.
class TargetIndex {
  public:
    TargetIndex(const std::filesystem::path& folder, platform::FileSeam& files) : folder_(folder), files_(files) {}

    // Lists the folder, removing the partial copies of runs that were killed; the errno of a
    // listing that failed.
    int list() {
        if (const int err = listing_.open(folder_)) return err;
        for (;;) {
            std::string_view name;
            platform::EntryKind kind{};
            if (const int err = listing_.next(name, kind)) return err;
            if (name.empty()) return 0;
            if (name == "." || name == "..") continue;
            // Partial copies are never downloads; those of runs that were killed go.
            if (platform::isPlacingName(name)) {
                platform::removeStalePlacing(folder_, name);
                continue;
            }
            add(name);
        }
    }

    // The family of the name, gathered once per run and kept up to date.
    Family& family(std::string_view name) {
        const auto [key, slot] = slotOf(name);
        if (slot.family != nullptr) return *slot.family;
        Family& family = families_.emplace_back();
        family.name = key;
        slot.family = &family;
        if (slot.held != nullptr && !slot.held->gone) family.members.push_back(slot.held);
        if (key.size() + 6 <= kLongestFileName) {
            gather(family, slot);
            return family;
        }
        // A name shortened before its number: its numbered forms split into other unnumbered
        // names, one per count of digits.
        std::vector<std::string> keys;
        for (const unsigned n : {2u, 10u, 100u}) {
            std::string other = splitNumberedName(numberedFileName(key, n)).base;
            if (std::find(keys.begin(), keys.end(), other) == keys.end()) keys.push_back(std::move(other));
        }
        for (const std::string& other : keys) {
            gather(family, slotOf(other).second);
            if (other != key) consulting_[other].push_back(&family);
        }
        return family;
    }

    // Looks at every member of the family, once.
    void look(Family& family) {
        if (family.looked) return;
        family.looked = true;
        for (Held* held : family.members) {
            look(*held);
            if (held->state.exists && !held->ofThisRun) family.byIdentity.emplace_back(identityOf(*held), held);
        }
        std::sort(family.byIdentity.begin(), family.byIdentity.end());
    }

    // The family's member looked at under the identity.
    static Held* member(const Family& family, const Identity& identity) {
        const auto at = std::lower_bound(family.byIdentity.begin(), family.byIdentity.end(),
                                         std::make_pair(identity, static_cast<Held*>(nullptr)));
        for (auto it = at; it != family.byIdentity.end() && it->first == identity; ++it) {
            if (!it->second->gone) return it->second;
        }
        return nullptr;
    }

    // Whether the family holds a regular file of the size.
    bool holdsSize(Family& family, std::uint64_t size) {
        const ContentIndex& index = contentIndex(family);
        if (const auto it = index.unread.find(size); it != index.unread.end() && !it->second.empty()) return true;
        const auto at = index.byContent.lower_bound({size, Digest{}});
        return at != index.byContent.end() && at->first.first == size;
    }

    // The member of that size and content; the members of the size are read first, once.
    Held* content(Family& family, std::uint64_t size, const Digest& digest) {
        ContentIndex& index = contentIndex(family);
        if (const auto it = index.unread.find(size); it != index.unread.end()) {
            for (Held* held : it->second) {
                if (held->gone) continue;
                std::vector<std::uint8_t> bytes;
                std::error_code ec;
                if (!files_.read(folder_ / held->name, bytes, ec, kReadLimit)) continue;
                held->digest = digestOf(bytes);
                held->digested = true;
                index.byContent.emplace(std::make_pair(size, held->digest), held);
            }
            index.unread.erase(it);
        }
        const auto found = index.byContent.find({size, digest});
        return found == index.byContent.end() || found->second->gone ? nullptr : found->second;
    }

    // The target folder, open since its listing: the run's copies go into it alone.
    platform::FolderAt folderAt() const { return at(); }

    // The first free numbered form of the family's name; `looked` is the name that could not be
    // looked at when that ends the search.
    FreeNumber freeNumber(Family& family, std::filesystem::path& looked) {
        return firstFreeNumber(
            [&](unsigned n, std::error_code& ec) {
                const std::string candidate = numberedFileName(family.name, n);
                if (const auto it = slots_.find(candidate);
                    it != slots_.end() && it->second.held != nullptr && !it->second.held->gone) {
                    return false;
                }
                const platform::FileState state = files_.statusIn(at(), candidate.c_str(), ec);
                if (ec) looked = folder_ / candidate;
                if (ec || !state.exists) return !ec;
                add(candidate);  // there now, though not when listed
                return false;
            },
            family.cursor);
    }

    // A copy of this run written under the n-th form of the family's name, waiting for its rename.
    Held* addCopy(Family& family, unsigned n, std::uint64_t size, const Digest& digest) {
        Held& copy = held_.emplace_back();
        copy.name = slotOf(numberedFileName(family.name, n)).first;
        copy.ofThisRun = copy.looked = true;
        copy.state.exists = copy.state.regular = true;
        copy.state.size = size;
        copy.digest = digest;
        copy.digested = true;
        enter(copy);
        family.cursor = n + 1;
        return &copy;
    }
    // The copy could not be placed: its name is free again.
    static void dropCopy(Held* held, Family& family, unsigned n) {
        held->gone = true;
        family.cursor = std::min(family.cursor, n);
    }

  private:
    static Identity identityOf(const Held& held) { return {held.state.device, held.state.inode}; }

    void look(Held& held) {
        if (held.looked) return;
        held.looked = true;
        std::error_code ec;
        held.state = files_.contentStatusIn(at(), held.name.data(), ec);
        if (ec) held.state = {};
    }

    // The target folder, open since its listing: each name is looked up in it alone.
    platform::FolderAt at() const { return {listing_.fd(), &folder_}; }

    // The slot of the name, made when missing, with the name as the index keeps it.
    std::pair<std::string_view, Slot&> slotOf(std::string_view name) {
        auto it = slots_.find(name);
        if (it == slots_.end()) it = slots_.try_emplace(names_.keep(name)).first;
        return {it->first, it->second};
    }

    // Adds the slot's numbered forms of the family's name to its members.
    static void gather(Family& family, const Slot& slot) {
        for (Held* held : slot.numbered) {
            if (!held->gone && isNumberedForm(held->name, family.name, held->number)) family.members.push_back(held);
        }
    }

    ContentIndex& contentIndex(Family& family) {
        if (!family.content) {
            look(family);
            family.content = std::make_unique<ContentIndex>();
            for (Held* held : family.members) family.content->add(held);
        }
        return *family.content;
    }

    // A name listed or found.
    void add(std::string_view name) {
        Held& held = held_.emplace_back();
        held.name = slotOf(name).first;
        enter(held);
    }

    // Enters a new name into its slots and the families gathered already that it belongs to.
    void enter(Held& held) {
        const auto join = [&](Family& family) {
            family.members.push_back(&held);
            if (family.looked) {
                look(held);
                if (held.state.exists && !held.ofThisRun) {
                    const std::pair<Identity, Held*> entry{identityOf(held), &held};
                    family.byIdentity.insert(
                        std::lower_bound(family.byIdentity.begin(), family.byIdentity.end(), entry), entry);
                }
            }
            if (family.content) family.content->add(&held);
        };
        Slot& own = slotOf(held.name).second;
        own.held = &held;
        if (own.family != nullptr) join(*own.family);
        const NumberedName numbered = splitNumberedName(held.name);
        held.number = numbered.number;
        if (numbered.number == 0) return;
        Slot& base = slotOf(numbered.base).second;
        base.numbered.push_back(&held);
        if (base.family != nullptr && isNumberedForm(held.name, base.family->name, held.number)) join(*base.family);
        if (const auto it = consulting_.find(numbered.base); it != consulting_.end()) {
            for (Family* family : it->second) {
                if (isNumberedForm(held.name, family->name, held.number)) join(*family);
            }
        }
    }

    std::filesystem::path folder_;
    platform::FileSeam& files_;
    platform::FolderListing listing_;
    NameStore names_;
    std::deque<Held> held_;
    std::deque<Family> families_;
    std::unordered_map<std::string_view, Slot> slots_;
    // Per unnumbered name, the families of longer names whose shortened forms split into it.
    std::unordered_map<std::string, std::vector<Family*>> consulting_;
};

// Whether the target already holds the download: through the memory of pairs found the same,
// else by size and content digest. A read of the source that fails sets `unread`.
bool heldAlready(TargetIndex& there, Family& family, SourceContent& source, SyncPairs& pairs, bool& unread) {
    const platform::FileState& state = source.state();
    const auto [first, last] = pairs.remembered(state);
    if (first != last) there.look(family);
    for (std::size_t at = first; at != last; ++at) {
        if (Held* held = TargetIndex::member(family, pairs.targetAt(at)); held != nullptr && pairs.stillSame(at, held->state)) {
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
    Family* family;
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
                              const SyncMemory& memory, const FolderRunLock& lock) {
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
    TargetIndex there(folder, files);
    if (const int err = there.list()) {
        result.error = fileCauseSentence(std::error_code(err, std::generic_category()), target);
        return result;
    }
    // The run holds the folder it listed, or nothing is written: every copy goes into that open
    // folder, and the run ends as soon as the target's path no longer leads to it.
    bool moved = !folderRunHeldIn(lock, there.folderAt().fd);
    const auto stillHeld = [&] {
        if (!moved && !folderRunStillAt(lock, folder)) moved = true;
        return !moved;
    };
    walk::Options rules({walk::Root{root, walk::broadRootKind(root)}}, true);
    // A copy takes a file by its bytes, its name's bytes too: a name that is no valid text is a
    // valid file name here, copied as it is.
    rules.anyNames = true;
    // An archive inside its source is no source: its downloads would meet themselves.
    if (isWithinFolder(folder, root)) {
        rules.enterFolder = [&files, &targetState](const std::filesystem::path& entered) {
            std::error_code ec;
            const platform::FileState state = files.contentStatus(entered, ec);
            return ec || state.device != targetState.device || state.inode != targetState.inode;
        };
    }
    PlacingBatch placing(files, there.folderAt());
    SyncPairs pairs = SyncPairs::load(memory.file, memory.settledBeforeNs);
    std::vector<Placement> placements;
    const auto fail = [&](std::string sentence) {
        ++result.failed;
        addFailure(result.failures, std::move(sentence));
    };
    const auto commit = [&] {
        if (!placing.empty() && !stillHeld()) {
            // Nothing more lands in a folder the user moved away: the written copies go.
            placing.discard();
            for (const Placement& p : placements) TargetIndex::dropCopy(p.held, *p.family, p.number);
            placements.clear();
            return;
        }
        placing.commit([&](std::size_t tag, const std::filesystem::path& final, const std::error_code& ec) {
            if (!ec) {
                ++result.copied;
                return;
            }
            fail(writeCauseSentence(ec, final));
            TargetIndex::dropCopy(placements[tag].held, *placements[tag].family, placements[tag].number);
        });
        placements.clear();
    };
    const walk::Summary summary = walk::walkRoots(
        rules,
        [&](const walk::FileEntry& entry) {
            if (!stillHeld()) return;
            const std::filesystem::path& src = *entry.path;
            std::error_code ec;
            const platform::FileState state = files.contentStatusIn(entry.folder, entry.name.data(), ec);
            if (ec || !state.regular) {
                if (!ec) ec = std::make_error_code(state.exists ? std::errc::io_error : std::errc::no_such_file_or_directory);
                fail(fileCauseSentence(ec, src.string()));
                return;
            }
            SourceContent content(src, state, files);
            Family& family = there.family(entry.name);
            bool unread = false;
            if (heldAlready(there, family, content, pairs, unread)) {
                ++result.skipped;
                return;
            }
            const std::vector<std::uint8_t>* bytes = content.bytes();
            if (unread || bytes == nullptr) {
                fail(content.error());
                return;
            }
            std::filesystem::path looked = folder / family.name;
            const FreeNumber free = there.freeNumber(family, looked);
            if (free.number == 0) {
                fail(free.ec == std::errc::file_exists ? sentence::kCauseNoFreeName + (folder / family.name).string()
                                                       : fileCauseSentence(free.ec, looked.string()));
                return;
            }
            const std::filesystem::path final = folder / numberedFileName(family.name, free.number);
            if (!placing.write(*bytes, state.mtimeNs, final, placements.size(), ec)) {
                fail(writeCauseSentence(ec, final));
                return;
            }
            placements.push_back({there.addCopy(family, free.number, bytes->size(), *content.digest()), &family, free.number});
            if (placing.full()) commit();
        },
        [&](const walk::Progress&) { return stillHeld(); });
    commit();
    // Losing the memory costs only a full comparison next time.
    pairs.save();
    result.foldersUnreadable = summary.foldersUnreadable;
    result.foldersSkipped = summary.foldersSkipped;
    result.failed += summary.filesFailed + summary.filesBadName;
    for (const walk::WalkError& file : walk::failedFiles(summary)) addFailure(result.failures, walkFailureSentence(file));
    if (summary.roots.empty()) {
        result.rootUnreadable = true;
        result.incomplete = true;
        return result;
    }
    const walk::RootStatus status = summary.roots[0].status;
    result.rootUnreadable = status == walk::RootStatus::unreadable || status == walk::RootStatus::notReady;
    result.incomplete = status != walk::RootStatus::complete || walk::anyRootStopped(summary);
    result.ok = !result.rootUnreadable && result.failed == 0;
    if (moved) {
        result.error = sentence::kCauseFolderMoved + target;
        result.incomplete = true;
        result.ok = false;
    }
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
