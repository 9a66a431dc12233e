/*
 * Writes the evidence object of one finding: rule texts and excess first, then the times and rests
 * of its detail, then the averaging window for the 48-hour rule. The one-off function and the
 * EvidenceWriter class both end in writeEvidence; they differ in how the detail is looked up and
 * how long the EvidenceTexts cache lives. That cache is handed down through the helpers, which
 * fill it on first use. Members appear in the order of the calls, so moving a call changes the
 * document.
 */
#include "ddd/report/json/EvidenceJson.h"

#include "ddd/common/JsonString.h"
#include "ddd/report/rules/EuRest.h"
#include "ddd/report/text/ClockText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/text/ZoneNames.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {

namespace {

// Compared as a whole string in writeEvidence, unlike the daily-rest test there, which looks for a
// part of the rule name.
constexpr std::string_view kAverageRule = "eu.2002_15.weekly_working_time.over_48h_average";

// try_emplace adds an empty text only for a new instant, so the formatter runs once per key. The
// returned reference stays valid as the cache grows, because an unordered_map does not move its
// elements when it rehashes.
const std::string& dateTimeText(EvidenceTexts& texts, std::int64_t t) {
    const auto [it, added] = texts.dateTimes.try_emplace(t);
    if (added) it->second = formatDateTimeDot(t);
    return it->second;
}

// The cache key is the number of seconds alone, so equal lengths share one text whichever member
// they are written under.
void duration(JsonWriter& w, EvidenceTexts& texts, std::string_view name, std::int64_t seconds) {
    const auto [it, added] = texts.durations.try_emplace(seconds);
    if (added) it->second = formatDuration(seconds);
    w.text(name, it->second);
}

// nearSummerTimeSwitch, made once per range of a document when there are texts to keep it in.
bool nearSwitch(EvidenceTexts* texts, tz::Zone zone, std::int64_t begin, std::int64_t end) {
    if (texts == nullptr) return nearSummerTimeSwitch(zone, begin, end);
    // The zone belongs in the key because writeZoneName reads the current clock on each call, and
    // an answer for one zone need not hold for another.
    const auto [it, added] =
        texts->nearSwitch.try_emplace({zone.standardHours, zone.summerTime, begin, end});
    if (added) it->second = nearSummerTimeSwitch(zone, begin, end);
    return it->second;
}

void writeZoneName(JsonWriter& w, EvidenceTexts* texts, std::string_view name, std::int64_t begin,
                   std::int64_t end) {
    if (!tz::clockConfigured() || begin <= 0) return;
    const tz::Zone zone = tz::currentClock().zone;
    // An end at or before the begin is passed as 0, and the same comparison below then leaves out
    // "endZ".
    if (!nearSwitch(texts, zone, begin, begin < end ? end : 0)) return;
    const LanguageScope german("de");
    w.text(name, zoneAbbreviation(zone, begin));
    if (begin < end) w.text("endZ", zoneAbbreviation(zone, end));
}

// How far the value lies on the wrong side of its limit. For a minimum the shortfall counts: limit
// 39600 and value 36000 give 3600. Otherwise it is value minus limit, and a negative result
// becomes 0.
std::int64_t excessOf(const Violation& v) {
    const std::int64_t excess =
        v.direction == LimitDirection::min ? v.limNumber - v.valNumber : v.valNumber - v.limNumber;
    return excess < 0 ? 0 : excess;
}

void writeAllowance(JsonWriter& w, EvidenceTexts& texts, const AllowanceEvidence& a) {
    w.key("allowance");
    w.beginObject();
    const bool extension = a.kind == AllowanceKind::extension;
    w.text("kind", extension ? "extension" : "reducedRest");
    w.field("allowed", a.allowed);
    w.field("count", static_cast<std::int64_t>(a.used.size()));
    // Written for reduced rests only, with an empty text when no start is known, so a reader finds
    // the member either way. It bypasses the cache, as it appears once per allowance.
    if (!extension) w.text("since", a.since > 0 ? formatDateTimeDot(a.since) : "");
    w.key("used");
    w.beginArray();
    for (const auto& [beg, end] : a.used) {
        w.beforeValue();
        w.beginObject();
        w.text("beg", dateTimeText(texts, beg));
        w.text("end", dateTimeText(texts, end));
        writeZoneName(w, &texts, "begZ", beg, end);
        duration(w, texts, "dur", end - beg);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// Opens its object without a separator step, so the caller must have just called key() or
// beforeValue().
void writeSpan(JsonWriter& w, EvidenceTexts& texts, const RestEvidence& rest) {
    w.beginObject();
    w.text("beg", dateTimeText(texts, rest.beg));
    w.text("end", dateTimeText(texts, rest.end));
    writeZoneName(w, &texts, "begZ", rest.beg, rest.end);
    duration(w, texts, "dur", rest.end - rest.beg);
    // Taken from the rest's own field and not computed from beg and end, so it can differ from
    // "dur".
    duration(w, texts, "whole", rest.whole);
    w.text("kind", rest.kind);
    w.flag("inferred", rest.inferred);
    w.flag("assumed", rest.assumed);
    w.endObject();
}

// Adds its members directly to the open evidence object. The rests before and after are left out
// when absent, while "rests" is always written, as an empty array if there are none.
void writeDetail(JsonWriter& w, EvidenceTexts& texts, const ViolationDetail& d) {
    w.key("time");
    w.beginObject();
    duration(w, texts, "drive", d.drive);
    duration(w, texts, "work", d.work);
    duration(w, texts, "avail", d.avail);
    duration(w, texts, "rest", d.rest);
    duration(w, texts, "unknown", d.unknown);
    duration(w, texts, "noData", d.noData);
    w.endObject();
    if (d.restBefore) {
        w.key("restBefore");
        writeSpan(w, texts, *d.restBefore);
    }
    if (d.restAfter) {
        w.key("restAfter");
        writeSpan(w, texts, *d.restAfter);
    }
    w.key("rests");
    w.beginArray();
    for (const RestEvidence& rest : d.rests) {
        w.beforeValue();
        writeSpan(w, texts, rest);
    }
    w.endArray();
    w.field("restsNotListed", d.restsNotListed);
    if (d.allowance) writeAllowance(w, texts, *d.allowance);
}

void writeAverage(JsonWriter& w, EvidenceTexts& texts, const AverageWindow& window) {
    w.key("average");
    w.beginObject();
    w.text("from", formatDate(window.windowStart));
    // The first day counts as day one, so the last lies days - 1 further on: 119 days add 118 *
    // 86400 = 10195200 seconds. The cast makes the product 64 bits wide.
    const std::int64_t lastDay =
        window.windowStart + (static_cast<std::int64_t>(window.days) - 1) * 86400;
    w.text("to", formatDate(lastDay));
    w.field("days", window.days);
    duration(w, texts, "worked", window.work);
    duration(w, texts, "driving", window.driving);
    // Whole-second division, whose result is the limit for the entire window. An allowance of
    // 1209600 gives 172800; with 180000 seconds worked, "over" is then 7200, and it is 0 when the
    // work stays within the limit.
    const std::int64_t allowed = window.allowance / 7;
    duration(w, texts, "allowed", allowed);
    duration(w, texts, "over", window.work > allowed ? window.work - allowed : 0);
    w.endObject();
}

void writeEvidence(JsonWriter& w, EvidenceTexts& texts, const ViolationDetail* detail,
                   const std::vector<AverageWindow>& windows, const Violation& violation) {
    w.key("evidence");
    w.beginObject();
    w.text("rule", violation.family);
    w.text("instrument", violation.instrument);
    w.text("article", violation.article);
    const std::int64_t beyond = excessOf(violation);
    // A finding counted in units shows the bare number; for other units the excess is treated as
    // seconds and formatted as a duration.
    w.text("beyond",
           violation.unit == ValueUnit::count ? std::to_string(beyond) : formatDuration(beyond));
    if (violation.rule.find("daily_rest") != std::string::npos) {
        // The window the rest was judged in: 24 hours, or 30 for a duty in multi-manning.
        const bool team = isMultiManningRestFinding(violation);
        w.field("windowHours", team ? 30 : 24);
        w.flag("multiManning", team);
    }
    // Without a detail the object still carries the rule texts, the excess and any average.
    if (detail != nullptr) writeDetail(w, texts, *detail);
    if (violation.rule == kAverageRule) {
        for (const AverageWindow& window : windows) {
            // A window belongs to the finding when its week equals the start of the finding's
            // period. The first match is written, and with no match "average" is left out.
            if (window.week == violation.periodBeg) {
                writeAverage(w, texts, window);
                break;
            }
        }
    }
    w.endObject();
}

}  // namespace

void writeEvidenceJson(JsonWriter& w, const std::vector<ViolationDetail>& details,
                       const std::vector<AverageWindow>& windows, const Violation& violation) {
    // The cache lives for this call only, so it helps just with texts repeated within the one
    // finding. EvidenceWriter keeps its cache across findings.
    EvidenceTexts texts;
    writeEvidence(w, texts, findViolationDetail(details, violation), windows, violation);
}

EvidenceWriter::EvidenceWriter(const std::vector<ViolationDetail>& details,
                               const std::vector<AverageWindow>& windows)
    : details_(details), windows_(&windows) {}

// The cache and the detail index are members, so texts formatted for earlier findings are reused
// here.
void EvidenceWriter::write(JsonWriter& w, const Violation& violation) {
    writeEvidence(w, texts_, details_.find(violation), *windows_, violation);
}

void writeSpanJson(JsonWriter& w, const RestEvidence& rest) {
    EvidenceTexts texts;
    writeSpan(w, texts, rest);
}

// Passes no cache, so the summer-time check is computed anew on each call.
void writeZoneNameJson(JsonWriter& w, std::string_view name, std::int64_t begin, std::int64_t end) {
    writeZoneName(w, nullptr, name, begin, end);
}

}  // namespace ddd::report
