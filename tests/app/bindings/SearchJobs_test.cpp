// The dashboard's directory, first-run search and archive requests through the real engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/JobBindings.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/bindings/SearchJobs.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/usage/Statistics.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Patterns.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// Runs the directory search, the first-run folder choice and the archive check and clearing as
// page script sees them, with the real bindings and worker threads. A gate replaces the normal
// thread start, so a job can be held at its beginning while further requests meet it. This page
// gathers the progress calls in two arrays, which the test reads once a job has ended. The search
// comes first because the archive check counts the files it left behind.
constexpr const char* kPage =
    "<!doctype html><p>jobs</p><script>window.__dir=[];window.__directoryProgress=(p)=>__dir.push(p);"
    "window.__arch=[];window.__archiveProgress=(n)=>__arch.push(n);</script>";

// Today's count of the directory tool in the usage statistics (0 when none was counted).
int directoryUses() {
    static const testing::Pattern count("\"tool_drivers_vehicles\":([0-9]+)");
    const auto match = testing::findFirst(usage::usageReply(), count);
    return match ? std::stoi((*match)[1]) : 0;
}

// Holds every worker until it is opened.
struct Gate {
    // Each worker waits on its own copy of the shared future, so one opening releases them all,
    // and a worker started later runs at once.
    std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = promise->get_future().share();
    // May be called once per gate: a second set_value on the same promise throws.
    void open() { promise->set_value(); }
    ThreadStart start() {
        // The returned starter keeps a pointer to the gate, so the gate must outlive it; the
        // thread itself holds only the copied future.
        return [this](std::function<void()> body) {
            std::shared_future<void> wait = opened;
            return std::thread([wait, body = std::move(body)] {
                wait.wait();
                body();
            });
        };
    }
};

TEST(SearchJobs, DirectorySetupAndArchiveRequests) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    testing::ScopedEnv localData("LOCALAPPDATA", (temp.path() / "local").string());
    testing::OfflineServices offline;
    testing::ScopedEnv statsOn("QUORVELIN_NO_USAGE_STATS", std::nullopt);
    // The archive folder is a process-wide setting, so it is reset here and again at the end for
    // the tests that follow.
    archive::setFileArchiveFolder({});
    const auto data = temp.path() / "data";
    // The step of 100 leaves the last two digits at 00 and changes the ones before, so 130 files
    // stand for 130 different drivers.
    for (int i = 0; i < 130; ++i)
        temp.write("data/c" + std::to_string(i) + ".ddd",
                   testing::text(testing::cardFile("DF" + std::to_string(10000000000000 + i * 100), "Fahrer", {{}})));
    std::filesystem::create_directories(settingsFolder());
    // Limits the search to the generated cards, so the counts do not depend on the machine's disk.
    std::ofstream(settingsFilePath()) << "scanWholeDisk=0\ncardRoot=" << data.string() << "\n";

    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    ShellState shell;
    LinuxShellHost host;
    Gate gate;
    bindDashboardRows({&h.engine(), &shell, &host, gate.start()},
                      {"tachoSearchDdd", "tachoDirectory", "tachoSetupFolders", "tachoArchiveInfo", "tachoArchiveClear",
                       "tachoArchiveVerify", "tachoCheckUpdate"});
    ASSERT_TRUE(h.loadPage(kPage));
    // Statistics on: the first-run search is the program's own step, not a use of the directory tool.
    ASSERT_TRUE(usage::setConsent(true));
    const int usesBefore = directoryUses();

    // The comma expression yields 1 instead of the promise; awaiting the promise here would hang,
    // as the worker is still held by the gate.
    h.evalAwait("(window.__d=tachoDirectory('setup'),1)");
    EXPECT_EQ(h.evalString("tachoDirectory('setup').then(JSON.stringify)"), kBusyReply);
    // Only folders that were offered can be taken over; this path was not, so it is refused.
    EXPECT_EQ(h.evalString("tachoSetupFolders('/never/offered').then(JSON.stringify)"), "{\"ok\":false}");
    gate.open();
    EXPECT_EQ(h.evalAwait("__d.then((d)=>d.filesRead+'/'+d.drivers.length)"), "\"130/130\"");
    EXPECT_EQ(h.evalAwait("JSON.stringify(Object.keys(__dir[__dir.length-1]))"),
              "\"[\\\"phase\\\",\\\"folders\\\",\\\"files\\\",\\\"tacho\\\",\\\"read\\\",\\\"toRead\\\","
              "\\\"drivers\\\",\\\"vehicles\\\"]\"");
    EXPECT_TRUE(shell.finderFoldersKnown);
    EXPECT_EQ(shell.finderFolders, std::vector<std::string>{data.string()});
    EXPECT_EQ(directoryUses(), usesBefore);
    // The same 130 files are still there, yet this run reads none of them, and unlike the setup
    // run it counts as one use.
    EXPECT_EQ(h.evalAwait("tachoDirectory('').then((d)=>d.filesRead)"), "0");
    EXPECT_EQ(directoryUses(), usesBefore + 1);
    usage::setConsent(false);

    EXPECT_EQ(h.evalAwait("tachoArchiveVerify().then((r)=>r.checked)"), "130");
    // Progress comes once per 64 files with the index counted from zero: 63, then 127. The last
    // two of the 130 files bring no further call.
    EXPECT_EQ(h.evalAwait("JSON.stringify(__arch)"), "\"[63,127]\"");

    // The clearing stops a running check, which then answers aborted.
    Gate held;
    ShellState second;
    testing::PageHarness h2;
    ASSERT_TRUE(h2.started());
    bindDashboardRows({&h2.engine(), &second, &host, held.start()},
                      {"tachoSearchDdd", "tachoDirectory", "tachoSetupFolders", "tachoArchiveInfo", "tachoArchiveClear",
                       "tachoArchiveVerify", "tachoCheckUpdate"});
    ASSERT_TRUE(h2.loadPage(kPage));
    h2.evalAwait("(window.__v=tachoArchiveVerify(),1)");
    // The clearing call blocks this thread, so another one has to open the gate. The 300 ms let
    // the clearing arrive while the check is still held.
    std::thread opener([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.open();
    });
    EXPECT_EQ(h2.evalString("tachoArchiveClear().then(JSON.stringify)"), "{\"ok\":true}");
    // The opener refers to the gate on this stack, so it has to end before the test returns.
    opener.join();
    EXPECT_EQ(h2.evalAwait("__v.then((v)=>v.aborted)"), "true");
    // A find at position 0 tests the beginning only, which leaves the byte count open.
    EXPECT_EQ(h2.evalString("tachoArchiveInfo().then(JSON.stringify)").value_or("").rfind("{\"ok\":true,\"bytes\":", 0),
              0u);

    shutDownDashboard(shell, {});
    shutDownDashboard(second, {});
    archive::setFileArchiveFolder({});
}

}  // namespace
}  // namespace ddd::app
