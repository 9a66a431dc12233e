// A second-generation card's events, faults and specific conditions are those of both of its
// blocks, each once, wherever they are shown: the analysis JSON of the view (both search modes),
// the printed report, the workbook and the CSV set. A synthetic card holds records of each kind
// only its second-generation block has; the real cards of the corpus show the union reaching
// every place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/FileRead.h"
#include "ddd/report/export/CsvSet.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardRecordUnion.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipRead.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::kDay2024;

// Builds synthetic card downloads or takes real ones, places each alone in a folder and compares
// what the outputs show with the records of the card's two blocks. The path runs from a card spec
// through placed, which writes the download and saves settings naming its folder, to
// gatherDriverFiles, either directly or through shownOf, which also fills in the report, workbook
// and CSV results. placed has to run before the analysis, because the search of the configured
// folders goes by the settings it saved. Those settings go to an application data folder inside
// the test's own temporary folder.
class SecondGenerationRecords : public ::testing::Test {
  protected:
    // Has to stay declared before appData, whose initialiser uses its path. Members are destroyed
    // in reverse order, so the environment override also ends before the folder object does.
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    // The archive folder is set through a free function and not held by the fixture, so it is set
    // on both sides of a test to keep a value from passing from one test to the next.
    void SetUp() override { archive::setFileArchiveFolder({}); }
    void TearDown() override { archive::setFileArchiveFolder({}); }

    // The download written alone into a folder that the settings name as the card folder.
    fs::path placed(const std::string& folder, const Bytes& bytes) {
        // The file name is the same for every card, so callers pass a new folder name per round
        // (r1, r2 and so on). A reused name would overwrite the earlier card.
        const fs::path path = temp.path() / folder / "card.ddd";
        testing::writeFileBytes(path, bytes);
        // Starting from fresh settings replaces the card folders of an earlier round, so the
        // configured search is given just the newest folder. The language is left at its default,
        // and the texts the tests look for are the German ones.
        AppSettings s;
        s.scanWholeDisk = false;
        s.cardRoots = {(temp.path() / folder).string()};
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
        EXPECT_TRUE(saveSettings(s));
        return path;
    }
};

// What every place shows of one download.
struct Shown {
    // The index is the search mode as a bool: false is 0, the card's own folder, and true is 1,
    // the configured folders.
    std::vector<std::string> jsonEvents[2];  // own folder, configured folders: type names
    std::vector<int> jsonSpecials[2];
    std::string html;
    std::size_t htmlEventLines = 0;
    std::vector<std::string> workbookEvents;  // first cells of the data rows
    std::vector<std::string> workbookSpecials;
    std::string csvEvents;
    std::string csvSpecials;
};

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The cells of one column of a workbook sheet's table: the rows after the header row that names
// the column, up to the first row without a value there.
std::vector<std::string> sheetColumn(const std::string& xlsx, const std::string& sheet, const std::string& header) {
    std::vector<std::string> out;
    // Has no value until the header row is found, which is how the loop tells the rows above the
    // table from its data rows. If no row holds the header, the result is empty.
    std::optional<std::size_t> column;
    for (const auto& row : testing::xlsxSheetRows(xlsx, sheet)) {
        if (!column) {
            const auto at = std::find(row.begin(), row.end(), header);
            if (at != row.end()) column = static_cast<std::size_t>(at - row.begin());
            continue;
        }
        // The length is checked before the cell is read, since a row may have fewer cells than the
        // header row.
        if (*column >= row.size() || row[*column].empty()) break;
        out.push_back(row[*column]);
    }
    return out;
}

// Analyses the download twice for the JSON, once per search mode, and once more as the report
// model behind the HTML, workbook and CSV. The settings in force are those placed saved last.
Shown shownOf(const fs::path& path) {
    Shown shown;
    for (const bool configured : {false, true}) {
        AnalysisRequest r;
        const std::string text = gatherDriverFiles(path.string(), configured, &r, {});
        const auto json = testing::parseJson(text);
        EXPECT_TRUE(json && (*json)["ok"].boolean) << text.substr(0, 300);
        // Text that cannot be parsed leaves this mode's lists empty, and the other mode and the
        // documents are still collected.
        if (!json) continue;
        const auto& events = (*json)["events"];
        for (std::size_t i = 0; i < events.size(); ++i) shown.jsonEvents[configured].push_back(events[i]["typeName"].text);
        const auto& specials = (*json)["specials"];
        for (std::size_t i = 0; i < specials.size(); ++i) {
            shown.jsonSpecials[configured].push_back(static_cast<int>(specials[i]["type"].number));
        }
    }
    // The three documents are made from this one model, so a difference between their record
    // counts comes from the writing and not from the analysis.
    const report::ReportModel model = report::analyseWithSettings({path.string()});
    EXPECT_TRUE(model.ok);
    shown.html = report::renderDriverCardHtml(model, report::RenderOptions{});
    shown.htmlEventLines = count(shown.html, "<div class=\"rp-eline\">");
    report::WorkbookRequest request;
    // The tests expect the records of the whole card, so the workbook must not be narrowed to a
    // part of its period.
    request.wholePeriod = true;
    const std::string xlsx = report::buildDriverWorkbook(model, request);
    shown.workbookEvents = sheetColumn(xlsx, "Ereignisse", "Typ");
    shown.workbookSpecials = sheetColumn(xlsx, "Sonderfälle", "Art");
    // A table that is not among the results leaves its text empty. Counting a name in it then
    // gives 0, and the checks for one occurrence fail.
    for (const report::CsvTable& table : report::buildCsvTables(model, ';', false)) {
        if (table.name == "ereignisse") shown.csvEvents = table.text;
        if (table.name == "sonderfaelle") shown.csvSpecials = table.text;
    }
    return shown;
}

// Belongs to both blocks: the second case below takes the events out of the first block and still
// expects this one to be shown.
const testing::EventSpec kBoth{0x05, kDay2024 + 3600, kDay2024 + 3700, "B AB 123"};

// Both cases expect the same result. In the first, the shared event and condition stand in both
// blocks and must not be doubled; in the second, they can come from the second block alone.
TEST_F(SecondGenerationRecords, EveryPlaceShowsWhatOnlyTheSecondBlockHolds) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> gen1Without;
    };
    const Case cases[] = {
        {"both blocks with their records", {}},
        {"the first block without its events, faults and conditions", {0x0502, 0x0503, 0x0522}},
    };
    const std::string shared = "Einstecken der Karte während der Fahrt";
    const std::vector<std::string> onlySecond = {"Zeitkonflikt (GNSS und Uhr der Fahrzeugeinheit)",
                                                 "Keine Positionsdaten vom GNSS-Empfänger",
                                                 "Fehler der externen GNSS-Ausrüstung"};
    int round = 0;
    for (const Case& c : cases) {
        testing::DriverCardSpec spec;
        spec.gen2 = true;
        spec.events = {kBoth};
        spec.gen2OnlyEvents = {{0x0B, kDay2024 + 7200, kDay2024 + 7260, "B AB 123"},
                               {0x0D, kDay2024 + 9000, kDay2024 + 9600, "B AB 123"}};
        spec.gen2OnlyFaults = {{0x37, kDay2024 + 86400, kDay2024 + 90000, "B AB 123"}};
        // Condition 3 comes 10 hours after kDay2024 (36000 s) and is shared, while condition 4
        // comes at 14 hours (50400 s) in the second block only. The pair is complete only when
        // both blocks are read.
        spec.conditions = {{kDay2024 + 36000, 3}};
        spec.gen2OnlyConditions = {{kDay2024 + 50400, 4}};
        spec.gen1Without = c.gen1Without;
        const Shown shown = shownOf(placed("r" + std::to_string(++round), testing::driverCardDownload(spec)));

        std::vector<std::string> expected = {shared};
        expected.insert(expected.end(), onlySecond.begin(), onlySecond.end());
        for (const bool configured : {false, true}) {
            // Event names are compared as sorted copies, so their order does not matter here, but
            // a doubled or absent name does. The conditions below are compared in the order shown.
            std::vector<std::string> names = shown.jsonEvents[configured];
            std::sort(names.begin(), names.end());
            std::vector<std::string> sorted = expected;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(names, sorted) << c.what << (configured ? " (configured folders)" : " (own folder)");
            EXPECT_EQ(shown.jsonSpecials[configured], (std::vector<int>{3, 4})) << c.what;
        }
        // One shared entry and three from the second block alone make 4. Showing the shared event
        // once per block would give 5.
        EXPECT_EQ(shown.htmlEventLines, expected.size()) << c.what;
        EXPECT_EQ(shown.workbookEvents.size(), expected.size()) << c.what;
        EXPECT_EQ(shown.workbookSpecials, (std::vector<std::string>{"Fähre/Zug: Beginn", "Fähre/Zug: Ende"})) << c.what;
        for (const std::string& name : expected) {
            // The angle brackets make the name count only where it is the whole text between two
            // tags, not where it is part of a longer text or an attribute.
            EXPECT_EQ(count(shown.html, ">" + name + "<"), 1u) << c.what << ": " << name;
            EXPECT_EQ(std::count(shown.workbookEvents.begin(), shown.workbookEvents.end(), name), 1) << c.what << ": " << name;
            EXPECT_EQ(count(shown.csvEvents, name), 1u) << c.what << ": " << name;
        }
        EXPECT_EQ(count(shown.csvSpecials, "Fähre/Zug: Beginn"), 1u) << c.what;
        EXPECT_EQ(count(shown.csvSpecials, "Fähre/Zug: Ende"), 1u) << c.what;
    }
}

// The driver view's vehicle list of the whole period holds the vehicle uses of both blocks, also
// where the first block lacks its vehicles or its identification.
TEST_F(SecondGenerationRecords, TheVehicleListHoldsTheUsesOfBothBlocks) {
    // Two days and six hours after kDay2024 is 06:00 on 3 January, and the other use begins at
    // 06:00 on 6 January. Each lasts nine hours and so ends on the same day, which is why the
    // expected first and last dates are equal.
    const std::int64_t older = kDay2024 + 2 * 86400 + 6 * 3600;
    const std::int64_t both = kDay2024 + 5 * 86400 + 6 * 3600;
    // The four variants are nothing left out, each of the two records alone, and both together.
    // The expected list is the same for all of them.
    const std::vector<std::vector<std::uint16_t>> gen1Without = {{}, {0x0505}, {0x0520}, {0x0505, 0x0520}};
    int round = 0;
    for (const auto& without : gen1Without) {
        testing::DriverCardSpec spec;
        spec.gen2 = true;
        testing::VehicleSpec old;
        old.registration = "PY 90501";
        old.firstUse = older;
        old.lastUse = older + 9 * 3600;
        testing::VehicleSpec shared;
        shared.registration = "WGM 7101";
        shared.firstUse = both;
        shared.lastUse = both + 9 * 3600;
        spec.gen2OnlyVehicles = {old};
        spec.vehicles = {shared};
        spec.gen1Without = without;
        const fs::path path = placed("v" + std::to_string(++round), testing::driverCardDownload(spec));
        for (const bool configured : {false, true}) {
            SCOPED_TRACE(std::to_string(without.size()) + " records left out of the first block" +
                         (configured ? ", configured folders" : ", own folder"));
            AnalysisRequest r;
            const std::string text = gatherDriverFiles(path.string(), configured, &r, {});
            const auto json = testing::parseJson(text);
            // Fatal here, unlike in shownOf, as a test body returns void. It stops before a result
            // that did not parse is dereferenced.
            ASSERT_TRUE(json && (*json)["ok"].boolean) << text.substr(0, 300);
            const auto& vehicles = (*json)["vehicles"];
            std::vector<std::string> plates;
            for (std::size_t i = 0; i < vehicles.size(); ++i) {
                plates.push_back(vehicles[i]["plate"].text + " " + vehicles[i]["first"].text + " " +
                                 vehicles[i]["last"].text);
            }
            EXPECT_EQ(plates, (std::vector<std::string>{"PY 90501 03.01.2024 03.01.2024",
                                                        "WGM 7101 06.01.2024 06.01.2024"}));
        }
    }
}

// A card whose blocks record a day's vehicle uses otherwise (the first block: A, B, A; the
// second: A all day): the view's vehicle uses are the first block's, each once, whichever
// folder the view searches.
TEST_F(SecondGenerationRecords, WhereTheBlocksRecordADayOtherwiseTheFirstBlockStands) {
    const std::int64_t day = kDay2024 + 5 * 86400;
    // Each use covers 100 km and the next starts where the last ended, so the odometer range tells
    // the two uses of A 1 apart.
    const auto useOf = [](const std::string& plate, std::int64_t from, std::int64_t to, std::uint32_t km) {
        testing::VehicleSpec v;
        v.registration = plate;
        v.firstUse = from;
        v.lastUse = to;
        v.odometerBegin = km;
        v.odometerEnd = km + 100;
        return v;
    };
    testing::DriverCardSpec spec;
    spec.gen2 = true;
    // The uses run from 00:00 to 11:45, 11:51 to 13:32 and 13:40 to 23:59:59. The second block's
    // single use spans them all and overlaps B 2, so a plain merge of the blocks would contradict
    // itself.
    spec.vehicles = {useOf("A 1", day, day + 42300, 1000), useOf("B 2", day + 42660, day + 48720, 1100),
                     useOf("A 1", day + 49200, day + 86399, 1200)};
    spec.gen2Vehicles = std::vector<testing::VehicleSpec>{useOf("A 1", day, day + 86399, 1000)};
    const fs::path path = placed("split", testing::driverCardDownload(spec));
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "configured folders" : "own folder");
        AnalysisRequest r;
        const std::string text = gatherDriverFiles(path.string(), configured, &r, {});
        const auto json = testing::parseJson(text);
        ASSERT_TRUE(json && (*json)["ok"].boolean) << text.substr(0, 300);
        // Counts distinct vehicles, so A 1 with its two uses counts once, while vehicleUses below
        // has three entries.
        EXPECT_EQ((*json)["counts"]["vehicles"].number, 2);  // A and B
        const auto& uses = (*json)["vehicleUses"];
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < uses.size(); ++i) {
            // The cast to int keeps decimals out of the text. A copy of the second block's use
            // would appear as another "A 1 1000-1100" and make the list too long.
            shown.push_back(uses[i]["plate"].text + " " + std::to_string(static_cast<int>(uses[i]["odoStart"].number)) +
                            "-" + std::to_string(static_cast<int>(uses[i]["odoEnd"].number)));
        }
        EXPECT_EQ(shown, (std::vector<std::string>{"A 1 1000-1100", "B 2 1100-1200", "A 1 1200-1300"}));
    }
}

// The distinct events and faults a model shows of one card: one per begin and type.
std::size_t shownKeys(const std::vector<CardEventRecord>& records) {
    std::set<std::pair<std::int64_t, int>> keys;
    for (const CardEventRecord& r : records) {
        // Records without a positive begin time are left out of the expected number. The set folds
        // equal pairs: the same begin and type in both blocks is one key, the same begin with two
        // types is two.
        if (r.beginTime > 0) keys.emplace(r.beginTime, r.eventType);
    }
    return keys.size();
}

// Gives the records of one block on its own, to set against the union from cardEvents and
// cardFaults. An absent block, or an absent list in it, adds nothing.
std::vector<CardEventRecord> blockRecords(const std::optional<CardApplicationData>& block) {
    std::vector<CardEventRecord> out;
    if (!block) return out;
    if (block->events) out.insert(out.end(), block->events->begin(), block->events->end());
    if (block->faults) out.insert(out.end(), block->faults->begin(), block->faults->end());
    return out;
}

// The real second-generation cards: downloads of the corpus and its record sets put together.
std::vector<std::pair<std::string, Bytes>> realSecondGenerationCards() {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const fs::path& path : testing::corpusCardFiles({".ddd", ".tgd"})) {
        out.emplace_back(path.filename().string(), readFileOrEmpty(path.string()));
    }
    int set = 0;
    for (const auto& records : testing::reassembledRecordSets()) {
        out.emplace_back("record set " + std::to_string(set++), testing::writeCardDownload(records));
    }
    // Keeps only driver cards that have both blocks. The null test comes first because get_if
    // yields null for any other parse result. The test below relies on this filter when it calls
    // std::get without checking.
    std::erase_if(out, [](const auto& card) {
        const auto parsed = parseCardDownload(card.second);
        const auto* file = std::get_if<DriverCardFile>(&parsed);
        return file == nullptr || !file->gen1 || !file->gen2;
    });
    return out;
}

TEST_F(SecondGenerationRecords, RealCardsShowTheEventsOfBothBlocks) {
    const auto cards = realSecondGenerationCards();
    if (cards.empty()) GTEST_SKIP() << "no second-generation card downloads in the corpus (DDD_TEST_CORPUS)";
    int round = 0;
    bool gainedSomewhere = false;
    for (const auto& [name, bytes] : cards) {
        const auto parsed = parseCardDownload(bytes);
        const DriverCardFile& card = std::get<DriverCardFile>(parsed);
        // The expected number comes from the program's own union, so this test shows that the
        // outputs agree with it. The synthetic cards above check the content against written-out
        // names.
        std::vector<CardEventRecord> both = cardEvents(card);
        const std::vector<CardEventRecord> faults = cardFaults(card);
        both.insert(both.end(), faults.begin(), faults.end());
        const std::size_t first = shownKeys(blockRecords(card.gen1));
        const std::size_t second = shownKeys(blockRecords(card.gen2));
        const std::size_t expected = shownKeys(both);
        std::cout << name << ": events and faults, first block " << first << ", second block " << second
                  << ", both " << expected << "\n";
        // A union cannot be smaller than its larger part: with 5 and 7 keys of which 4 are shared,
        // it holds 8.
        EXPECT_GE(expected, std::max(first, second)) << name;
        // More keys than the first block has means that at least one comes from the second block
        // alone. One such card is enough, and later cards do not reset the flag.
        gainedSomewhere = gainedSomewhere || expected > first;

        const Shown shown = shownOf(placed("c" + std::to_string(++round), bytes));
        EXPECT_EQ(shown.jsonEvents[0].size(), expected) << name << " (own folder)";
        EXPECT_EQ(shown.jsonEvents[1].size(), expected) << name << " (configured folders)";
        EXPECT_EQ(shown.htmlEventLines, expected) << name;
        EXPECT_EQ(shown.workbookEvents.size(), expected) << name;
        // The header line adds one line end to those of the records, so 4 records give 5.
        EXPECT_EQ(count(shown.csvEvents, "\n"), expected + 1) << name;

        // Conditions are keyed by entry time alone, so one that both blocks hold counts once, and
        // entries without a positive time are left out.
        std::set<std::int64_t> conditionTimes;
        for (const CardSpecificCondition& c : cardSpecificConditions(card)) {
            if (c.entryTime > 0) conditionTimes.insert(c.entryTime);
        }
        // These are raw list sizes, with neither repeats nor entries without a time removed. They
        // are only printed, and the checks below use conditionTimes.
        const auto conditionsOf = [](const std::optional<CardApplicationData>& block) {
            return block && block->specificConditions ? block->specificConditions->size() : 0;
        };
        std::cout << name << ": specific conditions, first block " << conditionsOf(card.gen1) << ", second block "
                  << conditionsOf(card.gen2) << ", both " << conditionTimes.size() << "\n";
        EXPECT_EQ(shown.jsonSpecials[0].size(), conditionTimes.size()) << name;
        EXPECT_EQ(shown.jsonSpecials[1].size(), conditionTimes.size()) << name;
        EXPECT_EQ(shown.workbookSpecials.size(), conditionTimes.size()) << name;
    }
    // Without this check the test would also pass on cards whose first block already holds
    // everything, where reading both blocks makes no difference.
    EXPECT_TRUE(gainedSomewhere) << "no real card holds an event only its second block has";
}

}  // namespace
}  // namespace ddd::app
