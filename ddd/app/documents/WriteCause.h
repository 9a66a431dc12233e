#pragma once

// The German sentence of a failed file step, in the form "cause: file", which the page shows
// with the cause translated (each cause is a sentence of the page table, PageSentences.h).

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ddd/common/PageSentences.h"

namespace ddd::app {

// The cause of `ec` for the file at `path`; a folder cause names the file's folder.
std::string writeCauseSentence(const std::error_code& ec, const std::filesystem::path& path);

// The sentence of a failed write of `path`: the cause of `ec` when it has one, else the cause the
// disk shows, else "could not be written: file".
std::string failedWriteSentence(const std::error_code& ec, const std::filesystem::path& path);

// The cause a write of a new file at `path` would meet, found by looking at the disk: a missing
// or unwritable folder, a name longer than the file system takes; "" when none is seen (the
// write failed for a reason the disk does not show).
std::string probeWriteCause(const std::filesystem::path& path);

// The first of the files that is gone, as the sentence "source file gone: file"; "" when all are
// there.
std::string missingSourceSentence(const std::vector<std::string>& files);

}  // namespace ddd::app
