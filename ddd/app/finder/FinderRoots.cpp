/*
 * Maintains the saved folder list of the finder and picks the card and vehicle-unit folders a
 * window can offer. Containment (isSameOrInside) and size (isTooLargeFolder) decide what goes in,
 * so the additions made here do not overlap what is saved. The two functions that write settings
 * let no exception out.
 */
#include "ddd/app/finder/FinderRoots.h"

#include <algorithm>
#include <cstdint>

#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/Diag.h"

namespace ddd::app {
namespace {

bool isRememberable(const std::string& folder) {
    // The explicit length 3 makes the NUL part of the searched set; built from the bare literal,
    // the string would end before it.
    if (folder.empty() || folder.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    // A path of the root and something below it: absolute, and not the root itself.
    return folder.front() == '/' && folder.find_first_not_of('/') != std::string::npos;
}

bool liesInAny(const std::vector<std::string>& list, const std::string& folder) {
    return std::any_of(list.begin(), list.end(),
                       [&folder](const std::string& listed) { return isSameOrInside(listed, folder); });
}

}  // namespace

void rememberFinderRootsInSettings(const std::vector<std::string>& folders) {
    try {
        updateSettings([&folders](AppSettings& s) {
            bool added = false;
            // Each folder is tested against the list as the earlier ones left it. For /a then /a/b
            // just /a is saved; for /a/b then /a the first is added and then replaced by the
            // second.
            for (const std::string& folder : folders) {
                if (!isRememberable(folder)) continue;
                if (liesInAny(s.cardRoots, folder) || liesInAny(s.vuRoots, folder) ||
                    liesInAny(s.finderRoots, folder)) {
                    continue;
                }
                if (isTooLargeFolder(folder)) continue;
                // The arguments are the other way round than in liesInAny: this finds saved
                // folders inside the new one.
                std::erase_if(s.finderRoots, [&folder](const std::string& saved) { return isSameOrInside(folder, saved); });
                s.finderRoots.push_back(folder);
                added = true;
            }
            return added;
        });
    } catch (...) {
        // The list stays as it was; the next scan offers its folders again.
    }
}

std::vector<std::string> offeredFinderFolders(const AppSettings& settings, const std::vector<std::string>& searched) {
    std::vector<std::string> offered;
    for (const std::vector<std::string>* list : {&settings.cardRoots, &settings.vuRoots}) {
        for (const std::string& folder : *list) {
            if (folder.empty() || liesInAny(searched, folder) || isTooLargeFolder(folder)) continue;
            // Repeats are found by equal text, so /a and /a/b can both be offered.
            if (std::find(offered.begin(), offered.end(), folder) == offered.end()) offered.push_back(folder);
        }
    }
    return offered;
}

void dropTooLargeFinderRootsInSettings() {
    try {
        // The sizes are tested on a loaded copy first, so the settings are not touched when
        // nothing is too large.
        std::vector<std::string> tooLarge;
        for (const std::string& folder : loadSettings().finderRoots) {
            if (isTooLargeFolder(folder)) tooLarge.push_back(folder);
        }
        if (tooLarge.empty()) return;
        std::uint64_t dropped = 0;
        std::uint64_t remaining = 0;
        const bool saved = dropTooLargeFinderRootsInSettings(tooLarge, dropped, remaining);
        if (dropped == 0) return;
        std::string line = "settings: " + std::to_string(dropped) +
                           " saved folder(s) of the driver lookup too large (the user folder, a folder above it or "
                           "a whole drive), dropped; " +
                           std::to_string(remaining);
        if (!saved) line += "; the settings could not be saved";
        logDiag(line.c_str());
    } catch (...) {
    }
}

}  // namespace ddd::app
