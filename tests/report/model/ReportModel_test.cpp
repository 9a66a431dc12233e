// What the model answers about itself: the violations of each shift, the averaging windows
// worth keeping and the instant at which a finding's detail is shown.

#include "ddd/report/model/ReportModel.h"

#include <gtest/gtest.h>

#include "tests/report/render/ReportFixtures.h"

namespace ddd::report {
namespace {

using fixtures::at;

TEST(ReportModel, ViolationsBelongToOneShift) {
    ReportModel m;
    m.ok = true;
    m.shifts.push_back(fixtures::shift(at(2026, 3, 2, 6), at(2026, 3, 2, 18), 0));
    m.shifts.push_back(fixtures::shift(at(2026, 3, 3, 6), at(2026, 3, 3, 18), 0));
    auto v = [](std::int64_t b, std::int64_t e, std::int64_t t) {
        return fixtures::violation("eu.x", 1, b, e, t);
    };
    m.legalViolations = {
        v(at(2026, 3, 2, 10), at(2026, 3, 3, 10), 0),  // begins in the first, ends in the second
        v(at(2026, 3, 1, 10), at(2026, 3, 2, 8), 0),   // reaches into the first
        v(0, 0, at(2026, 3, 2, 22)),                   // between the two: the earlier
        v(0, 0, at(2026, 3, 1, 1)),                    // before every shift: nowhere
        v(at(2026, 3, 4, 1), at(2026, 3, 4, 2), 0),    // after every shift: nowhere
    };
    EXPECT_EQ(countShiftViolations(m, m.shifts[0], true), 3);
    EXPECT_EQ(countShiftViolations(m, m.shifts[1], true), 0);
    EXPECT_EQ(m.shiftViolationCount(m.shifts[0], true), 3);
    EXPECT_EQ(violationsPerShift(m, true), (std::vector<std::int32_t>{3, 0}));
    const Shift copy = m.shifts[0];
    EXPECT_EQ(countShiftViolations(m, copy, true), 0);  // an equal shift is not the owner

    // Of two shifts with one start, the first in the list owns what lies in both.
    m.shifts.push_back(m.shifts[1]);
    m.legalViolations.push_back(v(0, 0, at(2026, 3, 3, 12)));
    EXPECT_EQ(violationsPerShift(m, true), (std::vector<std::int32_t>{3, 1, 0}));
    EXPECT_EQ(m.shiftViolationCount(m.shifts[1], true), 1);
    EXPECT_EQ(m.shiftViolationCount(m.shifts[2], true), 0);
    m.shifts.pop_back();

    // Common findings count in every shift whose bounds hold them, ends included.
    m.shifts[1].begin = m.shifts[0].end;
    m.commonFindings.push_back(CommonFinding{200801, m.shifts[0].end, 1, 1, 1});
    EXPECT_EQ(countShiftViolations(m, m.shifts[0], false), 1);
    EXPECT_EQ(m.shiftViolationCount(m.shifts[1], false), 1);
    EXPECT_EQ(violationsPerShift(m, false), (std::vector<std::int32_t>{1, 1}));
}

TEST(ReportModel, PruningKeepsTheAveragingWindowsOfAverageFindings) {
    constexpr const char* kAverage = "eu.2002_15.weekly_working_time.over_48h_average";
    ReportModel m;
    const auto window = [](std::int64_t week, std::uint32_t days) {
        AverageWindow w;
        w.week = week;
        w.days = days;
        return w;
    };
    m.pruneAverageWindows();  // nothing to prune
    EXPECT_TRUE(m.averagingWindows.empty());

    const std::int64_t w1 = at(2026, 1, 5), w2 = at(2026, 1, 12), w3 = at(2026, 1, 19);
    m.averagingWindows = {window(w3, 98), window(w1, 98), window(w2, 98), window(w1, 120)};
    m.legalViolations = {
        fixtures::violation(kAverage, 1, w1, w1 + 7 * 86400, w1),
        fixtures::violation("eu.2002_15.weekly_working_time.over_60h", 1, w2, w2 + 1, w2),
        fixtures::violation(std::string(kAverage) + ".x", 1, w3, w3 + 1, w3),  // not exactly
    };
    m.pruneAverageWindows();
    EXPECT_EQ(m.averagingWindows, (std::vector<AverageWindow>{window(w1, 98), window(w1, 120)}));

    m.legalViolations.clear();
    m.pruneAverageWindows();
    EXPECT_TRUE(m.averagingWindows.empty());
}

TEST(ReportModel, DetailIsShownAtItsPeriodBeginElseAtItsTime) {
    ViolationDetail d;
    d.time = at(2026, 3, 2, 18);
    EXPECT_EQ(d.when(), at(2026, 3, 2, 18));
    d.periodBeg = at(2026, 3, 2, 6);
    EXPECT_EQ(d.when(), at(2026, 3, 2, 6));
    d.periodBeg = -5;
    EXPECT_EQ(d.when(), at(2026, 3, 2, 18));
}

}  // namespace
}  // namespace ddd::report
