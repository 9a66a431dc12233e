#include <gtest/gtest.h>

#include "ddd/report/rules/EuDriving.h"
#include "ddd/report/rules/EuRest.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using ddd::testing::describeAll;
using ddd::testing::scenario;
using ddd::testing::utc;
using Lines = std::vector<std::string>;

const std::int64_t kStart = utc(2024, 3, 4, 6);

struct EuBreaksCase {
    const char* activity;
    Lines expected;
};

TEST(EuBreaks, DrivingWithoutBreakScenarios) {
    const char* rule = "eu.561.breaks.driving_without_break ";
    const EuBreaksCase cases[] = {
        {"", {}},
        {"D 4:30", {}},
        {"D 4:30:01", {std::string(rule) + "4:30:01/4:30:00 [+0:00:00,+4:30:01) @+4:30:00 MI"}},
        {"D 2:00, D 2:30:01",
         {std::string(rule) + "4:30:01/4:30:00 [+0:00:00,+4:30:01) @+4:30:00 MI"}},
        // A 45-minute break ends the sequence; so do 15 then 30 minutes.
        {"D 4:30, B 0:45, D 4:30", {}},
        {"D 4:00, B 0:15, D 0:30, B 0:30", {}},
        {"D 4:00, B 0:15, D 1:00, B 0:30",
         {std::string(rule) + "5:00:00/4:30:00 [+0:00:00,+5:15:00) @+4:45:00 SI"}},
        // 15:00 exactly is a first part; 14:59 is not, and the 30 minutes become the first part.
        {"D 2:00, B 0:15, D 3:00, B 0:30, D 1:00",
         {std::string(rule) + "5:00:00/4:30:00 [+0:00:00,+5:15:00) @+4:45:00 SI"}},
        {"D 2:00, B 0:14:59, D 3:00, B 0:30, D 1:00",
         {std::string(rule) + "6:00:00/4:30:00 [+0:00:00,+6:44:59) @+4:44:59 VSI"}},
        // One rest of 40 minutes is only a first part.
        {"D 4:00, B 0:40, D 1:00, B 0:45",
         {std::string(rule) + "5:00:00/4:30:00 [+0:00:00,+5:40:00) @+5:10:00 SI"}},
        // 30 then 15 minutes does not qualify.
        {"D 4:00, B 0:30, D 0:10, B 0:15, D 1:00",
         {std::string(rule) + "5:10:00/4:30:00 [+0:00:00,+5:55:00) @+5:15:00 SI"}},
        // Contiguous rest spans form one run; work between them splits it.
        {"D 4:00, B 0:25, B 0:20, D 4:00", {}},
        {"D 4:00, B 0:25, W 0:01, B 0:20, D 1:00",
         {std::string(rule) + "5:00:00/4:30:00 [+0:00:00,+5:46:00) @+5:16:00 SI"}},
        // Availability is no break, also for a co-driver in a crew.
        {"D* 4:00, A* 1:00, D* 0:31",
         {std::string(rule) + "4:31:00/4:30:00 [+0:00:00,+5:31:00) @+5:30:00 MI"}},
        // Unknown activity and holes in the data close the sequence without a finding.
        {"D 3:00, U 0:10, D 3:00", {}},
        {"D 3:00, G 0:10, D 3:00", {}},
        {"D 4:31, G 1:00, D 1:00",
         {std::string(rule) + "4:31:00/4:30:00 [+0:00:00,+4:31:00) @+4:30:00 MI"}},
        {"D 4:31, U 1:00, D 4:00",
         {std::string(rule) + "4:31:00/4:30:00 [+0:00:00,+4:31:00) @+4:30:00 MI"}},
        {"D 6:00", {std::string(rule) + "6:00:00/4:30:00 [+0:00:00,+6:00:00) @+4:30:00 VSI"}},
        {"D 5:59:59", {std::string(rule) + "5:59:59/4:30:00 [+0:00:00,+5:59:59) @+4:30:00 SI"}},
        // A sequence runs across rests shorter than a qualifying break, also over midnight.
        {"W 0:30, D 4:00, B 0:10, D 0:31, R 0:44:59, D 0:01",
         {std::string(rule) + "4:32:00/4:30:00 [+0:30:00,+5:56:59) @+5:10:00 MI"}},
    };
    for (const EuBreaksCase& c : cases) {
        SCOPED_TRACE(c.activity);
        const auto found = ddd::report::checkDrivingBreaks(scenario(kStart, c.activity));
        EXPECT_EQ(describeAll(found, kStart), c.expected);
        for (const auto& v : found) {
            EXPECT_EQ(v.family, "eu.561.breaks");
            EXPECT_EQ(v.limNumber, 16200);
        }
    }
}

TEST(EuBreaks, TrackerClosesOnlyOverTheLimitAndAlwaysResets) {
    std::vector<ddd::report::Violation> out;
    ddd::report::BreakTracker t(out);
    t.drivingSeen = true;
    t.drivingStart = 100;
    t.drivenSeconds = 16200;
    t.firstPartTaken = true;
    t.closeDrivingPeriod(500);
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(t.drivingSeen || t.firstPartTaken);
    EXPECT_EQ(t.drivenSeconds, 0);

    t.drivingSeen = true;
    t.drivingStart = 100;
    t.drivenSeconds = 18000;
    t.limitReachedAt = 16300;
    t.closeDrivingPeriod(900);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].severity, 2);
    EXPECT_EQ(out[0].periodBeg, 100);
    EXPECT_EQ(out[0].periodEnd, 900);
    EXPECT_EQ(out[0].when, 16300);
    EXPECT_EQ(out[0].severitySource, ddd::report::EU_2006_22_ANNEX_III);
    EXPECT_EQ(t.limitReachedAt, 0);
    EXPECT_EQ(t.drivingStart, 0);
}

TEST(EuBreaks, DrivingWithoutBreakSeverityBands) {
    EXPECT_EQ(ddd::report::drivingWithoutBreakSeverity(16201), 1);
    EXPECT_EQ(ddd::report::drivingWithoutBreakSeverity(17999), 1);
    EXPECT_EQ(ddd::report::drivingWithoutBreakSeverity(18000), 2);
    EXPECT_EQ(ddd::report::drivingWithoutBreakSeverity(21599), 2);
    EXPECT_EQ(ddd::report::drivingWithoutBreakSeverity(21600), 3);
}

}  // namespace
