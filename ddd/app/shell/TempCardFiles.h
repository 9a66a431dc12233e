#pragma once

// Temporary card downloads: a card read from a reader is kept as "card.ddd" in a private folder
// of its own while it is the current analysis, and is never left behind by the program.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ddd::app {

inline constexpr std::string_view kTempCardFile = "card.ddd";

// "tacho-card-p<pid>-<16 lower-case hex digits>"; a negative id is written as 0.
std::string tempCardFileName(std::int64_t pid, std::uint64_t random);

// The process id a temporary card folder name carries, 0 for the older form without one
// ("tacho-card-" and 16 hex digits), -1 when the name is no temporary card folder name.
std::int64_t isTempCardFileName(std::string_view name);

// Where temporary card folders live: $XDG_RUNTIME_DIR when set, then the temporary folder
// ($TMPDIR, else /tmp); each folder once. New folders go into the first.
std::vector<std::filesystem::path> tempCardFolders();

// Removes the stale temporary card folders directly in `folder`: those of processes that no
// longer run (never the own one, never when the test is empty), and those of the older form
// last written at least minAgeSeconds ago. Links are never followed, and a folder that holds
// anything besides its card.ddd stays. Returns the number of folders removed.
std::size_t findTempCardFiles(const std::string& folder, std::int64_t ownPid,
                              const std::function<bool(long long)>& isRunning,
                              std::int64_t minAgeSeconds);

// Start-up clean-up of the dashboard over every place of tempCardFolders(); never throws.
void removeStaleTempCardFiles() noexcept;

// A saved card download: its private folder and the file in it (UTF-8 paths).
struct TempCardFile {
    std::string folder;
    std::string file;
};

// Writes the download into a new private folder; nothing when no folder could be made (eight
// names tried) or the file could not be written, and then no folder is left.
std::optional<TempCardFile> saveTempCardFile(std::span<const std::uint8_t> bytes);

// Removes a temporary card folder made by saveTempCardFile: its card.ddd, then the folder.
// Errors are ignored; true when the folder is gone.
bool removeTempCardFolder(const std::string& folder) noexcept;

}  // namespace ddd::app
