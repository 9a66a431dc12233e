#include "ddd/app/analysis/CardReading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/TempCardFiles.h"
#include "ddd/common/Json.h"
#include "ddd/common/FileRead.h"
#include "ddd/common/PageSentences.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardReader.h"
#include "tests/support/CardWriter.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReader.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

class CardReadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = reader_.start();
        if (!why.empty()) GTEST_SKIP() << "no virtual reader: " << why;
    }
    // Nothing of a card read may stay in the runtime folder but what the test names.
    std::vector<fs::path> leftFolders() const {
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(runtime_.path())) left.push_back(e.path());
        return left;
    }
    testing::VirtualReader reader_;
    testing::TempDir runtime_;
    testing::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

std::string cardNumberOf(const std::vector<std::uint8_t>& bytes) {
    auto parsed = parseCardDownload(bytes);
    if (!std::holds_alternative<DriverCardFile>(parsed)) return "unparsed";
    const auto& file = std::get<DriverCardFile>(parsed);
    const auto& block = file.gen1 ? file.gen1 : file.gen2;
    return block && block->identification ? cardNumberText(block->identification->cardNumber)
                                          : "none";
}

TEST_F(CardReadingTest, ReaderList) {
    const std::string listed = readerListJson();
    if (!reader_.ownService()) {
        EXPECT_NE(listed.find("\"Virtual PCD 00 00\""), std::string::npos) << listed;
        GTEST_SKIP() << "a system pcscd serves the virtual reader; it is not stopped here";
    }
    EXPECT_EQ(listed, "[\"Virtual PCD 00 00\",\"Virtual PCD 00 01\"]");
    // Without the service the list says so, with what to do, rather than "no reader".
    ASSERT_TRUE(reader_.stop());
    EXPECT_EQ(readerListJson(), std::string("{\"ok\":false,\"noService\":true,\"error\":\"") +
                                    ddd::sentence::kNoCardService + "\"}");
}

TEST_F(CardReadingTest, ReadSavesAPrivateDownloadAndAnswersItsAnalysis) {
    const auto served = testing::fullGen2DriverCard();
    reader_.insert(testing::simScriptFromDownload(served));
    std::string analysed;
    const auto result = runCardRead(
        testing::kVirtualReader,
        [&](const std::string& file) {
            analysed = file;
            return std::string("{\"ok\":true}");
        },
        [] { return true; });
    EXPECT_EQ(result.reply, "{\"ok\":true}");
    EXPECT_EQ(analysed, result.file);
    ASSERT_FALSE(result.folder.empty());
    EXPECT_EQ(fs::path(result.folder).parent_path(), runtime_.path());
    EXPECT_EQ(result.file, result.folder + "/card.ddd");
    struct stat st {};
    ASSERT_EQ(::lstat(result.folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const auto bytes = readFileOrEmpty(result.file);
    EXPECT_EQ(cardNumberOf(bytes), cardNumberOf(served));
    EXPECT_TRUE(removeTempCardFolder(result.folder));
    EXPECT_TRUE(leftFolders().empty());
}

// Every way a read can end without a shown result leaves no folder behind.
TEST_F(CardReadingTest, FailedOrOvertakenReadsLeaveNoFolder) {
    auto script = testing::simScriptFromDownload(testing::fullGen2DriverCard());
    const auto answer = [](const std::string&) { return std::string("{\"ok\":true}"); };
    const auto current = [] { return true; };
    const auto throwing = [](const std::string&) -> std::string {
        throw std::runtime_error("kaputt");
    };

    reader_.insert(script);
    // An overtaken read stops; the reply task answers it superseded.
    auto overtaken = runCardRead(testing::kVirtualReader, answer, [] { return false; });
    EXPECT_EQ(overtaken.reply, "{\"ok\":false,\"error\":\"Kartenlesen fehlgeschlagen.\"}");
    EXPECT_TRUE(overtaken.folder.empty() && overtaken.file.empty());
    // Overtaken between the read and the reply: the saved download leaves at once.
    bool stillShown = true;
    auto late = runCardRead(
        testing::kVirtualReader,
        [&](const std::string&) {
            stillShown = false;
            return std::string("{\"ok\":true}");
        },
        [&] { return stillShown; });
    EXPECT_EQ(late.reply, "{\"ok\":true}");
    EXPECT_TRUE(late.folder.empty() && late.file.empty());

    // The exception's own words go to the log; the page gets a sentence of its tables.
    ::testing::internal::CaptureStderr();
    auto thrown = runCardRead(testing::kVirtualReader, throwing, current);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown.reply, "{\"ok\":false,\"error\":\"Kartenlesen fehlgeschlagen.\"}");
    EXPECT_NE(log.find("DIAG: card read failed: kaputt"), std::string::npos) << log;
    EXPECT_TRUE(thrown.folder.empty());
    auto noMemory = runCardRead(
        testing::kVirtualReader, [](const std::string&) -> std::string { throw std::bad_alloc(); }, current);
    EXPECT_EQ(noMemory.reply, "{\"ok\":false,\"error\":\"Der Arbeitsspeicher reichte für die Auswertung nicht aus.\"}");
    EXPECT_TRUE(noMemory.folder.empty());

    {
        testing::ScopedEnv unusable("XDG_RUNTIME_DIR", (runtime_.path() / "missing").string());
        auto unsaved = runCardRead(testing::kVirtualReader, answer, current);
        EXPECT_EQ(unsaved.reply,
                  "{\"ok\":false,\"error\":\"Kartendaten konnten nicht gespeichert werden.\"}");
        EXPECT_TRUE(unsaved.folder.empty());
    }

    script.pullAfter = 60;
    reader_.insert(script);
    auto pulled = runCardRead(testing::kVirtualReader, answer, current);
    EXPECT_EQ(pulled.reply,
              "{\"ok\":false,\"error\":\"Karte wurde während des Lesens entfernt.\"}");
    EXPECT_TRUE(pulled.folder.empty());

    auto unnamed = runCardRead("", answer, current);
    EXPECT_EQ(unnamed.reply, "{\"ok\":false,\"error\":\"Kein Kartenleser ausgewählt.\"}");
    EXPECT_TRUE(leftFolders().empty());
}

// A page bound to the card calls of one dashboard; its workers are joined even when an
// assertion ends the test early.
struct CardPage {
    testing::PageHarness page;
    testing::TempDir settings;
    testing::ScopedEnv appData{"APPDATA", settings.path().string()};
    ShellState shell;
    testing::NoFinderHost host;
    ~CardPage() { shutDownDashboard(shell, {}); }
    bool open() {
        bindDashboardRows({&page.engine(), &shell, &host, {}}, {"tachoReadCard", "tachoListReaders"});
        return page.loadPage("<!doctype html><p>card</p>");
    }
};

// The page's call: a current read becomes the shown file and replaces the previous read's folder;
// a read overtaken by a newer one is answered superseded and leaves nothing behind.
TEST_F(CardReadingTest, PageCallShowsTheCurrentReadAndDropsTheRest) {
    CardPage bound;
    if (!bound.page.started()) GTEST_SKIP() << "no headless browser: " << bound.page.startDetail();
    ASSERT_TRUE(bound.open());
    testing::PageHarness& page = bound.page;
    ShellState& shell = bound.shell;
    const std::string read = "tachoReadCard(" + jsonString(testing::kVirtualReader) + ")";
    // The browser keeps its own files in the runtime folder too.
    const auto cardFolders = [&] {
        std::vector<fs::path> folders;
        for (const fs::path& left : leftFolders())
            if (left.filename().string().rfind("tacho-card-", 0) == 0) folders.push_back(left);
        return folders;
    };

    reader_.insert(testing::simScriptFromDownload(testing::fullGen2DriverCard()));
    const auto first = page.evalAwait(read + ".then(r => r.ok === true && typeof r.driver)");
    EXPECT_EQ(first, "\"string\"");
    ASSERT_EQ(cardFolders().size(), 1u);
    const fs::path firstFolder = cardFolders().front();
    EXPECT_EQ(shell.temporaryCardFile, firstFolder.string());
    EXPECT_EQ(shell.currentFile, firstFolder.string() + "/card.ddd");
    EXPECT_EQ(shell.currentRequest.files.size(), 1u);

    // Two reads in a row: the first is overtaken by the second, which replaces the shown read.
    reader_.insert(testing::simScriptFromDownload(testing::fullGen2DriverCard()));
    const auto both = page.evalAwait("Promise.all([" + read + ", " + read +
                                     "]).then(([a, b]) => [a.superseded === true, b.ok === true].join())");
    EXPECT_EQ(both, "\"true,true\"");
    ASSERT_EQ(cardFolders().size(), 1u);
    EXPECT_NE(cardFolders().front(), firstFolder);
    EXPECT_EQ(shell.temporaryCardFile, cardFolders().front().string());

    shutDownDashboard(shell, {});
    shell.removeTemporaryFiles();
    EXPECT_TRUE(cardFolders().empty());
}


// A read that does not finish is a failed read: nothing is saved or analysed, whether the card
// service goes away part-way or the card stops answering.
TEST_F(CardReadingTest, ACutOffReadIsAFailureAndNothingIsAnalysed) {
    if (!reader_.ownService()) GTEST_SKIP() << "a system pcscd serves the virtual reader";
    bool analysed = false;
    const auto analyse = [&](const std::string&) {
        analysed = true;
        return std::string("{\"ok\":true}");
    };
    auto script = testing::simScriptFromDownload(testing::fullGen2DriverCard());
    script.silentAfter = 60;
    testing::SimCard& card = reader_.insert(script);
    CardReadResult result;
    std::thread read([&] { result = runCardRead(testing::kVirtualReader, analyse, [] { return true; }); });
    // The card has answered its 60 commands and waits; then the service goes away.
    EXPECT_TRUE(testing::waitUntil([&] { return card.commands().size() > 60; }));
    ASSERT_TRUE(reader_.killService());
    read.join();
    EXPECT_EQ(result.reply,
              "{\"ok\":false,\"error\":\"Die Karte konnte nicht vollständig gelesen werden.\"}");
    EXPECT_FALSE(analysed);
    EXPECT_TRUE(result.folder.empty() && result.file.empty());
    EXPECT_TRUE(leftFolders().empty());
}

// The page's call: a card read that fails leaves the shown analysis and its file in place, and
// closing the window during a read that hangs takes no longer than a moment.
TEST_F(CardReadingTest, PageCallKeepsTheShownFileAndClosesDuringAHangingRead) {
    CardPage bound;
    if (!bound.page.started()) GTEST_SKIP() << "no headless browser: " << bound.page.startDetail();
    ASSERT_TRUE(bound.open());
    const std::string read = "tachoReadCard(" + jsonString(testing::kVirtualReader) + ")";

    reader_.insert(testing::simScriptFromDownload(testing::fullGen2DriverCard()));
    ASSERT_EQ(bound.page.evalAwait(read + ".then(r => r.ok)"), "true");
    const std::string shownFile = bound.shell.currentFile;
    const std::string shownFolder = bound.shell.temporaryCardFile;

    auto pulled = testing::simScriptFromDownload(testing::fullGen2DriverCard());
    pulled.pullAfter = 60;
    reader_.insert(pulled);
    EXPECT_EQ(bound.page.evalAwait(read + ".then(r => [r.ok, r.error].join())"),
              "\"false,Karte wurde während des Lesens entfernt.\"");
    EXPECT_EQ(bound.shell.currentFile, shownFile);
    EXPECT_EQ(bound.shell.temporaryCardFile, shownFolder);
    EXPECT_FALSE(bound.shell.currentRequestInvalid);

    auto silent = testing::simScriptFromDownload(testing::fullGen2DriverCard());
    silent.silentAfter = 60;
    testing::SimCard& card = reader_.insert(silent);
    ASSERT_EQ(bound.page.evalAwait("(window.pending = " + read + ", 1)"), "1");
    EXPECT_TRUE(testing::waitUntil([&] { return card.commands().size() > 60; }));
    // The read's own limit is 30 s: closing must not wait it out (the margin is what a loaded
    // machine may take, not a speed goal).
    const auto start = std::chrono::steady_clock::now();
    shutDownDashboard(bound.shell, {});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

}  // namespace
}  // namespace ddd::app
