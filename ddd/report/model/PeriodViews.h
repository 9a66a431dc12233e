#pragma once

// Period views of a driver's model: the whole period, one display-clock month or a time range.
// A view is a new, independent model holding every entry of the source that falls into that
// period (the card's faults and merged history included) next to its header and night-work facts.

#include <cstdint>
#include <string>
#include <string_view>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/text/TimeText.h"

namespace ddd::report {

// "" for the whole-period keys "", "all" and "__all__" (exact, case-sensitive); else the key.
std::string normalisePeriodKey(std::string_view key);

// The view for a period key: a complete copy for the whole period, else the month of the key.
ReportModel sliceModelByKey(const ReportModel& model, std::string_view key);

// The view for [from, to); a complete copy when to is not after from.
ReportModel sliceModelByRange(const ReportModel& model, const DateRange& range);

}  // namespace ddd::report
