#include "ddd/app/shell/LinuxShellHost.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <filesystem>

#include "ddd/app/shell/Dialogs.h"
#include "ddd/app/shell/NativeTexts.h"
#include "ddd/common/PageSentences.h"
#include "ddd/platform/Process.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

using Args = std::vector<std::string>;

// Asks the host to show the path and waits for its verdict: whether a program took it.
bool reveal(LinuxShellHost& host, const std::string& path) {
    std::promise<bool> verdict;
    std::future<bool> shown = verdict.get_future();
    host.revealInExplorer(path, [&verdict](bool ok) { verdict.set_value(ok); });
    return shown.get();
}

struct HostTest : ::testing::Test {
    testing::TempDir settings;
    testing::ScopedEnv appData{"APPDATA", settings.path().string()};
    testing::TempDir home;
    testing::ScopedEnv homeEnv{"HOME", home.path().string()};
    testing::ScopedEnv configHome{"XDG_CONFIG_HOME", std::nullopt};
    testing::FakeTools tools;
};

TEST_F(HostTest, DialogsAnswerThePathOrEmptyWhenCancelled) {
    LinuxShellHost host;
    tools.answer("zenity", "/data/x y/F.DDD\n", 0, "Gtk-Message: a working chooser may write warnings\n");
    EXPECT_EQ(host.chooseTachoFiles(), "/data/x y/F.DDD");
    tools.answer("zenity", "/data/\xe4/name\n");
    EXPECT_EQ(host.chooseFolder("Ordner wählen", "Hier speichern"), "/data/\xe4/name");  // bytes unchanged
    tools.answer("zenity", "", 1);
    EXPECT_EQ(host.chooseTachoFiles(), "");
    // zenity's answer for a name that is no valid text is no path: a failure, never a folder.
    tools.answer("zenity", "(null)\n");
    EXPECT_THROW(host.chooseFolder("Ordner wählen", "Hier speichern"), DialogFailed);
    const auto calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), 4u);
    const std::string patterns =
        "*.[dD][dD][dD] *.[cC]1[bB] *.[vV]1[bB] *.[aA]1[bB] *.[cC]1[cC] *.[vV]1[cC] *.[aA]1[cC] *.[tT][gG][dD] "
        "*.[dD][tT][gG] *.[dD][tT][cC] *.[eE][sS][mM] *.[aA][dD][dD]";
    EXPECT_EQ(calls[0], (Args{"--file-selection", "--title=QUORVELIN DDD",
                              "--file-filter=Tachograph-Dateien | " + patterns, "--file-filter=Alle Dateien | *",
                              "--filename=" + home.path().string() + "/Downloads/"}));
    // The folder chooser refuses an OK label: the title says what the folder is for.
    EXPECT_EQ(calls[1], (Args{"--file-selection", "--directory", "--title=Ordner wählen",
                              "--filename=" + home.path().string() + "/"}));
}

TEST_F(HostTest, ADialogThatCannotBeShownIsAFailureNeverACancel) {
    struct Case {
        const char* name;
        int exitCode;
        const char* errors;
        const char* want;
    } cases[] = {
        {"refused option", 255, "\n--ok-label is not supported for this dialog\nmore\n",
         "Der Dialog konnte nicht geöffnet werden: --ok-label is not supported for this dialog"},
        {"no display", 1 + 254, "", "Der Dialog konnte nicht geöffnet werden: zenity: exit 255"},
        {"other exit", 5, "Gtk-WARNING **: cannot open display: :99\n",
         "Der Dialog konnte nicht geöffnet werden: Gtk-WARNING **: cannot open display: :99"},
    };
    LinuxShellHost host;
    for (const Case& c : cases) {
        tools.answer("zenity", "/chosen/but/failed\n", c.exitCode, c.errors);
        try {
            host.chooseFolder("Ordner wählen", "");
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const DialogFailed& failed) {
            EXPECT_STREQ(failed.what(), c.want) << c.name;
            EXPECT_EQ(failed.reply(), "{\"ok\":false,\"dialog\":true,\"error\":\"" + std::string(c.want) + "\"}");
        }
    }
    // Killed by a signal.
    testing::TempDir bin;
    bin.write("zenity", "#!/bin/sh\nkill -TERM $$\n");
    std::filesystem::permissions(bin.path() / "zenity", std::filesystem::perms::owner_all);
    testing::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
    EXPECT_THROW(host.choosePdfSavePath("a.pdf"), DialogFailed);
}

TEST_F(HostTest, AMissingDialogProgramIsAFailureNamingItsPackage) {
    std::filesystem::remove(tools.folder() / "zenity");
    testing::ScopedEnv path("PATH", tools.folder().string());
    LinuxShellHost host;
    try {
        host.chooseTachoFiles();
        ADD_FAILURE() << "no failure";
    } catch (const DialogFailed& failed) {
        EXPECT_STREQ(failed.what(), ddd::sentence::kDialogProgramMissing);
        EXPECT_NE(std::string(failed.what()).find("Paket zenity"), std::string::npos);
    }
}

TEST_F(HostTest, EveryOptionTheHostSendsIsOneTheDialogAccepts) {
    // The stand-in refuses what Debian 12's zenity refuses; every dialog of the host passes.
    LinuxShellHost host;
    tools.answer("zenity", "/x\n");
    EXPECT_NO_THROW(host.chooseTachoFiles());
    EXPECT_NO_THROW(host.chooseFolder("Titel", "Hier speichern"));
    EXPECT_NO_THROW(host.chooseFolder("", ""));
    EXPECT_NO_THROW(host.choosePdfSavePath("a.pdf"));
    EXPECT_NO_THROW(host.chooseXlsxSavePath("a.xlsx"));
    EXPECT_EQ(platform::runAndCapture({"zenity", "--file-selection", "--directory", "--ok-label=x"}).exitCode, 255);
}

TEST_F(HostTest, SaveDialogsConfirmOverwritesAndAddTheExtensionUnlessTheNameEndsInIt) {
    LinuxShellHost host;
    testing::TempDir out;
    struct Case {
        const char* chosen;
        const char* want;
        bool pdf;
    } cases[] = {
        {"bericht", "bericht.pdf", true},
        {"Fahrer 28.04.2023", "Fahrer 28.04.2023.pdf", true},
        {"Fahrer.v2", "Fahrer.v2.pdf", true},
        {"Bericht.PDF", "Bericht.PDF", true},
        {"book.XLSX", "book.XLSX", false},
        {"März 2023.xlsx", "März 2023.xlsx", false},
        {"Fahrer 28.04.2023", "Fahrer 28.04.2023.xlsx", false},
        {"fahrer.pdf", "fahrer.pdf.xlsx", false},
    };
    for (const Case& c : cases) {
        tools.answer("zenity", (out.path() / c.chosen).string() + "\n");
        const std::string got = c.pdf ? host.choosePdfSavePath("Fahrer.pdf") : host.chooseXlsxSavePath("F.xlsx");
        EXPECT_EQ(got, (out.path() / c.want).string()) << c.chosen;
    }
    auto calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), std::size(cases));
    const std::string documents = home.path().string() + "/Documents";
    EXPECT_EQ(calls[0], (Args{"--file-selection", "--save", "--confirm-overwrite", "--title=QUORVELIN DDD",
                              "--file-filter=PDF-Dokument (*.pdf) | *.pdf", "--filename=" + documents + "/Fahrer.pdf"}));
    EXPECT_EQ(calls[4][4], "--file-filter=Excel-Arbeitsmappe (*.xlsx) | *.xlsx");

    // The completed name exists: the dialog comes again with it, to confirm the overwrite.
    out.write("bericht.pdf", "old");
    tools.answer("zenity", (out.path() / "bericht\n").string());
    EXPECT_EQ(host.choosePdfSavePath("Fahrer.pdf"), "");
    calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), std::size(cases) + 3);
    EXPECT_EQ(calls[std::size(cases) + 1].back(), "--filename=" + (out.path() / "bericht.pdf").string());
}

TEST_F(HostTest, DialogsStartInTheSettingsFoldersElseTheUsersOwn) {
    // Without settings: documents and downloads of the user's folder list.
    home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DOWNLOAD_DIR=\"$HOME/Ablage\"\n");
    LinuxShellHost host;
    tools.answer("zenity", "", 1);
    host.choosePdfSavePath("Bericht.pdf");
    host.chooseTachoFiles();
    // With the report folder and card folders of the settings.
    std::filesystem::create_directories(settings.path() / "QUORVELIN DDD");
    settings.write("QUORVELIN DDD/settings.txt", "berichtFolder=/srv/berichte\ncardRoot=/srv/karten\ncardRoot=/srv/alt\n");
    host.chooseXlsxSavePath("Fahrer.xlsx");
    host.chooseTachoFiles();
    const auto calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].back(), "--filename=" + home.path().string() + "/Dokumente/Bericht.pdf");
    EXPECT_EQ(calls[1].back(), "--filename=" + home.path().string() + "/Ablage/");
    EXPECT_EQ(calls[2].back(), "--filename=/srv/berichte/Fahrer.xlsx");
    EXPECT_EQ(calls[3].back(), "--filename=/srv/karten/");
}

TEST_F(HostTest, NoChildStartsInTheProgramsWorkingFolder) {
    // The program makes its own folder the working folder; a dialog started there would save
    // next to the program on Enter.
    testing::TempDir programFolder;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(programFolder.path());
    LinuxShellHost host;
    tools.answer("zenity", "", 1);
    host.choosePdfSavePath("Bericht.pdf");
    const std::string dialogFolder = tools.lastFolder("zenity");
    host.openExternalLink("https://a.example");
    reveal(host, "/data/f.ddd");
    std::filesystem::current_path(before);
    EXPECT_EQ(dialogFolder, home.path().string());
    EXPECT_EQ(tools.lastFolder("gdbus"), home.path().string());
}

TEST_F(HostTest, RevealAsksTheFileManagerElseOpensTheFolderAndSaysWhetherItWasShown) {
    {
        LinuxShellHost host;
        EXPECT_TRUE(reveal(host, "/data/x y/f.ddd"));
        EXPECT_FALSE(reveal(host, ""));
        tools.answer("gdbus", "", 1);
        EXPECT_TRUE(reveal(host, "/data/ä/f.ddd"));
        // No file manager on the bus and nothing xdg-open could open the folder with: not shown.
        tools.answer("xdg-open", "", 3, "xdg-open: no method available for opening 'file:///data/b'\n");
        EXPECT_FALSE(reveal(host, "/data/b/f.ddd"));
    }
    const auto gdbus = tools.calls("gdbus");
    ASSERT_EQ(gdbus.size(), 3u);
    EXPECT_EQ(gdbus[0], (Args{"call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                              "--object-path", "/org/freedesktop/FileManager1", "--method",
                              "org.freedesktop.FileManager1.ShowItems", "['file:///data/x%20y/f.ddd']", ""}));
    EXPECT_EQ(tools.calls("xdg-open"), (std::vector<Args>{{"file:///data/%C3%A4"}, {"file:///data/b"}}));
}

TEST_F(HostTest, OnlyThreeSchemesOpenAsLinks) {
    {
        LinuxShellHost host;
        for (const char* link : {"https://a.example/x?y=1", "http://b.example", "mailto:c@d.example",
                                 "HTTPS://a.example", "file:///etc/passwd", "javascript:alert(1)", "--help", ""})
            host.openExternalLink(link);
    }
    // The helpers run side by side, so their order is free.
    auto calls = tools.calls("xdg-open");
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<Args>{{"http://b.example"}, {"https://a.example/x?y=1"}, {"mailto:c@d.example"}}));
}

// The state letter and parent id of a process as /proc/<pid>/stat gives them; both empty when
// there is no such process.
struct ProcessStat {
    std::string state;
    std::string parent;
};

ProcessStat processStat(const std::filesystem::path& procFolder) {
    // A process reaped between the open and the read makes the read fail (ESRCH), which the
    // stream reports by throwing: that process is gone, as when the open fails.
    std::string stat;
    try {
        std::ifstream in(procFolder / "stat");
        stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return {};
    }
    // The name in parentheses may hold spaces and parentheses itself.
    const std::size_t close = stat.rfind(')');
    ProcessStat result;
    if (close == std::string::npos) return result;
    std::istringstream rest(stat.substr(close + 1));
    rest >> result.state >> result.parent;
    return result;
}

// Children of this process that have ended but were not reaped.
std::vector<int> zombieChildren() {
    std::vector<int> zombies;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const ProcessStat stat = processStat(entry.path());
        if (stat.state == "Z" && stat.parent == self) zombies.push_back(std::stoi(name));
    }
    return zombies;
}

TEST_F(HostTest, FinishedHelpersAreReapedWhileTheProgramRuns) {
    LinuxShellHost host;
    host.openExternalLink("https://a.example/privacy");
    tools.answer("gdbus", "", 1);
    reveal(host, "/data/f.ddd");
    // Both helpers end at once; none may stay a zombie under the running program.
    EXPECT_TRUE(testing::waitUntil([&] { return tools.calls("xdg-open").size() == 2 && zombieChildren().empty(); }))
        << "zombies: " << zombieChildren().size();
}

// A finder window closed while the dashboard runs on is reaped at once: it leaves /proc (an
// unreaped one stays there as a zombie) and the host keeps how it ended.
TEST_F(HostTest, AFinishedFinderIsNoZombieAndItsExitIsKept) {
    const std::string running = home.write("finder-stays", "#!/bin/sh\nexec sleep 60\n").string();
    std::filesystem::permissions(running, std::filesystem::perms::owner_all);
    struct FinderEnd {
        std::string program;
        bool killed;  // still running until the test ends it
        int exitCode;
    };
    for (const FinderEnd& finder : {FinderEnd{"/bin/true", false, 0}, FinderEnd{"/bin/false", false, 1},
                                    FinderEnd{running, true, -1}}) {
        LinuxShellHost host(finder.program);
        ASSERT_TRUE(host.launchFinderWithToken("0123456789abcdef")) << finder.program;
        ASSERT_EQ(host.finderProcesses().size(), 1u);
        const int pid = host.finderProcesses().back();
        const std::filesystem::path proc = "/proc/" + std::to_string(pid);
        if (finder.killed) {
            EXPECT_EQ(host.waitForFinderExit(pid, 0), std::nullopt);
            ::kill(pid, SIGKILL);
        }
        std::string state;
        testing::waitUntil([&] { return (state = processStat(proc).state).empty(); });
        EXPECT_EQ(state, "") << finder.program << " is left in state " << state;
        // Reaped is gone from /proc a moment before the reaping thread has noted the exit code.
        EXPECT_EQ(host.waitForFinderExit(pid, 30000), finder.exitCode) << finder.program;
    }
}

TEST_F(HostTest, WithoutPrinterOrPageTheHooksAnswerAtOnce) {
    LinuxShellHost host;
    int pdf = -1;
    host.renderReportPdfThen("<p>x</p>", "/tmp/x.pdf", false, [&](bool ok, const std::string&) { pdf = ok; });
    EXPECT_EQ(pdf, 0);
    std::string text = "unset";
    host.evalStringInPage("'x'", [&](const std::string& value) { text = value; });
    EXPECT_EQ(text, "");
    EXPECT_FALSE(host.copyToClipboard("x"));
    EXPECT_FALSE(host.prepareUpdater());
    EXPECT_FALSE(host.startUpdateWithUi());
}

TEST(LinuxShellHostPage, EvaluatesScriptsToTheirStringResult) {
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    LinuxShellHost host;
    host.setEngine(&h.engine());
    ASSERT_TRUE(h.loadPage("<p>x</p>"));
    struct Case {
        const char* script;
        const char* want;
    } cases[] = {{"'a\"b'", "a\"b"}, {"42", ""}, {"undefined", ""}, {"'\\u00e9'", "é"}, {"throw 1", ""}};
    for (const auto& c : cases) {
        std::string got = "unset";
        host.evalStringInPage(c.script, [&](const std::string& value) { got = value; });
        ASSERT_TRUE(h.engine().pumpUntil([&] { return got != "unset"; }, testing::kPageWaitMs));
        EXPECT_EQ(got, c.want) << c.script;
    }
    // A page asking for a PDF without a printer gets its promise rejected with false.
    h.engine().bindAsync("savePdf", [&](const std::string& id, const std::string&) {
        host.renderReportPdfAsync(id, "<p>r</p>", "/tmp/r.pdf", false);
    });
    EXPECT_EQ(h.evalAwait("savePdf()"), "rejected:\"false\"");
    host.setEngine(nullptr);
}

}  // namespace
}  // namespace ddd::app
