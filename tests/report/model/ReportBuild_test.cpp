// The report model built from card files held in memory: failures, identity, night-work facts,
// the same model whatever the thread limit, and period views that agree with the whole model.

#include "ddd/report/model/ReportBuild.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ddd/report/text/PeriodTexts.h"
#include "ddd/report/model/PeriodViews.h"

namespace ddd::report {
namespace {

constexpr std::int64_t kReportBuildDay = 86400;
constexpr std::int64_t kFirstDay = 19723 * kReportBuildDay;  // 2024-01-01

// Packs a change as the activity code above bit 10 and the minute of the day in the low 11 bits.
// These reach 2047, so a minute of the day never runs into the code: word(360, 2) is 4096 + 360 =
// 4456.
std::uint16_t word(unsigned minute, unsigned activity) {
    return static_cast<std::uint16_t>((activity << 11) | minute);
}

// A working day: rest until 06:xx, driving, a break, work and driving, rest from 16:xx.
DailyActivityRecord workDay(int index) {
    DailyActivityRecord r;
    r.dayStart = kFirstDay + index * kReportBuildDay;
    r.presenceCounter = static_cast<std::uint32_t>(index);
    r.presenceCounterValid = true;
    r.distanceKm = 400;
    const unsigned shift = static_cast<unsigned>(index % 5) * 10;
    // Day 0 is a Monday, so remainders 5 and 6 are Saturday and Sunday: a single rest entry from
    // minute 0 stands for the whole day.
    if (index % 7 == 5 || index % 7 == 6) {
        r.changes = {word(0, 0)};
        return r;
    }
    // The shift is added to every change after midnight, which keeps the list ascending. The last
    // term delays the final rest by 0, 150 or 300 minutes: index 2 starts it at 960 + 20 + 300 =
    // 1280, or 21:20. Minute 1300 is the latest possible, so no duty crosses midnight.
    r.changes = {word(0, 0),           word(360 + shift, 2),
                 word(390 + shift, 3), word(660 + shift, 0),
                 word(705 + shift, 3), word(900 + shift, 1),
                 word(930 + shift, 2), word(960 + shift + (index % 3) * 150, 0)};
    return r;
}

// Both ends count: cardFile(0, 60) holds 61 days. The identification is the same on every call, so
// the files pass for one driver's, and a day found in two of them has equal records.
DriverCardFile cardFile(int firstDay, int lastDay) {
    DriverCardFile file;
    CardApplicationData app;
    app.identification.emplace();
    app.identification->issuingNation = 13;
    app.identification->cardNumber.fill('7');
    app.identification->surname.text = "Muster";
    app.identification->firstNames.text = "Max";
    app.driverActivityData.emplace();
    for (int d = firstDay; d <= lastDay; ++d) app.driverActivityData->days.push_back(workDay(d));
    file.gen1 = std::move(app);
    return file;
}

struct Files {
    std::vector<DriverCardFile> files;
    std::vector<const DriverCardFile*> pointers() const {
        std::vector<const DriverCardFile*> out;
        // By reference, since the address of a loop copy would dangle at once. The pointers reach
        // into this object's vector, so it must outlive them and not grow meanwhile.
        for (const auto& f : files) out.push_back(&f);
        return out;
    }
};

// The ranges share days 40 to 60 and 90 to 100: 163 day records for 131 distinct days, 2024-01-01
// to 2024-05-10.
Files threeDownloads() {
    Files f;
    f.files.push_back(cardFile(0, 60));
    f.files.push_back(cardFile(40, 100));
    f.files.push_back(cardFile(90, 130));
    return f;
}

TEST(ReportBuild, Failures) {
    EXPECT_EQ(buildReportModel({}, BuildOptions{}).error, "Keine lesbare Fahrerkarten-Datei.");

    Files f = threeDownloads();
    f.files[0].gen1->problems = {"a", "b", "c", "d"};
    f.files[1].gen1->problems = {"e", "f"};
    // Beside a whole download the damaged ones are set aside, not the driver refused.
    auto model = buildReportModel(f.pointers(), BuildOptions{});
    EXPECT_TRUE(model.ok) << model.error;
    EXPECT_EQ(model.filesMerged, 1u);
    const std::string corrupt =
        "Die Fahrerkarten-Datei enthält beschädigte Daten; die Auswertung wäre unvollständig.";
    // Damaged downloads alone: refused, never analysed in part.
    f.files[2].gen1->activityDataFailed = true;
    f.files[2].gen2 = CardApplicationData{};
    f.files[2].gen2->problems = {"h"};
    model = buildReportModel(f.pointers(), BuildOptions{});
    EXPECT_EQ(model.error, corrupt);
    // Failures are listed file by file: a to d take 0 to 3, e and f take 4 and 5, so index 6 opens
    // the third file. Its failed activity block comes ahead of the h from gen2.
    EXPECT_EQ(collectParseFailures(f.pointers()).at(6), "Driver_Activity_Data: failed to parse");
    EXPECT_TRUE(model.shifts.empty());
    EXPECT_EQ(model.ruleSet, RuleSet::eu);

    BuildOptions unknown;
    unknown.ruleSet = static_cast<RuleSet>(3);
    EXPECT_EQ(buildReportModel(threeDownloads().pointers(), unknown).error, "Unbekanntes Regelwerk.");

    // Only null entries: not empty, built like any other list.
    EXPECT_TRUE(buildReportModel({nullptr}, BuildOptions{}).ok);
}

TEST(ReportBuild, SizeLimitRefusesAboveTheProduct) {
    const Files f = threeDownloads();
    BuildTimings timings;
    // A marker that no measured time gives. Still -5 after the refusal, it shows that a refused
    // build leaves the timings alone; the accepted build must overwrite it.
    timings.totalMs = -5;
    BuildOptions options;
    options.timings = &timings;
    options.sizeLimit = 1;
    const ReportModel refused = buildReportModel(f.pointers(), options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error,
              "Die Dateien enthalten mehr Tätigkeiten, als eine Auswertung auf einmal aufnehmen "
              "kann. Bitte weniger Dateien dieses Fahrers oder einen kürzeren Zeitraum wählen.");
    EXPECT_EQ(timings.totalMs, -5);
    // Zero does not mean that nothing fits: the files refused under a limit of 1 are accepted.
    options.sizeLimit = 0;
    EXPECT_TRUE(buildReportModel(f.pointers(), options).ok);
    EXPECT_GE(timings.totalMs, 0);
}

// Uses EXPECT throughout, so one run reports each listed field that differs. A field without a
// line here is not compared; one added to the model needs its own.
void expectSameModel(const ReportModel& a, const ReportModel& b) {
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(a.driver, b.driver);
    EXPECT_EQ(a.card, b.card);
    EXPECT_EQ(a.filesMerged, b.filesMerged);
    EXPECT_EQ(a.shifts, b.shifts);
    EXPECT_EQ(a.commonFindings, b.commonFindings);
    EXPECT_EQ(a.legalViolations, b.legalViolations);
    EXPECT_EQ(a.averagingWindows, b.averagingWindows);
    EXPECT_EQ(a.forecasts, b.forecasts);
    EXPECT_EQ(a.activities, b.activities);
    EXPECT_EQ(a.coverageGaps, b.coverageGaps);
    EXPECT_EQ(a.vehicleUses, b.vehicleUses);
    EXPECT_EQ(a.mergedCardData.vehicleUses, b.mergedCardData.vehicleUses);
    EXPECT_EQ(a.nationalNightRules, b.nationalNightRules);
    EXPECT_EQ(a.germanNightYears, b.germanNightYears);
    EXPECT_EQ(a.nightNotCheckable, b.nightNotCheckable);
    EXPECT_EQ(a.viewFrom, b.viewFrom);
    EXPECT_EQ(a.viewTo, b.viewTo);
}

TEST(ReportBuild, SameModelWithOneThreadAndWithEight) {
    const Files f = threeDownloads();
    for (RuleSet rs : {RuleSet::eu, RuleSet::arv1, RuleSet::arv2}) {
        const ReportModel one = buildReportModel(f.pointers(), rs, 1, nullptr, 0);
        const ReportModel eight = buildReportModel(f.pointers(), rs, 8, nullptr, 0);
        ASSERT_TRUE(one.ok) << one.error;
        EXPECT_EQ(one.ruleSet, rs);
        EXPECT_FALSE(one.shifts.empty());
        EXPECT_EQ(one.driver, "Max Muster");
        EXPECT_EQ(one.filesMerged, 3u);
        EXPECT_EQ(one.viewFrom, 0);
        // Comparing two booleans checks both directions: forecasts must exist under the EU rules
        // and must be absent under the other two sets.
        EXPECT_EQ(one.forecasts.empty(), rs != RuleSet::eu);
        expectSameModel(one, eight);
    }
}

// The export lets go of a driver's downloads between the two halves of his build: the first
// half must keep nothing that points into them, and the halves must give the whole build's model.
TEST(ReportBuild, HalvesWithTheFilesLetGoInBetweenGiveTheWholeModel) {
    for (RuleSet rs : {RuleSet::eu, RuleSet::arv1, RuleSet::arv2}) {
        BuildOptions options;
        options.ruleSet = rs;
        options.threadLimit = 0;
        // With a country set, the EU pass also builds the national night rules, so they too are
        // checked after the files are gone.
        options.night.country = "DE";
        const Files kept = threeDownloads();
        const ReportModel whole = buildReportModel(kept.pointers(), options);
        ASSERT_TRUE(whole.ok) << whole.error;
        // Held by pointer so that the files can be destroyed between the halves. The reference
        // model comes from a separate copy, which stays untouched.
        auto letGo = std::make_unique<Files>(threeDownloads());
        MergedCards merged = mergeForModel(letGo->pointers(), options);
        ASSERT_FALSE(merged.failure);
        // Overwritten before they are freed, so that a reference kept into them reads other days.
        for (DriverCardFile& file : letGo->files) file.gen1->driverActivityData->days.assign(3, workDay(200));
        letGo.reset();
        expectSameModel(finishReportModel(std::move(merged), options), whole);
    }
    // A build that stops in the first half gives its failure from the second.
    BuildOptions unknown;
    unknown.ruleSet = static_cast<RuleSet>(99);
    const Files f = threeDownloads();
    // The second half is called although the first has failed: it passes the failure on, so a
    // caller may chain the halves and look at ok once, at the end.
    const ReportModel failed = finishReportModel(mergeForModel(f.pointers(), unknown), unknown);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, buildReportModel(f.pointers(), unknown).error);
}

TEST(ReportBuild, NightFactsOnlyForEuWithACompanyCountry) {
    const Files f = threeDownloads();
    BuildOptions options;
    // Driver entries are matched by the model's card text, so it is taken from a first build.
    const std::string card = buildReportModel(f.pointers(), options).card;
    ASSERT_FALSE(card.empty());
    options.night.country = "DE";
    // The later entry wins for employment; transport comes from the one entry that has it.
    options.night.drivers = {{card, 1, std::nullopt},
                             {card, std::nullopt, 1},
                             {card, 0, std::nullopt},
                             {card + "0", 1, 0}};
    options.night.listedCards = {card};
    ReportModel model = buildReportModel(f.pointers(), options);
    ASSERT_TRUE(model.ok);
    EXPECT_EQ(model.nightCountry, "DE");
    // Employment goes 1, stays 1 over the entry without a value, then becomes 0. Transport is set
    // to 1 by the second entry, and the missing value in the third does not erase it. The fourth
    // entry belongs to a longer card number; matched by prefix, it would turn the results into 1
    // and 0.
    EXPECT_EQ(model.nightEmployment, 0);
    EXPECT_TRUE(model.employmentOfDriver);
    EXPECT_EQ(model.nightTransport, 1);
    EXPECT_TRUE(model.transportOfDriver);
    EXPECT_TRUE(model.driverListed);
    EXPECT_FALSE(model.nationalNightRules.empty());

    // The night settings stay filled in, so the rule set alone has to suppress the facts.
    options.ruleSet = RuleSet::arv1;
    model = buildReportModel(f.pointers(), options);
    EXPECT_TRUE(model.nightCountry.empty());
    EXPECT_TRUE(model.nationalNightRules.empty());
    options.ruleSet = RuleSet::eu;
    options.night.country.clear();
    EXPECT_TRUE(buildReportModel(f.pointers(), options).nationalNightRules.empty());
}

TEST(ReportBuild, MonthAndRangeViewsAgreeWithTheWholePeriod) {
    const Files f = threeDownloads();
    const ReportModel whole = buildReportModel(f.pointers(), RuleSet::eu, 0, nullptr, 0);
    ASSERT_TRUE(whole.ok);
    const std::vector<std::string> months = listMonthKeys(whole);
    // Day 130 is 10 May, so the data touch five months, January to May.
    ASSERT_GE(months.size(), 5u);
    std::vector<Shift> shifts;
    std::vector<ActivitySpan> activities;
    std::vector<Violation> violations;
    // The views joined in key order must give back the whole lists. That needs ascending keys and
    // each item in exactly one month; an item cut at a month's end, repeated or lost would break
    // the equality below.
    for (const std::string& key : months) {
        const ReportModel view = sliceModelByKey(whole, key);
        EXPECT_EQ(view.driver, whole.driver);
        EXPECT_GT(view.viewTo, view.viewFrom);
        shifts.insert(shifts.end(), view.shifts.begin(), view.shifts.end());
        activities.insert(activities.end(), view.activities.begin(), view.activities.end());
        violations.insert(violations.end(), view.legalViolations.begin(),
                          view.legalViolations.end());
    }
    EXPECT_EQ(shifts, whole.shifts);
    EXPECT_EQ(activities, whole.activities);
    EXPECT_EQ(violations, whole.legalViolations);

    const DateRange range{kFirstDay + 20 * kReportBuildDay, kFirstDay + 50 * kReportBuildDay};
    const ReportModel part = sliceModelByRange(whole, range);
    std::vector<Shift> expected;
    for (const Shift& s : whole.shifts) {
        // The begin alone decides, and the range's end is excluded: a shift starting just before
        // range.to belongs to the view even if it ends later.
        if (s.begin >= range.from && s.begin < range.to) expected.push_back(s);
    }
    EXPECT_EQ(part.shifts, expected);
    EXPECT_EQ(part.viewFrom, range.from);
    // A month view of the range view has the intersection of both bounds.
    const ReportModel feb = sliceModelByKey(part, "2024/02");
    // February starts on day 31, after the range's day 20, so the month sets the lower bound; it
    // ends after the range's day 50, so the range sets the upper one.
    EXPECT_EQ(feb.viewFrom, sliceModelByKey(whole, "2024/02").viewFrom);
    EXPECT_EQ(feb.viewTo, range.to);
    for (const Shift& s : feb.shifts) EXPECT_LT(s.begin, range.to);

    for (const char* key : {"", "all", "__all__"}) {
        expectSameModel(sliceModelByKey(whole, key), whole);
    }
    // Keys are case-sensitive: unlike "all", this one selects nothing. A whole model has viewFrom
    // 0 as well, so that bound does not tell the two apart.
    const ReportModel odd = sliceModelByKey(whole, "ALL");
    EXPECT_TRUE(odd.shifts.empty());
    EXPECT_EQ(odd.viewFrom, 0);
    EXPECT_EQ(odd.viewTo, 0);
    // A range that ends before it begins is taken as no restriction, not as an empty period.
    expectSameModel(sliceModelByRange(whole, {range.to, range.from}), whole);
}

TEST(ReportBuild, ApplyCountingKeepsSwissModels) {
    const Files f = threeDownloads();
    ReportModel eu = buildReportModel(f.pointers(), RuleSet::eu, 1, nullptr, 0);
    // Added by hand so that the first call has a finding to remove and the second, on the copy
    // made afterwards, has one to keep.
    eu.commonFindings.push_back({200813, 1, 2, 3, 4});
    const auto violations = eu.legalViolations;
    ReportModel common = eu;
    const auto findings = eu.commonFindings;
    eu.applyCounting(true);
    EXPECT_TRUE(eu.commonFindings.empty());
    EXPECT_EQ(eu.legalViolations, violations);
    common.applyCounting(false);
    EXPECT_TRUE(common.legalViolations.empty());
    EXPECT_TRUE(common.averagingWindows.empty());
    EXPECT_TRUE(common.violationDetails.empty());
    EXPECT_EQ(common.commonFindings, findings);
    ReportModel swiss = buildReportModel(f.pointers(), RuleSet::arv1, 1, nullptr, 0);
    const auto swissViolations = swiss.legalViolations;
    // The argument that empties an EU model's legal violations leaves them standing here.
    swiss.applyCounting(false);
    EXPECT_EQ(swiss.legalViolations, swissViolations);
}

}  // namespace
}  // namespace ddd::report
