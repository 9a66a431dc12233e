#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ddd/report/fleet/FleetCommon.h"

// The data-retention overview: until when the downloads of each driver card and vehicle unit
// must at least be kept (the latest download plus the retention period in calendar months).
namespace ddd::report {

struct RetentionStatus {
    static constexpr std::int32_t pflichtig = 0;
    static constexpr std::int32_t erfuellt = 1;
    static constexpr std::int32_t nichtBewertbar = 2;
};

struct RetentionEntry {
    std::int32_t kind = 0;  // 0 driver card, 1 vehicle unit
    std::string identifier;
    std::optional<std::int64_t> lastDownload;
    std::int64_t keepUntil = 0;
    std::int32_t retentionMonths = 0;
    std::int32_t status = RetentionStatus::nichtBewertbar;
    std::int64_t daysRemaining = 0;
    std::string name;
};

struct RetentionReport {
    std::int32_t retentionMonths = 0;
    std::string caveat;
    std::string cardRootText;
    std::string vuRootText;
    std::vector<RetentionEntry> drivers;
    std::vector<RetentionEntry> units;
    FleetScanTotals scan;
};

// The time that many calendar months later (or earlier), the day clamped to the month's length.
std::int64_t addMonths(std::int64_t utc, std::int32_t months);
RetentionEntry retentionEntry(std::int32_t kind, std::optional<std::int64_t> lastDownload,
                              std::int32_t months, std::int64_t now);
// The German disclaimer with the period in words.
std::string retentionCaveat(std::int32_t months);
// German labels, not translated here.
std::string retentionStatusLabel(std::int32_t status);
std::string fleetKindLabel(std::int32_t kind);

// erfuellt, pflichtig, not assessable, others; then days; then name bytes.
bool retentionSortBefore(const RetentionEntry& a, const RetentionEntry& b);

RetentionReport buildRetentionReport(const std::vector<std::string>& cardRoots,
                                     const std::vector<std::string>& vuRoots,
                                     std::int32_t months, std::int64_t now,
                                     archive::FileArchive* archive);

std::string retentionJson(const RetentionReport& report);
void writeRetentionRowJson(std::string& out, const RetentionEntry& row);

std::string retentionCsv(const RetentionReport& report, char separator);
void writeRetentionCsvRow(std::string& out, char separator, std::string_view lineEnd,
                          const RetentionEntry& row);

}  // namespace ddd::report
