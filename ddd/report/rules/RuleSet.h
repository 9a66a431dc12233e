#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ddd::report {

// The rule set a driver's activity is checked against. Stored and compared as a 32-bit value;
// values other than the three below can reach the code from stored data and are handled where
// they are read.
enum class RuleSet : std::int32_t {
    eu = 0,    // Regulation (EC) 561/2006 with Directive 2002/15/EC
    arv1 = 1,  // Swiss ARV 1
    arv2 = 2,  // Swiss ARV 2
};

// "eu", "ch_arv1" or "ch_arv2" in any mix of ASCII capitals; nothing is trimmed. No value for
// any other text.
std::optional<RuleSet> parseRuleSet(std::string_view text);

}  // namespace ddd::report
