#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ddd/report/fleet/FleetCommon.h"
#include "ddd/report/rules/RuleSet.h"

// The download-deadline overview: when each driver card (28 days, 7 under the Swiss rules) and
// each vehicle unit (90 days) found in the configured folders must next be downloaded.
namespace ddd::report {

// The status of a row; stored as a 32-bit value, other values can reach the writers.
struct DeadlineStatus {
    static constexpr std::int32_t ok = 0;
    static constexpr std::int32_t dueSoon = 1;
    static constexpr std::int32_t overdue = 2;
    static constexpr std::int32_t nichtBewertbar = 3;
};

struct FleetDeadline {
    std::int32_t kind = 0;  // 0 driver card, 1 vehicle unit
    std::string identifier;
    std::optional<std::int64_t> lastDownload;
    std::int64_t due = 0;
    std::int32_t windowDays = 0;
    std::int32_t status = DeadlineStatus::nichtBewertbar;
    std::int64_t daysRemaining = 0;
    std::string name;
};

struct DeadlineReport {
    RuleSet ruleSet = RuleSet::eu;
    std::string title;
    std::string caveat;
    std::string cardRootText;
    std::string vuRootText;
    std::int32_t cardWindowDays = 0;
    std::int32_t vuWindowDays = 0;
    std::vector<FleetDeadline> drivers;
    std::vector<FleetDeadline> units;
    FleetScanTotals scan;
};

// {window days, lead days} of a kind under the rule set.
std::pair<std::int32_t, std::int32_t> deadlineWindow(std::int32_t kind, RuleSet ruleSet);
FleetDeadline cardDeadline(std::optional<std::int64_t> lastDownload, std::int64_t now,
                           RuleSet ruleSet);
FleetDeadline unitDeadline(std::int64_t lastDownload, std::int64_t currentTime, std::int64_t now);
FleetDeadline deadlineRowByKind(std::int32_t kind, std::optional<std::int64_t> lastDownload,
                                std::int64_t now, RuleSet ruleSet);
std::string deadlineCaveat(RuleSet ruleSet);
// The translated labels; any other kind or status gets the last label.
std::string deadlineKindLabel(std::int32_t kind);
std::string deadlineStatusLabel(std::int32_t status);

// overdue, dueSoon, ok, not assessable, others; then days; then name bytes.
bool deadlineSortBefore(const FleetDeadline& a, const FleetDeadline& b);

DeadlineReport buildDeadlineReport(const std::vector<std::string>& cardRoots,
                                   const std::vector<std::string>& vuRoots, RuleSet ruleSet,
                                   std::int64_t now, archive::FileArchive* archive);

std::string deadlineJson(const DeadlineReport& report);
void writeDeadlineRowJson(std::string& out, const FleetDeadline& row);

std::string deadlineCsv(const DeadlineReport& report, char separator);
void writeDeadlineCsvRow(std::string& out, char separator, std::string_view lineEnd,
                         const FleetDeadline& row);

}  // namespace ddd::report
