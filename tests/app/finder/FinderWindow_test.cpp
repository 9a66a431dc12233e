// The finder window's page calls on the real engine: the first scan, the preset, the folder
// choices of tf_scan, queued requests and the signature checks.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/bindings/FinderBindings.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/finder/FinderVerify.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/walk/Testing.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// A minimal page with just the two callbacks the scans call: `__ended` gathers one flag per
// finished scan, so its length counts scans, and `__result` keeps the latest result.
constexpr const char* kFinderWindowPage =
    "<!doctype "
    "html><p>finder</p><script>window.__ended=[];window.__finderScanEnded=(f)=>__ended.push(f);"
    "window.__finderScanResult=(r)=>{window.__result=r;};</script>";

// Replaces the whole settings file, so a setting left out of `text` does not survive from an
// earlier call.
void writeSettings(const std::string& text) {
    std::filesystem::create_directories(settingsFolder());
    std::ofstream(settingsFilePath(), std::ios::trunc) << text;
}

// Holds every thread the runtime starts until it is opened.
struct ThreadGate {
    // Non-null exactly while the gate is closed; the clean-up in the test relies on this.
    std::shared_ptr<std::promise<void>> promise;
    std::shared_future<void> opened;
    // Starts open: with no promise yet, open() first calls close() to make one and then fulfils
    // it. `opened` is thus valid from the beginning, and threads pass straight through.
    ThreadGate() { open(); }
    void close() {
        promise = std::make_shared<std::promise<void>>();
        opened = promise->get_future().share();
    }
    void open() {
        if (!promise) close();
        // A promise can be fulfilled only once, so it is dropped right after; a later close()
        // makes a new one.
        promise->set_value();
        promise.reset();
    }
    ThreadStart start() {
        return [this](std::function<void()> body) {
            // The future is copied when the thread is started. A thread therefore waits for the
            // gate as it was at that moment, and a later close() does not stop it.
            std::shared_future<void> wait = opened;
            return std::thread([wait, body = std::move(body)] {
                wait.wait();
                body();
            });
        };
    }
};

TEST(FinderWindow, PageCallsScansAndChecks) {
    testing::TempDir temp;
    testing::ScopedEnv appData("APPDATA", (temp.path() / "settings").string());
    testing::ScopedEnv home("HOME", (temp.path() / "home").string());
    testing::ScopedEnv config("XDG_CONFIG_HOME", (temp.path() / "home/.config").string());
    archive::setFileArchiveFolder({});
    writeSettings("scanWholeDisk=0\n");
    const auto data = temp.path() / "data";
    temp.write("data/card.ddd", testing::text(testing::cardFile("DF00000123456789", "Adler", {{}})));
    const auto vuPath = temp.write("data/vu.ddd", testing::text(testing::vuFile(
        "WDB12345678901234", "B AB 123", 13, {testing::insertion("Adler", "DF00000123456789", 1704103200, 1704110400)},
        1704200000)));
    temp.write("other/second.ddd", testing::text(testing::cardFile("DF00000999999999", "Berg", {{}})));

    // Declared before the runtime's block, so the engine outlives the runtime whose threads work
    // with it.
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    testing::FakeTools tools;
    LinuxShellHost host;
    host.setEngine(&h.engine());
    ThreadGate gate;
    {
        FinderRuntime runtime;
        runtime.startThread = gate.start();
        // Stops the finder on each way out of the block, including a failed ASSERT. It is declared
        // after `runtime` and so runs before that is destroyed. The gate has to be opened first: a
        // thread still held there would never end, and waiting for it would hang.
        struct Stop {
            FinderRuntime& runtime;
            ThreadGate& gate;
            ~Stop() {
                if (gate.promise) gate.open();
                stopFinder(runtime);
            }
        } stop{runtime, gate};
        bindFinder(h.engine(), runtime, host);
        ASSERT_TRUE(h.loadPage(kFinderWindowPage));
        // True before the first scan has been started; the same call gives false further down,
        // once the scan is over.
        EXPECT_EQ(h.evalAwait("DeruzOvodud.startScanning()"), "true");
        // Asks for the numbers before there are any. The trailing `,1` gives evalAwait a plain
        // value, so the test goes on while the promise stays open until the scan answers it.
        h.evalAwait("(window.__stats=null,DeruzOvodud.scanned().then((s)=>{window.__stats=s;}),1)");
        startFinderScans(h.engine(), runtime, {data.string()}, FinderPreset{"B AB 123", "", ""}, {});
        ASSERT_TRUE(h.waitFor("window.__stats&&window.__ended.length==1"))
            << h.evalAwait("JSON.stringify([window.__ended,window.__stats,window.__result])").value_or("?")
            << runtime.scanning.load() << runtime.indexReady << runtime.waitingStatsCalls.size()
            << h.evalAwait("DeruzOvodud.scanned().then(JSON.stringify)").value_or("none");
        EXPECT_EQ(h.evalAwait("JSON.stringify(__ended)"), "\"[true]\"");
        // card.ddd and vu.ddd; second.ddd lies in "other", outside the scanned folder.
        EXPECT_EQ(h.evalAwait("__stats.files"), "2");
        EXPECT_EQ(h.evalAwait("JSON.stringify(__result)"),
                  "\"{\\\"foldersUnreadable\\\":0,\\\"rootsUnreadable\\\":0,\\\"incomplete\\\":false,"
                  "\\\"namesNotText\\\":[],\\\"foldersNotText\\\":[]}\"");
        // The folder was passed in as an asked root and is remembered after the scan, which the
        // covered answers below depend on.
        EXPECT_EQ(runtime.rememberedRoots, std::vector<std::string>{data.string()});
        EXPECT_EQ(h.evalAwait("DeruzOvodud.preset().then(JSON.stringify)"),
                  "\"{\\\"plate\\\":\\\"B AB 123\\\",\\\"vin\\\":\\\"\\\",\\\"name\\\":\\\"\\\"}\"");
        // The preset is handed out once: the first call gets it, the second gets null.
        EXPECT_EQ(h.evalAwait("DeruzOvodud.preset()"), "null");
        EXPECT_EQ(h.evalAwait("DeruzOvodud.startScanning()"), "false");
        EXPECT_EQ(h.evalAwait("DeruzOvodud.title('Suche\\u0001 B AB 123')"), "null");
        EXPECT_EQ(h.evalAwait("DeruzOvodud.scanned().then((s)=>s.files)"), "2");

        // Folder choices: too large before covered, covered, cancelled.
        const auto scan = [&] { return h.evalString("DeruzOvodud.scan().then(JSON.stringify,(e)=>'rejected:'+e)"); };
        tools.answer("zenity", "/\n");
        EXPECT_EQ(scan(), "{\"tooLarge\":true}");
        // "sub" is never created. Covered is decided by the path lying under the remembered
        // "data".
        tools.answer("zenity", (data / "sub").string() + "\n");
        EXPECT_EQ(scan(), "{\"covered\":true,\"wholeDisk\":false}");
        // The dialog ending with code 1 and no output is what counts as cancelled.
        tools.answer("zenity", "", 1);
        EXPECT_EQ(scan(), "{\"cancelled\":true}");
        {
            // A folder under a saved drive counts as searched with the whole computer.
            const auto drive = temp.path() / "drive";
            std::filesystem::create_directories(drive / "in");
            walk::testing::ScopedBroadRootOverride broad(drive);
            writeSettings("scanWholeDisk=1\n");
            // The drive is put straight into the list, without a scan, and taken out again below,
            // so that the later comparison of remembered roots sees only folders chosen through
            // the page.
            runtime.rememberedRoots.push_back(drive.string());
            tools.answer("zenity", (drive / "in").string() + "\n");
            EXPECT_EQ(scan(), "{\"covered\":true,\"wholeDisk\":true}");
            runtime.rememberedRoots.pop_back();
            writeSettings("scanWholeDisk=0\n");
        }

        // While a scan runs: a chosen folder and a refresh wait for one follow-up scan.
        gate.close();
        // The promise is kept in `__rescan` and read only after the gate is open; awaiting it here
        // would block for good.
        h.evalAwait("(window.__rescan=DeruzOvodud.rescan().then(JSON.stringify),1)");
        ASSERT_TRUE(runtime.scanning.load());
        tools.answer("zenity", (temp.path() / "other").string() + "\n");
        EXPECT_EQ(scan(), "{\"queued\":true}");
        EXPECT_EQ(h.evalString("DeruzOvodud.rescan().then(JSON.stringify)"), "{\"queued\":true}");
        // A query asked during the scan says so (it is answered on the query thread, held by the
        // gate like every thread of the runtime).
        h.evalAwait("(window.__query=DeruzOvodud.query({plate:'X'}).then(JSON.stringify),1)");
        gate.open();
        EXPECT_NE(h.evalString("window.__query").value_or("").find("\"scanning\":true}"), std::string::npos);
        // One end from the first scan, one from the rescan and one from the follow-up. The queued
        // folder and the queued refresh share that last scan, otherwise there would be four.
        ASSERT_TRUE(h.waitFor("window.__ended.length==3"));
        // The rescan had started before "other" was chosen, so it still reports 2 files. Only the
        // follow-up adds second.ddd, which makes 3 below.
        EXPECT_NE(h.evalString("window.__rescan").value_or("").find("\"files\":2"), std::string::npos);
        EXPECT_EQ(runtime.rememberedRoots, (std::vector<std::string>{data.string(), (temp.path() / "other").string()}));
        EXPECT_EQ(h.evalAwait("DeruzOvodud.stats().then((s)=>s.files)"), "3");

        // Signature checks: three waiting calls are answered null by a reset.
        gate.close();
        h.evalAwait("(window.__v=[1,2,3].map(()=>DeruzOvodud.verify('" + vuPath.string() + "')),1)");
        EXPECT_EQ(h.evalAwait("DeruzOvodud.verifyReset()"), "null");
        // The gate is still closed, so no check can have run: the three nulls come from the reset
        // itself.
        EXPECT_EQ(h.evalString("Promise.all(__v).then(JSON.stringify)"), "[null,null,null]");
        gate.open();
        EXPECT_EQ(h.evalString("DeruzOvodud.verify('').then(JSON.stringify)"), "{\"ok\":false}");
        const std::string verify = "DeruzOvodud.verify('" + vuPath.string() + "').then(JSON.stringify)";
        // Read after the call with the empty path, so the differences below count only the checks
        // of vu.ddd.
        const std::uint64_t fresh = verifiedFresh();
        const std::uint64_t stored = verifiedFromArchive();
        const auto first = h.evalString(verify);
        ASSERT_TRUE(first && first->starts_with("{\"ok\":true")) << first.value_or("");
        // The second reply is the same text but comes from the archive: one more stored, one more
        // fresh in total.
        EXPECT_EQ(h.evalString(verify), first);
        EXPECT_EQ(verifiedFresh(), fresh + 1);
        EXPECT_EQ(verifiedFromArchive(), stored + 1);
        // The bytes change, size and modification time are put back: checked again.
        const auto when = std::filesystem::last_write_time(vuPath);
        {
            // Opened for reading and writing, the file is not truncated, so put() replaces the
            // byte at offset 40 and the length stays. The block closes the stream before the time
            // is put back; a write flushed later would set a new modification time.
            std::fstream change(vuPath, std::ios::in | std::ios::out | std::ios::binary);
            change.seekp(40);
            change.put('\x55');
        }
        std::filesystem::last_write_time(vuPath, when);
        EXPECT_TRUE(h.evalString(verify).has_value());
        // Path, size and modification time are as before, so an archive that compared only these
        // would have given the old answer and left this count at one.
        EXPECT_EQ(verifiedFresh(), fresh + 2);

    }
    // Comes after the runtime has been stopped and before the temporary folder goes away.
    archive::setFileArchiveFolder({});
}

}  // namespace
}  // namespace ddd::app
