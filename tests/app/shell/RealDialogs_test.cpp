// The dialogs with the real zenity under a virtual display, driven as a user would (xdotool
// types a path and presses Enter or Escape); what the program receives is checked. The page
// tests use a stand-in that refuses what the real one refuses; the last test holds that
// stand-in's option lists to the installed zenity's own help.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "ddd/app/shell/Dialogs.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZenityOptions.h"

namespace ddd::app {
namespace {

using testing::pressKey;
using testing::typeDialogPath;

// A call still waiting at the limit has its dialog ended, so the test fails instead of hanging.
template <class Future>
bool ready(Future& answer, int waitMs = testing::kPageWaitMs) {
    if (answer.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready) return true;
    if (waitMs > 0) testing::endDialogs();
    return false;
}

// The dialog's `count`-th window shows while its call waits for the user; a call that returned
// first is a failure that names what it returned.
template <class Future>
::testing::AssertionResult shows(Future& answer, std::size_t count = 1) {
    if (!testing::awaitDialog(count, [&] { return ready(answer, 0); }).empty()) return ::testing::AssertionSuccess();
    if (!ready(answer, 0)) return ::testing::AssertionFailure() << "no zenity window within the page wait";
    try {
        return ::testing::AssertionFailure() << "the dialog's call returned without a window: \"" << answer.get() << '"';
    } catch (const std::exception& failed) {
        return ::testing::AssertionFailure() << "the dialog's call failed without a window: " << failed.what();
    }
}

struct RealDialogTest : ::testing::Test {
    void SetUp() override {
        if (!testing::haveTools({"zenity", "xdotool", "Xvfb"})) GTEST_SKIP() << "zenity, xdotool or Xvfb missing";
        display = std::make_unique<testing::XvfbDisplay>();
        if (!display->started()) GTEST_SKIP() << "no virtual display";
        std::filesystem::create_directories(home.path() / "Downloads");
        std::filesystem::create_directories(home.path() / "Documents");
    }
    testing::TempDir home;
    testing::TempDir settings;
    testing::ScopedEnv homeEnv{"HOME", home.path().string()};
    testing::ScopedEnv appData{"APPDATA", settings.path().string()};
    testing::ScopedEnv configHome{"XDG_CONFIG_HOME", std::nullopt};
    // GTK keeps its settings in memory and looks for no accessibility bus: no session bus needed.
    testing::ScopedEnv gsettings{"GSETTINGS_BACKEND", "memory"};
    testing::ScopedEnv noBridge{"NO_AT_BRIDGE", "1"};
    std::unique_ptr<testing::XvfbDisplay> display;
};

TEST_F(RealDialogTest, OpenFileAnswersTheTypedPathAndEscapeCancels) {
    home.write("Downloads/Fahrer 1.ddd", "x");
    LinuxShellHost host;
    auto answer = std::async(std::launch::async, [&] { return host.chooseTachoFiles(); });
    ASSERT_TRUE(shows(answer));
    ASSERT_TRUE(typeDialogPath((home.path() / "Downloads/Fahrer 1.ddd").string()));
    ASSERT_TRUE(ready(answer));
    EXPECT_EQ(answer.get(), (home.path() / "Downloads/Fahrer 1.ddd").string());

    auto cancelled = std::async(std::launch::async, [&] { return host.chooseTachoFiles(); });
    ASSERT_TRUE(shows(cancelled));
    pressKey("Escape");
    ASSERT_TRUE(ready(cancelled));
    EXPECT_EQ(cancelled.get(), "");
}

TEST_F(RealDialogTest, FolderChooserAnswersTheTypedFolder) {
    std::filesystem::create_directories(home.path() / "Karten/2024");
    LinuxShellHost host;
    auto answer = std::async(std::launch::async, [&] { return host.chooseFolder("Ordner wählen", "Hier speichern"); });
    ASSERT_TRUE(shows(answer));
    ASSERT_TRUE(typeDialogPath((home.path() / "Karten/2024").string() + "/"));
    ASSERT_TRUE(ready(answer));
    EXPECT_EQ(answer.get(), (home.path() / "Karten/2024").string());
}

TEST_F(RealDialogTest, SaveAsksBeforeReplacingAndAddsTheExtension) {
    home.write("Documents/Bericht.pdf", "old");
    LinuxShellHost host;
    // The proposed name exists in the documents folder: Enter, then the overwrite question. Once,
    // in a sanitizer run beside a full load, the real chooser ended as cancelled at that first
    // Enter without asking (not seen again in 18 runs beside a full load); such a run is repeated
    // once and says so, and a program that never asks still fails.
    for (int attempt = 1;; ++attempt) {
        auto replaced =
            std::async(std::launch::async, [&] { return host.choosePdfSavePath("Bericht.pdf"); }).share();
        ASSERT_TRUE(shows(replaced));
        pressKey("Return");
        const ::testing::AssertionResult asked = shows(replaced, 2);
        if (!asked && attempt == 1 && ready(replaced, 0) && replaced.get().empty()) {
            std::fprintf(stderr, "dialog: the chooser ended as cancelled at Enter without asking; once more\n");
            continue;
        }
        ASSERT_TRUE(asked);
        pressKey("Return");
        ASSERT_TRUE(ready(replaced));
        EXPECT_EQ(replaced.get(), (home.path() / "Documents/Bericht.pdf").string());
        break;
    }

    // A name ending in a date gets its extension.
    auto dated = std::async(std::launch::async, [&] { return host.choosePdfSavePath("Bericht.pdf"); });
    ASSERT_TRUE(shows(dated));
    ASSERT_TRUE(typeDialogPath((home.path() / "Documents/Fahrer 28.04.2023").string()));
    ASSERT_TRUE(ready(dated));
    EXPECT_EQ(dated.get(), (home.path() / "Documents/Fahrer 28.04.2023.pdf").string());

    // A picture for review in page-shots/: the saved report in a real folder listing (the
    // chooser of the same toolkit a file manager uses), its name ending in ".pdf".
    home.write("Documents/Fahrer 28.04.2023.pdf", "%PDF");
    auto listing = std::async(std::launch::async, [&] {
        return runDialog({"zenity", "--file-selection", "--filename=" + (home.path() / "Documents").string() + "/"});
    });
    ASSERT_TRUE(shows(listing));
    if (testing::haveTools({"import"})) {
        const std::filesystem::path out = std::filesystem::current_path() / "page-shots";
        std::filesystem::create_directories(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the listing fills after the window shows
        platform::runAndCapture({"import", "-window", "root", (out / "saved-report-in-folder.png").string()});
    }
    pressKey("Escape");
    ASSERT_TRUE(ready(listing));
}

// A choice whose path is no valid text: the real chooser answers "(null)" for it, and every kind
// of dialog refuses that answer with the sentence that says so, instead of handing "(null)" on
// as a path. The folder's name holds a byte that is no UTF-8; each dialog opens there (the
// folder dialog in the home folder, the save dialog in the report folder, the open dialog in the
// first card folder, which holds one download) and the user takes what it offers.
TEST_F(RealDialogTest, AChoiceWhoseNameIsNoTextIsRefused) {
    const std::filesystem::path odd = home.path() / "Fahrer \xE4 alt";
    std::filesystem::create_directories(odd);
    home.write("Fahrer \xE4 alt/a.ddd", "x");
    AppSettings settings = loadSettings();
    settings.berichtFolder = odd.string();
    settings.cardRoots = {odd.string()};
    ASSERT_TRUE(saveSettings(settings));
    testing::ScopedEnv oddHome("HOME", odd.string());
    LinuxShellHost host;
    const struct {
        const char* kind;
        std::function<std::string()> choose;
    } cases[] = {
        {"folder choice", [&] { return host.chooseFolder("Ordner wählen", "Hier speichern"); }},
        {"save file", [&] { return host.choosePdfSavePath("Bericht.pdf"); }},
        {"open file", [&] { return host.chooseTachoFiles(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto answer = std::async(std::launch::async, c.choose);
        ASSERT_TRUE(shows(answer));
        // Enter takes the folder shown, the proposed name or the first file, once the chooser has
        // listed its folder: pressed again while it still shows.
        for (int press = 0; press < 40 && !ready(answer, press == 0 ? 0 : 3000); ++press) pressKey("Return");
        ASSERT_TRUE(ready(answer));
        try {
            ADD_FAILURE() << "answered \"" << answer.get() << '"';
        } catch (const DialogFailed& failed) {
            EXPECT_STREQ(failed.what(), ddd::sentence::kDialogNameNotText);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "(null)"));
}

TEST_F(RealDialogTest, WarningWaitsForTheUser) {
    auto shown = std::async(std::launch::async, [] { return showWarning("Die Analyse ist unvollständig."); });
    ASSERT_TRUE(shows(shown));
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    pressKey("Return");
    ASSERT_TRUE(ready(shown));
    EXPECT_TRUE(shown.get());
}

TEST_F(RealDialogTest, ARefusedOptionIsAFailureWithZenitysOwnLine) {
    try {
        runDialog({"zenity", "--file-selection", "--directory", "--ok-label=Hier speichern"});
        ADD_FAILURE() << "no failure";
    } catch (const DialogFailed& failed) {
        EXPECT_STREQ(failed.what(),
                     (std::string(ddd::sentence::kDialogFailedPrefix) + "--ok-label is not supported for this dialog").c_str());
    }
}

TEST_F(RealDialogTest, StandInOptionListsMatchTheInstalledZenity) {
    for (const testing::ZenityKind& kind : testing::zenityKinds()) {
        const auto help = platform::runAndCapture({"zenity", "--help-" + kind.name});
        EXPECT_EQ(testing::helpOptionNames(help.output), kind.options) << kind.name;
        // The general options the kind refuses are refused indeed.
        for (const std::string& option : kind.refusedGeneral)
            EXPECT_EQ(platform::runAndCapture({"zenity", "--" + kind.name, option + "=x"}, true).exitCode, 255)
                << kind.name << " " << option;
    }
    const auto general = platform::runAndCapture({"zenity", "--help-general"});
    EXPECT_EQ(testing::helpOptionNames(general.output), testing::zenityGeneralOptions());
    // The file manager's call goes through gdbus, whose stand-in takes the same options.
    if (testing::haveTools({"gdbus"})) {
        const auto help = platform::runAndCapture({"gdbus", "call", "--help"}, true);  // on standard error
        EXPECT_EQ(testing::helpOptionNames(help.output + help.errors), testing::gdbusCallOptions());
    }
}

}  // namespace
}  // namespace ddd::app
