#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/Prune.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/common/Text.h"
#include "ddd/finder/ArchiveUpkeep.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/ReadInOrder.h"
#include "ddd/finder/StoredFacts.h"

namespace ddd::finder {

namespace {

// The stored facts of a key, under one lookup of the section's lock: found, missing, or an
// entry that does not decode.
FactsFound storedFactsOf(const archive::Section::ReadLock& lock, const std::string& key,
                         const archive::FileStat* fresh, StoredFacts& facts) {
    const archive::Section::Payload* payload = fresh != nullptr ? lock.findFresh(key, *fresh) : lock.find(key);
    if (payload == nullptr) return FactsFound::missing;
    facts = StoredFacts{};
    return archive::expandFinderPayload(*payload, lock, facts) ? FactsFound::found : FactsFound::undecodable;
}

// A file whose status cannot be taken is unreadable.
void countWithoutStatus(ScanFacts& scanFacts, const std::string& text) {
    ++scanFacts.withoutLabel;
    detail::reportUnreadableFile(text);
    ++scanFacts.filesUnreadable;
}

// Where the first look at a walked file left it. A file the section does not list is read
// without a status taken first: its reader takes it, so that a first scan, which meets only such
// files, asks for no status on the scan's own thread.
enum class FileState : std::uint8_t { skipped, stored, toRead, unlisted };

// The first look at one walked file: stored and fresh (facts filled), to be read (stat filled),
// not listed, or skipped.
FileState lookAtWalkedFile(ScanFacts& scanFacts, archive::Section& section, const std::filesystem::path& path,
                           const std::string& text, bool notDownloaded, StoredFacts& facts,
                           std::optional<archive::FileStat>& stat) {
    if (notDownloaded) {
        ++scanFacts.filesNotDownloaded;
        return FileState::skipped;
    }
    {
        const archive::Section::ReadLock lock(section);
        if (lock.find(text) == nullptr) return FileState::unlisted;
    }
    stat = archive::statFile(path);
    if (!stat) {
        countWithoutStatus(scanFacts, text);
        return FileState::skipped;
    }
    FactsFound stored = FactsFound::missing;
    {
        const archive::Section::ReadLock lock(section);
        stored = storedFactsOf(lock, text, &*stat, facts);
    }
    if (stored == FactsFound::found) {
        ++scanFacts.filesFromArchive;
        return FileState::stored;
    }
    if (stored == FactsFound::undecodable) {
        // Read the file again and store what it gives now.
        section.erase(text);
        ++scanFacts.unreadableFacts;
    } else {
        ++scanFacts.changedSince;
    }
    return FileState::toRead;
}

struct ReadOutcome {
    bool withoutStatus = false;  // an unlisted file whose status could not be taken: not read
    bool opened = false;
};

// The files read and not yet stored, in batches: one hold of each section's lock per batch
// instead of three locks per file. The readers queue them and one storing thread of the scan
// encodes and stores them: encoding a file's records into the finder section's pools is the
// scan's longest serial step, and readers that took turns at the section's lock to do it waited
// there instead of reading.
class StoreQueue {
  public:
    static constexpr std::size_t kBatch = 32;
    struct Batch {
        std::vector<std::size_t> files;  // their finder facts wait in the scan's list
        std::vector<OwedFacts> owed;
    };

    // Adds a file read; queues the batch for the storing thread once it is full.
    void add(std::size_t file, OwedFacts owed) {
        const std::lock_guard lock(mutex_);
        pending_.files.push_back(file);
        pending_.owed.push_back(std::move(owed));
        if (pending_.files.size() < kBatch) return;
        full_.push_back(std::exchange(pending_, Batch{}));
        if (full_.size() == 1) forStorer_.notify_one();
    }
    // No file is added from now on: the last, partial batch is queued too.
    void close() {
        const std::lock_guard lock(mutex_);
        if (!pending_.files.empty()) full_.push_back(std::exchange(pending_, Batch{}));
        closed_ = true;
        forStorer_.notify_one();
    }
    // Stores every batch queued until the queue is closed and empty.
    template <class Store>
    void storeAll(const Store& store) {
        std::vector<Batch> batches;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                forStorer_.wait(lock, [&] { return closed_ || !full_.empty(); });
                if (full_.empty()) return;
                batches.swap(full_);
            }
            for (const Batch& batch : batches) store(batch);
            batches.clear();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable forStorer_;
    Batch pending_;
    std::vector<Batch> full_;
    bool closed_ = false;
};

// Stores a batch: the finder facts (held in taken) and what the upkeep is owed.
void storeBatch(const StoreQueue::Batch& batch, const std::vector<std::optional<StoredFacts>>& taken,
                archive::Section& section, ArchiveUpkeep& upkeep) {
    if (batch.files.empty()) return;
    section.update([&](archive::Section::Batch& entries) {
        for (std::size_t j = 0; j < batch.files.size(); ++j) {
            const OwedFacts& owed = batch.owed[j];
            entries.put(*owed.key, owed.stat, archive::encodeFileFactsPooled(*taken[batch.files[j]], entries.pools()));
        }
    });
    upkeep.store(batch.owed);
}

// Reads a file the section does not list, with its status as its open found it (one status call
// fewer than asking before the read); a file that does not open is asked for its status apart,
// to tell one without a status from one that cannot be read.
void readUnlisted(const std::filesystem::path& path, ReadOutcome& outcome, archive::FileStat& stat,
                  detail::ReadBuffer& bytes) {
    platform::FileStatus status;
    outcome.opened = detail::readWalkedFile(path, bytes, status);
    if (outcome.opened) {
        stat = archive::fileStatOf(status);
    } else {
        outcome.withoutStatus = !archive::statFile(path);
    }
}

}  // namespace

std::shared_ptr<archive::Section> finderSection(archive::FileArchive& archive) { return archive.open("finder", archive::kFinderSchema); }

bool DriverIndex::scanWalkedWithArchive(const detail::WalkedFiles& walked, const ReadProgress& progress,
                                        archive::FileArchive& archive, const FinderWalkOptions& options) {
    const std::shared_ptr<archive::Section> section = finderSection(archive);
    if (section->loadFailed()) {
        // Rebuilt from this walk: every file is read and stored, and the save replaces the file.
        scanFacts.archiveUnreadable = true;
        scanFacts.archiveProblem = section->loadProblem();
    }
    scanFacts.archiveEntriesAtStart = static_cast<std::int32_t>(section->size());
    const std::size_t count = walked.texts.size();
    scanFacts.filesFound = static_cast<std::int32_t>(count);
    const std::int32_t total = scanFacts.filesFound * 3;
    std::int32_t done = 0;
    const auto advance = [&](std::int32_t steps) {
        done += steps;
        if (progress && !scanFacts.walkCancelled && !progress(done, total)) scanFacts.walkCancelled = true;
        return !scanFacts.walkCancelled;
    };
    ArchiveUpkeep upkeep(archive, options.maintainArchive);

    std::vector<std::optional<StoredFacts>> taken(count);
    std::vector<std::size_t> toRead;
    std::vector<archive::FileStat> statOf(count);
    std::vector<FileState> states(count, FileState::skipped);
    const std::unordered_set<std::string_view> held = detail::filesHeld(*this);
    for (std::size_t i = 0; i < count && !scanFacts.walkCancelled; ++i) {
        const std::string& text = walked.texts[i];
        std::int32_t steps = 3;
        if (held.count(text) == 0) {
            StoredFacts facts;
            std::optional<archive::FileStat> stat;
            states[i] = lookAtWalkedFile(scanFacts, *section, walked.paths[i], text, walked.notDownloaded[i] == 1,
                                         facts, stat);
            switch (states[i]) {
                case FileState::stored:
                    taken[i] = std::move(facts);
                    break;
                case FileState::toRead:
                    statOf[i] = *stat;
                    [[fallthrough]];
                case FileState::unlisted:
                    toRead.push_back(i);
                    steps = 1;
                    break;
                case FileState::skipped:
                    break;
            }
        }
        advance(steps);
    }

    section->reserve(toRead.size());
    upkeep.reserve(toRead.size());
    // The batch is built in file order on this thread while the readers read on: each file the
    // reading takes is added behind the stored files before it.
    FactsBatch batch;
    batch.reserve(count, 0, 0);
    std::size_t added = 0;
    const auto addUpTo = [&](std::size_t end) {
        for (; added < end; ++added)
            if (taken[added]) batch.add(walked.texts[added], *taken[added]);
    };
    // The readers read on while one thread stores what they read (part 1); with a limit of one
    // thread, the storing follows the reading.
    StoreQueue toStore;
    parallelFor(2, [&](std::uint64_t part) {
        if (part == 1) {
            toStore.storeAll([&](const StoreQueue::Batch& stored) { storeBatch(stored, taken, *section, upkeep); });
            return;
        }
        struct CloseAtExit {
            StoreQueue& queue;
            ~CloseAtExit() { queue.close(); }
        } closeAtExit{toStore};
        std::vector<ReadOutcome> outcomes(detail::kReadAhead);
        detail::readInOrder(
            toRead,
            [&](std::size_t k, std::size_t i, detail::ReadBuffer& bytes) {
                ReadOutcome& outcome = outcomes[k];
                outcome = ReadOutcome{};
                if (states[i] == FileState::unlisted) {
                    readUnlisted(walked.paths[i], outcome, statOf[i], bytes);
                } else {
                    outcome.opened = detail::readWalkedFile(walked.texts[i], bytes);
                }
                if (!outcome.opened) return;
                ReadFacts read = upkeep.factsOfRead(walked.texts[i], statOf[i], bytes);
                // Only this reader reaches the file's place until the readers are done.
                taken[i] = std::move(read.facts);
                // A file changed just now is read afresh by the next scan instead of trusted; the live
                // index still finds its facts by name.
                const archive::FileStat mark = archive::settled(statOf[i]) ? statOf[i] : archive::unsettledMark(statOf[i]);
                toStore.add(i, OwedFacts{&walked.texts[i], mark, std::move(read.label), std::move(read.sort)});
            },
            [&](std::size_t k, std::size_t i) {
                const std::string& text = walked.texts[i];
                if (states[i] == FileState::unlisted && !outcomes[k].withoutStatus) ++scanFacts.notInArchive;
                if (outcomes[k].withoutStatus) {
                    countWithoutStatus(scanFacts, text);
                } else if (!outcomes[k].opened) {
                    detail::reportUnreadableFile(text);
                    ++scanFacts.filesUnreadable;
                } else {
                    ++scanFacts.filesRead;
                    // Read by now, and only read from now on.
                    addUpTo(i + 1);
                }
                advance(2);
            },
            [&] { return !scanFacts.walkCancelled; });
    });

    if (!scanFacts.walkCancelled) {
        addUpTo(count);
        appendFacts(*this, std::move(batch));
        // Only a section that held entries before the scan can hold those of gone files: what
        // the scan stored, it saw (a first scan has nothing to prune and skips the set of seen).
        const bool finderHeld = scanFacts.archiveEntriesAtStart > 0;
        if (finderHeld || upkeep.heldEntries()) {
            const std::unordered_set<std::string> seen(walked.texts.begin(), walked.texts.end());
            if (finderHeld) {
                scanFacts.archiveRemoved =
                    static_cast<std::int32_t>(archive::pruneGoneInListed(*section, walked.listedFolders, seen));
            }
            upkeep.prune(walked.listedFolders, seen);
        }
        scanFacts.archivePruned = scanFacts.archiveRemoved > 0;
    }
    if (options.saveSections && (!archive.save(*section) || !upkeep.save())) scanFacts.archiveSaveFailed = true;
    return true;
}

void DriverIndex::scanFolder(const std::string& folder, const ReadProgress& progress, archive::FileArchive* archive,
                             const FinderWalkOptions& options) {
    if (archive == nullptr) {
        scanFolder(folder, progress, options);
        return;
    }
    scanFacts = ScanFacts{};
    detail::WalkedFiles walked;
    detail::walkTachoFiles(folder, options, false, walked);
    scanFacts.takeWalk(walked);
    if (scanFacts.walkCancelled) return;
    if (scanWalkedWithArchive(walked, progress, *archive, options)) return;
    const bool saveFailed = scanFacts.archiveSaveFailed;
    scanFolder(folder, progress, options);
    scanFacts.readWithoutArchive = true;
    scanFacts.archiveSaveFailed = saveFailed;
}

void DriverIndex::rescanChanged(const std::vector<std::string>& texts, archive::FileArchive* archive) {
    scanFacts = ScanFacts{};
    detail::WalkedFiles walked;
    for (const std::string& text : texts) {
        if (validUtf8(text) != text) {
            ++scanFacts.filesUnreadable;
            continue;
        }
        walked.paths.emplace_back(text);
        walked.texts.push_back(text);
        walked.notDownloaded.push_back(0);
    }
    const std::int32_t unconvertible = scanFacts.filesUnreadable;
    FinderWalkOptions options;
    options.saveSections = true;
    if (archive != nullptr && scanWalkedWithArchive(walked, {}, *archive, options)) return;
    scanFacts = ScanFacts{};
    scanFacts.readWithoutArchive = archive != nullptr;
    scanFacts.filesUnreadable = unconvertible;
    scanPaths(walked.texts, {}, {});
}

namespace {

// Adds one stored entry to the batch straight from its pool references, each pool text turned
// into a shared text once (poolTexts, by pool index), leaving out the records a seed has met
// before: false when a record does not decode.
template <class IsRepeated>
bool addStoredEntry(FactsBatch& batch, std::vector<SharedText>& poolTexts, const archive::Section::ReadLock& lock,
                    std::string_view key, const archive::FinderHead& head, const IsRepeated& isRepeated) {
    const auto text = [&](std::uint32_t index) {
        SharedText& shared = poolTexts[index];
        if (shared.empty()) shared = batch.text(lock.string(index));
        return shared.builderCopy();  // a text of the batch
    };
    batch.addFile(key, head, text);
    for (const std::uint32_t index : head.blobRefs) {
        if (isRepeated(index)) continue;
        if (head.card) {
            archive::VehicleUseRefs use;
            if (!archive::decodeFinderCard(lock.blob(index), lock, use)) return false;
            batch.addUse(lock.string(use.registration), !lock.string(use.vin).empty(),
                         {use.nation, use.firstUse, use.lastUse, use.odometerBegin, use.odometerEnd},
                         [&] { return std::pair(text(use.registration), text(use.vin)); });
        } else {
            archive::CardInsertionRefs iw;
            if (!archive::decodeFinderTrips(lock.blob(index), lock, iw)) return false;
            batch.addInsertion({text(iw.surname), text(iw.firstNames), text(iw.cardNumber), iw.slot, iw.insertion,
                                iw.withdrawal, iw.odometerAtInsertion, iw.odometerAtWithdrawal});
        }
    }
    return true;
}

// The records a seed leaves out before building anything of them. Each download of a card or a
// unit repeats most records of the one before, and the section stores an equal record once (one
// blob), so a blob met again under the same owner (the card's number or the unit's VIN) is the
// same use or insertion again. The install keeps the first of equal records in key order, which
// is the first met, so the later ones need no room and no texts. A blob met under two owners is
// kept under each but the first (the install merges those as ever).
class RepeatedRecords {
  public:
    explicit RepeatedRecords(std::size_t blobs) : owner_(blobs, 0), firstEntry_(blobs, 0) {}

    // Notes an entry's records (its head decoded), in key order; answers how many it keeps.
    std::size_t note(std::uint32_t entry, const archive::FinderHead& head) {
        const std::uint32_t owner = ownerOf(head);
        std::size_t kept = 0;
        for (const std::uint32_t blob : head.blobRefs) {
            if (owner_[blob] == 0) {
                owner_[blob] = owner;
                firstEntry_[blob] = entry;
            }
            kept += repeated(entry, owner, blob) ? 0 : 1;
        }
        return kept;
    }
    bool repeated(std::uint32_t entry, const archive::FinderHead& head, std::uint32_t blob) const {
        return repeated(entry, ownerOf(head), blob);
    }

  private:
    static std::uint32_t ownerOf(const archive::FinderHead& head) { return (head.card ? head.cardNumber : head.vin) + 1; }
    bool repeated(std::uint32_t entry, std::uint32_t owner, std::uint32_t blob) const {
        return owner_[blob] == owner && firstEntry_[blob] != entry;
    }

    std::vector<std::uint32_t> owner_;       // the pool index + 1 of the first owner met
    std::vector<std::uint32_t> firstEntry_;  // the entry it was first met in
};

}  // namespace

std::int32_t DriverIndex::seedFromArchive(archive::FileArchive& archive, const std::vector<std::string>& folders,
                                          const std::vector<std::string>& flatFolders, std::int32_t* seeded) {
    if (seeded != nullptr) *seeded = 0;
    clear();
    const SeedFolders seed(folders, flatFolders);
    if (!seed.any()) return 0;
    const std::shared_ptr<archive::Section> section = finderSection(archive);
    FactsBatch batch;
    std::string broken;
    {
        const archive::Section::ReadLock lock(*section);
        // The section's entries in key order (the order of the index's files), those the seed
        // takes; the room of each kind of record from the records it keeps of them. A record
        // left out as repeated was decoded in the entry that met it first, so the first entry
        // that does not decode is found as without leaving anything out.
        std::vector<std::pair<std::string_view, const archive::Section::Payload*>> entries = lock.inKeyOrder();
        if (seeded != nullptr) *seeded = static_cast<std::int32_t>(entries.size());
        std::erase_if(entries, [&](const auto& entry) { return !seed.takes(entry.first); });
        std::size_t insertions = 0;
        std::size_t uses = 0;
        archive::FinderHead head;
        RepeatedRecords repeated(lock.blobCount());
        for (std::uint32_t e = 0; e < entries.size(); ++e) {
            if (archive::decodeFinderPayload(*entries[e].second, lock, head)) {
                (head.card ? uses : insertions) += repeated.note(e, head);
            }
        }
        batch.reserve(entries.size(), insertions, uses);
        std::vector<SharedText> poolTexts(lock.poolSize());
        // The first entry that does not decode (head or record, in key order) is the broken one.
        for (std::uint32_t e = 0; e < entries.size(); ++e) {
            const auto isRepeated = [&](std::uint32_t blob) { return repeated.repeated(e, head, blob); };
            if (!archive::decodeFinderPayload(*entries[e].second, lock, head) ||
                !addStoredEntry(batch, poolTexts, lock, entries[e].first, head, isRepeated)) {
                broken = entries[e].first;
                break;
            }
        }
    }
    if (!broken.empty()) {
        section->erase(broken);
        return 0;
    }
    installFacts(*this, std::move(batch));
    return fileCount;
}

std::int32_t DriverIndex::rebuildFromLive(archive::FileArchive& archive, const std::vector<std::string>& paths,
                                          std::vector<std::string>* missing) {
    if (paths.empty()) {
        clear();
        return 0;
    }
    const std::shared_ptr<archive::Section> section = finderSection(archive);
    std::string broken;
    std::int32_t result = 0;
    {
        const archive::Section::ReadLock lock(*section);
        result = rebuildFromFacts(
            *this, paths,
            [&](const std::string& path, StoredFacts& facts) {
                const FactsFound stored = storedFactsOf(lock, path, nullptr, facts);
                if (stored == FactsFound::undecodable) broken = path;
                return stored;
            },
            missing);
    }
    if (!broken.empty()) section->erase(broken);
    return result;
}

}  // namespace ddd::finder
