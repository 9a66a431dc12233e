#pragma once

// The night-work rules of one report: the company's night-work choices turned into a list of
// consecutive periods, each saying which rule governs night work in it (a national rule of the
// catalogue after the company's agreements and block are applied, or the frame of Directive
// 2002/15/EC where no national rule is in force) and why.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ddd/report/rules/NightCatalog.h"
#include "ddd/report/rules/NightOptions.h"
#include "ddd/tz/Zone.h"

namespace ddd::report {

inline constexpr std::int64_t kOpenStart = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();
// A limit lifted by an agreement.
inline constexpr std::int64_t kNoNightLimit = std::numeric_limits<std::int64_t>::max();

// One night-work rule as the daily-cap check reads it.
struct NightRuleParameters {
    std::int32_t windowStart = 0;  // minutes of the local day; equal to windowEnd: empty window
    std::int32_t windowEnd = 420;
    tz::Zone zone{1, true};
    std::int64_t trigger = 0;  // as NationalNightRule::trigger
    std::int64_t limit = 36000;
    std::int32_t measure = nightrow::betweenRests;
    std::int64_t smallNight = 0;
    std::int32_t smallNightPerWeek = 0;
    std::string ruleId;  // empty in the directive and frame entries
    std::string instrument;
    std::string article;

    friend bool operator==(const NightRuleParameters&, const NightRuleParameters&) = default;
};

// The directive's own rule: 00:00-07:00 German time, ten hours between two rests.
NightRuleParameters directiveNightRuleParameters();

// A validity period [from, to) with its rule.
struct NightRulePeriod {
    std::int64_t from = kOpenStart;
    std::int64_t to = kOpenEnd;
    NightRuleParameters parameters;

    friend bool operator==(const NightRulePeriod&, const NightRulePeriod&) = default;
};

// Why an entry of a report's list applies (the analysis JSON writes nightRuleBasisWord).
enum class NightRuleBasis : std::int32_t {
    directive = 0,           // the company country has no zone
    frame = 1,               // no national rule in this period: the directive in the country zone
    national = 2,            // a window rule of the catalogue
    companyBlock = 3,        // a company-block rule with the company's block as the window
    companyBlockNotSet = 4,  // a company-block rule without a usable block: the core window
    germanNightWorker = 5,   // the German night-worker rule, checked on its own
    notApplicable = 6,       // a rule for listed drivers only; this driver is not listed
    frameListedDriver = 7,   // a rule for unlisted drivers only; this driver is listed
};

// "directive", "frame", "national", "company_block", "company_block_not_set",
// "german_night_worker", "not_applicable", "frame_listed_driver"; "" for other values.
const char* nightRuleBasisWord(NightRuleBasis basis);

// One entry of a report's list.
struct NightRuleSelection : NightRulePeriod {
    NightRuleBasis basis = NightRuleBasis::directive;
    const NationalNightRule* rule = nullptr;  // the catalogue row; null for directive and frame
    bool driverListed = false;
    bool agreedWindowApplied = false;   // the company's agreed window replaced the window
    bool agreedTriggerApplied = false;  // ... the agreed trigger replaced the trigger
    bool agreedLimitApplied = false;    // ... the agreed limit replaced the limit

    friend bool operator==(const NightRuleSelection&, const NightRuleSelection&) = default;
};

// The report's list: ordered, non-overlapping periods that join from kOpenStart to kOpenEnd.
std::vector<NightRuleSelection> resolveNationalNightRules(const NightOptions& options);

// The periods of every entry but the German night-worker ones, in list order.
std::vector<NightRulePeriod> nightRulePeriods(const std::vector<NightRuleSelection>& list);

// Appends one frame entry for [from, to): the directive's rule in the given zone.
void appendFrameNightRule(std::vector<NightRuleSelection>& list, const tz::Zone& zone,
                          std::int64_t from, std::int64_t to);

}  // namespace ddd::report
