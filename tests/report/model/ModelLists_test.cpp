/*
 * Feeds small hand-made timelines, shifts and vehicle records to the functions that derive the
 * lists of a report model, and checks the entries they return: coverage gaps, vehicle uses,
 * forecasts and weekly rest findings. The helpers build the input from start and end instants in
 * seconds, mostly as hour offsets from a known Monday. The results depend on the display clock,
 * since weeks and months begin at its midnight, not at that of UTC.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ddd/report/model/CoverageGaps.h"
#include "ddd/report/model/Forecasts.h"
#include "ddd/report/model/PeriodViews.h"
#include "ddd/report/model/VehicleUses.h"
#include "ddd/report/model/WeeklyRestFindings.h"
#include "tests/report/model/TimeUnits.h"

namespace ddd::report {
namespace {

using namespace time_units;

constexpr std::int64_t kDay = 1704067200;  // Monday 2024-01-01 00:00 UTC

// In these tests activity 0 is rest, 1 availability, 3 driving and 255 a stretch without a known
// activity. absent sets the card flag that separates the two causes of a gap.
ActivitySpan span(std::int64_t a, std::int64_t b, std::uint32_t act, bool absent = false) {
    ActivitySpan s;
    s.start = a;
    s.end = b;
    s.activity = act;
    s.cardAbsent = absent ? 1 : 0;
    return s;
}

TEST(CoverageGaps, JoinsTouchingSpansPerCause) {
    EXPECT_TRUE(findCoverageGaps({}).empty());
    // A span of no length makes no gap, nor does one with a known activity.
    EXPECT_TRUE(findCoverageGaps({span(10, 10, 255), span(10, 20, 3)}).empty());
    // Read in start order, 120 to 180 lies inside 100 to 200 and must not pull its end back to
    // 180. The span of the other cause at 150 then closes that gap, so 200 to 300 starts a new one
    // although it touches the first. The third field of a gap is 0 with the card absent and 1
    // otherwise.
    const auto gaps = findCoverageGaps({span(100, 200, 255, true), span(200, 300, 255, true),
                                        span(150, 250, 255, false), span(120, 180, 255, true)});
    // A gap of the other cause in between closes the open one: gaps of different causes are
    // never merged and may overlap.
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_EQ(gaps[0], (CoverageGap{100, 200, 0}));
    EXPECT_EQ(gaps[1], (CoverageGap{150, 250, 1}));
    EXPECT_EQ(gaps[2], (CoverageGap{200, 300, 0}));
}

VehicleUse use(std::string reg, std::int64_t first, std::int64_t last, std::uint32_t odoBegin,
               std::uint32_t odoEnd, std::uint8_t nation = 1) {
    VehicleUse u;
    u.registrationNumber = std::move(reg);
    u.registrationNation = nation;
    u.firstUse = first;
    u.lastUse = last;
    u.odometerBegin = odoBegin;
    u.odometerEnd = odoEnd;
    return u;
}

TEST(VehicleUses, OpenRecordsRepeatedLaterAndDuplicatesAreDropped) {
    // An open record goes only when a closed one agrees in registration, first use and starting
    // odometer. Both 0 and 4294967295 count as a time that is not set. The survivors keep their
    // input order, which the indexes below rely on.
    const auto out = uniqueVehicleUses({
        use("A", 1000, 0, 10, 16777215),     // open, closed later: dropped
        use("B", 1000, 0, 10, 16777215),     // open, counterpart has another odometer: kept
        use("A", 1000, 5000, 10, 90),        // closed
        use("A", 1000, 5000, 10, 90),        // repetition
        use("B", 1000, 5000, 11, 90),        // closed
        use("", 1000, 5000, 10, 90),         // no registration
        use("C", 0, 4294967295, 10, 90),     // no use time
        use("D", 4294967295, 7000, 10, 90),  // only a last use
    });
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].registrationNumber, "B");
    EXPECT_EQ(out[0].lastUse, 0);
    EXPECT_EQ(out[1].registrationNumber, "A");
    EXPECT_EQ(out[2].registrationNumber, "B");
    EXPECT_EQ(out[3].registrationNumber, "D");
}

TEST(VehicleUses, OneRecordPerVehicleOrderedByNumberThenNation) {
    const auto out =
        vehiclesFromUses({use("X 1", 500, 900, 120, 150, 2), use("X 1", 100, 300, 100, 120, 2),
                          use("X 1", 100, 300, 7, 8, 1), use("X", 5, 6, 1, 2, 9)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].registrationNumber, "X");
    EXPECT_EQ(out[1].registrationNation, 1);
    EXPECT_EQ(out[2].firstUse, 100);
    EXPECT_EQ(out[2].odometerBegin, 100u);
    EXPECT_EQ(out[2].lastUse, 900);
    EXPECT_EQ(out[2].odometerEnd, 150u);
}

TEST(VehicleUses, RowsCutToThePeriodKeepTheRecordedTimes) {
    ReportModel model;
    // The two bounds are 743 hours apart, one less than 31 days, because summer time begins in
    // between.
    const std::int64_t march1 = 1709247600;  // 2024-03-01 00:00 in the display clock
    const std::int64_t april1 = 1711922400;
    model.vehicleUses = {use("A", march1 - 2 * H, april1 + 20 * H, 100, 200),
                         use("B", march1 + 86400, april1 - 2 * H, 5, 6)};
    auto rows = listVehicleUses(model);  // whole period: unchanged
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].firstUse, march1 - 2 * H);
    EXPECT_EQ(rows[0].firstBeforePeriod, 0);

    const ReportModel view = sliceModelByKey(model, "2024/03");
    rows = listVehicleUses(view);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].firstUse, march1);
    EXPECT_EQ(rows[0].firstBeforePeriod, march1 - 2 * H);
    // The end of the period is exclusive, so a cut use ends one second before it. The recorded
    // time moves to lastAfterPeriod, where 0 means that nothing was cut.
    EXPECT_EQ(rows[0].lastUse, april1 - 1);
    EXPECT_EQ(rows[0].lastAfterPeriod, april1 + 20 * H);
    // The odometer is not cut with the times; it stays the reading at the recorded end.
    EXPECT_EQ(rows[0].odometerEnd, 200u);
    EXPECT_EQ(rows[1].lastUse, april1 - 2 * H);
    EXPECT_EQ(rows[1].lastAfterPeriod, 0);
}

// Looks a forecast up by its limit. -1 equals none of the expected values, so a missing entry
// fails the comparison.
std::int64_t entry(const std::vector<Forecast>& list, std::int64_t max) {
    for (const Forecast& f : list) {
        if (f.max == max) return f.val;
    }
    return -1;
}

TEST(Forecasts, BreaksAndCrewEntry) {
    const std::int64_t s = kDay + 8 * H;
    // The 40-minute rest is too short to reset the driving time, so 4 + 1 = 5 hours stand against
    // a limit of 4.5.
    const std::vector<ActivitySpan> spans = {span(kDay, s, 0), span(s, s + 4 * H, 3),
                                             span(s + 4 * H, s + 4 * H + 40 * M, 0),
                                             span(s + 4 * H + 40 * M, s + 5 * H + 40 * M, 3)};
    std::vector<WorkShift> shifts = {{s, s + 5 * H + 40 * M}};
    auto list = buildForecasts(spans, shifts, 0);
    ASSERT_EQ(list.size(), 8u);
    // The value stops at the limit: 18000 s were driven, 16200 are given.
    EXPECT_EQ(entry(list, 16200), 16200);
    EXPECT_EQ(entry(list, 36000), 5 * H);
    EXPECT_EQ(entry(list, 54000), 5 * H + 40 * M);
    EXPECT_EQ(entry(list, 201600), 5 * H);  // the German week began 2023-12-31 23:00 UTC
    // The 8 hours of rest before the shift do not end the stretch since the last long rest, so it
    // runs from the first span: 8 h + 5 h 40 min.
    EXPECT_EQ(entry(list, 518400), 13 * H + 40 * M);
    EXPECT_EQ(list[0].when, s + 5 * H + 40 * M);
    shifts[0].crew = true;
    list = buildForecasts(spans, shifts, 0);
    ASSERT_EQ(list.size(), 9u);
    // A crew shift adds one entry in the middle, so later entries move by one and are better found
    // by limit than by index.
    EXPECT_EQ(list[4].max, 75600);
    EXPECT_TRUE(buildForecasts(spans, {}, 0).empty());
}

TEST(Forecasts, AvailabilityCountsTowardsTheDrivingBreak) {
    const std::int64_t s = kDay + 8 * H;
    // 30 min of rest, 5 of availability and 10 of rest make the full 45, so only the last hour of
    // driving counts. Without the availability it would be 40 minutes and no reset.
    const std::vector<ActivitySpan> spans = {span(s, s + 4 * H, 3),
                                             span(s + 4 * H, s + 4 * H + 30 * M, 0),
                                             span(s + 4 * H + 30 * M, s + 4 * H + 35 * M, 1),
                                             span(s + 4 * H + 35 * M, s + 4 * H + 45 * M, 0),
                                             span(s + 4 * H + 45 * M, s + 5 * H + 45 * M, 3)};
    const auto list = buildForecasts(spans, {{s, s + 5 * H + 45 * M}}, 0);
    EXPECT_EQ(entry(list, 16200), H);
    EXPECT_EQ(entry(list, 518400), 5 * H + 45 * M);  // no rest of 24 hours: from the first span
}

// Gives one shift more than there are rests, with rest i between shift i and shift i + 1. Starting
// at 0 with a single 10-hour rest, the shifts run from 0 to 8 h and from 18 to 26 h.
std::vector<WorkShift> shiftsWithRests(std::int64_t start, const std::vector<std::int64_t>& rests,
                                       std::int64_t length = 8 * H) {
    std::vector<WorkShift> shifts;
    std::int64_t t = start;
    for (std::size_t i = 0; i <= rests.size(); ++i) {
        shifts.push_back({t, t + length});
        if (i < rests.size()) t += length + rests[i];
    }
    return shifts;
}

TEST(WeeklyRestFindings, TwoWeeksWithoutRegularWeeklyRest) {
    // Week of 2024-03-04 with a 30-hour rest, the next week with a 26-hour rest.
    const std::int64_t monday = 1709510400;  // 2024-03-04 00:00 UTC
    // The 26-hour rest runs from hour 180 to hour 206. The new week begins at hour 168, so the
    // rest belongs to the second week.
    const auto shifts = shiftsWithRests(
        monday + 8 * H, {30 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H, 26 * H});
    std::vector<CommonFinding> findings;
    countWeeklyRestFindings(shifts, {}, findings);
    std::vector<CommonFinding> weekly;
    for (const auto& f : findings) {
        if (f.code == 200816) weekly.push_back(f);
    }
    ASSERT_EQ(weekly.size(), 1u);
    // Values and limits are in minutes: 26 * 60 = 1560 against 45 * 60 = 2700.
    EXPECT_EQ(weekly[0].val, 1560);
    EXPECT_EQ(weekly[0].lim, 2700);
    EXPECT_EQ(weekly[0].lvl, 5);
    EXPECT_EQ(weekly[0].when, monday + 206 * H);
}

TEST(WeeklyRestFindings, TimeOfTheFindingFromTheSpansOfTheRest) {
    // The rest of the finding above, 26 hours from monday + 180 hours.
    const std::int64_t monday = 1709510400;
    const std::int64_t from = monday + 180 * H;
    const std::int64_t to = from + 26 * H;
    const auto shifts = shiftsWithRests(
        monday + 8 * H, {30 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H, 26 * H});
    // The finding is placed at the end of the rest, unless the rest opens with the card absent.
    // Then it moves to the first span with the card in, here 10 hours after the rest began.
    const struct {
        std::vector<ActivitySpan> timeline;
        std::int64_t when;
    } cases[] = {
        {{span(from, to, 0)}, to},  // the card in from the rest's begin
        {{span(from - H, from, 3), span(from, from + 10 * H, 0, true),
          span(from + 10 * H, from + 12 * H, 0), span(from + 12 * H, to + H, 0)},
         from + 10 * H},
        // Out of time order: read in start order all the same.
        {{span(from + 12 * H, to + H, 0), span(from, from + 10 * H, 0, true),
          span(from + 10 * H, from + 12 * H, 0), span(from - H, from, 3)},
         from + 10 * H},
        {{span(from, from + 10 * H, 0), span(from + 10 * H, to, 0, true)}, to},
        {{span(from - 2 * H, from, 0), span(to, to + H, 0)}, to},  // nothing inside
    };
    for (const auto& c : cases) {
        std::vector<CommonFinding> findings;
        countWeeklyRestFindings(shifts, c.timeline, findings);
        // Stops before findings[0] is read from an empty list.
        ASSERT_FALSE(findings.empty());
        EXPECT_EQ(findings[0].code, 200816);
        EXPECT_EQ(findings[0].when, c.when);
    }
}

TEST(WeeklyRestFindings, DaysBetweenRestsShortRestsAndLongShifts) {
    // 24-hour rests 150 hours apart: 200815 with 9000 minutes, level 4.
    std::vector<CommonFinding> findings;
    const std::int64_t start = kDay;
    // The rests run from hour 1 to 25 and from hour 175 to 199. The 150 hours between them are
    // 9000 minutes, and the finding is placed where the second rest begins.
    countWeeklyRestFindings(
        {{start, start + H}, {start + 25 * H, start + 175 * H}, {start + 199 * H, start + 200 * H}},
        {}, findings);
    ASSERT_EQ(findings.size(), 2u);  // 200816 for the second week, then 200815
    EXPECT_EQ(findings[1].code, 200815);
    EXPECT_EQ(findings[1].when, start + 175 * H);
    EXPECT_EQ(findings[1].val, 9000);
    EXPECT_EQ(findings[1].lvl, 4);
    findings.clear();
    // The same layout with exactly 144 hours, or six days, between the rests: the limit itself is
    // still allowed.
    countWeeklyRestFindings(
        {{start, start + H}, {start + 25 * H, start + 169 * H}, {start + 193 * H, start + 194 * H}},
        {}, findings);
    EXPECT_EQ(std::count_if(findings.begin(), findings.end(),
                            [](const CommonFinding& f) { return f.code == 200815; }),
              0);

    // Five 10-hour rests after a weekly rest: findings at the fourth and the fifth.
    findings.clear();
    countWeeklyRestFindings(shiftsWithRests(kDay, {50 * H, 10 * H, 10 * H, 10 * H, 10 * H, 10 * H}),
                            {}, findings);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].code, 200814);

    findings.clear();
    // A single shift has no rests around it, so a finding can only come from its length. With 30
    // minutes of availability there is none, with 2 hours there is one, and its value is the whole
    // shift, 22 * 60 = 1320 minutes, with the availability not deducted.
    WorkShift longShift{kDay, kDay + 22 * H};
    longShift.availabilitySeconds = 30 * M;
    countWeeklyRestFindings({longShift}, {}, findings);
    EXPECT_TRUE(findings.empty());
    longShift.availabilitySeconds = 2 * H;
    countWeeklyRestFindings({longShift}, {}, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].val, 1320);
}

}  // namespace
}  // namespace ddd::report
