/*
 * Turns free-form names and a "YYYY/MM" key into paths below a folder the caller gives. Both path
 * builders pass each variable name through the same filter, so it becomes one path component, and
 * answer nullopt when a name or the key is unusable. The folder itself goes in unchanged, and
 * nothing is created on disk.
 */
#include "ddd/report/render/BatchPaths.h"

#include <filesystem>

#include "ddd/common/Text.h"

namespace ddd::report {

namespace {

constexpr std::size_t kMaxFileNameBytes = 255;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool wellFormedMonthKey(std::string_view key) {
    // The length test comes first and keeps the fixed indexes below in range.
    if (key.size() != 7 || key[4] != '/') return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6}) {
        if (!isDigit(key[i])) return false;
    }
    const int month = (key[5] - '0') * 10 + (key[6] - '0');
    return month >= 1 && month <= 12;
}

}  // namespace

std::optional<std::string> plainFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t pos = 0;
    while (pos < name.size()) {
        const auto byte = static_cast<unsigned char>(name[pos]);
        std::size_t length = utf8SequenceLength(name, pos);
        std::string_view piece;
        // A position without a valid sequence advances one byte but adds three (U+FFFD), so the
        // result can outgrow the input.
        if (length == 0) {
            piece = "\xEF\xBF\xBD";
            length = 1;
        } else if (byte == '/' || byte == '\\' || byte < 0x20 || byte == 0x7F) {
            piece = "_";
        } else {
            piece = name.substr(pos, length);
        }
        // Stops before a piece that would not fit whole: at 254 bytes a three-byte character is
        // dropped, never split.
        if (out.size() + piece.size() > kMaxFileNameBytes) break;
        out += piece;
        pos += length;
    }
    if (out.empty() || out == "." || out == "..") return std::nullopt;
    return out;
}

std::optional<std::string> outputPathFor(std::string_view folder, std::string_view driverFolder,
                                         std::string_view monthKey, std::string_view suffix) {
    // The fixed substr positions below rely on this check: "2024/03" with suffix ".pdf" gives
    // folder/driver/2024/03.pdf, while "2024/13" gives nullopt.
    if (!wellFormedMonthKey(monthKey)) return std::nullopt;
    const auto driver = plainFileName(driverFolder);
    std::string file(monthKey.substr(5, 2));
    file += suffix;
    const auto fileName = plainFileName(file);
    if (!driver || !fileName) return std::nullopt;
    std::filesystem::path path{std::string(folder)};
    path /= *driver;
    path /= std::string(monthKey.substr(0, 4));
    path /= *fileName;
    return path.string();
}

std::optional<std::string> driverFilePath(std::string_view folder, std::string_view driverFolder,
                                          std::string_view fileName) {
    const auto driver = plainFileName(driverFolder);
    const auto file = plainFileName(fileName);
    if (!driver || !file) return std::nullopt;
    return (std::filesystem::path{std::string(folder)} / *driver / *file).string();
}

}  // namespace ddd::report
