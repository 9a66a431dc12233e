#pragma once

// Building the report model of one driver from the parsed card files.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ddd/report/model/BuildOptions.h"
#include "ddd/report/model/ReportModel.h"
#include "ddd/report/timeline/ActivityProjection.h"
#include "ddd/report/timeline/MergedCardData.h"
#include "ddd/tacho/CardDownload.h"

namespace ddd::report {

// Pointers to the elements of the list, in order; valid while the list is unchanged.
std::vector<const DriverCardFile*> cardFilePointers(const std::vector<DriverCardFile>& files);

// The driver's identity in the model (name, card number, nation, preferred language, licence
// number, plausible birth date, number of files) from the merged card data.
void fillIdentity(ReportModel& model, const MergedCardData& merge);

// Merges and projects the card files (null entries skipped; they must outlive the call), checks
// them against the rule set of the options and assembles the model. Failures are English texts
// in the model (ok false); only exhaustion of memory and programming errors throw.
ReportModel buildReportModel(const std::vector<const DriverCardFile*>& files,
                             const BuildOptions& options);
// The first half of buildReportModel: the card files merged and projected, or the failed model
// when the build stops before the rules. Holds no reference into the card files, so that a
// caller can let them go before the rules are checked (finishReportModel), which hold the most.
struct MergedCards {
    using Clock = std::chrono::steady_clock;
    std::optional<ReportModel> failure;  // set: the build's result, ok false
    std::optional<Projection> projection;
    std::optional<MergedCardData> merge;
    BuildTimings timings;  // of the first half
    Clock::time_point start;
};
MergedCards mergeForModel(const std::vector<const DriverCardFile*>& files, const BuildOptions& options);
// The second half: the rules checked over the merged cards and the model assembled; the same
// model as buildReportModel over the files `merged` was made from, with the same options.
ReportModel finishReportModel(MergedCards&& merged, const BuildOptions& options);

// The same with empty night-work options.
ReportModel buildReportModel(const std::vector<const DriverCardFile*>& files, RuleSet ruleSet,
                             std::uint32_t threadLimit, BuildTimings* timings,
                             std::uint64_t sizeLimit);

// The problem notes of every present card generation in file order (first generation first),
// or "Driver_Activity_Data: failed to parse" for a generation whose activity data failed without
// a note.
std::vector<std::string> collectParseFailures(const std::vector<const DriverCardFile*>& files);

}  // namespace ddd::report
