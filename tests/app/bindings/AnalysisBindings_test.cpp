// Opening downloads from the page through the real engine: the group of a card, re-analysis,
// superseded and refused calls, vehicle downloads, cancelling, thread-start failures, shutdown,
// and the join rule of the other long jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>

#include "ddd/app/bindings/AnalysisBindings.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/shell/Progress.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

std::string js(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

bool startsWith(const std::optional<std::string>& text, const std::string& prefix) {
    return text && text->rfind(prefix, 0) == 0;
}

class AnalysisPage : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    fs::path cards = temp.path() / "cards";
    std::unique_ptr<testing::PageHarness> h;
    ShellState shell;
    LinuxShellHost host;

    void SetUp() override {
        archive::setFileArchiveFolder({});
        for (int i = 1; i <= 3; ++i) testing::writeFileBytes(cards / ("a" + std::to_string(i) + ".ddd"), testing::cardDownloadOf("DF00000123456789", i));
        for (int i = 1; i <= 2; ++i) testing::writeFileBytes(cards / ("b" + std::to_string(i) + ".ddd"), testing::cardDownloadOf("DF00000999999999", i));
        AppSettings s;
        s.scanWholeDisk = false;
        s.cardRoots = {cards.string()};
        ASSERT_TRUE(saveSettings(s));
        h = std::make_unique<testing::PageHarness>();
        if (!h->started()) GTEST_SKIP() << "no headless browser: " << h->startDetail();
    }
    void TearDown() override {
        openGate();
        if (h && h->started()) {
            shutDownDashboard(shell, {});
            h->pump(50);
        }
        h.reset();
        archive::setFileArchiveFolder({});
    }
    // Workers wait at this gate before they begin while a test holds it closed; the page opens
    // it with releaseWorkers() (and a cancel opens it after it has been handled).
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = true;
        void close() {
            std::lock_guard lock(mutex);
            open = false;
        }
        void release() {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
        void wait() {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return open; });
        }
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    ThreadStart gatedStart() {
        return [g = gate](std::function<void()> body) {
            return std::thread([g, body = std::move(body)] {
                g->wait();
                body();
            });
        };
    }
    void openGate() { gate->release(); }

    void bindAll(ThreadStart start = {}) {
        bindDashboardRows({&h->engine(), &shell, &host, std::move(start)}, {"tachoAnalyze"});
        // The cancel of the page; a held worker starts once it has been handled.
        h->engine().bind("tachoCancelAnalyze", [this](const std::string&) {
            std::string reply = cancelAnalyzeReply(shell);
            openGate();
            return reply;
        });
        h->engine().bind("releaseWorkers", [this](const std::string&) {
            openGate();
            return std::string("null");
        });
        ASSERT_TRUE(h->loadPage(
            "<!doctype html><script>window.kinds=[];window.progress=[];window.order=[];"
            "window.__openKind=k=>{kinds.push(k);order.push('kind')};"
            "window.__openProgress=p=>{progress.push(p);order.push('progress')};</script>"));
    }
    std::optional<std::string> analyze(const std::string& path) {
        return h->evalAwait("tachoAnalyze(" + js(path) + ").then(JSON.stringify)");
    }
};

TEST_F(AnalysisPage, OpensTheGroupOfTheCardAndReusesItsSearch) {
    bindAll();
    // Nothing open yet: an empty path is answered at once, and still takes a ticket.
    EXPECT_EQ(analyze(""), "\"{\\\"ok\\\":false,\\\"error\\\":\\\"Keine Datei geöffnet.\\\"}\"");
    EXPECT_EQ(shell.analysisGeneration.load(), 1);

    const std::string first = (cards / "a1.ddd").string();
    ::testing::internal::CaptureStderr();
    const auto reply = h->evalAwait("tachoAnalyze(" + js(first) + ")");
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(startsWith(reply, "{\"ok\":true")) << reply.value_or("none").substr(0, 300);
    EXPECT_NE(reply->find("\"groupResolved\":true"), std::string::npos);
    EXPECT_NE(reply->find(",\"verify\":{"), std::string::npos);
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js(first) + ").then(r => Object.keys(r).pop())"), "\"verify\"");
    EXPECT_NE(log.find("open: walk "), std::string::npos) << log;
    EXPECT_NE(log.find(", group 3, total "), std::string::npos) << log;
    EXPECT_EQ(shell.currentFile, first);
    EXPECT_EQ(shell.currentRequest.files.size(), 3u);
    EXPECT_FALSE(shell.currentRequestInvalid);

    // Again without a path: the kept group, no walk.
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(startsWith(h->evalAwait("tachoAnalyze('')"), "{\"ok\":true"));
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("open: walk 0 ms,"), std::string::npos) << log;
    EXPECT_NE(log.find(", reused"), std::string::npos) << log;

    // Another card folder changes the search: it walks again.
    fs::create_directories(temp.path() / "more");
    testing::writeFileBytes(temp.path() / "more" / "a4.ddd", testing::cardDownloadOf("DF00000123456789", 4));
    AppSettings s = loadSettings();
    s.cardRoots.push_back((temp.path() / "more").string());
    ASSERT_TRUE(saveSettings(s));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(startsWith(h->evalAwait("tachoAnalyze('')"), "{\"ok\":true"));
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find(", reused"), std::string::npos) << log;
    EXPECT_NE(log.find(", group 4, "), std::string::npos) << log;
    // A quick open shows no progress; on a loaded machine the same open may take longer and
    // rightly show some.
    const std::size_t total = log.find(", total ");
    ASSERT_NE(total, std::string::npos) << log;
    if (std::stoll(log.substr(total + 8)) < kOpenProgressQuietMs) {
        EXPECT_EQ(h->evalAwait("progress.length"), "0");
    }
}

TEST_F(AnalysisPage, NewerCallsSupersedeAndRefusedFilesAnswerAtOnce) {
    // Workers are held until both calls of a pair have been handled, as when the first is slow.
    bindAll(gatedStart());
    const std::string a = (cards / "a1.ddd").string();
    const std::string b = (cards / "b1.ddd").string();
    gate->close();
    EXPECT_EQ(h->evalAwait("Promise.all([tachoAnalyze(" + js(a) + "), tachoAnalyze(" + js(b) +
                           "), releaseWorkers()]).then(r => JSON.stringify([r[0], r[1].ok]))"),
              "\"[{\\\"ok\\\":false,\\\"superseded\\\":true},true]\"");
    EXPECT_EQ(shell.currentFile, b);
    EXPECT_EQ(shell.currentRequest.files.size(), 2u);

    // A container file during an analysis: refused at once, the running one superseded.
    gate->close();
    const auto both = h->evalAwait("Promise.all([tachoAnalyze(" + js(a) +
                                   "), tachoAnalyze('/x/y.DLC'), releaseWorkers()]).then(r => JSON.stringify(r.slice(0, 2)))");
    ASSERT_TRUE(both);
    EXPECT_NE(both->find("{\\\"ok\\\":false,\\\"superseded\\\":true},{\\\"ok\\\":false,\\\"dlc\\\":true"), std::string::npos)
        << *both;
    EXPECT_EQ(shell.currentFile, b);  // the superseded open never became current

    testing::writeFileBytes(temp.path() / "junk.ddd", {1, 2, 3, 4});
    const auto vu = testing::vehicleDownloadOf();
    testing::writeFileBytes(temp.path() / "cut.ddd", std::vector<std::uint8_t>(vu.begin(), vu.end() - 10));
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js((temp.path() / "junk.ddd").string()) + ").then(r => r.error)"),
              "\"Diese Datei ist weder eine lesbare Fahrerkarte noch eine Fahrzeugdatei. Sie ist beschädigt, oder es "
              "ist eine Werkstatt- oder Unternehmenskarte.\"");
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js((temp.path() / "cut.ddd").string()) + ").then(r => r.error)"),
              "\"Diese Fahrzeugdatei ist unvollständig oder beschädigt und kann nicht ausgewertet werden.\"");
    // A NUL byte in the argument names no file.
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js(a) + " + '\\u0000x').then(r => r.ok)"), "false");
    EXPECT_EQ(shell.currentFile, b);

    // A backslash is part of a Linux file name: the path stays as given.
    const fs::path odd = temp.path() / "odd" / "Fahrer\\2024.ddd";
    testing::writeFileBytes(odd, testing::cardDownloadOf("DF00000555555555", 1));
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js(odd.string()) + ").then(r => r.ok)"), "true");
    EXPECT_EQ(shell.currentFile, odd.string());
}

TEST_F(AnalysisPage, AChosenFileIsReadOnAWorkerNeverOnTheWindowsThread) {
    // The worker is held: a file read on the window's thread would answer the open before the
    // page's next call; read on the worker, the window answers that call first.
    bindAll(gatedStart());
    gate->close();
    testing::writeFileBytes(temp.path() / "junk.ddd", {1, 2, 3, 4});
    const std::string junk = (temp.path() / "junk.ddd").string();
    EXPECT_EQ(h->evalAwait("(() => { const order = [];"
                           "const open = tachoAnalyze(" + js(junk) + ").then((r) => order.push(r.ok === false ? 'open' : 'odd'));"
                           "const next = releaseWorkers().then(() => order.push('next'));"
                           "return Promise.all([open, next]).then(() => order.join()); })()"),
              "\"next,open\"");
}

TEST_F(AnalysisPage, VehicleDownloadAnnouncesItsKindFirst) {
    bindAll();
    const fs::path vu = temp.path() / "vu" / "fahrzeug.ddd";
    testing::writeFileBytes(vu, testing::vehicleDownloadOf());
    const auto reply = h->evalAwait("tachoAnalyze(" + js(vu.string()) + ")");
    ASSERT_TRUE(startsWith(reply, "{\"ok\":true")) << reply.value_or("none").substr(0, 300);
    EXPECT_NE(reply->find(",\"verify\":{"), std::string::npos);
    EXPECT_EQ(h->evalAwait("JSON.stringify(kinds)"), "\"[\\\"vehicle\\\"]\"");
    EXPECT_EQ(h->evalAwait("order[0]"), "\"kind\"");
    EXPECT_EQ(shell.currentVehicleFile, vu.string());
    ASSERT_NE(shell.currentVehicle, nullptr);
    EXPECT_TRUE(shell.currentFile.empty());  // a vehicle leaves the driver analysis alone
}

TEST_F(AnalysisPage, CancelStopsTheWalkAndTheReplyStillComes) {
    // The worker waits until the cancel has been handled, so its walk stops at its first report.
    bindAll(gatedStart());
    gate->close();
    for (int i = 0; i < 4; ++i) fs::create_directories(cards / "deep" / ("d" + std::to_string(i)) / "e");
    const auto reply = h->evalAwait("(() => { const p = tachoAnalyze(" + js((cards / "a1.ddd").string()) +
                                    "); tachoCancelAnalyze(); return p; })()");
    ASSERT_TRUE(startsWith(reply, "{\"ok\":true")) << reply.value_or("none").substr(0, 300);
    EXPECT_NE(reply->find("\"scanCancelled\":true"), std::string::npos);
    EXPECT_NE(reply->find("\"groupResolved\":false"), std::string::npos);
    EXPECT_EQ(shell.currentFile, (cards / "a1.ddd").string());  // a cancelled analysis still becomes current
    EXPECT_TRUE(shell.currentRequest.cancelled);
}

TEST_F(AnalysisPage, AWorkerThatCannotStartIsAnsweredAndTheSlotKept) {
    bindAll([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js((cards / "a1.ddd").string()) + ").then(r => r.error)"),
              "\"Analyse fehlgeschlagen.\"");
    const fs::path vu = temp.path() / "vu.ddd";
    testing::writeFileBytes(vu, testing::vehicleDownloadOf());
    EXPECT_EQ(h->evalAwait("tachoAnalyze(" + js(vu.string()) + ").then(r => r.error)"), "\"Analyse fehlgeschlagen.\"");
    EXPECT_FALSE(shell.analysisThread.joinable());
    EXPECT_TRUE(shell.currentFile.empty());
}

TEST_F(AnalysisPage, ShutdownSupersedesTheRunningAnalysis) {
    bindAll(gatedStart());
    gate->close();
    ASSERT_TRUE(h->evalAwait("(window.pending = tachoAnalyze(" + js((cards / "a1.ddd").string()) +
                             ").then(JSON.stringify), 0)"));
    ASSERT_TRUE(h->engine().pumpUntil([&] { return shell.analysisThread.joinable(); }, testing::kPageWaitMs));
    // The held worker goes on only once the shutdown has made every request stale.
    shutDownDashboard(shell, [this] { openGate(); });
    EXPECT_EQ(h->evalAwait("window.pending"), "\"{\\\"ok\\\":false,\\\"superseded\\\":true}\"");
    EXPECT_TRUE(shell.currentFile.empty());
}

TEST_F(AnalysisPage, OpenProgressPostsAfterTheQuietPeriodWhileTheTicketIsCurrent) {
    bindAll();
    const std::int64_t ticket = ++shell.analysisGeneration;
    auto progress = openProgressCallback(h->engine(), shell, ticket);
    walk::Progress p;
    p.folders = 3;
    p.files = 10;
    p.tachoFiles = 2;
    EXPECT_TRUE(progress(p));  // first report: quiet
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(progress(p));  // after the quiet period: posted
    ASSERT_TRUE(h->waitFor("progress.length === 1"));
    EXPECT_EQ(h->evalAwait("JSON.stringify(progress[0])"),
              "\"{\\\"phase\\\":\\\"walk\\\",\\\"folders\\\":3,\\\"files\\\":10,\\\"tacho\\\":2,\\\"read\\\":0,\\\"toRead\\\":0}\"");
    // A post still queued when a newer request takes the generation is not evaluated.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(progress(p));
    ++shell.analysisGeneration;
    h->pump(300);
    EXPECT_EQ(h->evalAwait("progress.length"), "1");
    shell.analysisGeneration = ticket;
    shell.cancelledGeneration = ticket;
    EXPECT_FALSE(progress(p));  // cancelled: the walk stops
    shell.cancelledGeneration = 0;
    ++shell.analysisGeneration;
    EXPECT_FALSE(progress(p));  // superseded
}

// The join rule through the real engine: a second start while the worker runs is busy; the
// reply comes once the worker ends; a thread that cannot start answers its failure and
// releases the flag.
TEST_F(AnalysisPage, JoinedJobsAreBusyWhileRunningAndAnswerStartFailures) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> running{false};
    std::atomic<bool> cancel{true};
    std::thread slot;
    bool failStart = false;
    h->engine().bindAsync("job", [&](const std::string& id, const std::string&) {
        JoinedJob job;
        job.slot = &slot;
        job.running = &running;
        job.cancel = &cancel;
        job.work = [released]() -> std::string {
            released.wait();
            throw std::filesystem::filesystem_error("cannot open", "/x/a.ddd",
                                                    std::make_error_code(std::errc::permission_denied));
        };
        job.failurePrefix = "Suche fehlgeschlagen: ";
        job.fixedFailure = "{\"ok\":false,\"error\":\"Suche fehlgeschlagen.\"}";
        ThreadStart start = startStdThread;
        if (failStart) {
            start = [](std::function<void()>) -> std::thread {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            };
        }
        startJoinedJob(h->engine(), id, std::move(job), start);
    });
    ASSERT_TRUE(h->loadPage("<!doctype html><p>jobs</p>"));
    ASSERT_TRUE(h->evalAwait("(window.first = job().then(JSON.stringify), 0)"));
    ASSERT_TRUE(h->engine().pumpUntil([&] { return running.load(); }, testing::kPageWaitMs));
    EXPECT_FALSE(cancel.load());
    EXPECT_EQ(h->evalAwait("job().then(JSON.stringify)"), "\"{\\\"ok\\\":false,\\\"busy\\\":true}\"");
    release.set_value();
    EXPECT_EQ(h->evalAwait("window.first"),
              "\"{\\\"ok\\\":false,\\\"error\\\":\\\"Suche fehlgeschlagen: Zugriff verweigert: /x/a.ddd\\\"}\"");
    failStart = true;
    EXPECT_EQ(h->evalAwait("job().then(r => r.error)"), "\"Suche fehlgeschlagen.\"");
    EXPECT_FALSE(running.load());
    if (slot.joinable()) slot.join();
}

}  // namespace
}  // namespace ddd::app
