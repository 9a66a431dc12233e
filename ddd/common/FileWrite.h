#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "ddd/platform/FolderList.h"

// Whole-file writing that never leaves a half-written file: the bytes go to a temporary file
// beside the target, which then replaces the target in one rename. A crash or a full disk
// leaves either the old file or the new one.

namespace ddd {

// The temporary name used for the next write of `target`: its file name + ".tmp-" + the writer's
// process id + "-" + the wall-clock time in nanoseconds since 1970 + "-" + a process-wide counter
// (taken and increased by this call), in the target's folder. Two calls never give the same name.
std::filesystem::path nextTempPath(const std::filesystem::path& target);

// Whether a file name is a temporary name of nextTempPath whose writer has ended: its process no
// longer runs, or (the earlier form without a process id) it was named more than a day ago.
bool isEndedTempName(std::string_view name);

// Removes from the folder the temporary files of writes whose writer ended before it replaced its
// target (a kill, a power cut): what isEndedTempName accepts and no writer holds locked
// (platform/EndedWrites.h). Every write through a temporary name does so in its target's folder
// first, so the next write there clears what a stopped one left. The number removed.
std::uint64_t removeEndedTemps(const std::filesystem::path& folder);

// Writes the bytes to a new temporary file (see nextTempPath) and moves it over `target`, which
// keeps its permissions when it existed; ended writers' temporary files in the folder go first. The folder must exist. On failure the temporary file
// is gone, `target` is unchanged, the result is false and ec holds the reason.
bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec);

// The step at which an atomic write failed: the temporary file could not be made, writing it
// (or flushing it) failed, or it could not be moved over the target.
enum class WriteFailure { none, create, write, replace };

// Flushed: the file and its folder are on the disk when the call returns. Deferred: the same
// replacement without those flushes, for a batch of many files that the caller flushes once
// afterwards (a crash before that flush may lose the new file, never leaves half of one).
enum class Durability { flushed, deferred };

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec, Durability durability);

// writeFileAtomic that also says which step failed.
bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec, WriteFailure& failure);

// Writes the bytes as `relative` (names only, no "." or "..") below the open folder `root`,
// as writeFileAtomic does beside its target: each folder on the way made when missing and opened
// on its parent's descriptor, never through a link, the file written under its temporary name
// (ended writers' ones in that folder go first) and renamed over its own. Whatever the root's
// path leads to meanwhile, nothing is made or written outside the folder that was opened; a
// folder removed on the way fails the write (ENOENT). Not flushed on its own.
bool writeFileBelow(const platform::FolderAt& root, const std::filesystem::path& relative, std::string_view bytes,
                    std::error_code& ec);

}  // namespace ddd
