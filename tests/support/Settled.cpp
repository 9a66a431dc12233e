/*
 * Lists the regular files first, then polls them one after another and stops at the first that
 * does not settle in its wait.
 */
#include "tests/support/Settled.h"

#include <optional>
#include <system_error>
#include <vector>

#include "ddd/archive/FileStat.h"
#include "tests/support/Waits.h"

namespace ddd::testing {

bool waitUntilSettled(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        // The error_code overloads keep the walk from throwing; a failure to open or advance ends
        // it, and the files found so far are still waited for.
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec)) files.push_back(it->path());
        }
    } else {
        files.push_back(path);
    }
    for (const std::filesystem::path& file : files) {
        const bool settled = waitUntil([&file] {
            const std::optional<archive::FileStat> mark = archive::statFile(file);
            return !mark || archive::settled(*mark);
        });
        if (!settled) return false;
    }
    return true;
}

}  // namespace ddd::testing
