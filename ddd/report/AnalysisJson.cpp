/*
 * Writes a report model as one JSON document. writeModelJson sets down the members in a fixed
 * order and hands each section to a helper, all of them appending to the same JsonWriter, so the
 * order of the calls is the order of the text. A member is a key followed by one value, and an
 * array element starts with beforeValue. Times are turned into texts of the display clock on the
 * way. The vehicle sections also pick uses by month and find the shifts that were already running
 * when a use began.
 */
#include "ddd/report/AnalysisJson.h"

#include <algorithm>
#include <set>

#include "ddd/common/Version.h"
#include "ddd/report/BuildOptions.h"
#include "ddd/report/CommonCounting.h"
#include "ddd/report/EvidenceJson.h"
#include "ddd/report/FinesJson.h"
#include "ddd/report/JsonString.h"
#include "ddd/report/Minutes.h"
#include "ddd/report/MonthSlices.h"
#include "ddd/report/NightWorkJson.h"
#include "ddd/report/PeriodTexts.h"
#include "ddd/report/PeriodViews.h"
#include "ddd/report/RuleTitles.h"
#include "ddd/report/TachoTerms.h"
#include "ddd/report/TimeText.h"
#include "ddd/report/VehicleUses.h"
#include "ddd/tacho/CardEvents.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

constexpr const char* kProgramVersion = "0.2.4";
constexpr const char* kRulesVersion = "2026.12";

// 0 and 4294967295, the largest unsigned 32-bit value, stand for "no time"; callers print a dash
// for them. Other values pass, negative ones too.
bool validCardTime(std::int64_t t) { return t != 0 && t != 4294967295; }

// The value is appended straight to the output, behind the writer's back, so key() has to come
// first. The same holds for flag.
void text(JsonWriter& w, std::string_view name, std::string_view value) {
    w.key(name);
    appendJsonString(w.output(), value);
}

void flag(JsonWriter& w, std::string_view name, bool value) {
    w.key(name);
    w.output() += value ? "true" : "false";
}

// The date and clock texts of an instant in the display clock.
struct InstantTexts {
    // False until the first readInstant. `at` alone could not tell, since 0 is also an instant
    // that may be asked for.
    bool read = false;
    std::int64_t at = 0;
    CivilTime civil;
    std::string date;
    std::string time;
};

// Makes `texts` those of t, reading t in the display clock once for both texts and formatting
// only the texts that changed: long lists of spans and shifts repeat dates and instants.
void readInstant(InstantTexts& texts, std::int64_t t) {
    if (texts.read && texts.at == t) return;
    const CivilTime c = toDisplayTime(t);
    // Compares with the civil time of the previous call, so `civil` must be replaced only after
    // both texts are settled. Going from 08:00 to 08:00 on the next day formats the date anew and
    // keeps the clock text; going from 08:00 to 09:30 on one day does the reverse.
    const bool sameDay = texts.read && c.year == texts.civil.year && c.month == texts.civil.month &&
                         c.day == texts.civil.day;
    if (!sameDay) texts.date = formatDayMonthYear(c);
    if (!texts.read || c.minuteOfDay != texts.civil.minuteOfDay) texts.time = formatClockTime(c);
    texts.read = true;
    texts.at = t;
    texts.civil = c;
}

// Goes through all spans instead of trusting their order. Both ends are span starts, so a last
// span that runs past midnight does not push the period into the next day. One date is given when
// both ends fall on the same one.
std::string periodText(const ReportModel& model) {
    if (model.activities.empty()) return "–";
    std::int64_t first = model.activities.front().start;
    std::int64_t last = first;
    for (const ActivitySpan& s : model.activities) {
        first = std::min(first, s.start);
        last = std::max(last, s.start);
    }
    const std::string from = formatDate(first);
    const std::string to = formatDate(last);
    return from == to ? from : from + " – " + to;
}

void writeScanFacts(JsonWriter& w, const ReportModel& m) {
    // A model that did not come from a scan gets none of these members. A folder name alone is
    // enough to have the facts written, while facts without a folder name leave out only
    // "scanFolder".
    if (!m.hasScanFacts && m.scanFolder.empty()) return;
    if (!m.scanFolder.empty()) text(w, "scanFolder", m.scanFolder);
    flag(w, "groupResolved", m.groupResolved);
    w.field("scanFoldersUnreadable", m.scanFoldersUnreadable);
    w.field("scanFilesUnreadable", m.scanFilesUnreadable);
    w.field("scanFilesNotDownloaded", m.scanFilesNotDownloaded);
    flag(w, "scanWholeDisk", m.scanWholeDisk);
    flag(w, "scanCancelled", m.scanCancelled);
    flag(w, "scanCutShort", m.scanCutShort);
    text(w, "scanCutShortAt", m.scanCutShortAt);
}

void writeClock(JsonWriter& w, const tz::ClockSetting& clock) {
    w.key("clock");
    w.beginObject();
    w.field("standardHours", clock.zone.standardHours);
    flag(w, "summerTime", clock.zone.summerTime);
    flag(w, "utc", clock.utc);
    text(w, "country", clock.country);
    text(w, "region", tz::regionKey(clock.region));
    w.endObject();
}

void writeCounts(JsonWriter& w, const ReportModel& m) {
    const bool eu = m.ruleSet == RuleSet::eu;
    w.key("counts");
    w.beginObject();
    w.field("shifts", static_cast<std::int64_t>(m.shifts.size()));
    // Follows the rule set, while the "violations" array is filled from commonFindings under every
    // rule set. Outside the EU rules this number therefore equals "legalViolations".
    w.field("violations",
            static_cast<std::int64_t>(eu ? m.commonFindings.size() : m.legalViolations.size()));
    w.field("legalViolations", static_cast<std::int64_t>(m.legalViolations.size()));
    w.field("forecasts", static_cast<std::int64_t>(m.forecasts.size()));
    w.field("activities", static_cast<std::int64_t>(m.activities.size()));
    w.field("coverageGaps", static_cast<std::int64_t>(m.coverageGaps.size()));
    w.field("vehicles", static_cast<std::int64_t>(m.mergedCardData.vehicleUses.size()));
    w.endObject();
}

void writeShift(JsonWriter& w, const Shift& s) {
    InstantTexts begin;
    InstantTexts end;
    readInstant(begin, s.begin);
    readInstant(end, s.end);
    w.beforeValue();
    w.beginObject();
    text(w, "date", begin.date);
    text(w, "beg", begin.time);
    text(w, "end", end.time);
    writeZoneNameJson(w, "begZ", s.begin, s.end);
    // The duration comes from the two instants in seconds, whereas "durT" below adds up the
    // minutes of the five activity kinds, so the two need not agree to the minute.
    text(w, "dur", formatDuration(s.end - s.begin));
    text(w, "drive", formatDuration(s.drivingSeconds));
    text(w, "work", formatDuration(s.workSeconds));
    text(w, "standby", formatDuration(s.availabilitySeconds));
    text(w, "rest", formatMinutes(s.restAfterMinutes));
    w.key("pdf");
    w.beginObject();
    text(w, "edate", end.date);
    text(w, "veh", s.vehicles);
    w.field("stops", s.stops);
    w.field("acts", s.activityCount);
    // The sum covers driving, work, availability, rest and unknown time, and `night` must add up
    // the same five so that the pair stays comparable. A kind added to one sum belongs in the
    // other as well.
    const std::int64_t total =
        s.drivingMinutes + s.workMinutes + s.availabilityMinutes + s.restMinutes + s.unknownMinutes;
    const std::int64_t night = s.drivingNightMinutes + s.workNightMinutes +
                               s.availabilityNightMinutes + s.restNightMinutes +
                               s.unknownNightMinutes;
    w.minutePair("durT", total, night);
    w.minutePair("drv", s.drivingMinutes, s.drivingNightMinutes);
    w.minutePair("wrk", s.workMinutes, s.workNightMinutes);
    w.minutePair("sby", s.availabilityMinutes, s.availabilityNightMinutes);
    w.minutePair("pau", s.restMinutes, s.restNightMinutes);
    w.minutePair("unk", s.unknownMinutes, s.unknownNightMinutes);
    // "dw" is driving plus work and "dws" adds availability: 240 minutes of driving, 60 of work
    // and 30 of availability give 300 and 330. The night halves are summed in the same way.
    w.minutePair("dw", s.drivingMinutes + s.workMinutes,
                 s.drivingNightMinutes + s.workNightMinutes);
    w.minutePair("dws", s.drivingMinutes + s.workMinutes + s.availabilityMinutes,
                 s.drivingNightMinutes + s.workNightMinutes + s.availabilityNightMinutes);
    flag(w, "low", s.low);
    text(w, "restC", formatMinutes(s.dailyRestMinutes));
    text(w, "restS", formatMinutes(s.splitRestMinutes));
    text(w, "dist", std::to_string(s.distance));
    w.endObject();
    w.endObject();
}

void writeCommonFinding(JsonWriter& w, const CommonFinding& f) {
    w.beforeValue();
    w.beginObject();
    w.field("code", f.code);
    text(w, "rule", commonFindingTitle(f.code));
    text(w, "when", formatDateTimeDot(f.when));
    // The code decides the unit of both values: a count is printed as a plain number and the rest
    // are taken as minutes. Both go out as text, unlike the counts of legal violations, which are
    // JSON numbers.
    const bool counted = isCountFinding(f.code);
    text(w, "val", counted ? std::to_string(f.val) : formatMinutes(f.val));
    text(w, "lim", counted ? std::to_string(f.lim) : formatMinutes(f.lim));
    text(w, "dir", isMinimumFinding(f.code) ? "min" : "max");
    w.field("lvl", f.lvl);
    w.endObject();
}

void writeDeviceHints(JsonWriter& w, const ReportModel& m, const Violation& v) {
    const std::vector<DeviceHint> hints =
        collectEventsInPeriod(m.mergedCardData.events, m.mergedCardData.faults, v);
    // No hints means no key at all, not an empty array, so a reader has to expect "deviceHints" to
    // be absent.
    if (hints.empty()) return;
    w.key("deviceHints");
    w.beginArray();
    for (const DeviceHint& h : hints) {
        w.beforeValue();
        w.beginObject();
        w.field("type", h.type);
        text(w, "name", eventFaultNameDe(h.type));
        text(w, "begin", formatDateTime(h.begin));
        // An end of 0 or less gives an empty text, though the member is still there.
        text(w, "end", h.end > 0 ? formatDateTime(h.end) : std::string());
        text(w, "plate", h.plate);
        w.endObject();
    }
    w.endArray();
}

void writeLegalViolation(JsonWriter& w, const ReportModel& m, EvidenceWriter& evidence,
                         const Violation& v, const ModelJsonOptions& options) {
    w.beforeValue();
    w.beginObject();
    text(w, "code", v.rule);
    // Falls back to the instrument so that the violation still names a source when it has no
    // article.
    text(w, "article", v.article.empty() ? v.instrument : v.article);
    // The instrument is spelled out only for families outside "eu." and "ch.", and only when there
    // is one.
    const bool ownFamily = v.family.starts_with("eu.") || v.family.starts_with("ch.");
    if (!ownFamily && !v.instrument.empty()) text(w, "instrument", v.instrument);
    text(w, "severity", severityCode(v.severity));
    text(w, "severitySource", severitySourceCode(v.severitySource));
    text(w, "when", formatDateTimeDot(v.when));
    text(w, "periodBeg", v.periodBeg > 0 ? formatDateTimeDot(v.periodBeg) : std::string());
    text(w, "periodEnd", v.periodEnd > 0 ? formatDateTimeDot(v.periodEnd) : std::string());
    // The JSON type of "val" and "lim" depends on the unit: numbers for a count, duration texts
    // for everything else. Both must take the same branch to remain comparable.
    if (v.unit == ValueUnit::count) {
        w.field("val", v.valNumber);
        w.field("lim", v.limNumber);
    } else {
        text(w, "val", formatDuration(v.valNumber));
        text(w, "lim", formatDuration(v.limNumber));
    }
    text(w, "dir", v.direction == LimitDirection::min ? "min" : "max");
    // With a view set, the evidence and the device hints are both left out, whatever
    // includeDeviceHints says.
    if (!options.view) {
        evidence.write(w, v);
        if (options.includeDeviceHints) writeDeviceHints(w, m, v);
    }
    w.endObject();
}

void writeCoverageGap(JsonWriter& w, const CoverageGap& g) {
    w.beforeValue();
    w.beginObject();
    text(w, "beg", formatDateTime(g.begin));
    text(w, "end", formatDateTime(g.end));
    writeZoneNameJson(w, "begZ", g.begin, g.end);
    text(w, "dur", formatDuration(g.end - g.begin));
    text(w, "cause", coverageGapCauseLabel(g.cause));
    w.endObject();
}

void writeForecast(JsonWriter& w, const Forecast& f) {
    w.beforeValue();
    w.beginObject();
    text(w, "type", "max");
    text(w, "val", formatDuration(f.val));
    text(w, "max", formatDuration(f.max));
    text(w, "when", formatDate(f.when));
    w.endObject();
}

// Fills an object the caller has opened and will close, so that writeVehicleUses can add
// "shiftDays" behind the shared members.
void writeUseMembers(JsonWriter& w, const VehicleUse& u) {
    text(w, "plate", u.registrationNumber);
    w.field("nation", u.registrationNation);
    text(w, "first", validCardTime(u.firstUse) ? formatDate(u.firstUse) : "-");
    text(w, "last", validCardTime(u.lastUse) ? formatDate(u.lastUse) : "-");
    w.field("odoStart", u.odometerBegin);
    w.field("odoEnd", u.odometerEnd);
}

void writeVehicleUseArray(JsonWriter& w, std::string_view key,
                          const std::vector<VehicleUse>& list) {
    w.key(key);
    w.beginArray();
    for (const VehicleUse& u : list) {
        w.beforeValue();
        w.beginObject();
        writeUseMembers(w, u);
        w.endObject();
    }
    w.endArray();
}

// The month keys of the instants that picking each month's vehicle uses asks about (the shifts'
// begins, the uses' first and last times), formatted once for the document rather than once per
// month.
class KnownMonthKeys {
  public:
    explicit KnownMonthKeys(const ReportModel& m) {
        for (const Shift& s : m.shifts) times_.push_back(s.begin);
        // Has to be the same list, with the same fallback, as writeVehicleUses takes. A time
        // missing here would not give a wrong key, as `of` then formats it, but the saving would
        // be lost.
        for (const VehicleUse& u :
             m.vehicleUses.empty() ? m.mergedCardData.vehicleUses : m.vehicleUses) {
            times_.push_back(u.firstUse);
            times_.push_back(u.lastUse);
        }
        // Sorting allows the binary search in `of`, and removing duplicates means each instant is
        // formatted once. Both must be done before keys_ is filled, because a key is found by the
        // position of its time.
        std::sort(times_.begin(), times_.end());
        times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
        keys_.reserve(times_.size());
        for (std::int64_t t : times_) keys_.push_back(monthKey(t));
    }

    std::string of(std::int64_t t) const {
        const auto it = std::lower_bound(times_.begin(), times_.end(), t);
        // lower_bound gives the first time not below t, which may be a later one, so the match is
        // checked before its key is used.
        if (it == times_.end() || *it != t) return monthKey(t);
        return keys_[static_cast<std::size_t>(it - times_.begin())];
    }

  private:
    std::vector<std::int64_t> times_;  // ascending, distinct
    std::vector<std::string> keys_;    // of each time
};

// MonthSlice with the month keys read from KnownMonthKeys.
class KnownMonthSlice final : public Slice {
  public:
    KnownMonthSlice(std::string key, const KnownMonthKeys& keys)
        : key_(std::move(key)), keys_(&keys) {}
    bool contains(std::int64_t t) const override { return keys_->of(t) == key_; }
    bool overlaps(std::int64_t a, std::int64_t b) const override {
        std::string ka = keys_->of(a);
        std::string kb = keys_->of(b);
        // The keys begin with the four-digit year and then have the month, so comparing them as
        // text compares the months in time. The swap covers a use whose last time lies before its
        // first. A use from "2024-01" to "2024-03" overlaps "2024-02" although neither end falls
        // in it.
        if (kb < ka) std::swap(ka, kb);
        return ka <= key_ && key_ <= kb;
    }
    std::pair<std::int64_t, std::int64_t> bounds() const override {
        return MonthSlice(key_).bounds();
    }

  private:
    std::string key_;
    const KnownMonthKeys* keys_;
};

// One array per distinct month of the shifts' begins, ascending: the vehicles of the month's
// uses, as vehicleUsesOfPeriod gives them for the month's key.
void writeVehicleMonths(JsonWriter& w, const ReportModel& m) {
    // Declared before the loop since each month's slice points to it; building it anew per month
    // would undo the saving.
    const KnownMonthKeys known(m);
    std::set<std::string> months;
    // The months come from the shifts alone, so a month with vehicle uses but no shift begin gets
    // no array. The set removes duplicates and puts the keys in ascending order.
    for (const Shift& s : m.shifts) months.insert(known.of(s.begin));
    w.key("vehicleMonths");
    w.beginObject();
    for (const std::string& key : months) {
        // The two substr calls need a key of the form "2024-03", which becomes the member name
        // "03.2024". A key of another length is passed over.
        if (key.size() != 7) continue;
        const std::string name = key.substr(5, 2) + "." + key.substr(0, 4);
        writeVehicleUseArray(w, name,
                             vehiclesFromUses(selectVehicleUses(m, KnownMonthSlice(key, known))));
    }
    w.endObject();
}

void writeVehicleUses(JsonWriter& w, const ReportModel& m) {
    // The model's own uses come first; the merged card data stands in only when there are none.
    const std::vector<VehicleUse>& list =
        m.vehicleUses.empty() ? m.mergedCardData.vehicleUses : m.vehicleUses;
    w.key("vehicleUses");
    w.beginArray();
    for (const VehicleUse& u : list) {
        w.beforeValue();
        w.beginObject();
        writeUseMembers(w, u);
        const std::vector<std::int64_t> days = priorDayShiftStarts(m, u);
        // The member is written only when a shift that began on an earlier day reaches into the
        // use.
        if (!days.empty()) {
            w.key("shiftDays");
            w.beginArray();
            for (std::int64_t t : days) {
                w.beforeValue();
                appendJsonString(w.output(), formatDate(t));
            }
            w.endArray();
        }
        w.endObject();
    }
    w.endArray();
}

void writeCardLists(JsonWriter& w, const MergedCardData& d) {
    w.key("countries");
    w.beginArray();
    for (const CardPlaceRecord& p : d.places) {
        w.beforeValue();
        w.beginObject();
        text(w, "when", formatDateTime(p.entryTime));
        w.field("type", p.entryType);
        w.field("country", p.country);
        w.field("odometer", p.odometer);
        text(w, "card", "");
        w.endObject();
    }
    w.endArray();

    w.key("events");
    w.beginArray();
    // Events and faults go into one array, events first, and are told apart by type alone. The
    // list is not sorted by time across the two.
    for (const auto* list : {&d.events, &d.faults}) {
        for (const CardEventRecord& e : *list) {
            const bool endValid = validCardTime(e.endTime);
            w.beforeValue();
            w.beginObject();
            w.field("type", e.eventType);
            text(w, "typeName", eventFaultNameDe(e.eventType));
            text(w, "purpose", "");
            text(w, "start", formatDateTime(e.beginTime));
            text(w, "end", endValid ? formatDateTime(e.endTime) : "-");
            // Without a valid end, 0 is passed in its place, so that 4294967295 is never handed on
            // as an instant.
            writeZoneNameJson(w, "startZ", e.beginTime, endValid ? e.endTime : 0);
            text(w, "plate", e.vehicle.number);
            text(w, "codriver", "");
            w.endObject();
        }
    }
    w.endArray();

    w.key("controls");
    w.beginArray();
    for (const CardControlActivity& c : d.controls) {
        w.beforeValue();
        w.beginObject();
        text(w, "when", formatDateTime(c.controlTime));
        w.field("type", c.controlType);
        text(w, "card", cardNumberText(c.controlCard.number));
        text(w, "plate", c.controlVehicle.number);
        text(w, "begin",
             validCardTime(c.downloadPeriodBegin) ? formatDateTime(c.downloadPeriodBegin) : "- -");
        text(w, "end",
             validCardTime(c.downloadPeriodEnd) ? formatDateTime(c.downloadPeriodEnd) : "- -");
        w.endObject();
    }
    w.endArray();

    w.key("specials");
    w.beginArray();
    for (const CardSpecificCondition& c : d.specificConditions) {
        w.beforeValue();
        w.beginObject();
        text(w, "when", formatDateTime(c.entryTime));
        w.field("type", c.conditionType);
        w.endObject();
    }
    w.endArray();
}

void writeActivities(JsonWriter& w, const std::vector<ActivitySpan>& spans) {
    w.key("activities");
    w.beginArray();
    InstantTexts begin;
    InstantTexts end;
    for (const ActivitySpan& s : spans) {
        // Takes over the texts already made for the previous end. For 08:00–10:00 followed by
        // 10:00–10:45, only 10:45 is read anew, and the date text is kept if the day is the same.
        // The copy must come before `end` is overwritten below.
        if (end.read && end.at == s.start) {
            begin = end;  // most spans begin where the one before ended
        } else {
            readInstant(begin, s.start);
        }
        readInstant(end, s.end);
        w.beforeValue();
        w.beginObject();
        text(w, "date", begin.date);
        text(w, "beg", begin.time);
        text(w, "end", end.time);
        writeZoneNameJson(w, "begZ", s.start, s.end);
        text(w, "dur", formatDuration(s.end - s.start));
        // An unknown activity goes out as 4; the others keep their own number.
        w.field("type", s.activity == kActivityUnknown ? 4 : s.activity);
        flag(w, "card", s.cardAbsent == 0);
        w.endObject();
    }
    w.endArray();
}

// `each` has to call beforeValue itself, as the write functions for single items do. An empty list
// still gives the key with an empty array.
template <typename T, typename F>
void writeArray(JsonWriter& w, std::string_view key, const std::vector<T>& list, F each) {
    w.key(key);
    w.beginArray();
    for (const T& item : list) each(item);
    w.endArray();
}

}  // namespace

std::string writeModelJson(const ReportModel& m, const ModelJsonOptions& options) {
    JsonWriter w(options.pretty);
    w.beginObject();
    flag(w, "ok", m.ok);
    // A failed model has only "ok" and "error", so a reader must look at "ok" before any other
    // member.
    if (!m.ok) {
        text(w, "error", m.error);
        w.endObject();
        // The writer ends with this function, so its text is moved out rather than copied.
        return std::move(w.output());
    }
    text(w, "programVersion", kProgramVersion);
    text(w, "rulesVersion", kRulesVersion);
    text(w, "driver", m.driver);
    text(w, "card", m.card);
    w.field("nation", m.nation);
    // A period text from the caller takes precedence over the one worked out from the activities.
    text(w, "period", options.periodText.empty() ? periodText(m) : options.periodText);
    w.field("filesMerged", m.filesMerged);
    writeScanFacts(w, m);
    text(w, "ruleSet", ruleSetKey(static_cast<std::int32_t>(m.ruleSet)));
    text(w, "ruleSetLabel", ruleSetLabel(m.ruleSet));
    text(w, "ruleSetScope", ruleSetScope(m.ruleSet));
    flag(w, "referenceView", m.ruleSet == RuleSet::eu);
    const auto [nightStart, nightEnd] = nightWindow();
    w.key("nightWindow");
    w.beginObject();
    w.field("start", nightStart);
    w.field("end", nightEnd);
    w.endObject();
    if (options.clock) writeClock(w, *options.clock);
    writeCounts(w, m);
    writeArray(w, "shifts", m.shifts, [&](const Shift& s) { writeShift(w, s); });
    writeArray(w, "violations", m.commonFindings,
               [&](const CommonFinding& f) { writeCommonFinding(w, f); });
    // One writer serves the whole array and is passed on by reference, so it is made before the
    // loop over the violations starts.
    EvidenceWriter evidence(m.violationDetails, m.averagingWindows);
    writeArray(w, "legalViolations", m.legalViolations,
               [&](const Violation& v) { writeLegalViolation(w, m, evidence, v, options); });
    writeArray(w, "coverageGaps", m.coverageGaps,
               [&](const CoverageGap& g) { writeCoverageGap(w, g); });
    writeArray(w, "forecasts", m.forecasts, [&](const Forecast& f) { writeForecast(w, f); });
    writeVehicleUseArray(w, "vehicles", m.mergedCardData.vehicleUses);
    if (options.includeVehicleUses) {
        writeVehicleMonths(w, m);
        writeVehicleUses(w, m);
    }
    writeCardLists(w, m.mergedCardData);
    if (options.includeActivities) writeActivities(w, m.activities);
    writeFinesJson(w, m, options);
    writeNightWorkJson(w, m, options.view.has_value());
    w.endObject();
    return std::move(w.output());
}

// A key that normalises to nothing selects the whole period, with the same fallback to the merged
// card data as elsewhere. Otherwise the uses are picked through a plain MonthSlice, which suits a
// single month; writeVehicleMonths has the variant for many.
std::vector<VehicleUse> vehicleUsesOfPeriod(const ReportModel& model, std::string_view key) {
    const std::string normal = normalisePeriodKey(key);
    if (normal.empty()) {
        return model.vehicleUses.empty() ? model.mergedCardData.vehicleUses : model.vehicleUses;
    }
    return selectVehicleUses(model, MonthSlice(normal));
}

std::vector<std::int64_t> priorDayShiftStarts(const ReportModel& model, const VehicleUse& use) {
    std::vector<std::int64_t> starts;
    if (!validCardTime(use.firstUse) || !validCardTime(use.lastUse)) return starts;
    // Midnight of the day of first use is taken in the display clock, so which shifts count as
    // begun on an earlier day depends on the clock setting.
    const CivilTime day = toDisplayTime(use.firstUse);
    const std::int64_t dayStart =
        fromDisplayTime(day.year, day.month, static_cast<std::int32_t>(day.day), 0, 0);
    for (const Shift& s : model.shifts) {
        // The shift must have begun before that midnight, still be running at the first use and
        // have begun before the last use. For a use from 05:00 to 14:00, a shift from 20:00 the
        // evening before to 08:00 counts; one begun at 03:00 the same day does not.
        if (s.begin < dayStart && s.end > use.firstUse && s.begin < use.lastUse)
            starts.push_back(s.begin);
    }
    return starts;
}

void writeFinesJson(JsonWriter& w, const ReportModel& model, const ModelJsonOptions& options) {
    writeFinesJson(w, model.legalViolations, static_cast<std::int32_t>(model.ruleSet), options);
}

void writeNightWorkJson(JsonWriter& w, const ReportModel& m, bool view) {
    // Without national night rules the whole "night" member is missing, even if years or
    // uncheckable periods are present.
    if (m.nationalNightRules.empty()) return;
    w.key("night");
    w.beginObject();
    text(w, "country", m.nightCountry);
    text(w, "region", m.nightRegion);
    text(w, "employment", m.nightEmployment == 1 ? "self_employed" : "employee");
    text(w, "transport", m.nightTransport == 1 ? "passengers" : "goods");
    flag(w, "driverListed", m.driverListed);
    // This flag and the next are written only when true, so their absence means false.
    if (m.employmentOfDriver) flag(w, "employmentOfDriver", true);
    if (m.transportOfDriver) flag(w, "transportOfDriver", true);
    if (m.nightBlockStart) {
        text(w, "blockStart", formatMinuteOfDay(*m.nightBlockStart));
        // The end is start plus length and is not reduced to one day here: 1320 (22:00) plus 480
        // minutes gives 1800, above the 1440 of a day, and goes to formatMinuteOfDay like that.
        text(w, "blockEnd",
             formatMinuteOfDay(*m.nightBlockStart +
                               static_cast<std::uint32_t>(m.nightBlockMinutes)));
    }
    w.key("rules");
    w.beginArray();
    for (const NightRuleSelection& rule : m.nationalNightRules) {
        w.beforeValue();
        writeNightRuleJson(w, rule, view);
    }
    w.endArray();
    if (!m.germanNightYears.empty()) {
        w.key("germanYears");
        w.beginArray();
        for (const auto& y : m.germanNightYears) {
            w.beforeValue();
            w.beginObject();
            w.field("year", y.year);
            w.field("nights", y.nights);
            text(w, "workerFrom", y.workerFrom != 0 ? formatDateTimeDot(y.workerFrom) : "");
            // The raw instant is added only for a view and only when there is one; a negative
            // value is raised to 0. The text member is there in either case, empty when workerFrom
            // is 0.
            if (view && y.workerFrom != 0)
                w.field("workerFromUtc", std::max<std::int64_t>(0, y.workerFrom));
            w.endObject();
        }
        w.endArray();
    }
    // Unlike "germanYears", this array is written even when it is empty.
    w.key("notCheckable");
    w.beginArray();
    for (const auto& n : m.nightNotCheckable) {
        w.beforeValue();
        w.beginObject();
        text(w, "ruleId", n.ruleId);
        text(w, "beg", formatDateTimeDot(n.beg));
        text(w, "end", formatDateTimeDot(n.end));
        if (view) {
            w.field("begUtc", std::max<std::int64_t>(0, n.beg));
            w.field("endUtc", std::max<std::int64_t>(0, n.end));
        }
        text(w, "val", formatDuration(n.val));
        text(w, "reason", n.reason);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace ddd::report
