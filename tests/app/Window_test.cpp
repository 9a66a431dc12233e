// The program's real window under a virtual display: the start page, closing the window and the
// clipboard, driven with xdotool as a user would (the real dialogs: tests/app/shell/RealDialogs_test).
#include <gtest/gtest.h>
#include <chrono>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

using testing::ScopedEnv;

constexpr int kWindowWaitMs = 90000;

struct WindowTest : ::testing::Test {
    void SetUp() override {
        if (!testing::haveTools({"Xvfb", "xdotool", "import", "chromium"})) GTEST_SKIP() << "no desktop tools";
        display = std::make_unique<testing::XvfbDisplay>();
        if (!display->started()) GTEST_SKIP() << "Xvfb did not start";
    }
    void TearDown() override { display.reset(); }

    // The program's window, once it shows the page (the window appears before the page).
    std::string waitForWindow() {
        const std::string id = testing::waitForOutput(
            {"xdotool", "search", "--name", "^QUORVELIN DDD$"}, kWindowWaitMs);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return id.substr(0, id.find('\n'));
    }

    std::string shot(const std::string& name) {
        const std::string path =
            (std::filesystem::path(testing::programPath()).parent_path() / name).string();
        platform::runAndCapture({"import", "-window", "root", path});
        return path;
    }

    bool profileLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind("brelvan-browser-", 0) == 0) return true;
        return false;
    }

    testing::TempDir dir;
    ScopedEnv appData{"APPDATA", dir.path().string() + "/settings"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.path().string()};
    ScopedEnv headless{"DDD_HEADLESS", std::nullopt};
    std::unique_ptr<testing::XvfbDisplay> display;
};

TEST_F(WindowTest, ClosingTheWindowEndsTheProgramNormally) {
    const std::string errors = (dir.path() / "stderr.txt").string();
    const auto run = testing::startProgram({}, errors);
    const std::string window = waitForWindow();
    ASSERT_FALSE(window.empty()) << testing::fileText(errors);
    EXPECT_TRUE(std::filesystem::exists(shot("window-picker.png")));
    platform::runAndCapture({"xdotool", "windowfocus", "--sync", window, "key", "ctrl+w"});
    EXPECT_EQ(testing::waitForExit(run.pid, kWindowWaitMs), 0) << testing::fileText(errors);
    EXPECT_FALSE(profileLeft());
    EXPECT_TRUE(testing::processesMentioning(dir.path().string() + "/brelvan-browser-").empty());
}

TEST_F(WindowTest, ChosenGermanAndDarkStartWithoutPicker) {
    AppSettings settings;
    settings.langChosen = true;
    settings.uiLang = "de-CH";
    settings.theme = "dark";
    ASSERT_TRUE(saveSettings(settings));
    const std::string errors = (dir.path() / "stderr.txt").string();
    const auto run = testing::startProgram({}, errors);
    ASSERT_FALSE(waitForWindow().empty()) << testing::fileText(errors);
    EXPECT_TRUE(std::filesystem::exists(shot("window-dark-de.png")));
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(testing::waitForExit(run.pid, kWindowWaitMs), 0) << testing::fileText(errors);
    EXPECT_FALSE(profileLeft());
}

TEST_F(WindowTest, ClipboardTakesTextFromThePage) {
    if (!testing::haveTools({"xclip"})) GTEST_SKIP() << "no xclip";
    testing::PageHarness h(false);
    ASSERT_TRUE(h.started()) << h.startDetail();
    LinuxShellHost host;
    host.setEngine(&h.engine());
    ASSERT_TRUE(h.loadPage("<p>clip</p>"));
    EXPECT_TRUE(host.copyToClipboard("Grüße"));
    // The browser takes the X selection on its own thread after the page's write has resolved:
    // a loaded machine shows the text a moment later, so the test waits for it within a limit.
    std::string pasted;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        pasted = platform::runAndCapture({"xclip", "-o", "-selection", "clipboard"}).output;
        if (pasted == "Grüße") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(pasted, "Grüße");
    EXPECT_FALSE(host.copyToClipboard(""));
    host.setEngine(nullptr);
}

}  // namespace
}  // namespace ddd::app
