/*
 * Replaces whole files by writing a temporary one beside the target and renaming it over, and
 * clears away temporaries left by ended processes. writeReplacing runs the steps: a name from
 * tempPathFor, the write, then replaceFile, which hands the system's rename to the retry loop in
 * replaceFileWith. Failures leave their error code in one value shared by the process.
 * isEndedTempName takes apart the names that tempPathFor builds, so the two must change together.
 */
#include "ddd/archive/Replace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "ddd/platform/EndedWrites.h"
#include "ddd/platform/Process.h"
#include "ddd/platform/FileReplace.h"

namespace ddd::archive {
namespace {

// Atomic, as several threads may save at once. The counter keeps names apart within a process, the
// process id between processes.
std::atomic<std::uint32_t> tempCounter{0};
std::atomic<std::uint32_t> attempts{0};
std::atomic<std::int32_t> saveError{0};

constexpr auto kBudget = std::chrono::milliseconds(5000);
constexpr auto kFirstWait = std::chrono::milliseconds(10);
constexpr auto kLongestWait = std::chrono::milliseconds(500);

// Busy (another process holds the file) and access errors may pass; everything else is final.
bool worthRetrying(int code) {
    return code == EBUSY || code == ETXTBSY || code == EACCES || code == EPERM;
}

// Whether a name is "<section file or generation>.<pid>-<counter>.tmp" of a process that ended.
bool isEndedTempName(std::string_view name) {
    if (!name.ends_with(".tmp")) return false;
    // "cards.bin.4711-3.tmp" becomes "cards.bin.4711-3"; the last dot then parts the base
    // "cards.bin" from the mark "4711-3".
    name.remove_suffix(4);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view base = name.substr(0, dot);
    // The length test refuses a bare ".bin" with no name before it.
    if (base != "generation" && !(base.size() > 4 && base.ends_with(".bin"))) return false;
    const std::string_view mark = name.substr(dot + 1);
    const std::optional<std::int64_t> pid = platform::pidAfter(mark, "", '-');
    if (!pid) return false;
    const std::string_view counter = mark.substr(mark.find('-') + 1);
    // Only digits may follow the dash, so that a file which merely looks similar is not deleted.
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // A process still running may yet rename its file, so its temporaries stay.
    return platform::writerEnded(*pid);
}

}  // namespace

std::uint64_t removeEndedSectionTemps(const std::filesystem::path& folder) {
    return platform::removeEndedWrites(folder, isEndedTempName);
}

std::int32_t lastSaveError() { return saveError.load(); }
std::uint32_t replaceAttempts() { return attempts.load(); }

namespace detail {

void noteSaveError(int code) { saveError.exchange(code); }

std::filesystem::path tempPathFor(const std::filesystem::path& target) {
    const std::uint32_t n = tempCounter.fetch_add(1);
    std::filesystem::path temp = target;
    // += appends to the file name and adds no separator, so the temporary lies in the target's
    // folder: "x/cards.bin" becomes "x/cards.bin.4711-0.tmp".
    temp += "." + std::to_string(platform::currentProcessId()) + "-" + std::to_string(n) + ".tmp";
    return temp;
}

bool replaceFileWith(const std::filesystem::path& temp, const std::filesystem::path& target,
                     const std::function<int(const std::filesystem::path&,
                                             const std::filesystem::path&)>& rename) {
    // The steady clock keeps the budget right when the system time is changed.
    const auto start = std::chrono::steady_clock::now();
    auto wait = std::chrono::milliseconds(kFirstWait);
    for (;;) {
        attempts.fetch_add(1);
        const int code = rename(temp, target);
        if (code == 0) return true;
        if (!worthRetrying(code)) {
            noteSaveError(code);
            return false;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (elapsed >= kBudget) {
            noteSaveError(code);
            return false;
        }
        // The last wait is cut to what is left of the budget. If the renames take no time, the
        // waits are 10, 20, 40, 80, 160 and 320 ms, eight of 500 and one of 370, so the sixteenth
        // attempt at 5000 ms is the last.
        std::this_thread::sleep_for(std::min(wait, kBudget - elapsed));
        wait = std::min(wait * 2, std::chrono::milliseconds(kLongestWait));
    }
}

bool replaceFile(const std::filesystem::path& temp, const std::filesystem::path& target) {
    return replaceFileWith(temp, target, [](const auto& from, const auto& to) {
        std::error_code ec;
        // Brings the result into the form the loop tests: 0 for success, otherwise the error code.
        return platform::replaceWithTemp(from, to, ec) ? 0 : ec.value();
    });
}

bool writeReplacing(const std::filesystem::path& target, std::string_view bytes) {
    const std::filesystem::path temp = tempPathFor(target);
    std::error_code ec;
    if (!platform::writeTempFile(temp, target, bytes, ec)) {
        noteSaveError(ec.value());
        return false;
    }
    if (replaceFile(temp, target)) return true;
    // The rename's error is already recorded; a failure to remove the file only overwrites the
    // local ec and does not hide it.
    std::filesystem::remove(temp, ec);
    return false;
}

}  // namespace detail
}  // namespace ddd::archive
