#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/tz/Zone.h"

// The instruction ledger "Belehrungen.csv": the company's record of which violations each
// driver was instructed about. Rows are only ever added; the file is rewritten whole.
namespace ddd::report {

struct LedgerTable {
    std::vector<std::vector<std::string>> rows;  // data records as read, then new ones
    std::set<std::string> keys;                  // first field of every row
    tz::Zone clock;                              // the clock of the two time columns
};

inline constexpr std::string_view kLedgerKeyTitle = "Verstoss-Schluessel";

// card (percent-encoded except ASCII letters and digits) "|" rule "@" period begin ":" time.
std::string violationKey(std::string_view cardNumber, const Violation& violation);

// The clock a new ledger is written in: the display zone when it has a pair name (0, 1 or 2
// hours with summer time), else UTC, so that the label in the header is always true.
tz::Zone newLedgerClock(tz::Zone displayZone);

// The ledger in the text (empty for a new ledger). The separator is detected from the first
// line, counting `processSeparator` too; the first record is the header only when its first
// field is the key title, otherwise it stays a data row.
LedgerTable readLedger(std::string_view text, char processSeparator);

// The model's legal violations whose keys the ledger lacks, in order; the 48-hour-average rule
// is never selected.
std::vector<Violation> uninstructedViolations(const LedgerTable& ledger, const ReportModel& model);

// Appends one row per violation whose key is new; returns how many were appended.
int makeLedgerRows(LedgerTable& ledger, const ReportModel& model,
                   const std::vector<Violation>& violations, std::int64_t instructedAt,
                   std::string_view evidence, const std::vector<std::string>& languages);

// The whole file: byte order mark, the German header with the clock's suffix, every row.
std::string formatLedgerCsv(const LedgerTable& ledger, char separator);

}  // namespace ddd::report
