#pragma once

// The driving-time checks of Regulation (EC) 561/2006: daily driving (9 hours, 10 hours twice
// a calendar week), weekly (56 hours) and two-week (90 hours) driving, and driving without a
// break (a 45-minute break, or 15 then 30 minutes, after 4 hours 30 minutes of driving).

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/SpanSearch.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// Evidence of one daily-driving finding: the extension days of its week counted before it.
struct ExtensionUse {
    std::int32_t allowed = 2;
    std::vector<std::pair<std::int64_t, std::int64_t>> used;

    friend bool operator==(const ExtensionUse&, const ExtensionUse&) = default;
};

// "eu.561.daily_driving" and "eu.561.daily_driving.extended" findings of the days, in the
// order found. A given evidence vector is cleared and gets one entry per finding.
std::vector<Violation> checkDailyDriving(const std::vector<DrivingDay>& days,
                                         std::vector<ExtensionUse>* evidence);
std::vector<Violation> checkDailyDriving(const std::vector<DrivingDay>& days);
// 1 (MI) to 4 (MSI) for a day's driving against the 9-hour or the 10-hour limit.
std::int32_t dailyDrivingSeverity(std::int64_t seconds, bool extended);

// Driving seconds per calendar week (key: weekStart of the week); weeks without driving have
// no entry.
std::map<std::int64_t, std::int64_t> weeklyDrivingTotals(const std::vector<ActivitySpan>& spans,
                                                         const std::int64_t& weekOffset);
std::vector<Violation> checkWeeklyDriving(const std::vector<ActivitySpan>& spans,
                                          const std::int64_t& weekOffset);
std::vector<Violation> checkFortnightDriving(const std::vector<ActivitySpan>& spans,
                                             const std::int64_t& weekOffset);
std::int32_t weeklyDrivingSeverity(std::int64_t seconds);
// The instant at which the driving inside [b, e) passes the limit, the spans taken in list
// order; e when it never does.
std::int64_t drivingLimitReachedAt(const SpanSearch& search, std::int64_t b, std::int64_t e,
                                   std::int64_t limit);
std::int32_t fortnightDrivingSeverity(std::int64_t seconds);

// The running state of one sequence of driving, shared by the EU and the ARV 2 break checks.
struct DrivingSequence {
    explicit DrivingSequence(std::vector<Violation>& output) : out(output) {}

    std::vector<Violation>& out;
    std::int64_t drivingStart = 0;
    std::int64_t drivenSeconds = 0;
    std::int64_t limitReachedAt = 0;
    bool firstPartTaken = false;  // a first part of a split break was taken
    bool drivingSeen = false;

  protected:
    // Ends the sequence at `at`: one finding of `rule` when it drove more than 4:30:00, with
    // the given severity source; then every field is reset.
    void close(std::int64_t at, const RuleReference& reference, const char* rule,
               std::int32_t severitySource);
};

// The break check's sequence of driving.
struct BreakTracker : DrivingSequence {
    using DrivingSequence::DrivingSequence;

    // Ends the sequence at `at` with an "eu.561.breaks.driving_without_break" finding when
    // it drove more than 4:30:00.
    void closeDrivingPeriod(std::int64_t at);
};

// "eu.561.breaks.driving_without_break" findings in the order their sequences close.
std::vector<Violation> checkDrivingBreaks(const std::vector<ActivitySpan>& spans);

}  // namespace ddd::report
