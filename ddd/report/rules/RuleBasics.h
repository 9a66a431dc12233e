#pragma once

#include <cstdint>
#include <iterator>
#include <vector>

#include "ddd/report/rules/Violation.h"
#include "ddd/report/timeline/ActivitySpan.h"

// Lengths and small helpers the rule checks share. The checks pull them in with
// `using namespace rule_basics;` inside their own file-local namespace.
namespace ddd::report::rule_basics {

inline constexpr std::int64_t kThreeHours = 10800;
inline constexpr std::int64_t kBreakLimit = 16200;  // driving before a break is due: 4:30:00
inline constexpr std::int64_t kNineHours = 32400;
inline constexpr std::int64_t kElevenHours = 39600;
inline constexpr std::int64_t kDay = 86400;
inline constexpr std::int64_t kWeek = 604800;

// Division and remainder rounding towards minus infinity: times before 1970 fall into the day
// or week they belong to.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

inline std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// Work and driving count as working time.
inline bool isWorking(const ActivitySpan& s) {
    return s.activity == kActivityWork || s.activity == kActivityDriving;
}

inline void append(std::vector<Violation>& to, std::vector<Violation> found) {
    to.insert(to.end(), std::make_move_iterator(found.begin()),
              std::make_move_iterator(found.end()));
}

}  // namespace ddd::report::rule_basics
