// Driver names and card numbers from downloads as the folders of the export of all drivers: the
// folder name is never empty, valid UTF-8, without a separator or control character, never ends
// in a dot or blank, and every batch file lands three levels below the target folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ddd/common/Text.h"
#include "ddd/report/export/BatchPlan.h"
#include "ddd/report/render/BatchPaths.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace batch_names_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\0');
    const std::string driver = text.substr(0, cut);
    const std::string card = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const std::uint32_t nation = size > 0 ? data[0] : 0;
    const std::string name = ddd::report::driverFolderName(
        ddd::report::driverNameText(driver, card, nation));
    fuzzCheck(!name.empty());
    fuzzCheck(ddd::validUtf8(name) == name);
    for (const unsigned char c : name) fuzzCheck(c >= 0x20 && c != 0x7F && c != '/' && c != '\\');
    fuzzCheck(name.back() != '.' && name.back() != ' ');
    const auto path = ddd::report::outputPathFor("/ziel", name, "2024/03", "_Belehrung.pdf");
    if (path) {
        const std::filesystem::path p(*path);
        fuzzCheck(p.parent_path().parent_path().parent_path() == "/ziel");
        fuzzCheck(p.filename() == "03_Belehrung.pdf");
    }
    return 0;
}

}  // namespace batch_names_fuzz
