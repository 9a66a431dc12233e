/*
 * Finds a file name that is still free by trying numbered forms in turn, and writes and reads the
 * hidden names that reserve one. A search in a folder first collects the final names pending files
 * wait for, then accepts a candidate only when it is not among them and has no entry in the
 * folder. Nothing is created here, so a found name stays free only until someone takes it.
 */
#include "ddd/common/FreeName.h"

#include <set>

namespace ddd {

std::string fileNameExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return std::string(name.substr(dot));
}

std::string numberedStem(std::string_view stem, unsigned n, std::size_t tailBytes) {
    if (n < 2) return std::string(stem);
    const std::string number = " (" + std::to_string(n) + ")";
    // The sizes are unsigned, so the comparison keeps an overlong tail from wrapping the room to a
    // huge value. With ".pdf" and n = 2 the room is 255 - 4 - 4 = 247 bytes.
    const std::size_t room = kLongestFileName > number.size() + tailBytes ? kLongestFileName - number.size() - tailBytes : 0;
    if (stem.size() > room) {
        // The byte at the cut is the first one dropped; while it is a UTF-8 continuation byte
        // (10xxxxxx) the cut moves back, so no character is split.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem = stem.substr(0, cut);
    }
    return std::string(stem) + number;
}

std::string numberedFileName(std::string_view name, unsigned n) {
    if (n < 2) return std::string(name);
    const std::string extension = fileNameExtension(name);
    return numberedStem(name.substr(0, name.size() - extension.size()), n, extension.size()) + extension;
}

NumberedName splitNumberedName(std::string_view name) {
    const std::string extension = fileNameExtension(name);
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    if (stem.size() < 4 || stem.back() != ')') return {};
    const std::size_t open = stem.rfind(" (");
    if (open == std::string_view::npos) return {};
    // For the stem "a (12)" of 6 bytes, open is 1 and the digits are the 6 - 1 - 3 = 2 bytes from
    // position 3.
    const std::string_view digits = stem.substr(open + 2, stem.size() - open - 3);
    // A leading zero is refused because numberedStem writes none, and three digits at most keep
    // the sum below from overflowing.
    if (digits.empty() || digits.size() > 3 || digits[0] == '0') return {};
    unsigned number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return {};
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number < 2 || number > kLastFreeNumber) return {};
    return {std::string(stem.substr(0, open)) + extension, number};
}

FreeNumber firstFreeNumber(const std::function<bool(unsigned, std::error_code&)>& isFree, unsigned from) {
    for (unsigned n = from < 1 ? 1 : from; n <= kLastFreeNumber; ++n) {
        std::error_code ec;
        if (isFree(n, ec)) return {n, {}};
        if (ec) return {0, ec};
    }
    return {0, std::make_error_code(std::errc::file_exists)};
}

namespace {

constexpr std::string_view kPendingEnd = ".offen";
constexpr std::string_view kRunMark = ".lauf";

// The final names the pending files in the folder wait for.
std::set<std::string> pendingNamesIn(const std::filesystem::path& folder) {
    std::set<std::string> held;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const auto pending = parsePendingName(it->path().filename().string())) held.insert(pending->finalName);
    return held;
}

}  // namespace

std::string pendingFileName(std::string_view finalName, std::int64_t pid, bool ofRun) {
    return "." + std::string(finalName) + "." + std::to_string(pid) + (ofRun ? std::string(kRunMark) : std::string()) +
           std::string(kPendingEnd);
}

std::optional<PendingName> parsePendingName(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(kPendingEnd)) return std::nullopt;
    name.remove_prefix(1);
    name.remove_suffix(kPendingEnd.size());
    PendingName parsed;
    if (name.ends_with(kRunMark)) {
        parsed.ofRun = true;
        name.remove_suffix(kRunMark.size());
    }
    // The last dot separates the process id, since the final name may hold dots itself:
    // ".a.pdf.1234.offen" gives "a.pdf" and 1234.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view digits = name.substr(dot + 1);
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        parsed.pid = parsed.pid * 10 + (c - '0');
    }
    parsed.finalName = name.substr(0, dot);
    return parsed;
}

FreeNumber firstFreeNameIn(const std::filesystem::path& folder, const std::string& name,
                           std::filesystem::path& looked) {
    const std::set<std::string> held = pendingNamesIn(folder);
    return firstFreeNumber([&](unsigned n, std::error_code& ec) {
        const std::string candidate = numberedFileName(name, n);
        looked = folder / candidate;
        // With ec still clear this counts as taken, so firstFreeNumber goes on to the next number.
        if (held.contains(candidate)) return false;
        const std::filesystem::file_type type = std::filesystem::symlink_status(looked, ec).type();
        if (type == std::filesystem::file_type::not_found) {
            ec.clear();
            return true;
        }
        // An existing entry leaves ec clear and the search continues; a failed look-up leaves it
        // set, which ends the search.
        return false;
    });
}

}  // namespace ddd
