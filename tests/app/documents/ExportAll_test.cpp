/*
 * Runs the export of a folder of driver downloads and checks the files it writes, the letters'
 * ledger and the JSON reply. Two ways lead in: preparedBatch plans the whole folder at once and
 * renderNextBatch renders it, or runExportWorker posts tasks to a queue that the test empties as
 * the UI thread would, with a DriverFeed handing drivers to the render loop. FakeWindow stands at
 * the far end and records progress, prints and answers. A batch is moved into renderNextBatch, so
 * whatever a test needs of its reports or items is read before that. Where prints complete later,
 * window.drain() has to follow before the reply is checked.
 */
#include "ddd/app/documents/ExportAll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <deque>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/print/ReportPlanRun.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/export/BatchFiles.h"
#include "ddd/tacho/CardContainer.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TaskLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/VuWriter.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The window of a batch: records progress and answers, prints a small file per PDF, and answers
// each print at once or later, as asked.
struct FakeWindow {
    std::vector<std::string> scripts;
    std::vector<std::string> answers;
    // The path asked for, not the free name that may have been written instead, and failed prints
    // are recorded too. Its size is therefore the number of print calls so far.
    std::vector<std::string> printed;  // paths, in order
    bool gone = false;
    bool later = false;  // completions wait in `pending`
    // Holds finished prints whose completion has not been reported yet. Until drain() runs them
    // the batch is still waiting for its current PDF.
    std::deque<std::function<void()>> pending;
    std::set<std::size_t> failing;  // print calls (from 0) that fail
    std::function<void(const std::string& path)> afterPrint;

    // The callbacks keep a pointer to this window, so it must outlive the batch and any copy of
    // the outlet. `closing` is left unset; a test that needs it adds it to its copy.
    BatchOutlet outlet() {
        BatchOutlet o;
        // Reads the flag at each call, so a test can close the window in the middle of a run, for
        // example from afterPrint.
        o.windowGone = [this] { return gone; };
        o.evaluate = [this](const std::string& script) { scripts.push_back(script); };
        o.printPdf = [this](const std::string& html, const std::string& path, bool replace, PrintDone done) {
            // Checked before the path is recorded, so the first call has index 0 and `failing =
            // {0}` fails the first PDF. An item without a page fails as well, so that a missing
            // page shows in the reply's counts.
            const bool fail = failing.count(printed.size()) != 0 || html.empty();
            // Like the printer: without replace an existing file stays and the next free name is taken.
            std::string written = path;
            // Cuts the four characters of ".pdf" and counts from 2: with 03_Belehrung.pdf present
            // the result is "03_Belehrung (2).pdf", and "(3)" follows if that exists too.
            for (int n = 2; !replace && fs::exists(written); ++n)
                written = path.substr(0, path.size() - 4) + " (" + std::to_string(n) + ").pdf";
            printed.push_back(path);
            // A print that is to fail writes nothing, because `!fail` is tested first. The running
            // number gives each file of one window a content of its own.
            const bool ok = !fail && report::writeTextFile(written, "%PDF-1.4\n" + std::to_string(printed.size()));
            // Runs before the completion in both modes, so the test sees the folder while the
            // batch still counts this PDF as open. A window closed here is already gone when the
            // completion arrives.
            if (afterPrint) afterPrint(path);
            if (later) {
                // Captures by value: the task runs from drain(), long after this call's locals are
                // gone.
                pending.push_back([done, ok, written] { done(ok, written); });
            } else {
                // Completes inside the print call, so a batch planned at once has answered by the
                // time renderNextBatch returns. That is why several tests check the answers
                // without drain().
                done(ok, written);
            }
        };
        o.answer = [this](const std::string& reply) { answers.push_back(reply); };
        return o;
    }
    // Runs completions until none is left. A completion usually starts the next print, which
    // queues another one, so the loop asks the queue again each time and takes the task out before
    // running it.
    void drain() {
        while (!pending.empty()) {
            auto task = std::move(pending.front());
            pending.pop_front();
            task();
        }
    }
};

// Reads the bytes unchanged, so two reads can be compared to show that a file was not touched. A
// file that cannot be opened gives an empty string, which is why callers check for content where
// it matters.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Paths are relative to the folder, and directories are left out. A missing folder throws, since
// no error code is passed, and so fails the test instead of passing as empty.
std::set<std::string> filesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// One driver with shifts in March and April 2024.
void writeMarchAprilDriver(const fs::path& folder) {
    testing::SyntheticDriver driver;
    // Four weeks from 18 March reach to 14 April, so the driver has exactly two months to report,
    // which the tests expect as "months":2.
    driver.start = testing::utc(2024, 3, 18);
    driver.weeks = 4;
    testing::writeFileBytes(folder / "anna.ddd", testing::syntheticDriverCard(driver));
}

// Five weeks of one driver from 18 March 2024 with violations in both months.
void writeDriverWithViolations(const fs::path& folder) {
    const testing::DriverDownloads d = testing::fiveWeeksOfOneDriver();
    testing::writeFileBytes(folder / "a.ddd", d.bytes[0]);
    testing::writeFileBytes(folder / "b.ddd", d.bytes[1]);
}

// Being fixed, it lets the ledger's date column be compared with a literal, 02.01.2025.
constexpr std::int64_t kBatchTime = 1735787040;  // 2025-01-02 03:04 UTC

// A planned and prepared batch of the folder.
std::unique_ptr<BatchRenderState> preparedBatch(const fs::path& source, const fs::path& target,
                                                FakeWindow& window, const BatchSettings& settings,
                                                const LetterPageMaker& letters = {}) {
    // The outlet and the time are set before prepareBatch, which gets the state as a whole.
    // Afterwards the reports and items are filled in, so a test can look at the planned items
    // before it hands the state on. The window must outlive the returned state.
    auto state = std::make_unique<BatchRenderState>();
    state->plan = report::scanDriverReports(source.string(), "", "", report::RuleSet::eu, {});
    state->outlet = window.outlet();
    state->now = kBatchTime;
    prepareBatch(*state, target.string(), settings, letters);
    return state;
}

// Makes the same short page whatever the report and its violations, in two languages and marked as
// standard text. The PDF path and the month are not set here; the tests expect the batch to fill
// them in.
LetterPageMaker plainLetters() {
    return [](const report::PlannedReport&, const report::ReportModel&,
              const std::vector<report::Violation>&, const std::string& month) {
        BatchItem letter;
        letter.html = "<!doctype html><p>Belehrung " + month + "</p>";
        letter.letterLanguages = {"de", "fr"};
        letter.standardText = true;
        // An empty optional would mean no letter for the month; this maker returns one whenever it
        // is asked.
        return std::optional<BatchItem>(letter);
    };
}

// One driver with two months must give the same tree, progress and reply whether each print
// completes inside its call or only later.
TEST(ExportAll, MonthTreeProgressAndReply) {
    testing::TempDir source;
    writeMarchAprilDriver(source.path());
    for (const bool later : {false, true}) {
        testing::TempDir target;
        FakeWindow window;
        window.later = later;
        BatchSettings settings;
        auto state = preparedBatch(source.path(), target.path(), window, settings);
        // The folder name has to be read before the state is moved away in the next line.
        const std::string stem = state->reports.at(0).folderName;
        renderNextBatch(std::move(state));
        // Does nothing when the prints completed at once; in the second round it carries the batch
        // from PDF to PDF up to its answer.
        window.drain();

        const std::set<std::string> files = filesBelow(target.path());
        const fs::path year = fs::path(stem) / "2024";
        std::size_t csv = 0;
        for (const std::string& f : files) {
            const std::string name = fs::path(f).filename().string();
            // Each file lies directly in the driver's year folder, so neither a month folder nor a
            // stray file at the top, such as a leftover mark, gets through.
            EXPECT_EQ(fs::path(f).parent_path(), year) << f;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".csv") {
                ++csv;
                EXPECT_TRUE(name.rfind("03_", 0) == 0 || name.rfind("04_", 0) == 0) << name;
            }
        }
        EXPECT_TRUE(files.count((year / "03.pdf").string()));
        EXPECT_TRUE(files.count((year / "04.pdf").string()));
        EXPECT_TRUE(files.count((year / "03_Quellen.txt").string()));
        EXPECT_TRUE(files.count((year / "04_Quellen.txt").string()));
        // Only a lower bound, since the number of tables depends on the data. The exact count is
        // taken from the folder and must match the reply below.
        EXPECT_GE(csv, 4u);
        // Progress by driver, before the driver's first PDF.
        EXPECT_EQ(window.scripts,
                  (std::vector<std::string>{"window.__exportAllProgress&&__exportAllProgress(0,1)"}));
        // Compares the whole reply, so a field added, renamed or moved shows here. The CSV count
        // comes from the files found, which ties the reply to what is on disk.
        EXPECT_EQ(window.answers,
                  std::vector<std::string>{
                      "{\"ok\":true,\"drivers\":1,\"months\":2,\"pdf\":2,\"pdfFail\":0,\"csv\":" +
                      std::to_string(csv) +
                      ",\"belehrungen\":0,\"belStandard\":0,\"filesUnreadable\":0,"
                      "\"filesVehicle\":0,\"foldersUnreadable\":0,\"foldersSkipped\":0,"
                      "\"incomplete\":false,\"csvFail\":0,\"belFail\":0,\"skipped\":[],\"skippedMore\":0,"
                      "\"unusable\":[],\"unusableMore\":0,\"error\":\"\"}"});
    }
}

// A folder without downloads is a successful export of nothing, while a folder that does not exist
// is an error. Neither may leave a file in the target or keep the busy token.
TEST(ExportAll, WorkerAnswersEmptyAndUnreadableFolders) {
    testing::TempDir temp;
    // Keeps the settings the worker loads inside the temporary folder, so the settings of whoever
    // runs the tests play no part. It is declared after the TempDir and is thus restored before
    // that folder goes.
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path target = temp.path() / "ziel";
    fs::create_directories(target);
    // Only "leer" is created; "fehlt" stays missing and stands for a folder that cannot be read.
    fs::create_directories(temp.path() / "leer");
    struct Case {
        const char* source;
        const char* answer;
    };
    const Case cases[] = {
        {"leer",
         "{\"ok\":true,\"drivers\":0,\"months\":0,\"pdf\":0,\"pdfFail\":0,\"csv\":0,"
         "\"belehrungen\":0,\"belStandard\":0,\"filesUnreadable\":0,\"filesVehicle\":0,"
         "\"foldersUnreadable\":0,\"foldersSkipped\":0,\"incomplete\":false,\"csvFail\":0,"
         "\"belFail\":0,\"skipped\":[],\"skippedMore\":0,\"unusable\":[],\"unusableMore\":0,\"error\":\"\"}"},
        {"fehlt", "{\"ok\":false,\"error\":\"Der gewählte Ordner konnte nicht gelesen werden.\"}"},
    };
    for (const Case& c : cases) {
        FakeWindow window;
        std::deque<std::function<void()>> uiThread;
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> held = token;
        // The worker runs on the test's own thread and its UI tasks are only collected. They run
        // in the loop below, after it has returned.
        runExportWorker([&uiThread](std::function<void()> task) { uiThread.push_back(task); },
                        window.outlet(), (temp.path() / c.source).string(), target.string(),
                        token, {});
        // Drops the test's own reference; from here on only the worker's tasks and the batch can
        // keep the token alive, which `held` then checks.
        token.reset();
        // A task may post further tasks, so the queue is asked again after each one. The task is
        // taken out first, because a push during the run would otherwise meet a moved-from entry
        // at the front.
        while (!uiThread.empty()) {
            auto task = std::move(uiThread.front());
            uiThread.pop_front();
            task();
        }
        EXPECT_EQ(window.answers, std::vector<std::string>{c.answer});
        EXPECT_TRUE(window.scripts.empty());
        EXPECT_TRUE(held.expired()) << "the busy token outlives the batch";
        // Also rules out a left-over mark of an unfinished run: a run with no drivers must not
        // leave the target looking interrupted.
        EXPECT_TRUE(fs::is_empty(target));
    }
}

// Follows the letters through three runs: the first writes them and the ledger, the second finds
// them in the ledger and plans none, and a third with letters switched off does not touch a ledger
// at all.
TEST(ExportAll, LettersAndTheLedger) {
    testing::TempDir source;
    writeDriverWithViolations(source.path());
    testing::TempDir target;
    BatchSettings settings;
    settings.letters = true;
    const fs::path ledgerPath = target.path() / "Belehrungen.csv";

    FakeWindow first;
    auto state = preparedBatch(source.path(), target.path(), first, settings, plainLetters());
    const std::string stem = state->reports.at(0).folderName;
    const std::string card = state->reports.at(0).model.card;
    // A set, because a violation can be named by the letters of both months but gets a single
    // ledger row. Its size is the number of rows expected.
    std::set<std::string> keys;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < state->items.size(); ++i) {
        const BatchItem& item = state->items[i];
        if (!item.isLetter) continue;
        ++letters;
        // Guards the look at the item before this one. A letter at index 0 would also mean that it
        // has no report in front of it.
        ASSERT_GT(i, 0u);
        // Right after its month's report.
        EXPECT_FALSE(state->items[i - 1].isLetter);
        EXPECT_EQ(state->items[i - 1].periodKey, item.periodKey);
        // substr(5) cuts the year and its separator from the month's key, so 2024-03 gives
        // 2024/03_Belehrung.pdf below the driver's folder.
        EXPECT_EQ(item.pdfPath, (target.path() / stem / "2024" /
                                 (item.periodKey.substr(5) + "_Belehrung.pdf"))
                                    .string());
        for (const report::Violation& v : item.violations) keys.insert(report::violationKey(card, v));
    }
    // Without a letter the checks in the loop above would have passed without testing anything.
    ASSERT_GT(letters, 0u);
    renderNextBatch(std::move(state));
    ASSERT_EQ(first.answers.size(), 1u);
    // plainLetters marks each letter as standard text, so both counts must equal the number of
    // letters planned.
    EXPECT_NE(first.answers[0].find("\"belehrungen\":" + std::to_string(letters) +
                                    ",\"belStandard\":" + std::to_string(letters)),
              std::string::npos)
        << first.answers[0];
    // One row per violation, also for a violation both months name; dated with the batch time.
    const LedgerRead ledger = readLedgerAt(ledgerPath.string());
    ASSERT_EQ(ledger.state, LedgerState::read);
    EXPECT_EQ(ledger.table.rows.size(), keys.size());
    for (const auto& row : ledger.table.rows) {
        // Columns by position: 10 is the date of the letter, 11 its file, 12 its languages. at()
        // throws on a row that is too short, so a changed layout fails the test.
        EXPECT_EQ(row.at(10), "02.01.2025");
        EXPECT_EQ(row.at(12), "de+fr");
        // The ledger names the file relative to the target and with forward slashes, so the entry
        // still holds when the whole folder is moved.
        EXPECT_EQ(row.at(11).rfind(stem + "/2024/", 0), 0u);
    }

    // A rerun finds everything instructed and leaves the ledger as it is.
    const std::string before = readAll(ledgerPath);
    FakeWindow rerun;
    // Same source, target and settings as before. The only difference is the ledger of the first
    // run, which is read while the batch is prepared, so the letters are gone from the items
    // before anything is rendered.
    auto again = preparedBatch(source.path(), target.path(), rerun, settings, plainLetters());
    for (const BatchItem& item : again->items) EXPECT_FALSE(item.isLetter);
    renderNextBatch(std::move(again));
    ASSERT_EQ(rerun.answers.size(), 1u);
    EXPECT_NE(rerun.answers[0].find("\"ok\":true"), std::string::npos);
    EXPECT_NE(rerun.answers[0].find("\"belehrungen\":0,"), std::string::npos);
    // Byte for byte the same, so a run without new letters neither appends a row nor rewrites the
    // file in another form.
    EXPECT_EQ(readAll(ledgerPath), before);

    // Letters off: the ledger is neither read nor written.
    testing::TempDir other;
    FakeWindow off;
    settings.letters = false;
    // The letter maker is still passed in, so it is the setting alone that keeps letters from
    // being made.
    renderNextBatch(preparedBatch(source.path(), other.path(), off, settings, plainLetters()));
    EXPECT_FALSE(fs::exists(other.path() / "Belehrungen.csv"));
    // The two reports of March and April, and no letter beside them.
    EXPECT_EQ(off.printed.size(), 2u);
}

// If the ledger is there but cannot be read, nobody can tell which violations were already
// instructed. The batch then plans no letters, still makes the reports, and says so in its error.
TEST(ExportAll, UnreadableLedgerPlansNoLetters) {
    testing::TempDir source;
    writeDriverWithViolations(source.path());
    testing::TempDir target;
    const fs::path ledgerPath = target.path() / "Belehrungen.csv";
    // A folder in the ledger's place exists but cannot be read as a file, which works the same for
    // any user, unlike taking away read permission.
    fs::create_directories(ledgerPath);
    BatchSettings settings;
    settings.letters = true;
    FakeWindow window;
    auto state = preparedBatch(source.path(), target.path(), window, settings, plainLetters());
    for (const BatchItem& item : state->items) EXPECT_FALSE(item.isLetter);
    renderNextBatch(std::move(state));
    ASSERT_EQ(window.answers.size(), 1u);
    const std::string& reply = window.answers[0];
    // The reply is not ok although both PDFs were made: the counts tell what was done, the error
    // what was not.
    EXPECT_EQ(reply.rfind("{\"ok\":false,\"drivers\":1,\"months\":2,\"pdf\":2,", 0), 0u) << reply;
    EXPECT_NE(reply.find("\"error\":\"Das Belehrungsprotokoll konnte nicht gelesen werden: " +
                         ledgerPath.string() + "\"}"),
              std::string::npos)
        << reply;
}

// A letter is evidence: a later run never replaces an earlier letter, and the ledger names the
// file that holds each letter.
TEST(ExportAll, LettersOfALaterRunNeverReplaceEarlierOnes) {
    testing::TempDir source;
    writeDriverWithViolations(source.path());
    testing::TempDir target;
    BatchSettings settings;
    settings.letters = true;
    const fs::path ledgerPath = target.path() / "Belehrungen.csv";
    FakeWindow first;
    renderNextBatch(preparedBatch(source.path(), target.path(), first, settings, plainLetters()));
    // Several rows can name the same letter, one for each of its violations; the map keeps each
    // file once.
    std::map<std::string, std::string> firstLetters;  // path below the target -> content
    for (const auto& row : readLedgerAt(ledgerPath.string()).table.rows)
        firstLetters[row.at(11)] = readAll(target.path() / row.at(11));
    ASSERT_FALSE(firstLetters.empty());

    // The ledger moved away: the same months are instructed again, into new files.
    fs::rename(ledgerPath, target.path() / "alt.csv");
    FakeWindow second;
    // The reports are replaced in the target, the letters are not: the fake window sees the
    // earlier file and takes the next free name.
    renderNextBatch(preparedBatch(source.path(), target.path(), second, settings, plainLetters()));
    for (const auto& [letter, content] : firstLetters) EXPECT_EQ(readAll(target.path() / letter), content) << letter;
    const LedgerRead ledger = readLedgerAt(ledgerPath.string());
    ASSERT_FALSE(ledger.table.rows.empty());
    for (const auto& row : ledger.table.rows) {
        const std::string& letter = row.at(11);
        // No row may point to a file of the first run, because that file holds a different letter.
        EXPECT_EQ(firstLetters.count(letter), 0u) << letter;
        // The batch asked for the plain name and the print reported "(2)" back. The ledger must
        // record the reported path, or it would name the earlier letter.
        EXPECT_NE(letter.find("_Belehrung (2).pdf"), std::string::npos) << letter;
        EXPECT_TRUE(fs::exists(target.path() / letter)) << letter;
    }
}

// The target holds a mark while the run is not finished: from before the first file until
// the last PDF is printed; a run that stops keeps it.
TEST(ExportAll, UnfinishedRunLeavesItsMark) {
    testing::TempDir source;
    writeMarchAprilDriver(source.path());
    for (const bool closed : {false, true}) {
        testing::TempDir target;
        FakeWindow window;
        // With completions held back, the window closes while its first PDF is still open, so the
        // batch learns of it only in drain().
        window.later = true;
        // One entry for each print: whether the mark was in the target at that moment.
        std::vector<bool> markWhilePrinting;
        window.afterPrint = [&](const std::string&) {
            markWhilePrinting.push_back(report::hasUnfinishedMark(target.path().string()));
            if (closed) window.gone = true;
        };
        renderNextBatch(preparedBatch(source.path(), target.path(), window, BatchSettings{}));
        window.drain();
        // True for each print, the last one included, so the mark goes only after the last PDF has
        // been reported and not when it is started.
        EXPECT_EQ(markWhilePrinting, std::vector<bool>(window.printed.size(), true));
        // Only the closed run keeps its mark. Its first completion finds the window gone, so the
        // rest is not printed.
        EXPECT_EQ(report::hasUnfinishedMark(target.path().string()), closed) << closed;
        // A closed window has no page left to answer, so the batch ends silently.
        EXPECT_EQ(window.answers.size(), closed ? 0u : 1u);
    }
}

// The export's busy hold lasts until the batch has printed its last PDF, not only the plan.
TEST(ExportAll, RunHoldLastsUntilTheLastPdf) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    writeMarchAprilDriver(source);
    FakeWindow window;
    window.later = true;
    std::deque<std::function<void()>> uiThread;
    auto hold = std::make_shared<int>(0);
    // A weak reference watches the hold without prolonging it.
    std::weak_ptr<int> held = hold;
    // The hold is moved in, so the test keeps no strong reference. Calling the worker directly
    // works because there is one driver: with more than the hand-over can take, it would wait for
    // a render loop that only this same thread could run.
    runExportWorker([&uiThread](std::function<void()> task) { uiThread.push_back(task); }, window.outlet(),
                    source.string(), (temp.path() / "ziel").string(), std::make_shared<int>(0), {}, std::move(hold));
    // Starts the first print, whose completion stays in the window. After this loop the worker is
    // finished but the batch is not.
    while (!uiThread.empty()) {
        auto task = std::move(uiThread.front());
        uiThread.pop_front();
        task();
    }
    EXPECT_FALSE(held.expired()) << "the plan is done, the PDFs are not";
    window.drain();
    ASSERT_EQ(window.answers.size(), 1u);
    EXPECT_TRUE(held.expired());
}

// The reply names the files it could not use, with their reasons, capped with a count.
TEST(ExportAll, ReplyNamesTheFilesItCouldNotRead) {
    testing::TempDir source;
    writeMarchAprilDriver(source.path());
    // Long enough not to be an empty file, yet no card download. It gets a different reason from
    // the empty files further down.
    testing::writeFileBytes(source.path() / "kaputt.ddd", std::vector<std::uint8_t>(300, 0x5A));
    testing::TempDir target;
    FakeWindow window;
    auto state = preparedBatch(source.path(), target.path(), window, BatchSettings{});
    renderNextBatch(std::move(state));
    ASSERT_EQ(window.answers.size(), 1u);
    // The expected text runs on to skippedMore, which shows that this file is the only one listed
    // and none was left off.
    const std::string listed = "\"skipped\":[{\"path\":\"" + (source.path() / "kaputt.ddd").string() +
                               "\",\"reason\":\"keine Fahrerkarten-Datei\"}],\"skippedMore\":0,";
    EXPECT_NE(window.answers[0].find(listed), std::string::npos) << window.answers[0];

    testing::TempDir junk;
    // The `<=` writes one file more than the list may hold, so the list is full and exactly one
    // file is left to be counted.
    for (std::size_t i = 0; i <= report::kSkippedListed; ++i)
        testing::writeFileBytes(junk.path() / ("f" + std::to_string(i) + ".ddd"), {});
    const report::DriverReportPlan plan = report::planDriverReports(junk.path().string(), "", "", report::RuleSet::eu, {});
    EXPECT_EQ(plan.skipped.size(), report::kSkippedListed);
    EXPECT_EQ(plan.skippedMore, 1u);
    // An empty file counts as not readable, unlike the file of wrong content above.
    EXPECT_EQ(plan.skipped.at(0).reason, "Datei nicht lesbar");
}

// A download whose name is no valid UTF-8 is named among the files the export could not use, with
// its folder, its bad bytes as U+FFFD and what to do about it, no longer only counted.
TEST(ExportAll, ReplyNamesAFileWhoseNameIsNoText) {
    testing::TempDir source;
    writeMarchAprilDriver(source.path());
    // A lone 0xE4 is Latin-1 for an umlaut but not valid UTF-8: it opens a sequence of three
    // bytes, and the dot after it cannot continue one. Linux accepts such a name.
    testing::writeFileBytes(source.path() / "Fahrer \xe4.ddd", std::vector<std::uint8_t>(300, 0x5A));
    testing::TempDir target;
    FakeWindow window;
    renderNextBatch(preparedBatch(source.path(), target.path(), window, BatchSettings{}));
    ASSERT_EQ(window.answers.size(), 1u);
    // In the reply the replacement character stands as its JSON escape of six ASCII characters, so
    // the expected text has a doubled backslash.
    const std::string listed = "\"skipped\":[{\"path\":\"" + source.path().string() +
                               "/Fahrer \\uFFFD.ddd\",\"reason\":\"Dateiname ist kein gültiger Text, bitte umbenennen\"}],"
                               "\"skippedMore\":0,";
    EXPECT_NE(window.answers[0].find(listed), std::string::npos) << window.answers[0];
    // Being listed by name must not make the file count a second time.
    EXPECT_NE(window.answers[0].find("\"filesUnreadable\":1,"), std::string::npos) << "counted once, as before";
}

// A download whose activity record's pointers are broken: it parses, but its data is damaged.
testing::Bytes damagedCard(const testing::SyntheticDriver& driver) {
    // Changes the bytes in place after splitting them. The records point into this same buffer, so
    // it must not be resized while they are in use.
    testing::Bytes bytes = testing::syntheticDriverCard(driver);
    const auto split = readTlvRecords(bytes);
    // std::get throws if the download could not be split into records, so a broken test card fails
    // loudly here.
    for (const TlvRecord& r : std::get<TlvContainer>(split).records) {
        // Hits each record with this id, not just the first. The length check keeps the four bytes
        // inside the record, since a shorter one would spill into its neighbour. Lengths and ids
        // stay as they were, so the file can still be split.
        if (r.fid == 0x0504 && r.length >= 4)
            std::fill_n(bytes.begin() + (r.value - bytes.data()), 4, std::uint8_t{0xFF});
    }
    return bytes;
}

// A driver whose downloads are all damaged is not left out without a word: the reply names each
// of its files as not usable, with the driver its card names and the analysis's reason, beside
// the driver that was exported, both when the batch is planned at once and when the worker feeds
// it driver by driver. The files were read: they are not among the files not read.
TEST(ExportAll, ADriverWhoseDownloadsAreAllDamagedIsNamed) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    writeMarchAprilDriver(source);
    testing::SyntheticDriver other;
    other.surname = "Kaputt";
    other.cardNumber = "DF00000987654321";
    other.start = testing::utc(2024, 3, 18);
    other.weeks = 2;
    testing::writeFileBytes(source / "kaputt1.ddd", damagedCard(other));
    // Another number of weeks makes the second file a different download of the same card, not a
    // copy of the first.
    other.weeks = 3;
    testing::writeFileBytes(source / "kaputt2.ddd", damagedCard(other));
    // The same checks for both ways into the export, so the reply cannot differ between a batch
    // planned at once and one fed by the worker.
    const auto named = [&](const std::string& reply) {
        for (const char* name : {"kaputt1.ddd", "kaputt2.ddd"}) {
            const std::string entry = "{\"driver\":\"Anna Kaputt DF00000987654321\",\"path\":\"" +
                                      (source / name).string() + "\",\"reason\":\"" + sentence::kCardDataDamaged + "\"}";
            EXPECT_NE(reply.find(entry), std::string::npos) << reply;
        }
        // The files stand under "unusable" and not under "skipped", which is for files that could
        // not be read as a download at all.
        EXPECT_NE(reply.find("\"skipped\":[],\"skippedMore\":0,\"unusable\":[{"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"unusableMore\":0,"), std::string::npos) << reply;
        // Counts only the exported driver; the damaged one is named but is no report.
        EXPECT_NE(reply.find("\"drivers\":1,"), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    };
    {
        FakeWindow window;
        renderNextBatch(preparedBatch(source, temp.path() / "ziel1", window, BatchSettings{}));
        window.drain();
        ASSERT_EQ(window.answers.size(), 1u);
        named(window.answers[0]);
    }
    FakeWindow window;
    window.later = true;
    std::deque<std::function<void()>> uiThread;
    // Direct call on this thread, which works since only one driver is handed over. The prints
    // wait in the window until drain().
    runExportWorker([&uiThread](std::function<void()> task) { uiThread.push_back(task); }, window.outlet(),
                    source.string(), (temp.path() / "ziel2").string(), std::make_shared<int>(0), {}, std::make_shared<int>(0));
    while (!uiThread.empty()) {
        auto task = std::move(uiThread.front());
        uiThread.pop_front();
        task();
    }
    window.drain();
    ASSERT_EQ(window.answers.size(), 1u);
    named(window.answers[0]);
}

// A driver of that surname and card with shifts from 18 March 2024 for `weeks` weeks.
testing::SyntheticDriver syntheticDriverOf(const char* surname, const char* card, int weeks) {
    // A card number of its own makes it a driver of its own; with the number of another card it
    // becomes a further download of that driver.
    testing::SyntheticDriver d;
    d.surname = surname;
    d.cardNumber = card;
    d.start = testing::utc(2024, 3, 18);
    d.weeks = weeks;
    return d;
}

// The download cut inside its last record.
testing::Bytes cutShort(const testing::Bytes& whole) { return testing::Bytes(whole.begin(), whole.end() - 10); }

// Every kind of file set aside (cut inside a record, more than one download in it, a download
// followed by bytes of no record, damaged): a driver whose only downloads are of that kind is
// named with each file and the kind's reason among the files not usable, never listed as a file
// not read without his name; the same files beside a driver's usable download are named in that
// driver's sources listing.
TEST(ExportAll, EveryKindOfFileSetAsideNamesItsDriver) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    writeMarchAprilDriver(source);
    // The position in `kinds` is also used below: it is part of the file names, picks the file
    // built for the second folder and picks the expected line of the listing. A new kind needs its
    // entry in all of these places, in the same order.
    struct Kind {
        const char* label;
        testing::SyntheticDriver driver;
        std::vector<testing::Bytes> files;
        // The wording of the reply; the sources listing words the same cause differently, see
        // `lines`.
        std::string reason;
    };
    // Each kind gets a surname and card of its own, so an entry in the reply can belong to one
    // kind only.
    const testing::SyntheticDriver cut = syntheticDriverOf("Schnitt", "DF00000000000111", 2);
    const testing::SyntheticDriver padded = syntheticDriverOf("Polster", "DF00000000000222", 2);
    const testing::SyntheticDriver twice = syntheticDriverOf("Doppel", "DF00000000000333", 3);
    const testing::SyntheticDriver broken = syntheticDriverOf("Kaputt", "DF00000000000444", 2);
    const std::vector<Kind> kinds = {
        {"two copies of a download cut inside a record", cut,
         {cutShort(testing::syntheticDriverCard(cut)), cutShort(testing::syntheticDriverCard(cut))},
         "abgeschnittener Kartendownload"},
        {"a download padded with zero bytes", padded,
         {testing::concat({testing::syntheticDriverCard(padded), testing::Bytes(512, 0)})},
         "Download mit Bytes ohne Datensatz dahinter"},
        {"two downloads of one card in one file", twice,
         {testing::concat({testing::syntheticDriverCard(syntheticDriverOf("Doppel", "DF00000000000333", 2)),
                           testing::syntheticDriverCard(twice)})},
         "mehr als ein Download in einer Datei"},
        {"a damaged download", broken, {damagedCard(broken)}, sentence::kCardDataDamaged},
    };
    // A second source folder: the same kinds of files, but all from the driver whose usable
    // download lies there too.
    const fs::path beside = temp.path() / "daneben";
    writeMarchAprilDriver(beside);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (std::size_t i = 0; i < kinds[k].files.size(); ++i) {
            const std::string name = "k" + std::to_string(k) + "-" + std::to_string(i) + ".ddd";
            testing::writeFileBytes(source / name, kinds[k].files[i]);
            // Beside the usable download, each names the driver of that download.
            testing::SyntheticDriver same = syntheticDriverOf("Muster", "DF00000123456789", 2);
            // The last branch takes any kind from 3 on, so a fifth kind would silently be tested
            // as a damaged download here.
            testing::Bytes aside = k == 0   ? cutShort(testing::syntheticDriverCard(same))
                                   : k == 1 ? testing::concat({testing::syntheticDriverCard(same), testing::Bytes(512, 0)})
                                   : k == 2 ? testing::concat({testing::syntheticDriverCard(same), testing::syntheticDriverCard(syntheticDriverOf("Muster", "DF00000123456789", 3))})
                                            : damagedCard(same);
            // One file of each kind is enough beside the usable download, even for the first kind,
            // which has two copies in the other folder.
            if (i == 0) testing::writeFileBytes(beside / name, aside);
        }
    }
    FakeWindow window;
    renderNextBatch(preparedBatch(source, temp.path() / "ziel", window, BatchSettings{}));
    window.drain();
    ASSERT_EQ(window.answers.size(), 1u);
    const std::string& reply = window.answers[0];
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        SCOPED_TRACE(kinds[k].label);
        for (std::size_t i = 0; i < kinds[k].files.size(); ++i) {
            const std::string path = (source / ("k" + std::to_string(k) + "-" + std::to_string(i) + ".ddd")).string();
            // Builds the whole entry, so name, card, path and reason must stand together and not
            // merely occur somewhere in the reply.
            const std::string entry = "{\"driver\":\"Anna " + kinds[k].driver.surname + " " +
                                      kinds[k].driver.cardNumber + "\",\"path\":\"" + path + "\",\"reason\":\"" +
                                      kinds[k].reason + "\"}";
            EXPECT_NE(reply.find(entry), std::string::npos) << reply;
        }
    }
    EXPECT_NE(reply.find("\"skipped\":[],\"skippedMore\":0,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"unusableMore\":0,"), std::string::npos) << reply;
    // Only the driver with the usable download counts as exported; the four others are just named.
    EXPECT_NE(reply.find("\"drivers\":1,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"filesUnreadable\":0,"), std::string::npos) << "the files were read: " << reply;

    BatchSettings withListing;
    withListing.includeManifest = true;
    FakeWindow listed;
    renderNextBatch(preparedBatch(beside, temp.path() / "ziel2", listed, withListing));
    listed.drain();
    ASSERT_EQ(listed.answers.size(), 1u);
    // Here the driver has a usable download, so the files set aside are no loss of a driver and go
    // into his listing instead of the reply.
    EXPECT_NE(listed.answers[0].find("\"unusable\":[],"), std::string::npos) << listed.answers[0];
    std::string listing;
    // Looks at the March listing only; with a single driver there is just one.
    for (const std::string& file : filesBelow(temp.path() / "ziel2")) {
        if (file.find("03_Quellen.txt") != std::string::npos) listing = readAll(temp.path() / "ziel2" / file);
    }
    // Without this a missing listing would show up as four unclear failures below.
    ASSERT_FALSE(listing.empty());
    // In the order of `kinds`. Each line starts with the colon that follows the file name in the
    // listing.
    const char* lines[] = {": abgeschnitten, nicht ausgewertet",
                           ": auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet",
                           ": enthält mehr als einen Download, nicht ausgewertet", ": beschädigt, nicht ausgewertet"};
    for (std::size_t k = 0; k < kinds.size(); ++k)
        EXPECT_NE(listing.find("k" + std::to_string(k) + "-0.ddd" + lines[k]), std::string::npos) << kinds[k].label << "\n" << listing;
}

// Drivers whose only files are set aside (two copies of a download cut inside a record, a
// download padded with zero bytes, a file of two downloads of one card, and the second and third
// card of a file of three cards' downloads whose first card has a download of its own): each gets
// his folder, holding the sources listing alone, which names him as his files' records do and each
// file with its reason; so in the window's export and in the run outside the window.
TEST(ExportAll, ADriverWhoseFilesAreAllSetAsideGetsHisFolderWithTheSourcesListing) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    writeMarchAprilDriver(source);
    const testing::Bytes cut = cutShort(testing::syntheticDriverCard(syntheticDriverOf("Schnitt", "DF00000000000111", 2)));
    // The same bytes under two names: both copies must be listed, not one for the other.
    testing::writeFileBytes(source / "schnitt-1.ddd", cut);
    testing::writeFileBytes(source / "schnitt-2.ddd", cut);
    testing::writeFileBytes(source / "polster.ddd",
                            testing::concat({testing::syntheticDriverCard(syntheticDriverOf("Polster", "DF00000000000222", 2)),
                                             testing::Bytes(512, 0)}));
    testing::writeFileBytes(source / "doppel.ddd",
                            testing::concat({testing::syntheticDriverCard(syntheticDriverOf("Doppel", "DF00000000000333", 2)),
                                             testing::syntheticDriverCard(syntheticDriverOf("Doppel", "DF00000000000333", 3))}));
    const testing::Bytes erster = testing::syntheticDriverCard(syntheticDriverOf("Erster", "DF00000000000444", 2));
    testing::writeFileBytes(source / "erster.ddd", erster);
    // The first card also has its own file, erster.ddd, so that driver gets a normal report. The
    // two others are known only from this file and are thus set aside.
    testing::writeFileBytes(source / "alle.ddd",
                            testing::concat({erster, testing::syntheticDriverCard(syntheticDriverOf("Zweiter", "DF00000000000555", 2)),
                                             testing::syntheticDriverCard(syntheticDriverOf("Dritter", "DF00000000000666", 2))}));
    struct Expected {
        const char* surname;
        const char* card;
        std::vector<std::string> lines;
    };
    // The driver of the first card is missing on purpose: he has a usable download and so more
    // than a listing in his folder.
    const std::vector<Expected> drivers = {
        {"Schnitt", "DF00000000000111",
         {"schnitt-1.ddd: abgeschnitten, nicht ausgewertet", "schnitt-2.ddd: abgeschnitten, nicht ausgewertet"}},
        {"Polster", "DF00000000000222",
         {"polster.ddd: auf den Download folgen Bytes, die zu keinem Datensatz gehören; nicht ausgewertet"}},
        {"Doppel", "DF00000000000333", {"doppel.ddd: enthält mehr als einen Download, nicht ausgewertet"}},
        {"Zweiter", "DF00000000000555", {"alle.ddd: enthält mehr als einen Download, nicht ausgewertet"}},
        {"Dritter", "DF00000000000666", {"alle.ddd: enthält mehr als einen Download, nicht ausgewertet"}},
    };
    // What the run wrote of each of them, read back.
    const auto expectFolders = [&](const fs::path& target) {
        // Every file of the run at once; each driver then picks out those whose path starts with
        // his folder name.
        const std::set<std::string> written = filesBelow(target);
        for (const Expected& driver : drivers) {
            SCOPED_TRACE(driver.surname);
            std::vector<std::string> own;
            for (const std::string& file : written)
                if (file.find(std::string("Anna ") + driver.surname + " " + driver.card) == 0) own.push_back(file);
            // Exactly one file: none would mean the driver was lost without a word, more would
            // mean tables or a PDF made from data that was set aside.
            ASSERT_EQ(own.size(), 1u) << ::testing::PrintToString(written);
            // Without a month in front, unlike 03_Quellen.txt, as there is no evaluated month it
            // could belong to.
            EXPECT_EQ(fs::path(own[0]).filename(), "Quellen.txt");
            // Two steps up from "driver/Quellen.txt" is the empty path, so the file lies directly
            // in the driver's folder and not in a year below it.
            EXPECT_EQ(fs::path(own[0]).parent_path().parent_path(), fs::path());
            const std::string listing = readAll(target / own[0]);
            // The line break ends the name, so a longer name or one with something added does not
            // pass.
            EXPECT_NE(listing.find(std::string("Anna ") + driver.surname + "\n"), std::string::npos) << listing;
            EXPECT_NE(listing.find(driver.card), std::string::npos) << listing;
            for (const std::string& line : driver.lines) EXPECT_NE(listing.find(line), std::string::npos) << listing;
            // Nothing of another driver: the first card of the file of three is named nowhere here.
            EXPECT_EQ(listing.find("Erster"), std::string::npos) << listing;
            // The usual hint on switching the listing off would be wrong here, so its wording must
            // not appear.
            EXPECT_EQ(listing.find("Abschalten"), std::string::npos) << "it is written whatever the setting";
        }
    };
    FakeWindow window;
    renderNextBatch(preparedBatch(source, temp.path() / "ziel", window, BatchSettings{}));
    window.drain();
    ASSERT_EQ(window.answers.size(), 1u);
    // Two reports: the March and April driver and the first card of the file of three. The five in
    // `drivers` are not counted.
    EXPECT_NE(window.answers[0].find("\"drivers\":2,"), std::string::npos) << window.answers[0];
    EXPECT_NE(window.answers[0].find("\"csvFail\":0,"), std::string::npos) << window.answers[0];
    expectFolders(temp.path() / "ziel");

    report::DriverReportRunOptions options;
    // The run outside the window gets a print callback that reports success and writes nothing, so
    // only the text files land in the target.
    const report::DriverReportRun run = report::runDriverReportPlanWith(
        source.string(), (temp.path() / "ziel2").string(), options, {}, [](const std::string&, const std::string&) { return true; });
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.writeFailures, 0u);
    expectFolders(temp.path() / "ziel2");
}

// A file of three cards' downloads beside each driver's own download: the export names it in each
// driver's sources and nowhere as unusable, and each driver's report is that of his own download.
TEST(ExportAll, AFileOfThreeCardsIsNamedUnderEachDriver) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "quelle";
    std::vector<testing::Bytes> own;
    for (const char* card : {"DF00000000000111", "DF00000000000222", "DF00000000000333"}) {
        testing::SyntheticDriver d;
        // Skips 13 of the card number's 16 characters: DF00000000000111 gives the surname 111, and
        // also the file name 111.ddd.
        d.surname = card + 13;
        d.cardNumber = card;
        d.start = testing::utc(2024, 3, 18);
        // Two weeks from 18 March end on 31 March, so each driver has a March listing and no other
        // month.
        d.weeks = 2;
        own.push_back(testing::syntheticDriverCard(d));
        testing::writeFileBytes(source / (std::string(card + 13) + ".ddd"), own.back());
    }
    // The second driver's download comes first, so the file's order differs from the order of the
    // drivers' own files.
    testing::writeFileBytes(source / "Alle.ddd", testing::concat({own[1], own[0], own[2]}));
    BatchSettings settings;
    settings.includeManifest = true;
    FakeWindow window;
    renderNextBatch(preparedBatch(source, temp.path() / "ziel", window, settings));
    window.drain();
    ASSERT_EQ(window.answers.size(), 1u);
    const std::string& reply = window.answers[0];
    EXPECT_NE(reply.find("\"drivers\":3,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"unusable\":[],"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"skipped\":[],"), std::string::npos) << reply;
    std::size_t naming = 0;
    for (const std::string& file : filesBelow(temp.path() / "ziel")) {
        if (file.find("03_Quellen.txt") == std::string::npos) continue;
        const std::string listing = readAll(temp.path() / "ziel" / file);
        EXPECT_NE(listing.find("Alle.ddd: enthält mehr als einen Download, nicht ausgewertet"), std::string::npos)
            << file << "\n" << listing;
        ++naming;
    }
    // One listing for each driver. The count also guards the loop, which would pass without checks
    // if no listing had been written.
    EXPECT_EQ(naming, 3u);
}

// Three faults, each with its own target: nothing can be written at all, a single PDF fails, and
// the window closes in mid-run.
TEST(ExportAll, FaultsAreCountedAndAnswered) {
    testing::TempDir source;
    writeDriverWithViolations(source.path());
    // Shared by the three blocks: the first two run with letters off, and the third switches them
    // on.
    BatchSettings settings;

    {  // A target that is a regular file: the run stops before its first file and says why.
        testing::TempDir temp;
        // A regular file where the target folder should be, so no folder can be made and no mark
        // can be set.
        const fs::path target = temp.write("datei", "x");
        FakeWindow window;
        renderNextBatch(preparedBatch(source.path(), target, window, settings));
        ASSERT_EQ(window.answers.size(), 1u);
        const std::string& reply = window.answers[0];
        // All counts are zero, though the source does hold a driver: they tell what was exported,
        // not what was planned.
        EXPECT_EQ(reply.rfind("{\"ok\":false,\"drivers\":0,\"months\":0,\"pdf\":0,\"pdfFail\":0,", 0), 0u)
            << reply;
        EXPECT_NE(reply.find("\"error\":\"Ordner nicht beschreibbar: " + target.string() + "\"}"),
                  std::string::npos)
            << reply;
        EXPECT_TRUE(window.printed.empty());
    }
    {  // One PDF fails, the next is made; the run names the one not written and is not finished.
        testing::TempDir target;
        FakeWindow window;
        // The first print, March's report. The failure concerns that file alone, so April is still
        // printed.
        window.failing = {0};
        renderNextBatch(preparedBatch(source.path(), target.path(), window, settings));
        ASSERT_EQ(window.answers.size(), 1u);
        const std::string& reply = window.answers[0];
        EXPECT_EQ(reply.rfind("{\"ok\":false,\"drivers\":1,\"months\":2,\"pdf\":1,"
                              "\"pdfFail\":1,",
                              0),
                  0u)
            << reply;
        EXPECT_NE(reply.find("\"notWritten\":[\""), std::string::npos) << reply;
        // The window records the path asked for even when the print fails, so it can be compared
        // with the name in the reply.
        EXPECT_NE(reply.find(window.printed.at(0)), std::string::npos) << reply;
        // The run went through to its answer, but a file is missing, so the target keeps its mark.
        EXPECT_TRUE(fs::exists(target.path() / report::kUnfinishedMarkName));
    }
    {  // The window closes after the first letter: no answer, that letter is in the ledger.
        testing::TempDir target;
        FakeWindow window;
        window.later = true;
        settings.letters = true;
        // Closes the window once the first letter is written but before its completion is
        // reported.
        window.afterPrint = [&window](const std::string& path) {
            if (path.find("_Belehrung.pdf") != std::string::npos) window.gone = true;
        };
        auto state = preparedBatch(source.path(), target.path(), window, settings, plainLetters());
        std::size_t firstLetter = 0;
        while (!state->items.at(firstLetter).isLetter) ++firstLetter;
        // Taken before the move. `model` below refers into the state as well and must not be used
        // after renderNextBatch.
        const std::size_t items = state->items.size();
        const report::ReportModel& model = state->reports[0].model;
        std::set<std::string> keys;
        for (const auto& v : state->items[firstLetter].violations)
            keys.insert(report::violationKey(model.card, v));
        renderNextBatch(std::move(state));
        // Reports the letter as printed to a batch whose window is gone. It must still enter it in
        // the ledger, or a letter on disk would have no record.
        window.drain();
        EXPECT_TRUE(window.answers.empty());
        // Items 0 to firstLetter were printed, which makes firstLetter + 1 prints; after the
        // letter nothing more is started.
        EXPECT_EQ(window.printed.size(), firstLetter + 1);
        EXPECT_LT(window.printed.size(), items);
        const LedgerRead ledger = readLedgerAt((target.path() / "Belehrungen.csv").string());
        ASSERT_EQ(ledger.state, LedgerState::read);
        // Only the violations of the first letter; those of the later letters stay open for the
        // next run.
        EXPECT_EQ(ledger.table.rows.size(), keys.size());
    }
}

// Stores settings, runs the worker and reads from the ledger which languages and texts the letters
// got. This covers the way from the settings file to the letter, which the tests with plainLetters
// leave out.
TEST(ExportAll, WorkerWritesTheLettersOfTheSettings) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    writeDriverWithViolations(source);
    // The remembered language is kept by card, so the card is needed first; a plan of the same
    // folder supplies it as the program sees it.
    const std::string card =
        report::planDriverReports(source.string(), "", "", report::RuleSet::eu, {}).reports.at(0).model.card;
    struct Case {
        const char* company;     // the company's letter language
        const char* remembered;  // the language chosen for this card before
        bool ownGermanIntro;
        const char* languages;  // as the ledger records them
        // Whether the reply counts the letters as standard text.
        bool standardText;
    };
    // The company's language comes first and the driver's after it, and two equal ones count once:
    // fr and fr give "fr". The count of standard texts is expected only in the second row, where
    // an own German text meets a second language without one; with no own text at all it stays 0.
    const Case cases[] = {
        {"de", "pl", false, "de+pl", false},
        {"de", "pl", true, "de+pl", true},
        {"fr", "fr", false, "fr", false},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.belFleet = true;
        settings.belLang = c.company;
        settings.letterLangs.push_back(LetterLanguage{card, c.remembered, "Anna"});
        if (c.ownGermanIntro) settings.belTexts["de"] = LetterTexts{"Unsere eigene Einleitung", "", ""};
        // Has to happen before the worker starts, since the worker is not handed the settings but
        // loads the stored ones.
        saveSettings(settings);
        // The first two rows have the same languages; the suffix keeps their targets apart. In a
        // shared folder the second run would find its violations already in the ledger and write
        // no letter.
        const fs::path target = temp.path() / ("ziel-" + std::string(c.languages) + (c.standardText ? "-own" : ""));
        fs::create_directories(target);
        FakeWindow window;
        std::deque<std::function<void()>> uiThread;
        runExportWorker([&uiThread](std::function<void()> task) { uiThread.push_back(task); }, window.outlet(),
                        source.string(), target.string(), std::make_shared<int>(0), {});
        while (!uiThread.empty()) {
            auto task = std::move(uiThread.front());
            uiThread.pop_front();
            task();
        }
        ASSERT_EQ(window.answers.size(), 1u) << c.languages;
        const LedgerRead ledger = readLedgerAt((target / "Belehrungen.csv").string());
        ASSERT_EQ(ledger.state, LedgerState::read) << c.languages;
        ASSERT_FALSE(ledger.table.rows.empty());
        // There is a row for each violation, so several rows name the same letter; the set counts
        // letters.
        std::set<std::string> letters;
        for (const auto& row : ledger.table.rows) {
            EXPECT_EQ(row.at(12), c.languages);
            letters.insert(row.at(11));
        }
        // Either all letters count as standard text or none, because one driver with one set of
        // texts is exported.
        const std::string counts = "\"belehrungen\":" + std::to_string(letters.size()) +
                                   ",\"belStandard\":" + std::to_string(c.standardText ? letters.size() : 0);
        EXPECT_NE(window.answers[0].find(counts), std::string::npos) << window.answers[0];
        for (const std::string& letter : letters)
            EXPECT_EQ(readAll(target / letter).rfind("%PDF-1.4\n", 0), 0u) << letter;  // the fake window's print
    }
}

// Uses the program's own letter maker instead of plainLetters and reads the pages straight from
// the prepared items, so nothing needs to be printed.
TEST(ExportAll, LetterPagesCarryTheLetter) {
    testing::TempDir source;
    writeDriverWithViolations(source.path());
    testing::TempDir target;
    AppSettings settings;
    settings.belLang = "de";
    settings.belCompany = "Spedition Muster GmbH";
    settings.belTexts["de"] = LetterTexts{"Unsere eigene Einleitung", "", ""};
    BatchSettings batch;
    batch.letters = true;
    FakeWindow window;
    auto state = preparedBatch(source.path(), target.path(), window, batch,
                               instructionLetterPages(settings, kBatchTime));
    std::size_t letters = 0;
    for (const BatchItem& item : state->items) {
        if (!item.isLetter) continue;
        ++letters;
        EXPECT_EQ(item.html.rfind("<!doctype html>", 0), 0u) << item.html.substr(0, 40);
        EXPECT_NE(item.html.find("Spedition Muster GmbH"), std::string::npos);
        EXPECT_NE(item.html.find("Unsere eigene Einleitung"), std::string::npos);
        // The violations travel with the item, because the ledger rows are made from them once the
        // letter is printed.
        EXPECT_FALSE(item.violations.empty());
        EXPECT_EQ(item.letterLanguages.front(), "de");
    }
    // Keeps the test from passing when no letter was planned and the loop checked nothing.
    EXPECT_GT(letters, 0u);
}

// The hand-over holds at most kDriversAhead drivers: a worker with that many ready waits (here
// the closing flag it asks meanwhile ends the wait), and goes on once the render loop takes one.
// A render loop that finds no driver ready parks its batch until the next hand-over.
TEST(ExportAllFeed, HoldsAFewDriversAndParksTheBatch) {
    // Shared, because the batch holds the feed as well. The test's own reference keeps it alive
    // after the batch is gone, so that stopped() can still be asked.
    auto feedHolder = std::make_shared<DriverFeed>();
    DriverFeed& feed = *feedHolder;
    auto state = std::make_unique<BatchRenderState>();
    state->feed = feedHolder;
    // The smallest driver the loop accepts: one month and one empty item, with the ordinal to
    // recognise it by.
    const auto driver = [](std::uint64_t ordinal) {
        PreparedDriver d;
        d.ordinal = ordinal;
        d.months = 1;
        d.items.emplace_back();
        return d;
    };
    // Nothing is ready, so the feed takes the batch over and `state` is null afterwards. Until a
    // hand-over returns it, the caller has no batch to go on with.
    EXPECT_EQ(feed.take(state), DriverFeed::Next::parked);
    EXPECT_EQ(state, nullptr);
    std::unique_ptr<BatchRenderState> parked;
    // The batch comes back through the last argument, and whoever put the driver must send it on
    // to the render loop.
    ASSERT_TRUE(feed.put(driver(0), {}, parked));
    ASSERT_NE(parked, nullptr) << "the parked batch comes back with the driver it waited for";
    state = std::move(parked);
    ASSERT_EQ(feed.take(state), DriverFeed::Next::driver);
    // Driver 0 has already been taken, so these fill the hand-over exactly to its limit without a
    // wait.
    for (std::uint64_t i = 1; i <= DriverFeed::kDriversAhead; ++i) ASSERT_TRUE(feed.put(driver(i), {}, parked));
    bool askedWhileFull = false;
    // The hand-over is full, so put asks the closing flag while it waits. The lambda notes that it
    // was asked and says yes, which ends the wait; driver 9 is refused and must not turn up later.
    EXPECT_FALSE(feed.put(driver(9), [&askedWhileFull] { return askedWhileFull = true; }, parked));
    EXPECT_TRUE(askedWhileFull);
    EXPECT_EQ(feed.take(state), DriverFeed::Next::driver);
    // Taking one driver made room for one, so this goes through at once though nobody is closing.
    EXPECT_TRUE(feed.put(driver(3), [] { return false; }, parked));
    EXPECT_EQ(parked, nullptr);
    // Null, because no batch is parked. The error waits in the feed and reaches the state when the
    // last driver has been taken.
    EXPECT_EQ(feed.end("kaputt"), nullptr);
    while (feed.take(state) == DriverFeed::Next::driver) {
    }
    // Drivers 0, 1, 2 and 3: with kDriversAhead at 2 the loop put two, and one each came before
    // and after it. The refused driver 9 is not among them.
    EXPECT_EQ(state->driversReported, 4u);
    EXPECT_EQ(state->reports.size(), 4u);
    EXPECT_EQ(state->items.back().driverOrdinal, 3u);
    // The driver was put without a report index. take() sets it to the place of his report in the
    // state, here the last of four.
    EXPECT_EQ(state->items.back().reportIndex, 3u);
    EXPECT_EQ(state->error, "kaputt");
    // A batch that ends stops its worker.
    state.reset();
    EXPECT_TRUE(feed.stopped());
}

// The worker makes a driver when its turn comes: while the render loop prints a driver's PDFs,
// the drivers made so far are that one, those ready and the one the worker holds.
TEST(ExportAll, WorkerStaysAFewDriversAheadOfThePrinting) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    // More than the hand-over, the driver being printed and the one in the worker's hands
    // together, so a worker that did not wait would be noticed.
    constexpr int kDrivers = 7;
    testing::writeDriverFolder(source, kDrivers, 1);
    const fs::path target = temp.path() / "ziel";
    fs::create_directories(target);

    testing::TaskLoop uiThread;
    FakeWindow window;
    std::vector<std::pair<std::size_t, std::size_t>> madeWhilePrinting;  // drivers printed, folders made
    std::set<std::string> printedDrivers;
    window.afterPrint = [&](const std::string& path) {
        // The first part of the path below the target is the driver's folder.
        printedDrivers.insert(fs::path(path).lexically_relative(target).begin()->string());
        // Each driver made has his folder, so the folders show how far the worker is. The mark of
        // the unfinished run is a file and is not counted.
        std::size_t folders = 0;
        for (const auto& entry : fs::directory_iterator(target)) folders += entry.is_directory() ? 1 : 0;
        madeWhilePrinting.emplace_back(printedDrivers.size(), folders);
    };
    // A real thread this time: the worker has to wait for the printing, which goes on in the
    // test's own thread.
    std::thread worker([&] {
        runExportWorker(uiThread.poster(), window.outlet(), source.string(), target.string(),
                        std::make_shared<int>(0), {});
    });
    // Not an ASSERT, because that would leave the function before join(), and destroying a thread
    // that can still be joined ends the whole program.
    EXPECT_TRUE(uiThread.pumpUntil([&] { return !window.answers.empty(); }, testing::kPageWaitMs));
    worker.join();
    // One month for each driver, so one print each. A missing print would also weaken the
    // comparison below.
    ASSERT_EQ(madeWhilePrinting.size(), static_cast<std::size_t>(kDrivers));
    // At the first print, with two drivers ahead, at most 1 + 2 + 1 = 4 folders may exist. It is
    // an upper bound only, since a slow worker may be behind.
    for (const auto& [printed, folders] : madeWhilePrinting)
        EXPECT_LE(folders, printed + DriverFeed::kDriversAhead + 1) << printed;
    EXPECT_EQ(window.answers[0].rfind("{\"ok\":true,\"drivers\":7,\"months\":7,\"pdf\":7,", 0), 0u)
        << window.answers[0];
    EXPECT_FALSE(report::hasUnfinishedMark(target.string()));
}

// A worker waiting for the printing ends when the program closes; the target keeps the mark.
TEST(ExportAll, WorkerWaitingForThePrintingEndsWhenTheProgramCloses) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    // Six drivers are more than the printed one, those ready and the one in hand, so the worker
    // cannot finish and must be waiting at the end.
    testing::writeDriverFolder(source, 6, 1);
    const fs::path target = temp.path() / "ziel";
    fs::create_directories(target);
    // Atomic, as the worker's thread asks it while this thread sets it.
    std::atomic<bool> closing{false};
    FakeWindow window;
    window.later = true;  // no print completes: the worker fills the hand-over and waits
    BatchOutlet outlet = window.outlet();
    outlet.closing = [&closing] { return closing.load(); };
    std::mutex mutex;
    std::deque<std::function<void()>> uiThread;
    std::thread worker([&] {
        runExportWorker(
            [&](std::function<void()> task) {
                const std::lock_guard lock(mutex);
                uiThread.push_back(std::move(task));
            },
            outlet, source.string(), target.string(), std::make_shared<int>(0), {});
    });
    // The render loop's first turn: it waits for the first driver or prints it.
    for (bool printing = false; !printing;) {
        // Taken out under the lock but run outside it: a task may post another one, and locking
        // the same mutex again in this thread would hang.
        std::function<void()> task;
        {
            const std::lock_guard lock(mutex);
            if (!uiThread.empty()) {
                task = std::move(uiThread.front());
                uiThread.pop_front();
            }
        }
        if (task) task();
        // The first print is enough. Its completion stays queued, so no further driver is taken
        // from the hand-over.
        printing = !window.printed.empty();
        if (!task && !printing) std::this_thread::yield();
    }
    // Set before join(), since it is the only thing that ends the worker's wait.
    closing = true;
    window.gone = true;
    worker.join();  // a worker that kept waiting would hang here
    // Lets the open print report back to a closed window; the batch then ends without an answer
    // and leaves the mark.
    window.drain();
    EXPECT_TRUE(window.answers.empty());
    EXPECT_TRUE(report::hasUnfinishedMark(target.string()));
}

// Runs over a folder of real downloads if the environment names one, and is skipped otherwise.
// What the folder holds is unknown, so the expected counts come from the prepared batch.
TEST(ExportAll, CorpusBatchCountsEveryDriverMonth) {
    const char* corpus = std::getenv("DDD_TEST_CORPUS");
    if (corpus == nullptr || *corpus == '\0') GTEST_SKIP() << "DDD_TEST_CORPUS is not set";
    testing::TempDir target;
    FakeWindow window;
    auto state = preparedBatch(corpus, target.path(), window, BatchSettings{});
    ASSERT_TRUE(state->plan.ok) << state->plan.error;
    std::size_t months = 0;
    for (const auto& report : state->reports) months += report.monthKeys.size();
    // One PDF for each driver and month, none failed.
    const std::string counts = "\"drivers\":" + std::to_string(state->reports.size()) +
                               ",\"months\":" + std::to_string(months) +
                               ",\"pdf\":" + std::to_string(months) + ",\"pdfFail\":0,";
    EXPECT_GT(months, 0u);
    renderNextBatch(std::move(state));
    ASSERT_EQ(window.answers.size(), 1u);
    EXPECT_NE(window.answers[0].find(counts), std::string::npos);
    // Stops at "skipped", because such a folder may well hold files that cannot be used; their
    // list is not checked.
    EXPECT_NE(window.answers[0].find("\"csvFail\":0,\"belFail\":0,\"skipped\":"), std::string::npos);
    EXPECT_NE(window.answers[0].find(",\"error\":\"\"}"), std::string::npos);
}

// The whole way from a page's call to its answer, with a real engine, binding and worker thread;
// only the dialogs, the printer and the thread start are replaced.
TEST(ExportAll, PageCallThroughTheEngine) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path folder = temp.path() / "fahrer";
    testing::writeDriverFolder(folder, 2, 1);
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    testing::FakeTools tools;
    // Both dialogs answer the same folder: the tree grows beside the downloads it was read from.
    tools.answer("zenity", folder.string() + "\n");
    ShellState shell;
    LinuxShellHost host;
    // Succeeds only if replace is set, so a monthly report printed without it would show as a
    // failed PDF.
    host.setPdfPrinter([](const std::string&, const std::string& path, bool replace,
                          std::function<void(bool, const std::string&)> done) {
        const bool ok = replace && report::writeTextFile(path, "%PDF-1.4\n");
        done(ok, ok ? path : std::string());
    });
    bool failStart = false;
    // The starter reads failStart at each call, so the same binding can first run a worker and
    // later fail to start one. The exception is the one std::thread throws when the system has no
    // thread left.
    bindDashboardRows({&h.engine(), &shell, &host, [&failStart](std::function<void()> body) {
        if (failStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    }}, {"tachoExportAll"});
    // The page needs its progress function before the export starts, because the script sent to it
    // does nothing if the function is missing.
    ASSERT_TRUE(h.loadPage("<!doctype html><p>export</p><script>window.calls=[];"
                           "window.__exportAllProgress=(i,n)=>calls.push(i+'/'+n);</script>"));
    const auto reply = h.evalAwait("tachoExportAll().then(JSON.stringify)");
    ASSERT_TRUE(reply);
    // The page returns a string that already is JSON, and the engine encodes it once more, hence
    // the escaped quotes inside the result.
    EXPECT_NE(reply->find("\\\"ok\\\":true,\\\"drivers\\\":2,\\\"months\\\":2,\\\"pdf\\\":2,"),
              std::string::npos)
        << *reply;
    // The progress counts drivers already done, so it starts at 0 and does not reach 2/2; the
    // answer itself tells of the end.
    EXPECT_EQ(h.evalAwait("calls.join(' ')"), "\"0/2 1/2\"");
    // One dialog for the source and one for the target.
    EXPECT_EQ(tools.calls("zenity").size(), 2u);

    // A worker still planning: busy before any dialog.
    shell.exportAllBusy = true;
    EXPECT_EQ(h.evalAwait("tachoExportAll().then(JSON.stringify)"),
              "\"{\\\"ok\\\":false,\\\"busy\\\":true}\"");
    // Still two calls: the busy answer comes before the user is asked for anything.
    EXPECT_EQ(tools.calls("zenity").size(), 2u);
    shell.exportAllBusy = false;

    failStart = true;
    EXPECT_EQ(h.evalAwait("tachoExportAll().then(JSON.stringify)"),
              "\"{\\\"ok\\\":false,\\\"error\\\":\\\"Der Export konnte nicht gestartet "
              "werden.\\\"}\"");
    // A failed start has to release the busy flag, or each later export would be refused until the
    // program is restarted.
    EXPECT_FALSE(shell.exportAllBusy.load());

    // Exit code 1 without output is how zenity reports a cancelled dialog. The page gets null and
    // no error, as the user chose it.
    tools.answer("zenity", "", 1);
    EXPECT_EQ(h.evalAwait("tachoExportAll().then(JSON.stringify)"), "\"null\"");
    // Has to come before the shell, the host and the harness go out of scope, as the bindings and
    // any worker still refer to them.
    shutDownDashboard(shell, {});
}

}  // namespace
}  // namespace ddd::app
