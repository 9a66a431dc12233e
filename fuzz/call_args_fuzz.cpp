// Page call arguments as the page may send them: the readers never fail, never read past the
// text, and a decoded argument written back into a reply is valid JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/finder/FinderLaunch.h"
#include "ddd/app/finder/FinderPreset.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/common/Json.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace call_args_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    // Starts the string reader at many offsets, not just at the beginning. Where it leaves the
    // position unchanged, the loop steps one byte on, or it would never end.
    while (pos < text.size()) {
        const std::size_t before = pos;
        (void)ddd::app::readJsonString(text, pos);
        fuzzCheck(pos <= text.size());
        if (pos == before) ++pos;
    }
    const auto all = ddd::app::stringArgs(text);
    // Reading one argument by index must agree with reading them all, and an index past the last
    // must give an empty string. With two arguments, indices 2 to 5 are empty.
    for (std::size_t n = 0; n < 6; ++n) {
        const std::string arg = ddd::app::stringArg(text, n);
        fuzzCheck(n < all.size() ? arg == all[n] : arg.empty());
    }
    for (const std::string& arg : all) {
        const std::string line = ddd::app::splitText(arg);
        fuzzCheck(line.size() <= 200);
        // Checks the whole argument and its shortened line in one array, so a quote or control
        // character left unescaped in either breaks the JSON.
        fuzzCheck(ddd::app::engine::isJsonText("[" + ddd::app::jsonString(arg) + "," + ddd::app::jsonString(line) + "]"));
    }
    ddd::app::FinderPreset preset;
    // The loop above ended at the end of the text, so the preset reader needs the position set
    // back.
    pos = 0;
    (void)ddd::app::readPresetJson(text, pos, preset);
    fuzzCheck(pos <= text.size());
    // A fresh preset, so that fields filled by the reader above cannot satisfy the checks on the
    // request.
    ddd::app::FinderPreset request;
    if (ddd::app::presetFromRequest(text, request)) {
        fuzzCheck(!request.plate.empty() || !request.vin.empty() || !request.name.empty());
        fuzzCheck(request.plate.size() <= 200 && request.vin.size() <= 200 && request.name.size() <= 200);
    }
    return 0;
}

}  // namespace call_args_fuzz
