#include <algorithm>
#include <optional>
#include <utility>

#include "ddd/archive/FileArchive.h"
#include "ddd/archive/FileStat.h"
#include "ddd/archive/FinderPayload.h"
#include "ddd/common/Text.h"
#include "ddd/finder/DriverIndex.h"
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

}  // namespace

std::shared_ptr<archive::Section> finderSection(archive::FileArchive& archive) { return archive.open("finder", 2); }

bool DriverIndex::scanWalkedWithArchive(const detail::WalkedFiles& walked, const ReadProgress& progress,
                                        archive::FileArchive& archive, const FinderWalkOptions& options) {
    const std::shared_ptr<archive::Section> section = finderSection(archive);
    if (section->loadFailed()) {
        scanFacts.archiveUnreadable = true;
        return false;
    }
    scanFacts.archiveEntriesAtStart = static_cast<std::int32_t>(section->size());
    scanFacts.filesFound = static_cast<std::int32_t>(walked.texts.size());
    const std::int32_t total = scanFacts.filesFound * 3;
    std::vector<std::string> files;
    std::vector<StoredFacts> found;
    for (std::size_t i = 0; i < walked.texts.size(); ++i) {
        const std::string& text = walked.texts[i];
        const std::string& key = text;
        if (walked.notDownloaded[i] == 1) {
            ++scanFacts.filesNotDownloaded;
        } else if (const std::optional<archive::FileStat> stat = archive::statFile(walked.paths[i]); !stat) {
            ++scanFacts.withoutLabel;
            detail::reportUnreadableFile(text);
            ++scanFacts.filesUnreadable;
        } else {
            StoredFacts facts;
            FactsFound stored = FactsFound::missing;
            bool listed = false;
            {
                const archive::Section::ReadLock lock(*section);
                stored = storedFactsOf(lock, key, &*stat, facts);
                listed = lock.find(key) != nullptr;
            }
            if (stored == FactsFound::undecodable) {
                // Read the file again and store what it gives now.
                section->erase(key);
                ++scanFacts.unreadableFacts;
            } else if (stored == FactsFound::missing) {
                ++(listed ? scanFacts.changedSince : scanFacts.notInArchive);
            }
            if (stored == FactsFound::found) {
                ++scanFacts.filesFromArchive;
                files.push_back(text);
                found.push_back(std::move(facts));
            } else {
                std::vector<std::uint8_t> bytes;
                if (detail::readCounted(text, scanFacts, bytes)) {
                    facts = archive::readCardFacts(bytes, nullptr);
                    section->build(key, *stat, [&](archive::Section::Pools& pools) {
                        return archive::encodeFileFactsPooled(facts, pools);
                    });
                    files.push_back(text);
                    found.push_back(std::move(facts));
                }
            }
        }
        if (progress && !progress(static_cast<std::int32_t>(3 * (i + 1)), total)) {
            scanFacts.walkCancelled = true;
            break;
        }
    }
    if (!scanFacts.walkCancelled) appendFacts(*this, files, found);
    if (options.saveSections && !archive.save(*section)) scanFacts.archiveSaveFailed = true;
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

std::int32_t DriverIndex::seedFromArchive(archive::FileArchive& archive, const std::vector<std::string>& folders,
                                          const std::vector<std::string>& flatFolders, std::int32_t* seeded) {
    if (seeded != nullptr) *seeded = 0;
    clear();
    const bool anyFolder = std::any_of(folders.begin(), folders.end(), [](const auto& f) { return !f.empty(); }) ||
                           std::any_of(flatFolders.begin(), flatFolders.end(), [](const auto& f) { return !f.empty(); });
    if (!anyFolder) return 0;
    const std::shared_ptr<archive::Section> section = finderSection(archive);
    std::vector<std::string> keys;
    std::vector<StoredFacts> found;
    std::string broken;
    {
        const archive::Section::ReadLock lock(*section);
        lock.forEach([&](const std::string& key, const archive::Section::Payload&) { keys.push_back(key); });
        if (seeded != nullptr) *seeded = static_cast<std::int32_t>(keys.size());
        keys = seedKeys(keys, folders, flatFolders);
        found.resize(keys.size());
        for (std::size_t i = 0; i < keys.size() && broken.empty(); ++i) {
            if (storedFactsOf(lock, keys[i], nullptr, found[i]) != FactsFound::found) broken = keys[i];
        }
    }
    if (!broken.empty()) {
        section->erase(broken);
        return 0;
    }
    installFacts(*this, keys, found);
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
