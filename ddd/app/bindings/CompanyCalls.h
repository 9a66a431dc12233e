#pragma once

// The company's choices on the dashboard: its country and the clock (tachoSetCompany), its
// night-work rules (tachoSetNightRule) and the national night-work rows of a country
// (tachoNightRuleInfo). The two setters answer the settings JSON of what is stored.

#include <string>

namespace ddd::app {

// Country: one of the 32 codes, or "none" to clear it; clock: "utc" or "local". Anything else
// leaves its value. The display clock follows the stored settings afterwards.
std::string setCompanyReply(const std::string& params);

// One night-work choice: op, value, a third element (the kind) and a fourth (a driver's name).
std::string setNightRuleReply(const std::string& params);

// {"country":…,"entries":[…]}: the catalogue rows of the country, in catalogue order.
std::string nightRuleInfoReply(const std::string& params);

}  // namespace ddd::app
