// settings.txt as the reader finds it, whatever another program or a damaged disk left there:
// reading never crashes, what the writer makes of any record has one line per key and no CR,
// and a record that went once through writer and reader comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ddd/app/settings/SettingsFile.h"
#include "ddd/app/settings/SettingsNight.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace settings_file_fuzz {

void checkLines(std::string_view text) {
    fuzzCheck(text.find('\r') == std::string_view::npos);
    fuzzCheck(text.empty() || text.back() == '\n');
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        fuzzCheck(text.substr(0, end).find('=') != std::string_view::npos);
        text.remove_prefix(end + 1);
    }
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ddd::app::AppSettings first = ddd::app::parseSettingsText(input);
    const std::string written = ddd::app::settingsText(first);
    checkLines(written);
    const ddd::app::AppSettings settled = ddd::app::parseSettingsText(written);
    fuzzCheck(ddd::app::parseSettingsText(ddd::app::settingsText(settled)) == settled);
    (void)ddd::app::nightOptionsFromSettings(first);
    return 0;
}

}  // namespace settings_file_fuzz
