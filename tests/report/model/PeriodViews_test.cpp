// The exact bounds of month and range views: display-clock months in winter and summer time,
// entries at the first and the last second of a period, stretches across a bound, empty and
// reversed ranges, and keys that name no month.

#include "ddd/report/model/PeriodViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddd/common/FileRead.h"
#include "ddd/report/model/MonthSlices.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/text/TimeText.h"
#include "ddd/tz/Clock.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/Corpus.h"
#include "tests/support/ModelCompare.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::report {
namespace {

using testing::utc;

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kPeriodViewsDay = 86400;

tz::ClockSetting clockOf(const char* mode, const char* country) {
    return tz::resolveClock(mode, country, std::nullopt);
}

class PeriodViews : public ::testing::Test {
  protected:
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }
    static void use(const tz::ClockSetting& clock) { tz::applyClock(clock); }
};

// A model with one entry at t in every list that a view places by one instant, an event and a
// vehicle use of one instant, and header values a view copies whatever its period.
ReportModel oneOfEachAt(std::int64_t t) {
    ReportModel m;
    m.ok = true;
    m.driver = "Max Muster";
    m.filesMerged = 2;
    Shift shift;
    shift.begin = t;
    shift.end = t + 9 * kHour;
    m.shifts.push_back(shift);
    m.commonFindings.push_back(CommonFinding{200801, t, 1, 1, 1});
    Violation placedByPeriod;
    placedByPeriod.rule = "eu.561.daily_driving";
    placedByPeriod.periodBeg = t;
    placedByPeriod.periodEnd = t + 10 * kHour;
    placedByPeriod.when =
        t - 40 * kPeriodViewsDay;  // its own time does not count while it has a period
    Violation placedByTime = placedByPeriod;
    placedByTime.periodBeg = 0;
    placedByTime.when = t;
    m.legalViolations = {placedByPeriod, placedByTime};
    ViolationDetail detail;
    detail.rule = placedByPeriod.rule;
    detail.periodBeg = t;
    detail.time = t - 40 * kPeriodViewsDay;
    m.violationDetails.push_back(detail);
    AverageWindow window;
    window.week = t;
    m.averagingWindows.push_back(window);
    m.forecasts.push_back(Forecast{16200, 0, t});
    ActivitySpan span;
    span.start = t;
    span.end = t + 40 * kPeriodViewsDay;  // a kept span is never clipped
    span.activity = 3;
    m.activities.push_back(span);
    m.coverageGaps.push_back(CoverageGap{t, t + kHour, 0});
    NotCheckableNightAverage night;
    night.beg = t;
    m.nightNotCheckable.push_back(night);
    VehicleUse use;
    use.firstUse = t;
    use.lastUse = 4294967295;  // not set: placed by its first use alone
    use.registrationNumber = "B AB 123";
    m.vehicleUses.push_back(use);
    MergedCardData& card = m.mergedCardData;
    card.places.push_back(CardPlaceRecord{t});
    CardControlActivity control;
    control.controlTime = t;
    card.controls.push_back(control);
    card.specificConditions.push_back(CardSpecificCondition{t, 1});
    CardEventRecord event;
    event.beginTime = t;
    event.endTime = 0;  // not set: placed by its begin alone
    card.events.push_back(event);
    return m;
}

// The number of entries a view kept of each list, in one text for table diagnostics.
std::string keptOf(const ReportModel& v) {
    const MergedCardData& c = v.mergedCardData;
    const std::vector<std::size_t> sizes = {
        v.shifts.size(),           v.commonFindings.size(),     v.legalViolations.size(),
        v.violationDetails.size(), v.averagingWindows.size(),   v.forecasts.size(),
        v.activities.size(),       v.coverageGaps.size(),       v.nightNotCheckable.size(),
        v.vehicleUses.size(),      c.vehicleUses.size(),        c.places.size(),
        c.controls.size(),         c.specificConditions.size(), c.events.size()};
    std::string text;
    for (std::size_t n : sizes) text += std::to_string(n);
    return text;
}

const std::string kAll = "112111111111111";
const std::string kNone = "000000000000000";

TEST_F(PeriodViews, MonthBoundsFollowTheDisplayClock) {
    struct Case {
        tz::ClockSetting clock;
        const char* key;
        std::int64_t from;
        std::int64_t to;
    };
    const tz::ClockSetting cet = clockOf("local", "DE");
    const tz::ClockSetting fi = clockOf("local", "FI");
    const tz::ClockSetting utcClock = clockOf("utc", "");
    const Case cases[] = {
        {cet, "2024/01", utc(2023, 12, 31, 23), utc(2024, 1, 31, 23)},  // winter time
        {cet, "2024/03", utc(2024, 2, 29, 23), utc(2024, 3, 31, 22)},   // into summer time
        {cet, "2024/07", utc(2024, 6, 30, 22), utc(2024, 7, 31, 22)},   // summer time
        {cet, "2024/10", utc(2024, 9, 30, 22), utc(2024, 10, 31, 23)},  // back to winter time
        {cet, "2025/12", utc(2025, 11, 30, 23), utc(2025, 12, 31, 23)},
        {fi, "2024/07", utc(2024, 6, 30, 21), utc(2024, 7, 31, 21)},
        {utcClock, "2024/03", utc(2024, 3, 1), utc(2024, 4, 1)},
        {utcClock, "2024/02", utc(2024, 2, 1), utc(2024, 3, 1)},
    };
    for (const Case& c : cases) {
        use(c.clock);
        const std::string label = std::string(c.key) + " +" +
                                  std::to_string(c.clock.zone.standardHours) +
                                  (c.clock.utc ? " utc" : "");
        const MonthSlice month(c.key);
        EXPECT_EQ(month.bounds(), std::make_pair(c.from, c.to)) << label;
        // The first second belongs to the month, the bound after its last second does not.
        EXPECT_FALSE(month.contains(c.from - 1)) << label;
        EXPECT_TRUE(month.contains(c.from)) << label;
        EXPECT_TRUE(month.contains(c.to - 1)) << label;
        EXPECT_FALSE(month.contains(c.to)) << label;
        for (std::int64_t t : {c.from - 1, c.from, c.to - 1, c.to}) {
            EXPECT_EQ(month.overlaps(t, t), month.contains(t)) << label << " " << t;
        }
        // A view of that month carries the bounds and places entries by the same seconds.
        EXPECT_EQ(keptOf(sliceModelByKey(oneOfEachAt(c.from), c.key)), kAll) << label;
        EXPECT_EQ(keptOf(sliceModelByKey(oneOfEachAt(c.to - 1), c.key)), kAll) << label;
        EXPECT_EQ(keptOf(sliceModelByKey(oneOfEachAt(c.to), c.key)), kNone) << label;
        EXPECT_EQ(keptOf(sliceModelByKey(oneOfEachAt(c.from - 1), c.key)), kNone) << label;
        const ReportModel view = sliceModelByKey(oneOfEachAt(c.from), c.key);
        EXPECT_EQ(view.viewFrom, c.from) << label;
        EXPECT_EQ(view.viewTo, c.to) << label;
    }
    // One instant, two clocks: 23:30 UTC on 31 March is 01:30 on 1 April in Central Europe.
    const ReportModel lateEvening = oneOfEachAt(utc(2024, 3, 31, 23, 30));
    use(cet);
    EXPECT_EQ(keptOf(sliceModelByKey(lateEvening, "2024/04")), kAll);
    EXPECT_EQ(keptOf(sliceModelByKey(lateEvening, "2024/03")), kNone);
    use(utcClock);
    EXPECT_EQ(keptOf(sliceModelByKey(lateEvening, "2024/03")), kAll);
}

TEST_F(PeriodViews, StretchesAcrossAMonthBound) {
    use(clockOf("local", "DE"));
    const std::int64_t april = utc(2024, 3, 31, 22);  // local midnight of 1 April
    ReportModel m;
    m.ok = true;
    Shift lastEvening;
    lastEvening.begin = april - 2 * kHour;
    lastEvening.end = april + 6 * kHour;
    m.shifts.push_back(lastEvening);
    ActivitySpan across;
    across.start = april - kHour;
    across.end = april + kHour;
    m.activities.push_back(across);
    // Wholly in April by its dates, but inside the shift that began in March.
    VehicleUse inShift{100, 180, april + kHour, april + 5 * kHour, 13, 1, "B AB 123", 1, ""};
    VehicleUse lateApril{500, 600, utc(2024, 4, 20), utc(2024, 4, 21), 13, 1, "M XY 9", 2, ""};
    m.vehicleUses = {inShift, lateApril};
    auto event = [](std::int64_t begin, std::int64_t end) {
        CardEventRecord e;
        e.beginTime = begin;
        e.endTime = end;
        return e;
    };
    m.mergedCardData.events = {
        event(utc(2024, 3, 20), utc(2024, 5, 3)),  // three months
        event(april - kHour, april),               // ends on April's first second
        event(april, april + kHour),               // begins on it
        event(0, 4294967295),                      // no time set
    };

    const ReportModel march = sliceModelByKey(m, "2024/03");
    ASSERT_EQ(march.shifts.size(), 1u);
    EXPECT_EQ(march.shifts[0].end, lastEvening.end);  // not cut at the bound
    ASSERT_EQ(march.activities.size(), 1u);
    EXPECT_EQ(march.activities[0].end, across.end);
    EXPECT_EQ(march.vehicleUses, std::vector<VehicleUse>{inShift});
    EXPECT_EQ(march.mergedCardData.events.size(), 2u);

    const ReportModel aprilView = sliceModelByKey(m, "2024/04");
    EXPECT_TRUE(aprilView.shifts.empty());
    EXPECT_TRUE(aprilView.activities.empty());
    EXPECT_EQ(aprilView.vehicleUses, (std::vector<VehicleUse>{inShift, lateApril}));
    // The month key of an end at local midnight is the next month's: that event is in April too.
    ASSERT_EQ(aprilView.mergedCardData.events.size(), 3u);
    EXPECT_EQ(aprilView.mergedCardData.events[1].endTime, april);
    EXPECT_EQ(sliceModelByKey(m, "2024/05").mergedCardData.events.size(), 1u);
    EXPECT_TRUE(sliceModelByKey(m, "2024/06").mergedCardData.events.empty());
}

TEST_F(PeriodViews, RangeBoundsAndEmptyRanges) {
    use(clockOf("local", "DE"));
    const std::int64_t from = utc(2024, 3, 10, 6);
    const std::int64_t to = utc(2024, 3, 20, 6);
    struct Case {
        std::int64_t at;
        const std::string& kept;
    };
    const Case cases[] = {{from - 1, kNone}, {from, kAll}, {to - 1, kAll}, {to, kNone}};
    for (const Case& c : cases) {
        const ReportModel view = sliceModelByRange(oneOfEachAt(c.at), {from, to});
        EXPECT_EQ(keptOf(view), c.kept) << c.at - from;
        EXPECT_EQ(view.viewFrom, from);
        EXPECT_EQ(view.viewTo, to);
        EXPECT_EQ(view.driver, "Max Muster");
        EXPECT_EQ(view.filesMerged, 2u);
    }
    // A span that began before the range is out even when it ends inside; an event is in when
    // its last instant is from, out when it begins at to.
    ReportModel m = oneOfEachAt(from - kHour);
    m.activities[0].end = from + kHour;
    m.mergedCardData.events[0].endTime = from;
    EXPECT_TRUE(sliceModelByRange(m, {from, to}).activities.empty());
    EXPECT_EQ(sliceModelByRange(m, {from, to}).mergedCardData.events.size(), 1u);
    m.mergedCardData.events[0] = CardEventRecord{0x08, to, to + kHour, {}};
    EXPECT_TRUE(sliceModelByRange(m, {from, to}).mergedCardData.events.empty());

    // to <= from is no range: the view is a complete copy of the model.
    const ReportModel source = oneOfEachAt(from);
    for (const DateRange& empty : {DateRange{from, from}, DateRange{to, from}, DateRange{}}) {
        EXPECT_EQ(testing::modelDifferences(sliceModelByRange(source, empty), source),
                  std::vector<std::string>{})
            << empty.from << ".." << empty.to;
    }
    // The slice of an empty range holds no instant, yet meets a stretch that reaches from.
    const RangeSlice point(from, from);
    EXPECT_FALSE(point.contains(from));
    EXPECT_TRUE(point.overlaps(from - kHour, from));
    EXPECT_FALSE(point.overlaps(from, from + kHour));

    // A month view of a range view keeps the intersection, or the month when they do not meet.
    const ReportModel tenDays = sliceModelByRange(source, {from, to});
    const ReportModel march = sliceModelByKey(tenDays, "2024/03");
    EXPECT_EQ(std::make_pair(march.viewFrom, march.viewTo), std::make_pair(from, to));
    const ReportModel february = sliceModelByRange(source, {utc(2024, 2, 5), utc(2024, 2, 9)});
    const ReportModel marchOfFebruary = sliceModelByKey(february, "2024/03");
    EXPECT_EQ(std::make_pair(marchOfFebruary.viewFrom, marchOfFebruary.viewTo),
              MonthSlice("2024/03").bounds());
}

TEST_F(PeriodViews, KeysThatNameNoMonth) {
    use(clockOf("local", "DE"));
    const ReportModel source = oneOfEachAt(utc(2024, 7, 15, 12));
    for (const char* key : {"", "all", "__all__"}) {
        EXPECT_EQ(testing::modelDifferences(sliceModelByKey(source, key), source),
                  std::vector<std::string>{})
            << key;
    }
    struct Case {
        const char* key;
        bool julyBounds;  // the bounds read only the year and month places
    };
    const Case cases[] = {
        {"All", false},     {"ALL", false},    {"2024/13", false},  {"2024/00", false},
        {"2024/7", false},  {"24/07", false},  {"2024/07 ", false}, {" 2024/07", false},
        {"Juli 24", false}, {"2024-07", true}, {"2024.07", true},
    };
    for (const Case& c : cases) {
        const MonthSlice slice(c.key);
        const ReportModel view = sliceModelByKey(source, c.key);
        EXPECT_EQ(keptOf(view), kNone) << c.key;  // no month key equals it
        EXPECT_EQ(view.driver, "Max Muster") << c.key;
        EXPECT_EQ(view.filesMerged, 2u) << c.key;
        const auto expected = c.julyBounds ? MonthSlice("2024/07").bounds()
                                           : std::pair<std::int64_t, std::int64_t>{0, 0};
        EXPECT_EQ(slice.bounds(), expected) << c.key;
        EXPECT_EQ(std::make_pair(view.viewFrom, view.viewTo), expected) << c.key;
    }
    // Stretches are placed by comparing month keys as texts: one from December into January
    // encloses "2024/13", and one from the instant 0 encloses every month up to its end.
    ReportModel m = oneOfEachAt(utc(2024, 12, 20));
    m.mergedCardData.events[0].endTime = utc(2025, 1, 5);
    EXPECT_EQ(sliceModelByKey(m, "2024/13").mergedCardData.events.size(), 1u);
    EXPECT_TRUE(MonthSlice("1999/01").overlaps(utc(2024, 3, 5), 0));
    EXPECT_TRUE(MonthSlice("2024/03").overlaps(0, utc(2024, 3, 5)));
    EXPECT_FALSE(MonthSlice("2024/04").overlaps(0, utc(2024, 3, 5)));
}

TEST_F(PeriodViews, AViewOfABuiltModelKeepsItsHeaderAndNightFacts) {
    use(clockOf("local", "DE"));
    ReportModel model = testing::builtDriverModel();
    ASSERT_TRUE(model.ok) << model.error;
    // Values a build leaves at their defaults here, so that a view that drops them shows.
    model.averagingMode = 2;
    model.scanWholeDisk = true;
    model.nightBlockStart = 1320;
    model.nightAgreedStart = 1380;
    model.nightAgreedTrigger = 7200;
    model.nightAgreedLimit = 36000;
    // What a view filters or leaves empty; every other member is the source's.
    const std::vector<std::string> cut = {"shifts",
                                          "commonFindings",
                                          "legalViolations",
                                          "violationDetails",
                                          "averagingWindows",
                                          "forecasts",
                                          "activities",
                                          "coverageGaps",
                                          "nightNotCheckable",
                                          "mergedCardData.driverIdentification",
                                          "mergedCardData.surname",
                                          "mergedCardData.firstNames",
                                          "mergedCardData.licenceNumber",
                                          "mergedCardData.merged.days",
                                          "mergedCardData.merged.dayConflicts",
                                          "mergedCardData.merged.lastDayOnly",
                                          "mergedCardData.spans",
                                          "mergedCardData.vehicleUses",
                                          "mergedCardData.places",
                                          "mergedCardData.events",
                                          "mergedCardData.faults",
                                          "mergedCardData.controls",
                                          "mergedCardData.specificConditions",
                                          "vehicleUses",
                                          "viewFrom",
                                          "viewTo"};
    const ReportModel april = sliceModelByKey(model, "2024/04");
    const ReportModel range = sliceModelByRange(model, {utc(2024, 3, 25), utc(2024, 4, 3)});
    for (const ReportModel* view : {&april, &range}) {
        EXPECT_FALSE(view->shifts.empty());
        EXPECT_LT(view->shifts.size(), model.shifts.size());
        for (const std::string& name : testing::modelDifferences(*view, model)) {
            EXPECT_NE(std::find(cut.begin(), cut.end(), name), cut.end()) << name;
        }
        const MergedCardData& card = view->mergedCardData;
        EXPECT_TRUE(card.surname.empty());
        EXPECT_FALSE(card.merged.days.empty());
        EXPECT_FALSE(card.spans.empty());
    }
}

TEST_F(PeriodViews, AViewKeepsEveryCardRecordOfItsPeriodFaultsIncluded) {
    use(clockOf("local", "DE"));
    const ReportModel model = testing::builtDriverModel();
    ASSERT_TRUE(model.ok) << model.error;
    const MergedCardData& whole = model.mergedCardData;
    ASSERT_EQ(whole.faults.size(), 1u);  // on 27 March 2024
    const struct {
        const char* key;  // a month, or empty for the range
        std::size_t faults;
    } cases[] = {{"2024/03", 1}, {"2024/04", 0}, {"", 1}};
    for (const auto& c : cases) {
        const std::string key = c.key;
        const ReportModel view = key.empty()
                                     ? sliceModelByRange(model, {utc(2024, 3, 25), utc(2024, 4, 3)})
                                     : sliceModelByKey(model, key);
        const MergedCardData& card = view.mergedCardData;
        EXPECT_EQ(card.faults.size(), c.faults) << key;
        // The merged history of the period: its days, spans and disagreeing days, nothing else.
        const auto [from, to] = std::make_pair(view.viewFrom, view.viewTo);
        std::size_t days = 0;
        for (const DailyActivityRecord& r : whole.merged.days) {
            if (r.dayStart >= from && r.dayStart < to) ++days;
        }
        EXPECT_EQ(card.merged.days.size(), days) << key;
        std::size_t spans = 0;
        for (const ActivitySpan& s : whole.spans) {
            if (s.start >= from && s.start < to) ++spans;
        }
        EXPECT_EQ(card.spans.size(), spans) << key;
        for (const DayConflict& d : card.merged.dayConflicts) {
            EXPECT_TRUE(d.day >= from && d.day < to) << key;
        }
    }
    // Across all months every fault, day and span is kept exactly once.
    std::size_t faults = 0, days = 0, spans = 0, conflicts = 0;
    for (const char* key : {"2024/03", "2024/04", "2024/05"}) {
        const ReportModel view = sliceModelByKey(model, key);
        faults += view.mergedCardData.faults.size();
        days += view.mergedCardData.merged.days.size();
        spans += view.mergedCardData.spans.size();
        conflicts += view.mergedCardData.merged.dayConflicts.size();
    }
    EXPECT_EQ(faults, whole.faults.size());
    EXPECT_EQ(days, whole.merged.days.size());
    EXPECT_EQ(spans, whole.spans.size());
    EXPECT_EQ(conflicts, whole.merged.dayConflicts.size());
}

bool isEquipmentFault(const CardEventRecord& e) {
    return e.eventType >= 0x30 && e.eventType <= 0x3F;
}

TEST_F(PeriodViews, MonthViewsOfRealCardsListTheirFaults) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    use(clockOf("local", "DE"));
    std::size_t faultsSeen = 0;
    for (const auto& path : testing::corpusFiles({".ddd", ".tgd"})) {
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        if (!readFileBytes(path, bytes, ec, 128u << 20) || bytes.empty() || bytes[0] == 0x76) {
            continue;  // unreadable, or a vehicle-unit download
        }
        auto parsed = parseCardDownload(bytes);
        if (!std::holds_alternative<DriverCardFile>(parsed)) continue;
        const DriverCardFile& card = std::get<DriverCardFile>(parsed);
        BuildOptions options;
        options.threadLimit = 1;
        const ReportModel model = buildReportModel({&card}, options);
        if (!model.ok) continue;
        const MergedCardData& whole = model.mergedCardData;
        for (const auto* list : {&whole.events, &whole.faults}) {
            for (const CardEventRecord& fault : *list) {
                if (!isEquipmentFault(fault) || !validUseTime(fault.beginTime)) continue;
                ++faultsSeen;
                const ReportModel month = sliceModelByKey(model, monthKey(fault.beginTime));
                const MergedCardData& kept = month.mergedCardData;
                const auto same = [&](const CardEventRecord& e) {
                    return e.eventType == fault.eventType && e.beginTime == fault.beginTime &&
                           e.endTime == fault.endTime;
                };
                const bool listed = std::any_of(kept.events.begin(), kept.events.end(), same) ||
                                    std::any_of(kept.faults.begin(), kept.faults.end(), same);
                EXPECT_TRUE(listed) << path << " fault at " << fault.beginTime;
            }
        }
    }
    EXPECT_GT(faultsSeen, 0u);
}

}  // namespace
}  // namespace ddd::report
