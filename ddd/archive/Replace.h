#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

// Whole-file replacement of archive files: the bytes go to "<target>.<pid>-<counter>.tmp"
// beside the target, which is then renamed over it, so a reader in this or the other process
// sees the whole old file or the whole new one. A rename refused as busy or by access rights
// is retried with waits of 10 ms doubling to 500 ms within 5 s.
namespace ddd::archive {

// Removes from the archive's folder the temporary files of section writes whose process ended
// before it renamed them (a scan killed while it saved), none another process still writes
// (platform/EndedWrites.h). The number removed.
std::uint64_t removeEndedSectionTemps(const std::filesystem::path& folder);

// The errno of the last failed archive write or rename; 0 until one fails; never reset.
std::int32_t lastSaveError();
// The rename attempts made by this process.
std::uint32_t replaceAttempts();

namespace detail {

void noteSaveError(int code);
std::filesystem::path tempPathFor(const std::filesystem::path& target);

// Renames temp over target with the retry budget; false leaves temp in place and the errno
// as the last save error. `rename` (0 or an errno) takes the place of the system's.
bool replaceFile(const std::filesystem::path& temp, const std::filesystem::path& target);
bool replaceFileWith(const std::filesystem::path& temp, const std::filesystem::path& target,
                     const std::function<int(const std::filesystem::path&,
                                             const std::filesystem::path&)>& rename);

// Writes the bytes to a fresh temporary name and renames it over target; false leaves the
// target as it was, no temporary file, and the errno as the last save error.
bool writeReplacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace detail
}  // namespace ddd::archive
