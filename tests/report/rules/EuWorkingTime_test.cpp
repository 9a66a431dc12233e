/*
 * Exercises the working-time rules: the 60-hour week, the 48-hour average and the breaks within
 * work. Activity strings become spans placed around Monday 1 January 2024, the checks run on them
 * directly or through checkEuRules, and findings are compared as text or by week index. The
 * average check is also compared with a slow model that tries window after window over generated
 * spans. A week above 60 hours that fails the average goes into weeksOver60 instead of the
 * violations, and the engine then raises the severity of its 60-hour finding.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ddd/report/rules/EuRules.h"
#include "ddd/report/rules/WorkingTime.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using ddd::report::EuRuleOptions;
using ddd::testing::describeAll;
using ddd::testing::hms;
using ddd::testing::scenario;
using ddd::testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kEuWorkingTimeMonday = utc(2024, 1, 1);
const std::int64_t kEuWorkingTimeWeek = 604800;
const EuRuleOptions kOptions;

// 40 and 50 hours of work from Monday to Friday.
const char* const k40 = "5x(W 8:00, R 16:00), R 48:00";
// Both patterns fill exactly 168 hours (5 x 24 + 48), so repeated weeks stay aligned to Monday
// 00:00 UTC. A pattern of another length would shift the weeks after it and break the week indexes
// used below.
const char* const k50 = "5x(W 10:00, R 14:00), R 48:00";

std::string weeks(int n, const char* week) { return std::to_string(n) + "x(" + week + ")"; }

// Turns each finding into a week index, 0 being the week that starts at kEuWorkingTimeMonday. The
// division is exact because the findings begin at a UTC week start.
std::vector<std::int64_t> findingWeeks(const ddd::report::AverageWorkingTimeResult& r) {
    std::vector<std::int64_t> list;
    for (const auto& v : r.violations)
        list.push_back((v.periodBeg - kEuWorkingTimeMonday) / kEuWorkingTimeWeek);
    return list;
}

// Pins the limits to the second: 60:00:00 gives nothing, 65:00:00 turns MI into SI and 70:00:00 is
// VSI. The data stop on Saturday, yet the finding spans the whole week and is dated at its end,
// +168 hours.
TEST(EuWorkingTime, WeeksOverSixtyHours) {
    struct Case {
        const char* activity;
        Lines expected;
    };
    const char* rule = "eu.2002_15.weekly_working_time.over_60h ";
    const Case cases[] = {
        {"6x(W 10:00, R 14:00)", {}},
        {"5x(W 10:00, R 14:00), W 10:00:01",
         {std::string(rule) + "60:00:01/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 MI/OWN"}},
        {"5x(W 10:00, R 14:00), D 14:59:59",
         {std::string(rule) + "64:59:59/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 MI/OWN"}},
        {"5x(W 10:00, R 14:00), D 15:00",
         {std::string(rule) + "65:00:00/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 SI/ANNEX_I"}},
        {"5x(W 10:00, R 14:00), W 20:00",
         {std::string(rule) + "70:00:00/60:00:00 [+0:00:00,+168:00:00) @+168:00:00 VSI/ANNEX_I"}},
        // Availability and breaks are no working time.
        {"5x(W 10:00, R 14:00), A 20:00", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto found = ddd::report::checkWeeklyWorkingTime(
            scenario(kEuWorkingTimeMonday, c.activity), kOptions);
        EXPECT_EQ(describeAll(found, kEuWorkingTimeMonday), c.expected);
    }
}

// The work runs from Sunday 22:00 to Monday 02:00 UTC and the driving from 03:00 to 04:00. With
// offset 0 the week gets 2 + 1 hours after midnight. With offset 3600 the boundary moves to Sunday
// 23:00 UTC, leaving 1 hour before it and 3 + 1 after it, and the map keys move back by the same
// hour.
TEST(EuWorkingTime, WeekTotalsSplitAtMonday) {
    const auto spans = scenario(kEuWorkingTimeMonday - 2 * 3600, "W 4:00, A 1:00, D 1:00");
    EXPECT_EQ(
        ddd::report::weeklyWorkingTotals(spans, 0),
        (std::map<std::int64_t, std::int64_t>{{kEuWorkingTimeMonday - kEuWorkingTimeWeek, 7200},
                                              {kEuWorkingTimeMonday, 2 * 3600 + 3600}}));
    EXPECT_EQ(ddd::report::weeklyWorkingTotals(spans, 3600),
              (std::map<std::int64_t, std::int64_t>{
                  {kEuWorkingTimeMonday - kEuWorkingTimeWeek - 3600, 3600},
                  {kEuWorkingTimeMonday - 3600, 4 * 3600}}));
}

TEST(EuWorkingTime, AverageHoldsAroundShortRuns) {
    // A 50-hour week between 40-hour weeks, and 20 weeks of 50 hours with nothing around them:
    // some averaging window keeps 48 hours.
    auto r = ddd::report::checkAverageWorkingTime(
        scenario(kEuWorkingTimeMonday, weeks(20, k40) + ", " + k50 + ", " + weeks(20, k40)),
        kOptions);
    EXPECT_TRUE(r.violations.empty());
    // Twenty such weeks hold 1000 hours, while a 196-day window at a plain 48 hours a week allows
    // 28 x 48 = 1344. The eight empty weeks in such a window count as no work.
    r = ddd::report::checkAverageWorkingTime(scenario(kEuWorkingTimeMonday, weeks(20, k50)),
                                             kOptions);
    EXPECT_TRUE(r.violations.empty());
    EXPECT_TRUE(r.windows.empty());
    EXPECT_TRUE(ddd::report::checkAverageWorkingTime({}, kOptions).violations.empty());
}

// Week 30 of 60 is far enough from both ends that no window of up to 28 weeks around it can reach
// empty time, so it must be reported.
TEST(EuWorkingTime, AverageFailsInTheMiddleOfALongRun) {
    const auto r = ddd::report::checkAverageWorkingTime(
        scenario(kEuWorkingTimeMonday, weeks(60, k50)), kOptions);
    const auto found = findingWeeks(r);
    ASSERT_FALSE(found.empty());
    EXPECT_GT(found.front(), 10);  // the first weeks have windows that reach before the data
    EXPECT_LT(found.back(), 50);
    EXPECT_NE(std::find(found.begin(), found.end(), 30), found.end());
    // Violations and windows run in parallel, and the loop indexes both with i, so a size mismatch
    // has to stop the test here.
    ASSERT_EQ(r.windows.size(), r.violations.size());
    EXPECT_TRUE(r.weeksOver60.empty());
    for (std::size_t i = 0; i < r.violations.size(); ++i) {
        const auto& v = r.violations[i];
        const auto& w = r.windows[i];
        EXPECT_EQ(v.rule, "eu.2002_15.weekly_working_time.over_48h_average");
        EXPECT_EQ(v.valNumber, hms("50:00"));
        EXPECT_EQ(v.limNumber, hms("48:00"));
        EXPECT_EQ(v.when, v.periodBeg + kEuWorkingTimeWeek);
        EXPECT_EQ(v.severity, 1);
        EXPECT_EQ(v.severitySource, ddd::report::OWN);
        EXPECT_EQ(w.week, v.periodBeg);
        // A window lasts 98 to 196 days, that is 14 to 28 weeks.
        EXPECT_GE(w.days, 98u);
        EXPECT_LE(w.days, 196u);
        EXPECT_GT(w.excess, 0);
        // Work is multiplied by seven before the comparison, so the excess is in sevenths of a
        // second and a daily share of a weekly limit needs no rounding.
        EXPECT_EQ(w.excess, 7 * w.work - w.allowance);
        EXPECT_EQ(w.allowance, ddd::report::averagingAllowance(w.windowStart / 86400, w.days));
        EXPECT_EQ(w.windowStart % 86400, 0);
        // The window starts at the latest on the week's Sunday and ends at the earliest after its
        // Monday, so it shares at least one whole UTC day with the week.
        EXPECT_LE(w.windowStart, w.week + 6 * 86400);
        EXPECT_GE(w.windowStart + std::int64_t{w.days} * 86400, w.week + 86400);
        EXPECT_EQ(w.driving, 0);
    }
}

// 50 + 12 hours make 62, below the 65 hours where the 60-hour check alone would give SI. The
// higher severity can therefore come only from combining it with the failed average.
TEST(EuWorkingTime, SixtyTwoHourWeekInTheMiddleIsRaisedByTheEngine) {
    const char* k62 = "5x(W 10:00, R 14:00), W 12:00, R 36:00";
    const auto spans =
        scenario(kEuWorkingTimeMonday, weeks(30, k50) + ", " + k62 + ", " + weeks(29, k50));
    const auto average = ddd::report::checkAverageWorkingTime(spans, kOptions);
    const std::int64_t week30 = kEuWorkingTimeMonday + 30 * kEuWorkingTimeWeek;
    EXPECT_EQ(average.weeksOver60, std::vector<std::int64_t>{week30});
    const auto found = findingWeeks(average);
    // Week 30 is missing from the average findings while its neighbour 29 stays, so one week is
    // not reported under both rules.
    EXPECT_EQ(std::find(found.begin(), found.end(), 30), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), 29), found.end());

    const auto over60 = ddd::report::checkWeeklyWorkingTime(spans, kOptions);
    ASSERT_EQ(over60.size(), 1u);
    EXPECT_EQ(over60[0].severity, 1);
    EXPECT_EQ(over60[0].severitySource, ddd::report::OWN);

    const auto result = ddd::report::checkEuRules(spans, kOptions);
    int raised = 0;
    for (const auto& v : result.violations) {
        if (v.rule != "eu.2002_15.weekly_working_time.over_60h") continue;
        ++raised;
        EXPECT_EQ(v.periodBeg, week30);
        EXPECT_EQ(v.severity, 3);
        EXPECT_EQ(v.severitySource, ddd::report::EU_2016_403_ANNEX_I);
    }
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(result.averageWindows.size(), found.size());
}

TEST(EuWorkingTime, AverageWeekTestCoversTheZonesAroundUtc) {
    // In a long run of 50-hour weeks the week whose two extra hours lie in the last three
    // hours of Sunday (UTC), with no work in the three hours before it, holds 48 hours in a
    // zone east of UTC: no finding for it.
    const char* k50late = "4x(W 10:00, R 14:00), W 8:00, R 62:00, W 2:00";
    // Places the given week at index 30 of a 60-week run, away from the empty time at both ends.
    const auto run = [&](const char* middle) {
        return ddd::report::checkAverageWorkingTime(
            scenario(kEuWorkingTimeMonday, weeks(30, k50) + ", " + middle + ", " + weeks(29, k50)),
            kOptions);
    };
    // With the week moved to run from Sunday 21:00 to Sunday 21:00 UTC, week 30 holds 4 x 10 + 8 =
    // 48 hours, exactly the limit. Week 31 then gains the two late hours instead of losing any, so
    // it is still reported.
    auto found = findingWeeks(run(k50late));
    EXPECT_EQ(std::find(found.begin(), found.end(), 30), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), 29), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), 31), found.end());
    // The same place with an ordinary 50-hour week is reported again, which shows that the late
    // hours made the difference.
    found = findingWeeks(run(k50));
    EXPECT_NE(std::find(found.begin(), found.end(), 30), found.end());
}

TEST(EuWorkingTime, OverlappingWorkSkipsTheAverageCheckAndSaysSo) {
    auto spans = scenario(kEuWorkingTimeMonday, weeks(60, k50));
    // Starts deep in the run. The scenario must hold a work span at or after index 500, which 60
    // weeks of five work and rest pairs provide.
    std::size_t i = 500;
    while (spans[i].activity != ddd::kActivityWork) ++i;
    ddd::ActivitySpan extra = spans[i];
    extra.start = spans[i].end - 1;  // one second into the work span before it
    extra.end = extra.start + 600;
    spans.push_back(extra);
    // The extra span was appended at the end, so the list has to be put back in canonical order
    // before the check reads it.
    std::sort(spans.begin(), spans.end(), ddd::report::detail::canonicalLess);
    // Capturing must begin before the check runs. The message is what tells a skipped check from
    // one that found nothing, since both return empty lists.
    testing::internal::CaptureStderr();
    const auto r = ddd::report::checkAverageWorkingTime(spans, kOptions);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(r.violations.empty());
    EXPECT_TRUE(r.windows.empty());
    EXPECT_TRUE(r.weeksOver60.empty());
    EXPECT_NE(log.find("DIAG: rule checks: 48-hour average: not checked: working spans overlap"),
              std::string::npos)
        << log;
    // The 60-hour check counts the overlap twice and goes on.
    EXPECT_TRUE(ddd::report::checkWeeklyWorkingTime(spans, kOptions).empty());
}

// A six-hour finding covers the whole run but is dated at the moment the work in it reaches six
// hours. In "W 4:00, A 3:00, W 2:30" availability neither counts nor ends the run, so that moment
// is 4 + 3 + 2 = 9 hours in. A total finding covers the stretch between two daily rests and is
// dated at its end, which is why those cases are framed by rests and later work.
TEST(EuWorkingTime, WorkingTimeBreakScenarios) {
    struct Case {
        const char* activity;
        Lines expected;
    };
    const std::string six = "eu.2002_15.breaks.six_hours_consecutive ";
    const std::string total = "eu.2002_15.breaks.total_insufficient ";
    const Case cases[] = {
        {"D 6:00, W 0:00:01, B 0:15",
         {six + "6:00:01/6:00:00 [+0:00:00,+6:00:01) @+6:00:00 MI/OWN"}},
        {"D 6:00, B 0:14:59, W 0:00:01",
         {six + "6:00:01/6:00:00 [+0:00:00,+6:15:00) @+6:14:59 "
                "MI/OWN"}},
        // Two touching 10-minute breaks end a run; with availability between them they do not.
        {"W 5:00, B 0:10, B 0:10, W 2:00", {}},
        {"W 5:00, B 0:10, A 0:01, B 0:10, W 2:00",
         {six + "7:00:00/6:00:00 [+0:00:00,+7:21:00) @+6:21:00 VSI/OWN"}},
        {"W 4:00, A 3:00, W 2:30", {six + "6:30:00/6:00:00 [+0:00:00,+9:30:00) @+9:00:00 SI/OWN"}},
        // Unknown activity and holes end a run without a finding.
        {"W 4:00, U 0:01, W 4:00", {}},
        {"W 4:00, G 0:00:01, W 4:00", {}},
        {"W 6:30, G 0:10, W 1:00", {six + "6:30:00/6:00:00 [+0:00:00,+6:30:00) @+6:00:00 SI/OWN"}},
        {"W 6:59:59, U 1:00", {six + "6:59:59/6:00:00 [+0:00:00,+6:59:59) @+6:00:00 SI/OWN"}},
        // Daily totals: 9:00:00 of work needs 30 minutes, 9:00:01 needs 45.
        {"R 11:00, W 4:30, B 0:30, W 4:30, R 11:00, W 1:00", {}},
        {"R 11:00, W 4:30, B 0:30, W 4:30:01, R 11:00, W 1:00",
         {total + "0:30:00/0:45:00 [+11:00:00,+20:30:01) @+20:30:01 SI/ANNEX_I"}},
        {"R 11:00, W 5:00, B 0:20, W 4:30, R 11:00, W 1:00",
         {total + "0:20:00/0:45:00 [+11:00:00,+20:50:00) @+20:50:00 VSI/ANNEX_I"}},
        {"R 11:00, W 5:00, B 0:31, W 4:30, R 11:00, W 1:00",
         {total + "0:31:00/0:45:00 [+11:00:00,+21:01:00) @+21:01:00 MI/OWN"}},
        {"R 11:00, W 3:30, B 0:20, W 3:30, R 11:00, W 1:00",
         {total + "0:20:00/0:30:00 [+11:00:00,+18:20:00) @+18:20:00 SI/ANNEX_I"}},
        {"R 11:00, W 3:30, B 0:21, W 3:30, R 11:00, W 1:00",
         {total + "0:21:00/0:30:00 [+11:00:00,+18:21:00) @+18:21:00 MI/OWN"}},
        {"R 11:00, W 3:30, B 0:10, W 3:30, R 11:00, W 1:00",
         {six + "7:00:00/6:00:00 [+11:00:00,+18:10:00) @+17:10:00 VSI/OWN",
          total + "0:00:00/0:30:00 [+11:00:00,+18:10:00) @+18:10:00 VSI/ANNEX_I"}},
        // Breaks of 14 minutes count nothing; 15 + 15 minutes count 30.
        {"R 11:00, W 3:00, B 0:14, W 2:00, B 0:14, W 2:00, R 11:00, W 1:00",
         {six + "7:00:00/6:00:00 [+11:00:00,+18:28:00) @+17:28:00 VSI/OWN",
          total + "0:00:00/0:30:00 [+11:00:00,+18:28:00) @+18:28:00 VSI/ANNEX_I"}},
        {"R 11:00, W 3:00, B 0:15, W 2:00, B 0:15, W 2:00, R 11:00, W 1:00", {}},
        // A day at an edge of the data is never measured for its total.
        {"W 7:00, R 11:00", {six + "7:00:00/6:00:00 [+0:00:00,+7:00:00) @+6:00:00 VSI/OWN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto spans = scenario(kEuWorkingTimeMonday, c.activity);
        const auto timeline = ddd::report::buildRuleTimeline(spans, 0);
        EXPECT_EQ(
            describeAll(ddd::report::checkWorkingTimeBreaks(spans, timeline), kEuWorkingTimeMonday),
            c.expected);
    }
}

}  // namespace

namespace {

// The 48-hour average check as the rule states it: every window of every week evaluated one by
// one, the allowance from averagingAllowance. The check must give exactly the same result.
ddd::report::AverageWorkingTimeResult referenceAverage(
    const std::vector<ddd::ActivitySpan>& spans) {
    // before[i] holds the working seconds of all spans ahead of span i. The spans must be sorted
    // and must not overlap, or the lookup below would give wrong sums.
    std::vector<std::int64_t> starts, ends, before;
    std::int64_t sum = 0;
    for (const auto& s : spans) {
        if ((s.activity != 2 && s.activity != 3) || s.start >= s.end) continue;
        starts.push_back(s.start);
        ends.push_back(s.end);
        before.push_back(sum);
        sum += s.end - s.start;
    }
    // Gives the working seconds before instant t, so w(b) - w(a) is the work in [a, b). It takes
    // the last span starting before t and clips it. With spans [0,100) and [200,300), w(250) is
    // 100 + 50 = 150, w(150) is 100 and w(0) is 0.
    const auto w = [&](std::int64_t t) -> std::int64_t {
        std::int64_t i = std::lower_bound(starts.begin(), starts.end(), t) - starts.begin() - 1;
        if (i < 0) return 0;
        return before[i] + std::min(t, ends[i]) - starts[i];
    };
    // Keyed by first day and length. Weeks are seven days apart and their windows overlap widely,
    // so most allowances are needed again for the next week.
    std::map<std::pair<std::int64_t, int>, std::int64_t> allowances;
    ddd::report::AverageWorkingTimeResult result;
    for (const auto& [week, total] : ddd::report::weeklyWorkingTotals(spans, 0)) {
        if (total <= 172800) continue;
        bool complies = false;
        // a and b move the week's start and end from one hour after UTC midnight to three hours
        // before it. They may differ by one step, which allows for a clock change: the week then
        // lasts 167 to 169 hours. One reading within 48 hours clears the week.
        for (int a = 0; a <= 4; ++a) {
            for (int b = 0; b <= 4; ++b) {
                if (std::abs(a - b) > 1) continue;
                if (w(week + kEuWorkingTimeWeek + 3600 - 3600 * b) - w(week + 3600 - 3600 * a) <=
                    172800) {
                    complies = true;
                }
            }
        }
        if (complies) continue;
        // The earliest window starts 195 days before the week's Monday, so its 196 days end with
        // that Monday.
        const std::int64_t d0 = week / 86400 - 195;
        bool kept = false;
        ddd::report::AverageWindow best;
        // u = 201 starts on the week's Sunday. The lower bound 196 - u keeps each window long
        // enough to include the Monday, until the minimum of 98 days takes over at u = 98.
        for (int u = 0; u <= 201 && !complies; ++u) {
            for (int days = std::max(196 - u, 98); days <= 196; ++days) {
                // Work is counted from one hour after the first midnight to three hours before the
                // last, so only work inside the window in every zone from UTC-1 to UTC+3 counts.
                const std::int64_t work =
                    w((d0 + u + days) * 86400 - 10800) - w((d0 + u) * 86400 + 3600);
                auto [it, fresh] = allowances.try_emplace({d0 + u, days}, 0);
                if (fresh) it->second = ddd::report::averagingAllowance(d0 + u, days);
                const std::int64_t excess = 7 * work - it->second;
                // One window within its allowance clears the week, and complies ends the outer
                // loop too.
                if (excess <= 0) {
                    complies = true;
                    break;
                }
                // The strict comparison keeps the first of equal windows, the earliest start and
                // then the shortest. The check has to break ties the same way, as the windows are
                // compared for equality.
                if (!kept || excess < best.excess) {
                    kept = true;
                    best = {week,
                            (d0 + u) * 86400,
                            static_cast<std::uint32_t>(days),
                            work,
                            0,
                            it->second,
                            excess};
                }
            }
        }
        if (complies) continue;
        // Above 60 hours the week is only listed and gets neither a violation nor a window, which
        // keeps those two lists in step.
        if (total > 216000) {
            result.weeksOver60.push_back(week);
            continue;
        }
        auto v = ddd::report::buildViolation(ddd::report::refs::euWeeklyWorkingTime,
                                             "eu.2002_15.weekly_working_time.over_48h_average",
                                             total, 172800, 0, week, week + kEuWorkingTimeWeek,
                                             week + kEuWorkingTimeWeek);
        // Below 56 hours is severity 1 and from there it is 2. Since longer weeks have already
        // left the loop, 3 is reached only at exactly 60:00:00.
        v.severity = total < 201600 ? 1 : (total < 216000 ? 2 : 3);
        v.severitySource = total < 201600 ? ddd::report::OWN : ddd::report::EU_2016_403_ANNEX_I;
        result.violations.push_back(v);
        result.windows.push_back(best);
    }
    return result;
}

TEST(EuWorkingTime, AverageCheckMatchesTheWindowByWindowRule) {
    for (std::uint32_t seed : {1u, 7u}) {
        SCOPED_TRACE(seed);
        auto spans = ddd::testing::workingLife(kEuWorkingTimeMonday, 70, seed);
        // Lighter weeks too: some driving becomes availability.
        if (seed == 7u) {
            // Only the activity changes, not the times, so the spans stay sorted and free of new
            // overlaps.
            for (std::size_t i = 0; i < spans.size(); i += 17) {
                if (spans[i].activity == ddd::kActivityDriving) {
                    spans[i].activity = ddd::kActivityAvailability;
                }
            }
        }
        auto expected = referenceAverage(spans);
        auto actual = ddd::report::checkAverageWorkingTime(spans, kOptions);
        for (auto& window : actual.windows) window.driving = 0;  // the reference leaves it 0
        EXPECT_EQ(actual.violations, expected.violations);
        EXPECT_EQ(actual.windows, expected.windows);
        EXPECT_EQ(actual.weeksOver60, expected.weeksOver60);
        // Guards against a comparison of two empty results, which would pass without testing
        // anything.
        EXPECT_FALSE(expected.violations.empty() && expected.weeksOver60.empty());
    }
}

}  // namespace
