/*
 * Exercises the deadline and retention overviews as JSON and CSV replies, the ledger file that
 * several writers share, and the rule that one job of a kind runs at a time. Each overview test
 * first saves settings through configure, and the request functions then work from those saved
 * settings in a temporary APPDATA. The last test goes through ShellState, whose worker threads
 * deliver replies by callback, and uses promises to hold one job open while others are requested.
 */
#include "ddd/app/FleetOverviews.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "ddd/app/FleetRequests.h"
#include "ddd/app/LedgerFile.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "tests/support/CardWriter.h"
#include "tests/support/JsonRead.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings as written. A file that cannot be opened gives empty text.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FleetRequests : public ::testing::Test {
  protected:
    // Must stay the first member, as appData is initialised from its path.
    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", dir.path().string()};
    testing::ScopedEnv noArchive{"DDD_NO_FLEET_ARCHIVE", "1"};

    // Call this before any request. The ASSERT inside ends only this helper, so the calling test
    // goes on after a failed save.
    void configure(std::vector<std::string> cards, std::vector<std::string> units,
                   const std::string& ruleSet = "eu") {
        AppSettings settings;
        settings.cardRoots = std::move(cards);
        settings.vuRoots = std::move(units);
        settings.ruleSet = ruleSet;
        fs::create_directories(settingsFolder());
        ASSERT_TRUE(saveSettings(settings));
    }
};

TEST_F(FleetRequests, JsonWithoutFoldersAndUnknownRuleSet) {
    // An unknown rule set is not an error: the reply falls back to the EU rules with their 28
    // days.
    configure({}, {}, "mars");
    const auto doc = testing::parseJson(fristenJsonReply());
    ASSERT_TRUE(doc);
    EXPECT_TRUE((*doc)["ok"].boolean);
    EXPECT_EQ((*doc)["ruleSet"].text, "VO (EG) 561/2006");
    EXPECT_EQ((*doc)["cardWindowDays"].number, 28);
    // Pins the disclaimer by its length, so rewording it will usually mean changing this number.
    EXPECT_EQ((*doc)["caveat"].text.size(), 633u);
    EXPECT_EQ((*doc)["drivers"].size(), 0u);
    const auto retention = testing::parseJson(retentionJsonReply());
    ASSERT_TRUE(retention);
    EXPECT_EQ((*retention)["retentionMonths"].number, 12);
}

TEST_F(FleetRequests, CsvFilesRepliesAndWriteFailures) {
    const fs::path cards = dir.path() / "cards";
    testing::IdentificationSpec spec;
    // A card with just these two records and no activities still gets its row, and the CSV says
    // "Non évaluable".
    dir.write("cards/a.ddd",
              [&] {
                  const auto bytes = testing::writeCardDownload(
                      {{0x0501, 0, testing::applicationIdentificationValue(false)},
                       {0x0520, 0, testing::identificationValue(spec)}});
                  return std::string(bytes.begin(), bytes.end());
              }());
    // Two of the three folders do not exist. The reply stays ok with the one row found, but is
    // marked incomplete.
    configure({cards.string(), (dir.path() / "gone1").string()}, {(dir.path() / "gone2").string()});
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);

    const auto reply = testing::parseJson(fristenCsvReply(out.string(), "fr"));
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["ok"].boolean);
    EXPECT_EQ((*reply)["rows"].number, 1);
    EXPECT_TRUE((*reply)["incomplete"].boolean);
    // The file name is translated too. The scope ends with the lambda, so French does not reach
    // the rest of the test.
    const std::string name = [] {
        const report::LanguageScope french("fr");
        return report::translate("Fristen");
    }();
    EXPECT_EQ((*reply)["path"].text, out.string() + "/" + name + ".csv");
    const std::string csv = fileText(out / (name + ".csv"));
    EXPECT_NE(csv.find("Non évaluable"), std::string::npos);

    EXPECT_EQ(exportRetentionCsv((dir.path() / "missing" / "x.csv").string()),
              "{\"ok\":false,\"error\":\"cannot write: " + (dir.path() / "missing" / "x.csv").string() +
                  "\"}");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));

    const fs::path target = out / "keep.csv";
    dir.write("out/keep.csv", "old");
    // This fixture has no TearDown to switch the simulation off, so that happens right after the
    // call. The old content must survive the failed write.
    platform::simulateDiskFullAfter(4);
    const std::string full = exportDeadlinesCsv(target.string());
    platform::simulateDiskFullAfter(-1);
    EXPECT_EQ(full, "{\"ok\":false,\"error\":\"write failed: " + target.string() + "\"}");
    EXPECT_EQ(fileText(target), "old");
}

TEST_F(FleetRequests, LedgerNeverLosesRows) {
    const std::string path = (dir.path() / kLedgerFileName).string();
    // Row names depend only on writer and index, so a larger count repeats the earlier rows and
    // adds new ones at the end.
    auto rowsOf = [](int writer, int count) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({"w" + std::to_string(writer) + "-" + std::to_string(i), "x"});
        }
        return rows;
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // The writer number is captured by value because the loop changes it while the threads
        // run.
        writers.emplace_back([&, w] {
            for (int round = 0; round < 5; ++round) {
                int added = 0;
                std::string error;
                EXPECT_TRUE(recordLedgerRows(path, rowsOf(w, (round + 1) * 3), added, error)) << error;
            }
        });
    }
    for (auto& t : writers) t.join();
    const LedgerRead read = readLedgerAt(path);
    EXPECT_EQ(read.state, LedgerState::read);
    // Each writer sends 3, 6, 9, 12 and 15 rows, every round repeating the ones before, which
    // leaves 15 distinct rows. Four writers make 60: more would mean duplicates were stored, fewer
    // that one writer overwrote another's rows.
    EXPECT_EQ(read.table.rows.size(), 60u);

    const fs::path folder = dir.path() / "sub";
    // A folder under the ledger's name exists but cannot be read as a file. Recording then refuses
    // instead of starting a new ledger, and the state differs from that of a missing file.
    fs::create_directories(folder / kLedgerFileName);
    int added = 0;
    std::string error;
    EXPECT_FALSE(recordLedgerRows((folder / kLedgerFileName).string(), rowsOf(9, 1), added, error));
    EXPECT_EQ(error, "Das Belehrungsprotokoll konnte nicht gelesen werden: " +
                         (folder / kLedgerFileName).string());
    EXPECT_EQ(readLedgerAt((folder / kLedgerFileName).string()).state, LedgerState::unreadable);
    EXPECT_EQ(readLedgerAt((folder / "none.csv").string()).state, LedgerState::missing);
}

}  // namespace
}  // namespace ddd::app


namespace ddd::app {
namespace {

TEST_F(FleetRequests, OneJobOfAKindAtATime) {
    configure({}, {});
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    ShellState shell;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::string> firstReply;
    // The first deadline job holds its worker until released, so it is still running below.
    requestFleetJson(shell, FleetJob::deadlines, [&](const std::string& reply) {
        // The reply is handed over before the wait, so the test can fetch it later while the job
        // still counts as running.
        firstReply.set_value(reply);
        released.wait();
    });
    // The busy answer arrives before the call returns, which is why a plain string is enough here.
    std::string second;
    requestFleetJson(shell, FleetJob::deadlines, [&](const std::string& r) { second = r; });
    EXPECT_EQ(second, "{\"ok\":false,\"busy\":true}");

    // A CSV request counts as the same kind of job as the JSON one, and it is turned away before
    // the folder dialog opens.
    bool dialogShown = false;
    std::string csv;
    requestFleetCsv(
        shell, FleetJob::deadlines,
        [&](const std::string&, const std::string&) {
            dialogShown = true;
            return out.string();
        },
        [&](const std::string& r) { csv = r; });
    EXPECT_EQ(csv, "{\"ok\":false,\"busy\":true}");
    EXPECT_FALSE(dialogShown);

    // Retention is another kind, so it runs to its end while the deadline job is still held. Its
    // reply comes from a worker, hence the promise.
    std::promise<std::string> retention;
    std::string title;
    requestFleetCsv(
        shell, FleetJob::retention,
        [&](const std::string& t, const std::string&) {
            title = t;
            return out.string();
        },
        [&](const std::string& r) { retention.set_value(r); });
    const auto reply = testing::parseJson(retention.get_future().get());
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["ok"].boolean);
    EXPECT_EQ((*reply)["path"].text, out.string() + "/Aufbewahrung.csv");
    EXPECT_EQ(title, "Aufbewahrung-CSV: Zielordner wählen");

    // An empty folder from the dialog means it was cancelled: the reply is null, not an error.
    std::string cancelled;
    requestFleetCsv(
        shell, FleetJob::retention, [](const std::string&, const std::string&) { return ""; },
        [&](const std::string& r) { cancelled = r; });
    EXPECT_EQ(cancelled, "null");

    // Must come before the joins, or the held deadline worker would never finish.
    release.set_value();
    EXPECT_EQ(firstReply.get_future().get().substr(0, 11), "{\"ok\":true,");
    // The callbacks refer to locals of this test, so both workers must have ended before it
    // returns.
    shell.deadlinesThread.join();
    shell.retentionThread.join();
}

}  // namespace
}  // namespace ddd::app
