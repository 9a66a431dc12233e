#include "ddd/report/export/BatchPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <random>

#include "ddd/common/FileRead.h"
#include "ddd/platform/ReadHook.h"
#include "ddd/report/json/AnalysisJson.h"
#include "ddd/report/text/Languages.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScenarioBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::report {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::SyntheticDriver;

TEST(BatchPlan, FolderNameOfTheDriver) {
    struct Case {
        const char* driver;
        const char* card;
        std::uint32_t nation;
        const char* folder;
    };
    const Case cases[] = {
        {"Anna Muster", "DF000012345678", 0, "Anna Muster DF000012345678"},
        {"Anna Muster", "DF000012345678", 0x0D, "Anna Muster DF000012345678 Deutschland _D_"},
        {"Muster, Anna", "", 0, "Muster_ Anna"},
        {"", "", 0, "unbekannt"},
        {"", "", 0x0D, "Deutschland _D_"},
        {". . .", "", 0, "unbekannt"},
        {"Zo\xC3\xAB", "", 0, "Zo\xC3\xAB"},
        {"a\tb`c/d:e'f", "", 0, "a_b_c_d_e_f"},
    };
    // The country name stays German whatever the thread's report language.
    const LanguageScope french("fr");
    for (const Case& c : cases) {
        EXPECT_EQ(driverFolderName(driverNameText(c.driver, c.card, c.nation)), c.folder)
            << c.driver;
    }
}

// Two drivers: Anna with shifts from 18 March to 14 April 2024 in two downloads, and "anna"
// (lower case) with three weeks of March; a vehicle-unit download and a stray file beside them.
void writeTwoDrivers(const fs::path& folder) {
    SyntheticDriver anna;
    anna.start = testing::utc(2024, 3, 18);
    anna.weeks = 2;
    testing::writeFileBytes(folder / "anna" / "1.ddd", testing::syntheticDriverCard(anna));
    anna.start = testing::utc(2024, 4, 1);
    testing::writeFileBytes(folder / "anna" / "2.ddd", testing::syntheticDriverCard(anna));
    SyntheticDriver lower;
    lower.surname = "muster";
    lower.firstNames = "anna";
    lower.cardNumber = "DF00000999999900";
    lower.start = testing::utc(2024, 3, 4);
    lower.weeks = 3;
    testing::writeFileBytes(folder / "tief" / "x.ddd", testing::syntheticDriverCard(lower));
    testing::writeFileBytes(folder / "vu.ddd", testing::vehicleDownloadOf());
    testing::writeFileBytes(folder / "junk.ddd", {'j', 'u', 'n', 'k'});
}

TEST(BatchPlan, PlansEveryDriverWithItsMonths) {
    testing::TempDir dir;
    writeTwoDrivers(dir.path());
    const DriverReportPlan plan =
        planDriverReports(dir.path().string(), "__all__", "", RuleSet::eu, {});
    ASSERT_TRUE(plan.ok) << plan.error;
    ASSERT_EQ(plan.reports.size(), 2u);
    EXPECT_EQ(plan.filesVehicle, 1u);
    EXPECT_EQ(plan.filesUnreadable, 1u);
    EXPECT_FALSE(plan.incomplete);
    const PlannedReport& anna = plan.reports[0];
    EXPECT_EQ(anna.folderName, "Anna Muster DF00000123456789 Deutschland _D_");
    EXPECT_EQ(anna.monthKeys, (std::vector<std::string>{"2024/03", "2024/04"}));
    EXPECT_EQ(anna.provenance.files.size(), 2u);
    EXPECT_EQ(plan.reports[1].monthKeys, std::vector<std::string>{"2024/03"});

    // The filter is a case-sensitive part of the folder name; a month key plans that month for
    // every driver that passes, driven in or not.
    const DriverReportPlan filtered =
        planDriverReports(dir.path().string(), "2024/05", "Anna", RuleSet::eu, {});
    ASSERT_EQ(filtered.reports.size(), 1u);
    EXPECT_EQ(filtered.reports[0].folderName, anna.folderName);
    EXPECT_EQ(filtered.reports[0].monthKeys, std::vector<std::string>{"2024/05"});
}

// Backups of one card on several disks are read once, yet the driver's plan is the one of every
// file read on its own: each copy named in the sources and the provenance, in walk order.
TEST(BatchPlan, CopiesOfOneCardAreReadOnceAndEachIsNamed) {
    testing::TempDir dir;
    SyntheticDriver anna;
    anna.start = testing::utc(2024, 3, 18);
    const Bytes march = testing::syntheticDriverCard(anna);
    anna.start = testing::utc(2024, 4, 15);
    const Bytes april = testing::syntheticDriverCard(anna);
    DriverFiles files;
    for (const char* disk : {"c", "d", "e", "sicherung/2024"}) {
        files.push_back(dir.path() / disk / "karte.ddd");
        testing::writeFileBytes(files.back(), march);
    }
    files.insert(files.begin() + 2, dir.path() / "april.ddd");
    testing::writeFileBytes(files[2], april);
    files.push_back(dir.path() / "kaputt.ddd");  // the first bytes of a copy: cut short
    testing::writeFileBytes(files.back(), Bytes(march.begin(), march.begin() + 400));

    const ParsedDriverFiles once = parseDriverFilesOnce(files);
    EXPECT_EQ(once.files.size(), 2u);
    EXPECT_TRUE(once.buffers.empty());
    EXPECT_EQ(once.copies.size(), 3u);
    DriverFolderNames names, namesEach;
    const std::optional<PlannedReport> plan = planDriverFiles(files, {}, names);
    const std::optional<PlannedReport> each = planDriver(files, parseDriverFiles(files), {}, namesEach);
    ASSERT_TRUE(plan && each);
    ASSERT_EQ(plan->model.sources.size(), files.size());
    ASSERT_EQ(plan->provenance.files.size(), files.size() - 1);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(plan->model.sources[i].name, files[i].filename().string());
        EXPECT_EQ(plan->model.sources[i].state == SourceState::used, i + 1 < files.size());
        if (i + 1 < files.size()) {
            EXPECT_EQ(plan->provenance.files[i].fileName, files[i].filename().string());
        }
    }
    EXPECT_EQ(plan->model.sources, each->model.sources);
    EXPECT_EQ(plan->provenance, each->provenance);
    EXPECT_EQ(plan->monthKeys, each->monthKeys);
    EXPECT_EQ(plan->model.filesMerged, 5u);
    EXPECT_EQ(writeModelJson(plan->model, {}), writeModelJson(each->model, {}));
}

// The export of all drivers: a file of two drivers' downloads joins the driver its records name
// and is named there as more than one download, a padded download as followed by foreign bytes;
// neither gives the other driver a report nor adds to the analysis.
TEST(BatchPlan, AFileOfTwoDownloadsIsNamedAndNotAnalysed) {
    testing::TempDir dir;
    SyntheticDriver anna;
    anna.start = testing::utc(2024, 3, 18);
    const Bytes own = testing::syntheticDriverCard(anna);
    SyntheticDriver other;
    other.surname = "Zweig";
    other.cardNumber = "DF00000999999999";
    other.start = testing::utc(2024, 1, 8);
    const Bytes others = testing::syntheticDriverCard(other);
    testing::writeFileBytes(dir.path() / "anna.ddd", own);
    testing::writeFileBytes(dir.path() / "beide.ddd", testing::concat({own, others}));
    testing::writeFileBytes(dir.path() / "aufgefuellt.ddd", testing::concat({own, Bytes(512, 0)}));
    const DriverReportPlan plan = planDriverReports(dir.path().string(), "", "", RuleSet::eu, {});
    ASSERT_TRUE(plan.ok) << plan.error;
    ASSERT_EQ(plan.reports.size(), 1u) << "the other driver gets no report from the file";
    const PlannedReport& report = plan.reports.front();
    std::map<std::string, SourceState> states;
    for (const SourceFile& f : report.model.sources) states[f.name] = f.state;
    EXPECT_EQ(states, (std::map<std::string, SourceState>{{"anna.ddd", SourceState::used},
                                                           {"aufgefuellt.ddd", SourceState::trailing},
                                                           {"beide.ddd", SourceState::several}}));
    EXPECT_EQ(report.model.filesMerged, 1u);
    EXPECT_EQ(report.provenance.files.size(), 1u);
    DriverFolderNames names;
    const std::optional<PlannedReport> alone = planDriverFiles({dir.path() / "anna.ddd"}, plan.inputs, names);
    ASSERT_TRUE(alone);
    EXPECT_EQ(report.model.activities.size(), alone->model.activities.size());
    EXPECT_EQ(report.monthKeys, alone->monthKeys);
}

TEST(BatchPlan, DriversWithEqualFolderNamesGetNumbers) {
    // Three cards whose numbers differ only in bytes the folder name replaces.
    testing::TempDir dir;
    int n = 0;
    for (const char* card : {"DF0000000001:A00", "DF0000000001/A00", "DF0000000001'A00"}) {
        SyntheticDriver driver;
        driver.cardNumber = card;
        driver.start = testing::utc(2024, 3, 4);
        driver.weeks = 1;
        testing::writeFileBytes(dir.path() / (std::to_string(++n) + ".ddd"),
                                testing::syntheticDriverCard(driver));
    }
    const DriverReportPlan plan = planDriverReports(dir.path().string(), "", "", RuleSet::eu, {});
    ASSERT_EQ(plan.reports.size(), 3u);
    const std::string base = "Anna Muster DF0000000001_A00 Deutschland _D_";
    EXPECT_EQ(plan.reports[0].folderName, base);
    EXPECT_EQ(plan.reports[1].folderName, base + " (2)");
    EXPECT_EQ(plan.reports[2].folderName, base + " (3)");
}

TEST(BatchPlan, FolderThatCannotBeReadAndEmptyFolder) {
    testing::TempDir dir;
    const DriverReportPlan missing =
        planDriverReports((dir.path() / "fehlt").string(), "", "", RuleSet::eu, {});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "Der gewählte Ordner konnte nicht gelesen werden.");
    const DriverReportPlan empty = planDriverReports(dir.path().string(), "", "", RuleSet::eu, {});
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.reports.empty());
}

TEST(BatchPlan, CorpusUnitDownloadsAreCountedAsUnitDownloads) {
    const char* corpus = std::getenv("DDD_TEST_CORPUS");
    if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "DDD_TEST_CORPUS is not set";
    const DriverReportPlan plan = scanDriverReports(corpus, "", "", RuleSet::eu, {});
    ASSERT_TRUE(plan.ok) << plan.error;
    // Every reassembled unit download is one, its identifiers anonymised or not.
    for (const SkippedFile& file : plan.skipped) {
        EXPECT_EQ(file.path.find("vu-reassembled"), std::string::npos) << file.path << ": " << file.reason;
    }
    EXPECT_GE(plan.filesVehicle, 9u);
}

}  // namespace
}  // namespace ddd::report

namespace ddd::report {
namespace {

// How a download of a driver's working life was read: the morning of its latest day (that day's
// first half of changes and distance only), hours after the day after its days (the same content in other bytes), or of
// a card whose surname reads otherwise.
struct LifeRead {
    bool morning = false;
    int hoursLater = 0;
    std::string surname = "Muster";
};

// One download of a driver's working life: its days [first, first + count) of `life`, of the
// generations asked, downloaded the day after.
Bytes downloadOfLife(const std::vector<testing::DaySpec>& life, int first, int count, bool gen1, bool gen2,
                     const LifeRead& read = {}) {
    testing::DriverCardSpec spec;
    spec.gen1 = gen1;
    spec.gen2 = gen2;
    spec.identification.surname = read.surname;
    spec.identification.cardNumber = "DF00000123456789";
    spec.days.assign(life.begin() + first, life.begin() + first + count);
    const std::int64_t begin = life[static_cast<std::size_t>(first)].dayStart;
    const std::int64_t end = begin + std::int64_t{count} * 86400;
    spec.vehicles = {testing::VehicleSpec{1000, 5000, begin + 3600, end - 3600, "B AB 123"}};
    spec.places = {testing::PlaceSpec{begin + 6 * 3600}};
    spec.events = {};
    spec.lastDownload = end + 86400 + std::int64_t{read.hoursLater} * 3600;
    if (read.morning) {
        testing::DaySpec& latest = spec.days.back();
        latest.changes.resize((latest.changes.size() + 1) / 2);
        latest.distanceKm /= 2;
        spec.lastDownload = end - 43200;
    }
    return testing::driverCardDownload(spec);
}

// A driver's downloads: overlapping ones of both generations, a copy, another telling of days,
// a cut file (`untied`: no two of one latest day); then `tied` adds downloads that share their
// latest day with others: on one day three contents (another telling of its days, the morning's
// read) besides the copy and the same content read later, on another a download without its
// second generation, and on the newest day the same content of a card whose surname reads
// otherwise and the morning's read under a third surname, which name the driver by the merge's
// order of them.
struct DriverDownloads {
    DriverFiles untied;
    DriverFiles tied;
};

DriverDownloads writeDriverDownloads(const fs::path& dir) {
    const std::int64_t start = testing::utc(2024, 3, 4);
    const auto life = testing::daysOfSpans(testing::workingLife(start, 8, 1));
    const auto otherLife = testing::daysOfSpans(testing::workingLife(start, 8, 2));
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        testing::writeFileBytes(dir / name, bytes);
        return dir / name;
    };
    const Bytes first = downloadOfLife(life, 0, 28, true, false);
    DriverDownloads out;
    out.untied = {write("a/1.ddd", first),
                  write("a/2.ddd", downloadOfLife(life, 14, 28, true, true)),
                  write("a/3.ddd", downloadOfLife(life, 28, 28, false, true)),
                  write("b/1.ddd", first),
                  write("b/anders.ddd", downloadOfLife(otherLife, 7, 28, true, false)),
                  write("b/kaputt.ddd", Bytes(first.begin(), first.begin() + 400))};
    out.tied = out.untied;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
             {"c/anders.ddd", downloadOfLife(otherLife, 0, 28, true, false)},
             {"c/morgens.ddd", downloadOfLife(life, 0, 28, true, false, {.morning = true})},
             {"c/spaeter.ddd", downloadOfLife(life, 0, 28, true, false, {.hoursLater = 5})},
             {"d/2.ddd", downloadOfLife(life, 14, 28, true, false)},
             {"e/3.ddd", downloadOfLife(life, 28, 28, false, true, {.hoursLater = 2, .surname = "Muster-Berg"})},
             {"e/morgens.ddd", downloadOfLife(life, 28, 28, false, true, {.morning = true, .surname = "Muster-Neu"})},
         }) {
        out.tied.push_back(write(name, bytes));
    }
    return out;
}

// The orders the fold is asked in: as given, reversed, rotated, and two shuffles.
std::vector<DriverFiles> ordersOf(const DriverFiles& files) {
    std::vector<DriverFiles> orders = {files, DriverFiles(files.rbegin(), files.rend()), files};
    std::rotate(orders.back().begin(), orders.back().begin() + 2, orders.back().end());
    for (const unsigned seed : {1u, 2u}) {
        orders.push_back(files);
        std::shuffle(orders.back().begin(), orders.back().end(), std::mt19937(seed));
    }
    return orders;
}

// The plan of a driver's downloads folded a lot at a time is the plan of them read whole, for
// every lot size and order, downloads that share their latest day with others among them: the
// merge ranks those by their content, whichever lot each falls in.
TEST(BatchPlan, DownloadsFoldedInLotsPlanAsReadWhole) {
    testing::TempDir dir;
    const DriverDownloads downloads = writeDriverDownloads(dir.path());
    for (const DriverFiles& group : {downloads.untied, downloads.tied}) {
        for (const DriverFiles& order : ordersOf(group)) {
            DriverFolderNames wholeNames;
            const std::optional<PlannedReport> whole = planDriver(order, parseDriverFilesOnce(order), {}, wholeNames);
            ASSERT_TRUE(whole);
            for (const std::size_t lot : {std::size_t{1}, std::size_t{2}, std::size_t{7}, order.size()}) {
                const std::string name = order.front().string() + " of " + std::to_string(order.size()) + " lot " +
                                         std::to_string(lot);
                DriverFolderNames names;
                bool folded = false;
                const std::optional<PlannedReport> plan = planDriverFiles(order, {}, names, nullptr, lot, &folded);
                ASSERT_TRUE(plan) << name;
                EXPECT_TRUE(folded) << name;
                EXPECT_EQ(writeModelJson(plan->model, {}), writeModelJson(whole->model, {})) << name;
                EXPECT_EQ(plan->model.sources, whole->model.sources) << name;
                EXPECT_EQ(plan->provenance, whole->provenance) << name;
                EXPECT_EQ(plan->monthKeys, whole->monthKeys) << name;
                EXPECT_EQ(plan->folderName, whole->folderName) << name;
            }
        }
    }
}

// A name filter leaves a driver out, or names his files as refused, as the whole read does: the
// driver is named by the merge's choice among his downloads' identities, so a filter that only
// one passed over passes leaves him out too. A driver no identity of whose passes is not folded.
TEST(BatchPlan, NameFilterDecidesAsTheWholeRead) {
    testing::TempDir dir;
    const DriverFiles files = writeDriverDownloads(dir.path()).tied;
    const struct {
        const char* filter;
        RuleSet ruleSet;
        bool planned;
    } cases[] = {
        {"Muster-Neu", RuleSet::eu, true},             // the identity the merge takes
        {"Muster", RuleSet::eu, true},                 // every identity
        {"Muster-Berg", RuleSet::eu, false},           // only one the merge passes over
        {"Zweig", RuleSet::eu, false},                 // none
        {"Zweig", static_cast<RuleSet>(3), false},     // none, and the analysis refuses him
        {"Muster-Neu", static_cast<RuleSet>(3), false},
    };
    for (const auto& c : cases) {
        DriverPlanInputs inputs;
        inputs.nameFilter = c.filter;
        inputs.ruleSet = c.ruleSet;
        for (const DriverFiles& order : {files, DriverFiles(files.rbegin(), files.rend())}) {
            DriverFolderNames wholeNames;
            std::string wholeFailure;
            const std::optional<PlannedReport> whole =
                planDriver(order, parseDriverFilesOnce(order), inputs, wholeNames, &wholeFailure);
            EXPECT_EQ(whole.has_value(), c.planned) << c.filter;
            for (const std::size_t lot : {std::size_t{1}, order.size()}) {
                DriverFolderNames names;
                std::string failure;
                const std::optional<PlannedReport> plan = planDriverFiles(order, inputs, names, &failure, lot);
                ASSERT_EQ(plan.has_value(), c.planned) << c.filter << " lot " << lot;
                EXPECT_EQ(failure, wholeFailure) << c.filter << " lot " << lot;
                if (plan) {
                    EXPECT_EQ(plan->folderName, whole->folderName) << c.filter;
                }
            }
        }
    }
}

// The files a driver the name filter cannot pass are read twice each, for their identities and
// for what would have the analysis refuse him, never folded (the fold, a lot at a time, would
// read downloads of one latest day again, and the cut file's identity).
TEST(BatchPlan, ADriverTheFilterCannotPassIsReadButNotFolded) {
    testing::TempDir dir;
    const DriverFiles files = writeDriverDownloads(dir.path()).tied;
    std::atomic<std::size_t> reads{0};
    const platform::testing::ScopedReadHook hook([&](const fs::path&) { ++reads; });
    DriverPlanInputs inputs;
    inputs.nameFilter = "Zweig";
    DriverFolderNames names;
    std::string failure;
    EXPECT_FALSE(planDriverFiles(files, inputs, names, &failure, 1));
    EXPECT_EQ(failure, "");
    EXPECT_EQ(reads, 2 * files.size());
    reads = 0;
    inputs.nameFilter = "Muster-Neu";
    EXPECT_TRUE(planDriverFiles(files, inputs, names, &failure, 1));
    EXPECT_GT(reads, files.size() + 1) << "one identity, every file, some again";
}

// A download of an earlier lot that changed before a later download of its latest day is ranked
// against it has the group read whole, as its files are then.
TEST(BatchPlan, ADownloadChangedBeforeItIsReadAgainHasTheGroupReadWhole) {
    testing::TempDir dir;
    const DriverFiles files = writeDriverDownloads(dir.path()).tied;
    const fs::path& changed = files[0];  // a/1.ddd, whose latest day c/anders.ddd shares
    const Bytes other = readFileOrEmpty(files[4].string());  // b/anders.ddd
    std::optional<PlannedReport> plan;
    bool folded = true;
    {
        std::atomic<bool> done{false};
        const platform::testing::ScopedReadHook hook({}, [&](const fs::path& path) {
            if (path == changed && !done.exchange(true)) testing::writeFileBytes(changed, other);
        });
        DriverFolderNames names;
        plan = planDriverFiles(files, {}, names, nullptr, 1, &folded);
    }
    EXPECT_FALSE(folded);
    DriverFolderNames wholeNames;
    const std::optional<PlannedReport> whole = planDriver(files, parseDriverFilesOnce(files), {}, wholeNames);
    ASSERT_TRUE(plan && whole);
    EXPECT_EQ(writeModelJson(plan->model, {}), writeModelJson(whole->model, {}));
    EXPECT_EQ(plan->provenance, whole->provenance);
    EXPECT_EQ(plan->folderName, whole->folderName);
}

// Every driver of the real downloads: the plan of his downloads folded in lots is the plan of
// them read whole (most are folded, downloads of one latest day among them; a damaged download or
// one whose check fails has the group read whole); a name filter his folder name passes keeps
// him.
TEST(BatchPlan, CorpusDriversFoldedInLotsPlanAsReadWhole) {
    const char* corpus = std::getenv("DDD_TEST_CORPUS");
    if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "DDD_TEST_CORPUS is not set";
    const DriverReportPlan plan = scanDriverReports(corpus, "", "", RuleSet::eu, {});
    ASSERT_TRUE(plan.ok) << plan.error;
    std::size_t folds = 0;
    for (const DriverFiles& files : plan.drivers) {
        DriverFolderNames names, wholeNames;
        std::string failure, wholeFailure;
        bool folded = false;
        const std::optional<PlannedReport> report = planDriverFiles(files, plan.inputs, names, &failure, 3, &folded);
        const std::optional<PlannedReport> whole =
            planDriver(files, parseDriverFilesOnce(files), plan.inputs, wholeNames, &wholeFailure);
        folds += folded ? 1 : 0;
        const std::string name = files.front().string();
        ASSERT_EQ(report.has_value(), whole.has_value()) << name;
        EXPECT_EQ(failure, wholeFailure) << name;
        if (!report) continue;
        EXPECT_EQ(writeModelJson(report->model, {}), writeModelJson(whole->model, {})) << name;
        EXPECT_EQ(report->provenance, whole->provenance) << name;
        EXPECT_EQ(report->monthKeys, whole->monthKeys) << name;
        EXPECT_EQ(report->folderName, whole->folderName) << name;
        DriverPlanInputs named = plan.inputs;
        named.nameFilter = whole->folderName;
        DriverFolderNames namedNames;
        const std::optional<PlannedReport> filtered = planDriverFiles(files, named, namedNames);
        ASSERT_TRUE(filtered) << name;
        EXPECT_EQ(filtered->folderName, whole->folderName) << name;
    }
    EXPECT_GT(folds, 0u);
}

}  // namespace
}  // namespace ddd::report
