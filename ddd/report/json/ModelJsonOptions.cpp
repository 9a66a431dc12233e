/*
 * Builds the options for writing a model and picks the card events and faults that overlap a
 * finding. The picking reduces the finding to one time range and runs both record lists through
 * the same filter.
 */
#include "ddd/report/json/ModelJsonOptions.h"

#include <algorithm>

namespace ddd::report {

namespace {

// Both 0 and the largest unsigned 32-bit value count as no time given.
bool usableTime(std::int64_t t) { return t != 0 && t != 4294967295; }

bool isDeviceType(std::uint8_t type) {
    return (type >= 0x08 && type <= 0x0A) || (type >= 0x30 && type <= 0x3F);
}

void collect(const std::vector<CardEventRecord>& records, std::int64_t from, std::int64_t to,
             std::vector<DeviceHint>& out) {
    for (const CardEventRecord& r : records) {
        if (!isDeviceType(r.eventType) || !usableTime(r.beginTime)) continue;
        const bool endUsable = usableTime(r.endTime);
        // A missing end, or one before the begin, makes the record a single instant at its begin
        // for the overlap test.
        const std::int64_t effectiveEnd =
            endUsable ? std::max(r.beginTime, r.endTime) : r.beginTime;
        // Both bounds are inclusive: a record ending exactly at `from` is kept.
        if (r.beginTime > to || effectiveEnd < from) continue;
        out.push_back(
            DeviceHint{r.eventType, r.beginTime, endUsable ? r.endTime : 0, r.vehicle.number});
    }
}

}  // namespace

ModelJsonOptions makeModelJsonOptions(const tz::ClockSetting& clock, bool showFines,
                                      std::string_view rates, std::string_view caveat) {
    ModelJsonOptions options;
    options.showFines = showFines;
    options.caveat = std::string(caveat);
    // A clock of one hour with summer time leaves options.clock at its default.
    if (!(clock.zone.standardHours == 1 && clock.zone.summerTime)) options.clock = clock;
    // Without fines the catalogue stays untouched and the rates are ignored.
    if (!showFines) return options;
    options.catalogue = fineCatalogue();
    applyFineRates(options.catalogue, rates);
    return options;
}

std::vector<DeviceHint> collectEventsInPeriod(const std::vector<CardEventRecord>& events,
                                              const std::vector<CardEventRecord>& faults,
                                              const Violation& violation) {
    std::int64_t from = 0;
    std::int64_t to = 0;
    // A valid period wins; otherwise the finding's instant serves as a range of zero length, and
    // with neither the result is empty.
    if (violation.periodBeg > 0 && violation.periodEnd > 0 &&
        violation.periodBeg <= violation.periodEnd) {
        from = violation.periodBeg;
        to = violation.periodEnd;
    } else if (violation.when > 0) {
        from = to = violation.when;
    } else {
        return {};
    }
    std::vector<DeviceHint> hints;
    // Events come before faults, each in list order; the result is not sorted by time.
    collect(events, from, to, hints);
    collect(faults, from, to, hints);
    return hints;
}

}  // namespace ddd::report
