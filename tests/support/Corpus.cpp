/*
 * Finds the download files and record dumps that tests read, below a folder named by an
 * environment variable. The file lists build on each other: the folder is resolved first, its
 * files are filtered by extension and sorted, and the card list then parses those and keeps the
 * ones that give a DriverCardFile. The record sets come from one fixed subfolder, where each
 * dump's name gives the file id and generation and its text is turned into bytes. No result is
 * kept between calls, so each call looks at the environment and the disk again.
 */
#include "tests/support/Corpus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "ddd/common/FileRead.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::testing {

std::optional<std::filesystem::path> corpusDir() {
    const char* dir = std::getenv("DDD_TEST_CORPUS");
    // A variable set to the empty string counts as unset.
    if (dir == nullptr || *dir == '\0') return std::nullopt;
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined gives false here instead of
    // throwing.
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
        // Only the file's extension is lowered, so callers must pass theirs in lower case with the
        // dot: "A.DDD" matches ".ddd" but never ".DDD". The unsigned char parameter keeps bytes
        // above 127 from reaching tolower as negative values.
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> corpusCardFiles(const std::vector<std::string>& extensions) {
    std::vector<std::filesystem::path> cards;
    for (const auto& path : corpusFiles(extensions)) {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        // A file that cannot be read or is empty is passed over, not reported.
        if (!readFileBytes(path, bytes, ec, kReadLimit) || bytes.empty()) continue;
        if (std::holds_alternative<DriverCardFile>(parseCardDownload(bytes))) cards.push_back(path);
    }
    return cards;
}

std::vector<std::uint8_t> bytesOfHexdump(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        // The text column starts at the first bar and must not be read as hex; without a bar,
        // substr takes the whole line. "00000010  41 42  |AB|" drops the offset and adds 0x41 and
        // 0x42, and a closing line with only an offset adds nothing.
        const auto bar = line.find('|');
        std::istringstream fields(line.substr(0, bar));
        std::string offset, hex;
        fields >> offset;
        while (fields >> hex)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    return bytes;
}

// The corpus's anonymized record sets of real cards: every data record of a set in its order,
// under its file id and generation.
std::vector<std::vector<CardRecord>> reassembledRecordSets() {
    // The folder is dereferenced unchecked further down, so this return has to come first.
    if (!corpusDir()) return {};
    namespace fs = std::filesystem;
    static const std::map<std::string, std::uint16_t> fids = {
        {"EF_ICC", 0x0002},
        {"EF_IC", 0x0005},
        {"EF_APPLICATION_IDENTIFICATION", 0x0501},
        {"EF_IDENTIFICATION", 0x0520},
        {"EF_CARD_DOWNLOAD_DRIVER", 0x050E},
        {"EF_DRIVING_LICENCE_INFO", 0x0521},
        {"EF_EVENTS_DATA", 0x0502},
        {"EF_FAULTS_DATA", 0x0503},
        {"EF_DRIVER_ACTIVITY_DATA", 0x0504},
        {"EF_VEHICLES_USED", 0x0505},
        {"EF_PLACES", 0x0506},
        {"EF_CURRENT_USAGE", 0x0507},
        {"EF_CONTROL_ACTIVITY_DATA", 0x0508},
        {"EF_SPECIFIC_CONDITIONS", 0x0522},
        {"EF_VEHICLE_UNITS_USED", 0x0523},
        {"EF_GNSS_PLACES", 0x0524},
    };
    std::vector<std::vector<CardRecord>> out;
    const fs::path root = *corpusDir() / "Trackysat-SRL_tachograph-go" / "card-records";
    if (!fs::is_directory(root)) return out;
    std::vector<fs::path> sets;
    for (const auto& entry : fs::directory_iterator(root)) sets.push_back(entry.path());
    std::sort(sets.begin(), sets.end());
    for (const fs::path& set : sets) {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(set)) {
            const std::string name = entry.path().filename().string();
            // The suffix is 13 characters long, so a name must have something before it.
            if (name.size() > 13 && name.ends_with("-DATA.hexdump")) names.push_back(entry.path());
        }
        // The names start with a zero-padded number, so name order is record order.
        std::sort(names.begin(), names.end());
        std::vector<CardRecord> records;
        for (const fs::path& path : names) {
            // "NNN-EF_NAME-GENERATION_g-DATA.hexdump"
            const std::string name = path.filename().string();
            // In "007-EF_IC-GENERATION_2-DATA.hexdump" ef is 4 and generation is 9, which cuts out
            // "EF_IC"; the digit follows the 12-character marker, at 21. Without the marker the
            // cut runs to the end of the name, matches no key and is skipped before the digit is
            // looked at.
            const std::size_t ef = name.find('-') + 1;
            const std::size_t generation = name.find("-GENERATION_");
            const auto fid = fids.find(name.substr(ef, generation - ef));
            if (fid == fids.end()) continue;
            const bool gen2 = name.compare(generation + 12, 1, "2") == 0;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const bool common = fid->second < 0x0500;  // the chip's files are outside the blocks
            // EF_PLACES under GENERATION_2 gets 2 and under GENERATION_1 gets 0; EF_IC (0x0005)
            // gets 0 under both.
            records.push_back({fid->second, static_cast<std::uint8_t>(gen2 && !common ? 2 : 0),
                               bytesOfHexdump(text.str())});
        }
        // A set without any known record still adds an empty list.
        out.push_back(std::move(records));
    }
    return out;
}

}  // namespace ddd::testing
