#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace ddd::platform {

// Writes `bytes` into a new file at `temp` (created exclusively, never through a link; an
// existing name fails with EEXIST), gives it the permissions of `target` when that exists,
// flushes it to the disk and renames it over `target`, then flushes the folder. On any failure
// the temporary file is removed, `target` is left as it was, and ec holds the reason (errno in
// the system category). Both paths must lie in the same folder.
// The step of a write through a temporary file that failed.
enum class ReplaceStep { none, create, write, replace };

bool writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::string_view bytes, std::error_code& ec,
                     ReplaceStep* failedStep = nullptr, bool flush = true);

// The two steps of writeAndReplace, for callers that retry the rename: writeTempFile creates
// and fills `temp` (removed again on failure), holding its writer's lock until it is closed
// (EndedWrites.h); replaceWithTemp renames it over `target` and
// flushes the folder, leaving `temp` in place when the rename fails. Without `flush` neither the
// file nor the folder is flushed: the caller flushes the file system once after many files.
bool writeTempFile(const std::filesystem::path& temp, const std::filesystem::path& target,
                   std::string_view bytes, std::error_code& ec, ReplaceStep* failedStep = nullptr,
                   bool flush = true);
bool replaceWithTemp(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::error_code& ec, bool flush = true);

// Tests only: every later write fails with ENOSPC once this many bytes were written into
// temporary files in the process (a full disk); a negative value lifts the limit.
void simulateDiskFullAfter(long long bytes) noexcept;

// Removes one folder entry without following a link (a link is removed, not its target);
// folders with their contents. False with the reason of the first failure in ec; the
// removal goes on with the other entries.
bool removeTree(const std::filesystem::path& path, std::error_code& ec);

// Removes the entries directly in the folder whose names `own` accepts and that are no folder (a
// link is removed, never followed). The folder itself is never followed either: when it is a
// link, nothing is listed or removed and the answer is false (ec: too many links). A missing
// folder is empty. False with the first failure in ec.
bool removeOwnEntries(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view)>& own, std::error_code& ec);

}  // namespace ddd::platform
