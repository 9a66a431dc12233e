/*
 * Keeps a card download in a folder whose name carries the id of the process that made it, and
 * removes such folders once they are stale. Saving and cleaning up meet only in the name:
 * tempCardFileName writes the id and isTempCardFileName reads it back, so the two must change
 * together. Saving uses the first of the possible places, while the clean-up goes through the
 * whole list. Both sides remove a folder through the same platform call, which is given the one
 * expected file name.
 */
#include "ddd/app/shell/TempCardFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ddd/platform/FolderList.h"
#include "ddd/platform/PrivateFolder.h"
#include "ddd/platform/Process.h"
#include "ddd/platform/ProcessProbe.h"
#include "ddd/platform/Random.h"

namespace ddd::app {
namespace {

// Part of the name on disk: with another prefix, folders left by earlier runs would no longer be
// recognised.
constexpr std::string_view kPrefix = "tacho-card-";
constexpr std::size_t kHexDigits = 16;
constexpr std::size_t kMaxPidDigits = 15;
constexpr int kNameAttempts = 8;
constexpr std::int64_t kOldFormAge = 86400;

bool isLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string tempCardFileName(std::int64_t pid, std::uint64_t random) {
    char name[64];
    // The precision is passed because a string_view promises no terminating zero. The longest
    // result has 11 + 1 + 19 + 1 + 16 = 48 characters, which fits the buffer with its terminator.
    std::snprintf(name, sizeof name, "%.*sp%lld-%016llx", static_cast<int>(kPrefix.size()),
                  kPrefix.data(), static_cast<long long>(pid < 0 ? 0 : pid),
                  static_cast<unsigned long long>(random));
    return name;
}

std::int64_t isTempCardFileName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return -1;
    std::string_view rest = name.substr(kPrefix.size());
    // The length alone separates the two forms: the newer one needs at least 19 characters here
    // ("p", a digit, "-" and 16 hex digits). For example "p42-" followed by 16 hex digits gives
    // 42.
    if (rest.size() == kHexDigits) return isLowerHex(rest) ? 0 : -1;
    if (rest.empty() || rest[0] != 'p') return -1;
    rest.remove_prefix(1);
    std::size_t digits = 0;
    std::int64_t pid = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        pid = pid * 10 + (rest[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits > kMaxPidDigits) return -1;
    rest.remove_prefix(digits);
    // Exactly "-" and 16 digits must remain, so a name with anything after them is not taken for a
    // card folder.
    if (rest.size() != 1 + kHexDigits || rest[0] != '-') return -1;
    return isLowerHex(rest.substr(1)) ? pid : -1;
}

std::vector<std::filesystem::path> tempCardFolders() {
    const auto places = platform::privateFolderPlaces();
    return {places.begin(), places.end()};
}

std::size_t findTempCardFiles(const std::string& folder, std::int64_t ownPid,
                              const std::function<bool(long long)>& isRunning,
                              std::int64_t minAgeSeconds) {
    if (folder.empty()) return 0;
    platform::FolderListing listing;
    if (listing.open(folder) != 0) return 0;
    const std::filesystem::path base(folder);
    const std::int64_t now = nowSeconds();
    // Stale folders are collected first and removed after the loop, so the folder is not changed
    // while its listing is being read.
    std::vector<std::filesystem::path> stale;
    std::string_view name;
    platform::EntryKind listed{};
    while (listing.next(name, listed) == 0 && !name.empty()) {
        const std::int64_t pid = isTempCardFileName(name);
        if (pid < 0) continue;
        // Judged by the entry itself: a link named like a card folder is left alone.
        const std::filesystem::path path = base / name;
        platform::EntryKind kind{};
        std::int64_t modified = 0;
        // An entry whose status cannot be read is left alone, as is one that is not a folder.
        if (platform::entryStatus(path, kind, modified) != 0) continue;
        if (kind != platform::EntryKind::folder) continue;
        // Without a process id only the age can tell. A newer name with the id 0, as written for a
        // negative id, also takes this path.
        if (pid == 0) {
            if (now - modified >= minAgeSeconds) stale.push_back(path);
            continue;
        }
        // Age plays no part here. If the system has given the id to another running process, the
        // folder stays until a later clean-up finds that id unused.
        if (pid == ownPid || !isRunning || isRunning(pid)) continue;
        stale.push_back(path);
    }
    // Counts only the removals that succeeded; a failed one does not stop the others.
    std::size_t removed = 0;
    for (const auto& path : stale)
        if (platform::removeFolderWithFile(path, kTempCardFile) == 0) ++removed;
    return removed;
}

void removeStaleTempCardFiles() noexcept {
    try {
        const auto running = [](long long pid) { return platform::isProcessRunning(pid); };
        // One try block covers the whole loop, so an exception in one place also ends the clean-up
        // of the places after it.
        const std::int64_t self = platform::currentProcessId();
        for (const auto& folder : tempCardFolders())
            findTempCardFiles(folder.string(), self, running, kOldFormAge);
    } catch (...) {
        // The clean-up is housekeeping: what it cannot remove now goes on a later start.
    }
}

std::optional<TempCardFile> saveTempCardFile(std::span<const std::uint8_t> bytes) {
    const auto folders = tempCardFolders();
    if (folders.empty()) return std::nullopt;
    const std::int64_t self = platform::currentProcessId();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::uint64_t random = 0;
        // No random number means no name, so this gives up at once instead of using up the
        // attempts.
        if (!platform::fillRandomBytes(&random, sizeof random)) return std::nullopt;
        const std::filesystem::path folder = folders.front() / tempCardFileName(self, random);
        // A failure here is answered with a fresh random number, hence another name, in the same
        // place.
        if (platform::makeOwnerOnlyFolder(folder) != 0) continue;
        const std::filesystem::path file = folder / kTempCardFile;
        if (platform::writeNewFile(file, bytes) != 0) {
            // The folder exists by now, so it is removed together with whatever was written of the
            // file before the failure is reported.
            platform::removeFolderWithFile(folder, kTempCardFile);
            return std::nullopt;
        }
        return TempCardFile{folder.string(), file.string()};
    }
    return std::nullopt;
}

bool removeTempCardFolder(const std::string& folder) noexcept {
    if (folder.empty()) return false;
    try {
        return platform::removeFolderWithFile(folder, kTempCardFile) == 0;
    } catch (...) {
        return false;
    }
}

}  // namespace ddd::app
