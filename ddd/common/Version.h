#pragma once

#include <string_view>

namespace ddd {

// The product, its version and the version of its rules, as reports, the analysis JSON and the
// command line show them.
inline constexpr std::string_view kProductName = "QUORVELIN DDD";
inline constexpr std::string_view kProgramVersion = "0.2.4";
inline constexpr std::string_view kRulesVersion = "2026.12";

}  // namespace ddd
