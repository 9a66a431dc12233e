#include "ddd/common/NewFileSet.h"

#include "ddd/platform/FileReplace.h"
#include "ddd/platform/FileSeam.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

constexpr int kLastCandidate = 999;

std::string candidateName(const std::string& stem, int n) {
    return n == 1 ? stem : stem + " (" + std::to_string(n) + ")";
}

// True when no member of the set of that name exists; a name whose status cannot be read is
// taken, so nothing is ever overwritten.
bool setIsFree(const fs::path& folder, const std::string& name, const std::vector<SetMember>& members,
               std::error_code& firstError) {
    for (const SetMember& member : members) {
        std::error_code ec;
        const fs::path path = folder / (name + member.suffix);
        const fs::file_status status = fs::symlink_status(path, ec);
        if (status.type() == fs::file_type::not_found) continue;
        if (ec && !firstError) firstError = ec;
        return false;
    }
    return true;
}

void removeAll(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) {
        std::error_code ignored;
        platform::systemFileSeam().remove(path, ignored);
    }
}

}  // namespace

PlacedSet placeNewFileSet(const fs::path& folder, const std::string& stem,
                          const std::vector<SetMember>& members) {
    PlacedSet result;
    std::error_code statusError;
    int chosen = 0;
    for (int n = 1; n <= kLastCandidate && chosen == 0; ++n) {
        if (setIsFree(folder, candidateName(stem, n), members, statusError)) chosen = n;
        // A folder that cannot be looked into gives the same answer for every name.
        if (statusError && statusError != std::errc::file_exists) break;
    }
    if (chosen == 0) {
        result.failedPath = folder / stem;
        result.ec = statusError ? statusError : std::make_error_code(std::errc::file_exists);
        return result;
    }
    result.name = candidateName(stem, chosen);
    std::vector<fs::path> temps;
    std::vector<fs::path> placed;
    for (const SetMember& member : members) {
        const fs::path target = folder / (result.name + member.suffix);
        // A short hidden name, so that a long member name does not fail for its temporary.
        const fs::path temp = platform::placingName(folder);
        if (!platform::writeTempFile(temp, target, member.bytes, result.ec, nullptr, false)) {
            removeAll(temps);
            result.failedPath = target;
            return result;
        }
        temps.push_back(temp);
    }
    if (!members.empty() && !platform::systemFileSeam().flushFileSystem(folder, result.ec)) {
        removeAll(temps);
        result.failedPath = folder;
        return result;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        const fs::path target = folder / (result.name + members[i].suffix);
        if (!platform::systemFileSeam().renameNoReplace(temps[i], target, result.ec)) {
            removeAll(placed);
            removeAll({temps.begin() + static_cast<std::ptrdiff_t>(i), temps.end()});
            result.failedPath = target;
            return result;
        }
        placed.push_back(target);
    }
    result.ok = true;
    return result;
}

}  // namespace ddd
