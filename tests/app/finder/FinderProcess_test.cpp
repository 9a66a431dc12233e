// The finder as its own process: the first scan, a live change, a second start that reads
// nothing again, SIGTERM, and the hand-over file a dashboard leaves for it.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ddd/app/finder/FinderLaunch.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "tests/support/Desktop.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

// An upper bound for polls and exit waits, in milliseconds. A passing run leaves each poll as soon
// as its condition holds, so the size only costs time when something fails.
constexpr int kWaitMs = 90000;

// Reads the whole file again every 100 ms until the text turns up, so it can follow a log another
// process is still writing. On timeout it returns false instead of failing the test; the caller
// asserts and prints the log.
bool waitForText(const std::string& file, const std::string& text, int timeoutMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (testing::fileText(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The position of each text in the log, in the order given; npos when one is missing or
// out of order.
bool inOrder(const std::string& log, const std::vector<std::string>& texts) {
    // Each search starts at the beginning of the last match, not behind it, so two equal
    // neighbours in the list would both be met by one occurrence.
    std::size_t at = 0;
    for (const std::string& text : texts) {
        at = log.find(text, at);
        if (at == std::string::npos) return false;
    }
    return true;
}

// Points the settings, home and runtime folders into one temporary folder, so the child processes
// inherit these variables and two starts within a test share their state. `dir` must stay the
// first member: the others build their values from its path, and it is destroyed after them.
struct FinderProcess : ::testing::Test {
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!testing::haveTools({"chromium-headless-shell"}))
            GTEST_SKIP() << "no headless browser";
        std::filesystem::create_directories(settingsFolder());
        // The temporary stream closes at the end of this statement, so the setting is on disk
        // before a finder process starts.
        std::ofstream(settingsFilePath()) << "scanWholeDisk=0\n";
    }

    testing::TempDir dir;
    testing::ScopedEnv appData{"APPDATA", dir.path().string() + "/settings"};
    testing::ScopedEnv home{"HOME", dir.path().string() + "/home"};
    testing::ScopedEnv config{"XDG_CONFIG_HOME", dir.path().string() + "/home/.config"};
    testing::ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    testing::ScopedEnv headless{"DDD_HEADLESS", "1"};
};

TEST_F(FinderProcess, ScansWatchesAndStartsAgainFromTheArchive) {
    const std::string data = (dir.path() / "data").string();
    dir.write("data/a.ddd", testing::text(testing::cardFile("DF00000000011000", "Adler", {{}})));
    dir.write("data/b.ddd", testing::text(testing::cardFile("DF00000000022000", "Berg", {{}})));
    const std::string log = (dir.path() / "first.txt").string();
    const auto first = testing::startProgram({"--finder", "--scan", data}, log);
    // This text marks the end of the first scan. The order check below reads the log just once, so
    // it must not run earlier.
    ASSERT_TRUE(waitForText(log, " ms in all")) << testing::fileText(log);
    EXPECT_TRUE(inOrder(testing::fileText(log),
                        {"finder start: 1 folders to scan, 0 without subfolders, no preset",
                         "finder watch: 1 folders to watch", "finder seed: ", "finder likely: ",
                         "finder scan: the walk of 1 folders begins", "complete, walk "}))
        << testing::fileText(log);
    // The first process is still running and has finished its scan, so only its watch can report
    // this third file: 2 -> 3.
    dir.write("data/c.ddd", testing::text(testing::cardFile("DF00000000033000", "Vogel", {{}})));
    EXPECT_TRUE(waitForText(log, "the index changes, files 2 -> 3")) << testing::fileText(log);
    ::kill(first.pid, SIGTERM);
    // SIGTERM must lead to an ordinary exit with code 0. Waiting here also keeps the two processes
    // from overlapping on the same settings and archive.
    EXPECT_EQ(testing::waitForExit(first.pid, kWaitMs), 0) << testing::fileText(log);

    const std::string again = (dir.path() / "second.txt").string();
    const auto second = testing::startProgram({"--finder", "--scan", data}, again);
    ASSERT_TRUE(waitForText(again, " ms in all")) << testing::fileText(again);
    // Zero files read means that c.ddd, which came in through the watch, was stored just like
    // a.ddd and b.ddd from the scan.
    EXPECT_NE(testing::fileText(again).find("3 files, 0 read, 3 from archive"), std::string::npos)
        << testing::fileText(again);
    ::kill(second.pid, SIGTERM);
    EXPECT_EQ(testing::waitForExit(second.pid, kWaitMs), 0);
}

// A host whose finder processes run the program built beside the tests.
TEST_F(FinderProcess, TheStartedFinderTakesTheHandOverFile) {
    LinuxShellHost host(testing::programPath());
    FinderHandover handover;
    handover.folders = {(dir.path() / "data").string()};
    handover.preset.plate = "B AB 1";
    std::filesystem::create_directories(dir.path() / "data");
    ASSERT_TRUE(launchFinderFor(host, handover));
    ASSERT_EQ(host.finderProcesses().size(), 1u);
    const int pid = host.finderProcesses().front();
    // Counts the entries whose name begins with "finder-start-"; `rfind(text, 0) == 0` matches at
    // position 0 only.
    const auto handoverFiles = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(settingsFolder()))
            if (entry.path().filename().string().rfind("finder-start-", 0) == 0) ++count;
        return count;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // The file disappearing is the sign that the started process took it. If the time runs out,
    // the loop ends and the check below reports the count that is left.
    while (handoverFiles() != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handoverFiles(), 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(host.waitForFinderExit(pid, kWaitMs), 0);
}

}  // namespace
}  // namespace ddd::app
