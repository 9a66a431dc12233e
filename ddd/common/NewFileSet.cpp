#include "ddd/common/NewFileSet.h"

#include <algorithm>

#include "ddd/common/FreeName.h"

#include "ddd/platform/FileReplace.h"
#include "ddd/platform/FileSeam.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

// True when no member of the set of that name exists; a name whose status cannot be read is
// neither free nor taken (`ec` set), so nothing is ever overwritten.
bool setIsFree(const fs::path& folder, const std::string& name, const std::vector<SetMember>& members,
               std::error_code& ec, fs::path& looked) {
    for (const SetMember& member : members) {
        looked = folder / (name + member.suffix);
        const fs::file_status status = fs::symlink_status(looked, ec);
        if (status.type() == fs::file_type::not_found) {
            ec.clear();
            continue;
        }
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
    std::size_t longestSuffix = 0;
    for (const SetMember& member : members) longestSuffix = std::max(longestSuffix, member.suffix.size());
    fs::path looked = folder / stem;
    const FreeNumber free = firstFreeNumber([&](unsigned n, std::error_code& ec) {
        return setIsFree(folder, numberedStem(stem, n, longestSuffix), members, ec, looked);
    });
    if (free.number == 0) {
        result.failedPath = free.ec == std::errc::file_exists ? folder / stem : looked;
        result.ec = free.ec;
        return result;
    }
    result.name = numberedStem(stem, free.number, longestSuffix);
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
