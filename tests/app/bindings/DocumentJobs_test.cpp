// The driver view's document calls (and a printed report's sources listing) read the downloads on
// a worker, never on the window's thread: with every read of the driver's download held in the file-reading seam, the
// window goes on answering (a second document call is busy, any other call answers), and the held
// call answers once the reads go on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/common/FileWrite.h"
#include "ddd/platform/ReadHook.h"
#include "tests/support/CardWriter.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// Reads of one file: counted by thread, and held on any thread but the window's while closed.
struct HeldDownloadReads {
    fs::path file;
    std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable opened;
    bool open = true;
    int onWindow = 0;
    int onWorkers = 0;

    void seen(const fs::path& path) {
        if (path != file) return;
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() == window) {
            ++onWindow;  // never held: a held window could not answer the release
            return;
        }
        ++onWorkers;
        opened.wait(lock, [this] { return open; });
    }
    void hold(bool closed) {
        {
            std::lock_guard lock(mutex);
            open = !closed;
        }
        opened.notify_all();
    }
};

class DocumentWorker : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    testing::FakeTools tools;
    testing::PageHarness page;
    ShellState shell;
    LinuxShellHost host;
    HeldDownloadReads reads;
    std::unique_ptr<platform::testing::ScopedReadHook> hook;

    void SetUp() override {
        if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
        reads.file = temp.path() / "cards" / "Fahrer.ddd";
        testing::writeFileBytes(reads.file, testing::driverCardDownload(testing::DriverCardSpec{}));
        shell.currentFile = reads.file.string();
        AppSettings settings;
        settings.berichtFolder = (temp.path() / "berichte").string();
        settings.askEachTime = false;
        ASSERT_TRUE(saveSettings(settings));
        // The printer writes the document's HTML as its "PDF", on the window's thread.
        host.setPdfPrinter([](const std::string& html, const std::string& path, bool,
                              std::function<void(bool, const std::string&)> done) {
            std::error_code ec;
            const bool ok = writeFileAtomic(path, html, ec);
            done(ok, ok ? path : std::string());
        });
        bindDashboardRows({&page.engine(), &shell, &host, {}},
                          {"tachoExportXlsx", "tachoExportCsv", "tachoLetterInfo", "tachoBelehrungCheck",
                           "tachoBelehrung", "tachoBescheinigung", "tachoPrint"});
        page.engine().bind("releaseReads", [this](const std::string&) {
            reads.hold(false);
            return std::string("null");
        });
        ASSERT_TRUE(page.loadPage("<!doctype html><p>documents</p>"));
        hook = std::make_unique<platform::testing::ScopedReadHook>([this](const fs::path& p) { reads.seen(p); });
    }
    void expectReadOnWorkersOnly() {
        std::lock_guard lock(reads.mutex);
        EXPECT_EQ(reads.onWindow, 0);
        EXPECT_GT(reads.onWorkers, 0);
    }
    void TearDown() override {
        reads.hold(false);
        hook.reset();
        if (page.started()) shutDownDashboard(shell, {});
    }
};

TEST_F(DocumentWorker, DocumentCallsReadTheDownloadsOnTheWorkerWhileTheWindowAnswers) {
    const fs::path csvFolder = temp.path() / "csv";
    fs::create_directories(csvFolder);
    tools.answer("zenity", csvFolder.string() + "\n");
    const char* const calls[] = {
        "tachoExportXlsx('', '*')",
        "tachoExportCsv('__all__')",
        "tachoLetterInfo()",
        "tachoBelehrungCheck('01.2024')",
        "tachoBelehrung('', '01.2024', '')",
        "tachoBescheinigung('', '01.2024', 'urlaub', '', '', '')",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        reads.onWindow = 0;
        reads.onWorkers = 0;
        reads.hold(true);
        // The held call first, then another document call and a call of the window: both answer
        // before the held one, which answers once the reads go on.
        const auto order = page.evalString(
            std::string("(() => { const order = [];"
                        "const held = ") + call + ".then(() => order.push('held'));"
            "const second = tachoExportXlsx('', '*').then((r) => order.push(r && r.busy === true ? 'busy' : 'ran'));"
            "const next = releaseReads().then(() => order.push('window'));"
            "return Promise.all([held, second, next]).then(() => order.join()); })()");
        EXPECT_EQ(order.value_or("<none>"), "busy,window,held");
        expectReadOnWorkersOnly();
    }
}

// A printed report's sources listing reads the downloads too: on its worker, which answers.
TEST_F(DocumentWorker, ThePrintsSourcesListingIsWrittenOnAWorker) {
    AppSettings settings = loadSettings();
    settings.includeManifest = true;
    ASSERT_TRUE(saveSettings(settings));
    reads.hold(true);
    const auto order = page.evalString(
        "(() => { const order = []; let manifest = '';"
        "const held = tachoPrint('', '01.2024').then((r) => { manifest = r.manifest; order.push('held'); });"
        "const next = releaseReads().then(() => order.push('window'));"
        "return Promise.all([held, next]).then(() => order.join() + '|' + (manifest !== '')); })()");
    EXPECT_EQ(order.value_or("<none>"), "window,held|true");
    expectReadOnWorkersOnly();
}

}  // namespace
}  // namespace ddd::app
