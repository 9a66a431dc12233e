#pragma once

// What shapes one analysis JSON: the optional members, the display clock it states and the whole
// fine setting; and the device events that the document lists beside a legal finding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/FineCatalog.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/tacho/CardEvents.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {

// A named view of the document, written as "view", "sections" and "coverageStatus" (after
// "clock"). While one is present the writers add the members that give times in UTC seconds
// ("whenUtc", "fromUtc", ...) and leave out evidence and device hints.
struct JsonViewPart {
    std::string name;
    std::vector<std::string> sections;
    std::int64_t coverageGaps = 0;
    std::int64_t coverageSeconds = 0;
    bool hasCoverage = false;

    friend bool operator==(const JsonViewPart&, const JsonViewPart&) = default;
};

struct ModelJsonOptions {
    bool includeActivities = true;
    std::optional<tz::ClockSetting> clock;  // stated as "clock" when present
    bool pretty = false;
    std::string periodText;  // when not empty, written as "period" instead of the model's dates
    bool showFines = false;  // the fines member "bussgeld"
    bool includeVehicleUses = true;
    bool includeDeviceHints = true;
    // The catalogue of the estimate; without entries the built-in one is used.
    FineCatalogue catalogue{3, {}};
    std::string caveat;  // empty: the built-in disclaimer
    std::optional<JsonViewPart> view;
};

// The options every document of the program is written with: the display clock unless it is the
// default one hour with summer time (whatever its other fields), and with fines shown the
// built-in catalogue with the user's rates ("family,r1,r2|...") applied and the user's caveat.
ModelJsonOptions makeModelJsonOptions(const tz::ClockSetting& clock, bool showFines,
                                      std::string_view rates, std::string_view caveat);

// One power-supply, motion-data or recording-equipment event that overlaps a finding.
struct DeviceHint {
    std::uint8_t type = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;  // 0 when the record has no usable end
    std::string plate;

    friend bool operator==(const DeviceHint&, const DeviceHint&) = default;
};

// The records of `events` (then `faults`) of the types 0x08-0x0A and 0x30-0x3F that overlap the
// finding's period (both bounds above 0 and in order; else its time alone), in record order.
std::vector<DeviceHint> collectEventsInPeriod(const std::vector<CardEventRecord>& events,
                                              const std::vector<CardEventRecord>& faults,
                                              const Violation& violation);

}  // namespace ddd::report
