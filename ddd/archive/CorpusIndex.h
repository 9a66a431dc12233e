#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ddd/archive/FileArchive.h"
#include "ddd/walk/Walk.h"

namespace ddd {

// All driver-card downloads found under the roots, grouped by driver key, with the counters
// the callers show. Every scanned file is counted in exactly one of cacheHits,
// filesNotDownloaded, filesUnreadable and filesRead.
// The schema of the archive's "corpus" section; 2 since cut card downloads are labelled, 3 since
// one cut inside its first record is too, so that files labelled before as no card are read
// again; 4 since a file of more than one download and one followed by foreign bytes are set
// aside as cut, so that such a file labelled before as its driver's download is read again; 5
// since zero bytes after a download, of any count, set it aside too; 6 since a file of several
// cards' downloads is labelled with each card's key, so that it is named beside each driver; 7
// since the entries are kept under a mark that holds the change time, so that a label never
// outlives a rewrite in place whose modification time was put back, and since zero bytes or
// records of identifier 0000 before or among a download's records set it aside too (labelled
// before as its driver's download).
inline constexpr std::uint32_t kCorpusSchema = 7;

struct CorpusIndex {
    std::map<std::string, std::vector<std::filesystem::path>> drivers;  // in walk order
    std::uint64_t filesScanned = 0;
    std::uint64_t filesUnreadable = 0;
    // Card downloads cut short before anything names their card, in walk order.
    std::vector<std::filesystem::path> unreadableFiles;
    std::uint64_t filesNotCard = 0;
    std::uint64_t filesNotDownloaded = 0;
    std::uint64_t foldersUnreadable = 0;
    std::uint64_t cacheHits = 0;
    std::uint64_t filesRead = 0;
    std::uint64_t archiveRemoved = 0;
    bool walkIncomplete = false;
    walk::Summary walk;
};

// Walks the roots and labels every download, reading only files the "corpus" section has no
// fresh entry for (archive may be null: then every file is read). Afterwards the entries of
// gone files are pruned and the section saved.
CorpusIndex scanCorpusIndex(const std::vector<walk::Root>& roots, archive::FileArchive* archive,
                            const std::function<bool(const walk::Progress&)>& progress,
                            bool allExtensions);
CorpusIndex scanCorpusIndex(const std::filesystem::path& folder, archive::FileArchive* archive,
                            bool allExtensions);

}  // namespace ddd
