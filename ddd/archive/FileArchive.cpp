/*
 * Keeps the loaded sections of one archive folder in step with their files and with clears made by
 * other processes. open hands out a loaded section while its file stat and generation token still
 * match, and otherwise loads it anew. save writes a changed section unless the token has moved on,
 * and clear empties memory and folder and then writes a new token. mutex_ guards the two maps,
 * while a section's own mutex guards the stat, token and dirty mark kept in it.
 */
#include "ddd/archive/FileArchive.h"

#include <chrono>
#include <system_error>

#include "ddd/archive/FinderPayload.h"
#include "ddd/archive/FleetCardPayload.h"
#include "ddd/archive/Replace.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/platform/FileLock.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/platform/Random.h"

namespace ddd::archive {
namespace {

constexpr std::uint64_t kGenerationLimit = 4096;

// Takes the cross-process lock of the archive; false (with the errno noted as the last save
// error) when the lock file cannot be made or locked.
bool lockAcross(platform::FileLock& lock, const std::filesystem::path& lockFile) {
    std::error_code ec;
    std::filesystem::create_directories(lockFile.parent_path(), ec);
    if (lock.acquire(lockFile, ec)) return true;
    detail::noteSaveError(ec.value());
    return false;
}

}  // namespace

std::string newGenerationToken() {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Tells apart two tokens made at the same clock reading.
    std::uint32_t random = 0;
    platform::fillRandomBytes(&random, sizeof random);
    return std::to_string(nanos) + "-" + std::to_string(random);
}

FileArchive::FileArchive(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path FileArchive::sectionPath(const std::string& name) const {
    return folder_ / (name + ".bin");
}

std::filesystem::path FileArchive::lockPath() const {
    std::filesystem::path lock = folder_;
    // This extends the folder's own name, so the lock lies beside the folder and clear does not
    // remove it: "data/archive" gives "data/archive.lock".
    lock += ".lock";
    return lock;
}

std::string FileArchive::readGeneration() const {
    std::string token;
    std::error_code ec;
    // A missing or unreadable token reads as empty, so sections of an archive that was never
    // cleared still compare equal.
    if (!readFileText(folder_ / "generation", token, ec, kGenerationLimit)) token.clear();
    return token;
}

void FileArchive::registerPoolUse(const std::string& name, const Section::PoolUse& poolUse) {
    const std::lock_guard lock(mutex_);
    poolUses_[name] = poolUse;
    // A section already loaded gets the function at once; one loaded later takes it from
    // poolUses_.
    const auto it = sections_.find(name);
    if (it != sections_.end()) it->second->setPoolUse(poolUse);
}

void FileArchive::registerStandardPoolUses() {
    registerPoolUse("sort", sortPoolUse);
    registerPoolUse("finder", finderPoolUse);
    registerPoolUse("fleetcard", fleetCardPoolUse);
}

std::shared_ptr<Section> FileArchive::open(const std::string& name, std::uint32_t schema) {
    const std::lock_guard lock(mutex_);
    const std::filesystem::path path = sectionPath(name);
    // Stat and token are taken before the load. If the file is replaced meanwhile, the section
    // carries the older stat and the next open reads it again.
    const std::optional<FileStat> stat = statFile(path);
    const std::string generation = readGeneration();
    const auto it = sections_.find(name);
    if (it != sections_.end() && it->second->schema() == schema) {
        Section& loaded = *it->second;
        const std::lock_guard sectionLock(loaded.mutex_);
        // Unsaved changes are kept even after a clear by another process; save then sees the old
        // token and drops them.
        if (loaded.dirty_ || (loaded.fileStat_ == stat && loaded.generation_ == generation)) {
            return it->second;
        }
    }
    auto section = std::make_shared<Section>(name, schema);
    bool missing = false;
    const bool loaded = section->load(path, &missing);
    {
        const std::lock_guard sectionLock(section->mutex_);
        // A file that a clear removed between the stat and the read is an empty section, not a
        // damaged one.
        section->loadFailed_ = stat.has_value() && !loaded && !missing;
        section->generation_ = generation;
        section->fileStat_ = stat;
        const auto use = poolUses_.find(name);
        if (use != poolUses_.end()) section->poolUse_ = use->second;
    }
    // Holders of a replaced section keep it alive, but later opens no longer hand it out.
    sections_[name] = section;
    return section;
}

bool FileArchive::save(Section& section) {
    if (!section.dirty()) return true;
    platform::FileLock across;
    if (!lockAcross(across, lockPath())) return false;
    // Read under the cross-process lock, so a clear that waits for the lock cannot change the
    // token before the write below.
    const std::string generation = readGeneration();
    const std::filesystem::path path = sectionPath(section.name());
    bool cleared = false;
    {
        const std::lock_guard sectionLock(section.mutex_);
        cleared = section.generation_ != generation;
        if (cleared) {
            section.emptyLocked();
            section.dirty_ = false;
            section.generation_ = generation;
            section.fileStat_ = statFile(path);
        }
    }
    if (cleared) return true;
    if (!section.save(path)) return false;
    // Taken while the lock is still held, this stat keeps the next open from reading back the
    // section's own write.
    const std::optional<FileStat> written = statFile(path);
    const std::lock_guard sectionLock(section.mutex_);
    section.fileStat_ = written;
    // The file now holds what was rebuilt in place of a damaged one.
    section.loadFailed_ = false;
    section.loadProblem_.clear();
    return true;
}

void FileArchive::evict(const std::string& name) {
    const std::lock_guard lock(mutex_);
    // Unsaved changes are not written here; the next open loads from the file.
    sections_.erase(name);
}

namespace {

// The names the archive writes in its folder: section files, the generation token and the
// temporary files of their replacement ("<name>.<pid>-<n>.tmp").
bool isArchiveFileName(std::string_view name) {
    if (name.ends_with(".tmp")) {
        name.remove_suffix(4);
        // "sort.bin.1234-7.tmp" loses ".tmp" and then ".1234-7", which leaves "sort.bin".
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return false;
        name = name.substr(0, dot);
    }
    return name == "generation" || (name.size() > 4 && name.ends_with(".bin"));
}

}  // namespace

bool FileArchive::clear() {
    const std::lock_guard lock(mutex_);
    for (auto& [name, section] : sections_) section->clear();
    platform::FileLock across;
    bool complete = lockAcross(across, lockPath());
    // Only the archive's own files go, and only in its own folder: a folder replaced by a link
    // is left alone, with nothing written through it.
    std::error_code ec;
    if (!platform::removeOwnEntries(folder_, isArchiveFileName, ec)) return false;
    // The new token comes after the removal, which also takes the old generation file.
    const std::string token = newGenerationToken();
    std::filesystem::create_directories(folder_, ec);
    if (!detail::writeReplacing(folder_ / "generation", token)) complete = false;
    for (auto& [name, section] : sections_) {
        const std::lock_guard sectionLock(section->mutex_);
        section->generation_ = token;
        // An empty stat matches the missing file, so with the new token in place the next open
        // returns the emptied section without loading.
        section->fileStat_.reset();
        section->dirty_ = false;
    }
    return complete;
}

std::uint64_t FileArchive::bytesOnDisk() const {
    std::uint64_t total = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // A separate error code, so that one file that cannot be queried is left out without
        // ending the loop.
        std::error_code one;
        if (it->path().extension() != ".bin" || !it->is_regular_file(one)) continue;
        const std::uintmax_t size = it->file_size(one);
        if (!one) total += size;
    }
    return total;
}

}  // namespace ddd::archive
