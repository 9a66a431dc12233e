/*
 * Lists the drivers and vehicles found in the tachograph downloads under the scan roots, as one
 * JSON text. A walk collects the files, then chunks of them are read in parallel, each worker
 * filling its own result slot from the archive or from the file's bytes. Between chunks the
 * calling thread alone folds the slots into the maps and stores new facts in the three archive
 * sections. At the end the lists are written, entries of vanished files pruned and changed
 * sections saved. A cancelled run still returns what it has, but prunes nothing.
 */
#include "ddd/app/search/Directory.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <unordered_set>
#include <vector>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/search/DirectoryRows.h"
#include "ddd/app/settings/RootsJson.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/Prune.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Parallel.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/walk/DownloadWalk.h"
#include "ddd/walk/PathText.h"

namespace ddd::app {
namespace {

struct DirectoryWalkedFile {
    std::filesystem::path path;
    // The path as UTF-8, which is also the file's key in all three sections; empty when the path
    // cannot be converted.
    std::string key;
    bool leaveUnreadUnlessCached = false;
};

// skipped is the starting value and what a thrown exception leaves behind; the fold counts it
// together with unreadable.
enum class DirectoryFileKind : std::uint8_t { skipped = 0, cached = 1, read = 2, notDownloaded = 3, unreadable = 4 };

struct DirectoryFileResult {
    DirectoryFileKind kind = DirectoryFileKind::skipped;
    std::string path;
    std::optional<archive::FileStat> stat;
    archive::FileLabel corpus;
    archive::SortFacts label;
    archive::FileFacts finder;
    // A set-aside card file read now: each card its records name, so its driver's row is named
    // without reading the file again.
    std::vector<std::pair<std::string, DriverIdentity>> setAsideCards;
    // Each store flag is set only for facts worked out in this run from a complete read. Facts
    // that came from the archive leave it false and are not written again.
    bool storeCorpus = false;
    bool storeLabel = false;
    bool storeFinder = false;
};

struct Sections {
    std::shared_ptr<archive::Section> corpus;
    std::shared_ptr<archive::Section> sort;
    std::shared_ptr<archive::Section> finder;
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A set-aside card file read now: each card its records name, from the bytes in hand.
void nameSetAsideCards(DirectoryFileResult& result, std::span<const std::uint8_t> bytes) {
    // Needs result.corpus in its final state, whether decoded from the archive or just computed,
    // since both the test and the keys come from it.
    if (!result.corpus.card || !result.corpus.cut) return;
    const auto name = [&](const std::string& key) {
        // A key for which the bytes give no identity adds nothing.
        if (std::optional<DriverIdentity> identity = archive::identityOfKey(bytes, key))
            result.setAsideCards.emplace_back(key, std::move(*identity));
    };
    name(result.corpus.key);
    for (const std::string& key : result.corpus.otherKeys) name(key);
}

// Looks the file up in all three sections, opens it only when a fact is missing, and computes just
// the missing ones. It runs on worker threads, so it writes to its own result alone and leaves the
// storing to storeResult.
void readDirectoryFile(DirectoryFileResult& result, const DirectoryWalkedFile& walked, std::uint64_t index,
                       const DirectoryOptions& options, const Sections& sections) {
    try {
        if (options.onFile) options.onFile(index);
        // Without a key nothing can be looked up or stored, so the file stays skipped.
        if (walked.key.empty()) return;
        result.path = walked.key;
        // Taken before the read, because this status is the freshness mark for the lookups below
        // and for storing later.
        result.stat = archive::statFile(walked.path);
        bool corpusHit = false;
        bool labelHit = false;
        bool finderHit = false;
        if (result.stat) {
            if (const auto payload = sections.corpus->get(walked.key, *result.stat))
                corpusHit = archive::decodeCorpusPayload(payload->bytes, result.corpus);
            {
                // The payload is a bare pointer and decoding also reads through the lock, so the
                // lock has to be held until decoding ends. The block releases it before the next
                // section is locked.
                const archive::Section::ReadLock lock(*sections.sort);
                const archive::Section::Payload* payload = lock.findFresh(walked.key, *result.stat);
                labelHit = payload != nullptr && archive::decodeSortPayload(*payload, lock, result.label);
            }
            {
                const archive::Section::ReadLock lock(*sections.finder);
                const archive::Section::Payload* payload = lock.findFresh(walked.key, *result.stat);
                finderHit = payload != nullptr && archive::expandFinderPayload(*payload, lock, result.finder);
            }
            // All three must hit. Two of three still means opening the file, though only the
            // missing fact is then computed.
            if (corpusHit && labelHit && finderHit) {
                result.kind = DirectoryFileKind::cached;
                return;
            }
            // A flagged file is served from the archive or not at all, so even a partial hit ends
            // here without opening it.
            if (walked.leaveUnreadUnlessCached) {
                result.kind = DirectoryFileKind::notDownloaded;
                return;
            }
            // Spares opening a file known to be too big. A file without a status never gets here,
            // which is why the read below carries the same limit.
            if (result.stat->size > kReadLimit) {
                result.kind = DirectoryFileKind::unreadable;
                return;
            }
        } else if (walked.leaveUnreadUnlessCached) {
            result.kind = DirectoryFileKind::notDownloaded;
            return;
        }
        const std::filesystem::path longPath = walk::longPathForm(walked.path);
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        if (!readFileBytes(longPath, bytes, ec, kReadLimit)) {
            result.kind = DirectoryFileKind::unreadable;
            return;
        }
        // Facts are kept under the mark taken before the read, only while the file still has it.
        const bool complete =
            result.stat && bytes.size() == result.stat->size && archive::stillMarked(walked.path, *result.stat);
        // Only the finder facts are missing, so the identity and vehicle unit parsing below can be
        // left out.
        if (corpusHit && labelHit) {
            result.finder = archive::readCardFacts(bytes, nullptr);
            // When complete is false the facts still enter this list but are not stored. A file of
            // 100 bytes by its status that reads as 120 is such a case, and the next run reads it
            // again.
            result.storeFinder = complete;
            nameSetAsideCards(result, bytes);
            result.kind = DirectoryFileKind::read;
            return;
        }
        // Stays empty unless the label has to be computed for a file without a card identity; the
        // finder step then reuses the parse instead of repeating it.
        std::optional<VuDownload> vu;
        DriverIdentity identity;
        std::int64_t newest = 0;
        // One call yields the identity and the newest time for both facts and picks the branch:
        // true labels the file by its driver, false falls back to the facts of an unnamed
        // download.
        if (archive::identityOfBytes(bytes, identity, &newest)) {
            if (!corpusHit) {
                result.corpus = archive::labelOfIdentity(&identity);
                result.storeCorpus = complete;
            }
            if (!labelHit) {
                result.label = archive::sortFactsOfIdentity(identity, newest);
                result.storeLabel = complete;
            }
        } else {
            if (!corpusHit) {
                result.corpus = archive::labelOfUnnamedDownload(bytes);
                result.storeCorpus = complete;
            }
            if (!labelHit) {
                vu = parseVuDownload(bytes);
                result.label = archive::sortFactsOfDownload(bytes, *vu);
                result.storeLabel = complete;
            }
        }
        if (!finderHit) {
            result.finder = archive::readCardFacts(bytes, vu ? &*vu : nullptr);
            result.storeFinder = complete;
        }
        nameSetAsideCards(result, bytes);
        result.kind = DirectoryFileKind::read;
    } catch (...) {
        // Wipes a half-filled result: the kind returns to skipped and the store flags to false, so
        // one bad file is counted as unreadable, stores nothing and does not end the run.
        result = DirectoryFileResult{};
    }
}

// Called from the fold only, never from the workers, so dirty needs no lock. Its slots are corpus,
// sort, finder, the order directoryJson relies on when pruning and saving.
void storeResult(const DirectoryFileResult& result, const Sections& sections, bool dirty[3]) {
    if (!result.stat) return;
    if (result.storeCorpus) {
        sections.corpus->put(result.path, *result.stat, {archive::encodeFileFacts(result.corpus), {}});
        dirty[0] = true;
    }
    if (result.storeLabel) {
        // The encoder runs inside build because it needs the section's pools; the corpus payload
        // above needs none and is put as it is.
        sections.sort->build(result.path, *result.stat, [&](archive::Section::Pools& pools) {
            return archive::encodeSortFacts(result.label, pools);
        });
        dirty[1] = true;
    }
    if (result.storeFinder) {
        sections.finder->build(result.path, *result.stat, [&](archive::Section::Pools& pools) {
            return archive::encodeFileFactsPooled(result.finder, pools);
        });
        dirty[2] = true;
    }
}

// Whole milliseconds, rounded down: 1,999,999 ns gives "1".
std::string ms(std::int64_t ns) { return std::to_string(ns / 1000000); }

}  // namespace

// The position in the table is the nation number, so entries must not be moved or inserted in
// between: 13 gives "D". Numbers from 52 up give the same empty text as 0.
const char* nationSign(std::uint32_t nation) {
    static constexpr const char* kSigns[] = {
        "",   "A",  "AL", "AND", "ARM", "AZ", "B",  "BG", "BIH", "BY", "CH",  "CY",  "CZ",  "D",   "DK", "E",  "EST",
        "F",  "FIN", "FL", "FR", "UK", "GE", "GR", "H",  "HR",  "I",  "IRL", "IS",  "KZ",  "L",   "LT", "LV", "M",
        "MC", "MD", "MK", "N",  "NL",  "P",  "PL", "RO", "RSM", "RUS", "S", "SK", "SLO", "TM", "TR", "UA", "V", "YU"};
    return nation < std::size(kSigns) ? kSigns[nation] : "";
}

// A progress callback returning false cancels the walk or the reading; an empty callback is
// allowed. Cancelling is no error: the JSON still says ok and carries the rows gathered so far.
std::string directoryJson(const std::function<bool(const DirectoryProgress&)>& progress,
                          const DirectoryOptions& options) {
    const std::int64_t start = nowNs();
    const ScanRoots roots = options.roots ? *options.roots : configuredScanRoots(ScanRootsMode::allFolders, {});
    archive::FileArchive& store = options.archive != nullptr ? *options.archive : archive::fileArchive();
    const Sections sections{store.open("corpus", kCorpusSchema), store.open("sort", archive::kSortSchema), store.open("finder", archive::kFinderSchema)};
    bool dirty[3] = {false, false, false};

    DirectoryProgress record;
    std::vector<DirectoryWalkedFile> walked;
    // Holds the key of every walked file, including those that later prove unreadable or are left
    // unread, so that pruning does not take them for gone.
    std::unordered_set<std::string> seen;
    const std::vector<walk::Root> walkRoots = walkRootsOf(roots);
    const std::int64_t walkStart = nowNs();
    const DownloadWalk found = walkTachoDownloads(
        walkRoots,
        [&](const walk::FileEntry& entry) {
            DirectoryWalkedFile file;
            file.path = *entry.path;
            try {
                file.key = archive::pathToUtf8(file.path);
            } catch (const std::bad_alloc&) {
                // Running out of memory says nothing about the path, so it ends the run; other
                // conversion errors only cost this file its key, and it still counts in the total.
                throw;
            } catch (const std::exception&) {
                file.key.clear();
            }
            if (!file.key.empty()) seen.insert(file.key);
            // Both conditions are needed: a file not downloaded but found outside a sweep is read
            // like any other.
            file.leaveUnreadUnlessCached = entry.notDownloaded && entry.sweep;
            walked.push_back(std::move(file));
        },
        [&](const walk::Progress& p) {
            record.phase = DirectoryProgress::walk;
            record.foldersWalked = p.folders;
            record.filesSeen = p.files;
            record.filesFound = walked.size();
            return !progress || progress(record);
        });
    const std::int64_t walkNs = nowNs() - walkStart;
    bool cancelled = found.walk.cancelled;

    DirectoryMaps maps;
    std::uint64_t filesRead = 0, cacheHits = 0, unreadable = 0, notDownloaded = 0, removed = 0, chunks = 0;
    std::uint32_t threadsUsed = 0;
    std::int64_t processNs = 0;
    std::int64_t foldNs = 0;
    const std::uint64_t total = walked.size();
    std::uint64_t done = 0;
    if (!cancelled) {
        record.phase = DirectoryProgress::read;
        record.foldersWalked = found.walk.foldersWalked;
        record.filesSeen = found.walk.filesSeen;
        record.filesFound = record.filesTotal = total;
        // At least 1, since a chunk of 0 would never move done forward and the loop would not end.
        const std::uint64_t chunk = std::max<std::uint64_t>(options.chunk, 1);
        for (;;) {
            // Progress is reported before each chunk and once more after the last. 250 files in
            // chunks of 100 are read as 100, 100 and 50, with calls at 0, 100, 200 and 250; no
            // files at all still give one call.
            record.filesDone = done;
            if (progress && !progress(record)) {
                cancelled = true;
                break;
            }
            if (done == total) break;
            const std::uint64_t n = std::min(total - done, chunk);
            // Sized before the workers start, so each writes to its own element and the vector
            // never grows under them.
            std::vector<DirectoryFileResult> results(n);
            const std::int64_t t0 = nowNs();
            const std::uint32_t used = parallelFor(
                n,
                [&](std::uint64_t i) { readDirectoryFile(results[i], walked[done + i], done + i, options, sections); },
                options.threads > 0 ? static_cast<std::uint32_t>(options.threads) : 0);
            const std::int64_t t1 = nowNs();
            processNs += t1 - t0;
            threadsUsed = std::max(threadsUsed, used);
            // Runs after the parallel part and in walk order, so the order of folding does not
            // depend on which worker finished first.
            for (const DirectoryFileResult& result : results) {
                switch (result.kind) {
                    case DirectoryFileKind::cached:
                        ++cacheHits;
                        addFileToDirectory(maps, result.path, result.corpus, result.label, result.finder);
                        break;
                    case DirectoryFileKind::read:
                        ++filesRead;
                        storeResult(result, sections, dirty);
                        addFileToDirectory(maps, result.path, result.corpus, result.label, result.finder);
                        // Only files read now bring names; a cached file's bytes were not loaded,
                        // so its rows are left to nameSetAsideRows after the loop.
                        for (const auto& [key, identity] : result.setAsideCards) nameSetAsideRow(maps, key, identity);
                        break;
                    case DirectoryFileKind::notDownloaded:
                        ++notDownloaded;
                        break;
                    // Takes skipped as well as unreadable, so files without a key or with an
                    // exception are counted too.
                    default:
                        ++unreadable;
                        break;
                }
            }
            const DirectoryRowCounts rows = countDirectoryRows(maps);
            record.drivers = rows.drivers;
            record.vehicles = rows.vehicles;
            foldNs += nowNs() - t1;
            done += n;
            ++chunks;
        }
    }
    const std::int64_t listStart = nowNs();
    // Comes after the last chunk, when all rows exist, and before the JSON, so that the names
    // appear in the lists.
    nameSetAsideRows(maps);
    const std::string lists = directoryListJson(maps);
    foldNs += nowNs() - listStart;

    record.phase = DirectoryProgress::save;
    record.filesDone = done;
    // The answer is ignored, as saving can no longer be cancelled.
    if (progress) progress(record);
    const std::int64_t saveStart = nowNs();
    std::vector<std::filesystem::path> extra;
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (!ec && !temp.empty()) extra.push_back(temp);
    // After a cancelled walk, seen lacks the files not reached, and pruning by it would throw out
    // entries of files that still exist.
    if (!cancelled) {
        archive::Section* order[3] = {sections.corpus.get(), sections.sort.get(), sections.finder.get()};
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t count = archive::pruneGone(*order[i], found.walk, seen, extra, {});
            removed += count;
            // A removal alone must also lead to a save; otherwise a run served wholly from the
            // archive would leave the old entries stored.
            if (count > 0) dirty[i] = true;
        }
    }
    // Also done after a cancel, so the facts read so far are kept for the next run. Unchanged
    // sections are not written.
    if (dirty[0]) store.save(*sections.corpus);
    if (dirty[1]) store.save(*sections.sort);
    if (dirty[2]) store.save(*sections.finder);
    store.evict("finder");
    const std::int64_t saveNs = nowNs() - saveStart;

    walk::Summary summary = found.walk;
    // The walk may have finished before reading was cancelled, so its own flag is replaced by the
    // one covering both phases.
    summary.cancelled = cancelled;
    std::string out = "{\"ok\":true";
    out += writeRootsJson(roots, summary, total, unreadable, notDownloaded);
    out += ",\"filesRead\":" + std::to_string(filesRead) + ",\"cacheHits\":" + std::to_string(cacheHits) +
           ",\"archiveRemoved\":" + std::to_string(removed);
    out += ",\"timings\":{\"walkMs\":" + ms(walkNs) + ",\"processMs\":" + ms(processNs) + ",\"foldMs\":" + ms(foldNs) +
           ",\"saveMs\":" + ms(saveNs) + ",\"totalMs\":" + ms(nowNs() - start) +
           ",\"threads\":" + std::to_string(threadsUsed) + ",\"chunks\":" + std::to_string(chunks) + "}";
    // Appended with no separator, so the text from directoryListJson has to bring its own leading
    // comma.
    out += lists;
    out += "}";
    return out;
}

}  // namespace ddd::app
