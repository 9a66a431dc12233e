#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "ddd/archive/Section.h"

namespace ddd::archive {

// The four sections whose facts come from a file's content, with their keys, in the order they
// are checked.
struct CheckedSections {
    Section& corpus;
    Section& sort;
    Section& finder;
    Section& fleetcard;
    const std::set<std::string>& corpusKeys;
    const std::set<std::string>& sortKeys;
    const std::set<std::string>& finderKeys;
    const std::set<std::string>& fleetcardKeys;
};

enum class ArchivedFile { fresh, stale, unreachable };

// fresh when every section that holds the key has a fresh entry equal to the facts derived from
// the file now; unreachable when the file cannot be queried or read (it may be gone or only
// offline: the caller asks a GoneProbe); stale otherwise (changed, different, beyond the
// 128 MiB limit).
ArchivedFile verifyArchivedFile(const CheckedSections& sections, const std::string& key);

// The file system recorded for the key in any of the sections; none when no entry has one.
std::optional<std::uint64_t> recordedDevice(const CheckedSections& sections, const std::string& key);

}  // namespace ddd::archive
