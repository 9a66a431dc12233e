/*
 * Maintains the file archive for the dashboard: drops entries that no longer match their files,
 * reports the size on disk and empties the archive. The check gathers the keys of four sections
 * into one set, tests each key once and erases stale ones from the open sections, which reach the
 * disk only in the save loop at the end. Each entry point returns its outcome as JSON text,
 * failures included.
 */
#include "ddd/app/files/ArchiveActions.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/SortFacts.h"

#include <set>
#include <system_error>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/archive/ArchiveCheck.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/Replace.h"
#include "ddd/common/Json.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/text/Translate.h"

namespace ddd::app {
namespace {

std::set<std::string> toStringSet(const std::vector<std::string>& keys) {
    return std::set<std::string>(keys.begin(), keys.end());
}

}  // namespace

std::string verifyArchive(const ArchiveProgress& progress) {
    archive::FileArchive& store = archive::fileArchive();
    const auto corpus = store.open("corpus", kCorpusSchema);
    const auto sort = store.open("sort", archive::kSortSchema);
    const auto finder = store.open("finder", archive::kFinderSchema);
    const auto fleetcard = store.open("fleetcard", archive::kFleetCardSchema);
    const std::set<std::string> corpusKeys = toStringSet(corpus->keys());
    const std::set<std::string> sortKeys = toStringSet(sort->keys());
    const std::set<std::string> finderKeys = toStringSet(finder->keys());
    const std::set<std::string> fleetcardKeys = toStringSet(fleetcard->keys());
    // A file may be known to just one section, so the union is what gets walked; a key held by
    // several is still checked and counted once.
    std::set<std::string> all = corpusKeys;
    all.insert(sortKeys.begin(), sortKeys.end());
    all.insert(finderKeys.begin(), finderKeys.end());
    all.insert(fleetcardKeys.begin(), fleetcardKeys.end());

    const archive::CheckedSections sections{*corpus,    *sort,    *finder,     *fleetcard,
                                            corpusKeys, sortKeys, finderKeys, fleetcardKeys};
    archive::GoneProbe gone;
    std::uint64_t checked = 0;
    std::uint64_t removed = 0;
    std::uint64_t offline = 0;
    bool aborted = false;
    for (const std::string& key : all) {
        // Asked before the count goes up, so the first call gets 0 and a stop at the third key
        // reports 2 checked. A stop only leaves the loop: removals made so far are still saved,
        // and the reply stays ok with aborted true.
        if (progress && !progress(checked, archive::utf8ToPath(key))) {
            aborted = true;
            break;
        }
        ++checked;
        const archive::ArchivedFile state = archive::verifyArchivedFile(sections, key);
        if (state == archive::ArchivedFile::fresh) continue;
        // A file out of reach keeps its entries unless it is surely gone: a stick that is not
        // plugged in or a share that does not answer comes back with the same files.
        if (state == archive::ArchivedFile::unreachable && !gone(key, archive::recordedDevice(sections, key))) {
            ++offline;
            continue;
        }
        // Stale in one section means stale in all four, so no section keeps results for a file
        // another has dropped.
        for (archive::Section* section : {corpus.get(), sort.get(), finder.get(), fleetcard.get()}) {
            section->erase(key);
        }
        ++removed;
    }
    bool saved = true;
    for (archive::Section* section : {corpus.get(), sort.get(), finder.get(), fleetcard.get()}) {
        // The save stands left of the &&, so one failed section does not keep the later ones from
        // being saved.
        saved = store.save(*section) && saved;
    }
    store.evict("finder");
    // Checked is the sum of fresh, removed and offline: 10 checked with 2 removed and 1 offline
    // leaves 7 fresh.
    const std::string counts = "\"checked\":" + std::to_string(checked) + ",\"removed\":" + std::to_string(removed) +
                               ",\"offline\":" + std::to_string(offline) +
                               ",\"aborted\":" + (aborted ? "true" : "false");
    if (!saved) {
        return "{\"ok\":false,\"error\":" +
               jsonString(report::fillFirstPlaceholders(sentence::kArchiveNotSaved,
                                                        std::to_string(archive::lastSaveError()), {})) +
               "," + counts + "}";
    }
    return "{\"ok\":true," + counts + "}";
}

std::string archiveInfoJson() {
    return "{\"ok\":true,\"bytes\":" + std::to_string(archive::fileArchive().bytesOnDisk()) + "}";
}

std::string clearArchive() {
    bool complete = archive::fileArchive().clear();
    std::error_code ec;
    // Tried even when the clearing above failed, so as much as possible goes; either failure turns
    // the reply into an error.
    if (!platform::removeTree(std::filesystem::path(settingsFolder()) / "report_cache", ec)) {
        complete = false;
    }
    if (complete) return "{\"ok\":true}";
    return errorReplyJson(sentence::kArchiveNotCleared);
}

}  // namespace ddd::app
