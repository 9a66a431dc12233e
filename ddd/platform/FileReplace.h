#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace ddd::platform {

// Writes `bytes` into a new file at `temp` (created exclusively, never through a link; an
// existing name fails with EEXIST), gives it the permissions of `target` when that exists,
// flushes it to the disk and renames it over `target`, then flushes the folder. On any failure
// the temporary file is removed, `target` is left as it was, and ec holds the reason (errno in
// the system category). Both paths must lie in the same folder.
bool writeAndReplace(const std::filesystem::path& temp, const std::filesystem::path& target,
                     std::string_view bytes, std::error_code& ec);

}  // namespace ddd::platform
