#pragma once

// The analysed model of one driver, which every report, export and page view reads. A plain
// value: it owns all its texts and lists; copies are deep and moves take everything over.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ddd/report/timeline/ActivitySpan.h"
#include "ddd/report/model/CommonFinding.h"
#include "ddd/report/model/CoverageGaps.h"
#include "ddd/report/model/Forecasts.h"
#include "ddd/report/model/SourceFacts.h"
#include "ddd/report/timeline/MergedCardData.h"
#include "ddd/report/rules/NightRules.h"
#include "ddd/report/rules/NightWorkNational.h"
#include "ddd/report/rules/RuleSet.h"
#include "ddd/report/model/ShiftRows.h"
#include "ddd/report/model/Shifts.h"
#include "ddd/report/rules/Violation.h"
#include "ddd/report/model/ViolationDetails.h"
#include "ddd/report/rules/WorkingTime.h"

namespace ddd::report {

// A work shift followed by the shift row of the same index.
struct Shift : WorkShift, ShiftRow {
    friend bool operator==(const Shift&, const Shift&) = default;
};

struct ReportModel {
    bool ok = false;
    std::string error;  // English reason of a failed build
    RuleSet ruleSet = RuleSet::eu;
    std::string driver;
    std::string card;
    std::uint32_t nation = 0;
    std::string birthDate;  // "dd.mm.yyyy" or empty
    std::string preferredLanguage;
    std::string licenceNumber;
    std::uint32_t filesMerged = 0;
    // Filled by the caller that gathered the card files.
    bool hasScanFacts = false;
    std::string scanFolder;
    bool groupResolved = false;
    std::uint32_t scanFoldersUnreadable = 0;
    std::vector<std::string> scanUnreadableFolders;  // the named ones among scanFoldersUnreadable
    // System and other users' folders a whole-drive search was refused: no gap in the user's data.
    std::uint32_t scanFoldersForeign = 0;
    std::uint32_t scanFilesUnreadable = 0;
    // The files among scanFilesUnreadable whose names are no valid text, as far as the search
    // listed them (U+FFFD for the bad bytes).
    std::vector<std::string> scanNamesNotText;
    std::uint32_t scanFilesNotDownloaded = 0;
    bool scanWholeDisk = false;
    bool scanCancelled = false;
    bool scanCutShort = false;
    std::string scanCutShortAt;
    // Every download of the group, in the order read: what it gave and what it lacks.
    std::vector<SourceFile> sources;
    // Names of the searched folders' card downloads cut short before anything names their card.
    std::vector<std::string> unreadableFiles;
    // The signature verdict that speaks for every download analysed (sign::groupVerdict); filled
    // by the caller that took the verdicts, and then the view's badge.
    std::optional<FileVerification> verification;
    std::vector<Shift> shifts;
    std::vector<CommonFinding> commonFindings;  // EU rule set only
    std::vector<Violation> legalViolations;
    std::vector<ViolationDetail> violationDetails;  // the evidence of each legal violation
    // Windows of the 48-hour weekly working-time average (EU rule set); week is the key instant.
    std::vector<AverageWindow> averagingWindows;
    std::int32_t averagingMode = 0;
    std::vector<Forecast> forecasts;  // EU rule set only
    std::vector<ActivitySpan> activities;
    std::vector<CoverageGap> coverageGaps;
    // Night-work facts of the EU rule set with a company country; empty otherwise.
    std::string nightCountry;
    std::string nightRegion;
    std::int32_t nightEmployment = 0;
    std::int32_t nightTransport = 0;
    std::optional<std::uint32_t> nightBlockStart;
    std::int32_t nightBlockMinutes = 0;
    bool driverListed = false;
    std::optional<std::uint32_t> nightAgreedStart;
    std::int32_t nightAgreedMinutes = 0;
    std::optional<std::int64_t> nightAgreedTrigger;
    std::optional<std::int64_t> nightAgreedLimit;
    std::vector<NightRuleSelection> nationalNightRules;
    std::vector<NightWorkerYear> germanNightYears;
    std::vector<NotCheckableNightAverage> nightNotCheckable;
    bool employmentOfDriver = false;
    bool transportOfDriver = false;
    MergedCardData mergedCardData;
    std::vector<VehicleUse> vehicleUses;  // empty: show the vehicles of mergedCardData
    // The period a view was cut to; (0, 0) in a model built from card files.
    std::int64_t viewFrom = 0;
    std::int64_t viewTo = 0;

    // The counting choice of the settings on an EU model: true ("law") drops the common
    // findings, false ("common") the legal violations with their averaging windows and details.
    // Models of the Swiss rule sets stay unchanged.
    void applyCounting(bool law);

    // countShiftViolations for this model.
    std::int32_t shiftViolationCount(const Shift& shift, bool legalMode) const;

    // Keeps only the averaging windows that a finding of the 48-hour average rule points to
    // (by its period begin), in their order.
    void pruneAverageWindows();
};

// Violations the shift table shows for `shift`, which must be an element of model.shifts: the
// common findings within its bounds, or the legal violations it owns (each has at most one
// owner: the shift its period begins in, else the first it reaches into; without a period, the
// shift its time lies in, else the last one before it).
std::int32_t countShiftViolations(const ReportModel& model, const Shift& shift, bool legalMode);

// countShiftViolations of every shift of the model, in shift order.
std::vector<std::int32_t> violationsPerShift(const ReportModel& model, bool legalMode);

// A failed model: ok false, the English reason in error, every list empty.
ReportModel failedModel(std::string error);

// The night-work block of the model in the form the national rule resolution reads.
NightOptions nightBlockOf(const ReportModel& model);

}  // namespace ddd::report
