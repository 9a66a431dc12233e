/*
 * Turns a finished ReportModel into one JSON document for display, with most instants and
 * durations already formatted as text. writeModelJson opens the root object and calls the section
 * writers in a fixed order; they all append to the same JsonWriter, so each must close what it
 * opens and call beforeValue ahead of an array element. A model that is not ok yields a short
 * document with the error instead. The vehicle sections pick the uses of each month through a
 * Slice, with the month keys worked out once beforehand. The model itself is never changed.
 */
#include "ddd/report/json/AnalysisJson.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "ddd/common/Version.h"
#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/CommonCounting.h"
#include "ddd/report/json/EvidenceJson.h"
#include "ddd/report/json/FinesJson.h"
#include "ddd/common/JsonString.h"
#include "ddd/report/text/Minutes.h"
#include "ddd/report/model/MonthSlices.h"
#include "ddd/report/json/NightWorkJson.h"
#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/text/RuleTitles.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/tacho/CardEvents.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/Odometer.h"
#include "ddd/tacho/Verdict.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {

namespace {

constexpr const char* kProgramVersion = "0.2.4";
constexpr const char* kRulesVersion = "2026.12";

// Card times of 0 and of the largest 32-bit value count as not set. Callers write a placeholder
// for them instead of formatting a date.
bool validCardTime(std::int64_t t) { return t != 0 && t != 4294967295; }

// The date and clock texts of an instant in the display clock.
struct InstantTexts {
    // While this is false the other members hold nothing usable, and readInstant formats both
    // texts.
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
    // A date text is kept only if year, month and day all match the instant held so far. The civil
    // time compared is in the display clock, so the day changes at local midnight.
    const bool sameDay = texts.read && c.year == texts.civil.year && c.month == texts.civil.month &&
                         c.day == texts.civil.day;
    if (!sameDay) texts.date = formatDayMonthYear(c);
    // The clock text is taken to depend on the minute of the day alone: going from 08:30:10 to
    // 08:30:50, or to 08:30 on another day, keeps the text.
    if (!texts.read || c.minuteOfDay != texts.civil.minuteOfDay) texts.time = formatClockTime(c);
    texts.read = true;
    texts.at = t;
    texts.civil = c;
}

// An empty list still gives an empty array. The strings go straight into the writer's output, so
// beforeValue has to be called for each one first.
void writeTexts(JsonWriter& w, std::string_view key, const std::vector<std::string>& texts) {
    w.key(key);
    w.beginArray();
    for (const std::string& text : texts) {
        w.beforeValue();
        appendJsonString(w.output(), text);
    }
    w.endArray();
}

void writeScanFacts(JsonWriter& w, const ReportModel& m) {
    // With neither scan facts nor a folder, none of these members is written, so a reader has to
    // cope with their absence. Either one is enough to get the flags and counts.
    if (!m.hasScanFacts && m.scanFolder.empty()) return;
    if (!m.scanFolder.empty()) w.text("scanFolder", m.scanFolder);
    w.flag("groupResolved", m.groupResolved);
    w.field("scanFoldersUnreadable", m.scanFoldersUnreadable);
    writeTexts(w, "scanUnreadableFolders", m.scanUnreadableFolders);
    w.field("scanFoldersForeign", m.scanFoldersForeign);
    w.field("scanFilesUnreadable", m.scanFilesUnreadable);
    writeTexts(w, "scanNamesNotText", m.scanNamesNotText);
    w.field("scanFilesNotDownloaded", m.scanFilesNotDownloaded);
    w.flag("scanWholeDisk", m.scanWholeDisk);
    w.flag("scanCancelled", m.scanCancelled);
    w.flag("scanCutShort", m.scanCutShort);
    w.text("scanCutShortAt", m.scanCutShortAt);
}

// What each download gave and lacks, and whether any activity data was found at all.
void writeSourceFacts(JsonWriter& w, const ReportModel& m) {
    w.flag("activityDataFound", holdsActivityData(m.activities));
    w.key("sourceFiles");
    w.beginArray();
    for (const SourceFile& f : m.sources) {
        w.beforeValue();
        w.beginObject();
        w.text("name", f.name);
        w.text("state", sourceStateKey(f.state));
        w.key("activityBlocks");
        w.beginArray();
        // Index 0 is the first generation and index 1 the second, hence generation - 1 below. A
        // file with second generation activity only gives [2], a file with neither gives an empty
        // array.
        const bool present[] = {f.firstGenerationActivity, f.secondGenerationActivity};
        for (int generation = 1; generation <= 2; ++generation) {
            if (!present[generation - 1]) continue;
            w.beforeValue();
            w.output() += std::to_string(generation);
        }
        w.endArray();
        writeTexts(w, "missingRecords", f.missingRecords);
        // Written only when there is something to tell, unlike missingRecords, which appears even
        // as an empty array.
        if (!f.unchecked.empty()) w.text("unchecked", f.unchecked);
        w.flag("complete", sourceComplete(f));
        w.endObject();
    }
    w.endArray();
    writeTexts(w, "unreadableFiles", m.unreadableFiles);
}

void writeClock(JsonWriter& w, const tz::ClockSetting& clock) {
    w.key("clock");
    w.beginObject();
    w.field("standardHours", clock.zone.standardHours);
    w.flag("summerTime", clock.zone.summerTime);
    w.flag("utc", clock.utc);
    w.text("country", clock.country);
    w.text("region", tz::regionKey(clock.region));
    w.endObject();
}

// The named view the document was written for: its name, its sections and its coverage.
void writeViewPart(JsonWriter& w, const JsonViewPart& view) {
    w.text("view", view.name);
    w.key("sections");
    w.beginArray();
    for (const std::string& section : view.sections) {
        w.beforeValue();
        appendJsonString(w.output(), section);
    }
    w.endArray();
    w.key("coverageStatus");
    w.beginObject();
    w.field("coverageGaps", view.coverageGaps);
    w.field("coverageSeconds", view.coverageSeconds);
    w.flag("hasCoverage", view.hasCoverage);
    w.endObject();
}

// The figure under "violations" depends on the rule set: common findings for eu, legal violations
// otherwise. The array of the same name holds the common findings in both cases, so take the
// length of a list from the list itself.
void writeCounts(JsonWriter& w, const ReportModel& m) {
    const bool eu = m.ruleSet == RuleSet::eu;
    w.key("counts");
    w.beginObject();
    w.field("shifts", static_cast<std::int64_t>(m.shifts.size()));
    w.field("violations",
            static_cast<std::int64_t>(eu ? m.commonFindings.size() : m.legalViolations.size()));
    w.field("legalViolations", static_cast<std::int64_t>(m.legalViolations.size()));
    w.field("forecasts", static_cast<std::int64_t>(m.forecasts.size()));
    w.field("activities", static_cast<std::int64_t>(m.activities.size()));
    w.field("coverageGaps", static_cast<std::int64_t>(m.coverageGaps.size()));
    w.field("vehicles", static_cast<std::int64_t>(m.mergedCardData.vehicleUses.size()));
    w.endObject();
}

// Writes one element of the shifts array. The outer members are ready texts made from seconds; the
// nested "pdf" object carries minute values, mostly as pairs of the whole and its night part,
// which are summed from the shift's minute fields.
void writeShift(JsonWriter& w, const Shift& s) {
    InstantTexts begin;
    InstantTexts end;
    readInstant(begin, s.begin);
    readInstant(end, s.end);
    w.beforeValue();
    w.beginObject();
    w.text("date", begin.date);
    w.text("beg", begin.time);
    w.text("end", end.time);
    writeZoneNameJson(w, "begZ", s.begin, s.end);
    w.text("dur", formatDuration(s.end - s.begin));
    w.text("drive", formatDuration(s.drivingSeconds));
    w.text("work", formatDuration(s.workSeconds));
    w.text("standby", formatDuration(s.availabilitySeconds));
    w.text("rest", formatMinutes(s.restAfterMinutes));
    w.key("pdf");
    w.beginObject();
    w.text("edate", end.date);
    w.text("veh", s.vehicles);
    w.field("stops", s.stops);
    w.field("acts", s.activityCount);
    // The total is the sum of the five kinds of time, unknown time included, and not end minus
    // begin. A new kind of time must be added both here and to the night sum below, or the pair no
    // longer fits together.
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
    // Driving plus other work; the next pair adds availability. With 240 minutes of driving, 60 of
    // work and 30 of availability, "dw" starts from 300 and "dws" from 330.
    w.minutePair("dw", s.drivingMinutes + s.workMinutes,
                 s.drivingNightMinutes + s.workNightMinutes);
    w.minutePair("dws", s.drivingMinutes + s.workMinutes + s.availabilityMinutes,
                 s.drivingNightMinutes + s.workNightMinutes + s.availabilityNightMinutes);
    w.flag("low", s.low);
    w.text("restC", formatMinutes(s.dailyRestMinutes));
    w.text("restS", formatMinutes(s.splitRestMinutes));
    w.text("dist", std::to_string(s.distance));
    w.endObject();
    w.endObject();
}

void writeCommonFinding(JsonWriter& w, const CommonFinding& f) {
    w.beforeValue();
    w.beginObject();
    w.field("code", f.code);
    w.text("rule", commonFindingTitle(f.code));
    w.text("when", formatDateTimeDot(f.when));
    // Some codes count occurrences and others measure time. A value of 90 is written as "90" for
    // the first sort and goes through formatMinutes for the second; value and limit must take the
    // same branch to stay comparable.
    const bool counted = isCountFinding(f.code);
    w.text("val", counted ? std::to_string(f.val) : formatMinutes(f.val));
    w.text("lim", counted ? std::to_string(f.lim) : formatMinutes(f.lim));
    w.text("dir", isMinimumFinding(f.code) ? "min" : "max");
    w.field("lvl", f.lvl);
    w.endObject();
}

void writeDeviceHints(JsonWriter& w, const ReportModel& m, const Violation& v) {
    const std::vector<DeviceHint> hints =
        collectEventsInPeriod(m.mergedCardData.events, m.mergedCardData.faults, v);
    // No hint means no member at all, not an empty array.
    if (hints.empty()) return;
    w.key("deviceHints");
    w.beginArray();
    for (const DeviceHint& h : hints) {
        w.beforeValue();
        w.beginObject();
        w.field("type", h.type);
        w.text("name", eventFaultNameDe(h.type));
        w.text("begin", formatDateTime(h.begin));
        // An end of 0 or less is written as an empty text, so the member is there for every hint.
        w.text("end", h.end > 0 ? formatDateTime(h.end) : std::string());
        w.text("plate", h.plate);
        w.endObject();
    }
    w.endArray();
}

void writeLegalViolation(JsonWriter& w, const ReportModel& m, EvidenceWriter& evidence,
                         const Violation& v, const ModelJsonOptions& options) {
    w.beforeValue();
    w.beginObject();
    w.text("code", v.rule);
    // The article falls back to the instrument, so the member names a legal basis whenever the
    // violation has either one.
    w.text("article", v.article.empty() ? v.instrument : v.article);
    // The instrument is written separately only for rules outside the "eu." and "ch." families,
    // and only if it is not empty. When the article is empty too, such a rule carries the
    // instrument in both members.
    const bool ownFamily = v.family.starts_with("eu.") || v.family.starts_with("ch.");
    if (!ownFamily && !v.instrument.empty()) w.text("instrument", v.instrument);
    w.text("severity", severityCode(v.severity));
    w.text("severitySource", severitySourceCode(v.severitySource));
    w.text("when", formatDateTimeDot(v.when));
    w.text("periodBeg", v.periodBeg > 0 ? formatDateTimeDot(v.periodBeg) : std::string());
    w.text("periodEnd", v.periodEnd > 0 ? formatDateTimeDot(v.periodEnd) : std::string());
    // Counts are written as JSON numbers, durations as texts. A reader has to accept both types
    // for "val" and "lim".
    if (v.unit == ValueUnit::count) {
        w.field("val", v.valNumber);
        w.field("lim", v.limNumber);
    } else {
        w.text("val", formatDuration(v.valNumber));
        w.text("lim", formatDuration(v.limNumber));
    }
    w.text("dir", v.direction == LimitDirection::min ? "min" : "max");
    // A document written for a named view leaves out the evidence, and the device hints with it,
    // even if includeDeviceHints is set.
    if (!options.view) {
        evidence.write(w, v);
        if (options.includeDeviceHints) writeDeviceHints(w, m, v);
    }
    w.endObject();
}

void writeCoverageGap(JsonWriter& w, const CoverageGap& g) {
    w.beforeValue();
    w.beginObject();
    w.text("beg", formatDateTime(g.begin));
    w.text("end", formatDateTime(g.end));
    writeZoneNameJson(w, "begZ", g.begin, g.end);
    w.text("dur", formatDuration(g.end - g.begin));
    w.text("cause", coverageGapCauseLabel(g.cause));
    w.endObject();
}

void writeForecast(JsonWriter& w, const Forecast& f) {
    w.beforeValue();
    w.beginObject();
    w.text("type", "max");
    w.text("val", formatDuration(f.val));
    w.text("max", formatDuration(f.max));
    w.text("when", formatDate(f.when));
    w.endObject();
}

// A reading in km, null while it is not set (the vehicle was still in use at the download).
void writeOdometer(JsonWriter& w, std::string_view name, std::uint32_t raw) {
    const std::optional<std::uint32_t> km = tacho::odometerKm(raw);
    if (km) {
        w.field(name, *km);
        return;
    }
    // The value follows its key directly, so beforeValue is not called here; it is needed only for
    // array elements.
    w.key(name);
    w.output() += "null";
}

// Writes members without opening or closing an object. The caller does that, which lets
// writeVehicleUses add the shift days to the same object.
void writeUseMembers(JsonWriter& w, const VehicleUse& u) {
    w.text("plate", u.registrationNumber);
    w.field("nation", u.registrationNation);
    w.text("first", validCardTime(u.firstUse) ? formatDate(u.firstUse) : "-");
    w.text("last", validCardTime(u.lastUse) ? formatDate(u.lastUse) : "-");
    writeOdometer(w, "odoStart", u.odometerBegin);
    writeOdometer(w, "odoEnd", u.odometerEnd);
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
    // Collects the times from the same list that writeVehicleUses shows: the model's own uses, or
    // the card's if there are none.
    explicit KnownMonthKeys(const ReportModel& m) {
        for (const Shift& s : m.shifts) times_.push_back(s.begin);
        for (const VehicleUse& u :
             m.vehicleUses.empty() ? m.mergedCardData.vehicleUses : m.vehicleUses) {
            times_.push_back(u.firstUse);
            times_.push_back(u.lastUse);
        }
        // Sorting comes first because std::unique removes only neighbouring duplicates and the
        // search in of() needs ascending times. The keys are made last, so that both vectors share
        // one index.
        std::sort(times_.begin(), times_.end());
        times_.erase(std::unique(times_.begin(), times_.end()), times_.end());
        keys_.reserve(times_.size());
        for (std::int64_t t : times_) keys_.push_back(monthKey(t));
    }

    // A time that was not collected is formatted on the spot. The answer is the same either way,
    // so a time missing from the constructor costs speed, not correctness.
    std::string of(std::int64_t t) const {
        const auto it = std::lower_bound(times_.begin(), times_.end(), t);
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
    // Only the address of the keys is kept, so the KnownMonthKeys object must outlive the slice.
    // In writeVehicleMonths it lives for the whole function.
    KnownMonthSlice(std::string key, const KnownMonthKeys& keys)
        : key_(std::move(key)), keys_(&keys) {}
    bool contains(std::int64_t t) const override { return keys_->of(t) == key_; }
    // Year and month with fixed widths sort as text in the order of time, so plain string
    // comparison is enough. A use from 2024-01 to 2024-03 overlaps 2024-02, and both end months
    // count as well.
    bool overlaps(std::int64_t a, std::int64_t b) const override {
        std::string ka = keys_->of(a);
        std::string kb = keys_->of(b);
        // The ends may come in reverse order; swapping them keeps the range test below valid.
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
    const KnownMonthKeys known(m);
    // The set drops repeated months and hands them out in ascending order.
    std::set<std::string> months;
    for (const Shift& s : m.shifts) months.insert(known.of(s.begin));
    w.key("vehicleMonths");
    w.beginObject();
    for (const std::string& key : months) {
        // The slicing below needs a key of the form year, one character, month, seven in all;
        // other keys are skipped. "2024-03" becomes the member name "03.2024", so members are
        // ordered by year and month, not by their names.
        if (key.size() != 7) continue;
        const std::string name = key.substr(5, 2) + "." + key.substr(0, 4);
        writeVehicleUseArray(w, name,
                             vehiclesFromUses(selectVehicleUses(m, KnownMonthSlice(key, known))));
    }
    w.endObject();
}

void writeVehicleUses(JsonWriter& w, const ReportModel& m) {
    // Prefers the model's own list and falls back to the card's. The "vehicles" array in
    // writeModelJson takes the card's list in any case, so the two can differ.
    const std::vector<VehicleUse>& list =
        m.vehicleUses.empty() ? m.mergedCardData.vehicleUses : m.vehicleUses;
    w.key("vehicleUses");
    w.beginArray();
    for (const VehicleUse& u : list) {
        w.beforeValue();
        w.beginObject();
        writeUseMembers(w, u);
        // Shifts that began on an earlier day and ran into this use; the member is left out when
        // there are none.
        const std::vector<std::int64_t> days = priorDayShiftStarts(m, u);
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
        w.text("when", formatDateTime(p.entryTime));
        w.field("type", p.entryType);
        w.field("country", p.country);
        writeOdometer(w, "odometer", p.odometer);
        w.text("card", "");
        w.endObject();
    }
    w.endArray();

    w.key("events");
    w.beginArray();
    // Events and faults share one array, events first. The entries look alike, so only the type
    // and its name tell them apart.
    for (const auto* list : {&d.events, &d.faults}) {
        for (const CardEventRecord& e : *list) {
            // An unset end becomes "-" in the text and 0 for the zone name. Passing the raw value
            // on would treat the placeholder as a real instant.
            const bool endValid = validCardTime(e.endTime);
            w.beforeValue();
            w.beginObject();
            w.field("type", e.eventType);
            w.text("typeName", eventFaultNameDe(e.eventType));
            w.text("purpose", "");
            w.text("start", formatDateTime(e.beginTime));
            w.text("end", endValid ? formatDateTime(e.endTime) : "-");
            writeZoneNameJson(w, "startZ", e.beginTime, endValid ? e.endTime : 0);
            w.text("plate", e.vehicle.number);
            w.text("codriver", "");
            w.endObject();
        }
    }
    w.endArray();

    w.key("controls");
    w.beginArray();
    for (const CardControlActivity& c : d.controls) {
        w.beforeValue();
        w.beginObject();
        w.text("when", formatDateTime(c.controlTime));
        w.field("type", c.controlType);
        w.text("card", cardNumberText(c.controlCard.number));
        w.text("plate", c.controlVehicle.number);
        // The two ends of the download period are tested separately, so one may be a date while
        // the other shows the placeholder "- -".
        w.text("begin",
             validCardTime(c.downloadPeriodBegin) ? formatDateTime(c.downloadPeriodBegin) : "- -");
        w.text("end",
             validCardTime(c.downloadPeriodEnd) ? formatDateTime(c.downloadPeriodEnd) : "- -");
        w.endObject();
    }
    w.endArray();

    w.key("specials");
    w.beginArray();
    for (const CardSpecificCondition& c : d.specificConditions) {
        w.beforeValue();
        w.beginObject();
        w.text("when", formatDateTime(c.entryTime));
        w.field("type", c.conditionType);
        w.endObject();
    }
    w.endArray();
}

void writeActivities(JsonWriter& w, const std::vector<ActivitySpan>& spans) {
    w.key("activities");
    w.beginArray();
    // Both are kept outside the loop on purpose: they carry the texts of the previous span, which
    // readInstant reuses where day or minute are the same.
    InstantTexts begin;
    InstantTexts end;
    for (const ActivitySpan& s : spans) {
        // After a span from 08:00 to 09:30, one starting at 09:30 copies the finished texts. The
        // test of end.read covers the first span, when nothing has been read yet.
        if (end.read && end.at == s.start) {
            begin = end;  // most spans begin where the one before ended
        } else {
            readInstant(begin, s.start);
        }
        readInstant(end, s.end);
        w.beforeValue();
        w.beginObject();
        w.text("date", begin.date);
        w.text("beg", begin.time);
        w.text("end", end.time);
        writeZoneNameJson(w, "begZ", s.start, s.end);
        w.text("dur", formatDuration(s.end - s.start));
        // Unknown activity gets the number 4 in the document; other activity numbers pass through
        // unchanged.
        w.field("type", s.activity == kActivityUnknown ? 4 : s.activity);
        w.flag("card", s.cardAbsent == 0);
        w.endObject();
    }
    w.endArray();
}

// The callback writes one whole element, including its beforeValue; this function adds only the
// key and the brackets. An empty list gives an empty array.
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
    w.flag("ok", m.ok);
    // A failed model ends here with "ok" false and the error. Driver, card and source files follow
    // only if there are sources, so readers should test "ok" before expecting any other member.
    if (!m.ok) {
        w.text("error", m.error);
        // A driver whose files are all set aside: he and each file with its reason.
        if (!m.sources.empty()) {
            w.text("driver", m.driver);
            w.text("card", m.card);
            writeSourceFacts(w, m);
        }
        w.endObject();
        // The writer ends with this function, so its text is moved out instead of copied; nothing
        // may be written to it afterwards.
        return std::move(w.output());
    }
    w.text("programVersion", kProgramVersion);
    w.text("rulesVersion", kRulesVersion);
    w.text("driver", m.driver);
    w.text("card", m.card);
    w.field("nation", m.nation);
    // A period text from the options takes precedence; without one, the text for the whole period
    // of the model is used.
    w.text("period", options.periodText.empty() ? wholePeriodText(m) : options.periodText);
    w.field("filesMerged", m.filesMerged);
    writeScanFacts(w, m);
    writeSourceFacts(w, m);
    w.text("ruleSet", ruleSetKey(static_cast<std::int32_t>(m.ruleSet)));
    w.text("ruleSetLabel", ruleSetLabel(m.ruleSet));
    w.text("ruleSetScope", ruleSetScope(m.ruleSet));
    w.flag("referenceView", m.ruleSet == RuleSet::eu);
    const auto [nightStart, nightEnd] = nightWindow();
    w.key("nightWindow");
    w.beginObject();
    w.field("start", nightStart);
    w.field("end", nightEnd);
    w.endObject();
    if (options.clock) writeClock(w, *options.clock);
    if (options.view) writeViewPart(w, *options.view);
    writeCounts(w, m);
    writeArray(w, "shifts", m.shifts, [&](const Shift& s) { writeShift(w, s); });
    writeArray(w, "violations", m.commonFindings,
               [&](const CommonFinding& f) { writeCommonFinding(w, f); });
    // One evidence writer serves all violations of the document, so it is created before the array
    // and passed to each element by reference.
    EvidenceWriter evidence(m.violationDetails, m.averagingWindows);
    writeArray(w, "legalViolations", m.legalViolations,
               [&](const Violation& v) { writeLegalViolation(w, m, evidence, v, options); });
    writeArray(w, "coverageGaps", m.coverageGaps,
               [&](const CoverageGap& g) { writeCoverageGap(w, g); });
    writeArray(w, "forecasts", m.forecasts, [&](const Forecast& f) { writeForecast(w, f); });
    writeVehicleUseArray(w, "vehicles", m.mergedCardData.vehicleUses);
    // Months and uses are switched on together. The month part asks about the uses once for every
    // month with a shift, which is why it works with prepared keys.
    if (options.includeVehicleUses) {
        writeVehicleMonths(w, m);
        writeVehicleUses(w, m);
    }
    writeCardLists(w, m.mergedCardData);
    if (options.includeActivities) writeActivities(w, m.activities);
    writeFinesJson(w, m, options);
    // The flag tells the night section whether a named view is written, in which case it adds
    // instants as plain numbers beside the texts.
    writeNightWorkJson(w, m, options.view.has_value());
    // The badge speaks for the downloads analysed, never for the opened file alone; the last
    // member, where the reply has always carried it.
    if (m.verification) {
        w.key("verify");
        w.output() += sign::verificationJson(*m.verification);
    }
    w.endObject();
    return std::move(w.output());
}

// A key that normalises to nothing selects no period and returns the full list, the model's own or
// else the card's. Otherwise the uses are chosen by a plain MonthSlice, which has no prepared
// month keys.
std::vector<VehicleUse> vehicleUsesOfPeriod(const ReportModel& model, std::string_view key) {
    const std::string normal = normalisePeriodKey(key);
    if (normal.empty()) {
        return model.vehicleUses.empty() ? model.mergedCardData.vehicleUses : model.vehicleUses;
    }
    return selectVehicleUses(model, MonthSlice(normal));
}

// Returns the begins of shifts that started before the day of the first use and were still running
// when it began, in the order of the model's shifts. If either end of the use is unset the result
// is empty.
std::vector<std::int64_t> priorDayShiftStarts(const ReportModel& model, const VehicleUse& use) {
    std::vector<std::int64_t> starts;
    if (!validCardTime(use.firstUse) || !validCardTime(use.lastUse)) return starts;
    const CivilTime day = toDisplayTime(use.firstUse);
    // Midnight of the first use's day in the display clock, converted back to an instant so that
    // it can be compared with the shift times.
    const std::int64_t dayStart =
        fromDisplayTime(day.year, day.month, static_cast<std::int32_t>(day.day), 0, 0);
    for (const Shift& s : model.shifts) {
        // For a use from 01:00 on 5 May, a shift from 22:00 on 4 May to 06:00 qualifies: it began
        // before midnight and ends after 01:00. One that ended exactly at 01:00 does not.
        if (s.begin < dayStart && s.end > use.firstUse && s.begin < use.lastUse)
            starts.push_back(s.begin);
    }
    return starts;
}

// Passes the model's legal violations and the number of its rule set to the overload with four
// parameters, which does the writing.
void writeFinesJson(JsonWriter& w, const ReportModel& model, const ModelJsonOptions& options) {
    writeFinesJson(w, model.legalViolations, static_cast<std::int32_t>(model.ruleSet), options);
}

void writeNightWorkJson(JsonWriter& w, const ReportModel& m, bool view) {
    // Without national night rules the whole "night" member is missing, including its list of
    // periods that could not be checked.
    if (m.nationalNightRules.empty()) return;
    w.key("night");
    w.beginObject();
    w.text("country", m.nightCountry);
    w.text("region", m.nightRegion);
    w.text("employment", m.nightEmployment == 1 ? "self_employed" : "employee");
    w.text("transport", m.nightTransport == 1 ? "passengers" : "goods");
    w.flag("driverListed", m.driverListed);
    // These two appear only when true; a missing member means false.
    if (m.employmentOfDriver) w.flag("employmentOfDriver", true);
    if (m.transportOfDriver) w.flag("transportOfDriver", true);
    if (m.nightBlockStart) {
        w.text("blockStart", formatMinuteOfDay(*m.nightBlockStart));
        // The end is start plus length in minutes and is handed over without being reduced to one
        // day: a start of 1380 and a length of 420 give 1800.
        w.text("blockEnd",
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
    // The years are left out when there are none, whereas "notCheckable" below is written even if
    // empty.
    if (!m.germanNightYears.empty()) {
        w.key("germanYears");
        w.beginArray();
        for (const auto& y : m.germanNightYears) {
            w.beforeValue();
            w.beginObject();
            w.field("year", y.year);
            w.field("nights", y.nights);
            // A workerFrom of 0 means there is no such instant: the text is then empty and the
            // numeric member is left out, even for a view.
            w.text("workerFrom", y.workerFrom != 0 ? formatDateTimeDot(y.workerFrom) : "");
            if (view && y.workerFrom != 0)
                w.field("workerFromUtc", std::max<std::int64_t>(0, y.workerFrom));
            w.endObject();
        }
        w.endArray();
    }
    w.key("notCheckable");
    w.beginArray();
    for (const auto& n : m.nightNotCheckable) {
        w.beforeValue();
        w.beginObject();
        w.text("ruleId", n.ruleId);
        w.text("beg", formatDateTimeDot(n.beg));
        w.text("end", formatDateTimeDot(n.end));
        // Numeric instants go only into a document for a named view. A time before 1970 would be
        // negative and is raised to 0.
        if (view) {
            w.field("begUtc", std::max<std::int64_t>(0, n.beg));
            w.field("endUtc", std::max<std::int64_t>(0, n.end));
        }
        w.text("val", formatDuration(n.val));
        w.text("reason", n.reason);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

}  // namespace ddd::report
