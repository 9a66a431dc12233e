/*
 * Writes a file under a temporary name beside its target and then renames it over the target, so
 * the target's name does not lead to half-written bytes. The writeFileAtomic overloads go by path
 * through writeWith; writeFileBelow walks from an open root folder by descriptors instead. Both
 * take their names from nextTempPath and first clear leftovers that isEndedTempName recognises, so
 * the form built by the one and parsed by the other must change together.
 */
#include "ddd/common/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ddd/platform/EndedWrites.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/platform/Process.h"

namespace ddd {
namespace {

std::atomic<std::uint32_t> gWriteCounter{0};

// A leftover file of that very name is only possible after a clock step back; a few fresh
// names get past it.
constexpr int kNameAttempts = 8;

constexpr std::string_view kTempMark = ".tmp-";
// Nanoseconds since 1970 take 19 digits from 2001 until 2286.
constexpr std::size_t kNanoDigits = 19;
constexpr std::int64_t kOldFormAgeNanos = 86'400'000'000'000;

// The digit groups of a temporary name after its mark, separated by "-"; none when the name is
// of another form.
std::vector<std::string_view> tempGroups(std::string_view name) {
    // The last mark counts, since the target's own name may contain one; a mark at the very start
    // has no target name before it and is refused.
    const std::size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark == 0) return {};
    std::vector<std::string_view> groups;
    std::string_view rest = name.substr(mark + kTempMark.size());
    for (;;) {
        const std::size_t dash = rest.find('-');
        const std::string_view group = rest.substr(0, dash);
        if (group.empty() || group.size() > kNanoDigits) return {};
        for (const char c : group)
            if (c < '0' || c > '9') return {};
        groups.push_back(group);
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    return groups;
}

// Takes digits only, as tempGroups lets through; it checks nothing itself.
std::int64_t number(std::string_view digits) {
    std::int64_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
}

std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool writeWith(const std::filesystem::path& target, std::string_view bytes, std::error_code& ec,
               WriteFailure& failure, bool flush) {
    removeEndedTemps(target.parent_path());
    platform::ReplaceStep step = platform::ReplaceStep::none;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        if (platform::writeAndReplace(nextTempPath(target), target, bytes, ec, &step, flush)) {
            failure = WriteFailure::none;
            return true;
        }
        // Only a taken name is worth another try, as the next round gets a new one; any other
        // error would just repeat.
        if (ec != std::errc::file_exists) break;
    }
    // Whatever is neither write nor replace, a step still at none included, counts as create.
    failure = step == platform::ReplaceStep::write     ? WriteFailure::write
              : step == platform::ReplaceStep::replace ? WriteFailure::replace
                                                       : WriteFailure::create;
    return false;
}

// An open folder below the root, closed when it goes.
struct OwnedFolder {
    int fd = -1;
    std::filesystem::path path;
    OwnedFolder() = default;
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;
    ~OwnedFolder() {
        if (fd >= 0) ::close(fd);
    }
};

bool isPlainName(const std::filesystem::path& name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

bool writeFileBelow(const platform::FolderAt& root, const std::filesystem::path& relative, std::string_view bytes,
                    std::error_code& ec) {
    ec.clear();
    const std::filesystem::path name = relative.filename();
    // Checked in full before anything is created: "a/../b", "/a" and "a/" (empty file name) are
    // all refused with invalid_argument. Folders made later stay in place when a following step
    // fails.
    bool plain = root.fd >= 0 && relative.is_relative() && isPlainName(name);
    for (const std::filesystem::path& part : relative.parent_path()) plain = plain && isPlainName(part);
    if (!plain) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    platform::FileSeam& files = platform::systemFileSeam();
    platform::FolderAt at = root;
    OwnedFolder below;
    for (const std::filesystem::path& part : relative.parent_path()) {
        if (!files.makeFolderIn(at, part.c_str(), ec)) return false;
        // Each part is opened relative to the folder before it, and O_NOFOLLOW refuses a symbolic
        // link there, so the walk cannot be led out of the root.
        const int fd = ::openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ec = std::error_code(errno, std::generic_category());
            return false;
        }
        // Built before below changes: from the second part on, at.path points to below.path and
        // at.fd is below.fd, so the old folder is closed only once the next is open. The root's
        // descriptor is never put in below and stays open for the caller.
        std::filesystem::path path = (at.path != nullptr ? *at.path : std::filesystem::path()) / part;
        if (below.fd >= 0) ::close(below.fd);
        below.fd = fd;
        below.path = std::move(path);
        at = {below.fd, &below.path};
    }
    platform::removeEndedWritesIn(at.fd, isEndedTempName);
    // Made from the bare file name, so that the temporary file and the target are both resolved in
    // the folder held open by at.
    const std::string temp = nextTempPath(name).string();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!files.writeNewIn(at, temp.c_str(), {data, bytes.size()}, -1, ec)) return false;
    if (files.renameIn(at, temp.c_str(), name.c_str(), ec)) return true;
    // The removal reports into its own code, so ec still tells why the rename failed.
    std::error_code ignored;
    files.removeIn(at, temp.c_str(), ignored);
    return false;
}

std::filesystem::path nextTempPath(const std::filesystem::path& target) {
    // The counter keeps names apart when two threads of this process read the same clock value.
    // For "a.ddd", process 812 and count 5 the name is "a.ddd.tmp-812-1700000000000000000-5".
    const std::uint32_t count = gWriteCounter.fetch_add(1);
    std::filesystem::path temp = target;
    temp += std::string(kTempMark) + std::to_string(platform::currentProcessId()) + "-" + std::to_string(nowNanos()) +
            "-" + std::to_string(count);
    return temp;
}

bool isEndedTempName(std::string_view name) {
    const std::vector<std::string_view> groups = tempGroups(name);
    // Groups are process, time and count, so the process number decides. A time of other than 19
    // digits means the name was not made here, and the file is left alone.
    if (groups.size() == 3 && groups[1].size() == kNanoDigits) return platform::writerEnded(number(groups[0]));
    // The earlier form names no writer: one named a day ago has long ended.
    if (groups.size() == 2 && groups[0].size() == kNanoDigits) return nowNanos() - number(groups[0]) > kOldFormAgeNanos;
    return false;
}

std::uint64_t removeEndedTemps(const std::filesystem::path& folder) {
    return platform::removeEndedWrites(folder, isEndedTempName);
}

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec) {
    WriteFailure failure = WriteFailure::none;
    return writeFileAtomic(target, bytes, ec, failure);
}

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec, WriteFailure& failure) {
    // Without a stated durability the write is flushed.
    return writeWith(target, bytes, ec, failure, true);
}

bool writeFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::error_code& ec, Durability durability) {
    WriteFailure failure = WriteFailure::none;
    return writeWith(target, bytes, ec, failure, durability == Durability::flushed);
}

}  // namespace ddd
