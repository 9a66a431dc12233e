#include "ddd/app/search/DriverSearch.h"

#include <exception>
#include <new>
#include <optional>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/RootsJson.h"
#include "ddd/archive/CorpusIndex.h"
#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardIdentity.h"
#include "ddd/walk/PathText.h"

namespace ddd::app {
namespace {

// The identity of a download of the group: a whole one's, else what the records before a cut
// name.
std::optional<DriverIdentity> identityOfFile(const std::filesystem::path& path) {
    auto whole = readDriverIdentity(path);
    if (auto* found = std::get_if<DriverIdentity>(&whole)) return std::move(*found);
    return readCutDriverIdentity(path).identity;
}

std::string driverEntry(const std::vector<std::filesystem::path>& files) {
    const std::filesystem::path& first = files.front();
    std::string name;
    std::string card;
    // The first file whose identity reads names the row: the first of the group may be cut.
    for (const std::filesystem::path& file : files) {
        const std::optional<DriverIdentity> identity = identityOfFile(walk::longPathForm(file));
        if (!identity) continue;
        card = cardNumberText(identity->cardNumber);
        name = joinNames(identity->firstNames.text, identity->surname.text);
        break;
    }
    return "{\"name\":" + jsonString(name) + ",\"card\":" + jsonString(card) +
           ",\"files\":" + std::to_string(files.size()) + ",\"firstPath\":" + jsonString(toUtf8(first)) + "}";
}

}  // namespace

std::string driverSearchJson(const std::function<bool(const walk::Progress&)>& progress) {
    return writeDriverSearchJson(configuredScanRoots(ScanRootsMode::cardsOnly, {}), &archive::fileArchive(), progress);
}

std::string writeDriverSearchJson(const ScanRoots& roots, archive::FileArchive* archive,
                                  const std::function<bool(const walk::Progress&)>& progress) {
    std::string out = "{\"ok\":true";
    const std::string foldersSet = ",\"foldersSet\":" + std::to_string(roots.cardFolderCount);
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
    bool first = true;
    for (const auto& [key, files] : index.drivers) {
        if (files.empty()) continue;
        std::string entry;
        try {
            entry = driverEntry(files);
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
    return out;
}

}  // namespace ddd::app
