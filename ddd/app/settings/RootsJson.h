#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ddd/app/settings/ScanRoots.h"
#include "ddd/walk/Summary.h"

// The part of a scan reply that tells which folders and drives were searched and how each
// fared: object members without braces, beginning with a comma.
namespace ddd::app {

std::string writeRootsJson(const ScanRoots& scanRoots, const walk::Summary& summary,
                           std::uint64_t filesScanned, std::uint64_t filesFailed,
                           std::uint64_t filesNotDownloaded);

// Appends one root entry (a comma first unless `first`, which is cleared).
void appendRootJson(std::string& out, bool& first, const std::filesystem::path& path,
                    const char* kind, const char* status);

// null, or {"path":...,"code":...}.
std::string cutShortAtJson(const std::optional<walk::WalkError>& place);

}  // namespace ddd::app
