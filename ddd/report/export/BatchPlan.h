#pragma once

// The plan of the export of all drivers: every driver found below a folder with the analysis
// over all of the driver's card downloads, the driver's output folder and the months to write.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/render/Provenance.h"
#include "ddd/report/rules/NightOptions.h"
#include "ddd/report/rules/RuleSet.h"
#include "ddd/tacho/CardBatch.h"

namespace ddd::report {

struct PlannedReport {
    ReportModel model;                   // over all of the driver's card downloads found
    std::string folderName;              // the driver's folder in the output tree, never empty
    std::vector<std::string> monthKeys;  // "YYYY/MM", ascending, never empty
    Provenance provenance;
};

// A found file the plan could not use, with the German reason.
struct SkippedFile {
    std::string path;
    std::string reason;
};

// How many unusable files a plan names; the rest are counted.
inline constexpr std::size_t kSkippedListed = 50;

struct DriverReportPlan {
    std::vector<PlannedReport> reports;  // in ascending order of the driver key
    // Found files that are neither a readable card nor a vehicle-unit download, and files the
    // walk could not handle.
    std::uint32_t filesUnreadable = 0;
    std::uint32_t filesVehicle = 0;  // vehicle-unit downloads (not used further)
    std::vector<SkippedFile> skipped;  // the first kSkippedListed unusable files, in walk order
    std::uint32_t skippedMore = 0;     // unusable files beyond those listed
    std::uint32_t foldersUnreadable = 0;
    std::uint32_t foldersSkipped = 0;
    bool incomplete = false;  // the walk did not complete or met an unreadable folder
    bool ok = true;           // false when the scan failed or the folder could not be read
    std::string error;        // German, when not ok
};

// The driver's name text: name, a blank and the card number (the blank also without a number);
// the card number alone without a name; then, for a known nation, a blank (when there is text
// before it) and the German country name with its sign in parentheses.
std::string driverNameText(std::string_view driver, std::string_view card, std::uint32_t nation);

// The folder name of a name text: ill-formed UTF-8 becomes U+FFFD, every byte below 0x80 other than an ASCII letter, digit, blank,
// "-", "." or "_" becomes "_" (UTF-8 sequences stay whole), trailing blanks and dots are cut;
// "unbekannt" when nothing is left.
std::string driverFolderName(std::string_view nameText);

// The inputs that every driver of one plan shares.
struct DriverPlanInputs {
    RuleSet ruleSet = RuleSet::eu;
    NightOptions night;
    std::string nameFilter;  // empty: every driver; else a case-sensitive part of the folder name
    std::string periodKey;   // normalised: empty for the whole period, else one month key
};

// One driver's plan from the parsed downloads of its group; none when no download parsed, the
// analysis failed, the filter misses the folder name or there is no month to write. The model is
// built on the calling thread alone.
std::optional<PlannedReport> planDriver(const ParsedDriverFiles& group,
                                        const DriverPlanInputs& inputs);

// Scans the folder and its subfolders and plans every driver, the drivers on parallel threads.
// Scan failures and an unreadable folder give ok false with the German reason; an exception of
// one driver's step leaves the call. Drivers whose folder names come out equal get " (2)",
// " (3)", ... in plan order.
DriverReportPlan planDriverReports(const std::string& folder, std::string_view periodKey,
                                   std::string_view nameFilter, RuleSet ruleSet,
                                   const NightOptions& night);

}  // namespace ddd::report
