/*
 * Answers the page's calls on the company's settings: country and clock mode, the night-work
 * choices, and the catalogue of national night rules. The two setters hand a function that edits
 * AppSettings to the settings helpers and reply with the settings; its bool result tells the
 * helper how the edit went. A night-rule call carries an operation word, a value and sometimes
 * more, and applyNightRule checks the value before it stores it. The catalogue reply only reads,
 * and writes one JSON object for each rule of the country asked for.
 */
#include "ddd/app/bindings/CompanyCalls.h"

#include <algorithm>
#include <cstdint>

#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/settings/ClockSettings.h"
#include "ddd/app/settings/SettingsRules.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/rules/NightCatalog.h"

namespace ddd::app {
namespace {

// A window value "start,minutes": the start a minute of the day, the length 1 to 1439. Empty
// clears the window (-1, 0). False when refused.
bool readWindow(const std::string& value, std::int32_t& start, std::int32_t& minutes) {
    if (value.empty()) {
        start = -1;
        minutes = 0;
        return true;
    }
    // "1320,420" splits at the first comma into the start "1320" and the length "420". Without a
    // comma the value is refused and both outputs stay as they were.
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos) return false;
    start = parseMinuteOfDay(std::string_view(value).substr(0, comma), 0);
    minutes = parseMinuteOfDay(std::string_view(value).substr(comma + 1), 1);
    // By now both outputs are overwritten even when one part was refused, so a caller must not use
    // them after false.
    return start >= 0 && minutes >= 0;
}

// Minutes with a lower bound; empty gives -1 (not set). False when refused.
bool readMinutes(const std::string& value, std::int32_t lowest, std::int32_t& minutes) {
    // Two negative values differ here: -1 means not set and is accepted, -2 is the parser's
    // refusal.
    minutes = value.empty() ? -1 : parseMinuteOfDay(value, lowest);
    return minutes != -2;
}

// One driver's own kind, then the name when the call carried one.
bool setDriverChoice(AppSettings& s, const std::vector<std::string>& args, const char* kind,
                     const std::string& companyValue) {
    // Reads args[1] and args[2] unchecked; applyNightRule pads the list to at least three elements
    // first.
    const std::string& card = args[1];
    bool changed = setNightDriverChoice(s.nightDrivers, card, kind, args[2], companyValue);
    // The name is stored even when the kind did not change, and a new name alone counts as a
    // change.
    if (args.size() >= 4 && setNightDriverName(s.nightDrivers, card, args[3])) changed = true;
    return changed;
}

// Carries out one operation on `s`. False means a refused value or an unknown operation, and for
// the driver operations also that nothing changed. The list is taken by value because it is
// resized here.
bool applyNightRule(AppSettings& s, std::vector<std::string> args) {
    const std::size_t given = args.size();
    // Makes the fixed indexes below valid: {"driverRemove","x"} becomes {"driverRemove","x",""}. A
    // list of four keeps its length, which is how setDriverChoice knows that a name was sent.
    args.resize(std::max<std::size_t>(given, 3));
    if (given < 4) args.resize(3);  // no name unless the call carried a fourth element
    const std::string& op = args[0];
    const std::string& value = args[1];
    if (op == "region") {
        // An empty region is accepted and clears the setting.
        if (!value.empty() && !isOutermostRegion(value)) return false;
        s.nightRegion = value;
        return true;
    }
    if (op == "employment" || op == "transport") {
        const bool employment = op == "employment";
        // Empty is refused here, so these two settings can be changed but not cleared. "both",
        // which the catalogue uses for transport, is no company value either.
        const bool admitted = employment ? (value == "employee" || value == "self_employed")
                                         : (value == "goods" || value == "passengers");
        if (!admitted) return false;
        (employment ? s.nightEmployment : s.nightTransport) = value;
        // The operation word doubles as the name of the kind, the same "employment" or "transport"
        // that setDriverChoice is given below.
        clearNightDriverOverrides(s.nightDrivers, op, value);
        return true;
    }
    if (op == "driverEmployment") return setDriverChoice(s, args, "employment", s.nightEmployment);
    if (op == "driverTransport") return setDriverChoice(s, args, "transport", s.nightTransport);
    if (op == "driverRemove") {
        // Removes every entry with this card; a card that is not there gives false, unlike
        // "listRemove".
        return std::erase_if(s.nightDrivers, [&value](const NightDriver& d) { return d.card == value; }) > 0;
    }
    if (op == "block" || op == "agreedWindow") {
        // Parsed into locals so that a refused value leaves the stored window untouched; start and
        // length are then replaced together.
        std::int32_t start = 0;
        std::int32_t minutes = 0;
        if (!readWindow(value, start, minutes)) return false;
        (op == "block" ? s.nightBlockStart : s.nightAgreedStart) = start;
        (op == "block" ? s.nightBlockMinutes : s.nightAgreedMinutes) = minutes;
        return true;
    }
    if (op == "agreedTrigger" || op == "agreedLimit") {
        const bool trigger = op == "agreedTrigger";
        std::int32_t minutes = 0;
        // The lower bound differs: "0" is refused as a trigger but accepted as a limit. Empty
        // stores -1, not set, for either.
        if (!readMinutes(value, trigger ? 1 : 0, minutes)) return false;
        (trigger ? s.nightAgreedTrigger : s.nightAgreedLimit) = minutes;
        return true;
    }
    if (op == "listAdd") {
        if (!isSafeSettingsToken(value)) return false;
        // Adding a card already listed succeeds without a second entry, so repeating the call does
        // no harm.
        if (std::find(s.nightListedCards.begin(), s.nightListedCards.end(), value) == s.nightListedCards.end()) {
            s.nightListedCards.push_back(value);
        }
        return true;
    }
    if (op == "listRemove") {
        std::erase(s.nightListedCards, value);
        return true;
    }
    return false;
}

// This and the four functions below turn catalogue codes into the words the page reads. The last
// return of each takes every code not named before it, so a new code needs its own branch or it
// appears under that word.
const char* employmentWord(std::int32_t code) {
    return code == report::nightrow::selfEmployed ? "self_employed" : "employee";
}

const char* transportWord(std::int32_t code) {
    if (code == report::nightrow::goods) return "goods";
    if (code == report::nightrow::passengers) return "passengers";
    return "both";
}

const char* shapeWord(std::int32_t code) {
    if (code == report::nightrow::companyBlock) return "company_block";
    if (code == report::nightrow::germanNightWorker) return "german_night_worker";
    return "window";
}

const char* driverListWord(std::int32_t code) {
    if (code == report::nightrow::listedOnly) return "listed_only";
    if (code == report::nightrow::unlistedOnly) return "unlisted_only";
    return "none";
}

const char* measureWord(std::int32_t code) {
    if (code == report::nightrow::any24h) return "any_24h";
    if (code == report::nightrow::betweenRests) return "between_rests";
    return "24h_from_rest";
}

// Writes one rule as a complete JSON object. `word` puts its value between quotes unescaped and so
// suits only the fixed words of the functions above; strings from the catalogue row go through
// `text`, which escapes them.
void appendEntry(std::string& out, const report::NationalNightRule& row) {
    const auto word = [&out](const char* name, const char* value, bool first = false) {
        out += first ? "{\"" : ",\"";
        out += name;
        out += "\":\"";
        out += value;
        out += '"';
    };
    const auto number = [&out](const char* name, std::int64_t value) {
        out += ",\"";
        out += name;
        out += "\":";
        out += std::to_string(value);
    };
    const auto flag = [&out](const char* name, bool value) {
        out += ",\"";
        out += name;
        out += value ? "\":true" : "\":false";
    };
    const auto text = [&out](const char* name, const char* value) {
        out += ",\"";
        out += name;
        out += "\":";
        report::appendJsonString(out, value);
    };
    // Must stay the first member: it alone opens the brace, and the others begin with a comma.
    word("employment", employmentWord(row.employment), true);
    word("transport", transportWord(row.transport));
    word("shape", shapeWord(row.shape));
    word("driverList", driverListWord(row.driverList));
    number("start", row.start);
    number("end", row.end);
    number("blockMinutes", row.blockMinutes);
    flag("blockExact", row.blockExact);
    number("limit", row.limit);
    number("trigger", row.trigger);
    word("measure", measureWord(row.measure));
    text("ruleId", row.ruleId);
    text("instrument", row.instrument);
    text("article", row.article);
    text("url", row.url);
    text("inForceFrom", row.inForceFrom);
    flag("agreedWindow", row.agreedWindow);
    number("agreedFrameStart", row.agreedFrameStart);
    number("agreedFrameEnd", row.agreedFrameEnd);
    number("agreedWindowMinutes", row.agreedWindowMinutes);
    flag("agreedWindowExact", row.agreedWindowExact);
    flag("agreedLimit", row.agreedLimit);
    number("agreedLimitMax", row.agreedLimitMax);
    flag("agreedTrigger", row.agreedTrigger);
    out += '}';
}

}  // namespace

// The two arguments are judged separately, so an unrecognised one leaves its setting as it was
// while the other still takes effect.
std::string setCompanyReply(const std::string& params) {
    const std::string country = stringArg(params, 0);
    const std::string clockMode = stringArg(params, 1);
    applySettingsChange([&](AppSettings& s) {
        if (isKnownCompanyCountry(country)) {
            s.companyCountry = country;
        } else if (country == "none") {
            // Only the word "none" clears the country; an empty or unknown text does not.
            s.companyCountry.clear();
        }
        if (clockMode == "utc" || clockMode == "local") s.clockMode = clockMode;
        return true;
    });
    // Takes no argument, so it has to follow the change to act on the new clock mode.
    applyClockSettings();
    return currentSettingsJson();
}

std::string setNightRuleReply(const std::string& params) {
    // The captured list is const inside the lambda; applyNightRule pads a copy of its own.
    return settingsReplyAfter([args = stringArgs(params)](AppSettings& s) { return applyNightRule(s, args); });
}

std::string nightRuleInfoReply(const std::string& params) {
    const std::string country = stringArg(params, 0);
    std::string out = "{\"country\":";
    // An unknown country is echoed as an empty string, while the rows below are compared with the
    // text as it was sent.
    report::appendJsonString(out, isKnownCompanyCountry(country) ? country : std::string());
    out += ",\"entries\":[";
    bool first = true;
    for (const report::NationalNightRule& row : report::nationalNightRuleCatalogue()) {
        // Matching rows keep the catalogue's order; with no match the reply holds an empty
        // "entries" array, not an error.
        if (country != row.country) continue;
        if (!first) out += ',';
        first = false;
        appendEntry(out, row);
    }
    out += "]}";
    return out;
}

}  // namespace ddd::app
