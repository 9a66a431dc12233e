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
    if (a.lexically_normal() == b.lexically_normal()) return true;
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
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
    if (report::plainFileName(name) != name) return std::nullopt;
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
    std::vector<std::string> folders;
    {
        const std::lock_guard lock(shell.saveFoldersMutex);
        folders = shell.saveFolders;
    }
    folders.push_back(loadSettings().berichtFolder);
    return savePathWithin(pagePath, folders);
}

}  // namespace ddd::app
