/*
 * Checks how activity spans are grouped into shifts and how shifts become report rows. The
 * detection tests lay out spans as offsets from one fixed midnight and pass them through
 * detectShifts, partly with condition and place marks that take duty out of a shift or bring it
 * back. The row tests skip detection and hand ready-made shifts to buildShiftRows with spans and
 * vehicle uses, so a fault in one step does not hide in the other. Where a list is stored and then
 * indexed at several places, its size is asserted first.
 */
#include <gtest/gtest.h>

#include "ddd/report/model/ShiftRows.h"
#include "ddd/report/model/Shifts.h"
#include "tests/report/model/TimeUnits.h"

namespace ddd::report {
namespace {

using namespace time_units;

constexpr std::int64_t kShiftDetectionDay = 1704067200;  // 2024-01-01 00:00 UTC, a Monday

ActivitySpan shiftSpan(std::int64_t a, std::int64_t b, std::uint32_t act, std::uint16_t word = 0) {
    ActivitySpan s;
    s.start = a;
    s.end = b;
    s.activity = act;
    s.changeWord = word;
    return s;
}

// Leaves the second argument of detectShifts empty; a test without marks passes the spans alone.
std::vector<WorkShift> shiftsOf(const std::vector<ActivitySpan>& spans,
                                const std::vector<RuleInputMark>& conditions = {},
                                const std::vector<RuleInputMark>& places = {}) {
    return detectShifts(spans, {}, conditions, places);
}

TEST(ShiftDetection, ShortBreakDoesNotEndShift) {
    const std::int64_t d = kShiftDetectionDay;
    const auto shifts = shiftsOf(
        {shiftSpan(d, d + 6 * H, 0), shiftSpan(d + 6 * H, d + 10 * H, 3),
         shiftSpan(d + 10 * H, d + 10 * H + 45 * M, 0),
         shiftSpan(d + 10 * H + 45 * M, d + 15 * H, 3), shiftSpan(d + 15 * H, d + 29 * H, 0),
         shiftSpan(d + 29 * H, d + 31 * H, 2), shiftSpan(d + 31 * H, d + 48 * H, 0)});
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_EQ(shifts[0].begin, d + 6 * H);
    EXPECT_EQ(shifts[0].end, d + 15 * H);
    // 4 h before the break plus 4 h 15 min after it. The 14 h rest that ends the shift is not part
    // of restSeconds, which holds just the break inside.
    EXPECT_EQ(shifts[0].drivingSeconds, 8 * H + 15 * M);
    EXPECT_EQ(shifts[0].restSeconds, 45 * M);
    EXPECT_EQ(shifts[0].pieceCount, 3);
    EXPECT_EQ(shifts[1].begin, d + 29 * H);
    EXPECT_EQ(shifts[1].end, d + 31 * H);
}

TEST(ShiftDetection, LaterOfTwoLongRestsWithinFifteenHoursEndsTheShift) {
    const std::int64_t d = kShiftDetectionDay;
    // Duty 00:00-01:00 on day 0, rest 9.5 h, duty 10:30-11:00 (same day: one run), rest to next
    // day ... build candidates on separate days so the gaps are real.
    const auto shifts =
        shiftsOf({shiftSpan(d + 22 * H, d + 23 * H, 2), shiftSpan(d + 23 * H, d + 33 * H, 0),
                  shiftSpan(d + 33 * H, d + 34 * H, 3), shiftSpan(d + 34 * H, d + 50 * H, 0),
                  shiftSpan(d + 50 * H, d + 51 * H, 3), shiftSpan(d + 51 * H, d + 70 * H, 0)});
    // Gaps: 10 h from 23:00 (within 15 h of 22:00) and 16 h from 34:00 (12 h after start).
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_EQ(shifts[0].begin, d + 22 * H);
    // The 10 h rest therefore lies inside the shift. Had it ended the shift, the end would be 23 h
    // and the duty from 33 h to 34 h would stand as a third shift.
    EXPECT_EQ(shifts[0].end, d + 34 * H);
    EXPECT_EQ(shifts[1].begin, d + 50 * H);
}

TEST(ShiftDetection, CrossingDutyIsExcludedUnlessANewWorkPeriodBegins) {
    const std::int64_t d = kShiftDetectionDay;
    const std::int64_t crossing = d + 12 * H;
    const std::vector<ActivitySpan> spans = {shiftSpan(d + 6 * H, d + 11 * H, 3),
                                             shiftSpan(d + 11 * H, crossing + 40 * M, 0),
                                             shiftSpan(crossing + 40 * M, crossing + 90 * M, 2),
                                             shiftSpan(crossing + 90 * M, d + 48 * H, 0)};
    const std::vector<RuleInputMark> cond = {{crossing, 3}};
    auto shifts = shiftsOf(spans, cond);
    ASSERT_EQ(shifts.size(), 1u);
    // The duty begins 40 minutes after the condition mark and is left out, so the shift ends with
    // the driving before it. A place mark at the same instant brings the duty back, and the end
    // moves to 13:30.
    EXPECT_EQ(shifts[0].end, d + 11 * H);
    shifts = shiftsOf(spans, cond, {{crossing, 2}});
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_EQ(shifts[0].end, crossing + 90 * M);
}

TEST(ShiftDetection, OutOfScopeWithoutEndExcludesEverythingAfter) {
    const std::int64_t d = kShiftDetectionDay;
    // The mark at 10:30:30 counts from 10:30; the unmatched begin excludes all later duty.
    const auto shifts =
        shiftsOf({shiftSpan(d + 6 * H, d + 10 * H, 3), shiftSpan(d + 10 * H, d + 11 * H, 0),
                  shiftSpan(d + 11 * H, d + 14 * H, 3)},
                 {{d + 10 * H + 30 * M + 30, 1}});
    // The rest from 10:00 is one hour, too short to end a shift, so it is the mark that keeps the
    // driving from 11:00 out.
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_EQ(shifts[0].end, d + 10 * H);
}

TEST(ShiftDetection, EmptyDrivingSpanBeforeNextDayIsNoDutyAndCrewEndingAtStartDoesNotCount) {
    const std::int64_t d = kShiftDetectionDay;
    // This bit in a span's change word is what makes its shift a crew shift; the later work span
    // has word 0.
    const std::uint16_t crew = 0x4000;
    const auto shifts = shiftsOf(
        {shiftSpan(d + 2 * H, d + 8 * H, 3, crew), shiftSpan(d + 8 * H, d + 23 * H + 59 * M, 0),
         shiftSpan(d + 23 * H + 59 * M, d + 23 * H + 59 * M, 3),
         shiftSpan(d + 23 * H + 59 * M, d + 32 * H, 0), shiftSpan(d + 32 * H, d + 36 * H, 2)});
    // The driving span at 23:59 has equal start and end. Counted as duty, it would give a shift of
    // its own or move a boundary checked below.
    ASSERT_EQ(shifts.size(), 2u);
    EXPECT_TRUE(shifts[0].crew);
    EXPECT_EQ(shifts[0].end, d + 8 * H);
    EXPECT_EQ(shifts[1].begin, d + 32 * H);
    EXPECT_FALSE(shifts[1].crew);
    EXPECT_TRUE(shiftsOf({shiftSpan(d, d + 86400, 0)}).empty());
}

TEST(ShiftRows, NightMinutesStopsAndContiguousRest) {
    const std::int64_t d = kShiftDetectionDay;
    const std::vector<WorkShift> shifts = {{d + 21 * H, d + 31 * H + 30 * M}};
    const std::vector<ActivitySpan> spans = {
        shiftSpan(d + 21 * H, d + 31 * H, 3), shiftSpan(d + 31 * H, d + 31 * H + 10 * M, 0),
        shiftSpan(d + 31 * H + 10 * M, d + 31 * H + 20 * M, 255),
        shiftSpan(d + 31 * H + 20 * M, d + 31 * H + 30 * M, 0)};
    const auto rows = buildShiftRows(shifts, spans, spans, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].drivingNightMinutes, 480);  // 22:00-06:00 of the default window
    EXPECT_EQ(rows[0].drivingMinutes, 600);
    // Two rests with ten minutes of activity 255 between them make one stop. Their minutes add up
    // to 20, and the ten between go to unknownMinutes.
    EXPECT_EQ(rows[0].stops, 1);
    EXPECT_EQ(rows[0].restMinutes, 20);
    EXPECT_EQ(rows[0].unknownMinutes, 10);
    EXPECT_TRUE(rows[0].low);
    // No shift follows, so there is no rest to measure.
    EXPECT_EQ(rows[0].restAfterMinutes, 0);
}

TEST(ShiftRows, DailyRestCappedByTheShiftsDayAndVehiclesListedOnce) {
    const std::int64_t d = kShiftDetectionDay;
    WorkShift first{d + 6 * H, d + 20 * H};
    first.availabilitySeconds = 0;
    const std::vector<WorkShift> shifts = {first, {d + 32 * H, d + 40 * H}};
    const std::vector<ShiftVehicleUse> uses = {{d + 6 * H, d + 86399, 100, 250, "AB 1"},
                                               {d + 7 * H, d + 9 * H, 250, 260, "AB 1"},
                                               {d + 9 * H, d + 10 * H, 260, 270, "CD 2"}};
    const auto rows =
        buildShiftRows(shifts, std::vector{shiftSpan(d + 6 * H, d + 20 * H, 2)}, {}, uses);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].restAfterMinutes, 720);
    // The rest lasts 12 h, but the 24 h counted from the shift's start at 06:00 end at 30 h, which
    // leaves 10 h after the end at 20:00.
    EXPECT_EQ(rows[0].dailyRestMinutes, 600);
    EXPECT_FALSE(rows[0].low);
    EXPECT_EQ(rows[0].vehicles, "AB 1, CD 2");
    EXPECT_EQ(rows[0].distance, 0);  // the use ending 23:59:59 lies after the shift's end
    EXPECT_TRUE(rows[1].vehicles.empty());
    EXPECT_TRUE(rows[1].low);
    EXPECT_TRUE(buildShiftRows({{d, d + H}}, {}, {}, {})[0].vehicles.empty());
    const auto late = buildShiftRows({{d + 20 * H, d + 24 * H}}, {}, {}, uses);
    // The use ending at 23:59:59 falls into this shift and brings its full 250 - 100, though it
    // began at 06:00. The other two ended by 10:00, so CD 2 is not listed.
    EXPECT_EQ(late[0].distance, 150);
    EXPECT_EQ(late[0].vehicles, "AB 1");
}

}  // namespace
}  // namespace ddd::report
