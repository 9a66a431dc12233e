/*
 * Runs one night shift through the whole rule engine three times, changing only the national rules
 * in the options, to see which night-work check reports it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/rules/EuRules.h"
#include "tests/support/ScenarioBuilder.h"

namespace ddd::report {
namespace {

using testing::scenario;
using testing::utc;

// Keeps only rule ids containing "night", so findings of other rules on the same shift do not
// disturb the comparison; repeated findings stay visible.
std::vector<std::string> nightRules(const EuRuleResult& r) {
    std::vector<std::string> ids;
    for (const Violation& v : r.violations) {
        if (v.rule.find("night") != std::string::npos) ids.push_back(v.rule);
    }
    return ids;
}

// The engine runs the directive's night-work cap, or the national checks when the report
// carries national rules, never both.
TEST(NightWorkEngine, DirectiveCapOrNationalChecks) {
    const auto spans = scenario(utc(2026, 12, 7, 8), "R 12:00, W 11:30, R 12:00");
    EuRuleOptions options;
    EuRuleResult r = checkEuRules(spans, options);
    EXPECT_EQ(nightRules(r), std::vector<std::string>{"eu.2002_15.night_work.daily_cap"});
    EXPECT_TRUE(r.germanYears.empty());
    EXPECT_TRUE(r.notCheckable.empty());
    EXPECT_FALSE(r.driverListed);

    NightOptions night;
    night.country = "DE";
    // A listed driver counts as a night worker at once; otherwise this single night would be far
    // below the 48 needed.
    night.driverListed = true;
    options.nationalNightRules = resolveNationalNightRules(night);
    r = checkEuRules(spans, options);
    EXPECT_EQ(nightRules(r), std::vector<std::string>{"de.arbzg.night_worker.daily_cap"});
    // Listing does not change the count: one night in 2026, and 0 because the threshold was not
    // reached.
    EXPECT_EQ(r.germanYears, (std::vector<NightWorkerYear>{{2026, 1, 0}}));
    EXPECT_TRUE(r.driverListed);

    night.country = "AT";
    night.agreedLimit = 0;  // lifted by agreement: no night-work finding at all
    options.nationalNightRules = resolveNationalNightRules(night);
    r = checkEuRules(spans, options);
    EXPECT_TRUE(nightRules(r).empty());
    EXPECT_TRUE(r.germanYears.empty());
}

}  // namespace
}  // namespace ddd::report
