/*
 * Pins down the table of national night-work rules and the helpers that read it. The tests first
 * check the shape of the table and single rows. They then follow the path from a country and
 * region to a time zone, from a date text to an instant, and from a driver and instant to a row.
 * The last tests cover agreed windows, company blocks and the part of the night common to all
 * blocks. Rows are addressed by position, so inserting or reordering them breaks many
 * expectations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "ddd/report/rules/NightCatalog.h"
#include "ddd/tz/Calendar.h"

namespace ddd::report {
namespace {

// Serves as the fallback of the date parser, so getting it back means the text did not parse.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr tz::Zone kGerman{1, true};

// Row numbers count from 1; 0 would wrap around to a huge index. The lookup test compares
// addresses with this reference, so the table must keep the same storage between calls.
const NationalNightRule& row(std::size_t number) {
    return nationalNightRuleCatalogue()[number - 1];
}

TEST(NightWorkCatalog, TableShapeAndDocumentaryTexts) {
    const auto rows = nationalNightRuleCatalogue();
    ASSERT_EQ(rows.size(), 54u);
    // Row numbers, counted from 1, whose note must be empty; every other row needs a note.
    const std::set<std::size_t> emptyNotes = {7,  9,  12, 16, 23, 24, 32, 33,
                                              34, 35, 40, 42, 45, 49, 50, 51};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const NationalNightRule& r = rows[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(std::string_view(r.country).size(), 2u);
        // The rule id begins with the country code in lower case.
        const std::string prefix = {char(r.country[0] + 32), char(r.country[1] + 32), '.'};
        EXPECT_EQ(std::string_view(r.ruleId).substr(0, 3), prefix);
        EXPECT_FALSE(std::string_view(r.instrument).empty());
        EXPECT_FALSE(std::string_view(r.article).empty());
        EXPECT_EQ(std::string_view(r.url).substr(0, 8), "https://");
        EXPECT_STREQ(r.reviewedOn, "2026-11-26");
        EXPECT_STREQ(r.validUntil, "");
        EXPECT_NE(parseCatalogueDate(r.inForceFrom, kGerman, kMin), kMin);
        EXPECT_EQ(std::string_view(r.note).empty(), emptyNotes.count(i + 1) == 1);
        // Every English text is our own paraphrase and says so.
        EXPECT_TRUE(r.paraphrased);
        EXPECT_EQ(r.smallNight != 0, i + 1 == 37);
        EXPECT_EQ(r.average != 0, i + 1 == 10);
    }
}

TEST(NightWorkCatalog, RowsThatShapeTheChecks) {
    const NationalNightRule& de = row(10);
    EXPECT_STREQ(de.ruleId, "de.arbzg.night_worker");
    EXPECT_EQ(de.shape, nightrow::germanNightWorker);
    // Window times are minutes of the day, while trigger and average are seconds: 7200 is two
    // hours and 28800 is eight.
    EXPECT_EQ(de.start, 23 * 60);
    EXPECT_EQ(de.end, 6 * 60);
    EXPECT_EQ(de.trigger, 7200);
    EXPECT_EQ(de.average, 28800);
    EXPECT_EQ(de.statusNights, 48);
    EXPECT_TRUE(de.agreedWindowExact);
    EXPECT_EQ(de.agreedWindowMinutes, 420);

    EXPECT_EQ(row(17).trigger, -1);
    EXPECT_EQ(row(17).driverList, nightrow::listedOnly);
    EXPECT_EQ(row(15).driverList, nightrow::unlistedOnly);
    EXPECT_EQ(row(37).smallNight, 7200);
    EXPECT_EQ(row(37).smallNightPerWeek, 2);
    EXPECT_EQ(row(13).limit, 54000);
    EXPECT_EQ(row(12).agreedLimitMax, 54000);
    EXPECT_EQ(row(44).agreedLimitMax, 43200);
    EXPECT_EQ(row(45).agreedLimitMax, 57600);
    EXPECT_EQ(row(46).measure, nightrow::betweenRests);
    EXPECT_TRUE(row(46).blockExact);
    EXPECT_EQ(row(19).measure, nightrow::any24h);
    EXPECT_EQ(row(53).trigger, 14400);
}

TEST(NightWorkCatalog, ZoneOfCountryAndRegion) {
    EXPECT_EQ(nightRuleZone("DE", ""), kGerman);
    EXPECT_EQ(nightRuleZone("PT", "PT-20"), (tz::Zone{-1, true}));
    EXPECT_EQ(nightRuleZone("PT", "PT-30"), (tz::Zone{0, true}));
    EXPECT_EQ(nightRuleZone("ES", "ES-CN"), (tz::Zone{0, true}));
    // A region of another country gives no zone instead of falling back to the country's own, and
    // the match is case-sensitive.
    EXPECT_FALSE(nightRuleZone("PT", "ES-CN"));
    EXPECT_FALSE(nightRuleZone("PT", "pt-20"));
    EXPECT_FALSE(nightRuleZone("XX", ""));
    EXPECT_FALSE(nightRuleZone("", ""));
}

TEST(NightWorkCatalog, CatalogueDates) {
    const std::int64_t fallback = 42;
    // A date means local midnight: in winter German time is one hour ahead, so the instant is
    // 23:00 UTC on the day before, hence the 3600 seconds subtracted.
    EXPECT_EQ(parseCatalogueDate("2026-11-26", kGerman, fallback),
              daysFromCivil(2026, 11, 26) * 86400 - 3600);
    EXPECT_EQ(parseCatalogueDate("2026-1-5", kGerman, fallback),
              daysFromCivil(2026, 1, 5) * 86400 - 3600);
    EXPECT_EQ(parseCatalogueDate("2026-11-26x", kGerman, fallback), fallback);
    EXPECT_EQ(parseCatalogueDate("2026-13-01", kGerman, fallback), fallback);
    EXPECT_EQ(parseCatalogueDate("2026-11-00", kGerman, fallback), fallback);
    EXPECT_EQ(parseCatalogueDate("", kGerman, fallback), fallback);
    EXPECT_EQ(parseCatalogueDate(nullptr, kGerman, fallback), fallback);
    // Day 31 of a 30-day month is the next day, not a failure.
    EXPECT_EQ(parseCatalogueDate("2026-04-31", tz::Zone{0, false}, fallback) -
                  parseCatalogueDate("2026-04-30", tz::Zone{0, false}, fallback),
              86400);
}

TEST(NightWorkCatalog, LookupByDriverAndInstant) {
    // 1 January 1995 00:00 German time. The start is inclusive: one second earlier there is no
    // rule.
    const std::int64_t newYear1995 = daysFromCivil(1995, 1, 1) * 86400 - 3600;
    EXPECT_EQ(findNationalNightRule("DE", 0, false, newYear1995 - 1, ""), nullptr);
    EXPECT_EQ(findNationalNightRule("DE", 0, false, newYear1995, ""), &row(10));
    const std::int64_t t = daysFromCivil(2026, 6, 1) * 86400;
    EXPECT_EQ(findNationalNightRule("GB", 0, true, t, ""), &row(20));
    EXPECT_EQ(findNationalNightRule("GB", 0, false, t, ""), &row(19));
    EXPECT_EQ(findNationalNightRule("AT", 0, true, t, ""), &row(1));
    EXPECT_EQ(findNationalNightRule("AT", 0, false, t, ""), &row(1));
    EXPECT_EQ(findNationalNightRule("AT", 1, true, t, ""), &row(3));
    EXPECT_EQ(findNationalNightRule("DE", 0, false, t, "ES-CN"), nullptr);
    // A country without a row yields null; the national checks then apply the directive's rule, as
    // their FR case expects.
    EXPECT_EQ(findNationalNightRule("FR", 0, false, t, ""), nullptr);
}

TEST(NightWorkCatalog, AgreedWindowsAndCompanyBlocks) {
    const NationalNightRule& de = row(10);
    // Arguments are the start minute and the length, and the window may run over midnight: 22:00
    // plus 420 minutes ends at 05:00.
    EXPECT_TRUE(de.acceptsAgreedWindow(22 * 60, 420));
    EXPECT_TRUE(de.acceptsAgreedWindow(0, 420));
    EXPECT_TRUE(de.acceptsAgreedWindow(23 * 60 + 30, 420));  // ends 06:30, inside
    EXPECT_FALSE(de.acceptsAgreedWindow(30, 420));           // ends 07:30
    EXPECT_FALSE(de.acceptsAgreedWindow(22 * 60, 480));      // exact length required
    EXPECT_FALSE(row(2).acceptsAgreedWindow(0, 240));        // no agreement allowed

    EXPECT_FALSE(row(1).acceptsCompanyBlock(60, 240));  // not a company-block row
    const NationalNightRule& it = row(34);
    EXPECT_TRUE(it.acceptsCompanyBlock(60, 240));
    EXPECT_TRUE(it.acceptsCompanyBlock(0, 420));
    EXPECT_FALSE(it.acceptsCompanyBlock(60, 0));
    EXPECT_FALSE(it.acceptsCompanyBlock(5 * 60, 240));  // ends 09:00
    // The block would end at 05:00, but this row has blockExact set, so its length alone rules it
    // out.
    EXPECT_FALSE(row(46).acceptsCompanyBlock(0, 300));  // exactly 240 required
}

TEST(NightWorkCatalog, CoreOfEveryBlock) {
    // The core runs from the latest possible block start to the earliest possible block end. With
    // 240 minutes inside 00:00-07:00, the latest start is 420 - 240 = 180 and the earliest end is
    // 240, leaving 03:00-04:00.
    EXPECT_EQ(nightWindowCore(0, 420, 240), (MinuteWindow{180, 240}));
    EXPECT_EQ(nightWindowCore(0, 420, 300), (MinuteWindow{120, 300}));
    EXPECT_FALSE(nightWindowCore(22 * 60, 6 * 60, 240));  // 480 is not below 480
    EXPECT_FALSE(nightWindowCore(100, 100, 60));          // empty window
    EXPECT_FALSE(nightWindowCore(0, 420, 0));
    EXPECT_FALSE(nightWindowCore(0, 420, 421));
    // Over midnight the result is given in minutes of the new day: the latest start is 01:00 and
    // the earliest end 03:00.
    EXPECT_EQ(nightWindowCore(23 * 60, 5 * 60, 240), (MinuteWindow{60, 180}));
}

}  // namespace
}  // namespace ddd::report
