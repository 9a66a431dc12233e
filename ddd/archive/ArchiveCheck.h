#pragma once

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

// True when every section that holds the key has a fresh entry equal to the facts derived from
// the file now. A file that is gone, unreadable (128 MiB limit), changed or different fails.
bool verifyArchivedFile(const CheckedSections& sections, const std::string& key);

}  // namespace ddd::archive
