// Outside bytes as a card download analysed end to end: the model of the EU and the Swiss rule
// sets and its analysis JSON with fines shown. Nothing may crash; every document must be one
// JSON object of valid UTF-8. The first bytes also serve as the user's fine rates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardDownload.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace analysis_json_fuzz {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += n + 1;
    }
    return true;
}

int run(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto parsed = ddd::parseCardDownload(bytes);
    const auto* card = std::get_if<ddd::DriverCardFile>(&parsed);
    if (card == nullptr) return 0;
    const std::string rates(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
    const auto options =
        ddd::report::makeModelJsonOptions(ddd::tz::ClockSetting{}, true, rates, "");
    // A view part named by the input: its members, the UTC times, no evidence.
    const ddd::report::ModelJsonOptions viewed = [&] {
        ddd::report::ModelJsonOptions o = options;
        o.view = ddd::report::JsonViewPart{rates, {rates, ""}, 1, -1, true};
        return o;
    }();
    for (const auto set : {ddd::report::RuleSet::eu, ddd::report::RuleSet::arv2}) {
        ddd::report::BuildOptions build;
        build.ruleSet = set;
        build.sizeLimit = 20'000'000;
        const auto model = ddd::report::buildReportModel({card}, build);
        for (const ddd::report::ModelJsonOptions* o : {&options, &viewed}) {
            const std::string json = ddd::report::writeModelJson(model, *o);
            fuzzCheck(json.size() >= 2 && json.front() == '{' && json.back() == '}');
            fuzzCheck(validUtf8(json));
        }
    }
    return 0;
}

}  // namespace analysis_json_fuzz
