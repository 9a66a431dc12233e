/*
 * Builds the settings record into one JSON object by appending text to a single string, in a fixed
 * member order. settingsJson leads the work: simple fields go through ObjectWriter, while lists
 * and maps are either built as separate text first or appended straight after their key. Choice
 * fields are checked on the way out, so an unknown word leaves as a default or as empty text. The
 * two root status functions work later, on a finished object, which they reopen to add three
 * members.
 */
#include "ddd/app/SettingsJson.h"

#include "ddd/app/ScanRoots.h"
#include "ddd/app/SettingsFile.h"
#include "ddd/app/SettingsRules.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/common/JsonString.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {
namespace {

// Appends members as ,"key":value (the first one without the comma).
class ObjectWriter {
  public:
    // The writer holds a reference to the caller's string, so other code may append to that string
    // between calls. The closing brace comes from close() alone; no destructor adds it.
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    // The name goes out without escaping, so it must be plain text such as a literal. Exactly one
    // value has to follow before the next key.
    void key(std::string_view name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void text(std::string_view name, std::string_view value) {
        key(name);
        report::appendJsonString(out_, value);
    }
    void flag(std::string_view name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
    }
    void number(std::string_view name, long long value) {
        key(name);
        out_ += std::to_string(value);
    }
    // The text is inserted as it stands and must be one complete JSON value; an empty one would
    // leave the key without a value.
    void raw(std::string_view name, std::string_view json) {
        key(name);
        out_ += json;
    }
    void close() { out_ += '}'; }

  private:
    std::string& out_;
    bool first_ = true;
};

// An empty list or a blank first entry means no folder is set, which does not count as missing.
bool firstMissing(const std::vector<std::string>& list) {
    return !list.empty() && !list.front().empty() && isMissingFolder(list.front());
}

// The match is exact and case-sensitive: with the words "ch_arv1" and "ch_arv2" and the default
// "eu", "ch_arv2" comes back unchanged, while "CH_ARV2" gives "eu".
std::string wordOr(const std::string& value, std::initializer_list<std::string_view> words,
                   std::string_view otherwise) {
    for (std::string_view word : words) {
        if (value == word) return value;
    }
    return std::string(otherwise);
}

// The codes are data and need escaping, which ObjectWriter::key does not do, so the outer object
// is written by hand and only the inner ones, with their fixed names, use the writer. The map's
// order makes the output sorted by code.
void appendLetterTexts(std::string& out, const std::map<std::string, LetterTexts>& texts) {
    out += '{';
    bool first = true;
    for (const auto& [code, entry] : texts) {
        if (!first) out += ',';
        first = false;
        report::appendJsonString(out, code);
        out += ':';
        ObjectWriter w(out);
        w.text("intro", entry.intro);
        w.text("instruction", entry.instruction);
        w.text("disclaimer", entry.disclaimer);
        w.close();
    }
    out += '}';
}

void appendLetterLanguages(std::string& out, const std::vector<LetterLanguage>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        ObjectWriter w(out);
        w.text("card", list[i].card);
        w.text("lang", list[i].lang);
        w.text("name", list[i].name);
        w.close();
    }
    out += ']';
}

// An object rather than an array: each card is a member name, escaped like its date. An empty map
// gives {}.
void appendDates(std::string& out, const std::map<std::string, std::string>& dates) {
    out += '{';
    bool first = true;
    for (const auto& [card, date] : dates) {
        if (!first) out += ',';
        first = false;
        report::appendJsonString(out, card);
        out += ':';
        report::appendJsonString(out, date);
    }
    out += '}';
}

// Without a known zone the result is the JSON word null, still a valid value for raw(). A zone of
// 1 hour with summer time gives {"standardHours":1,"summerTime":true}.
std::string computerZoneJson() {
    const auto zone = tz::computerZone();
    if (!zone) return "null";
    return "{\"standardHours\":" + std::to_string(zone->standardHours) +
           ",\"summerTime\":" + (zone->summerTime ? "true" : "false") + "}";
}

std::string rootStatusJson(std::string json, std::string_view prefix, std::string_view status,
                           const std::string& reason) {
    // Text that does not end as an object is handed back unchanged. The comma below is written
    // unconditionally, so the object must already hold a member.
    if (json.size() <= 1 || json.back() != '}') return json;
    // Dropping the last brace reopens the object: {"a":1} with the prefix "cardRoot" becomes
    // {"a":1,"cardRootStatus":...,"cardRootReason":...,"cardRootTooLarge":...}.
    json.pop_back();
    const std::string p(prefix);
    json += ",\"" + p + "Status\":";
    report::appendJsonString(json, status);
    json += ",\"" + p + "Reason\":";
    report::appendJsonString(json, reason);
    json += ",\"" + p + "TooLarge\":";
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

// Gives one flag for each entry, in the order of jsonStringArray, so the two arrays can be paired
// by index. A blank entry keeps its place as false.
std::string missingFolderFlags(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        // The condition groups as (not blank and missing) ? "true" : "false"; isMissingFolder is
        // not asked about a blank entry.
        out += !list[i].empty() && isMissingFolder(list[i]) ? "true" : "false";
    }
    out += ']';
    return out;
}

std::string nightDriversJson(const std::vector<NightDriver>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        ObjectWriter w(out);
        w.text("card", list[i].card);
        w.text("employment", list[i].employment);
        w.text("transport", list[i].transport);
        w.text("name", list[i].name);
        w.close();
    }
    out += ']';
    return out;
}

// The record's finderRoots, syncRoots and formSecondLang get no member here. A new field needs its
// own line to appear in the JSON.
std::string settingsJson(const AppSettings& s) {
    std::string out;
    // Only an estimate to avoid repeated growth: three card roots and two vehicle roots alone give
    // 2048 + 64 * 5 = 2368 bytes. Longer output still fits, as the string grows.
    out.reserve(2048 + 64 * (s.cardRoots.size() + s.vuRoots.size() + s.letterLangs.size() +
                             s.employedSince.size() + s.nightDrivers.size() + s.nightListedCards.size()));
    ObjectWriter w(out);
    w.text("berichtFolder", s.berichtFolder);
    w.flag("askEachTime", s.askEachTime);
    w.flag("includeManifest", s.includeManifest);
    // The table supplies both the key and a pointer to the record's field, so a flag added there
    // appears here without another line.
    for (const PageFlag& flag : pageFlagTable()) w.flag(flag.jsonKey, s.*flag.field);
    // Only these words are ever stored; a record made in code still gives valid JSON.
    w.text("ruleSet", wordOr(s.ruleSet, {"ch_arv1", "ch_arv2"}, "eu"));
    w.text("counting", wordOr(s.counting, {"common"}, "law"));
    w.raw("cardRoots", jsonStringArray(s.cardRoots));
    w.raw("cardRootsMissing", missingFolderFlags(s.cardRoots));
    w.raw("vuRoots", jsonStringArray(s.vuRoots));
    w.raw("vuRootsMissing", missingFolderFlags(s.vuRoots));
    w.flag("scanWholeDisk", s.scanWholeDisk);
    // The first folder is also sent by itself beside the full list, with its own missing flag;
    // without folders it is empty text and false.
    w.text("cardRoot", s.cardRoots.empty() ? std::string() : s.cardRoots.front());
    w.flag("cardRootMissing", firstMissing(s.cardRoots));
    w.text("vuRoot", s.vuRoots.empty() ? std::string() : s.vuRoots.front());
    w.flag("vuRootMissing", firstMissing(s.vuRoots));
    w.text("uiLang", s.uiLang);
    w.flag("langChosen", s.langChosen);
    w.number("tosVersion", s.tosVersion);
    w.number("retentionMonths", s.retentionMonths);
    w.number("nightStartMin", s.nightStartMin);
    w.number("nightEndMin", s.nightEndMin);
    w.text("belCompany", s.belCompany);
    w.text("belAddress", s.belAddress);
    w.text("belPlace", s.belPlace);
    w.text("belSignatory", s.belSignatory);
    w.text("belRole", s.belRole);
    w.text("belLang", optionalText(s.belLang).value_or(""));
    // The writer and the helper append to the same string, so the helper must run directly after
    // key(), before any other member.
    w.key("belTexts");
    appendLetterTexts(out, s.belTexts);
    w.text("belPhone", s.belPhone);
    w.text("belFax", s.belFax);
    w.text("belEmail", s.belEmail);
    w.key("letterLangs");
    appendLetterLanguages(out, s.letterLangs);
    w.key("employedSince");
    appendDates(out, s.employedSince);
    w.flag("belFleet", s.belFleet);
    w.text("bussgeldRates", s.bussgeldRates);
    w.text("bussgeldDisclaimer", s.bussgeldDisclaimer);
    w.flag("sortMonthly", s.sortMonthly);
    w.flag("sortRename", s.sortRename);
    w.flag("tourIntroDone", s.tourIntroDone);
    w.flag("tourReportDone", s.tourReportDone);
    w.text("fxSeen", s.fxSeen);
    w.flag("onboardingDone", s.onboardingDone);
    // A country outside the known ones is sent as empty, the same as none chosen; theme and
    // nightRegion follow the same pattern.
    w.text("companyCountry", isKnownCompanyCountry(s.companyCountry) ? s.companyCountry : std::string());
    w.text("clockMode", s.clockMode == "utc" ? "utc" : "local");
    w.text("theme", isKnownTheme(s.theme) ? s.theme : std::string());
    w.text("nightRegion", isOutermostRegion(s.nightRegion) ? s.nightRegion : std::string());
    w.text("nightEmployment", wordOr(s.nightEmployment, {"self_employed"}, "employee"));
    w.text("nightTransport", wordOr(s.nightTransport, {"passengers"}, "goods"));
    w.number("nightBlockStart", s.nightBlockStart);
    w.number("nightBlockMinutes", s.nightBlockMinutes);
    w.number("nightAgreedStart", s.nightAgreedStart);
    w.number("nightAgreedMinutes", s.nightAgreedMinutes);
    w.number("nightAgreedTrigger", s.nightAgreedTrigger);
    w.number("nightAgreedLimit", s.nightAgreedLimit);
    w.raw("nightListedCards", jsonStringArray(s.nightListedCards));
    w.raw("nightDrivers", nightDriversJson(s.nightDrivers));
    w.text("dismissedUpdateVersion", s.dismissedUpdateVersion);
    w.text("usageStats", wordOr(s.usageStats, {"yes", "no"}, ""));
    w.text("updateFirstSeenVersion", s.updateFirstSeenVersion);
    w.number("updateFirstSeenUnix", s.updateFirstSeenUnix);
    w.number("updateSeenCount", s.updateSeenCount);
    // Until the clock is configured both members are left out entirely, not sent as null, so a
    // reader must accept their absence.
    if (tz::clockConfigured()) {
        w.raw("clock", tz::clockJson(tz::currentClock()));
        w.raw("computerZone", computerZoneJson());
    }
    w.close();
    return out;
}

// The text is taken by value and moved on, so a caller that moves its JSON in avoids a copy of the
// whole object.
std::string cardRootStatusJson(std::string json, std::string_view status, const std::string& reason) {
    return rootStatusJson(std::move(json), "cardRoot", status, reason);
}

std::string vuRootStatusJson(std::string json, std::string_view status, const std::string& reason) {
    return rootStatusJson(std::move(json), "vuRoot", status, reason);
}

}  // namespace ddd::app
