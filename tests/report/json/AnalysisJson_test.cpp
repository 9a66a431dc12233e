// The analysis JSON of whole synthetic drivers compared byte for byte with reviewed files, its
// member order, and the analysis JSON of every real card of the corpus.

#include "ddd/report/json/AnalysisJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ddd/common/FileRead.h"
#include "ddd/report/model/ReportBuild.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScenarioBuilder.h"
#include "tests/support/SourceDir.h"

namespace ddd::report {
namespace {

using testing::utc;

constexpr std::int64_t kDay = 86400;

// The card days of minute-aligned spans of activities 0-3, one record per UTC day.
std::vector<DailyActivityRecord> daysOf(const std::vector<ActivitySpan>& spans) {
    // The list must not be empty and must be sorted by time, because its first start and last end
    // alone decide which days get a record.
    std::vector<DailyActivityRecord> days;
    // Integer division cuts the start down to midnight UTC, so a first span starting at 06:00
    // still yields a record for its whole day. The loop's end is exclusive: spans ending exactly
    // at midnight open no further day.
    const std::int64_t first = spans.front().start / kDay * kDay;
    for (std::int64_t day = first; day < spans.back().end; day += kDay) {
        DailyActivityRecord r;
        r.dayStart = day;
        // Counters start at 1 and rise by one per day, so the records form an unbroken series.
        r.presenceCounter = static_cast<std::uint32_t>((day - first) / kDay + 1);
        r.presenceCounterValid = true;
        r.distanceKm = 100;
        // Stays 0 when no span covers midnight, as on a first day whose first span starts later.
        std::uint32_t atMidnight = 0;
        for (const ActivitySpan& s : spans) {
            // Half-open test: a span starting exactly at midnight is in force, one ending exactly
            // then is not.
            if (s.start <= day && s.end > day) atMidnight = s.activity;
        }
        // Each day opens with the activity in force at midnight. The activity sits from bit 11
        // upwards and the minute of the day in the 11 bits below, here minute 0.
        r.changes.push_back(static_cast<std::uint16_t>(atMidnight << 11));
        for (const ActivitySpan& s : spans) {
            // The start is compared strictly, as a span beginning at midnight already has its
            // entry above. Activity 3 from 06:00 gives 3 << 11 | 360 = 6504; the last minute,
            // 1439, still fits into 11 bits. Seconds are lost in the division, hence the need for
            // minute-aligned spans.
            if (s.start > day && s.start < day + kDay) {
                r.changes.push_back(
                    static_cast<std::uint16_t>((s.activity << 11) | ((s.start - day) / 60)));
            }
        }
        days.push_back(std::move(r));
    }
    return days;
}

// Builds a first-generation card around the spans. Vehicle use, place, events and control hang on
// the first start or the last end, so they move with the scenario. The plate is copied byte for
// byte into the vehicle, both events and the control, which takes a malformed plate through
// several parts of the report.
DriverCardFile cardOf(const std::vector<ActivitySpan>& spans, const std::string& plate) {
    DriverCardFile file;
    CardApplicationData app;
    app.identification.emplace();
    app.identification->issuingNation = 13;
    const std::string number = "DF00000123456789";
    // std::copy checks no bounds: the 16 characters must not outgrow the card number's array.
    std::copy(number.begin(), number.end(), app.identification->cardNumber.begin());
    app.identification->surname.text = "Muster";
    app.identification->firstNames.text = "Max";
    app.driverActivityData.emplace();
    app.driverActivityData->days = daysOf(spans);
    const std::int64_t begin = spans.front().start;
    const std::int64_t end = spans.back().end;
    CardVehicleRecord vehicle;
    vehicle.odometerBegin = 1000;
    vehicle.odometerEnd = 1800;
    // Use begins six hours after the first start and ends one hour before the last end, so the
    // spans must cover more than seven hours for the two to stay in order.
    vehicle.firstUse = begin + 6 * 3600;
    vehicle.lastUse = end - 3600;
    vehicle.registration.nation = 13;
    vehicle.registration.number = plate;
    app.vehiclesUsed.emplace();
    app.vehiclesUsed->vehicles.push_back(vehicle);
    CardPlaceRecord place;
    place.entryTime = begin + 6 * 3600;
    place.entryType = 0;
    place.country = 13;
    place.odometer = 1000;
    app.places.emplace();
    app.places->push_back(place);
    CardEventRecord power;
    power.eventType = 0x08;
    power.beginTime = begin + 36 * 3600;
    power.endTime = begin + 36 * 3600 + 600;
    power.vehicle.number = plate;
    // Copied once begin time and plate are set, so the second event shares both and differs in its
    // type and its end, which is 4294967295, the largest unsigned 32-bit value, instead of a time
    // ten minutes after the begin.
    CardEventRecord open = power;
    open.eventType = 0x05;
    open.endTime = 4294967295;
    app.events.emplace();
    app.events->push_back(power);
    app.events->push_back(open);
    CardControlActivity control;
    control.controlType = 0x80;
    control.controlTime = end - 7200;
    control.controlVehicle.number = plate;
    app.controlActivity = control;
    file.gen1 = std::move(app);
    return file;
}

// Takes the whole path from spans to text: card, report model, JSON. The model is built from a
// pointer to the card, so the card is a named local that lives until the JSON has been written.
std::string analysisOf(const std::vector<ActivitySpan>& spans, const BuildOptions& build,
                       const ModelJsonOptions& options, const std::string& plate = "B AB 123") {
    const DriverCardFile file = cardOf(spans, plate);
    const ReportModel model = buildReportModel({&file}, build);
    return writeModelJson(model, options);
}

// Compares with tests/report/json/golden/<name>.json; DDD_UPDATE_GOLDEN=1 rewrites the file instead.
void expectGolden(const std::string& name, const std::string& json) {
    const std::filesystem::path path =
        testing::sourceDir() / "tests/report/json/golden" / (name + ".json");
    // The variable's presence is what counts, so even an empty value or 0 rewrites the file. Such
    // a run returns before the comparison and proves nothing about the JSON.
    if (std::getenv("DDD_UPDATE_GOLDEN") != nullptr) {
        // Binary mode keeps the platform from translating line ends, which a comparison byte for
        // byte would notice.
        std::ofstream(path, std::ios::binary) << json << '\n';
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // A failed ASSERT leaves just this helper, not the calling test, so code placed after a call
    // would still run.
    ASSERT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    // The stored file ends in one newline that the writer does not produce; it is added here just
    // as when the file is rewritten.
    EXPECT_EQ(text.str(), json + "\n") << name;
}

// Options for documents that carry the fines. Tests that need another clock overwrite the clock
// member afterwards.
ModelJsonOptions finesShown() { return makeModelJsonOptions(tz::ClockSetting{}, true, "", ""); }

TEST(AnalysisJson, CleanWeek) {
    testing::ScenarioBuilder b(utc(2024, 3, 4));
    // One round adds up to 24:00, so all five shifts start at 07:00 UTC. Each has 7:30 of driving
    // with a break after 4:00, below the limits of 9:00 a day and 4:30 without a break, and 15:00
    // of rest.
    b.add("R 7:00, 5x(D 4:00, B 0:45, D 3:30, W 0:45, R 15:00), R 48:00");
    expectGolden("clean_week", analysisOf(b.spans(), BuildOptions{}, ModelJsonOptions{}));
}

TEST(AnalysisJson, WeekWithEachKindOfViolation) {
    testing::ScenarioBuilder b(utc(2024, 3, 4));
    // In the first shift 4:45 of driving passes the 4:30 limit by 15 minutes, and the 8:00 rest is
    // an hour short of a reduced daily rest. In the last row two drives of 4:30 reach 9:00
    // exactly. Changing a duration shifts all later times in the expected file.
    b.add("R 11:00, D 4:45, B 0:45, D 4:00, W 1:00, R 8:00")     // no break, short rest
        .add("D 4:30, B 0:45, D 4:30, B 0:45, D 2:30, R 11:00")  // 11:30 of driving
        .add("W 7:00, D 4:00, R 10:00")                          // 11 h without a break
        .add("D 4:30, B 0:45, D 4:30, R 12:00, D 3:00, R 24:00");
    // A plate with bytes that are not UTF-8.
    expectGolden("violations_week",
                 analysisOf(b.spans(), BuildOptions{}, finesShown(), "B \xff\xfe 9"));
}

TEST(AnalysisJson, NightWork) {
    testing::ScenarioBuilder b(utc(2024, 3, 4));
    // A round lasts 24:00, so the four shifts run from 21:00 to 08:00 UTC. Driving is under way at
    // midnight, which makes daysOf carry an activity over into the next day's record.
    b.add("R 21:00, 4x(D 4:00, B 0:45, D 4:00, W 2:15, R 13:00), R 48:00");
    BuildOptions build;
    build.night.country = "DE";
    expectGolden("night_work", analysisOf(b.spans(), build, ModelJsonOptions{}));
}

TEST(AnalysisJson, Swiss) {
    testing::ScenarioBuilder b(utc(2024, 3, 4));
    // The first drive of 4:45 and the rest of 8:00 are the irregular parts; the three rounds after
    // them last 24:00 each and repeat an even day.
    b.add("R 7:00, D 4:45, B 0:30, D 5:00, R 8:00, 3x(D 4:00, B 0:45, D 4:00, R 15:15)");
    BuildOptions build;
    // The rule set is chosen before the model is built, since the findings are made there and the
    // JSON writer receives a finished model.
    build.ruleSet = RuleSet::arv1;
    expectGolden("swiss_arv1", analysisOf(b.spans(), build, finesShown()));
}

TEST(AnalysisJson, FailedModelAndTopLevelOrder) {
    // A new model counts as failed until something sets ok, so the error text is all it needs. The
    // full text is compared, hence no member may follow "error".
    ReportModel failed;
    failed.error = "no card files";
    EXPECT_EQ(writeModelJson(failed, {}), "{\"ok\":false,\"error\":\"no card files\"}");

    testing::ScenarioBuilder b(utc(2024, 3, 4));
    b.add("R 7:00, D 4:00, B 0:45, D 4:00, R 15:15");
    ModelJsonOptions options = finesShown();
    tz::ClockSetting clock;
    clock.zone = tz::Zone{2, true};
    clock.country = "FI";
    options.clock = clock;
    const auto json = testing::parseJson(analysisOf(b.spans(), BuildOptions{}, options));
    ASSERT_TRUE(json.has_value());
    // Comparing the vectors catches a missing, an added and a swapped member alike. A new
    // top-level member has to be entered here at its place in the document.
    const std::vector<std::string> keys = {
        "ok",           "programVersion", "rulesVersion",    "driver",       "card",
        "nation",       "period",         "filesMerged",     "activityDataFound",
        "sourceFiles",  "unreadableFiles", "ruleSet",        "ruleSetLabel",
        "ruleSetScope", "referenceView",  "nightWindow",     "clock",        "counts",
        "shifts",       "violations",     "legalViolations", "coverageGaps", "forecasts",
        "vehicles",     "vehicleMonths",  "vehicleUses",     "countries",    "events",
        "controls",     "specials",       "activities",      "bussgeld"};
    EXPECT_EQ(json->keys, keys);
    EXPECT_EQ((*json)["clock"]["country"].text, "FI");
    // The spans last 7:00 + 24:00 = 31:00 and end on 5 March at 07:00 UTC, so the period names two
    // days. The two-hour clock offset moves neither date.
    EXPECT_EQ((*json)["period"].text, "04.03.2024 – 05.03.2024");
}

// A view part adds its members after "clock", the fines rows their UTC time, and leaves out the
// evidence and device hints of each legal violation; the rest of the document stays as it was.
TEST(AnalysisJson, ViewPartMembers) {
    testing::ScenarioBuilder b(utc(2024, 3, 4));
    b.add("R 11:00, D 4:45, B 0:45, D 4:00, W 1:00, R 8:00, D 4:30, B 0:45, D 4:30, R 24:00");
    ModelJsonOptions options = finesShown();
    tz::ClockSetting clock;
    clock.zone = tz::Zone{0, false};
    options.clock = clock;
    const auto plain = testing::parseJson(analysisOf(b.spans(), BuildOptions{}, options));
    // The same spans and options are written again with a view added, so each difference from the
    // plain document comes from the view. The coverage numbers are handed in here and expected
    // back unchanged below; they are not worked out from the spans.
    options.view = JsonViewPart{"month", {"shifts", "violations"}, 2, 7260, true};
    const auto viewed = testing::parseJson(analysisOf(b.spans(), BuildOptions{}, options));
    ASSERT_TRUE(plain.has_value() && viewed.has_value());

    // The expected order is derived from the plain document, so this test needs no list of its
    // own. The neighbour check must come before the insertion, which invalidates the iterator.
    std::vector<std::string> keys = plain->keys;
    const auto counts = std::find(keys.begin(), keys.end(), "counts");
    ASSERT_NE(counts, keys.end());
    ASSERT_EQ(*(counts - 1), "clock");
    keys.insert(counts, {"view", "sections", "coverageStatus"});
    EXPECT_EQ(viewed->keys, keys);
    EXPECT_EQ((*viewed)["view"].text, "month");
    ASSERT_EQ((*viewed)["sections"].size(), 2u);
    EXPECT_EQ((*viewed)["sections"][1].text, "violations");
    const auto& coverage = (*viewed)["coverageStatus"];
    EXPECT_EQ(coverage.keys,
              (std::vector<std::string>{"coverageGaps", "coverageSeconds", "hasCoverage"}));
    EXPECT_EQ(coverage["coverageGaps"].number, 2);
    EXPECT_EQ(coverage["coverageSeconds"].number, 7260);
    EXPECT_TRUE(coverage["hasCoverage"].boolean);

    const auto& found = (*viewed)["legalViolations"];
    // An empty list would let the loop pass without checking anything, and unequal sizes would
    // pair different findings or index past the plain list.
    ASSERT_GT(found.size(), 0u);
    ASSERT_EQ(found.size(), (*plain)["legalViolations"].size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_FALSE((*plain)["legalViolations"][i]["evidence"].isNull());
        EXPECT_TRUE(found[i]["evidence"].isNull());
        EXPECT_TRUE(found[i]["deviceHints"].isNull());
    }
    const auto& rows = (*viewed)["bussgeld"]["rows"];
    ASSERT_GT(rows.size(), 0u);
    EXPECT_FALSE(rows[0]["whenUtc"].isNull());
    EXPECT_TRUE((*plain)["bussgeld"]["rows"][0]["whenUtc"].isNull());
    // The section names do not filter the document: shifts keep their number, and the key
    // comparison above shows that members not named as sections remain.
    EXPECT_EQ((*viewed)["shifts"].size(), (*plain)["shifts"].size());
}

// Findings that share rule, period begin and time all show the first of their details, as each
// finding's detail is the first one with its key.
TEST(AnalysisJson, FindingsWithOneKeyShowTheFirstDetail) {
    ReportModel m;
    m.ok = true;
    const std::int64_t beg = utc(2024, 3, 4, 6);
    Violation v = makeViolation("eu.561.daily_driving.x", 37800, 36000, beg, beg + 50400);
    Violation other = v;
    // One minute's difference in the period begin gives this finding a key of its own, although
    // rule and time stay equal.
    other.periodBeg += 60;
    // The first finding returns after a different one, so the lookup has to find the same detail
    // again and must not use it up.
    m.legalViolations = {v, other, v};
    for (const std::int64_t drive : {37800, 1800, 39600, 3600}) {
        ViolationDetail d;
        d.rule = v.rule;
        // The 1800 detail belongs to the shifted finding, the other three share the key of v.
        // Pairing by position would show 11:00 for the third finding; the first match gives 10:30.
        d.periodBeg = drive == 1800 ? other.periodBeg : v.periodBeg;
        d.periodEnd = v.periodEnd;
        d.time = v.when;
        d.drive = drive;
        m.violationDetails.push_back(d);
    }
    const auto json = testing::parseJson(writeModelJson(m, {}));
    ASSERT_TRUE(json.has_value());
    const auto& found = (*json)["legalViolations"];
    ASSERT_EQ(found.items.size(), 3u);
    EXPECT_EQ(found[0]["evidence"]["time"]["drive"].text, "10:30");
    EXPECT_EQ(found[1]["evidence"]["time"]["drive"].text, "00:30");
    EXPECT_EQ(found[2]["evidence"]["time"]["drive"].text, "10:30");
}

// The members of every document, in order; "clock", the scan facts, "bussgeld" and "night"
// are optional.
TEST(AnalysisJson, EveryCardOfTheCorpusGivesValidJsonWithTheMembersInOrder) {
    const auto files = testing::corpusFiles({".ddd", ".tgd", ".c1b", ".v1b"});
    // Without corpus files the test is reported as skipped, not as passed.
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const std::vector<std::string> required = {"ok",
                                               "programVersion",
                                               "rulesVersion",
                                               "driver",
                                               "card",
                                               "nation",
                                               "period",
                                               "filesMerged",
                                               "activityDataFound",
                                               "sourceFiles",
                                               "unreadableFiles",
                                               "ruleSet",
                                               "ruleSetLabel",
                                               "ruleSetScope",
                                               "referenceView",
                                               "nightWindow",
                                               "counts",
                                               "shifts",
                                               "violations",
                                               "legalViolations",
                                               "coverageGaps",
                                               "forecasts",
                                               "vehicles",
                                               "vehicleMonths",
                                               "vehicleUses",
                                               "countries",
                                               "events",
                                               "controls",
                                               "specials",
                                               "activities"};
    int cards = 0;
    for (const auto& path : files) {
        const std::vector<std::uint8_t> bytes = readFileOrEmpty(path.string());
        auto parsed = parseCardDownload(bytes);
        // Files that do not parse as a driver card are passed over without a failure, whatever the
        // reason.
        if (!std::holds_alternative<DriverCardFile>(parsed)) continue;
        const DriverCardFile& file = std::get<DriverCardFile>(parsed);
        for (const RuleSet set : {RuleSet::eu, RuleSet::arv2}) {
            BuildOptions build;
            build.ruleSet = set;
            const ReportModel model = buildReportModel({&file}, build);
            const std::string text = writeModelJson(model, finesShown());
            const auto json = testing::parseJson(text);
            ASSERT_TRUE(json.has_value()) << path;
            if (!model.ok) {
                // A card may fail to build a model; its document must then hold these two members
                // alone, and it does not add to the count.
                EXPECT_EQ(json->keys, (std::vector<std::string>{"ok", "error"})) << path;
                continue;
            }
            std::vector<std::string> keys;
            for (const std::string& k : json->keys) {
                // Optional members are dropped before the comparison, so their position is not
                // checked here. The test of the top-level order fixes that of "clock" and
                // "bussgeld".
                if (k == "clock" || k == "bussgeld" || k == "night" || k.starts_with("scan") ||
                    k == "groupResolved")
                    continue;
                keys.push_back(k);
            }
            EXPECT_EQ(keys, required) << path;
            EXPECT_EQ((*json)["counts"]["activities"].number,
                      static_cast<double>(model.activities.size()));
            // Counts written documents, so one card can add two, one per rule set. A corpus
            // without a single usable driver card fails at the end.
            ++cards;
        }
    }
    EXPECT_GT(cards, 0);
}

}  // namespace
}  // namespace ddd::report
