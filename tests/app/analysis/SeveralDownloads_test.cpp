// Files that hold more than one download (another download appended, in either order, or the two
// generations of two cards) and downloads followed by bytes that belong to no record: opened,
// they are refused with their reason; beside the driver's other downloads, in both search modes,
// they are set aside and named, and nothing of them reaches the analysis JSON, the report or the
// workbook. The same download twice reads as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/analysis/DriverReportEntry.h"
#include "ddd/app/analysis/VehicleOpen.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/search/Directory.h"
#include "ddd/app/search/DriverSearch.h"
#include "ddd/archive/FileArchive.h"
#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/model/AnalysisEntry.h"
#include "ddd/common/Text.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardIdentity.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/OncePerInput.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/SanitizerRows.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"
#include "tests/support/ZipRead.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::concat;

class SeveralDownloads : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    int round = 0;
    void SetUp() override { archive::setFileArchiveFolder({}); }
    void TearDown() override { archive::setFileArchiveFolder({}); }

    // Folders of the searches: only `folder`.
    static void searchOnly(const fs::path& folder) {
        AppSettings s;
        s.scanWholeDisk = false;
        s.cardRoots = {folder.string()};
        ASSERT_TRUE(saveSettings(s));
    }

    // The analysis of the page, opened at `opened` with the folder searched or not.
    static testing::JsonValue opened(const fs::path& opened, bool configured, AnalysisRequest& r) {
        const std::string text = gatherDriverFiles(opened.string(), configured, &r, {});
        auto json = testing::parseJson(text);
        EXPECT_TRUE(json && (*json)["ok"].boolean) << text.substr(0, 300);
        return json ? std::move(*json) : testing::JsonValue{};
    }

    void expectSetAside(const Bytes& authentic, const Bytes& aside, const char* state, const std::string& refusal,
                        const std::string& line, const std::string& label);

    // The analysis of an authentic download alone, by its bytes (and search mode): the same for
    // every row that puts that download beside another file, so made once for all of them.
    testing::OncePerInput<std::pair<Bytes, bool>, testing::JsonValue> aloneAnalyses;
    testing::OncePerInput<Bytes, report::ReportModel> aloneModels;
};

const testing::JsonValue* namedSource(const testing::JsonValue& json, const std::string& name) {
    const testing::JsonValue& files = json["sourceFiles"];
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]["name"].text == name) return &files[i];
    }
    return nullptr;
}

std::vector<std::string> workbookCells(const std::vector<std::string>& files, const fs::path& target) {
    const ExportResult result = exportXlsxWhole(files, target.string());
    EXPECT_TRUE(result.ok) << result.error;
    std::vector<std::string> cells;
    const Bytes bytes = readFileOrEmpty(target.string());
    for (const auto& row : testing::xlsxSheetRows(std::string(bytes.begin(), bytes.end()), "Bericht"))
        cells.insert(cells.end(), row.begin(), row.end());
    return cells;
}

// `authentic` beside `aside` (a file its records name the same card in) in one folder, and alone
// in another: opened at the authentic download in both search modes, the analysis is that of the
// authentic download alone, and the file beside it is named with its state; the report and the
// workbook of the group name it with `line` and never call it cut or damaged; opened itself it is
// refused with `refusal`.
void SeveralDownloads::expectSetAside(const Bytes& authentic, const Bytes& aside, const char* state,
                                      const std::string& refusal, const std::string& line,
                                      const std::string& label) {
    SCOPED_TRACE(label);
    const fs::path base = temp.path() / ("r" + std::to_string(++round));
    const fs::path alone = base / "alone", group = base / "group";
    testing::writeFileBytes(alone / "Karte.ddd", authentic);
    testing::writeFileBytes(group / "Karte.ddd", authentic);
    testing::writeFileBytes(group / "Beide.ddd", aside);
    // The documents and models of the files the view holds, made once where both search modes
    // hold the same files.
    struct Documents {
        std::string html;
        std::vector<std::string> cells;
    };
    testing::OncePerInput<std::vector<std::string>, Documents> documents;
    testing::OncePerInput<std::vector<std::string>, report::ReportModel> models;
    for (const bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "configured folders" : "own folder");
        const testing::JsonValue& expected = aloneAnalyses({authentic, configured}, [&] {
            searchOnly(alone);
            AnalysisRequest single;
            return opened(alone / "Karte.ddd", configured, single);
        });
        searchOnly(group);
        AnalysisRequest r;
        const testing::JsonValue json = opened(group / "Karte.ddd", configured, r);
        for (const char* key : {"driver", "card", "periodBeg", "periodEnd"})
            EXPECT_EQ(json[key].text, expected[key].text) << key;
        EXPECT_EQ(json["activityDataFound"].boolean, expected["activityDataFound"].boolean);
        const testing::JsonValue* set = namedSource(json, "Beide.ddd");
        ASSERT_NE(set, nullptr) << "the file beside it is not named";
        EXPECT_EQ((*set)["state"].text, state);
        EXPECT_FALSE((*set)["complete"].boolean);
        EXPECT_EQ((*set)["activityBlocks"].size(), 0u);
        const testing::JsonValue* used = namedSource(json, "Karte.ddd");
        ASSERT_NE(used, nullptr);
        EXPECT_EQ((*used)["state"].text, "used");

        // The printed report and the workbook of the files the view holds.
        ASSERT_NE(std::find(r.files.begin(), r.files.end(), (group / "Beide.ddd").string()), r.files.end())
            << ::testing::PrintToString(r.files);
        const auto& [html, cells] = documents(r.files, [&] {
            return Documents{renderDriverReport(r.files, ""),
                             workbookCells(r.files, base / (std::to_string(configured) + ".xlsx"))};
        });
        EXPECT_NE(html.find(line), std::string::npos) << "the report does not name it";
        EXPECT_NE(html.find("Die Auswertung ist möglicherweise unvollständig"), std::string::npos);
        EXPECT_EQ(html.find("abgeschnitten"), std::string::npos);
        EXPECT_EQ(html.find("beschädigt"), std::string::npos);
        EXPECT_NE(std::find(cells.begin(), cells.end(), line), cells.end()) << "the workbook does not name it";
        const report::ReportModel& aloneModel =
            aloneModels(authentic, [&] { return report::analyseWithSettings({(alone / "Karte.ddd").string()}); });
        const report::ReportModel& groupModel = models(r.files, [&] { return report::analyseWithSettings(r.files); });
        ASSERT_TRUE(groupModel.ok) << groupModel.error;
        EXPECT_EQ(groupModel.activities.size(), aloneModel.activities.size());
        EXPECT_EQ(groupModel.shifts.size(), aloneModel.shifts.size());
        EXPECT_EQ(groupModel.legalViolations.size(), aloneModel.legalViolations.size());
    }
    // Opened itself beside the authentic download: that one is analysed and the file named.
    const std::string path = (group / "Beide.ddd").string();
    EXPECT_EQ(classifyOpenedFile(path), OpenedKind::setAsideCard);
    for (const bool configured : {false, true}) {
        AnalysisRequest r;
        const testing::JsonValue json = opened(group / "Beide.ddd", configured, r);
        const testing::JsonValue* set = namedSource(json, "Beide.ddd");
        ASSERT_NE(set, nullptr) << "the opened file is not named";
        EXPECT_EQ((*set)["state"].text, state);
        ASSERT_NE(namedSource(json, "Karte.ddd"), nullptr);
        EXPECT_EQ((*namedSource(json, "Karte.ddd"))["state"].text, "used");
    }
    // Alone, it is refused with its reason, as the page shows it.
    EXPECT_EQ(report::fileRefusal(path), refusal);
    const report::ReportModel refused = report::analyseWithSettings({path});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, refusal);
}

const std::string kSeveralLine = "Beide.ddd: enthält mehr als einen Download, nicht ausgewertet";
const std::string kTrailingLine =
    "Beide.ddd: auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet";

testing::DriverCardSpec firstDriver() {
    testing::DriverCardSpec spec;
    spec.identification.surname = "Erster";
    spec.identification.cardNumber = "DF00000111111111";
    spec.days = testing::sampleDays(testing::kDay2024 - 200 * 86400, 20);
    return spec;
}
testing::DriverCardSpec secondDriver() {
    testing::DriverCardSpec spec;
    spec.gen2 = true;
    spec.identification.surname = "Zweiter";
    spec.identification.cardNumber = "DF00000222222222";
    return spec;
}

Bytes text(const std::string& line) { return Bytes(line.begin(), line.end()); }
const Bytes kRandom = {0x9E, 0x41, 0xF3, 0x07, 0xB2, 0x6C, 0xD8, 0x13, 0x5A};

TEST_F(SeveralDownloads, SyntheticDownloadsAppendedToEachOther) {
    const Bytes first = testing::driverCardDownload(firstDriver());
    const Bytes second = testing::driverCardDownload(secondDriver());
    testing::DriverCardSpec older = firstDriver();
    older.days.resize(12);
    const Bytes firstOlder = testing::driverCardDownload(older);
    std::vector<testing::CardRecord> records = testing::driverCardRecords(firstDriver(), false);
    const auto gen2 = testing::driverCardRecords(secondDriver(), true);
    records.insert(records.end(), gen2.begin(), gen2.end());
    const Bytes generationsOfTwoCards = testing::writeCardDownload(records);
    const std::string several = sentence::kCardFileSeveral;
    // The file's records name the second driver wherever his second generation is in it.
    expectSetAside(second, concat({first, second}), "multiple", several, kSeveralLine, "first, then another driver's");
    expectSetAside(second, concat({second, first}), "multiple", several, kSeveralLine, "the other order");
    expectSetAside(first, concat({firstOlder, first}), "multiple", several, kSeveralLine, "two downloads of one card");
    expectSetAside(second, generationsOfTwoCards, "multiple", several, kSeveralLine, "generations of two cards");
    const std::string trailing = sentence::kCardFileTrailing;
    expectSetAside(firstOlder, concat({first, Bytes(512, 0)}), "trailing", trailing, kTrailingLine, "512 zero bytes");
    // Zero bytes of every residue of the five-byte record header: a multiple of five frames as
    // records of identifier 0000, one more ends in a header cut short; neither is analysed or cut.
    for (const std::size_t count : {std::size_t{1}, std::size_t{5}, std::size_t{6}, std::size_t{10}, 512 - first.size() % 512})
        expectSetAside(firstOlder, concat({first, Bytes(count, 0)}), "trailing", trailing, kTrailingLine,
                       std::to_string(count) + " zero bytes");
    expectSetAside(firstOlder, concat({first, kRandom}), "trailing", trailing, kTrailingLine, "random bytes");
    expectSetAside(firstOlder, concat({first, text("kopiert am 3.5.2024\n")}), "trailing", trailing, kTrailingLine,
                   "a line of text");
}

testing::DriverCardSpec thirdDriver() {
    testing::DriverCardSpec spec;
    spec.identification.surname = "Dritter";
    spec.identification.cardNumber = "DF00000333333333";
    spec.days = testing::sampleDays(testing::kDay2024 - 100 * 86400, 10);
    return spec;
}

// The number of times `part` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The download search and the directory of one card folder over an archive of their own.
struct FolderSearches {
    archive::FileArchive store;
    ScanRoots roots;
    DirectoryOptions options;
    FolderSearches(const fs::path& folder, const fs::path& archiveFolder) : store(archiveFolder) {
        store.registerStandardPoolUses();
        roots.roots.push_back(ScanRoot{folder, ScanRootKind::card});
        options.roots = roots;
        options.archive = &store;
    }
    std::string drivers() { return writeDriverSearchJson(roots, &store, {}); }
    std::string directory() { return directoryJson({}, options); }
};

// A file of three cards' downloads, in every order, beside each driver's own download: each
// driver's group names it set aside (opened in both search modes, in the driver search and in
// the download search, also from the archive), and nothing of it reaches any driver's analysis.
TEST_F(SeveralDownloads, AFileOfThreeCardsIsNamedInEachDriversGroup) {
    const testing::DriverCardSpec specs[] = {firstDriver(), secondDriver(), thirdDriver()};
    const char* names[] = {"Erster.ddd", "Zweiter.ddd", "Dritter.ddd"};
    std::vector<Bytes> own;
    for (const auto& spec : specs) own.push_back(testing::driverCardDownload(spec));
    const std::vector<std::vector<std::size_t>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 2, 1, 0}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        const fs::path folder = temp.path() / ("three" + std::to_string(++round));
        Bytes all;
        for (const std::size_t i : order) all.insert(all.end(), own[i].begin(), own[i].end());
        testing::writeFileBytes(folder / "Alle.ddd", all);
        for (std::size_t i = 0; i < 3; ++i) testing::writeFileBytes(folder / names[i], own[i]);
        searchOnly(folder);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            const report::ReportModel alone = report::analyseWithSettings({(folder / names[i]).string()});
            for (const bool configured : {false, true}) {
                SCOPED_TRACE(configured ? "configured folders" : "own folder");
                AnalysisRequest r;
                const testing::JsonValue json = opened(folder / names[i], configured, r);
                const testing::JsonValue* set = namedSource(json, "Alle.ddd");
                ASSERT_NE(set, nullptr) << "the file of three cards is not named";
                EXPECT_EQ((*set)["state"].text, "multiple");
                EXPECT_EQ((*set)["activityBlocks"].size(), 0u);
                ASSERT_NE(namedSource(json, names[i]), nullptr);
                EXPECT_EQ((*namedSource(json, names[i]))["state"].text, "used");
                EXPECT_EQ(json["sourceFiles"].size(), 2u) << "another driver's download joined the group";
                const std::string html = renderDriverReport(r.files, "");
                EXPECT_NE(html.find("Alle.ddd: enthält mehr als einen Download, nicht ausgewertet"), std::string::npos);
                const report::ReportModel group = report::analyseWithSettings(r.files);
                ASSERT_TRUE(group.ok && alone.ok) << group.error;
                EXPECT_EQ(group.activities.size(), alone.activities.size());
                EXPECT_EQ(group.legalViolations.size(), alone.legalViolations.size());
            }
        }
        // The driver search and the download search: each driver's row counts the file beside
        // his own download, read and then from the archive.
        FolderSearches searches(folder, folder.parent_path() / ("archive" + std::to_string(round)));
        for (const char* run : {"read", "from the archive"}) {
            SCOPED_TRACE(run);
            const std::string drivers = searches.drivers();
            EXPECT_EQ(occurrences(drivers, "\"files\":2,"), 3u) << drivers;
            const std::string directory = searches.directory();
            EXPECT_EQ(occurrences(directory, "\"files\":2,\"incomplete\":1,"), 3u) << directory;
        }
        // Alone, the file gives each driver's row of the driver search that driver's name.
        ScanRoots aloneRoots;
        aloneRoots.roots.push_back(ScanRoot{folder / "allein", ScanRootKind::card});
        testing::writeFileBytes(folder / "allein" / "Alle.ddd", all);
        const std::string rows = writeDriverSearchJson(aloneRoots, nullptr, {});
        EXPECT_EQ(occurrences(rows, "\"files\":1,"), 3u) << rows;
        for (const auto& spec : specs)
            EXPECT_EQ(occurrences(rows, spec.identification.surname + "\",\"card\":\"" + spec.identification.cardNumber),
                      1u)
                << rows;
    }
}

// A file of three cards' downloads beside the first card's whole download: every row of the
// download search and of the directory names its own driver, and opening its file for that
// driver (as a click does, with the row's card key) answers from that driver's own records: the
// first driver's analysis of his whole download, the others' refusal with their own name, card
// and the file's reason, never the first driver's analysis. In both search modes, read and from
// the archive.
TEST_F(SeveralDownloads, EachRowOfAFileOfThreeCardsOpensItsOwnDriver) {
    const testing::DriverCardSpec specs[] = {firstDriver(), thirdDriver(), []{
        testing::DriverCardSpec spec;
        spec.identification.surname = "Vierter";
        spec.identification.cardNumber = "DF00000444444444";
        spec.days = testing::sampleDays(testing::kDay2024 - 50 * 86400, 5);
        return spec;
    }()};
    std::vector<Bytes> own;
    for (const auto& spec : specs) own.push_back(testing::driverCardDownload(spec));
    const fs::path folder = temp.path() / "drei";
    testing::writeFileBytes(folder / "Alle.ddd", concat({own[0], own[1], own[2]}));
    testing::writeFileBytes(folder / "Erster.ddd", own[0]);
    testing::writeFileBytes(temp.path() / "allein" / "Erster.ddd", own[0]);
    searchOnly(folder);
    AnalysisRequest aloneRequest;
    const testing::JsonValue expected = opened(temp.path() / "allein" / "Erster.ddd", false, aloneRequest);
    // The drivers as each one's own download names him.
    struct Driver {
        std::string name, card;
    };
    std::vector<Driver> drivers;
    for (const Bytes& bytes : own) {
        const auto read = readDriverIdentity(std::span<const std::uint8_t>(bytes));
        ASSERT_TRUE(std::holds_alternative<DriverIdentity>(read));
        const DriverIdentity& id = std::get<DriverIdentity>(read);
        drivers.push_back({joinNames(id.firstNames.text, id.surname.text), cardNumberText(id.cardNumber)});
    }
    const auto checkOpen = [&](const std::string& path, const std::string& cardKey, const std::string& card) {
        SCOPED_TRACE(card + " " + path);
        const auto at = std::find_if(drivers.begin(), drivers.end(), [&](const Driver& d) { return d.card == card; });
        ASSERT_NE(at, drivers.end()) << "a row names no driver of the folder";
        for (const bool configured : {false, true}) {
            AnalysisRequest r;
            const auto json = testing::parseJson(gatherDriverFiles(path, configured, &r, {}, cardKey));
            ASSERT_TRUE(json);
            EXPECT_EQ((*json)["driver"].text, at->name);
            EXPECT_EQ((*json)["card"].text, at->card);
            if (at == drivers.begin()) {
                EXPECT_TRUE((*json)["ok"].boolean);
                EXPECT_EQ((*json)["period"].text, expected["period"].text);
                continue;
            }
            // No download of his own reads whole: his name, the file and its reason.
            EXPECT_FALSE((*json)["ok"].boolean);
            EXPECT_EQ((*json)["error"].text, sentence::kCardFileSeveral);
            ASSERT_EQ((*json)["sourceFiles"].size(), 1u);
            EXPECT_EQ((*json)["sourceFiles"][0]["name"].text, "Alle.ddd");
            EXPECT_EQ((*json)["sourceFiles"][0]["state"].text, "multiple");
            EXPECT_TRUE((*json)["period"].isNull());
        }
    };
    FolderSearches searches(folder, temp.path() / "archiv");
    for (const char* run : {"read", "from the archive"}) {
        SCOPED_TRACE(run);
        const auto search = testing::parseJson(searches.drivers());
        ASSERT_TRUE(search);
        const testing::JsonValue& rows = (*search)["drivers"];
        ASSERT_EQ(rows.size(), 3u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto at = std::find_if(drivers.begin(), drivers.end(), [&](const Driver& d) { return d.card == rows[i]["card"].text; });
            ASSERT_NE(at, drivers.end());
            EXPECT_EQ(rows[i]["name"].text, at->name);
            checkOpen(rows[i]["firstPath"].text, rows[i]["cardKey"].text, rows[i]["card"].text);
        }
        const auto directory = testing::parseJson(searches.directory());
        ASSERT_TRUE(directory);
        const testing::JsonValue& listed = (*directory)["drivers"];
        ASSERT_EQ(listed.size(), 3u);
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const auto at = std::find_if(drivers.begin(), drivers.end(), [&](const Driver& d) { return d.card == listed[i]["card"].text; });
            ASSERT_NE(at, drivers.end()) << "a directory row without its card";
            EXPECT_EQ(listed[i]["name"].text, at->name);
            checkOpen(listed[i]["path"].text, listed[i]["cardKey"].text, listed[i]["card"].text);
        }
    }
    // A key the file does not hold, or none, opens the file's first card's group.
    AnalysisRequest r;
    const auto first = testing::parseJson(gatherDriverFiles((folder / "Alle.ddd").string(), true, &r, {}, "00"));
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["card"].text, drivers[0].card);
}

TEST_F(SeveralDownloads, TheSameDownloadTwiceReadsAsOne) {
    const Bytes second = testing::driverCardDownload(secondDriver());
    const fs::path folder = temp.path() / "twice";
    testing::writeFileBytes(folder / "Karte.ddd", concat({second, second}));
    testing::writeFileBytes(temp.path() / "once" / "Karte.ddd", second);
    for (const bool configured : {false, true}) {
        searchOnly(folder);
        AnalysisRequest r;
        const testing::JsonValue json = opened(folder / "Karte.ddd", configured, r);
        const testing::JsonValue* f = namedSource(json, "Karte.ddd");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ((*f)["state"].text, "used");
        EXPECT_TRUE((*f)["complete"].boolean);
    }
    const report::ReportModel twice = report::analyseWithSettings({(folder / "Karte.ddd").string()});
    const report::ReportModel once = report::analyseWithSettings({(temp.path() / "once" / "Karte.ddd").string()});
    ASSERT_TRUE(twice.ok && once.ok);
    EXPECT_EQ(twice.activities.size(), once.activities.size());
}

// The real card downloads of the corpus treated so: two drivers' downloads appended in both
// orders, and each followed by zero bytes, random bytes and a line of text.
TEST_F(SeveralDownloads, RealDownloadsTreatedSo) {
    std::vector<Bytes> cards;
    std::vector<std::string> numbers;
    for (const fs::path& path : testing::corpusCardFiles({".ddd", ".tgd"})) {
        Bytes bytes = readFileOrEmpty(path.string());
        const auto parsed = parseCardDownload(bytes);
        const auto* card = std::get_if<DriverCardFile>(&parsed);
        if (card == nullptr || !card->gen1 || !card->gen1->identification) continue;
        const CardIdentification& id = card->gen2 && card->gen2->identification ? *card->gen2->identification
                                                                                  : *card->gen1->identification;
        const std::string number(id.cardNumber.begin(), id.cardNumber.end());
        if (std::find(numbers.begin(), numbers.end(), number) != numbers.end()) continue;
        numbers.push_back(number);
        cards.push_back(std::move(bytes));
    }
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus (DDD_TEST_CORPUS)";
    // Under the sanitizers the zero bytes alone (the synthetic cards go through every kind).
    using Tail = std::pair<std::string, Bytes>;
    const std::vector<Tail> tails = testing::rowsOfThisBuild<Tail>(
        {{"512 zero bytes", Bytes(512, 0)}, {"random bytes", kRandom}, {"a line of text", text("kopiert am 3.5.2024\n")}},
        {{"512 zero bytes", Bytes(512, 0)}});
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const std::string name = "real card " + std::to_string(i + 1);
        for (const auto& [what, tail] : tails)
            expectSetAside(cards[i], concat({cards[i], tail}), "trailing", sentence::kCardFileTrailing, kTrailingLine,
                           name + " and " + what);
        if (i + 1 >= cards.size()) continue;
        // Whom the file names decides the group it joins: the later second generation, else the
        // first download's.
        const Bytes ab = concat({cards[i], cards[i + 1]});
        const Bytes ba = concat({cards[i + 1], cards[i]});
        for (const Bytes* both : {&ab, &ba}) {
            const CutIdentity read = readCutDriverIdentity(std::span<const std::uint8_t>(*both));
            ASSERT_TRUE(read.identity.has_value());
            const std::string number(read.identity->cardNumber.begin(), read.identity->cardNumber.end());
            const Bytes& authentic = number == numbers[i] ? cards[i] : cards[i + 1];
            expectSetAside(authentic, *both, "multiple", sentence::kCardFileSeveral, kSeveralLine,
                           name + (both == &ab ? " then the next" : " after the next"));
        }
    }
}

// Two unit downloads of different vehicles in one file: refused with that reason, never one
// vehicle with a negative distance.
TEST_F(SeveralDownloads, UnitDownloadsOfTwoVehicles) {
    testing::VuSpec a;
    a.vin = "WDB11111111111111";
    a.plate = "B-AB 100";
    testing::VuSpec b;
    b.vin = "WDB22222222222222";
    b.plate = "M-XY 200";
    const fs::path folder = temp.path() / "units";
    for (const auto& [name, bytes] : {std::pair{"gen1.ddd", concat({testing::writeVuGen1(a), testing::writeVuGen1(b)})},
                                      std::pair{"gen2.ddd", concat({testing::writeVuGen2(a), testing::writeVuGen2(b)})}}) {
        SCOPED_TRACE(name);
        testing::writeFileBytes(folder / name, bytes);
        const std::string path = (folder / name).string();
        EXPECT_EQ(classifyOpenedFile(path), OpenedKind::severalVehicles);
        const OpenedVehicle vehicle = openVehicle(path, {}, {}, nullptr);
        EXPECT_FALSE(vehicle.ok);
        EXPECT_EQ(vehicle.model, nullptr);
        EXPECT_EQ(vehicle.message, sentence::kVehicleFileSeveral);
    }
    // Two plates under one VIN are one vehicle, registered anew: not refused for two vehicles, but
    // the unit's download twice, its overview repeated with other bytes, is more than one download.
    testing::VuSpec renewed = a;
    renewed.plate = "B-CD 300";
    testing::writeFileBytes(folder / "plates.ddd", concat({testing::writeVuGen1(a), testing::writeVuGen1(renewed)}));
    EXPECT_EQ(classifyOpenedFile((folder / "plates.ddd").string()), OpenedKind::unreadable);
    EXPECT_EQ(report::fileRefusal((folder / "plates.ddd").string()), sentence::kCardFileSeveral);
}

}  // namespace
}  // namespace ddd::app
