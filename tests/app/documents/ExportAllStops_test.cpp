// The export of all drivers stopped, starved or cut off from its folder: a full disk, a target
// moved away while it runs, and the program ended at each step of its letters. Each run ends with
// its failure named and its folder freed, and no letter ever lies under its name without its
// ledger rows.
#include "ddd/app/documents/ExportAll.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/documents/LetterPlacing.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/LoopWaker.h"
#include "ddd/platform/ReadHook.h"
#include "ddd/report/export/BatchFiles.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/Desktop.h"
#include "tests/support/DriverFolders.h"
#include "tests/support/FolderSwap.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TaskLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Five weeks of one driver with violations in March and April 2024: two reports, two letters.
void writeLetterDriver(const fs::path& folder) {
    const testing::DriverDownloads d = testing::fiveWeeksOfOneDriver();
    testing::writeFileBytes(folder / "a.ddd", d.bytes[0]);
    testing::writeFileBytes(folder / "b.ddd", d.bytes[1]);
}

LetterPageMaker quickLetters() {
    return [](const report::PlannedReport&, const report::ReportModel&, const std::vector<report::Violation>&,
              const std::string& month) {
        BatchItem letter;
        letter.html = "<!doctype html><p>Belehrung " + month + "</p>";
        letter.letterLanguages = {"de"};
        return std::optional<BatchItem>(letter);
    };
}

// A printer that writes a small "PDF" whole (temporary name, then its name, as the real one) only
// into a folder that is there, and answers later, from the window's loop.
void printSmallPdf(testing::TaskLoop& loop, const std::string& path, PrintDone done) {
    const fs::path target(path);
    bool ok = fs::is_directory(target.parent_path());
    if (ok) {
        // As the browser: the folder is not made, a missing one fails the print.
        const fs::path temp = target.parent_path() / (".druck-" + target.filename().string());
        std::ofstream out(temp, std::ios::binary);
        ok = static_cast<bool>(out << "%PDF-1.4\n");
        out.close();
        std::error_code ec;
        if (ok) fs::rename(temp, target, ec);
        ok = ok && !ec;
    }
    loop.post([done = std::move(done), ok, path] { done(ok, ok ? path : std::string()); });
}

// Runs the export worker of `source` into `target` on a thread of its own while this thread is
// the window's loop; the reply, or empty when the batch ended without one.
std::string exportInto(testing::TaskLoop& loop, BatchOutlet outlet, const fs::path& source, const fs::path& target,
                       const LetterPageMaker& letters, int limitMs = 90000) {
    std::string reply;
    auto over = std::make_shared<std::atomic<bool>>(false);
    outlet.windowGone = [] { return false; };
    outlet.evaluate = [](const std::string&) {};
    outlet.answer = [&reply](const std::string& r) { reply = r; };
    std::shared_ptr<void> runHold(nullptr, [over](void*) { over->store(true); });
    std::thread worker([&, runHold]() mutable {
        runExportWorker(loop.poster(), outlet, source.string(), target.string(), std::make_shared<int>(0), letters,
                        std::move(runHold));
    });
    runHold.reset();
    loop.pumpUntil([&] { return over->load() && !reply.empty(); }, limitMs);
    worker.join();
    loop.pumpUntil([] { return false; }, 10);
    return reply;
}

std::string jsonField(const std::string& reply, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = reply.find(key);
    if (at == std::string::npos) return {};
    return reply.substr(at + key.size(), reply.find('"', at + key.size()) - at - key.size());
}

// A full disk: the first PDF that does not fit ends the run with the disk named, the folder is
// free at once for another run, and the mark says the run did not finish; with and without
// letters, through the window's own printer.
TEST(ExportAllStops, AFullDiskEndsTheRunNamingItAndFreesTheFolder) {
    if (!testing::haveTools({"chromium-headless-shell"})) GTEST_SKIP() << "no chromium-headless-shell";
    for (const bool letters : {false, true}) {
        SCOPED_TRACE(letters ? "with letters" : "reports only");
        testing::TempDir temp;
        testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
        AppSettings settings;
        settings.belFleet = letters;
        saveSettings(settings);
        writeLetterDriver(temp.path() / "fahrer");
        const fs::path disk = temp.path() / "voll";
        testing::SmallDisk small(disk, "16k");
        if (!small.mounted()) {
            const char* ci = std::getenv("CI");
            if (ci != nullptr && std::string(ci) == "true") FAIL() << "cannot mount a tmpfs here";
            GTEST_SKIP() << "cannot mount a tmpfs here";
        }
        const fs::path target = disk / "export";
        testing::TaskLoop loop;
        PdfRenderer printer(loop.poster());
        BatchOutlet outlet;
        outlet.printPdf = [&printer](const std::string& html, const std::string& path, bool replace, PrintDone done) {
            launchPdfRender(printer, html, path, replace,
                            [done = std::move(done)](bool ok, const std::string& written) { done(ok, written); });
        };
        const std::string reply = exportInto(loop, outlet, temp.path() / "fahrer", target, quickLetters(), 180000);
        ASSERT_TRUE(reply.starts_with("{\"ok\":false,")) << reply;
        EXPECT_EQ(jsonField(reply, "error").rfind(std::string(sentence::kCauseDiskFull) + target.string(), 0), 0u)
            << reply;
        EXPECT_FALSE(fs::exists(target / kFolderRunLockName));
        EXPECT_TRUE(startFolderRun(target, kRunExportAll).lock) << "the folder is free";
        EXPECT_TRUE(report::hasUnfinishedMark(target.string()));
        for (const auto& entry : fs::recursive_directory_iterator(target))
            EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
    }
}

// The target's folder moved away while the export runs: as the plan reads the downloads, as the
// window's loop prints, as the worker reads a later driver. The run ends naming the folder, makes
// nothing under the old path again, and leaves the folder it held (moved) free.
TEST(ExportAllStops, ATargetMovedAwayEndsTheRunNamingItAndMakesNothingUnderItsPath) {
    enum class When { planning, printing, reading };
    for (const When when : {When::planning, When::printing, When::reading}) {
        SCOPED_TRACE(static_cast<int>(when));
        testing::TempDir temp;
        testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
        saveSettings(AppSettings{});
        testing::writeDriverFolder(temp.path() / "fahrer", 4, 1);
        const fs::path parent = temp.path() / "ablage";
        const fs::path target = parent / "export";
        const fs::path moved = temp.path() / "verschoben";
        std::once_flag once;
        const auto moveAway = [&] { std::call_once(once, [&] { fs::rename(parent, moved); }); };
        std::mutex readsMutex;
        std::map<std::string, int> reads;
        // The plan reads each download once, the worker reads a driver's again at its turn.
        platform::testing::ScopedReadHook hook([&](const fs::path& file) {
            const std::lock_guard lock(readsMutex);
            const int n = ++reads[file.string()];
            if (when == When::planning || (when == When::reading && n == 2 && file.parent_path().filename() == "fahrer3"))
                moveAway();
        });
        testing::TaskLoop loop;
        BatchOutlet outlet;
        outlet.printPdf = [&](const std::string&, const std::string& path, bool, PrintDone done) {
            if (when == When::printing) moveAway();
            printSmallPdf(loop, path, std::move(done));
        };
        const std::string reply = exportInto(loop, outlet, temp.path() / "fahrer", target, {});
        ASSERT_TRUE(reply.starts_with("{\"ok\":false,")) << reply;
        EXPECT_EQ(jsonField(reply, "error"), sentence::kCauseFolderMoved + target.string()) << reply;
        EXPECT_FALSE(fs::exists(parent)) << "nothing made again under the old path";
        EXPECT_TRUE(fs::is_directory(moved / "export"));
        EXPECT_TRUE(startFolderRun(moved / "export", kRunExportAll).lock) << "the folder is free";
    }
}

// A run whose target is swapped away: the target below a parent, and an unrelated folder
// holding a file of the user's.
struct SwapScene {
    fs::path target;
    fs::path other;
};

SwapScene swapScene(const fs::path& run) {
    SwapScene scene{run / "ablage" / "export", run / "fremd"};
    fs::create_directories(scene.other);
    report::writeTextFile((scene.other / "Anna.pdf").string(), "the user's own file");
    return scene;
}

// The run ended naming the moved folder, and nothing landed where the target's path leads now:
// the unrelated folder holds the user's file alone, a folder made under the name stays empty, a
// renamed parent is not made again.
void expectEndedWithNothingWhereThePathLeads(const std::string& reply, testing::FolderSwap swap,
                                             const SwapScene& scene) {
    EXPECT_TRUE(reply.starts_with("{\"ok\":false,")) << reply;
    EXPECT_EQ(jsonField(reply, "error"), sentence::kCauseFolderMoved + scene.target.string()) << reply;
    std::set<std::string> inOther;
    for (const auto& entry : fs::recursive_directory_iterator(scene.other))
        inOther.insert(fs::relative(entry.path(), scene.other).generic_string());
    EXPECT_EQ(inOther, std::set<std::string>{"Anna.pdf"});
    if (swap == testing::FolderSwap::madeAgain) {
        EXPECT_TRUE(fs::is_empty(scene.target));
    }
    if (swap == testing::FolderSwap::parentRenamed) {
        EXPECT_FALSE(fs::exists(scene.target.parent_path()));
    }
}

// The target moved away right as the worker writes one of its files (the mark, a month's table,
// a sources listing), in each way: the file and every later one go into the folder the run
// holds or nowhere, never where the target's path leads now; the run ends naming the folder,
// keeps its mark in the held folder and frees it.
TEST(ExportAllStops, ATargetMovedAwayAtAFileWriteMakesNothingWhereItsPathLeads) {
    struct Moment {
        const char* suffix;
        int nth;
    };
    const Moment moments[] = {{report::kUnfinishedMarkName, 1}, {".csv", 1}, {".csv", 20}, {".txt", 3}};
    int round = 0;
    for (const Moment& moment : moments) {
        for (const testing::FolderSwapCase& c : testing::kFolderSwaps) {
            SCOPED_TRACE(std::string(moment.suffix) + " #" + std::to_string(moment.nth) + ", " + c.name);
            testing::TempDir temp;
            testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
            saveSettings(AppSettings{});
            testing::writeDriverFolder(temp.path() / "fahrer", 4, 1);
            const SwapScene scene = swapScene(temp.path() / std::to_string(++round));
            const fs::path& target = scene.target;
            const fs::path& other = scene.other;
            fs::path held;
            int seen = 0;
            platform::testing::ScopedWriteHook hook([&](const fs::path& file) {
                if (held.empty() && file.string().ends_with(moment.suffix) && ++seen == moment.nth)
                    held = testing::swapFolderAway(c.swap, target, other);
            });
            testing::TaskLoop loop;
            BatchOutlet outlet;
            outlet.printPdf = [&loop](const std::string&, const std::string& path, bool, PrintDone done) {
                printSmallPdf(loop, path, std::move(done));
            };
            const std::string reply = exportInto(loop, outlet, temp.path() / "fahrer", target, {});
            ASSERT_FALSE(held.empty()) << reply;
            expectEndedWithNothingWhereThePathLeads(reply, c.swap, scene);
            EXPECT_TRUE(report::hasUnfinishedMark(held.string()));
            EXPECT_FALSE(fs::exists(held / kFolderRunLockName)) << "the folder it held is free";
        }
    }
}

// The letters on disk that no row of the ledger names, relative to the target.
std::vector<std::string> lettersWithoutRows(const fs::path& target) {
    std::set<std::string> named;
    const LedgerRead ledger = readLedgerAt((target / kLedgerFileName).string());
    for (const auto& row : ledger.table.rows)
        if (row.size() > 11) named.insert(row[11]);
    std::vector<std::string> without;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        const std::string relative = fs::relative(entry.path(), target).generic_string();
        if (isLetterName(entry.path().filename().string()) && !named.contains(relative)) without.push_back(relative);
    }
    return without;
}

// The settings with the export's letters on, and a driver whose months are due a letter; the
// driver's folder.
fs::path lettersDueFrom(const testing::TempDir& temp) {
    AppSettings settings;
    settings.belFleet = true;
    saveSettings(settings);
    const fs::path source = temp.path() / "fahrer";
    writeLetterDriver(source);
    return source;
}

// The target moved away between a letter's steps (printed, before its rows; recorded, before its
// placement), in each way: the run ends naming the folder, nothing lands in the unrelated folder
// or under the target's path, and no letter lies under its name without its rows in the folder
// the run held.
TEST(ExportAllStops, ATargetMovedAwayBetweenALettersStepsGetsNoRowAndNoLetterElsewhere) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = lettersDueFrom(temp);
    int round = 0;
    for (const char* step : {"printed", "recorded"}) {
        for (const testing::FolderSwapCase& c : testing::kFolderSwaps) {
            SCOPED_TRACE(std::string(step) + ", " + c.name);
            const SwapScene scene = swapScene(temp.path() / std::to_string(++round));
            const fs::path& target = scene.target;
            const fs::path& other = scene.other;
            fs::path held;
            testing::TaskLoop loop;
            BatchOutlet outlet;
            outlet.printPdf = [&loop](const std::string&, const std::string& path, bool, PrintDone done) {
                printSmallPdf(loop, path, std::move(done));
            };
            outlet.letterStep = [&](std::string_view at) {
                if (at == step && held.empty()) held = testing::swapFolderAway(c.swap, target, other);
            };
            const std::string reply = exportInto(loop, outlet, source, target, quickLetters());
            ASSERT_FALSE(held.empty()) << reply;
            expectEndedWithNothingWhereThePathLeads(reply, c.swap, scene);
            EXPECT_EQ(lettersWithoutRows(held), std::vector<std::string>{});
            EXPECT_FALSE(fs::exists(held / kFolderRunLockName)) << "the folder it held is free";
        }
    }
}

// A moment to stop at: the nth call of a step (the printer called for a "report" or a "letter",
// or a step of a letter's placing).
struct Moment {
    const char* step;
    int nth;
};

// One copy of the program exporting with letters; at the moment it writes `stopped` and waits:
// for its end by SIGKILL, or until SIGTERM asks it to close, as at a logout.
[[noreturn]] void stoppingExport(const fs::path& source, const fs::path& target, const Moment& moment,
                                 const fs::path& stopped) {
    platform::LoopWaker waker;
    platform::catchTerminationSignals(&waker);
    testing::TaskLoop loop;
    std::map<std::string, int> calls;
    const auto at = [&](const std::string& step) {
        if (step != moment.step || ++calls[step] != moment.nth) return;
        report::writeTextFile(stopped.string(), step);
        while (!platform::terminationRequested()) ::usleep(5000);
    };
    BatchOutlet outlet;
    outlet.printPdf = [&](const std::string&, const std::string& path, bool, PrintDone done) {
        at(path.ends_with(".offen") ? "letter" : "report");
        printSmallPdf(loop, path, std::move(done));
    };
    outlet.letterStep = [&](std::string_view step) { at(std::string(step)); };
    std::string reply;
    auto over = std::make_shared<std::atomic<bool>>(false);
    outlet.windowGone = [] { return platform::terminationRequested(); };
    outlet.closing = [] { return platform::terminationRequested(); };
    outlet.evaluate = [](const std::string&) {};
    outlet.answer = [&reply](const std::string& r) { reply = r; };
    std::shared_ptr<void> runHold(nullptr, [over](void*) { over->store(true); });
    std::thread worker([&, runHold]() mutable {
        runExportWorker(loop.poster(), outlet, source.string(), target.string(), std::make_shared<int>(0),
                        quickLetters(), std::move(runHold));
    });
    runHold.reset();
    loop.pumpUntil([&] { return over->load(); });
    worker.join();
    ::_exit(platform::terminationRequested() ? 0 : 3);
}

// The program stopped at every step of the export's letters, by SIGKILL and by SIGTERM: at no
// moment does a letter lie under its name without its ledger rows; the next run into the folder
// names what the stopped one left, and ends with each month's letter once, each with its rows.
TEST(ExportAllStops, ALetterIsNeverOnDiskWithoutItsLedgerRowsWhereverTheProgramIsStopped) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = lettersDueFrom(temp);
    const Moment moments[] = {{"report", 1}, {"letter", 1},   {"printed", 1}, {"recorded", 1}, {"placed", 1},
                              {"report", 2}, {"letter", 2},   {"printed", 2}, {"recorded", 2}, {"placed", 2}};
    int round = 0;
    for (const int signal : {SIGKILL, SIGTERM}) {
        for (const Moment& moment : moments) {
            const std::string name = std::string(moment.step) + " " + std::to_string(moment.nth) +
                                     (signal == SIGKILL ? " SIGKILL" : " SIGTERM");
            SCOPED_TRACE(name);
            const fs::path run = temp.path() / std::to_string(++round);
            const fs::path target = run / "export";
            const fs::path stopped = run / "angehalten";
            fs::create_directories(run);
            const pid_t child = ::fork();
            ASSERT_NE(child, -1);
            if (child == 0) stoppingExport(source, target, moment, stopped);
            const bool reached = testing::waitUntil([&] { return fs::exists(stopped); });
            ::kill(child, signal);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(reached);
            if (signal == SIGTERM) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            EXPECT_EQ(lettersWithoutRows(target), std::vector<std::string>{}) << "after the stop";
            EXPECT_TRUE(report::hasUnfinishedMark(target.string()));

            testing::TaskLoop loop;
            BatchOutlet outlet;
            outlet.printPdf = [&loop](const std::string&, const std::string& path, bool, PrintDone done) {
                printSmallPdf(loop, path, std::move(done));
            };
            const std::string reply = exportInto(loop, outlet, source, target, quickLetters());
            ASSERT_TRUE(reply.starts_with("{\"ok\":true,")) << reply;
            const std::string what = std::string(moment.step);
            if (signal == SIGKILL && what == "printed") {
                EXPECT_NE(reply.find(sentence::kLetterDroppedAfterStop), std::string::npos) << reply;
            }
            if (signal == SIGKILL && what == "recorded") {
                EXPECT_NE(reply.find(sentence::kLetterPlacedAfterStop), std::string::npos) << reply;
            }
            EXPECT_EQ(lettersWithoutRows(target), std::vector<std::string>{}) << "after the next run";
            std::set<std::string> letters;
            for (const auto& entry : fs::recursive_directory_iterator(target)) {
                const std::string file = entry.path().filename().string();
                EXPECT_FALSE(parsePendingLetterName(file)) << file;
                if (isLetterName(file)) letters.insert(file);
            }
            EXPECT_EQ(letters.size(), 2u) << "each month's letter once";
            for (const std::string& letter : letters) EXPECT_EQ(letter.find(" (2)"), std::string::npos) << letter;
            const LedgerRead ledger = readLedgerAt((target / kLedgerFileName).string());
            for (const auto& row : ledger.table.rows) EXPECT_TRUE(fs::exists(target / row.at(11))) << row.at(11);
            EXPECT_FALSE(report::hasUnfinishedMark(target.string()));
        }
    }
}

}  // namespace
}  // namespace ddd::app
