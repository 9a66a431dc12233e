/*
 * Forks two processes that run the export worker on the same folders and judges the outcome from
 * the parent. Parent and children talk through files alone: a reply file named by its pid shows
 * which child was refused, and the `go` file lets the other one print. Holding the first PDF back
 * makes the overlap certain instead of a matter of timing. Once both children have ended, the
 * parent compares the ledger, the PDFs on disk and the counts in the reply with each other.
 */
#include "ddd/app/documents/ExportAll.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <set>
#include <sstream>

#include "ddd/app/documents/LedgerFile.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/FolderRun.h"
#include "ddd/report/export/BatchFiles.h"
#include "tests/report/model/BuiltModel.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

std::string answerText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Names are relative to `folder`, the form in which the ledger rows name their letters, so the two
// sets can be compared directly.
std::set<std::string> pdfsBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
}

// One copy of the program exporting every driver of `source` into `target` through the export
// worker, its letters from the settings; its printer holds the first PDF until `go` exists. The
// reply goes to `replies`/<pid>.json.
[[noreturn]] void exportingProcess(const fs::path& source, const fs::path& target, const fs::path& go,
                                   const fs::path& replies) {
    // Takes the place of the window's loop: what the worker posts waits here and runs only after
    // runExportWorker has returned.
    std::deque<std::function<void()>> uiThread;
    BatchOutlet outlet;
    outlet.windowGone = [] { return false; };
    outlet.evaluate = [](const std::string&) {};
    outlet.printPdf = [&go](const std::string&, const std::string& path, bool replace, PrintDone done) {
        // `go` is not removed again, so after the first PDF the later ones pass without waiting.
        testing::waitUntil([&go] { return fs::exists(go); });
        // Without `replace` a taken name is counted up: if "Anna.pdf" exists, the text goes to
        // "Anna (2).pdf", then "Anna (3).pdf". `done` gets the name really used, which may differ
        // from `path`.
        std::string written = path;
        for (int n = 2; !replace && fs::exists(written); ++n)
            written = path.substr(0, path.size() - 4) + " (" + std::to_string(n) + ").pdf";
        done(report::writeTextFile(written, "%PDF-1.4\n"), written);
    };
    std::string reply;
    outlet.answer = [&reply](const std::string& r) { reply = r; };
    runExportWorker([&uiThread](std::function<void()> task) { uiThread.push_back(std::move(task)); }, outlet,
                    source.string(), target.string(), std::make_shared<int>(0), {});
    // Runs until the queue is empty, so tasks queued by a running task have their turn too.
    while (!uiThread.empty()) {
        auto task = std::move(uiThread.front());
        uiThread.pop_front();
        task();
    }
    const fs::path file = replies / (std::to_string(::getpid()) + ".json");
    // Written under "<pid>.json.tmp" and then renamed: the parent counts only the extension
    // ".json", so it can't read a half-written reply.
    report::writeTextFile((file.string() + ".tmp"), reply);
    fs::rename(file.string() + ".tmp", file);
    ::_exit(reply.empty() ? 2 : 0);
}

// Starts two exporting copies into `target` and checks that one ran whole and the other was busy.
void exportTwiceIntoOneFolder(const fs::path& source, const fs::path& target, const fs::path& replies,
                              const fs::path& go) {
    pid_t children[2] = {-1, -1};
    for (pid_t& child : children) {
        child = ::fork();
        ASSERT_NE(child, -1);
        // The child doesn't come back from this call. It leaves by _exit, so the destructors of
        // the test's objects, copied by the fork, run in the parent alone.
        if (child == 0) exportingProcess(source, target, go, replies);
    }
    // The first answer is the busy one: the other holds the folder, waiting at its first PDF.
    const auto answered = [&replies] {
        std::size_t n = 0;
        for (const auto& entry : fs::directory_iterator(replies)) n += entry.path().extension() == ".json";
        return n;
    };
    const bool oneAnswered = testing::waitUntil([&] { return answered() >= 1; });
    if (!oneAnswered) report::writeTextFile(go.string(), "");  // both run: let them end
    ASSERT_TRUE(oneAnswered);
    EXPECT_EQ(answered(), 1u) << "the running export waits for its printer";
    // Either child may win the folder, so the reply file present now decides which one was
    // refused.
    pid_t busy = -1;
    for (const pid_t child : children) {
        if (fs::exists(replies / (std::to_string(child) + ".json"))) busy = child;
    }
    ASSERT_NE(busy, -1);
    const pid_t running = busy == children[0] ? children[1] : children[0];
    const std::string busyReply = answerText(replies / (std::to_string(busy) + ".json"));
    // Compared only up to "since", as the time after it differs from run to run.
    EXPECT_TRUE(busyReply.starts_with("{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"export\",\"pid\":" +
                                      std::to_string(running) + ",\"since\":"))
        << busyReply;
    EXPECT_NE(busyReply.find("\"error\":\"Export aller Fahrer schreibt bereits in diesen Ordner (Programm ddd_tests, "
                             "Prozess " + std::to_string(running) + ", seit "),
              std::string::npos)
        << busyReply;
    EXPECT_TRUE(fs::exists(target / kFolderRunLockName)) << "held while the run lasts";

    // Only after the checks above: from here on the running export can finish and give up its
    // lock.
    report::writeTextFile(go.string(), "");
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child exits with 2 if its worker gave no reply, so 0 also proves that an answer came.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string ran = answerText(replies / (std::to_string(running) + ".json"));
    ASSERT_TRUE(ran.starts_with("{\"ok\":true,")) << ran;

    const LedgerRead ledger = readLedgerAt((target / "Belehrungen.csv").string());
    ASSERT_EQ(ledger.state, LedgerState::read);
    // A set, so several rows naming the same letter count as one.
    std::set<std::string> recorded;
    for (const auto& row : ledger.table.rows) recorded.insert(row.at(11));
    ASSERT_FALSE(recorded.empty());
    EXPECT_NE(ran.find("\"belehrungen\":" + std::to_string(recorded.size()) + ","), std::string::npos) << ran;
    const std::set<std::string> pdfs = pdfsBelow(target);
    std::size_t letters = 0;
    for (const std::string& letter : recorded) letters += pdfs.count(letter);
    EXPECT_EQ(letters, recorded.size()) << "every recorded letter is there";
    // Skips the six characters of the key and reads up to the next comma: "pdf":2, gives 2.
    const auto at = ran.find("\"pdf\":") + 6;
    const std::size_t reports = std::stoul(ran.substr(at, ran.find(',', at) - at));
    // With 2 reports and 2 recorded letters exactly 4 PDFs may lie there; a fifth would be a
    // letter without a row or a file of the refused run.
    EXPECT_EQ(pdfs.size(), reports + recorded.size()) << "no letter without its ledger row";
    EXPECT_FALSE(report::hasUnfinishedMark(target.string()));
    EXPECT_FALSE(fs::exists(target / kFolderRunLockName)) << "the finished run leaves no lock file";
}

// Two copies of the program started together, both exporting every driver with letters into
// one folder: one runs, the other answers busy at once and names it, also when the folder is not
// there yet and the runs make it; every letter written has its ledger row, and the busy one wrote
// nothing.
TEST(ExportAllProcesses, TwoProgramsIntoOneFolderOneRunsTheOtherIsBusy) {
    testing::TempDir temp;
    // Set before the settings are saved and before the forks, so both children inherit the
    // variable and find the same settings.
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    const fs::path source = temp.path() / "fahrer";
    const testing::DriverDownloads d = testing::fiveWeeksOfOneDriver();
    testing::writeFileBytes(source / "a.ddd", d.bytes[0]);
    testing::writeFileBytes(source / "b.ddd", d.bytes[1]);
    AppSettings settings;
    settings.belFleet = true;
    saveSettings(settings);
    for (const bool targetThere : {true, false}) {
        SCOPED_TRACE(targetThere ? "existing folder" : "new folder");
        // Each round has its own folder, otherwise the `go` of the first would release the printer
        // of the second at once.
        const fs::path run = temp.path() / (targetThere ? "da" : "neu");
        const fs::path target = run / "export" / "ziel";
        const fs::path replies = run / "antworten";
        const fs::path go = run / "weiter";
        if (targetThere) fs::create_directories(target);
        // Must exist before the forks, since the parent lists it while waiting. It lies beside
        // "export", so making it leaves the target missing in the second round.
        fs::create_directories(replies);
        exportTwiceIntoOneFolder(source, target, replies, go);
    }
}
}  // namespace
}  // namespace ddd::app
