/*
 * Scans the card folders into a map of driver keys and their files, picks for each driver the file
 * to open and writes the result as one JSON text. driverEntry asks cardFactsOf for the facts of
 * each file, which come from the archive's sort section or from the file itself. Facts read anew
 * are put into that section, and writeDriverSearchJson saves it once after the last driver.
 * Without an archive the same path runs with a null section and reads the files themselves.
 */
#include "ddd/app/search/DriverSearch.h"

#include <exception>
#include <new>
#include <optional>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/RootsJson.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileFacts.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/walk/PathText.h"

namespace ddd::app {
namespace {

// The "sort" facts of a file: the archive's while the file is unchanged, else read from the
// file and kept for the next search when the identity reads whole. Only a driver card's are
// asked for here; none for a file set aside (cut, more than one download, bytes after it).
std::optional<archive::SortFacts> cardFactsOf(const std::filesystem::path& path, archive::Section* section) {
    std::optional<archive::FileStat> stat;
    std::string key;
    if (section != nullptr) {
        key = archive::pathToUtf8(path);
        stat = archive::statFile(path);
        if (stat) {
            // The lock ends with this block, before build is called further down, and the payload
            // is decoded while it is held. A missing or undecodable payload falls through to
            // reading the file.
            const archive::Section::ReadLock lock(*section);
            archive::SortFacts facts;
            if (const archive::Section::Payload* payload = lock.findFresh(key, *stat);
                payload != nullptr && archive::decodeSortPayload(*payload, lock, facts))
                return facts.driverCard ? std::optional(std::move(facts)) : std::nullopt;
        }
    }
    DriverIdentity identity;
    std::int64_t newest = 0;
    // A file whose identity does not read whole gives no facts and stores nothing, so the next
    // search tries it again.
    if (!archive::identityOfBytes(walk::longPathForm(path), identity, &newest)) return std::nullopt;
    archive::SortFacts facts = archive::sortFactsOfIdentity(identity, newest);
    // The stat dates from before the read; checking it again afterwards keeps facts of a file that
    // changed meanwhile from being stored under the old stat.
    if (section != nullptr && stat && archive::stillMarked(path, *stat))
        section->build(key, *stat, [&](archive::Section::Pools& pools) { return archive::encodeSortFacts(facts, pools); });
    return facts;
}

// A row opens the driver's newest download that reads whole (the newest card download time, the
// later path between equals, as the directory's row) and is named by it; a row of set-aside files
// alone opens the first, named by the first file whose records name the driver.
std::string driverEntry(const std::string& key, const std::vector<std::filesystem::path>& files,
                        archive::Section* sort) {
    // front needs at least one file; the caller skips drivers with an empty list. Pointers into
    // files stay valid because the vector is not changed here.
    const std::filesystem::path* opens = &files.front();
    std::optional<archive::SortFacts> newest;
    for (const std::filesystem::path& file : files) {
        std::optional<archive::SortFacts> facts;
        // A file that fails to read loses only its chance to be opened by date; it still counts in
        // files. Running out of memory is passed on.
        try {
            facts = cardFactsOf(file, sort);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            continue;
        }
        if (!facts) continue;
        // newest and opens move together, so the path compared on equal times is that of the file
        // newest came from. With times 100, 300, 300 the third file wins only if its path is
        // greater than the second's.
        if (!newest || facts->cardTime > newest->cardTime ||
            (facts->cardTime == newest->cardTime && file.native() > opens->native())) {
            newest = std::move(facts);
            opens = &file;
        }
    }
    std::string name;
    std::string card;
    if (newest) {
        name = joinNames(newest->firstNames, newest->surname);
        card = newest->cardNumber;
    } else {
        for (const std::filesystem::path& file : files) {
            const std::optional<DriverIdentity> identity = archive::identityOfKey(walk::longPathForm(file), key);
            if (!identity) continue;
            card = cardNumberText(identity->cardNumber);
            name = joinNames(identity->firstNames.text, identity->surname.text);
            break;
        }
    }
    return "{\"name\":" + jsonString(name) + ",\"card\":" + jsonString(card) +
           ",\"files\":" + std::to_string(files.size()) + ",\"firstPath\":" + jsonString(toUtf8(*opens)) +
           ",\"cardKey\":" + jsonString(hexLower(key.data(), key.size())) + "}";
}

}  // namespace

std::string driverSearchJson(const std::function<bool(const walk::Progress&)>& progress) {
    return writeDriverSearchJson(configuredScanRoots(ScanRootsMode::cardsOnly, {}), &archive::fileArchive(), progress);
}

std::string writeDriverSearchJson(const ScanRoots& roots, archive::FileArchive* archive,
                                  const std::function<bool(const walk::Progress&)>& progress) {
    std::string out = "{\"ok\":true";
    const std::string foldersSet = ",\"foldersSet\":" + std::to_string(roots.cardFolderCount);
    // Without folders or whole-disk scanning nothing is walked, and the reply carries zero counts,
    // an empty driver list and noFolders true.
    if (roots.roots.empty() && !roots.wholeDisk) {
        out += ",\"noFolders\":true" + foldersSet + ",\"scanWholeDisk\":false";
        out += writeRootsJson(roots, walk::Summary{}, 0, 0, 0);
        out += ",\"filesNotCard\":0,\"filesRead\":0,\"cacheHits\":0,\"archiveRemoved\":0,\"drivers\":[]}";
        return out;
    }
    const CorpusIndex index = scanCorpusIndex(walkRootsOf(roots), archive, progress, true);
    out += ",\"noFolders\":false" + foldersSet + ",\"scanWholeDisk\":" + (roots.wholeDisk ? "true" : "false");
    out += writeRootsJson(roots, index.walk, index.filesScanned, index.filesUnreadable, index.filesNotDownloaded);
    out += ",\"filesNotCard\":" + std::to_string(index.filesNotCard) + ",\"filesRead\":" +
           std::to_string(index.filesRead) + ",\"cacheHits\":" + std::to_string(index.cacheHits) +
           ",\"archiveRemoved\":" + std::to_string(index.archiveRemoved) + ",\"drivers\":[";
    std::shared_ptr<archive::Section> sort;
    if (archive != nullptr) sort = archive->open("sort", archive::kSortSchema);
    bool first = true;
    for (const auto& [key, files] : index.drivers) {
        if (files.empty()) continue;
        std::string entry;
        // The entry is complete before the comma is written, so a driver skipped by an exception
        // leaves no gap in the array.
        try {
            entry = driverEntry(key, files, sort.get());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            continue;
        }
        if (!first) out += ',';
        first = false;
        out += entry;
    }
    out += "]}";
    if (sort) archive->save(*sort);
    return out;
}

}  // namespace ddd::app
