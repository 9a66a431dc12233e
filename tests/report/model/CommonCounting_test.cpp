/*
 * Checks the findings counted from work shifts and activity spans in two ways. Short scenarios are
 * turned into spans and shifts, counted, filtered by code and compared with values worked out by
 * hand at the edges of each limit. The last test instead compares the counting with a plain
 * reference that walks over every span for each shift, on generated working lives with detected
 * and random shifts. The reference takes some totals from the shift and others from the spans, so
 * a shift must carry sums that fit its spans.
 */
#include "ddd/report/model/CommonCounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "ddd/tz/Calendar.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::ActivitySpan;
using ddd::testing::hms;
using ddd::testing::scenario;
using ddd::testing::utc;

// A winter Monday, so German time is UTC + 1 throughout the short cases.
const std::int64_t kStart = utc(2024, 1, 8, 6);

// One shift over the spans from the first to the end of the last non-rest span.
WorkShift shiftOf(const std::vector<ActivitySpan>& spans, std::size_t first, std::size_t last) {
    // The totals have to be filled in here because limits on driving, working time and breaks are
    // checked against the shift's own sums.
    WorkShift shift;
    shift.begin = spans[first].start;
    shift.end = spans[last].end;
    for (std::size_t i = first; i <= last; ++i) {
        const std::int64_t length = spans[i].end - spans[i].start;
        switch (spans[i].activity) {
            case 3:
                shift.drivingSeconds += length;
                break;
            case 2:
                shift.workSeconds += length;
                break;
            case 1:
                shift.availabilitySeconds += length;
                break;
            case 0:
                shift.restSeconds += length;
                break;
            default:
                shift.unknownSeconds += length;
                break;
        }
    }
    return shift;
}

// The findings of one shift made of the whole scenario.
std::vector<CommonFinding> countOne(const std::string& text) {
    // The shift runs to the end of the last span, so a pause at the end of the text lies inside
    // it. Weekly findings come from the same spans, which is why callers pick their code from the
    // result.
    const auto spans = scenario(kStart, text);
    return countCommonFindings({shiftOf(spans, 0, spans.size() - 1)}, spans);
}

std::vector<CommonFinding> ofCode(const std::vector<CommonFinding>& all, std::int32_t code) {
    std::vector<CommonFinding> out;
    for (const CommonFinding& f : all) {
        if (f.code == code) out.push_back(f);
    }
    return out;
}

TEST(CommonCounting, DailyDrivingLevels) {
    struct Case {
        const char* text;
        std::int64_t val;
        std::int32_t lvl;
    };
    // The limit is 600 minutes and only whole minutes count: 10:00:59 is still 600 and gives
    // nothing, 10:01 gives 601. A val of 0 marks a case that expects no finding.
    const Case cases[] = {
        {"D 3:00, B 0:45, D 3:00, B 0:45, D 4:00:59", 0, 0},
        {"D 3:00, B 0:45, D 3:00, B 0:45, D 4:01", 601, 3},
        {"D 3:00, B 0:45, D 3:00, B 0:45, D 3:00, B 0:45, D 2:01", 661, 4},
        {"D 4:00, B 0:45, D 4:00, B 0:45, D 4:00, B 0:45, D 3:01", 901, 6},
    };
    for (const Case& c : cases) {
        const auto found = ofCode(countOne(c.text), 200801);
        if (c.val == 0) {
            EXPECT_TRUE(found.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.text;
        EXPECT_EQ(found[0].val, c.val) << c.text;
        EXPECT_EQ(found[0].lim, 600);
        EXPECT_EQ(found[0].lvl, c.lvl) << c.text;
    }
    // Dated at the start of the last driving span.
    const auto spans = scenario(kStart, "D 3:00, B 0:45, D 3:00, B 0:45, D 4:01");
    EXPECT_EQ(ofCode(countCommonFindings({shiftOf(spans, 0, 4)}, spans), 200801)[0].when,
              spans[4].start);
}

TEST(CommonCounting, DrivingWithoutSufficientBreak) {
    struct Case {
        const char* text;
        std::vector<std::int64_t> vals;
    };
    // Exactly 4:30 is allowed. One second more is a finding whose value is still 270, since
    // seconds are cut off. A 15-minute break followed later by one of 30 resets the driving time,
    // but 30 minutes first and nothing more before the next driving does not. Availability counts
    // as a break, and the last case also reports the 6 hours still open when the shift ends.
    const Case cases[] = {
        {"D 4:30, B 0:45, D 1:00", {}},
        {"D 4:30:01, B 0:45, D 1:00", {270}},
        {"D 2:00, B 0:15, D 2:00, B 0:30, D 2:00", {}},
        {"D 2:00, B 0:30, D 3:00, B 0:45", {300}},
        {"D 3:00, W 0:10, B 0:40, D 2:00, B 0:45", {300}},
        {"D 5:00, A 0:45, D 6:00", {300, 360}},
    };
    for (const Case& c : cases) {
        const auto found = ofCode(countOne(c.text), 200807);
        ASSERT_EQ(found.size(), c.vals.size()) << c.text;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].val, c.vals[i]) << c.text;
            EXPECT_EQ(found[i].lim, 270);
        }
    }
    const auto levels = ofCode(countOne("D 4:30:01, B 0:45, D 5:00, B 0:45, D 6:00"), 200807);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0].lvl, 3);
    EXPECT_EQ(levels[1].lvl, 4);  // 300 minutes: 30 over
    EXPECT_EQ(levels[2].lvl, 5);  // 360 minutes: 90 over
}

TEST(CommonCounting, WorkBlocksAndShortBreaksBetweenThem) {
    // 3 h work, a 20-minute break, 4 h work: 7 h in two blocks, the break too short.
    auto found = countOne("W 3:00, B 0:20, W 4:00");
    auto shortBreak = ofCode(found, 200811);
    ASSERT_EQ(shortBreak.size(), 1u);
    EXPECT_EQ(shortBreak[0].val, 20);
    EXPECT_EQ(shortBreak[0].lim, 30);
    EXPECT_EQ(shortBreak[0].lvl, 4);
    EXPECT_TRUE(ofCode(found, 200809).empty());

    // Over 9 h of work: measured against 45 minutes.
    found = countOne("W 6:00, B 0:40, W 3:30");
    EXPECT_TRUE(ofCode(found, 200811).empty());
    auto longer = ofCode(found, 200810);
    ASSERT_EQ(longer.size(), 1u);
    EXPECT_EQ(longer[0].val, 40);
    EXPECT_EQ(longer[0].lvl, 1);

    // Six hours and one minute without a break of 15 minutes; short breaks add their gap only.
    found = countOne("W 3:00, B 0:10, D 3:01, B 1:00, W 1:00");
    auto block = ofCode(found, 200809);
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].val, 361);
    EXPECT_EQ(block[0].lim, 360);
    EXPECT_EQ(block[0].lvl, 1);
}

TEST(CommonCounting, CalendarWeeksAndTheirAverage) {
    // 60:00:31 in one week rounds to 3601 minutes: level 0.
    ddd::testing::ScenarioBuilder week(kStart);
    week.add("5x(W 12:00, R 12:00)").add("W 0:00:31");
    // No shifts are needed, because the weekly sums come from the spans alone.
    auto found = countCommonFindings({}, week.spans());
    auto over60 = ofCode(found, 200804);
    ASSERT_EQ(over60.size(), 1u);
    EXPECT_EQ(over60[0].val, 3601);
    EXPECT_EQ(over60[0].lvl, 0);
    EXPECT_EQ(over60[0].when, week.spans().back().start);
    // 60:00:30 rounds half to even: 3600, no finding.
    ddd::testing::ScenarioBuilder even(kStart);
    even.add("5x(W 12:00, R 12:00)").add("W 0:00:30");
    EXPECT_TRUE(ofCode(countCommonFindings({}, even.spans()), 200804).empty());

    // Thirteen weeks of 45 hours: the sum divided by 12 gives 2925 minutes in the thirteenth.
    ddd::testing::ScenarioBuilder weeks(kStart);
    for (int i = 0; i < 13; ++i) weeks.add("5x(W 9:00, R 15:00), R 48:00");
    // 13 times 2700 minutes divided by 12 is 2925, over the limit of 2880. Twelve such weeks give
    // only 2700, so the thirteenth week is the first and only finding.
    found = countCommonFindings({}, weeks.spans());
    const auto average = ofCode(found, 200805);
    ASSERT_FALSE(average.empty());
    EXPECT_EQ(average.back().val, 2925);
    EXPECT_EQ(average.back().lim, 2880);
    EXPECT_EQ(average.size(), 1u);
    EXPECT_EQ(average.back().lvl, 0);
    EXPECT_TRUE(ofCode(found, 200804).empty());
}

TEST(CommonCounting, DailyRestsAndLongShifts) {
    // Five shifts separated by four rests of 10 hours: only the fourth is short (11 h then).
    ddd::testing::ScenarioBuilder b(kStart);
    b.add("4x(D 4:00, B 0:45, D 4:00, R 10:00), D 4:00");
    const auto& spans = b.spans();
    std::vector<WorkShift> shifts;
    // Each round of the scenario is four spans, driving, break, driving and rest. The shift takes
    // the first three and leaves the rest between two shifts.
    for (std::size_t i = 0; i < 16; i += 4) shifts.push_back(shiftOf(spans, i, i + 2));
    shifts.push_back(shiftOf(spans, 16, 16));
    // A rest under 11 hours counts as reduced. The first three rests of 600 minutes are measured
    // against 540 and pass; after three reduced ones the fourth is measured against 660 and fails.
    auto rests = ofCode(countCommonFindings(shifts, spans), 200818);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0].val, 600);
    EXPECT_EQ(rests[0].lim, 660);
    EXPECT_EQ(rests[0].lvl, 3);
    EXPECT_EQ(rests[0].when, shifts[3].end);

    // A 20-hour shift with over 2:10 of breaks: 200812, and its 8-hour rest is short too.
    const auto longDay = scenario(kStart, "D 4:00, B 1:10, D 4:00, B 1:10, W 9:40, R 8:00, D 1:00");
    // The second shift is needed although it is short: a rest is the time up to the next shift, so
    // the last shift of a list gets neither of these two findings.
    const std::vector<WorkShift> two = {shiftOf(longDay, 0, 4), shiftOf(longDay, 6, 6)};
    const auto found = countCommonFindings(two, longDay);
    const auto tooLong = ofCode(found, 200812);
    ASSERT_EQ(tooLong.size(), 1u);
    EXPECT_EQ(tooLong[0].val, 1200);
    EXPECT_EQ(tooLong[0].lim, 900);
    EXPECT_EQ(tooLong[0].lvl, 5);
    EXPECT_EQ(tooLong[0].when, longDay[4].start);
    const auto shortRest = ofCode(found, 200818);
    ASSERT_EQ(shortRest.size(), 1u);
    EXPECT_EQ(shortRest[0].val, 480);
    EXPECT_EQ(shortRest[0].lvl, 3);

    // The same shift flagged as multi-manning: no 200812.
    std::vector<WorkShift> crew = two;
    crew[0].crew = true;
    EXPECT_TRUE(ofCode(countCommonFindings(crew, longDay), 200812).empty());
}

TEST(CommonCounting, NightShiftWithLongWorkingTime) {
    // From 22:00 German time: 10:30 of working time, most of it between 01:00 and 09:00.
    const std::int64_t evening = utc(2024, 1, 8, 21);
    const auto spans = scenario(evening, "D 4:00, B 0:45, D 4:00, B 0:45, W 2:30");
    // Driving from 22:00 to 02:00 gives one hour inside 01:00 to 09:00, the second drive gives
    // four and the work from 07:30 gives one and a half, 390 minutes in all. The reference below
    // asks for at least 260.
    const auto found = ofCode(countCommonFindings({shiftOf(spans, 0, 4)}, spans), 201701);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].val, 630);
    EXPECT_EQ(found[0].lim, 600);
    EXPECT_EQ(found[0].lvl, 1);
    EXPECT_EQ(found[0].when, spans[4].end);
    // The same by day has no night work.
    const auto day = scenario(kStart, "D 4:00, B 0:45, D 4:00, B 0:45, W 2:30");
    EXPECT_TRUE(ofCode(countCommonFindings({shiftOf(day, 0, 4)}, day), 201701).empty());
}

TEST(CommonCounting, FindingClasses) {
    EXPECT_TRUE(isCountFinding(200814));
    EXPECT_FALSE(isCountFinding(200813));
    // For these codes the value is a break or rest that fell short, such as 20 minutes against 30,
    // so a finding lies below its limit instead of above it.
    for (std::int32_t code : {200810, 200811, 200816, 200818}) EXPECT_TRUE(isMinimumFinding(code));
    for (std::int32_t code : {200801, 200814, 200812}) EXPECT_FALSE(isMinimumFinding(code));
}

// Code, time, value and limit of the shift findings, each shift walking over every span: the
// reference for the counting that visits only the spans around a shift.
using Seen = std::tuple<std::int32_t, std::int64_t, std::int64_t, std::int64_t>;

// Findings are collected code group by code group and in shift order within a group. The caller
// compares whole vectors, so this order is part of the result; the level is not compared.
std::vector<Seen> shiftFindingsByWalk(const std::vector<WorkShift>& shifts,
                                      const std::vector<ActivitySpan>& spans,
                                      const std::vector<std::int32_t>& codes) {
    // Only the start of a span decides. A span that begins before the shift is left out even if it
    // reaches into it, and one that begins inside counts with its full length.
    const auto inShift = [](const ActivitySpan& s, const WorkShift& w) {
        return s.start >= w.begin && s.start < w.end;
    };
    const auto working = [](const ActivitySpan& s) { return s.activity == 2 || s.activity == 3; };
    std::vector<Seen> out;
    for (const WorkShift& w : shifts) {  // 200801
        if (w.drivingSeconds < 36060) continue;
        // The start of the shift stands in when no driving span begins inside it, which can happen
        // when a random shift starts 17 seconds into a span.
        std::int64_t when = w.begin;
        for (const ActivitySpan& s : spans) {
            if (s.activity == 3 && inShift(s, w)) when = s.start;
        }
        out.emplace_back(200801, when, w.drivingSeconds / 60, 600);
    }
    for (const WorkShift& w : shifts) {  // 201701
        const std::int64_t work = w.drivingSeconds + w.workSeconds;
        if (work < 36060) continue;
        std::int64_t night = 0;
        for (const ActivitySpan& s : spans) {
            const std::int64_t a = std::max(s.start, w.begin);
            const std::int64_t b = std::min(s.end, w.end);
            if (!working(s) || b <= a) continue;
            // The offset is looked up for each end separately, because German time may switch
            // between summer and winter within the span.
            const std::int64_t la = a + ddd::germanOffsetAt(a);
            const std::int64_t lb = b + ddd::germanOffsetAt(b);
            // d runs over local midnights, and the part of the span between 01:00 and 09:00 of
            // each day is added. The double modulo rounds down to midnight for negative times too.
            // Starting a day early adds nothing, since that day's window ends before the span
            // starts.
            for (std::int64_t d = (la - ((la % 86400) + 86400) % 86400) - 86400; d <= lb;
                 d += 86400) {
                night +=
                    std::max<std::int64_t>(0, std::min(lb, d + 32400) - std::max(la, d + 3600));
            }
        }
        if (night / 60 >= 260) out.emplace_back(201701, w.end, work / 60, 600);
    }
    for (const WorkShift& w : shifts) {  // 200807
        std::int64_t driving = 0, pause = 0, last = 0;
        bool split = false;
        for (const ActivitySpan& s : spans) {
            if (!inShift(s, w)) continue;
            if (s.activity == 3) {
                driving += s.end - s.start, pause = 0, last = s.start;
            } else if (s.activity <= 1) {
                pause += s.end - s.start;
                // 45 minutes of pause reset the driving time, or 30 once an earlier pause of at
                // least 15 has set split. Work or unknown time in between sets the pause back to
                // zero but keeps split and the driving so far.
                if (pause >= 2700 || (pause >= 1800 && split)) {
                    if (driving > 16200) out.emplace_back(200807, last, driving / 60, 270);
                    driving = 0, pause = 0, split = false;
                } else if (pause >= 900) {
                    split = true;
                }
            } else {
                pause = 0;
            }
        }
        // Driving that no sufficient break has closed by the end of the shift is still checked.
        if (driving > 16200) out.emplace_back(200807, last, driving / 60, 270);
    }
    for (const WorkShift& w : shifts) {  // 200809, 200810, 200811
        struct Block {
            std::int64_t total, first, lastStart, lastEnd;
        };
        std::vector<Block> blocks;
        bool open = false, seen = false;
        std::int64_t latest = 0;
        for (const ActivitySpan& s : spans) {
            if (s.end <= w.begin || s.start >= w.end) continue;
            // Time covered by no span since the latest end seen. It is added to the work block, so
            // a hole in the recording does not shorten it; the first span has no gap.
            const std::int64_t gap = seen && s.start > latest ? s.start - latest : 0;
            if (working(s)) {
                if (!open) blocks.push_back({0, s.start, 0, 0});
                blocks.back().total += s.end - s.start + gap;
                blocks.back().lastStart = s.start;
                blocks.back().lastEnd = s.end;
                // A rest, availability or 255 span of 15 minutes or more ends the block. Any
                // shorter one leaves it open and adds only the gap before it, not its own length.
                open = true;
            } else if ((s.activity <= 1 || s.activity == 255) && s.end - s.start >= 900) {
                open = false;
            } else if (open) {
                blocks.back().total += gap;
            }
            // The maximum matters when spans overlap: a shorter span inside a longer one must not
            // pull the end back and create a false gap.
            latest = seen ? std::max(latest, s.end) : s.end;
            seen = true;
        }
        for (const Block& b : blocks) {
            if (b.total >= 21660) out.emplace_back(200809, b.lastStart, b.total / 60, 360);
        }
        const std::int64_t work = w.drivingSeconds + w.workSeconds;
        // The break is judged only between exactly two blocks with at least 6:01 of work in all. A
        // second block that reaches 6:01 by itself already has its 200809.
        if (blocks.size() != 2 || work < 21660 || blocks[1].total >= 21660) continue;
        const std::int64_t g = blocks[1].first - blocks[0].lastEnd;
        const std::int64_t lim = work < 32460 ? 30 : 45;
        // Division cuts toward zero, so these bounds are the same as whole minutes from 0 to lim -
        // 1: 1799 seconds is 29 minutes and counts, 1800 is 30 and does not.
        if (g >= -59 && g <= lim * 60 - 1)
            out.emplace_back(lim == 30 ? 200811 : 200810, blocks[1].lastStart, g / 60, lim);
    }
    // Number of rests under 11 hours since the last one of 24 hours or more. Up to two, the next
    // rest needs 540 minutes and the shift may last 900; from three on it is 660 and 780.
    std::int64_t reduced = 0;
    for (std::size_t i = 0; i + 1 < shifts.size(); ++i) {  // 200812, 200818
        const WorkShift& w = shifts[i];
        const std::int64_t rest = shifts[i + 1].begin - w.end;
        const std::int64_t required = reduced <= 2 ? 540 : 660;
        if (w.end - w.begin >= (reduced <= 2 ? 54060 : 46860) && !w.crew && w.restSeconds >= 7800) {
            std::int64_t when = w.end;
            // The finding is dated at the first span that ends exactly with the shift. A random
            // shift cut 5 seconds short may have none and keeps its own end.
            for (const ActivitySpan& s : spans) {
                if (s.start >= w.begin && s.end == w.end) {
                    when = s.start;
                    break;
                }
            }
            out.emplace_back(200812, when, (w.end - w.begin) / 60, reduced <= 2 ? 900 : 780);
        }
        if (rest / 60 < required) out.emplace_back(200818, w.end, rest / 60, required);
        // Updated after both checks, so a rest affects only the limits of the following shift. A
        // rest of 11 to under 24 hours leaves the count as it is.
        reduced = rest >= 86400 ? 0 : rest < 39600 ? reduced + 1 : reduced;
    }
    std::vector<Seen> kept;
    for (const Seen& f : out) {
        if (std::find(codes.begin(), codes.end(), std::get<0>(f)) != codes.end()) kept.push_back(f);
    }
    return kept;
}

// Shifts over the spans: those the detector cuts, and random ones from the start of one span
// to the end of a later one (or a few seconds off), with totals of the spans they overlap.
std::vector<WorkShift> shiftsOver(const std::vector<ActivitySpan>& spans, std::uint32_t seed,
                                  bool detected) {
    if (detected) return detectShifts(spans, {}, {}, {});
    std::vector<WorkShift> shifts;
    std::size_t i = 0;
    while (true) {
        // A fixed number sequence, so a given seed builds the same shifts in every run and a
        // failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        i += 1 + (seed >> 16) % 9;
        const std::size_t j = i + (seed >> 8) % 40;
        if (j >= spans.size()) break;
        WorkShift w;
        w.begin = spans[i].start + ((seed & 7) == 0 ? 17 : 0);
        // The maximum keeps the shift from ending before it begins when the span is only a few
        // seconds long.
        w.end = std::max(w.begin, spans[j].end - ((seed & 24) == 0 ? 5 : 0));
        w.crew = (seed & 96) == 0;
        for (const ActivitySpan& s : spans) {
            const std::int64_t o = std::min(s.end, w.end) - std::max(s.start, w.begin);
            if (o <= 0) continue;
            // The order follows the activity numbers 0 to 3, which serve as the index; other
            // activities go to the unknown sum.
            std::int64_t* sums[] = {&w.restSeconds, &w.availabilitySeconds, &w.workSeconds,
                                    &w.drivingSeconds};
            *(s.activity <= 3 ? sums[s.activity] : &w.unknownSeconds) += o;
        }
        shifts.push_back(w);
        // The next shift starts at least one span later, so shifts stay in time order and do not
        // overlap.
        i = j;
    }
    return shifts;
}

TEST(CommonCounting, ShiftStepsGiveWhatAWalkOverAllSpansGives) {
    // Codes within a group are compared in their common order, while the order between groups is
    // left open.
    const std::vector<std::vector<std::int32_t>> groups = {
        {200801}, {201701}, {200807}, {200809, 200810, 200811}, {200812, 200818}};
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const auto spans = ddd::testing::roughWorkingLife(kStart, 30, seed);
        for (bool detected : {true, false}) {
            const auto shifts = shiftsOver(spans, seed, detected);
            // Without enough shifts the comparison could pass on two empty lists.
            ASSERT_GT(shifts.size(), 50u);
            const auto all = countCommonFindings(shifts, spans);
            for (const auto& codes : groups) {
                std::vector<Seen> counted;
                for (const CommonFinding& f : all) {
                    if (std::find(codes.begin(), codes.end(), f.code) != codes.end())
                        counted.emplace_back(f.code, f.when, f.val, f.lim);
                }
                EXPECT_EQ(counted, shiftFindingsByWalk(shifts, spans, codes))
                    << "seed " << seed << " detected " << detected << " code " << codes[0];
            }
        }
    }
}

}  // namespace
