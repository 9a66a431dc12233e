// A hand-over file of any content and the finder page's small texts: nothing may crash, an
// accepted hand-over written out again is accepted again, the title and preset values stay
// within their limits, and the file is always gone after reading.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "ddd/app/bindings/FinderBindings.h"
#include "ddd/app/finder/FinderHandover.h"
#include "ddd/app/finder/FinderQueries.h"
#include "ddd/platform/PrivateFile.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace finder_handover_fuzz {

constexpr std::int64_t kNow = 1700000000;

// The title is the start of the input without its control bytes.
bool startOfCleaned(const std::string& input, const std::string& title) {
    std::string cleaned;
    for (const char c : input)
        if (static_cast<unsigned char>(c) >= 0x20) cleaned += c;
    return cleaned.compare(0, title.size(), title) == 0;
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("finder-handover-fuzz-" + std::to_string(::getpid()) + ".txt");
    ddd::platform::removeEntry(file);
    fuzzCheck(ddd::platform::createPrivateFile(file, text) == 0);
    ddd::app::FinderHandover handover;
    if (ddd::app::readFinderHandover(file, kNow, handover, ddd::app::kHandoverAgeLimit)) {
        const std::string again = ddd::app::formatFinderHandover(handover, kNow);
        fuzzCheck(ddd::platform::createPrivateFile(file, again) == 0);
        ddd::app::FinderHandover reread;
        fuzzCheck(ddd::app::readFinderHandover(file, kNow, reread, ddd::app::kHandoverAgeLimit));
        fuzzCheck(reread.folders.size() <= handover.folders.size());
    }
    fuzzCheck(!std::filesystem::exists(std::filesystem::symlink_status(file)));

    const std::string title = ddd::app::cleanFinderTitle(text);
    fuzzCheck(title.size() <= 120 && startOfCleaned(text, title));
    const std::string preset = ddd::app::cleanPresetValue(text);
    fuzzCheck(preset.size() <= 200);
    (void)ddd::app::appendScanningFlag(text);
    (void)ddd::app::presetDoneLine(text);
    return 0;
}

}  // namespace finder_handover_fuzz
