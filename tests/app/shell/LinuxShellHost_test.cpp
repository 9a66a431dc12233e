#include "ddd/app/shell/LinuxShellHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ddd/app/shell/NativeTexts.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

using Args = std::vector<std::string>;

struct HostTest : ::testing::Test {
    testing::TempDir settings;
    testing::ScopedEnv appData{"APPDATA", settings.path().string()};
    testing::FakeTools tools;
};

TEST_F(HostTest, DialogsAnswerThePathOrEmptyWhenCancelled) {
    LinuxShellHost host;
    tools.answer("zenity", "/data/x y/F.DDD\n");
    EXPECT_EQ(host.chooseTachoFiles(), "/data/x y/F.DDD");
    tools.answer("zenity", "C:\\odd\\name\n");
    EXPECT_EQ(host.chooseFolder("Ordner wählen", "Hier speichern"), "C:\\odd\\name");  // bytes unchanged
    tools.answer("zenity", "", 1);
    EXPECT_EQ(host.chooseTachoFiles(), "");
    const auto calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), 3u);
    const std::string patterns =
        "*.[dD][dD][dD] *.[cC]1[bB] *.[vV]1[bB] *.[aA]1[bB] *.[cC]1[cC] *.[vV]1[cC] *.[aA]1[cC] *.[tT][gG][dD] "
        "*.[dD][tT][gG] *.[dD][tT][cC] *.[eE][sS][mM] *.[aA][dD][dD]";
    EXPECT_EQ(calls[0], (Args{"--file-selection", "--file-filter=Tachograph-Dateien | " + patterns,
                              "--file-filter=Alle Dateien | *"}));
    EXPECT_EQ(calls[1], (Args{"--file-selection", "--directory", "--title=Ordner wählen", "--ok-label=Hier speichern"}));
}

TEST_F(HostTest, SaveDialogsConfirmOverwritesAndAddTheDefaultExtension) {
    LinuxShellHost host;
    testing::TempDir out;
    tools.answer("zenity", (out.path() / "bericht\n").string());
    EXPECT_EQ(host.choosePdfSavePath("Fahrer.pdf"), (out.path() / "bericht.pdf").string());
    tools.answer("zenity", (out.path() / "book.XLSX\n").string());
    EXPECT_EQ(host.chooseXlsxSavePath("Fahrzeug.xlsx"), (out.path() / "book.XLSX").string());
    auto calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Args{"--file-selection", "--save", "--confirm-overwrite",
                              "--file-filter=PDF-Dokument (*.pdf) | *.pdf", "--filename=Fahrer.pdf"}));
    EXPECT_EQ(calls[1][3], "--file-filter=Excel-Arbeitsmappe (*.xlsx) | *.xlsx");

    // The completed name exists: the dialog comes again with it, to confirm the overwrite.
    out.write("bericht.pdf", "old");
    tools.answer("zenity", (out.path() / "bericht\n").string());
    EXPECT_EQ(host.choosePdfSavePath("Fahrer.pdf"), "");
    calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3].back(), "--filename=" + (out.path() / "bericht.pdf").string());
}

TEST_F(HostTest, FileTypeNamesFollowTheInterfaceLanguage) {
    std::filesystem::create_directories(settings.path() / "QUORVELIN DDD");
    settings.write("QUORVELIN DDD/settings.txt", "uiLang=fr\n");
    LinuxShellHost host;
    host.chooseTachoFiles();
    const auto calls = tools.calls("zenity");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][1].rfind("--file-filter=" + dialogText("fr", "Tachograph-Dateien") + " | ", 0), 0u);
    EXPECT_NE(dialogText("fr", "Tachograph-Dateien"), "Tachograph-Dateien");
}

TEST_F(HostTest, MissingZenityCountsAsCancelled) {
    std::filesystem::remove(tools.folder() / "zenity");
    testing::ScopedEnv path("PATH", tools.folder().string());
    LinuxShellHost host;
    EXPECT_EQ(host.chooseTachoFiles(), "");
}

TEST_F(HostTest, RevealAsksTheFileManagerElseOpensTheFolder) {
    {
        LinuxShellHost host;
        host.revealInExplorer("/data/x y/f.ddd");
        host.revealInExplorer("");
        tools.answer("gdbus", "", 1);
        host.revealInExplorer("/data/ä/f.ddd");
    }
    const auto gdbus = tools.calls("gdbus");
    ASSERT_EQ(gdbus.size(), 2u);
    EXPECT_EQ(gdbus[0], (Args{"call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
                              "--object-path", "/org/freedesktop/FileManager1", "--method",
                              "org.freedesktop.FileManager1.ShowItems", "['file:///data/x%20y/f.ddd']", ""}));
    EXPECT_EQ(tools.calls("xdg-open"), (std::vector<Args>{{"file:///data/%C3%A4"}}));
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
