#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ddd::app {

// How long the steps of one report build took; cleared before each build.
struct ReportBuildTimings {
    bool cached = false;  // the analysis came from the report cache
    bool built = false;   // a report was built
    std::int64_t parseMs = 0;
    std::int64_t modelMs = 0;
    std::int64_t jsonMs = 0;
    std::int64_t mergeMs = 0;
    std::int64_t projectionMs = 0;
    std::int64_t stage1Ms = 0;
    std::int64_t shiftsMs = 0;
    std::int64_t detailsMs = 0;
    std::int64_t referenceMs = 0;
    std::int64_t strictMs = 0;
    std::int64_t forecastsMs = 0;
    std::int64_t stage2Ms = 0;
};

// One driver analysis: the opened file, the search that gathered the downloads of its card,
// the group of files analysed and how long the steps took. A plain value, copied from thread
// to thread, never shared.
struct AnalysisRequest {
    std::string path;             // the opened file
    std::string searchKey;        // the settings' search key at the time of the search
    std::string searchedFolders;  // display text of the folders searched, joined by "  ·  "
    bool searchConfigured = true; // the configured folders were searched (else the file's folder)
    bool wholeDisk = false;       // the search included the fixed drives
    std::vector<std::string> files;  // the downloads of the same card that the analysis uses
    std::string cardKey;          // lower-case hexadecimal card key; names the report cache entry
    bool searched = false;
    bool groupResolved = false;
    bool cancelled = false;
    bool cutShort = false;
    std::string cutShortAt;
    std::int64_t foldersUnreadable = 0;
    std::vector<std::string> unreadableFolders;  // the named ones among foldersUnreadable
    std::int64_t foldersForeign = 0;  // system and other users' folders a whole-drive walk was refused
    std::int64_t filesUnreadable = 0;
    std::vector<std::string> unreadableFiles;  // cut card downloads that name no card
    // Files the search passed over for a name that is no valid text (U+FFFD for the bad bytes),
    // counted in filesUnreadable.
    std::vector<std::string> namesNotText;
    std::int64_t filesNotDownloaded = 0;
    std::int64_t filesSeen = 0;
    std::int64_t fromArchive = 0;
    std::int64_t walkMs = 0;
    ReportBuildTimings timings;

    // True when this request searched for `filePath` (non-empty, byte for byte) under the
    // search key `key`: a re-analysis may then reuse its group instead of walking again.
    bool matches(const std::string& filePath, const std::string& key) const {
        return !path.empty() && path == filePath && searchKey == key;
    }
};

}  // namespace ddd::app
