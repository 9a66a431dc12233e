/*
 * Writes a settings record as one JSON object, replacing some values outside the known words by a
 * default on the way out and leaving the record itself unchanged. settingsJson drives one
 * JsonWriter from top to bottom; nested parts either write into that same writer or come back as
 * finished text that rawMember inserts unescaped. Missing-folder flags are worked out anew on each
 * call, and the clock members come from the program's current clock rather than from the record.
 * The two status functions edit the finished text afterwards.
 */
#include "ddd/app/settings/SettingsJson.h"

#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsFile.h"
#include "ddd/app/settings/SettingsRules.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/json/JsonWriter.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {
namespace {

// A member whose value is JSON made elsewhere.
void rawMember(report::JsonWriter& w, std::string_view name, std::string_view json) {
    // The text is not escaped or checked, so it must be one complete JSON value.
    w.key(name);
    w.output() += json;
}

// Looks at the first entry only: an empty first entry gives false even when a later folder is
// missing.
bool firstMissing(const std::vector<std::string>& list) {
    return !list.empty() && !list.front().empty() && isMissingFolder(list.front());
}

// Returns the value only on an exact match, so "Common" does not pass for "common" and is written
// as the otherwise word.
std::string wordOr(const std::string& value, std::initializer_list<std::string_view> words,
                   std::string_view otherwise) {
    for (std::string_view word : words) {
        if (value == word) return value;
    }
    return std::string(otherwise);
}

void writeLetterTexts(report::JsonWriter& w, const std::map<std::string, LetterTexts>& texts) {
    w.beginObject();
    // The map is walked in key order, so the same record gives the same text each time.
    for (const auto& [code, entry] : texts) {
        w.key(code);
        w.beginObject();
        w.text("intro", entry.intro);
        w.text("instruction", entry.instruction);
        w.text("disclaimer", entry.disclaimer);
        w.endObject();
    }
    w.endObject();
}

void writeLetterLanguages(report::JsonWriter& w, const std::vector<LetterLanguage>& list) {
    w.beginArray();
    for (const LetterLanguage& entry : list) {
        // Elements of an array have no key, so the writer is told of each new value here; the
        // object writers do this through key and text.
        w.beforeValue();
        w.beginObject();
        w.text("card", entry.card);
        w.text("lang", entry.lang);
        w.text("name", entry.name);
        w.endObject();
    }
    w.endArray();
}

void writeDates(report::JsonWriter& w, const std::map<std::string, std::string>& dates) {
    w.beginObject();
    for (const auto& [card, date] : dates) w.text(card, date);
    w.endObject();
}

std::string computerZoneJson() {
    const auto zone = tz::computerZone();
    // An undetermined zone is written as null, so the member is still present.
    if (!zone) return "null";
    return "{\"standardHours\":" + std::to_string(zone->standardHours) +
           ",\"summerTime\":" + (zone->summerTime ? "true" : "false") + "}";
}

// The display clock in the words every document of the program states it in (the company
// country's zone), in the page's language: the page's printout says it the same way.
std::string clockCaptionIn(const std::string& language) {
    // Has to be a named variable: it must live until the caption has been built, and a temporary
    // would end at its own semicolon.
    const report::LanguageScope scope(language);
    return report::clockCaption();
}

// With the prefix cardRoot, {"a":1} becomes
// {"a":1,"cardRootStatus":...,"cardRootReason":...,"cardRootTooLarge":...}. The new members begin
// with a comma, so the object must already have a member. Status and reason are escaped, the
// prefix is not.
std::string rootStatusJson(std::string json, std::string_view prefix, std::string_view status,
                           const std::string& reason) {
    if (json.size() <= 1 || json.back() != '}') return json;
    json.pop_back();
    const std::string p(prefix);
    json += ",\"" + p + "Status\":";
    report::appendJsonString(json, status);
    json += ",\"" + p + "Reason\":";
    report::appendJsonString(json, reason);
    json += ",\"" + p + "TooLarge\":";
    // Depends on the unaltered reason text of the folder check; a reworded one gives false.
    json += isTooLargeReason(reason) ? "true" : "false";
    json += '}';
    return json;
}

}  // namespace

std::string jsonStringArray(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        report::appendJsonString(out, list[i]);
    }
    out += ']';
    return out;
}

std::string missingFolderFlags(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        // Flags stay in step with the list, so the page can pair them by index: an empty entry
        // followed by a missing folder gives [false,true]. The empty test comes first and spares
        // isMissingFolder the call.
        out += !list[i].empty() && isMissingFolder(list[i]) ? "true" : "false";
    }
    out += ']';
    return out;
}

std::string nightDriversJson(const std::vector<NightDriver>& list) {
    report::JsonWriter w;
    w.beginArray();
    for (const NightDriver& driver : list) {
        w.beforeValue();
        w.beginObject();
        w.text("card", driver.card);
        w.text("employment", driver.employment);
        w.text("transport", driver.transport);
        w.text("name", driver.name);
        w.endObject();
    }
    w.endArray();
    // output() hands out the writer's own string, so without the move this return would copy it;
    // the writer is not used afterwards.
    return std::move(w.output());
}

std::string settingsJson(const AppSettings& s) {
    report::JsonWriter w;
    // Only an estimate to save reallocations: three card folders and otherwise empty lists reserve
    // 2048 + 64 * 3 = 2240 bytes. A longer text still grows as needed.
    w.output().reserve(2048 + 64 * (s.cardRoots.size() + s.vuRoots.size() + s.letterLangs.size() +
                                    s.employedSince.size() + s.nightDrivers.size() + s.nightListedCards.size()));
    w.beginObject();
    w.text("berichtFolder", s.berichtFolder);
    w.flag("askEachTime", s.askEachTime);
    w.flag("includeManifest", s.includeManifest);
    // Each table row names a JSON key and the record field it belongs to, so a new row adds its
    // member here without further code.
    for (const PageFlag& flag : pageFlagTable()) w.flag(flag.jsonKey, s.*flag.field);
    // Only these words are ever stored; a record made in code still gives valid JSON.
    w.text("ruleSet", wordOr(s.ruleSet, {"ch_arv1", "ch_arv2"}, "eu"));
    w.text("counting", wordOr(s.counting, {"common"}, "law"));
    rawMember(w, "cardRoots", jsonStringArray(s.cardRoots));
    // Has one flag for each entry of cardRoots, in the same order; both must be made from the same
    // list.
    rawMember(w, "cardRootsMissing", missingFolderFlags(s.cardRoots));
    rawMember(w, "vuRoots", jsonStringArray(s.vuRoots));
    rawMember(w, "vuRootsMissing", missingFolderFlags(s.vuRoots));
    w.flag("scanWholeDisk", s.scanWholeDisk);
    // Repeats the first list entry as a single value. An empty list gives an empty text and, in
    // the next member, false.
    w.text("cardRoot", s.cardRoots.empty() ? std::string() : s.cardRoots.front());
    w.flag("cardRootMissing", firstMissing(s.cardRoots));
    w.text("vuRoot", s.vuRoots.empty() ? std::string() : s.vuRoots.front());
    w.flag("vuRootMissing", firstMissing(s.vuRoots));
    w.text("uiLang", s.uiLang);
    w.flag("langChosen", s.langChosen);
    w.field("tosVersion", s.tosVersion);
    w.field("retentionMonths", s.retentionMonths);
    w.field("nightStartMin", s.nightStartMin);
    w.field("nightEndMin", s.nightEndMin);
    w.text("belCompany", s.belCompany);
    w.text("belAddress", s.belAddress);
    w.text("belPlace", s.belPlace);
    w.text("belSignatory", s.belSignatory);
    w.text("belRole", s.belRole);
    // Goes through the language lookup, so a stored text that names no language reaches the page
    // as empty.
    w.text("belLang", optionalText(s.belLang).value_or(""));
    w.key("belTexts");
    writeLetterTexts(w, s.belTexts);
    w.text("belPhone", s.belPhone);
    w.text("belFax", s.belFax);
    w.text("belEmail", s.belEmail);
    w.key("letterLangs");
    writeLetterLanguages(w, s.letterLangs);
    w.key("employedSince");
    writeDates(w, s.employedSince);
    w.flag("belFleet", s.belFleet);
    w.text("bussgeldRates", s.bussgeldRates);
    w.text("bussgeldDisclaimer", s.bussgeldDisclaimer);
    w.flag("sortMonthly", s.sortMonthly);
    w.flag("sortRename", s.sortRename);
    w.flag("tourIntroDone", s.tourIntroDone);
    w.flag("tourReportDone", s.tourReportDone);
    w.text("fxSeen", s.fxSeen);
    w.flag("onboardingDone", s.onboardingDone);
    // A country that is not known is written as empty rather than passed on; theme and nightRegion
    // below are treated the same way.
    w.text("companyCountry", isKnownCompanyCountry(s.companyCountry) ? s.companyCountry : std::string());
    // Anything but exactly "utc" is shown as "local".
    w.text("clockMode", s.clockMode == "utc" ? "utc" : "local");
    w.text("theme", isKnownTheme(s.theme) ? s.theme : std::string());
    w.text("nightRegion", isOutermostRegion(s.nightRegion) ? s.nightRegion : std::string());
    w.text("nightEmployment", wordOr(s.nightEmployment, {"self_employed"}, "employee"));
    w.text("nightTransport", wordOr(s.nightTransport, {"passengers"}, "goods"));
    // The night numbers are written as the record holds them; no range is checked here.
    w.field("nightBlockStart", s.nightBlockStart);
    w.field("nightBlockMinutes", s.nightBlockMinutes);
    w.field("nightAgreedStart", s.nightAgreedStart);
    w.field("nightAgreedMinutes", s.nightAgreedMinutes);
    w.field("nightAgreedTrigger", s.nightAgreedTrigger);
    w.field("nightAgreedLimit", s.nightAgreedLimit);
    rawMember(w, "nightListedCards", jsonStringArray(s.nightListedCards));
    rawMember(w, "nightDrivers", nightDriversJson(s.nightDrivers));
    w.text("dismissedUpdateVersion", s.dismissedUpdateVersion);
    // Three outcomes remain for the page: "yes", "no" and empty for any other stored word.
    w.text("usageStats", wordOr(s.usageStats, {"yes", "no"}, ""));
    w.text("updateFirstSeenVersion", s.updateFirstSeenVersion);
    w.field("updateFirstSeenUnix", s.updateFirstSeenUnix);
    w.field("updateSeenCount", s.updateSeenCount);
    // Before a clock has been configured these three members are absent, not null, so a reader
    // must allow for that.
    if (tz::clockConfigured()) {
        rawMember(w, "clock", tz::clockJson(tz::currentClock()));
        rawMember(w, "computerZone", computerZoneJson());
        // The caption follows the page language of this record, whatever language was active
        // before the call.
        w.text("clockCaption", clockCaptionIn(s.uiLang));
    }
    w.endObject();
    return std::move(w.output());
}

// Takes the JSON by value so that a caller can move a finished settingsJson text in and have it
// extended in place.
std::string cardRootStatusJson(std::string json, std::string_view status, const std::string& reason) {
    return rootStatusJson(std::move(json), "cardRoot", status, reason);
}

std::string vuRootStatusJson(std::string json, std::string_view status, const std::string& reason) {
    return rootStatusJson(std::move(json), "vuRoot", status, reason);
}

}  // namespace ddd::app
