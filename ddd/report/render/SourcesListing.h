#pragma once

// The sources listing: a plain-text file beside a driver report that names, for the report's
// period, every source download that contributed days, which days came from which file, how far
// each file reaches and when the card says it was read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/render/Provenance.h"
#include "ddd/report/text/TimeText.h"

namespace ddd::report {

// The listing in the calling thread's report language, every line ended by a line feed. The
// period is `range` when range.from < range.to, else the month of `periodKey` (display clock),
// else the whole history. `closingNote` 1 adds the two lines on how to switch the file off.
std::string renderProvenanceText(const Provenance& provenance, std::string_view periodKey,
                                 std::int64_t createdAt, int closingNote, const DateRange& range);

// The label followed by blanks up to `width` code points, or by one blank when it is as long.
std::string padLabel(std::string_view label, std::size_t width);

// Ascending day starts as runs: "01.03.2026 bis 03.03.2026, 05.03.2026".
std::string formatDayRuns(const std::vector<std::int64_t>& days);

// "quellennachweis.txt" in German, else the translated "Quellen" in ASCII lower case + ".txt".
std::string sourcesFileName();

}  // namespace ddd::report
