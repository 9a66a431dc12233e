/*
 * Decides whether a path named by the page may be used, by comparing its folder with a list of
 * permitted ones. The list is put together anew on each request from the folders noted in
 * ShellState and those in the settings. The path's form is checked first, without touching the
 * disk; only then are folders compared. Noting and reading the remembered folders both take
 * saveFoldersMutex.
 */
#include "ddd/app/shell/SaveTargets.h"

#include <algorithm>
#include <system_error>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/report/render/BatchPaths.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

bool sameFolder(const fs::path& a, const fs::path& b) {
    // The text comparison comes first so that a folder that does not exist yet can still match.
    // equivalent then catches other spellings, such as a link or a trailing slash, and an error
    // counts as different.
    if (a.lexically_normal() == b.lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Returns a copy, so the lock is released before the folder comparisons reach the disk.
std::vector<std::string> rememberedFolders(const ShellState& shell) {
    const std::lock_guard lock(shell.saveFoldersMutex);
    return shell.saveFolders;
}

}  // namespace

void rememberSaveFolder(ShellState& shell, const std::string& folder) {
    if (folder.empty()) return;
    const std::lock_guard lock(shell.saveFoldersMutex);
    if (std::find(shell.saveFolders.begin(), shell.saveFolders.end(), folder) == shell.saveFolders.end()) {
        shell.saveFolders.push_back(folder);
    }
}

std::string rememberedFolderReply(ShellState& shell, const std::string& reply) {
    if (reply.starts_with('"')) {
        std::size_t pos = 0;
        rememberSaveFolder(shell, readJsonString(reply, pos));
    }
    return reply;
}

std::optional<fs::path> savePathWithin(const std::string& pagePath, const std::vector<std::string>& folders) {
    if (pagePath.empty() || pagePath.find('\0') != std::string::npos) return std::nullopt;
    const fs::path path(pagePath);
    if (!path.is_absolute() || !path.has_filename()) return std::nullopt;
    const std::string name = path.filename().string();
    // A name that plainFileName would alter is refused, not corrected, so the file is never
    // written under a name other than the one asked for.
    if (report::plainFileName(name) != name) return std::nullopt;
    // ".." is refused before any comparison because lexical normalising simply drops it:
    // "/a/link/../b" becomes "/a/b", while on disk it may lead elsewhere when "link" is a symbolic
    // link.
    for (const fs::path& part : path) {
        if (part == "..") return std::nullopt;
    }
    const fs::path folder = path.parent_path();
    for (const std::string& allowed : folders) {
        if (!allowed.empty() && sameFolder(folder, fs::path(allowed))) return path;
    }
    return std::nullopt;
}

std::optional<fs::path> acceptedSavePath(const ShellState& shell, const std::string& pagePath) {
    std::vector<std::string> folders = rememberedFolders(shell);
    folders.push_back(loadSettings().berichtFolder);
    return savePathWithin(pagePath, folders);
}

// Matches the listed folders themselves, not what lies below them: with "/data/cards" in the list,
// "/data/cards/2024" is refused. Empty list entries, such as an unset report folder, are skipped.
bool folderWithin(const std::string& pageFolder, const std::vector<std::string>& folders) {
    if (pageFolder.empty() || pageFolder.find('\0') != std::string::npos) return false;
    const fs::path folder(pageFolder);
    if (!folder.is_absolute()) return false;
    for (const fs::path& part : folder) {
        if (part == "..") return false;
    }
    return std::any_of(folders.begin(), folders.end(), [&folder](const std::string& allowed) {
        return !allowed.empty() && sameFolder(folder, fs::path(allowed));
    });
}

bool acceptedFolder(const ShellState& shell, const std::string& pageFolder) {
    std::vector<std::string> folders = rememberedFolders(shell);
    const AppSettings settings = loadSettings();
    folders.push_back(settings.berichtFolder);
    for (const auto* list : {&settings.cardRoots, &settings.vuRoots, &settings.finderRoots, &settings.syncRoots})
        folders.insert(folders.end(), list->begin(), list->end());
    return folderWithin(pageFolder, folders);
}

}  // namespace ddd::app
