#include "tests/support/Corpus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::testing {

std::optional<std::filesystem::path> corpusDir() {
    const char* dir = std::getenv("DDD_TEST_CORPUS");
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
    return std::filesystem::path(dir);
}

std::vector<std::filesystem::path> corpusFiles(const std::vector<std::string>& extensions) {
    std::vector<std::filesystem::path> files;
    const auto dir = corpusDir();
    if (!dir) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*dir)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> corpusCardFiles(const std::vector<std::string>& extensions) {
    std::vector<std::filesystem::path> cards;
    for (const auto& path : corpusFiles(extensions)) {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        if (!readFileBytes(path, bytes, ec, kReadLimit) || bytes.empty()) continue;
        if (std::holds_alternative<DriverCardFile>(parseCardDownload(bytes))) cards.push_back(path);
    }
    return cards;
}

std::vector<std::uint8_t> bytesOfHexdump(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        const auto bar = line.find('|');
        std::istringstream fields(line.substr(0, bar));
        std::string offset, hex;
        fields >> offset;
        while (fields >> hex)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    return bytes;
}

}  // namespace ddd::testing
