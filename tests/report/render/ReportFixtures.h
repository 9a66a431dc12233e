/*
 * Builds small, fixed report models from plain calendar times, so that document tests can compare
 * exact text. The helpers for a time, a shift and a violation fill the fields that rarely matter
 * with constants, and driverModel() puts them together into one complete driver. It returns a new
 * model by value, so a test may change its copy freely. Expected strings in the tests repeat these
 * dates, names and numbers, so a change here has to be followed there.
 */
#pragma once

// Synthetic models of a driver and of a vehicle for the document tests.

#include <cstdint>
#include <string>

#include "ddd/report/model/ReportModel.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report::fixtures {

// Gives seconds since 1970 in UTC, with no time zone applied: 17:30 adds 17 * 3600 + 30 * 60 =
// 63000 to the start of the day.
inline std::int64_t at(std::int32_t year, std::uint32_t month, std::int64_t day, int hour = 0,
                       int minute = 0) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

// Driving, work and availability are not fitted to the length from begin to end; a test that adds
// them up has to choose its own values.
inline Shift shift(std::int64_t begin, std::int64_t end, std::int64_t driving,
                   std::string vehicles = {}) {
    Shift s;
    s.begin = begin;
    s.end = end;
    s.drivingSeconds = driving;
    s.workSeconds = 1800;
    s.availabilitySeconds = 600;
    s.activityCount = 7;
    s.vehicles = std::move(vehicles);
    s.restAfterMinutes = 660;
    return s;
}

// The values are seconds, 10:30 hours against a limit of 9:00. A violation of another kind has to
// replace the unit together with both numbers.
inline Violation violation(std::string rule, std::int32_t severity, std::int64_t periodBeg,
                           std::int64_t periodEnd, std::int64_t when) {
    Violation v;
    v.rule = std::move(rule);
    v.family = "eu.561.daily_driving";
    v.instrument = "Regulation (EC) No 561/2006";
    v.article = "Art. 6(1)";
    v.severity = severity;
    v.valNumber = 37800;
    v.limNumber = 32400;
    v.periodBeg = periodBeg;
    v.periodEnd = periodEnd;
    v.when = when;
    return v;
}

// A driver with two shifts in March 2026 (the second ending in April), two legal violations, one
// common finding, one coverage gap and one card event; names carry HTML characters.
inline ReportModel driverModel() {
    ReportModel m;
    m.ok = true;
    m.ruleSet = RuleSet::eu;
    m.driver = "Muster & <Sohn>";
    m.card = "DF\"000123";
    m.nation = 0x0D;
    m.shifts.push_back(shift(at(2026, 3, 2, 6), at(2026, 3, 2, 17, 30), 37800, "B-AB 123"));
    // Runs from 20:00 on 31 March to 04:00 on 1 April, so it crosses a month as well as a day.
    m.shifts.push_back(shift(at(2026, 3, 31, 20), at(2026, 4, 1, 4), 14400));
    m.legalViolations.push_back(violation("eu.561.daily_driving.extended", Severity::serious,
                                          at(2026, 3, 2, 6), at(2026, 3, 2, 17, 30),
                                          at(2026, 3, 2, 6)));
    Violation count = violation("eu.561.daily_driving.extension_count", Severity::verySerious,
                                at(2026, 3, 31, 20), at(2026, 4, 1, 4), at(2026, 3, 31, 20));
    // Without this unit the 3 and the 2 below would be taken in the default unit that the
    // durations use.
    count.unit = ValueUnit::count;
    count.valNumber = 3;
    count.limNumber = 2;
    m.legalViolations.push_back(count);
    m.commonFindings.push_back(CommonFinding{200801, at(2026, 3, 2, 17, 30), 630, 540, 4});
    m.coverageGaps.push_back(CoverageGap{at(2026, 3, 10, 22), at(2026, 3, 11, 6), 0});
    CardEventRecord event;
    event.eventType = 0x08;
    event.beginTime = at(2026, 3, 5, 8);
    // The largest 32-bit value marks an end that is not known, so it must not be printed as a
    // date.
    event.endTime = 4294967295;
    event.vehicle.number = "A&B 1";
    m.mergedCardData.events.push_back(event);
    return m;
}

}  // namespace ddd::report::fixtures
