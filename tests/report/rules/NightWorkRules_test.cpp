/*
 * Checks how a company's country, region, driver status and agreements turn into a list of night
 * work rules along the time axis. The tests fill a NightOptions, pass it to
 * resolveNationalNightRules and compare the entries that come back. A country with a catalogue row
 * yields a frame entry up to the row's first day and then one entry for the row, which rowEntry
 * picks out. Times are UTC seconds, windows are minutes after local midnight, and limits and
 * triggers are seconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ddd/report/rules/NightRules.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

// The first field is the hours ahead of UTC without summer time, the second says that summer time
// is observed. Local midnight is 23:00 UTC in winter and 22:00 UTC in summer.
constexpr tz::Zone kNightWorkRulesGerman{1, true};

NightOptions nightWorkRulesCompany(std::string country, std::int32_t employment = 0,
                                   std::int32_t transport = 0) {
    NightOptions o;
    o.country = std::move(country);
    o.employment = employment;
    o.transport = transport;
    return o;
}

// Local midnight of a date in a zone.
std::int64_t midnight(tz::Zone zone, std::int32_t y, std::uint32_t m, std::int32_t d) {
    return localToUtc(zone, y, m, d, 0, 0);
}

// The list always covers the time axis without gap or overlap.
void expectCoversAxis(const std::vector<NightRuleSelection>& list) {
    // ASSERT returns from this helper only, not from the calling test, but that is enough to keep
    // front() and back() off an empty list.
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().from, kOpenStart);
    EXPECT_EQ(list.back().to, kOpenEnd);
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i].from, list[i - 1].to);
}

// The national entry of a list of a frame entry followed by one row entry.
const NightRuleSelection& rowEntry(const std::vector<NightRuleSelection>& list) {
    // EXPECT is used because gtest's ASSERT macros need a function returning void. The returned
    // reference points into the caller's list and goes stale when that list is reassigned, so the
    // tests call rowEntry again after each new resolve.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().basis, NightRuleBasis::frame);
    return list.back();
}

TEST(NightWorkRules, DirectiveAndFrameEntries) {
    for (const char* country : {"", "XX"}) {
        const auto list = resolveNationalNightRules(nightWorkRulesCompany(country));
        ASSERT_EQ(list.size(), 1u) << country;
        EXPECT_EQ(list[0].basis, NightRuleBasis::directive);
        EXPECT_EQ(list[0].parameters, directiveNightRuleParameters());
        EXPECT_EQ(list[0].rule, nullptr);
        expectCoversAxis(list);
    }
    // A country with a zone but no catalogue row: one frame entry for all time.
    const auto fr = resolveNationalNightRules(nightWorkRulesCompany("FR"));
    ASSERT_EQ(fr.size(), 1u);
    EXPECT_EQ(fr[0].basis, NightRuleBasis::frame);
    EXPECT_EQ(fr[0].parameters.zone, kNightWorkRulesGerman);
    EXPECT_EQ(fr[0].parameters.windowStart, 0);
    EXPECT_EQ(fr[0].parameters.windowEnd, 420);
    EXPECT_EQ(fr[0].parameters.limit, 36000);
    EXPECT_EQ(fr[0].parameters.ruleId, "");
    expectCoversAxis(fr);
}

TEST(NightWorkRules, FramePeriodsAroundARow) {
    // A row in force from a date of 2013 and never ending: frame up to that date's midnight.
    const auto list = resolveNationalNightRules(nightWorkRulesCompany("AT", 1, 0));
    expectCoversAxis(list);
    const NightRuleSelection& at = rowEntry(list);
    EXPECT_EQ(at.from, midnight(kNightWorkRulesGerman, 2013, 2, 14));
    EXPECT_EQ(at.parameters.ruleId, "at.guetbefg.night_work");

    // A row with an end date gets a frame entry after it too.
    std::vector<NightRuleSelection> built;
    appendFrameNightRule(built, kNightWorkRulesGerman, kOpenStart, 100);
    appendFrameNightRule(built, tz::Zone{2, true}, 100, kOpenEnd);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[1].parameters.zone, (tz::Zone{2, true}));
    EXPECT_EQ(built[1].basis, NightRuleBasis::frame);
    expectCoversAxis(built);
}

TEST(NightWorkRules, GermanNightWorkerWithAgreedWindow) {
    NightOptions o = nightWorkRulesCompany("DE");
    auto list = resolveNationalNightRules(o);
    expectCoversAxis(list);
    {
        const NightRuleSelection& de = rowEntry(list);
        // Written as plain UTC arithmetic rather than with midnight(): 23:00 UTC on 31 December
        // 1994 is 00:00 on 1 January 1995 at one hour ahead of UTC.
        EXPECT_EQ(list[0].to, daysFromCivil(1994, 12, 31) * 86400 + 23 * 3600);
        EXPECT_EQ(de.basis, NightRuleBasis::germanNightWorker);
        // An end smaller than the start means that the window runs past midnight, here from 23:00
        // to 06:00 the next day.
        EXPECT_EQ(de.parameters.windowStart, 23 * 60);
        EXPECT_EQ(de.parameters.windowEnd, 6 * 60);
        EXPECT_EQ(de.parameters.trigger, 7200);
        EXPECT_EQ(de.parameters.limit, 36000);
        EXPECT_EQ(de.parameters.ruleId, "de.arbzg.night_worker");
        EXPECT_FALSE(de.agreedWindowApplied);
    }
    o.agreedStart = 22 * 60;
    o.agreedMinutes = 420;
    list = resolveNationalNightRules(o);
    EXPECT_EQ(rowEntry(list).parameters.windowStart, 22 * 60);
    // The end wraps at 1440 minutes: 1320 + 420 = 1740, and 1740 - 1440 = 300, which is 05:00.
    EXPECT_EQ(rowEntry(list).parameters.windowEnd, 5 * 60);
    EXPECT_TRUE(rowEntry(list).agreedWindowApplied);

    o.agreedMinutes = 360;  // the row demands exactly 420 minutes
    list = resolveNationalNightRules(o);
    // A refused agreement leaves the row's own window in place rather than dropping the entry.
    EXPECT_EQ(rowEntry(list).parameters.windowStart, 23 * 60);
    EXPECT_FALSE(rowEntry(list).agreedWindowApplied);
    // The list still holds two entries, but nightRulePeriods gives back one without a rule id, so
    // the German row does not become a period of its own. The size is checked first because &&
    // then skips the index on an empty result.
    EXPECT_TRUE(nightRulePeriods(list).size() == 1 &&
                nightRulePeriods(list)[0].parameters.ruleId.empty());
}

TEST(NightWorkRules, AgreedLimitsAndTriggers) {
    struct Case {
        const char* country;
        std::int64_t agreed;
        std::int64_t limit;
        bool applied;
    };
    // Without a maximum (AT) an agreed 0 lifts the limit and the entry says an agreement
    // applied; with a maximum (DK: 15 h) only values from 1 second to the maximum are taken.
    for (const Case c : {Case{"AT", 0, kNoNightLimit, true}, Case{"AT", 43200, 43200, true},
                         Case{"DK", 0, 36000, false}, Case{"DK", 57600, 36000, false},
                         Case{"DK", 43200, 43200, true}, Case{"DK", 54000, 54000, true},
                         Case{"ES", 43200, 36000, false}}) {
        NightOptions o = nightWorkRulesCompany(c.country);
        o.agreedLimit = c.agreed;
        const auto list = resolveNationalNightRules(o);
        SCOPED_TRACE(std::string(c.country) + " " + std::to_string(c.agreed));
        // DK shows both sides of the maximum: 54000 s (15 h) equals it and is taken, 57600 s (16
        // h) is above it and leaves 36000. The ES row takes no agreed limit, so 12 h changes
        // nothing there.
        EXPECT_EQ(rowEntry(list).parameters.limit, c.limit);
        EXPECT_EQ(rowEntry(list).agreedLimitApplied, c.applied);
    }
    NightOptions o = nightWorkRulesCompany("AT");
    o.agreedTrigger = 3600;
    auto list = resolveNationalNightRules(o);
    EXPECT_EQ(rowEntry(list).parameters.trigger, 3600);
    EXPECT_TRUE(rowEntry(list).agreedTriggerApplied);
    o = nightWorkRulesCompany("DE");
    o.agreedTrigger = 3600;  // the German row takes no agreed trigger
    list = resolveNationalNightRules(o);
    EXPECT_EQ(rowEntry(list).parameters.trigger, 7200);
    EXPECT_FALSE(rowEntry(list).agreedTriggerApplied);
}

TEST(NightWorkRules, CompanyBlocks) {
    struct Case {
        const char* country;
        std::optional<std::int32_t> blockStart;
        std::int32_t blockMinutes;
        NightRuleBasis basis;
        std::int32_t windowStart;
        std::int32_t windowEnd;
    };
    using B = NightRuleBasis;
    for (const Case c : {Case{"IT", std::nullopt, 0, B::companyBlockNotSet, 180, 240},
                         Case{"IT", 60, 240, B::companyBlock, 60, 300},
                         Case{"IT", 300, 240, B::companyBlockNotSet, 180, 240},
                         Case{"BG", std::nullopt, 0, B::companyBlockNotSet, 0, 0},
                         Case{"BG", 23 * 60, 240, B::companyBlock, 23 * 60, 180},
                         Case{"PL", 0, 300, B::companyBlockNotSet, 180, 240},
                         Case{"PL", 60, 240, B::companyBlock, 60, 300}}) {
        NightOptions o = nightWorkRulesCompany(c.country);
        o.blockStart = c.blockStart;
        o.blockMinutes = c.blockMinutes;
        // A company-block row never takes an agreed window.
        o.agreedStart = 0;
        o.agreedMinutes = 300;
        const auto list = resolveNationalNightRules(o);
        SCOPED_TRACE(c.country);
        const NightRuleSelection& e = rowEntry(list);
        // A block that is missing or refused gives companyBlockNotSet and a fallback window: 180
        // to 240 for IT and PL, an empty one for BG. PL accepts 240 minutes from 01:00 but not 300
        // from midnight.
        EXPECT_EQ(e.basis, c.basis);
        EXPECT_EQ(e.parameters.windowStart, c.windowStart);
        // BG's block crosses midnight: 1380 + 240 = 1620, less 1440 leaves 180, or 03:00.
        EXPECT_EQ(e.parameters.windowEnd, c.windowEnd);
        EXPECT_FALSE(e.agreedWindowApplied);
    }
}

TEST(NightWorkRules, ListedAndUnlistedDrivers) {
    NightOptions fi = nightWorkRulesCompany("FI");
    auto list = resolveNationalNightRules(fi);
    EXPECT_EQ(rowEntry(list).basis, NightRuleBasis::notApplicable);
    EXPECT_EQ(rowEntry(list).from, midnight(tz::Zone{2, true}, 2025, 6, 27));
    // Equal start and end make an empty window, so the entry only holds its place on the axis. The
    // row is still reachable through rule, although the parameters carry no rule id.
    EXPECT_EQ(rowEntry(list).parameters.windowStart, rowEntry(list).parameters.windowEnd);
    EXPECT_EQ(rowEntry(list).parameters.ruleId, "");
    EXPECT_NE(rowEntry(list).rule, nullptr);
    fi.driverListed = true;
    list = resolveNationalNightRules(fi);
    EXPECT_EQ(rowEntry(list).basis, NightRuleBasis::national);
    EXPECT_EQ(rowEntry(list).parameters.trigger, -1);
    EXPECT_TRUE(rowEntry(list).driverListed);

    NightOptions es = nightWorkRulesCompany("ES");
    es.driverListed = true;
    list = resolveNationalNightRules(es);
    // Listing works the other way round here than for FI: a listed driver gets the frame's 00:00
    // to 07:00 window, an unlisted one the row.
    EXPECT_EQ(rowEntry(list).basis, NightRuleBasis::frameListedDriver);
    EXPECT_EQ(rowEntry(list).parameters.windowStart, 0);
    EXPECT_EQ(rowEntry(list).parameters.windowEnd, 420);
    EXPECT_EQ(rowEntry(list).parameters.instrument, "");
    EXPECT_EQ(rowEntry(list).from, midnight(tz::Zone{1, true}, 2007, 8, 7));
    es.driverListed = false;
    list = resolveNationalNightRules(es);
    EXPECT_EQ(rowEntry(list).basis, NightRuleBasis::national);
    EXPECT_EQ(rowEntry(list).parameters.windowStart, 22 * 60);
}

TEST(NightWorkRules, RegionsAndTransport) {
    NightOptions pt = nightWorkRulesCompany("PT");
    pt.region = "PT-20";
    auto list = resolveNationalNightRules(pt);
    // One hour behind UTC and one hour of summer time cancel out, so local midnight in July equals
    // UTC midnight.
    EXPECT_EQ(rowEntry(list).from, daysFromCivil(2026, 7, 12) * 86400);
    EXPECT_EQ(rowEntry(list).parameters.zone, (tz::Zone{-1, true}));
    pt.region = "";
    list = resolveNationalNightRules(pt);
    EXPECT_EQ(rowEntry(list).from, daysFromCivil(2026, 7, 12) * 86400 - 3600);
    pt.region = "ES-CN";  // not a region of PT: the country's zone
    list = resolveNationalNightRules(pt);
    EXPECT_EQ(rowEntry(list).parameters.zone, (tz::Zone{0, true}));

    list = resolveNationalNightRules(nightWorkRulesCompany("AT", 1, 1));
    EXPECT_EQ(rowEntry(list).parameters.ruleId, "at.kflg_gelverkg.night_work");
    list = resolveNationalNightRules(nightWorkRulesCompany("GB", 0, 1));
    EXPECT_EQ(rowEntry(list).parameters.windowStart, 60);
    EXPECT_EQ(rowEntry(list).parameters.measure, nightrow::any24h);
}

TEST(NightWorkRules, BasisWords) {
    EXPECT_STREQ(nightRuleBasisWord(NightRuleBasis::companyBlockNotSet), "company_block_not_set");
    EXPECT_STREQ(nightRuleBasisWord(NightRuleBasis::frameListedDriver), "frame_listed_driver");
    // A value without a word gives an empty string, not a null pointer; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ(nightRuleBasisWord(static_cast<NightRuleBasis>(9)), "");
}

}  // namespace
}  // namespace ddd::report
