#pragma once

// The national night-work checks of a report: every entry of the report's night-work rule list
// checked for its own period. The German night-worker rule is checked here (ten hours in the 24
// hours from the start of work, eight hours on average over the calendar month and over every
// four weeks, for a listed driver or from the 48th night of more than two hours of night work in
// a calendar year); every other entry goes to the daily cap of NightWork.h.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/rules/NightCatalog.h"
#include "ddd/report/rules/NightRules.h"
#include "ddd/report/rules/RuleTimeline.h"
#include "ddd/report/rules/Violation.h"

namespace ddd::report {

// One calendar year of the German night-worker count.
struct NightWorkerYear {
    std::int32_t year = 0;
    std::uint32_t nights = 0;     // days whose night interval held more than the trigger
    std::int64_t workerFrom = 0;  // end of the night that reached the status count; 0: not yet

    friend bool operator==(const NightWorkerYear&, const NightWorkerYear&) = default;
};

// A German average that could not be judged because its periods are not fully recorded.
struct NotCheckableNightAverage {
    std::string ruleId;
    std::int64_t beg = 0;  // the 24-hour window
    std::int64_t end = 0;
    std::int64_t val = 0;  // working time in the window
    std::string reason;    // "average_period_incomplete"

    friend bool operator==(const NotCheckableNightAverage&,
                           const NotCheckableNightAverage&) = default;
};

struct NationalNightResult {
    std::vector<Violation> violations;         // in the order found
    std::vector<NightWorkerYear> germanYears;  // ascending by year, from the last German entry
    bool driverListed = false;                 // the German entry's flag
    std::vector<NotCheckableNightAverage> notCheckable;
};

// One German local day of the night-worker calendar.
struct NightCalendarDay {
    std::int64_t dayStart = 0;  // German local midnights bounding the day
    std::int64_t dayEnd = 0;
    std::int32_t year = 0;
    std::int32_t month = 0;
    bool workingDay = false;  // not a Sunday
    std::int64_t work = 0;    // work and driving inside the day
    bool fullyRecorded = false;
    std::int64_t nightStart = 0;  // the night interval that begins on this day
    std::int64_t nightEnd = 0;
    std::int64_t nightWork = 0;

    friend bool operator==(const NightCalendarDay&, const NightCalendarDay&) = default;
};

// The German days around the data (35 days either side) with prefix sums over the working days
// and the night counts per year.
struct NightWorkerCalendar {
    const std::vector<ActivitySpan>* spans = nullptr;
    const NationalNightRule* rule = nullptr;
    bool driverListed = false;
    std::vector<NightCalendarDay> days;
    std::vector<std::int64_t> workSums;        // size days + 1; work of working days
    std::vector<std::int64_t> workingDays;     // number of working days
    std::vector<std::int64_t> incompleteDays;  // working days not fully recorded
    std::map<std::int32_t, NightWorkerYear> years;
};

NationalNightResult checkNationalNightWork(const std::vector<ActivitySpan>& spans,
                                           const RuleTimeline& timeline,
                                           const std::vector<NightRuleSelection>& list);

// spans must not be empty. windowStart/windowEnd: minutes of the night interval of each day.
NightWorkerCalendar buildNightWorkerCalendar(const std::vector<ActivitySpan>& spans,
                                             const NationalNightRule& rule, bool listed,
                                             std::int32_t windowStart, std::int32_t windowEnd);

// Adds to total the seconds of work and driving inside [from, to).
void addWorkSeconds(const std::vector<ActivitySpan>& spans, std::int64_t from, std::int64_t to,
                    std::int64_t& total);

// A finding of a catalogue row: rule = ruleId + suffix, the row's texts, the class judged on the
// working time itself (from 11 h SI, from 13 h VSI, both with the annex as source).
Violation makeNationalNightViolation(const NationalNightRule& rule, const char* suffix,
                                     std::int64_t value, std::int64_t limit, std::int64_t begin,
                                     std::int64_t end);

}  // namespace ddd::report
