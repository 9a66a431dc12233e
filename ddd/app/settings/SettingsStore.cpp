/*
 * Finds the settings folder, takes over the contents of a former one, and reads and rewrites
 * settings.txt. Paths come from settingsFolder(), which makes its choice once per root and caches
 * it under its own mutex. A change runs in a fixed order: process mutex, lock file, fresh read,
 * edit, write. The unlocked workers exist because gSettingsMutex is not recursive and its holders
 * call them; for the same reason a `change` callback must not call loadSettings, updateSettings or
 * saveSettings.
 */
#include "ddd/app/settings/SettingsStore.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "ddd/app/settings/SettingsFile.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/Paths.h"
#include "ddd/platform/FileLock.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "QUORVELIN DDD";
constexpr const char* kLegacyFolderName = "Marvotine";
// The settings file must stay first: hasSettingsFile and mergeLegacyInto use index 0 for it.
constexpr const char* kEntries[] = {"settings.txt", "file_archive", "report_cache",
                                    "scan_index.txt"};
constexpr int kRenameAttempts = 3;
constexpr auto kRenamePause = std::chrono::milliseconds(150);

std::mutex gSettingsMutex;

// An empty `folder` means that no choice has been made yet; `root` is the root the choice was made
// for.
struct FolderCache {
    std::mutex mutex;
    std::string folder;
    std::string root;
};

FolderCache& folderCache() {
    static FolderCache cache;
    return cache;
}

std::string nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string settingsRoot() {
    if (std::string appData = nonEmptyEnv("APPDATA"); !appData.empty()) return appData;
    const std::string xdg = nonEmptyEnv("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg;
    return homeDirectory() + "/.config";
}

bool isDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::status(p, ec)) && !ec;
}

bool hasEntry(const fs::path& folder, const char* name) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link still counts as an entry.
    return fs::exists(fs::symlink_status(folder / name, ec)) && !ec;
}

bool hasSettingsFile(const fs::path& folder) { return hasEntry(folder, kEntries[0]); }

bool folderHoldsAny(const fs::path& folder) {
    for (const char* name : kEntries) {
        if (hasEntry(folder, name)) return true;
    }
    return false;
}

// True only when the path is definitely not there. A status that fails for another reason counts
// as present, so the merge does not rename over something it could not examine.
bool isAbsent(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

bool isEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that cannot be opened counts as not empty and is therefore not removed.
    return !ec && it == fs::directory_iterator();
}

// Tries three times with a pause before the second and third, so a failure costs about 300 ms.
// settingsFolder() holds the cache mutex meanwhile, and its other callers wait.
bool renameWithRetries(const fs::path& from, const fs::path& to) {
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(kRenamePause);
        std::error_code ec;
        fs::rename(from, to, ec);
        if (!ec) return true;
    }
    return false;
}

// Moves what the legacy folder holds into a current folder that exists already.
void mergeLegacyInto(const fs::path& legacy, const fs::path& current) {
    std::error_code ec;
    // The settings file moves first. If that fails nothing else is moved, and chooseSettingsFolder
    // still picks the legacy folder with all its contents together.
    if (hasSettingsFile(legacy) && !hasSettingsFile(current)) {
        fs::rename(legacy / kEntries[0], current / kEntries[0], ec);
        if (ec) return;
    }
    // The names are collected before anything is moved, because it is unspecified whether a
    // running directory iteration notices renames in that directory.
    std::vector<fs::path> names;
    for (fs::directory_iterator it(legacy, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename());
    }
    if (ec) return;
    for (const fs::path& name : names) {
        // What the current folder already has wins; the legacy item stays where it is, and so does
        // its folder.
        if (!isAbsent(current / name)) continue;
        std::error_code ignored;
        fs::rename(legacy / name, current / name, ignored);
    }
    fs::remove(legacy, ec);  // only succeeds when nothing is left
}

// Takes the settings over from the folder of the program's former name. Errors are not
// reported; a take-over that stops half way leaves the legacy folder usable.
void moveLegacySettings(const fs::path& current, const fs::path& legacy) {
    if (current.empty() || legacy.empty() || !isDir(legacy)) return;
    std::error_code ec;
    if (!folderHoldsAny(legacy)) {
        if (isEmptyFolder(legacy) && hasSettingsFile(current)) fs::remove(legacy, ec);
        return;
    }
    const fs::file_status st = fs::status(current, ec);
    // With no current folder yet, the whole legacy folder is renamed in one go; only its parent
    // has to exist for that.
    if (st.type() == fs::file_type::not_found) {
        fs::create_directories(current.parent_path(), ec);
        renameWithRetries(legacy, current);
    } else if (!ec && fs::is_directory(st)) {
        mergeLegacyInto(legacy, current);
    }
}

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec)) && !ec;
}

// The settings file decides: the legacy folder is chosen if it alone has one, the current folder
// if both do. With none on either side, the legacy folder is used only while it holds other known
// entries and the current one is absent.
fs::path chooseSettingsFolder(const fs::path& current, const fs::path& legacy) {
    const bool legacySettings = hasSettingsFile(legacy);
    const bool currentSettings = hasSettingsFile(current);
    if (legacySettings && !currentSettings) return legacy;
    if (legacySettings || currentSettings) return current;
    if (isDir(legacy) && isAbsent(current) && folderHoldsAny(legacy)) return legacy;
    return current;
}

// Reads settings.txt: the defaults when it does not exist, none when it exists but cannot be
// read.
std::optional<AppSettings> tryReadSettingsFile() {
    std::string text;
    std::error_code ec;
    if (readFileText(settingsFilePath(), text, ec, kReadLimit)) return parseSettingsText(text);
    // Only these two errors show that there is no file. Any other one gives nullopt, which keeps
    // updateSettings from writing defaults over a file it could not read.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return AppSettings{};
    }
    return std::nullopt;
}

bool lockSettingsFile(platform::FileLock& lock) {
    std::error_code ec;
    return lock.acquire(settingsFilePath() + ".lock", ec);
}

void createSettingsFolder() {
    std::error_code ignored;
    fs::create_directories(settingsFolder(), ignored);
}

}  // namespace

std::string settingsFolder() {
    const std::string root = settingsRoot();
    const std::string current = root + "/" + kFolderName;
    const std::string legacy = root + "/" + kLegacyFolderName;
    FolderCache& cache = folderCache();
    std::lock_guard guard(cache.mutex);
    if (cache.folder.empty() || cache.root != root) {
        moveLegacySettings(current, legacy);
        cache.folder = chooseSettingsFolder(current, legacy).string();
        cache.root = root;
    } else if (fs::path(cache.folder) == fs::path(legacy)) {
        // A cached legacy folder is checked again on each call, since it may have vanished or its
        // settings may since have moved to the current folder, for example through another
        // process.
        if (!isDir(legacy) || (!hasSettingsFile(legacy) && hasSettingsFile(current))) {
            cache.folder = chooseSettingsFolder(current, legacy).string();
        }
    }
    return cache.folder;
}

std::string settingsFilePath() { return settingsFolder() + "/settings.txt"; }

AppSettings loadSettings() {
    std::lock_guard guard(gSettingsMutex);
    return readSettingsFile();
}

bool updateSettings(const std::function<bool(AppSettings&)>& change, AppSettings* out) {
    if (!change) throw std::invalid_argument("updateSettings: empty change");
    std::lock_guard guard(gSettingsMutex);
    platform::FileLock lock;
    // Without a folder there is nothing to lock yet; it is made only for a write.
    if (isDir(settingsFolder())) lockSettingsFile(lock);
    std::optional<AppSettings> record = tryReadSettingsFile();
    bool result = false;
    if (record) {
        result = true;
        // `change` may run a second time below on a newly read record, so it should depend on
        // nothing but the record it is given.
        bool write = change(*record);
        if (write && !lock.held()) {
            createSettingsFolder();
            // Another process may have written the first file meanwhile: change that instead.
            if (lockSettingsFile(lock) && pathExists(settingsFilePath())) {
                record = tryReadSettingsFile();
                write = record && change(*record);
                result = record.has_value();
            }
        }
        // Without the lock nothing is written and the result is false. If the second run of
        // `change` wanted no write, the result set above stands.
        if (write) result = lock.held() && writeSettingsFile(*record);
    }
    if (out != nullptr) *out = record ? std::move(*record) : AppSettings{};
    return result;
}

bool saveSettings(const AppSettings& settings) {
    std::lock_guard guard(gSettingsMutex);
    createSettingsFolder();
    platform::FileLock lock;
    return lockSettingsFile(lock) && writeSettingsFile(settings);
}

// Missing and unreadable look the same to a caller of this function; updateSettings needs the
// difference and therefore uses tryReadSettingsFile.
AppSettings readSettingsFile() { return tryReadSettingsFile().value_or(AppSettings{}); }

bool writeSettingsFile(const AppSettings& settings) {
    createSettingsFolder();
    std::error_code ec;
    return writeFileAtomic(settingsFilePath(), settingsText(settings), ec);
}

bool isMissingFolder(const std::string& path) { return !isDir(path); }

}  // namespace ddd::app
