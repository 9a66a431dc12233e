#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "ddd/archive/Section.h"
#include "ddd/walk/Summary.h"

// Removal of the entries of files that are gone, after an archive-backed walk: only under roots
// the walk covered completely, only files the walk did not see, and only when the probe
// confirms the file is gone. Nothing is removed after a cancelled walk.
namespace ddd::archive {

std::uint64_t pruneGone(Section& section, const walk::Summary& summary,
                        const std::unordered_set<std::string>& seen,
                        const std::vector<std::filesystem::path>& extraFolders,
                        const std::function<std::string(const std::string&)>& keyMapper);

// The same for a walk that may not be complete (a whole computer is never readable whole):
// only files lying directly in a folder whose listing was read to its end (folder texts without
// a trailing "/", "/" itself as is), and only when the probe confirms the file is gone.
std::uint64_t pruneGoneInListed(Section& section, const std::unordered_set<std::string>& listedFolders,
                                const std::unordered_set<std::string>& seen);

}  // namespace ddd::archive
