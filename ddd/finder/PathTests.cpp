/*
 * Decides by text comparison how folder paths relate, whether a folder is watched and which looks
 * a list still needs. samePath and isInside are the base: both leave a folder's trailing
 * separators out of the comparison, and the watched-area test and the look list build on them.
 * Nothing here keeps state; the caller owns the folder lists and the list of looks.
 */
#include "ddd/finder/PathTests.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>

#include "ddd/finder/DriverIndex.h"
#include "ddd/walk/Policy.h"

namespace ddd::finder {

namespace {

// An empty text gives 0, so a caller that reads text[length - 1] must rule it out first, as
// isInside does.
std::size_t trimmedLength(const std::string& text) {
    std::size_t length = text.size();
    while (length > 1 && text[length - 1] == '/') --length;
    return length;
}

bool isSameOrInside(const std::string& path, const std::string& folder) {
    return samePath(path, folder) || isInside(path, folder);
}

// The names of the folder levels after `below` (a folder of which folder is the same or inside).
bool policyHidesBelow(const std::string& folder, const std::string& below) {
    // For folder /d/a/b and below /d the names a and b are tested, but not d. The separator at the
    // start gives an empty name, which end > pos passes over.
    const std::size_t from = std::min(trimmedLength(below), folder.size());
    std::size_t pos = from;
    while (pos < folder.size()) {
        const std::size_t slash = folder.find('/', pos);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        if (end > pos && walk::isPolicySkipped(std::filesystem::path(folder.substr(pos, end - pos)))) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

}  // namespace

bool samePath(const std::string& a, const std::string& b) {
    const std::size_t n = trimmedLength(a);
    return n == trimmedLength(b) && a.compare(0, n, b, 0, n) == 0;
}

bool isInside(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    const std::size_t n = trimmedLength(folder);
    if (n >= path.size()) return false;
    if (path.compare(0, n, folder, 0, n) != 0) return false;
    // Only "/" still ends in a separator once trimmed. Other folders need a separator and a name
    // after them, so neither /ab nor /a/ is inside /a.
    if (folder[n - 1] == '/') return true;
    return path[n] == '/' && n + 1 < path.size();
}

bool isDirectlyIn(const std::string& path, const std::string& folder) {
    if (!isInside(path, folder)) return false;
    std::size_t pos = trimmedLength(folder);
    while (pos < path.size() && path[pos] == '/') ++pos;
    return path.find('/', pos) == std::string::npos;
}

std::string pathKey(const std::string& text) { return pathText(std::filesystem::path(text)); }

std::string parentFolder(const std::string& text) {
    try {
        return std::filesystem::path(text).parent_path().native();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

bool isWatchedPath(const FolderLists& lists, const std::string& folder) {
    if (folder.empty() || walk::liesInTrash(walk::trashPlacesByName(), folder)) return false;
    for (const std::string& flat : lists.flatRoots) {
        if (samePath(folder, flat)) return true;
    }
    for (const std::string& root : lists.roots) {
        if (root.empty()) continue;
        if (samePath(folder, root)) return true;
        if (!isInside(folder, root)) continue;
        // A root that is not broad is watched in full, without asking the folder policy.
        if (!walk::isBroadRoot(std::filesystem::path(root))) return true;
        for (const std::string& configured : lists.configuredFolders) {
            if (configured.empty() || !isInside(configured, root)) continue;
            if (!isSameOrInside(folder, configured)) continue;
            // Only names below the configured folder are tested, so a hidden name above it does
            // not matter.
            return !policyHidesBelow(folder, configured);
        }
        return !walk::isPolicySkipped(std::filesystem::path(folder));
    }
    return false;
}

void addLook(std::vector<FolderLook>& looks, FolderLook look) {
    for (const FolderLook& existing : looks) {
        if (existing.recursive && isSameOrInside(look.path, existing.path)) return;
        if (!look.recursive && !existing.recursive && samePath(look.path, existing.path)) return;
    }
    if (look.recursive) {
        // Must run before the push, or the new look would remove itself. A recursive look at /a
        // drops earlier ones at /a and /a/b.
        std::erase_if(looks, [&](const FolderLook& existing) {
            return isSameOrInside(existing.path, look.path);
        });
    }
    looks.push_back(std::move(look));
}

}  // namespace ddd::finder
