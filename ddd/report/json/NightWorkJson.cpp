/*
 * Writes one resolved night-work rule as a JSON object through the caller's JsonWriter. Helpers
 * shape the single values: a minute as clock text, a measure constant as a word, a period bound as
 * a date. The members follow in a fixed order, and url, note, small night, the German status
 * values and the agreed list appear just when they apply. Without a usable national rule the
 * identity members name the directive instead.
 */
#include "ddd/report/json/NightWorkJson.h"

#include <algorithm>
#include <cstdio>

#include "ddd/common/JsonString.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/text/TimeText.h"

namespace ddd::report {

namespace {

// "%02u:%02u" of a minute of the day on a 24-hour dial.
std::string dial(std::int32_t minutes) {
    // The hour wraps at 24: 1440 gives "00:00" and 1500 gives "01:00". The minute has to be 0 or
    // more, since a negative one becomes a huge unsigned number.
    const auto m = static_cast<std::uint32_t>(minutes);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02u:%02u", (m / 60) % 24, m % 60);
    return buffer;
}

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

// An open bound is a marker, not a time, so it gives an empty text. Other times are dated in the
// rule's own zone.
std::string boundDate(std::int64_t t, const tz::Zone& zone) {
    return t == kOpenStart || t == kOpenEnd ? std::string() : formatDateInZone(t, zone);
}

}  // namespace

void writeNightRuleJson(JsonWriter& w, const NightRuleSelection& rule, bool view) {
    const NightRuleParameters& p = rule.parameters;
    // A set pointer is not enough: with frameListedDriver the directive's texts are written even
    // if a rule is attached. Each read of rule.rule below is covered by this flag or by its own
    // null test.
    const bool usable = rule.rule != nullptr && rule.basis != NightRuleBasis::frameListedDriver;
    w.beginObject();
    w.text("from", boundDate(rule.from, p.zone));
    w.text("to", boundDate(rule.to, p.zone));
    if (view) {
        // An open bound gets no UTC member at all, and a time before 1970 is raised to 0.
        if (rule.from != kOpenStart) w.field("fromUtc", std::max<std::int64_t>(0, rule.from));
        if (rule.to != kOpenEnd) w.field("toUtc", std::max<std::int64_t>(0, rule.to));
    }
    w.text("basis", nightRuleBasisWord(rule.basis));
    w.text("ruleId", usable ? rule.rule->ruleId : "eu.2002_15.night_work");
    w.text("instrument", usable ? rule.rule->instrument : "Directive 2002/15/EC");
    w.text("article", usable ? rule.rule->article : "Art. 7");
    // What the page shows: a national rule in its own words, the directive as a German sentence
    // the page translates.
    w.text("label", usable ? std::string(rule.rule->instrument) + " " + rule.rule->article : std::string(sentence::kNightDirective));
    if (usable) w.text("url", rule.rule->url);
    // Equal ends mean that there is no window; without this test 0 and 0 would be passed on as
    // "00:00" to "00:00".
    const bool empty = p.windowStart == p.windowEnd;
    w.text("windowStart", empty ? std::string() : dial(p.windowStart));
    w.text("windowEnd", empty ? std::string() : dial(p.windowEnd));
    w.field("zoneStandardHours", p.zone.standardHours);
    w.flag("zoneSummerTime", p.zone.summerTime);
    w.text("limit", formatDuration(p.limit));
    // These durations come from the national rule itself, not from the resolved parameters p.
    if (rule.basis == NightRuleBasis::germanNightWorker && rule.rule != nullptr) {
        w.text("nightWorkOver", formatDuration(rule.rule->trigger));
        w.text("average", formatDuration(rule.rule->average));
        w.field("statusNights", rule.rule->statusNights);
    } else {
        // The sign of the trigger carries three cases: above 0 a duration, 0 none, below 0 every
        // period counts, which the flag states.
        w.text("trigger", p.trigger > 0 ? formatDuration(p.trigger) : std::string());
        w.flag("everyPeriod", p.trigger < 0);
    }
    w.text("measure", measureWord(p.measure));
    if (p.smallNight > 0) {
        w.text("smallNight", formatDuration(p.smallNight));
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
            // appendJsonString() writes straight to the output, past the writer, so each element
            // has to be announced first. An agreed window and limit give "window", "limit".
            w.beforeValue();
            appendJsonString(w.output(), word);
        }
        w.endArray();
    }
    if (usable && rule.rule->note[0] != '\0') w.text("note", rule.rule->note);
    w.endObject();
}

}  // namespace ddd::report
