/*
 * Turns a raw file status into the archive's mark, judges whether a mark can be trusted, converts
 * between paths and UTF-8 keys, and decides whether an archived file is gone. Times from the
 * status become ticks since 1601 in one place, so marks taken from a path and marks taken from a
 * status at hand compare alike. The gone test keeps its folder answers and mount table between
 * calls, so it reflects the system as first asked. When it cannot get a clear answer it reports
 * "not gone".
 */
#include "ddd/archive/FileStat.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "ddd/common/Text.h"
#include "ddd/platform/FileStatus.h"
#include "ddd/walk/MountInfo.h"

namespace ddd::archive {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;

// Whole seconds are shifted and scaled, then nanoseconds are cut to 100 ns ticks. Second 0 of 1970
// gives 116444736000000000, and 1 s with 250 ns gives 10000002 ticks more.
std::int64_t ticksSince1601(std::int64_t seconds, std::int64_t nanos) {
    return (seconds + kEpochDifference) * 10000000 + nanos / 100;
}

// Steps from sequence to sequence; a length of 0 means that none starts at byte i, and throwing
// there also keeps the loop from standing still. Empty text passes.
void requireUtf8(const std::string& text, const std::filesystem::path& path) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            throw std::filesystem::filesystem_error(
                "Cannot convert character sequence", path,
                std::make_error_code(std::errc::illegal_byte_sequence));
        }
        i += n;
    }
}

bool isSeparator(char c) { return c == '/'; }

}  // namespace

std::optional<FileStat> statFile(const std::filesystem::path& path) {
    platform::FileStatus st;
    if (path.empty() || platform::statPath(path, st) != 0) return std::nullopt;
    return fileStatOf(st);
}

FileStat fileStatOf(const platform::FileStatus& status) {
    FileStat out;
    out.size = status.directory ? 0 : status.size;
    out.lastWrite = ticksSince1601(status.writeSeconds, status.writeNanos);
    out.changed = ticksSince1601(status.changeSeconds, status.changeNanos);
    out.identity1 = static_cast<std::int64_t>(status.device);
    out.identity2 = status.inode;
    // An unknown moment must stay 0, since settled tests for it; shifted like the others it would
    // pass for a moment in 1970.
    out.seen = status.seen == 0 ? 0 : kEpochDifference * 10000000 + status.seen / 100;
    return out;
}

bool settled(const FileStat& mark) {
    constexpr std::int64_t kNanosPerTick = 100;
    constexpr std::int64_t kHundredth = 100000;     // 10 ms in ticks
    constexpr std::int64_t kCoarseStamp = 20000000;  // 2 s in ticks
    if (mark.seen == 0) return false;
    // With a coarse tick of 4 ms, two ticks are 80000 units, so the floor of 100000 (10 ms)
    // applies; a 10 ms tick gives 200000.
    std::int64_t margin = std::max<std::int64_t>(2 * platform::coarseClockTickNanos() / kNanosPerTick, kHundredth);
    if (mark.changed % kHundredth == 0) margin += kCoarseStamp;
    return mark.seen - mark.changed > margin;
}

FileStat unsettledMark(FileStat mark) {
    mark.changed = 0;
    return mark;
}

bool stillMarked(const std::filesystem::path& path, const FileStat& mark) {
    // Tested first, so an unsettled mark costs no file query. The comparison below leaves out
    // `seen`, which differs between two looks at an unchanged file.
    if (!settled(mark)) return false;
    const std::optional<FileStat> now = statFile(path);
    return now && *now == mark;
}

bool isDirectory(const std::filesystem::path& path) {
    platform::FileStatus st;
    return !path.empty() && platform::statPath(path, st) == 0 && st.directory;
}

std::string pathToUtf8(const std::filesystem::path& path) {
    std::string text = path.native();
    requireUtf8(text, path);
    return text;
}

std::filesystem::path utf8ToPath(const std::string& text) {
    requireUtf8(text, {});
    return std::filesystem::path(text);
}

bool isUnder(const std::string& key, const std::string& folder) {
    // Besides refusing the folder itself, the size test keeps the index in the last line within
    // the key. For folder "/a", key "/a/b" has a separator at index 2 and passes, while "/ab" has
    // 'b' there and fails.
    if (folder.empty() || folder.size() >= key.size()) return false;
    if (key.compare(0, folder.size(), folder) != 0) return false;
    if (isSeparator(folder.back())) return true;
    return isSeparator(key[folder.size()]);
}

bool GoneProbe::mountedAbove(std::uint64_t device, const std::string& key) {
    if (!mounts) {
        mounts.emplace();
        for (const walk::MountEntry& m : walk::currentMounts()) {
            mounts->emplace_back(platform::deviceNumber(m.major, m.minor), m.mountPoint);
        }
    }
    for (const auto& [mounted, point] : *mounts) {
        if (mounted == device && (point == "/" || isUnder(key, point))) return true;
    }
    return false;
}

bool GoneProbe::operator()(const std::string& key, std::optional<std::uint64_t> recordedDevice) {
    const auto notThere = [](int err) { return err == ENOENT || err == ENOTDIR; };
    try {
        const std::filesystem::path path = utf8ToPath(key);
        const std::filesystem::path parent = path.parent_path();
        // Without a distinct parent, as for a bare name or the root, no folder can vouch for the
        // absence, so the file is kept.
        if (parent.empty() || parent == path) return false;
        const std::string folder = pathToUtf8(parent);
        auto it = folders.find(folder);
        if (it == folders.end()) {
            Folder answer;
            answer.error = folderTest ? folderTest(parent) : platform::probeFolder(parent);
            platform::FileStatus st;
            // The device counts only when the folder both opens and can be queried; an error from
            // either step is what gets remembered for the folder.
            if (answer.error == 0) answer.error = platform::statPath(parent, st);
            if (answer.error == 0) answer.device = st.device;
            it = folders.emplace(folder, answer).first;
        }
        const Folder& answer = it->second;
        if (answer.error != 0 && !notThere(answer.error)) return false;
        platform::FileStatus st;
        if (!notThere(platform::statPath(path, st))) return false;
        if (answer.error == 0 && (!recordedDevice || answer.device == *recordedDevice)) return true;
        // Reached when the folder is missing too, or lies on another device. If a stick with
        // device 7 is unplugged, its mount point may answer with device 1; no mount of 7 is above
        // the key, so the file is kept.
        return recordedDevice && mountedAbove(*recordedDevice, key);
    } catch (const std::bad_alloc&) {
        // Lack of memory says nothing about the file and goes to the caller; anything else thrown,
        // such as by a key that is not valid UTF-8, counts as "not gone".
        throw;
    } catch (...) {
        return false;
    }
}

}  // namespace ddd::archive
