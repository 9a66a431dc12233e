#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

// The dashboard's maintenance of the file archive: the check of every archived file against
// the file as it is now, the size of the section files, and the clearing.
namespace ddd::app {

// Progress: keys checked so far and the path about to be checked; false stops the check.
using ArchiveProgress = std::function<bool(std::uint64_t, const std::filesystem::path&)>;

// {"ok":true,"checked":C,"removed":R,"offline":O,"aborted":A}: entries of changed and gone files
// are removed, those of files only out of reach (offline) kept. A section that could not be
// saved answers {"ok":false,"error":...} with the same counts.
std::string verifyArchive(const ArchiveProgress& progress);
// {"ok":true,"bytes":N}
std::string archiveInfoJson();
// {"ok":true}, or {"ok":false,"error":...} when something could not be removed.
std::string clearArchive();

}  // namespace ddd::app
