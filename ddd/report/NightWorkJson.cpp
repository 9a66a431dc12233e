/*
 * Writes one selected night work rule as a JSON object: its validity dates, its legal source, the
 * night window, the limit and how the work is measured. The values in force come from the
 * selection's parameters, while the identification and the night worker figures come from the rule
 * record it points to. That pointer may be null, so a fallback source is written in its place.
 * Several members appear under conditions, so a reader of the JSON must not expect a fixed set.
 */
#include "ddd/report/NightWorkJson.h"

#include <algorithm>
#include <cstdio>

#include "ddd/report/JsonString.h"
#include "ddd/report/TimeText.h"

namespace ddd::report {

namespace {

void text(JsonWriter& w, std::string_view name, std::string_view value) {
    w.key(name);
    appendJsonString(w.output(), value);
}

void flag(JsonWriter& w, std::string_view name, bool value) {
    w.key(name);
    w.output() += value ? "true" : "false";
}

// "%02u:%02u" of a minute of the day on a 24-hour dial.
std::string dial(std::int32_t minutes) {
    const auto m = static_cast<std::uint32_t>(minutes);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u", (m / 60) % 24, m % 60);
    return buffer;
}

// An unlisted measure yields an empty word, so the member is still written.
const char* measureWord(std::int32_t measure) {
    switch (measure) {
        case nightrow::betweenRests:
            return "between_rests";
        case nightrow::fromRest24h:
            return "24h_from_rest";
        case nightrow::any24h:
            return "any_24h";
        default:
            return "";
    }
}

// An open start or end has no date and becomes an empty string instead of a formatted sentinel.
std::string boundDate(std::int64_t t, const tz::Zone& zone) {
    return t == kOpenStart || t == kOpenEnd ? std::string() : formatDateInZone(t, zone);
}

}  // namespace

void writeNightRuleJson(JsonWriter& w, const NightRuleSelection& rule, bool view) {
    const NightRuleParameters& p = rule.parameters;
    // A rule chosen on the frameListedDriver basis is cited as the directive even when a rule
    // record is present, and then its url and note are left out too.
    const bool usable = rule.rule != nullptr && rule.basis != NightRuleBasis::frameListedDriver;
    w.beginObject();
    text(w, "from", boundDate(rule.from, p.zone));
    text(w, "to", boundDate(rule.to, p.zone));
    // The view form adds the raw bounds in seconds. Open bounds are omitted, and negative ones are
    // raised to 0.
    if (view) {
        if (rule.from != kOpenStart) w.field("fromUtc", std::max<std::int64_t>(0, rule.from));
        if (rule.to != kOpenEnd) w.field("toUtc", std::max<std::int64_t>(0, rule.to));
    }
    text(w, "basis", nightRuleBasisWord(rule.basis));
    text(w, "ruleId", usable ? rule.rule->ruleId : "eu.2002_15.night_work");
    text(w, "instrument", usable ? rule.rule->instrument : "Directive 2002/15/EC");
    text(w, "article", usable ? rule.rule->article : "Art. 7");
    if (usable) text(w, "url", rule.rule->url);
    // Equal start and end mean that there is no window, so both texts stay empty instead of
    // showing the same time twice.
    const bool empty = p.windowStart == p.windowEnd;
    text(w, "windowStart", empty ? std::string() : dial(p.windowStart));
    text(w, "windowEnd", empty ? std::string() : dial(p.windowEnd));
    w.field("zoneStandardHours", p.zone.standardHours);
    flag(w, "zoneSummerTime", p.zone.summerTime);
    text(w, "limit", formatDuration(p.limit));
    if (rule.basis == NightRuleBasis::germanNightWorker && rule.rule != nullptr) {
        text(w, "nightWorkOver", formatDuration(rule.rule->trigger));
        text(w, "average", formatDuration(rule.rule->average));
        w.field("statusNights", rule.rule->statusNights);
    } else {
        text(w, "trigger", p.trigger > 0 ? formatDuration(p.trigger) : std::string());
        // A negative trigger sets this flag. A trigger of 0 gives an empty text and false, so the
        // two cases stay distinguishable.
        flag(w, "everyPeriod", p.trigger < 0);
    }
    text(w, "measure", measureWord(p.measure));
    if (p.smallNight > 0) {
        text(w, "smallNight", formatDuration(p.smallNight));
        w.field("smallNightPerWeek", p.smallNightPerWeek);
    }
    if (rule.agreedWindowApplied || rule.agreedTriggerApplied || rule.agreedLimitApplied) {
        w.key("agreed");
        w.beginArray();
        const std::pair<bool, const char*> agreed[] = {{rule.agreedWindowApplied, "window"},
                                                       {rule.agreedTriggerApplied, "trigger"},
                                                       {rule.agreedLimitApplied, "limit"}};
        for (const auto& [set, word] : agreed) {
            if (!set) continue;
            // The string goes straight into the output, past the writer, so the writer has to be
            // told of the array element first.
            w.beforeValue();
            appendJsonString(w.output(), word);
        }
        w.endArray();
    }
    if (usable && rule.rule->note[0] != '\0') text(w, "note", rule.rule->note);
    w.endObject();
}

}  // namespace ddd::report
