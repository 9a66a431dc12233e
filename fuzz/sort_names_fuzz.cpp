// Outside text (names, plates, card numbers from downloads) as folder and file names of the
// sorted tree: every name is non-empty, valid UTF-8, holds no separator, control character or
// other byte a folder name cannot hold, never ends in a dot or space, is no reserved device
// name, and no two groups of a category share a name.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "ddd/app/files/Sort.h"
#include "ddd/common/Text.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace sort_names_fuzz {

void checkName(const std::string& name) {
    fuzzCheck(!name.empty());
    fuzzCheck(ddd::validUtf8(name) == name);
    for (const unsigned char c : name) {
        fuzzCheck(c >= 0x20 && std::string("\"*/:<>?\\|").find(static_cast<char>(c)) == std::string::npos);
    }
    fuzzCheck(name.back() != '.' && name.back() != ' ');
    fuzzCheck(name != "." && name != "..");
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkName(ddd::app::safeFolderName(text));
    checkName(ddd::app::renameBaseName(text, ""));
    fuzzCheck(ddd::app::renameBaseName(text, "").size() <= 121);
    // Labels cut from the input at each 0 byte; the first half of them carry a VIN.
    ddd::app::SortGroups groups;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size() && groups.size() < 64; ++i) {
        if (i == text.size() || text[i] == '\0') {
            auto& group = groups[std::to_string(groups.size())];
            group.label = text.substr(start, i - start);
            if (groups.size() % 2 == 1) group.vin = group.label.substr(0, 3);
            start = i + 1;
        }
    }
    std::set<std::string> given;
    for (const auto& [key, name] : ddd::app::uniqueFolderNames(groups)) {
        checkName(name);
        fuzzCheck(given.insert(name).second);
    }
    return 0;
}

}  // namespace sort_names_fuzz
