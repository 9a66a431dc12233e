// The sorting calls and the DDD sync from the page, through the real engine and job protocol.
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/files/SortJobs.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/SaveTargets.h"
#include "ddd/app/shell/ShellState.h"
#include "tests/support/PageHarness.h"
#include "tests/support/SortTree.h"

namespace ddd::app {
namespace {

// Workers wait at their start until released, so a test can call while one runs.
class Gate {
  public:
    // The returned starter and its threads hold a pointer to this gate, so the gate must outlive
    // every worker started through it.
    ThreadStart start() {
        return [this](std::function<void()> body) {
            return std::thread([this, body = std::move(body)] {
                std::unique_lock lock(mutex_);
                // The condition is checked under the lock, so a gate opened before the worker gets
                // here is not missed, and a spurious wakeup does not let it through.
                opened_.wait(lock, [this] { return open_; });
                // Released before the body runs, or one long job would keep other workers and
                // open() waiting for the mutex.
                lock.unlock();
                body();
            });
        };
    }
    void open() {
        const std::lock_guard lock(mutex_);
        // The gate does not close again: workers started later pass straight through.
        open_ = true;
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

class SortJobs : public testing::SortTree {
  protected:
    testing::PageHarness h;
    ShellState shell;
    LinuxShellHost host;
    Gate gate;

    void SetUp() override {
        testing::SortTree::SetUp();
        if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
        bindDashboardRows({&h.engine(), &shell, &host, gate.start()},
                          {"tachoSortPlan", "tachoSortApply", "tachoSortApplyInPlace", "tachoSortTrashDuplicates", "tachoCancelSort", "tachoSync",
                           "tachoSortPickSource", "tachoSortPickDest"});
        ASSERT_TRUE(h.loadPage("<!doctype html><p>sort</p>"));
        // Collects the progress posts in the page for later checks; the trailing true gives the
        // evaluation a plain value instead of a function.
        h.evalAwait("(window.posts=[],window.__sortProgress=p=>posts.push(p),true)");
    }
    void TearDown() override {
        // Opened before the shutdown, since a worker still waiting at the gate could not come to
        // its end.
        gate.open();
        shutDownDashboard(shell, {});
        testing::SortTree::TearDown();
    }
    std::string call(const std::string& expression) {
        // The page turns the reply into text and evalAwait returns that text as JSON, so expected
        // values are quoted strings with escaped inner quotes. "none" stands for an evaluation
        // without a result.
        return h.evalAwait(expression + ".then(JSON.stringify)").value_or("none");
    }
};

TEST_F(SortJobs, RefusalsAtOnceAndBusyWhileASortRuns) {
    temp.write("src/a.ddd", testing::driverFile("Meier"));
    // As if both were chosen in the dialogs.
    rememberSaveFolder(shell, src().string());
    rememberSaveFolder(shell, dst().string());
    // Keeps the promise in the page and returns at once, so the test can go on calling while this
    // sort waits at the gate.
    h.evalAwait("(window.first=tachoSortApply('" + src().string() + "','" + dst().string() +
                "','true','1','x'),true)");
    ASSERT_TRUE(h.waitFor("true"));
    // An incomplete request gets its own refusal even while a sort runs: the paths are checked
    // before the busy state.
    EXPECT_EQ(call("tachoSortApply('" + src().string() + "','')"),
              "\"{\\\"ok\\\":false,\\\"error\\\":\\\"Quelle oder Ziel fehlt.\\\"}\"");
    EXPECT_EQ(call("tachoSortPlan('" + src().string() + "')"), "\"{\\\"ok\\\":false,\\\"busy\\\":true}\"");
    gate.open();
    const std::string first = call("first");
    EXPECT_NE(first.find("moved\\\":true,\\\"monthly\\\":true,\\\"keptDuplicates\\\":false,\\\"renamed\\\":false"),
              std::string::npos) << first;
    // The finished sort has cleared the busy state, so the plan refused above is now accepted.
    EXPECT_NE(call("tachoSortPlan('" + src().string() + "')").find("\\\"ok\\\":true"), std::string::npos);
    EXPECT_TRUE(h.waitFor("posts.length>0 && posts[0].phase==='walk'"));
}

// A sort writes into and removes from only folders the user chose in the dialogs (or the settings
// hold): a folder the page names on its own is refused before anything is touched.
TEST_F(SortJobs, SortsOnlyBetweenChosenFolders) {
    testing::FakeTools tools;
    gate.open();
    temp.write("src/a.ddd", testing::driverFile("Meier"));
    const std::string other = (temp.path() / "anderswo").string();
    // The folder really exists, so its refusal below comes from not being chosen, not from being
    // missing.
    std::filesystem::create_directories(other);
    const std::string refused = "\"{\\\"ok\\\":false,\\\"error\\\":\\\"Kein Ordner gewählt.\\\"}\"";
    const auto apply = [&](const std::string& from, const std::string& to) {
        return call("tachoSortApply('" + from + "','" + to + "','true','0','1','0')");
    };
    EXPECT_EQ(apply(src().string(), dst().string()), refused);
    EXPECT_EQ(call("tachoSortApplyInPlace('" + src().string() + "','true','0','1','0')"), refused);
    // zenity prints the chosen path followed by a newline, which must not end up in the remembered
    // folder.
    tools.answer("zenity", src().string() + "\n");
    ASSERT_NE(call("tachoSortPickSource()").find(src().string()), std::string::npos);
    EXPECT_EQ(apply(src().string(), dst().string()), refused) << "the target was not chosen";
    EXPECT_EQ(apply(src().string() + "/../src", dst().string()), refused);
    // The refused moves left the file alone, which would be gone had one of them run.
    EXPECT_TRUE(std::filesystem::exists(src() / "a.ddd"));
    tools.answer("zenity", dst().string() + "\n");
    ASSERT_NE(call("tachoSortPickDest()").find(dst().string()), std::string::npos);
    EXPECT_EQ(apply(other, dst().string()), refused) << "a move would empty a folder nobody chose";
    // Source and target are both chosen now, so the same call that was refused at first moves the
    // file.
    EXPECT_NE(apply(src().string(), dst().string()).find("\\\"ok\\\":true"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(src() / "a.ddd"));
}

TEST_F(SortJobs, CancelDuringAPlanGivesAPartialPlan) {
    temp.write("src/a/a.ddd", testing::driverFile("Meier"));
    h.evalAwait("(window.plan=tachoSortPlan('" + src().string() + "'),true)");
    // The worker still waits at the gate, so the cancel arrives before the plan's work begins. It
    // must not be reset when the work starts. Promise.resolve gives call() something to chain on
    // whatever the function returns.
    EXPECT_EQ(call("Promise.resolve(tachoCancelSort())"), "\"null\"");
    gate.open();
    const std::string plan = call("plan");
    EXPECT_NE(plan.find("\\\"cancelled\\\":true"), std::string::npos) << plan;
}

TEST_F(SortJobs, SyncThroughTheDialogs) {
    testing::FakeTools tools;
    gate.open();
    // Exit code 1 without output is how zenity reports a dismissed dialog.
    tools.answer("zenity", "", 1);
    EXPECT_EQ(call("tachoSync()"),
              "\"{\\\"ok\\\":false,\\\"copied\\\":0,\\\"skipped\\\":0,\\\"failed\\\":0,\\\"foldersUnreadable\\\":0,"
              "\\\"foldersSkipped\\\":0,\\\"rootUnreadable\\\":false,\\\"incomplete\\\":false}\"");
    temp.write("src/a.ddd", "x");
    // Every dialog gets this same answer, so the folder is synced with itself: the file counts as
    // skipped, and the settings list the folder once.
    tools.answer("zenity", src().string() + "\n");
    EXPECT_NE(call("tachoSync()").find("\\\"skipped\\\":1"), std::string::npos);
    EXPECT_EQ(loadSettings().syncRoots, (std::vector<std::string>{src().string()}));
    const auto file = std::filesystem::path(settingsFolder()) / "settings.txt";
    const auto written = std::filesystem::last_write_time(file);
    EXPECT_NE(call("tachoSync()").find("\\\"skipped\\\":1"), std::string::npos);
    // An unchanged choice must not write the settings file again.
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

TEST_F(SortJobs, SecondSyncWhileOneRunsIsBusy) {
    testing::FakeTools tools;
    tools.answer("zenity", src().string() + "\n");
    temp.write("src/a.ddd", "x");
    Gate syncGate;
    ShellState other;
    // Binds tachoSync again with its own state and gate, so this test controls the sync worker
    // apart from the fixture's.
    bindDashboardRows({&h.engine(), &other, &host, syncGate.start()}, {"tachoSync"});
    h.evalAwait("(window.sync=tachoSync(),true)");
    ASSERT_TRUE(h.waitFor("true"));
    // The call reaches the program only while the engine is pumped. Without waiting for the flag,
    // the second call might come before the first is under way.
    h.engine().pumpUntil([&] { return other.syncBusy.load(); }, testing::kPageWaitMs);
    EXPECT_EQ(call("tachoSync()"), "\"{\\\"ok\\\":false,\\\"busy\\\":true}\"");
    syncGate.open();
    EXPECT_NE(call("sync").find("\\\"skipped\\\":1"), std::string::npos);
    // TearDown shuts down the fixture's state only. This one is local and must be shut down before
    // it and its gate are destroyed.
    shutDownDashboard(other, {});
}

}  // namespace
}  // namespace ddd::app
