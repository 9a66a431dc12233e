#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The first-run folder search: which of the likely places hold download files, per folder.
namespace ddd::app {

// One candidate place of the search.
struct SetupPlace {
    std::string path;
    std::string kind;              // "downloads", "desktop", "documents" or empty
    bool splitSubfolders = false;  // files below a subfolder count in a row of that subfolder
    bool configured = false;       // a card or vehicle-unit folder of the settings
};

// One proposed folder.
struct SetupRow {
    std::string path;  // the folder's normal form, as the page sends it back
    std::string kind;
    std::uint64_t files = 0;
    std::uint64_t cards = 0;     // driver-card downloads whose identity decodes
    std::uint64_t vehicles = 0;  // first byte 0x76
    bool configured = false;
    bool unreadable = false;  // the folder could not be opened (known once the search is done)
    // Folders below it the search could not open, as the walk listed them (known once it is
    // done): their downloads are missing from the counts.
    std::vector<std::string> unreadableFolders{};
    // Files below it the walk did not hand over (a name that is no valid text): named so the
    // user can rename them, as they are missing from the counts.
    std::vector<std::string> unreadableFiles{};
};

struct SetupProgress {
    std::uint64_t folders = 0;
    bool done = false;
    bool cancelled = false;
};

using SetupCallback = std::function<bool(const std::vector<SetupRow>&, const SetupProgress&)>;

// The rows in creation order and their positions by display text.
struct SetupRowTable {
    std::vector<SetupRow> rows;
    std::map<std::string, std::size_t> byDisplay;
};

// Walks the places once and counts the downloads per folder. The callback (may be empty) gets
// the rows at most once per interval while the walk runs and stops it by answering false; it
// gets the final rows once more with done set.
std::vector<SetupRow> setupScan(const std::vector<SetupPlace>& places,
                                const SetupCallback& callback, std::chrono::milliseconds interval);

// The row of the table for this display text, made when there is none (an existing row keeps
// its kind and configured flag).
SetupRow& setupRowForFolder(SetupRowTable& table, const std::filesystem::path& folder,
                            const std::string& display, const std::string& kind, bool configured);

// 0: a driver-card download (its identity decodes), 1: a vehicle-unit download (first byte
// 0x76), 2: anything else, not opened (mayOpen false) or not readable.
int probeDownloadKind(const std::filesystem::path& path, bool mayOpen);

// The rows as the page's JSON document.
std::string setupRowsJson(const std::vector<SetupRow>& rows, const SetupProgress& progress);

}  // namespace ddd::app
