#pragma once

// A driver's model built the way the analysis builds it: synthetic card downloads written as
// bytes, parsed and handed to buildReportModel. Every list of the model and of its merged card
// data holds entries, nested lists included, so that copies and views have something to lose.

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ddd/report/timeline/CardMerge.h"
#include "ddd/report/model/ReportBuild.h"
#include "ddd/tacho/CardDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::testing {

// Card days of minute-aligned spans of activities 0 to 3, one per UTC day, counters counting up.
inline std::vector<DaySpec> daysOfSpans(const std::vector<ActivitySpan>& spans) {
    constexpr std::int64_t kDay = 86400;
    std::vector<DaySpec> days;
    const std::int64_t first = spans.front().start / kDay * kDay;
    for (std::int64_t day = first; day < spans.back().end; day += kDay) {
        DaySpec d;
        d.dayStart = day;
        const auto n = static_cast<std::uint32_t>(days.size() + 1);
        d.presenceBcd = (n / 1000 % 10) << 12 | (n / 100 % 10) << 8 | (n / 10 % 10) << 4 | n % 10;
        d.distanceKm = 300;
        unsigned atMidnight = 0;
        for (const ActivitySpan& s : spans) {
            if (s.start <= day && s.end > day) atMidnight = s.activity;
        }
        d.changes.push_back(changeWord(0, atMidnight));
        for (const ActivitySpan& s : spans) {
            if (s.start > day && s.start < day + kDay) {
                d.changes.push_back(
                    changeWord(static_cast<unsigned>((s.start - day) / 60), s.activity));
            }
        }
        days.push_back(std::move(d));
    }
    return days;
}

// Parsed downloads together with the bytes their records point into.
struct DriverDownloads {
    std::vector<Bytes> bytes;
    std::vector<DriverCardFile> files;

    // False when the download does not parse.
    bool add(const DriverCardSpec& spec) {
        bytes.push_back(driverCardDownload(spec));
        auto parsed = parseCardDownload(bytes.back());
        if (!std::holds_alternative<DriverCardFile>(parsed)) return false;
        files.push_back(std::move(std::get<DriverCardFile>(parsed)));
        return true;
    }
    std::vector<const DriverCardFile*> pointers() const { return report::cardFilePointers(files); }
};

// Two downloads of one card over five weeks from Monday 18 March 2024 (across the end of March
// and the summer-time switch): long driving days with short breaks and rests, so that the rule
// checks find violations with evidence. The later download holds one day differently (a day
// conflict of the merge); both carry vehicles, places, events, a fault, a control and specific
// conditions.
inline DriverDownloads fiveWeeksOfOneDriver() {
    const std::int64_t start = utc(2024, 3, 18);
    const std::vector<ActivitySpan> spans =
        scenario(start,
                 "R 6:00, 4x(D 4:30, B 0:45, D 4:30, B 0:30, D 1:30, W 1:00, R 11:15), "
                 "R 24:00, R 18:00, 5x(5x(D 4:30, B 0:30, D 4:30, W 1:30, R 13:00), R 24:00, "
                 "R 24:00)");
    DriverCardSpec first;
    first.days = daysOfSpans(spans);
    first.days.resize(30);
    first.vehicles = {
        VehicleSpec{1000, 1900, start + 6 * 3600, start + 4 * 86400, "B AB 123"},
        VehicleSpec{1900, 2600, start + 7 * 86400, start + 20 * 86400, "B AB 123"},
        VehicleSpec{500, 900, start + 13 * 86400 + 3600, start + 16 * 86400, "M XY 9"}};
    first.places = {PlaceSpec{start + 6 * 3600}, PlaceSpec{start + 14 * 86400, 1}};
    first.events = {EventSpec{0x08, start + 86400, start + 86400 + 600},
                    EventSpec{0x05, start + 12 * 86400, 4294967295}};
    first.lastDownload = start + 30 * 86400;

    DriverCardSpec second = first;
    second.days = daysOfSpans(spans);
    second.days[25].changes.push_back(changeWord(1430, 2));  // ten minutes of work at night
    second.lastDownload = start + 42 * 86400;

    DriverDownloads d;
    if (!d.add(first) || !d.add(second)) return {};
    for (DriverCardFile& f : d.files) {
        CardEventRecord fault;
        fault.eventType = 0x31;
        fault.beginTime = start + 9 * 86400;
        fault.endTime = start + 9 * 86400 + 3600;
        fault.vehicle.number = "B AB 123";
        f.gen1->faults = {fault};
    }
    return d;
}

// The model of five weeks of two downloads, with night-work facts and the scan facts that the
// caller who gathered the files fills in.
inline report::ReportModel builtDriverModel() {
    const DriverDownloads d = fiveWeeksOfOneDriver();
    report::BuildOptions options;
    options.night.country = "DE";
    options.threadLimit = 1;
    report::ReportModel m = report::buildReportModel(d.pointers(), options);
    // The model keeps the card lists the projection gathered; a copy must carry the identity, the
    // merged days, spans and faults as well, so they come from the merge of the same files.
    report::MergedCardData merged = report::mergeCardFiles(d.pointers());
    report::MergedCardData& card = m.mergedCardData;
    card.driverIdentification = merged.driverIdentification;
    card.surname = merged.surname;
    card.firstNames = merged.firstNames;
    card.licenceNumber = merged.licenceNumber;
    card.merged = std::move(merged.merged);
    card.spans = std::move(merged.spans);
    card.faults = std::move(merged.faults);
    m.hasScanFacts = true;
    m.scanFolder = "/data/Fahrer";
    m.scanFilesUnreadable = 2;
    m.scanCutShortAt = "/data/Fahrer/alt";
    return m;
}

}  // namespace ddd::testing
