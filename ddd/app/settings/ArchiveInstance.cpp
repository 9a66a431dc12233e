/*
 * Creates the process's file archive on first use and hands the same instance to later callers.
 * The folder is chosen and cleared of leftovers before the archive is constructed on it.
 */
#include "ddd/app/settings/ArchiveInstance.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/archive/Replace.h"
#include "ddd/archive/VerifyStore.h"
#include "ddd/tacho/GroupVerdicts.h"

namespace ddd::archive {
namespace {

// Guards both the instance and the override, so a folder change cannot fall into the middle of a
// creation.
std::mutex instanceMutex;
std::unique_ptr<FileArchive> instance;
std::filesystem::path folderOverride;

void removeLegacyScanIndex(const std::filesystem::path& settings) {
    // Errors are dropped on purpose: failing to delete these files must not keep the archive from
    // opening.
    std::error_code ignored;
    std::filesystem::remove(settings / "scan_index.txt", ignored);
    std::filesystem::remove(settings / "scan_index.txt.tmp", ignored);
}

}  // namespace

FileArchive& fileArchive() {
    const std::lock_guard lock(instanceMutex);
    if (instance) return *instance;
    std::filesystem::path folder = folderOverride;
    // The legacy files are removed only on this path; with an override the settings folder is not
    // touched.
    if (folder.empty()) {
        const std::filesystem::path settings(app::settingsFolder());
        removeLegacyScanIndex(settings);
        folder = settings / "file_archive";
    }
    // What scans of ended processes left while they saved a section.
    removeEndedSectionTemps(folder);
    instance = std::make_unique<FileArchive>(folder);
    instance->registerStandardPoolUses();
    return *instance;
}

void setFileArchiveFolder(const std::filesystem::path& folder) {
    const std::lock_guard lock(instanceMutex);
    folderOverride = folder;
    instance.reset();
}

void keepVerdictsInArchive() {
    sign::setVerdictLookup([](const std::vector<std::filesystem::path>& paths,
                              const std::vector<std::span<const std::uint8_t>>& bytes,
                              const std::vector<sign::ReadMark>& marks) {
        // fileArchive() is asked on each lookup and no reference is captured, so lookups follow a
        // later folder change.
        return archivedVerdicts(fileArchive(), paths, bytes, marks);
    });
}

}  // namespace ddd::archive
