// "Show in folder" made for real: the program's own gdbus call on a session bus of the test's own
// (dbus-run-session), answered by a test service that stands where a file manager would
// (tests/support/file_manager_service.py; the machines the tests run on have no file manager).
// What the service receives is what a file manager would get.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SourceDir.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

std::string systemPython() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

struct FileManagerBusTest : ::testing::Test {
    void SetUp() override {
        if (!testing::haveTools({"dbus-run-session", "gdbus"})) GTEST_SKIP() << "dbus-run-session or gdbus missing";
        if (platform::runAndCapture({systemPython(), "-c", "from gi.repository import Gio"}).exitCode != 0)
            GTEST_SKIP() << "no python3-gi";
        platform::SpawnOptions options;
        options.searchPath = true;
        options.newProcessGroup = true;  // the bus and the service end together
        options.silenceErrors = true;
        const std::string script = (testing::sourceDir() / "tests/support/file_manager_service.py").string();
        service = platform::spawnProcess(
                      "dbus-run-session", {"dbus-run-session", "--", systemPython(), script, record(), ready()}, options)
                      .pid;
        ASSERT_GT(service, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(ready()) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(fs::exists(ready())) << "the test file manager did not start";
        bus.emplace("DBUS_SESSION_BUS_ADDRESS", testing::fileText(ready()));
    }
    void TearDown() override {
        bus.reset();
        if (service > 0) platform::stopProcessGroup(service, 2000);
    }
    std::string record() const { return (work.path() / "calls.txt").string(); }
    std::string ready() const { return (work.path() / "bus.txt").string(); }

    testing::TempDir work;
    testing::TempDir files;
    int service = -1;
    std::optional<testing::ScopedEnv> bus;
};

// The saved file is handed over as one file URI whose name cannot break out of the call's
// argument text: blanks, umlauts, a quote and a percent sign arrive encoded, the folders intact.
TEST_F(FileManagerBusTest, ShowItemsReceivesTheSavedFileAsOneUri) {
    struct ShownFileCase {
        std::string name;
        std::string uriName;
    };
    const ShownFileCase cases[] = {
        {"Bericht Anna Berg 28.04.2023.pdf", "Bericht%20Anna%20Berg%2028.04.2023.pdf"},
        {"M\xC3\xBCller M\xC3\xA4rz.xlsx", "M%C3%BCller%20M%C3%A4rz.xlsx"},
        {"O'Brien 100%.pdf", "O%27Brien%20100%25.pdf"},
    };
    LinuxShellHost host;
    std::string want;
    for (const ShownFileCase& c : cases) {
        const fs::path file = files.write("Berichte 2023/" + c.name, "%PDF");
        std::promise<bool> verdict;
        host.revealInExplorer(file.string(), [&verdict](bool shown) { verdict.set_value(shown); });
        EXPECT_TRUE(verdict.get_future().get()) << c.name;
        want += "ShowItems\t\tfile://" + (files.path() / "Berichte%202023").string() + "/" + c.uriName + "\n";
        EXPECT_EQ(testing::fileText(record()), want) << c.name;
    }
}

// The desktop the test machines have: no file manager on a session bus and nothing xdg-open can
// open a folder with. The real helpers fail, and the host says the folder was not shown.
TEST(RealRevealHelpers, WithoutAFileManagerTheFolderIsNotShown) {
    if (!testing::haveTools({"gdbus", "xdg-open"})) GTEST_SKIP() << "gdbus or xdg-open missing";
    testing::TempDir home;
    testing::ScopedEnv homeEnv("HOME", home.path().string());
    testing::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    testing::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    testing::ScopedEnv noWayland("WAYLAND_DISPLAY", std::nullopt);
    testing::ScopedEnv noBrowser("BROWSER", std::nullopt);
    testing::ScopedEnv noDesktop("XDG_CURRENT_DESKTOP", std::nullopt);
    const fs::path file = home.write("Berichte/Bericht.pdf", "%PDF");
    LinuxShellHost host;
    std::promise<bool> verdict;
    host.revealInExplorer(file.string(), [&verdict](bool shown) { verdict.set_value(shown); });
    EXPECT_FALSE(verdict.get_future().get());
}

}  // namespace
}  // namespace ddd::app
