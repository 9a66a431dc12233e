/*
 * Carries a start record from one process to another through a small text file with a marker line
 * and key=value lines below it. The writing side clears out stale files, then formats the record
 * and creates the file under a fresh random token. The taking side clears out stale files as well,
 * checks the token before building a path from it, and has the reader remove the file and parse
 * its bytes. Age is judged twice: clearing goes by the file's write time, the reader by the
 * created line inside. Output arguments change only on success.
 */
#include "ddd/app/finder/FinderHandover.h"

#include <chrono>
#include <stdexcept>
#include <string_view>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/PrivateFile.h"

namespace ddd::app {
namespace {

constexpr std::string_view kMarker = "quorvelin-finder-start 1";
constexpr std::string_view kPrefix = "finder-start-";
constexpr std::string_view kSuffix = ".txt";
constexpr std::uint64_t kMaxBytes = 65536;
// Seconds by which a created time may lie ahead of the reader's clock, so a small step back of the
// clock does not refuse a fresh file: now + 60 passes, now + 61 does not.
constexpr std::int64_t kFutureTolerance = 60;
constexpr int kAttempts = 4;

std::filesystem::path finderHandoverPath(const std::filesystem::path& folder, const std::string& token) {
    return folder / (std::string(kPrefix) + token + std::string(kSuffix));
}

// The length 3 is spelled out because a view built from the bare literal would end at its NUL and
// miss that byte.
bool holdsLineBreakOrNul(const std::string& text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos; }

std::string cleanHandoverValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isHandoverName(std::string_view name) {
    // 13 + 16 + 4 = 33 characters. Testing the length first keeps the substr calls below in range
    // and leaves exactly 16 characters for the token.
    if (name.size() != kPrefix.size() + 16 + kSuffix.size()) return false;
    if (name.substr(0, kPrefix.size()) != kPrefix || name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
    return isHandoverToken(std::string(name.substr(kPrefix.size(), 16)));
}

bool readCreated(std::string_view value, std::int64_t& created) {
    // Eighteen digits stay below the limit of a signed 64-bit number (about 9.2 * 10^18), so the
    // sum below cannot overflow. A sign or a blank fails the digit test.
    if (value.empty() || value.size() > 18) return false;
    std::int64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    created = number;
    return true;
}

std::string_view withoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool isEmptyPreset(const FinderPreset& preset) {
    return preset.plate.empty() && preset.vin.empty() && preset.name.empty();
}

std::string cleanPresetValue(const std::string& text) { return splitText(text); }

bool isHandoverToken(const std::string& token) {
    if (token.size() != 16) return false;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::filesystem::path finderHandoverFolder() {
    const std::filesystem::path file = settingsFilePath();
    if (!file.has_parent_path()) throw std::runtime_error("no settings folder");
    return file.parent_path();
}

std::string formatFinderHandover(const FinderHandover& handover, std::int64_t created) {
    std::string text(kMarker);
    text += "\ncreated=" + std::to_string(created) + "\n";
    // A folder with a line break is dropped whole rather than cleaned: written as it is, its rest
    // would be read as a line of its own, and with the byte removed it would name a different
    // folder. Preset values are only search text, so they are cleaned and kept.
    for (const std::string& folder : handover.folders)
        if (!folder.empty() && !holdsLineBreakOrNul(folder)) text += "dir=" + folder + "\n";
    for (const std::string& folder : handover.flatFolders)
        if (!folder.empty() && !holdsLineBreakOrNul(folder)) text += "flatdir=" + folder + "\n";
    text += "plate=" + cleanHandoverValue(handover.preset.plate) + "\n";
    text += "vin=" + cleanHandoverValue(handover.preset.vin) + "\n";
    text += "name=" + cleanHandoverValue(handover.preset.name) + "\n";
    return text;
}

bool writeFinderHandover(const FinderHandover& handover, std::string& token) {
    try {
        const std::filesystem::path folder = finderHandoverFolder();
        std::error_code ec;
        // The error is not looked at here: without the folder, creating the file below fails and
        // the function returns false.
        std::filesystem::create_directories(folder, ec);
        purgeFinderHandovers(folder, kHandoverAgeLimit);
        // A malformed token and a failed creation each use up one attempt, and the next one draws
        // a new token. The caller's token is set only once the file exists.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const std::string candidate = randomHandoverToken();
            if (!isHandoverToken(candidate)) continue;
            const std::string text = formatFinderHandover(handover, nowSeconds());
            if (platform::createPrivateFile(finderHandoverPath(folder, candidate), text) == 0) {
                token = candidate;
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

bool takeFinderHandover(const std::string& token, FinderHandover& handover) {
    try {
        const std::filesystem::path folder = finderHandoverFolder();
        // Runs before the token is checked, so even a start with a malformed token clears out
        // stale files.
        purgeFinderHandovers(folder, kHandoverAgeLimit);
        // Only hexadecimal digits get past this, so the token cannot bring a separator or a dot
        // into the file name built from it.
        if (!isHandoverToken(token)) return false;
        return readFinderHandover(finderHandoverPath(folder, token), nowSeconds(), handover, kHandoverAgeLimit);
    } catch (...) {
        return false;
    }
}

bool readFinderHandover(const std::filesystem::path& file, std::int64_t now, FinderHandover& handover,
                        std::int64_t ageLimit) {
    platform::EntryInfo entry;
    if (platform::lookAtEntry(file, entry) != 0) return false;
    // A link is removed itself and its target is not read. Other kinds that are not regular files,
    // such as a folder, are refused below and left in place.
    if (entry.kind == platform::EntryInfoKind::link) {
        platform::removeEntry(file);
        return false;
    }
    if (entry.kind != platform::EntryInfoKind::regular) return false;
    if (entry.size > kMaxBytes) {
        platform::removeEntry(file);
        return false;
    }
    std::string bytes;
    // A file that cannot be read (or was swapped for something else meanwhile) reads as empty.
    platform::readPrivateFile(file, kMaxBytes, bytes);
    // Comes before any parsing, so a record refused further down is not kept for another try.
    platform::removeEntry(file);

    std::string_view text = bytes;
    // With no line break, end is npos and substr takes the whole text, so empty bytes give an
    // empty first line and fail the marker test.
    std::size_t end = text.find('\n');
    if (withoutCr(text.substr(0, end)) != kMarker) return false;
    FinderHandover read;
    bool haveCreated = false;
    std::int64_t created = 0;
    // Here end is the break that closes the line just handled. It is moved on before any continue,
    // so skipped lines cannot stall the loop, and a last line without a break is still read.
    while (end != std::string_view::npos) {
        text.remove_prefix(end + 1);
        end = text.find('\n');
        const std::string_view line = withoutCr(text.substr(0, end));
        // Split at the first '=', so a folder may contain more of them: "dir=/a=b" gives "/a=b".
        // Lines without '=' and unknown keys are passed over.
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        const std::string value(line.substr(equals + 1));
        if (key == "created") {
            // A malformed time refuses the whole record, unlike an unknown line. If a key is
            // repeated, the last created or preset value wins, while folders add up.
            if (!readCreated(value, created)) return false;
            haveCreated = true;
        } else if (key == "dir") {
            if (!value.empty()) read.folders.push_back(value);
        } else if (key == "flatdir") {
            if (!value.empty()) read.flatFolders.push_back(value);
        } else if (key == "plate") {
            read.preset.plate = value;
        } else if (key == "vin") {
            read.preset.vin = value;
        } else if (key == "name") {
            read.preset.name = value;
        }
    }
    if (!haveCreated) return false;
    // With a limit of 600, a record 600 seconds old is still taken and one of 601 is refused.
    if (created > now + kFutureTolerance || now - created > ageLimit) return false;
    // Filled in only here, so a refused record leaves the caller's handover untouched.
    handover = std::move(read);
    return true;
}

void removeFinderHandover(const std::string& token) {
    try {
        if (!isHandoverToken(token)) return;
        // An exception from forming the folder ends in the handler below: cleaning up is best
        // effort and reports nothing.
        platform::removeEntry(finderHandoverPath(finderHandoverFolder(), token));
    } catch (...) {
    }
}

std::uint32_t purgeFinderHandovers(const std::filesystem::path& folder, std::int64_t ageLimit) noexcept {
    std::uint32_t removed = 0;
    try {
        const std::int64_t now = nowSeconds();
        std::error_code ec;
        std::filesystem::directory_iterator it(folder, ec);
        if (ec) return 0;
        // A failed increment turns the iterator into the end iterator, so the loop stops and the
        // count so far is returned.
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const std::filesystem::path path = it->path();
            if (!isHandoverName(path.filename().native())) continue;
            platform::EntryInfo entry;
            if (platform::lookAtEntry(path, entry) != 0) continue;
            // A link goes whatever its age; a regular file goes only when its last write is more
            // than ageLimit seconds back. Other kinds stay, even under a matching name.
            const bool stale = entry.kind == platform::EntryInfoKind::link ||
                               (entry.kind == platform::EntryInfoKind::regular && now - entry.writeSeconds > ageLimit);
            if (stale && platform::removeEntry(path)) ++removed;
        }
        if (ec) return removed;
    } catch (...) {
    }
    return removed;
}

}  // namespace ddd::app
