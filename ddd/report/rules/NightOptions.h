#pragma once

// The company's night-work choices for one analysis: the company country and night region, the
// kind of driver and of transport, the company's own night block, and what a collective
// agreement changes (night window, trigger, limit). The settings fill it; the model build
// prepares it for the report's driver (per-driver choices and the listed flag applied) before
// the national night-work rules are resolved from it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ddd::report {

// One per-driver choice of the settings: the driver's card and, when chosen, the kinds that
// replace the company's.
struct NightDriverChoice {
    std::string card;
    std::optional<std::int32_t> employment;  // 0 employee, 1 self-employed
    std::optional<std::int32_t> transport;   // 0 goods, 1 passengers

    friend bool operator==(const NightDriverChoice&, const NightDriverChoice&) = default;
};

struct NightOptions {
    std::string country;                     // company country code; empty: no national rules
    std::string region;                      // "ES-CN", "PT-20", "PT-30" or empty
    std::int32_t employment = 0;             // 1 self-employed, else employee
    std::int32_t transport = 0;              // 0 goods, else passengers
    std::optional<std::int32_t> blockStart;  // company night block, minute of the day
    std::int32_t blockMinutes = 0;
    bool driverListed = false;                // the driver is on the company's night-worker list
    std::optional<std::int32_t> agreedStart;  // agreed night window, minute of the day
    std::int32_t agreedMinutes = 0;
    std::optional<std::int64_t> agreedTrigger;  // seconds
    // Seconds; 0 is a value of its own (present), which the rule resolution reads by the row.
    std::optional<std::int64_t> agreedLimit;
    std::vector<std::string> listedCards;
    std::vector<NightDriverChoice> drivers;
    bool employmentFromDriver = false;  // employment comes from a per-driver choice
    bool transportFromDriver = false;   // transport comes from a per-driver choice

    friend bool operator==(const NightOptions&, const NightOptions&) = default;
};

}  // namespace ddd::report
