#include "ddd/app/ProgramLife.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ddd/app/shell/LinuxShellHost.h"
#include "tests/support/Desktop.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

using testing::ScopedEnv;

constexpr int kWaitMs = 90000;

bool anyProfileIn(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("brelvan-browser-", 0) == 0) return true;
    return false;
}

// A browser that hands the program's commands on to the headless shell and keeps a copy of them
// in `copy`, so a test can see how far the program got. The browser's replies go straight back.
std::string copyingBrowser(const std::filesystem::path& folder, const std::string& copy) {
    const std::filesystem::path script = folder / "copying-browser";
    std::ofstream(script) << "#!/bin/sh\ntee '" << copy
                          << "' <&3 4>&- | exec chromium-headless-shell \"$@\" 3<&0 </dev/null\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script.string();
}

// Fresh settings and a private runtime folder for the program's browser profile.
struct FreshRun {
    testing::TempDir dir;
    ScopedEnv appData{"APPDATA", dir.path().string() + "/settings"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    ScopedEnv display{"DISPLAY", std::nullopt};
    std::string errors = (dir.path() / "stderr.txt").string();
};

TEST(ProgramLife, MissingBrowserNamesThePackageAndEndsWithOne) {
    FreshRun run;
    ScopedEnv browser("DDD_BROWSER", "/nonexistent");
    {
        ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
        const auto child = testing::startProgram({}, run.errors);
        EXPECT_EQ(testing::waitForExit(child.pid, kWaitMs), 1);
        const std::string errors = testing::fileText(run.errors);
        EXPECT_NE(errors.find("DIAG: the browser could not be started"), std::string::npos) << errors;
        EXPECT_NE(errors.find("Installieren Sie das Paket „chromium“"), std::string::npos) << errors;
    }
    ScopedEnv locale("LC_ALL", "en_GB.UTF-8");
    const auto child = testing::startProgram({}, run.errors);
    EXPECT_EQ(testing::waitForExit(child.pid, kWaitMs), 1);
    EXPECT_NE(testing::fileText(run.errors).find("Install the package \"chromium\""), std::string::npos);
    EXPECT_EQ(browserMissingMessage("de-CH", "x").rfind("QUORVELIN DDD kann", 0), 0u);
    EXPECT_EQ(browserMissingMessage("d", "x").rfind("QUORVELIN DDD cannot", 0), 0u);
}

TEST(ProgramLife, TerminationSignalIsANormalEndWithNothingLeftBehind) {
    if (!testing::haveTools({"chromium-headless-shell"})) GTEST_SKIP() << "no headless browser";
    FreshRun run;
    ScopedEnv headless("DDD_HEADLESS", "1");
    const auto child = testing::startProgram({}, run.errors);
    ASSERT_GT(child.pid, 0);
    // Up once its browser runs on a profile in the runtime folder.
    const std::string profile = testing::waitForOutput(
        {"sh", "-c", "ls -d \"$0\"/brelvan-browser-* 2>/dev/null", run.dir.path().string()}, kWaitMs);
    ASSERT_FALSE(profile.empty());
    const std::string profileName = profile.substr(0, profile.find('\n'));
    ASSERT_FALSE(testing::waitForOutput({"pgrep", "-f", profileName}, kWaitMs).empty());
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(testing::waitForExit(child.pid, kWaitMs), 0) << testing::fileText(run.errors);
    EXPECT_FALSE(anyProfileIn(run.dir.path()));
    EXPECT_TRUE(testing::processesMentioning(profileName).empty());
}

TEST(ProgramLife, BrowserEndingOnItsOwnEndsTheProgramWithOne) {
    if (!testing::haveTools({"chromium-headless-shell"})) GTEST_SKIP() << "no headless browser";
    FreshRun run;
    ScopedEnv headless("DDD_HEADLESS", "1");
    const std::string commands = (run.dir.path() / "commands").string();
    ScopedEnv browser("DDD_BROWSER", copyingBrowser(run.dir.path(), commands));
    const auto child = testing::startProgram({}, run.errors);
    // Up once its start is over: the program loads its page only after the browser answered
    // every step of the start (a loaded machine may take many seconds for those).
    ASSERT_FALSE(testing::waitForOutput({"grep", "-a", "-l", "\"Page.navigate\"", commands}, kWaitMs).empty())
        << testing::fileText(run.errors);
    // The browser leads a process group of its own: end all of it, as a crash would.
    const std::string group = testing::waitForOutput({"pgrep", "-P", std::to_string(child.pid)}, kWaitMs);
    ASSERT_FALSE(group.empty());
    ::kill(-std::stoi(group), SIGKILL);
    EXPECT_EQ(testing::waitForExit(child.pid, kWaitMs), 1);
    EXPECT_NE(testing::fileText(run.errors).find("DIAG: the browser ended unexpectedly"), std::string::npos)
        << testing::fileText(run.errors);
    EXPECT_FALSE(anyProfileIn(run.dir.path()));
}

TEST(ProgramLife, FinderChildGetsExactlyItsArgvAndSharesStandardError) {
    if (!testing::haveTools({"chromium-headless-shell"})) GTEST_SKIP() << "no headless browser";
    FreshRun run;
    ScopedEnv headless("DDD_HEADLESS", "1");
    LinuxShellHost host(testing::programPath());
    host.launchFinderScan("/data/x y");
    ASSERT_EQ(host.finderProcesses().size(), 1u);
    const int finder = host.finderProcesses().back();
    ASSERT_FALSE(testing::waitForOutput({"pgrep", "-f", run.dir.path().string() + "/brelvan-browser-"}, kWaitMs)
                     .empty());
    const std::string cmdline = testing::fileText("/proc/" + std::to_string(finder) + "/cmdline");
    EXPECT_EQ(cmdline, testing::programPath() + std::string("\0--finder\0--scan\0/data/x y\0", 27));
    ::kill(finder, SIGTERM);
    EXPECT_EQ(host.waitForFinderExit(finder, kWaitMs), 0);

    // The child writes its diagnostic lines where the parent writes its own.
    ScopedEnv browser("DDD_BROWSER", "/nonexistent");
    const int saved = ::dup(2);
    const int file = ::open(run.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, 2);
    host.launchFinderScan("");
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    ASSERT_EQ(host.finderProcesses().size(), 2u);
    EXPECT_EQ(host.waitForFinderExit(host.finderProcesses().back(), kWaitMs), 1);
    EXPECT_NE(testing::fileText(run.errors).find("DIAG: the browser could not be started"), std::string::npos);
    EXPECT_EQ(randomHandoverToken().size(), 16u);
    EXPECT_NE(randomHandoverToken(), randomHandoverToken());
}

}  // namespace
}  // namespace ddd::app
