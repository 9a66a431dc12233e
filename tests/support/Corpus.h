#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/CardWriter.h"

namespace ddd::testing {

// The folder of real download files named by DDD_TEST_CORPUS, when it is set and exists.
// Tests that need real files skip when this is empty.
std::optional<std::filesystem::path> corpusDir();

// Every regular file below the corpus folder whose name ends (case-insensitively) in one of
// the given extensions (".ddd", ".tgd", ...), sorted by path. Empty when there is no corpus.
std::vector<std::filesystem::path> corpusFiles(const std::vector<std::string>& extensions);

// Those of them that read as driver card downloads: what a test of cards opens, without loading
// each unit download only to pass it by.
std::vector<std::filesystem::path> corpusCardFiles(const std::vector<std::string>& extensions);

// The corpus's anonymized record sets of real cards: every data record of a set in its order,
// under its file id and generation (writeCardDownload puts one together again). Empty when there
// is no corpus.
std::vector<std::vector<CardRecord>> reassembledRecordSets();

// The bytes of a "hexdump -C" listing (the corpus keeps single records in that form).
std::vector<std::uint8_t> bytesOfHexdump(std::string_view text);

}  // namespace ddd::testing
