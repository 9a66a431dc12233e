#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Months and dates in words, in the report language.
namespace ddd::report {

// "März" for 3; a month outside 1-12 gives "Januar".
std::string monthName(std::uint32_t month);

// "05. März 2024": the looked-up template of the month ("{dd}. März {yyyy}") with "{dd}" the day
// with two digits, "{d}" the day without a leading zero and "{yyyy}" the year.
std::string formatLongDate(std::uint32_t day, std::uint32_t month, std::uint32_t year);

// A compact label of the months named by the well-formed month keys in the list, for example
// "Januar bis März, Mai 2024, Januar 2025"; empty when there are none.
std::string describeMonths(const std::vector<std::string>& keys);

// "Ende" when bit 0 of the entry type of a place record is set, else "Beginn".
std::string beginEndLabel(std::int32_t entryType);

}  // namespace ddd::report
