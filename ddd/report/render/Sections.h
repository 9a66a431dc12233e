#pragma once

// The informative sections that follow the violation block of the driver-card report: periods
// that cannot be assessed (coverage gaps with their cause) and the events and faults stored on
// the card. Both list what the period view holds and judge nothing.

#include <array>
#include <cstdint>
#include <string>

#include "ddd/report/render/DocumentOptions.h"
#include "ddd/report/model/ReportModel.h"

namespace ddd::report {

// Appends the unassessable-periods section; nothing when the option is off or there is no gap.
void renderGapSection(std::string& out, const ReportModel& model, const RenderOptions& options);

// Appends the events-and-faults section; nothing when the card holds none in the period.
void renderEventSection(std::string& out, const ReportModel& model, const RenderOptions& options);

// "05.03.2024 · 22:00 bis 06.03.2024 · 06:00", or "... bis 23:15" within one display day; each
// time followed by its zone mark when a summer-time switch lies near the span.
std::string formatTimeSpan(std::int64_t from, std::int64_t to);

using SectionWriter = void (*)(std::string&, const ReportModel&, const RenderOptions&);

// The sections in the order the report writes them.
inline constexpr std::array<SectionWriter, 2> driverReportSections{&renderGapSection,
                                                                   &renderEventSection};

}  // namespace ddd::report
