/*
 * Takes the deadline and retention overviews from saved settings to JSON, CSV files and page
 * replies, and checks the ledger file under several writers at once. The overview requests get no
 * folders as arguments, so each test first saves settings through the fixture, whose APPDATA
 * points into a temporary folder. Wording follows the language in force, set by a LanguageScope or
 * by the saved settings. The last test calls the bound functions from a headless browser page and
 * holds one worker back to see which calls are refused meanwhile.
 */
#include "ddd/app/documents/FleetOverviews.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/documents/FleetRequests.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/JsonRead.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and bytes as written. A file that cannot be opened reads as an
// empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FleetRequests : public ::testing::Test {
  protected:
    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", dir.path().string()};
    testing::ScopedEnv noArchive{"DDD_NO_FLEET_ARCHIVE", "1"};

    // Saves a fresh AppSettings, so fields not set here return to their defaults. The ASSERT
    // inside leaves this helper but not the calling test.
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
    // The unknown rule set must not fail the request: the reply below still names a regulation and
    // its window.
    configure({}, {}, "mars");
    const auto doc = testing::parseJson(deadlinesJson());
    ASSERT_TRUE(doc);
    EXPECT_TRUE((*doc)["ok"].boolean);
    EXPECT_EQ((*doc)["ruleSet"].text, "VO (EG) 561/2006");
    EXPECT_EQ((*doc)["cardWindowDays"].number, 28);
    // The size counts bytes, not characters, so any change of the caveat's wording or encoding
    // changes this number.
    EXPECT_EQ((*doc)["caveat"].text.size(), 633u);
    EXPECT_EQ((*doc)["drivers"].size(), 0u);
    const auto retention = testing::parseJson(retentionJson());
    ASSERT_TRUE(retention);
    EXPECT_EQ((*retention)["retentionMonths"].number, 12);
}

TEST_F(FleetRequests, CsvFilesRepliesAndWriteFailures) {
    const fs::path cards = dir.path() / "cards";
    testing::IdentificationSpec spec;
    // The card holds two identification records and no activity data, enough to be listed but not
    // to be assessed.
    dir.write("cards/a.ddd",
              [&] {
                  const auto bytes = testing::writeCardDownload(
                      {{0x0501, 0, testing::applicationIdentificationValue(false)},
                       {0x0520, 0, testing::identificationValue(spec)}});
                  return std::string(bytes.begin(), bytes.end());
              }());
    // One folder of each kind is absent. The export still succeeds with the row of the one card
    // and marks the reply as incomplete.
    configure({cards.string(), (dir.path() / "gone1").string()}, {(dir.path() / "gone2").string()});
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);

    // The scope lives inside the lambda, so French ends with it and the rest of the test runs in
    // the language set before.
    const std::string name = [] {
        const report::LanguageScope french("fr");
        return report::translate("Fristen");
    }();
    // The file name and the export must be made under the same scope, since both the name and the
    // cell texts are translated.
    const auto reply = testing::parseJson([&] {
        const report::LanguageScope french("fr");
        return exportDeadlinesCsv(fleetCsvPath(out.string(), "Fristen"));
    }());
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["ok"].boolean);
    EXPECT_EQ((*reply)["rows"].number, 1);
    EXPECT_TRUE((*reply)["incomplete"].boolean);
    EXPECT_EQ((*reply)["path"].text, out.string() + "/" + name + ".csv");
    // The card that cannot be assessed gets a row saying so instead of being left out.
    const std::string csv = fileText(out / (name + ".csv"));
    EXPECT_NE(csv.find("Non évaluable"), std::string::npos);

    EXPECT_EQ(exportRetentionCsv((dir.path() / "missing" / "x.csv").string()),
              "{\"ok\":false,\"error\":\"Ordner nicht gefunden: " + (dir.path() / "missing").string() +
                  "\"}");
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));

    const fs::path target = out / "keep.csv";
    dir.write("out/keep.csv", "old");
    // Four bytes are too few for the CSV, so the write fails, and the old content must still be
    // there afterwards.
    platform::simulateDiskFullAfter(4);
    const std::string full = exportDeadlinesCsv(target.string());
    platform::simulateDiskFullAfter(-1);
    EXPECT_EQ(full, "{\"ok\":false,\"error\":\"Datenträger voll: " + target.string() + "\"}");
    EXPECT_EQ(fileText(target), "old");
}

TEST_F(FleetRequests, UnreadableFoldersOfBothKindsAddUp) {
    // Three folders under cards and one under units begin with x and will be refused, while the
    // "a" below each of them is not counted on its own: 3 + 1 = 4.
    for (const char* name : {"cards/x1/a", "cards/x2/a", "cards/x3/a", "cards/ok", "units/x4/a"})
        fs::create_directories(dir.path() / name);
    configure({(dir.path() / "cards").string()}, {(dir.path() / "units").string()});
    walk::testing::Faults faults;
    // A result of 5 makes listing that folder fail, and 0 lets it through. The roots begin with
    // other letters and stay readable.
    faults.listFolder = [](const fs::path& p) -> std::uint32_t {
        return p.filename().native()[0] == 'x' ? 5 : 0;
    };
    walk::testing::ScopedFaults denied(std::move(faults));
    // Both documents must count the unreadable folders of cards and units together, so the same
    // four are expected from each.
    for (auto* writeCsv : {&exportDeadlinesCsv, &exportRetentionCsv}) {
        const auto reply = testing::parseJson(writeCsv((dir.path() / "f.csv").string()));
        ASSERT_TRUE(reply);
        EXPECT_TRUE((*reply)["ok"].boolean);
        EXPECT_TRUE((*reply)["incomplete"].boolean);
        EXPECT_EQ((*reply)["foldersUnreadable"].number, 4);
    }
}

TEST_F(FleetRequests, LedgerNeverLosesRows) {
    const std::string path = (dir.path() / kLedgerFileName).string();
    // Rows are numbered from 0 on each call, so a longer request repeats the rows of a shorter one
    // by the same writer.
    auto rowsOf = [](int writer, int count) {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({"w" + std::to_string(writer) + "-" + std::to_string(i), "x"});
        }
        return rows;
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // The index is captured by value because the loop goes on while the thread runs. Each
        // writer asks for 3, 6, 9, 12 and 15 rows, which makes 15 different ones; four writers
        // give 4 x 15 = 60, provided that repeats are not added again and no writer overwrites
        // another.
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
    EXPECT_EQ(read.table.rows.size(), 60u);

    const fs::path folder = dir.path() / "sub";
    // A folder under the ledger's name makes it unreadable, which must stay distinct from missing:
    // recording is refused with an error instead of treating the ledger as empty.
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

TEST_F(FleetRequests, PageCallsOneJobOfAKindAtATime) {
    configure({}, {});
    // This save replaces the settings written by configure. The page calls below run outside any
    // LanguageScope of the test, so their French comes from here.
    AppSettings french;
    french.uiLang = "fr";
    ASSERT_TRUE(saveSettings(french));
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    testing::FakeTools tools;
    // The faked dialog answers with the folder and a line break, which must not end up in the path
    // of the reply.
    tools.answer("zenity", out.string() + "\n");
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    LinuxShellHost host;
    // The first worker waits until released, so its job is still running for the calls below.
    std::promise<void> release;
    // A shared future can be copied into each worker that the start function creates.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    ShellState shell;
    // Whatever happens below, the held worker is let go and every worker joined.
    struct Finish {
        std::promise<void>& release;
        ShellState& shell;
        bool released = false;
        // The release has to come before the shutdown, which would otherwise wait for a worker
        // that never ends. The flag keeps the promise from being set twice, which would throw.
        ~Finish() {
            if (!released) release.set_value();
            shutDownDashboard(shell, {});
        }
    } finish{release, shell};
    const ThreadStart start = [&](std::function<void()> body) {
        // Decided in the calling thread before the worker exists, so the first job started is the
        // one held, whatever the scheduling.
        const bool hold = started.fetch_add(1) == 0;
        return std::thread([hold, released, body = std::move(body)] {
            if (hold) released.wait();
            body();
        });
    };
    bindDashboardRows({&h.engine(), &shell, &host, start},
                      {"tachoFristenJson", "tachoFristenCsv", "tachoRetentionJson", "tachoRetentionCsv"});
    ASSERT_TRUE(h.loadPage("<!doctype html><p>fleet</p>"));
    // The promise is parked on the window and the expression yields 1, so this call returns while
    // the job is still held.
    ASSERT_TRUE(h.evalAwait("(window.first = tachoFristenJson().then(JSON.stringify), 1)"));
    EXPECT_EQ(h.evalAwait("tachoFristenJson().then(JSON.stringify)"),
              "\"{\\\"ok\\\":false,\\\"busy\\\":true}\"");
    // The CSV of the deadlines counts as the same kind as their JSON, so it is refused too, and
    // before a dialog has been opened.
    EXPECT_EQ(h.evalAwait("tachoFristenCsv().then(JSON.stringify)"),
              "\"{\\\"ok\\\":false,\\\"busy\\\":true}\"");
    EXPECT_EQ(tools.calls("zenity").size(), 0u);

    // Retention is another kind and runs to its end while the deadline job is still held.
    const auto csv = h.evalString("tachoRetentionCsv().then(JSON.stringify)");
    ASSERT_TRUE(csv);
    const auto reply = testing::parseJson(*csv);
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["ok"].boolean) << *csv;
    std::string word;
    std::string heading;
    {
        const report::LanguageScope language("fr");
        word = report::translate("Aufbewahrung");
        heading = report::translate("AufzubewahrenBis");
    }
    EXPECT_EQ((*reply)["path"].text, out.string() + "/" + word + ".csv");
    EXPECT_NE(fileText(out / (word + ".csv")).find(heading), std::string::npos);
    EXPECT_EQ(tools.calls("zenity").size(), 1u);

    // An empty answer with exit code 1 is a cancelled dialog, and the page gets null for it, not
    // an error.
    tools.answer("zenity", "", 1);
    EXPECT_EQ(h.evalAwait("tachoRetentionCsv().then(JSON.stringify)"), "\"null\"");

    release.set_value();
    // Tells the destructor that the promise has been set already.
    finish.released = true;
    // The held job now finishes with its normal document, so the refused calls did not disturb it.
    const auto first = h.evalString("window.first");
    ASSERT_TRUE(first);
    const auto document = testing::parseJson(*first);
    ASSERT_TRUE(document);
    EXPECT_TRUE((*document)["ok"].boolean);
    EXPECT_EQ((*document)["drivers"].size(), 0u);
}

}  // namespace
}  // namespace ddd::app
