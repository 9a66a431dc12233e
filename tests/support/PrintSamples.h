#pragma once

// Report documents for the printer's tests and benchmarks: a driver month of 60 shifts (one
// page), a driver's whole period over some years, a small vehicle and a finder report.

#include <string>
#include <vector>

namespace ddd::testing {

// March 2024 with two shifts every day but one (60 shifts), marked one-page. The last shift
// carries the vehicle "LAST-ROW 60".
std::string driverMonthHtml();
// The busiest month: March 2024 with two shifts every day (62), a violation in each shift and
// 40 periods that cannot be assessed, marked one-page.
std::string busyDriverMonthHtml();
// Two shifts every working day over the years from 2020, the whole period (many pages), in the
// report language `language`.
std::string driverYearsHtml(int years, const std::string& language = "de");
// The instruction letter of the busy March 2024 (62 violations, several sheets a language) in
// the letter languages, the binding one first.
std::string busyLetterHtml(const std::vector<std::string>& languages);
// A vehicle unit's week, in the report language `language`.
std::string vehicleHtml(const std::string& language = "de");
// The finder's report of every trip of an index of `trips` trips in the vehicles "B-FR 1" to
// "B-FR <trips>", the last one still open, in the report language `language`.
std::string finderReportHtml(int trips, const std::string& language);
// The finder's report of one day asked for through the day field (31.03.2024, the day summer time
// begins, so the times carry their zone): 36 trips of drivers with long names in vehicles named by
// their VIN alone, the widest rows the report has.
std::string finderDayReportHtml(const std::string& language);

}  // namespace ddd::testing
