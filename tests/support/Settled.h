#pragma once

// The archive keeps facts only of files whose change lies clearly before their mark was taken: a
// file written just now is read afresh next time. A test that writes its downloads and then wants
// the second look to come from the archive waits until they are settled, as an office's files are.

#include <filesystem>

namespace ddd::testing {

// Waits until every regular file at the path (the file, or the files anywhere under a folder) has
// a settled mark; false when one has none within the tests' wait limit.
bool waitUntilSettled(const std::filesystem::path& path);

}  // namespace ddd::testing
