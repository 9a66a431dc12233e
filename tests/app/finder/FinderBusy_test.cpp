// The finder window answers the page while it is busy: while the watch of a large tree is set
// up, and while a day query reads hundreds of unit downloads. These are functional tests of
// "answers meanwhile": each checks the order of events (the page call is answered while the
// slow work still runs), not a speed. The day's reads are held in the file-reading seam until
// the page call has been answered, so the query is still reading then on any machine, however
// quick or loaded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/bindings/FinderBindings.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/ReadHook.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPage = "<!doctype html><p>finder</p>";
constexpr std::uint32_t kDay = 1717977600;  // 2024-06-10 00:00 UTC
constexpr int kSlowMs = 600000;
constexpr std::uint32_t kSpeedMinutes = 1000;

// Reads of the files of one folder, held on any thread but the window's until let go, and
// counted: those of the window's thread are never held (a held window could not answer). The
// first held read wakes the window's loop, which waits for it.
struct HeldReads {
    fs::path folder;
    std::function<void()> wake;
    std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int held = 0;
    int onWindow = 0;

    void seen(const fs::path& path) {
        if (path.parent_path() != folder) return;
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() == window) {
            ++onWindow;
            return;
        }
        if (++held == 1) wake();
        changed.wait(lock, [this] { return open; });
    }
    void letGo() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int heldSoFar() {
        std::lock_guard lock(mutex);
        return held;
    }
    int readOnWindow() {
        std::lock_guard lock(mutex);
        return onWindow;
    }
};

// The host of these tests: the save dialog answers a path at once and the PDF of a report is
// taken as written, so that a report call ends when its HTML is built.
class ReportHost : public LinuxShellHost {
  public:
    std::string choosePdfSavePath(const std::string& name) override { return "/tmp/" + name; }
    void renderReportPdfAsync(const std::string& id, const std::string& html, const std::string&, bool) override {
        builtHtml = html;
        engine_->resolve(id, 0, "true");
    }
    void useEngine(engine::Engine* engine) { engine_ = engine; }
    std::string builtHtml;

  private:
    engine::Engine* engine_ = nullptr;
};

class FinderBusy : public ::testing::Test {
  protected:
    void SetUp() override {
        archive::setFileArchiveFolder({});
        fs::create_directories(settingsFolder());
        std::ofstream(settingsFilePath(), std::ios::trunc) << "scanWholeDisk=0\n";
    }

    void TearDown() override {
        reads_.letGo();
        hook_.reset();
        stopFinder(runtime_);
    }

    // Binds the finder's calls and opens the page.
    bool openPage() {
        host_.setEngine(&h_.engine());
        host_.useEngine(&h_.engine());
        bindFinder(h_.engine(), runtime_, host_);
        return h_.loadPage(kPage);
    }

    // An index of 512 unit downloads of one vehicle with two blocks of detailed speed, each
    // downloaded on the queried day so that no download settles the day and a day query reads
    // every one of them.
    void index512UnitDownloads() {
        testing::VuSpec spec;
        spec.vin = "WDB12345678901234";
        spec.plate = "B AB 1";
        spec.currentTime = kDay + 12 * 3600;
        testing::VuDaySpec day;
        day.date = kDay;
        day.activityWords = {testing::changeWord(0, 0), testing::changeWord(480, 3), testing::changeWord(600, 0)};
        day.cardIw = {testing::insertion("Meyer", "DX1", kDay + 8 * 3600, kDay + 10 * 3600)};
        spec.days = {day};
        for (int block = 0; block < 2; ++block) {
            std::vector<testing::VuSpeedSpec> minutes;
            for (std::uint32_t m = 0; m < kSpeedMinutes; ++m)
                minutes.push_back(testing::vuSpeedMinute(kDay - 90 * 86400 + (block * kSpeedMinutes + m) * 60, 50));
            spec.speed.push_back(std::move(minutes));
        }
        const fs::path first = temp_.write("vu/000.ddd", testing::text(testing::writeVuGen1(spec)));
        ASSERT_GE(fs::file_size(first), 2u * kSpeedMinutes * 60);
        std::vector<finder::VehicleFile> links;
        for (int i = 1; i < 512; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.ddd", i);
            fs::create_hard_link(first, first.parent_path() / name);
            links.push_back({(first.parent_path() / name).string(), spec.vin, spec.plate});
        }

        runtime_.index->scanPathsAfresh({first.string()}, {});
        runtime_.index->appendVehicleFiles(links);
        ASSERT_EQ(runtime_.index->vehicleFiles.size(), 512u);
    }

    // From here on the reads of the downloads wait until the test lets them go.
    void holdTheReads() {
        reads_.folder = temp_.path() / "vu";
        reads_.wake = [this] { h_.engine().dispatch([] {}); };
        hook_ = std::make_unique<platform::testing::ScopedReadHook>([this](const fs::path& p) { reads_.seen(p); });
    }

    // Waits until the job started in the page holds a read of a download on a worker.
    bool jobIsReading() {
        return h_.engine().pumpUntil([this] { return reads_.heldSoFar() > 0; }, testing::kPageWaitMs);
    }

    // The round trip of a page call in milliseconds, measured by the page.
    std::string statsRoundTrip() {
        return h_.evalString("(async()=>{const t=performance.now();await DeruzOvodud.stats();"
                             "return String(Math.round(performance.now()-t));})()")
            .value_or("no answer");
    }

    testing::TempDir temp_;
    testing::ScopedEnv appData_{"APPDATA", (temp_.path() / "settings").string()};
    testing::ScopedEnv home_{"HOME", (temp_.path() / "home").string()};
    testing::ScopedEnv config_{"XDG_CONFIG_HOME", (temp_.path() / "home/.config").string()};
    testing::PageHarness h_;
    HeldReads reads_;
    std::unique_ptr<platform::testing::ScopedReadHook> hook_;
    ReportHost host_;
    FinderRuntime runtime_;
};

TEST_F(FinderBusy, APageCallIsAnsweredWhileTheWatchOf20000FoldersIsSetUp) {
    if (!h_.started()) GTEST_SKIP() << "no headless browser: " << h_.startDetail();
    const fs::path data = temp_.path() / "data";
    for (int i = 0; i < 200; ++i) {
        for (int j = 0; j < 100; ++j) fs::create_directories(data / ("f" + std::to_string(i)) / ("g" + std::to_string(j)));
    }
    ASSERT_TRUE(openPage());
    startFinderScans(h_.engine(), runtime_, {data.string()}, FinderPreset{}, {});
    ASSERT_NE(runtime_.folderWatch, nullptr);
    const std::string ms = statsRoundTrip();
    // The answer came while the watch thread still armed the tree.
    EXPECT_TRUE(runtime_.folderWatch->settingUp()) << "answered after " << ms << " ms";
    std::cout << "[ finder ] stats answered in " << ms << " ms while the watch was set up\n";
}

TEST_F(FinderBusy, APageCallIsAnsweredWhileADayQueryReads512UnitDownloads) {
    if (!h_.started()) GTEST_SKIP() << "no headless browser: " << h_.startDetail();
    ASSERT_NO_FATAL_FAILURE(index512UnitDownloads());
    ASSERT_TRUE(openPage());
    holdTheReads();
    h_.evalAwait("(window.__order=[],window.__query=DeruzOvodud.query({plate:'B AB 1',y:2024,mo:6,d:10,hStart:9})"
                 ".then((r)=>{__order.push('query');return r;}),1)");
    ASSERT_TRUE(jobIsReading());
    const std::string ms = statsRoundTrip();
    h_.evalAwait("(__order.push('stats'),1)");
    reads_.letGo();
    ASSERT_TRUE(h_.waitFor("__order.length==2", kSlowMs));
    EXPECT_EQ(h_.evalString("__order.join()"), "stats,query") << "stats answered after " << ms << " ms";
    EXPECT_EQ(reads_.readOnWindow(), 0);
    // The query itself answers in full once its reading is done.
    EXPECT_EQ(h_.evalAwait("__query.then((r)=>r.activity.files.length>0)", kSlowMs), "true");
    std::cout << "[ finder ] stats answered in " << ms << " ms while the day query read 512 downloads\n";
}

TEST_F(FinderBusy, APageCallIsAnsweredWhileTheReportOfADayIsBuilt) {
    if (!h_.started()) GTEST_SKIP() << "no headless browser: " << h_.startDetail();
    ASSERT_NO_FATAL_FAILURE(index512UnitDownloads());
    ASSERT_TRUE(openPage());
    holdTheReads();
    h_.evalAwait("(window.__order=[],window.__report=DeruzOvodud.report({plate:'B AB 1',y:2024,mo:6,d:10,hStart:9})"
                 ".then((r)=>{__order.push('report');return r;}),1)");
    ASSERT_TRUE(jobIsReading());
    const std::string ms = statsRoundTrip();
    h_.evalAwait("(__order.push('stats'),1)");
    reads_.letGo();
    ASSERT_TRUE(h_.waitFor("__order.length==2", kSlowMs));
    EXPECT_EQ(h_.evalString("__order.join()"), "stats,report") << "stats answered after " << ms << " ms";
    EXPECT_EQ(reads_.readOnWindow(), 0);
    // The report was built in full from the day's downloads and handed on as the PDF.
    EXPECT_EQ(h_.evalAwait("__report.then((r)=>r===true)", kSlowMs), "true");
    EXPECT_NE(host_.builtHtml.find("B AB 1"), std::string::npos);
    std::cout << "[ finder ] stats answered in " << ms << " ms while the report of the day was built\n";
}

}  // namespace
}  // namespace ddd::app
