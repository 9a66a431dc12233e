/*
 * Ties each browser profile folder to its process through the folder name, so that cleanup can
 * tell leftovers from folders in use without opening them. The name built on creation is parsed
 * again by the cleanup check, so both must change together.
 */
#include "ddd/app/engine/BrowserProfiles.h"

#include <optional>

#include "ddd/platform/EndedWrites.h"
#include "ddd/platform/PrivateFolder.h"
#include "ddd/platform/Process.h"

namespace ddd::app::engine {

std::string makeProfileFolder(std::string_view kind) {
    return platform::makePrivateFolder(std::string(kind) + "p" + std::to_string(platform::currentProcessId()) + "-");
}

bool isEndedProfileName(std::string_view name) {
    for (const std::string_view kind : {kWindowProfile, kPrintProfile}) {
        if (!name.starts_with(kind)) continue;
        // For "brelvan-print-p123-AbCdEf" this reads 123; names of another shape are left alone.
        const std::optional<std::int64_t> pid = platform::pidAfter(name.substr(kind.size()), "p", '-');
        // mkdtemp's six characters follow the process id.
        if (pid && name.size() - name.rfind('-') - 1 == 6) return platform::writerEnded(*pid);
    }
    return false;
}

std::uint64_t removeEndedProfiles() noexcept {
    std::uint64_t removed = 0;
    try {
        for (const std::string& place : platform::privateFolderPlaces())
            removed += platform::removeEndedFolders(place, isEndedProfileName);
    } catch (...) {
        // Housekeeping: what cannot be removed now goes on a later start.
    }
    // After an exception this still counts the places finished before it.
    return removed;
}

}  // namespace ddd::app::engine
