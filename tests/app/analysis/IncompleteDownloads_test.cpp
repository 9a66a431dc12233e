// Real card downloads with parts removed the way a broken download tool, a cut transfer or a
// pulled card leaves them: the analysis names every file that gave less than a whole download,
// in both search modes, and a period without activity data never reads "no violations".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/FileRead.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/tacho/CardContainer.h"
#include "ddd/tacho/CardDownload.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipRead.h"
#include "tests/support/CardWriter.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The corpus's card downloads with activity data in their first-generation block.
std::vector<Bytes> corpusCards() {
    std::vector<Bytes> out;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd"})) {
        Bytes bytes = readFileOrEmpty(path.string());
        // A download that does not parse holds a ParseError in the variant, so get_if gives null
        // and line by line the file drops out here instead of failing the test.
        const auto parsed = parseCardDownload(bytes);
        const auto* card = std::get_if<DriverCardFile>(&parsed);
        // The bytes are moved out only after the last look at `card`, which points into `parsed`.
        // A card that has activity data in its second generation alone is left out, since the
        // cases below expect a first-generation block.
        if (card && card->gen1 && card->gen1->driverActivityData) out.push_back(std::move(bytes));
    }
    return out;
}

// Splits a download into its records without decoding them. Each record's `value` points into
// `bytes`, so the caller's buffer must outlive the records. std::get throws
// std::bad_variant_access when the bytes do not split, so this is for input known to be well
// framed.
std::vector<TlvRecord> recordsOf(const Bytes& bytes) {
    auto split = readTlvRecords(bytes);
    return std::get<TlvContainer>(split).records;
}

// The download without the activity record (data and signature, both generations).
Bytes withoutActivity(const Bytes& bytes) {
    Bytes out;
    // End of the last record seen, kept or dropped.
    std::uint64_t kept = 0;
    for (const TlvRecord& r : recordsOf(bytes)) {
        // `value` is a pointer, so it is turned back into an offset first: a record with its
        // header at 100 and its value at 105, 10 bytes long, ends at 115.
        const std::uint64_t end = (r.value - bytes.data()) + r.length;
        if (r.fid != 0x0504) out.insert(out.end(), bytes.begin() + r.headerOffset, bytes.begin() + end);
        // Moved forward for dropped records too. Otherwise an activity record at the very end of
        // the file would come back through the copy of the tail below.
        kept = end;
    }
    out.insert(out.end(), bytes.begin() + kept, bytes.end());
    return out;
}

// The first record in file order with the activity identifier, whatever its appendix. Without one
// it falls back to the last record, so a cut still has a place to fall; the list must not be
// empty.
TlvRecord firstActivityRecord(const std::vector<TlvRecord>& records) {
    for (const TlvRecord& r : records) {
        if (r.fid == 0x0504) return r;
    }
    return records.back();
}

// Cut inside the first activity record, or at the record boundary before it.
Bytes cutInsideActivity(const Bytes& bytes) {
    // The list is a temporary that ends with this statement. The copied record stays usable
    // because its `value` points into `bytes`, not into the list.
    const TlvRecord r = firstActivityRecord(recordsOf(bytes));
    // The header still announces the full length while half the value is there: with the value at
    // 205 and a length of 1000 the file ends at 705, and 500 announced bytes are absent.
    return Bytes(bytes.begin(), bytes.begin() + (r.value - bytes.data()) + r.length / 2);
}
Bytes cutBeforeActivity(const Bytes& bytes) {
    const TlvRecord r = firstActivityRecord(recordsOf(bytes));
    // Ends exactly where the activity header would start, so what is left consists of whole
    // records and the framing alone does not show the loss.
    return Bytes(bytes.begin(), bytes.begin() + r.headerOffset);
}
// The activity records (both generations) framed as before, but with both cyclic-buffer
// pointers outside the buffer: the record does not decode.
Bytes activityPointersOutside(const Bytes& bytes) {
    Bytes out = bytes;
    for (const TlvRecord& r : recordsOf(bytes)) {
        // Appendix 0 and 2 are the data records of the two generations; their signature records
        // stay as they were. The length check keeps the four-byte overwrite from running into the
        // next record.
        if (r.fid != 0x0504 || (r.appendix != 0 && r.appendix != 2) || r.length < 4) continue;
        // The two pointers are two bytes each and both become 65535, which lies outside a buffer
        // whose record length is itself a two-byte number. No byte is added or removed, so the
        // offsets of later records still hold.
        std::fill_n(out.begin() + (r.value - bytes.data()), 4, std::uint8_t{0xFF});
    }
    return out;
}
// Cut inside the first record: 10 bytes.
Bytes cutInFirstRecord(const Bytes& bytes) { return Bytes(bytes.begin(), bytes.begin() + 10); }
// Cut inside the second record, before anything names the card.
Bytes cutBeforeIdentity(const Bytes& bytes) {
    const std::vector<TlvRecord> records = recordsOf(bytes);
    // Seven bytes past the start of the second record: its five-byte header and two bytes of its
    // value. The download must have at least two records.
    return Bytes(bytes.begin(), bytes.begin() + records[1].headerOffset + 7);
}

class IncompleteDownloads : public ::testing::Test {
  protected:
    // Declared before `appData`, whose initialiser asks it for its path; members are built in
    // order of declaration.
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    // Cleared before and after each test, so that an archive folder set by one test does not reach
    // the next.
    void SetUp() override { archive::setFileArchiveFolder({}); }
    void TearDown() override { archive::setFileArchiveFolder({}); }
};

// What the analysis JSON must say of one file in `sourceFiles`. With an empty state the file must
// still be listed, but its state is left open and only `complete` is checked, to be false.
struct Expected {
    const char* name;
    const char* state;       // "" when the file is not in the group
    bool complete = false;
    bool activity = false;   // holds an activity block
};

// One folder to build from a corpus card and what its analysis must say. Each file is a name and
// the function that makes its bytes from the card. The last entry of `expected` also decides which
// report checks run, so the altered file belongs at the end.
struct Case {
    const char* what;
    std::vector<std::pair<const char*, Bytes (*)(const Bytes&)>> files;  // the first is opened
    std::vector<Expected> expected;
    bool activityDataFound;
    // Compared as a whole list, so an empty one demands that no file is reported unreadable.
    std::vector<std::string> unreadable;
};

// Finds a file's entry by its name, or gives null when it is not listed. The pointer leads into
// `json` and is valid only as long as that document lives.
const testing::JsonValue* sourceNamed(const testing::JsonValue& json, const std::string& name) {
    const testing::JsonValue& files = json["sourceFiles"];
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i]["name"].text == name) return &files[i];
    }
    return nullptr;
}

TEST_F(IncompleteDownloads, EveryFileThatGaveLessIsNamed) {
    // Runs each card through eight cases in two search modes, so three cards make 48 rounds.
    const std::vector<Bytes> cards = corpusCards();
    if (cards.empty()) GTEST_SKIP() << "no card downloads in the corpus (DDD_TEST_CORPUS)";
    // Captures nothing, which lets it convert to the plain function pointer that Case::files
    // holds.
    auto same = [](const Bytes& b) { return b; };
    const Case cases[] = {
        {"a complete download", {{"whole.ddd", same}}, {{"whole.ddd", "used", true, true}}, true, {}},
        {"without its activity record",
         {{"stripped.ddd", withoutActivity}},
         {{"stripped.ddd", "used", false, false}},
         false,
         {}},
        {"a newer download without activity beside a complete one",
         {{"whole.ddd", same}, {"stripped.ddd", withoutActivity}},
         {{"whole.ddd", "used", true, true}, {"stripped.ddd", "used", false, false}},
         true,
         {}},
        {"cut inside the activity record beside a complete one",
         {{"whole.ddd", same}, {"cut.ddd", cutInsideActivity}},
         {{"whole.ddd", "used", true, true}, {"cut.ddd", "cut", false, false}},
         true,
         {}},
        {"cut at the record boundary before the activity",
         {{"whole.ddd", same}, {"cut.ddd", cutBeforeActivity}},
         {{"whole.ddd", "used", true, true}, {"cut.ddd", "", false, false}},
         true,
         {}},
        {"cut before the card is named",
         {{"whole.ddd", same}, {"early.ddd", cutBeforeIdentity}},
         {{"whole.ddd", "used", true, true}},
         true,
         {"early.ddd"}},
        {"cut inside its first record",
         {{"whole.ddd", same}, {"tiny.ddd", cutInFirstRecord}},
         {{"whole.ddd", "used", true, true}},
         true,
         {"tiny.ddd"}},
        {"a download whose activity record does not decode beside a complete one",
         {{"whole.ddd", same}, {"damaged.ddd", activityPointersOutside}},
         {{"whole.ddd", "used", true, true}, {"damaged.ddd", "damaged", false, false}},
         true,
         {}},
    };
    int round = 0;
    for (const Bytes& card : cards) {
        for (const Case& c : cases) {
            for (const bool configured : {false, true}) {
                // A new folder for each round: files left from an earlier round would otherwise be
                // found beside the opened one and join its group.
                const fs::path folder = temp.path() / ("r" + std::to_string(++round));
                for (const auto& [name, make] : c.files) testing::writeFileBytes(folder / name, make(card));
                AppSettings s;
                s.scanWholeDisk = false;
                // The configured folder is the one the opened file lies in, so both search modes
                // meet the same files and share one set of expectations.
                s.cardRoots = {folder.string()};
                ASSERT_TRUE(saveSettings(s));
                AnalysisRequest r;
                const std::string text = gatherDriverFiles((folder / c.files[0].first).string(), configured, &r, {});
                const std::string label = std::string(c.what) + (configured ? " (configured folders)" : " (own folder)");
                const auto json = testing::parseJson(text);
                // Stops the whole test, not just this round, because the optional is dereferenced
                // from here on.
                ASSERT_TRUE(json) << label;
                ASSERT_TRUE((*json)["ok"].boolean) << label << ": " << text.substr(0, 300);
                EXPECT_EQ((*json)["activityDataFound"].boolean, c.activityDataFound) << label;
                for (const Expected& e : c.expected) {
                    const testing::JsonValue* f = sourceNamed(*json, e.name);
                    if (std::string(e.state).empty()) {
                        // Cut where its framing still holds: either analysed with what it lacks
                        // named, or named as cut; never complete.
                        ASSERT_NE(f, nullptr) << label << " " << e.name;
                        EXPECT_FALSE((*f)["complete"].boolean) << label;
                        continue;
                    }
                    ASSERT_NE(f, nullptr) << label << " " << e.name;
                    EXPECT_EQ((*f)["state"].text, e.state) << label << " " << e.name;
                    EXPECT_EQ((*f)["complete"].boolean, e.complete) << label << " " << e.name;
                    EXPECT_EQ((*f)["activityBlocks"].size() > 0, e.activity) << label << " " << e.name;
                    // Only a file that was analysed must list what it lacks. The search is for the
                    // bare identifier, so an entry such as "EF 0x0504 (Gen1)" matches for either
                    // generation.
                    if (!e.activity && std::string(e.state) == "used") {
                        bool named = false;
                        const auto& missing = (*f)["missingRecords"];
                        for (std::size_t i = 0; i < missing.size(); ++i) {
                            named = named || missing[i].text.find("0504") != std::string::npos;
                        }
                        EXPECT_TRUE(named) << label << ": the activity record is not named missing";
                    }
                }
                const auto& unreadable = (*json)["unreadableFiles"];
                std::vector<std::string> names;
                for (std::size_t i = 0; i < unreadable.size(); ++i) names.push_back(unreadable[i].text);
                // Order counts as well as content. Unreadable files appear in this list by name
                // and have no row in `expected`.
                EXPECT_EQ(names, c.unreadable) << label;

                // The report of the same files: "no violations" only where activity was found.
                std::vector<std::string> paths;
                for (const auto& [name, make] : c.files) paths.push_back((folder / name).string());
                // Leaves the report to the cases whose last file is "used" or "damaged": the
                // complete download, the stripped one alone, the stripped one beside a complete
                // one, and the damaged one.
                if (c.unreadable.empty() && std::string(c.expected.back().state) != "cut" &&
                    std::string(c.expected.back().state) != "") {
                    const report::ReportModel model = report::analyseWithSettings(paths);
                    ASSERT_TRUE(model.ok) << label;
                    const std::string html = report::renderDriverCardHtml(model, report::RenderOptions{});
                    const bool clean = html.find("Keine Verstöße") != std::string::npos;
                    const bool noData = html.find("Keine Tätigkeitsdaten im Zeitraum gefunden") != std::string::npos;
                    // `clean` is checked only without activity data. A card with data may or may
                    // not have violations, so there the test asks only that the no-data sentence
                    // is absent.
                    if (!c.activityDataFound) {
                        EXPECT_FALSE(clean) << label;
                        EXPECT_TRUE(noData) << label;
                    } else {
                        EXPECT_FALSE(noData) << label;
                    }
                    if (std::string(c.expected.back().state) == "damaged") {
                        EXPECT_NE(html.find("damaged.ddd: beschädigt, nicht ausgewertet"), std::string::npos)
                            << label;
                        // Goes on to the next search mode. This case has no stripped.ddd, yet its
                        // last file is incomplete, so the check below would wrongly expect that
                        // name in the report.
                        continue;
                    }
                    const bool named = html.find("stripped.ddd") != std::string::npos;
                    // Holds in both directions: the incomplete stripped.ddd must be named, and the
                    // report of the complete download alone must not name it.
                    EXPECT_EQ(named, c.expected.back().complete == false) << label;
                }
            }
        }
    }
}

// The same two damages on a synthetic card: a newer download whose activity record does not
// decode is set aside and named, the older one analysed; opened alone it stays refused.
TEST_F(IncompleteDownloads, ADamagedNewerDownloadDoesNotBlockItsDriver) {
    testing::DriverCardSpec older;
    testing::DriverCardSpec newer;
    newer.days = testing::sampleDays(testing::kDay2024, 10);
    // One day past the ten days of activity that start at kDay2024, in seconds: 11 * 86400 =
    // 950400.
    newer.lastDownload = testing::kDay2024 + 11 * 86400;
    const fs::path folder = temp.path() / "cards";
    testing::writeFileBytes(folder / "older.ddd", testing::driverCardDownload(older));
    testing::writeFileBytes(folder / "newer.ddd", activityPointersOutside(testing::driverCardDownload(newer)));
    AppSettings s;
    s.scanWholeDisk = false;
    s.cardRoots = {folder.string()};
    ASSERT_TRUE(saveSettings(s));
    for (const bool configured : {false, true}) {
        const std::string text = gatherDriverFiles((folder / "older.ddd").string(), configured, nullptr, {});
        const auto json = testing::parseJson(text);
        // The && tests the optional before it is dereferenced, so text that is not JSON fails here
        // with its first 300 characters shown.
        ASSERT_TRUE(json && (*json)["ok"].boolean) << configured << ": " << text.substr(0, 300);
        EXPECT_TRUE((*json)["activityDataFound"].boolean);
        const testing::JsonValue* damaged = sourceNamed(*json, "newer.ddd");
        ASSERT_NE(damaged, nullptr) << configured;
        EXPECT_EQ((*damaged)["state"].text, "damaged");
        EXPECT_FALSE((*damaged)["complete"].boolean);
        const testing::JsonValue* used = sourceNamed(*json, "older.ddd");
        ASSERT_NE(used, nullptr) << configured;
        EXPECT_EQ((*used)["state"].text, "used");
    }
    const report::ReportModel model =
        report::analyseWithSettings({(folder / "newer.ddd").string(), (folder / "older.ddd").string()});
    ASSERT_TRUE(model.ok);
    const std::string html = report::renderDriverCardHtml(model, report::RenderOptions{});
    EXPECT_NE(html.find("newer.ddd: beschädigt, nicht ausgewertet"), std::string::npos);

    // A folder of its own, because beside older.ddd the search would find that usable download and
    // the analysis would succeed.
    const fs::path alone = temp.path() / "alone";
    // copy_file does not create the folder it copies into.
    fs::create_directories(alone);
    fs::copy_file(folder / "newer.ddd", alone / "newer.ddd");
    const auto refused = testing::parseJson(gatherDriverFiles((alone / "newer.ddd").string(), false, nullptr, {}));
    ASSERT_TRUE(refused);
    EXPECT_FALSE((*refused)["ok"].boolean);
    EXPECT_FALSE(report::analyseWithSettings({(alone / "newer.ddd").string()}).ok);
}

// The driving the analysis of these files counts, in minutes.
std::int64_t drivingMinutes(const report::ReportModel& model) {
    // Adds up seconds and divides once at the end. Two spans of 90 seconds give 180 / 60 = 3
    // minutes; rounding each span down would give 2.
    std::int64_t seconds = 0;
    for (const ActivitySpan& s : model.activities) {
        if (s.activity == kActivityDriving) seconds += s.end - s.start;
    }
    return seconds / 60;
}

// A second-generation card download without its first-generation part, as a download tool that
// reads only the second application writes it: the records there are genuine, but the days of
// the first application are lost. The analysis JSON marks the file incomplete and lists what it
// lacks; the report and the workbook name it under "may be incomplete"; both search modes.
void expectNamedWithoutFirstPart(const fs::path& folder, const std::string& name, const Bytes& whole,
                                 const Bytes& stripped, const std::string& label, bool daysOnlyInFirst) {
    // Both versions carry the same file name but lie in sibling folders, and only "stripped" is
    // configured below. The whole download therefore cannot fill in what the stripped one lacks.
    testing::writeFileBytes(folder / "whole" / name, whole);
    testing::writeFileBytes(folder / "stripped" / name, stripped);
    // The exact entries expected in `missingRecords`, in this order. 0x0002 and 0x0005 are not
    // among them because secondGenerationOnly keeps those records.
    const std::vector<std::string> firstPart = {
        "EF 0x0501 (Gen1)", "EF 0x0520 (Gen1)", "EF 0x050E (Gen1)", "EF 0x0521 (Gen1)",
        "EF 0x0502 (Gen1)", "EF 0x0503 (Gen1)", "EF 0x0504 (Gen1)", "EF 0x0505 (Gen1)",
        "EF 0x0506 (Gen1)", "EF 0x0507 (Gen1)", "EF 0x0508 (Gen1)", "EF 0x0522 (Gen1)"};
    for (const bool configured : {false, true}) {
        // Adds the card and the search mode to the message of any failure in this pass, so the
        // checks below need no label of their own.
        SCOPED_TRACE(label + (configured ? " (configured folders)" : " (own folder)"));
        AppSettings s;
        s.scanWholeDisk = false;
        s.cardRoots = {(folder / "stripped").string()};
        ASSERT_TRUE(saveSettings(s));
        AnalysisRequest r;
        const std::string text = gatherDriverFiles((folder / "stripped" / name).string(), configured, &r, {});
        const auto json = testing::parseJson(text);
        ASSERT_TRUE(json);
        ASSERT_TRUE((*json)["ok"].boolean) << text.substr(0, 300);
        const testing::JsonValue* f = sourceNamed(*json, name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ((*f)["state"].text, "used");
        EXPECT_FALSE((*f)["complete"].boolean);
        // Must hold before entry 0 is read. The one block left has to be that of generation 2.
        ASSERT_EQ((*f)["activityBlocks"].size(), 1u);
        EXPECT_EQ((*f)["activityBlocks"][0].number, 2);
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < (*f)["missingRecords"].size(); ++i) missing.push_back((*f)["missingRecords"][i].text);
        EXPECT_EQ(missing, firstPart);
    }
    const report::ReportModel full = report::analyseWithSettings({(folder / "whole" / name).string()});
    const report::ReportModel model = report::analyseWithSettings({(folder / "stripped" / name).string()});
    ASSERT_TRUE(full.ok) << full.error;
    ASSERT_TRUE(model.ok) << model.error;
    // The days only the first application recorded are lost, whether the card has such days or not.
    if (daysOnlyInFirst) {
        EXPECT_LT(drivingMinutes(model), drivingMinutes(full));
    } else {
        EXPECT_LE(drivingMinutes(model), drivingMinutes(full));
    }
    const std::string line = name + ": nicht im Download: Ganzer Kartenteil der 1. Generation";
    const std::string html = report::renderDriverCardHtml(model, report::RenderOptions{});
    EXPECT_NE(html.find("Die Auswertung ist möglicherweise unvollständig"), std::string::npos);
    EXPECT_NE(html.find(line), std::string::npos);
    // The counterpart: the report of the whole download must not speak of anything lacking, or the
    // line above would prove nothing.
    EXPECT_EQ(report::renderDriverCardHtml(full, report::RenderOptions{}).find("nicht im Download"), std::string::npos);
    report::WorkbookRequest request;
    request.wholePeriod = true;
    const auto rows = testing::xlsxSheetRows(report::buildDriverWorkbook(model, request), "Bericht");
    std::vector<std::string> cells;
    // Puts all cells of the sheet into one list, so the checks do not depend on row or column.
    // Unlike the search in the HTML, std::find needs a cell that equals the text in full.
    for (const auto& row : rows) cells.insert(cells.end(), row.begin(), row.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), "Die Auswertung ist möglicherweise unvollständig"), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), line), cells.end());
}

// The download's records of the second generation only (the master-file records before it kept).
Bytes secondGenerationOnly(const Bytes& bytes) {
    Bytes out;
    for (const TlvRecord& r : recordsOf(bytes)) {
        // Appendix 0 and 1 are the first generation's data and signatures and are dropped, except
        // for the two master-file records. Appendix 2 and above stay.
        if (r.appendix < 2 && r.fid != 0x0002 && r.fid != 0x0005) continue;
        const std::uint64_t end = (r.value - bytes.data()) + r.length;
        out.insert(out.end(), bytes.begin() + r.headerOffset, bytes.begin() + end);
    }
    return out;
}

TEST_F(IncompleteDownloads, ASecondGenerationCardWithoutItsFirstGenerationPart) {
    // The card was in a first-generation unit on its last three days: only the first
    // application recorded them.
    testing::DriverCardSpec first;
    first.days = testing::sampleDays(testing::kDay2024, 7);
    testing::DriverCardSpec second = first;
    // Cuts the copy from seven days to its first four, so days five to seven exist only in the
    // first generation. That is what makes the strict comparison of driving time hold for this
    // card.
    second.days.resize(4);
    std::vector<testing::CardRecord> records = testing::driverCardRecords(first, false);
    const auto gen2 = testing::driverCardRecords(second, true);
    // The first generation's records come first and the second's follow, forming one download with
    // both parts.
    records.insert(records.end(), gen2.begin(), gen2.end());
    const Bytes whole = testing::writeCardDownload(records);
    expectNamedWithoutFirstPart(temp.path() / "synthetic", "Karte.ddd", whole, secondGenerationOnly(whole), "synthetic", true);

    // The real second-generation cards of the corpus (none when DDD_TEST_CORPUS is unset).
    int real = 0;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd"})) {
        const Bytes bytes = readFileOrEmpty(path.string());
        const auto parsed = parseCardDownload(bytes);
        const auto* card = std::get_if<DriverCardFile>(&parsed);
        // Without both generations there is either nothing to remove or nothing left to analyse.
        // The null check comes first because a file that did not parse has no card to ask.
        if (card == nullptr || !card->gen1 || !card->gen2) continue;
        // The counter gives each card its own folder, since they are all written as Karte.ddd; the
        // real file name appears only in the failure label. The last argument is false because it
        // is not known whether a corpus card has days in its first generation alone.
        expectNamedWithoutFirstPart(temp.path() / ("real" + std::to_string(++real)), "Karte.ddd", bytes,
                                    secondGenerationOnly(bytes), path.filename().string(), false);
    }
}

}  // namespace
}  // namespace ddd::app
