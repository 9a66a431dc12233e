/*
 * Runs card reads from end to end against a virtual reader, first by calling runCardRead directly
 * and then through the page's tachoReadCard call in a headless browser. A simulated card is made
 * from a generated download and inserted, and the test then compares the reply, the saved file and
 * the shell's state with what that read should give. Each test points XDG_RUNTIME_DIR at its own
 * temporary folder, so whatever is left there shows whether a read cleaned up after itself. Where
 * the reader or the browser cannot start, the test is skipped rather than failed.
 */
#include "ddd/app/CardReading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "ddd/app/Bindings.h"
#include "ddd/app/ShellState.h"
#include "ddd/app/TempCardFiles.h"
#include "ddd/common/Json.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/CardDownload.h"
#include "ddd/tacho/CardFields.h"
#include "ddd/tacho/CardReader.h"
#include "tests/support/CardWriter.h"
#include "tests/support/NoFinderHost.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualReader.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

class CardReadingTest : public ::testing::Test {
  protected:
    // An empty text from start() means the reader runs. Skipping here also keeps the test body
    // from running.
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
    // Initialised from runtime_, so it must stay declared below it; it is also destroyed first,
    // while the folder still exists.
    testing::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

// The first generation's block wins when the file has one, even if it lacks an identification; the
// second is used only without it.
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
    // A system service may list other readers too, so there the test only searches for the virtual
    // one; the exact list and the stop need the test's own service.
    if (!reader_.ownService()) {
        EXPECT_NE(listed.find("\"Virtual PCD 00 00\""), std::string::npos) << listed;
        GTEST_SKIP() << "a system pcscd serves the virtual reader; it is not stopped here";
    }
    EXPECT_EQ(listed, "[\"Virtual PCD 00 00\",\"Virtual PCD 00 01\"]");
    // Without the service the list says so, with what to do, rather than "no reader".
    ASSERT_TRUE(reader_.stop());
    EXPECT_EQ(readerListJson(), std::string("{\"ok\":false,\"noService\":true,\"error\":\"") +
                                    cardreader::kNoCardService + "\"}");
}

TEST_F(CardReadingTest, ReadSavesAPrivateDownloadAndAnswersItsAnalysis) {
    const auto served = testing::fullGen2DriverCard();
    reader_.insert(testing::simScriptFromDownload(served));
    std::string analysed;
    const auto result = runCardRead(
        testing::kVirtualReader,
        [&](const std::string& file) {
            // Kept to show that the analysis was given the same path that the result names.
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
    // The mask drops the file type but keeps the set-id and sticky bits, so equality means access
    // for the owner alone and no special bit.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const auto bytes = readFileOrEmpty(result.file);
    EXPECT_EQ(cardNumberOf(bytes), cardNumberOf(served));
    // A read that succeeds leaves its folder to the caller, so the test has to remove it before
    // the runtime folder can be empty.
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
    // The last argument says whether the read is still the current one. With false the analysis
    // reply still comes back, but folder and file are empty.
    auto overtaken = runCardRead(testing::kVirtualReader, answer, [] { return false; });
    EXPECT_EQ(overtaken.reply, "{\"ok\":true}");  // the reply task answers it superseded
    EXPECT_TRUE(overtaken.folder.empty() && overtaken.file.empty());

    // The exception must not leave runCardRead: its text ends up behind the German prefix in the
    // reply.
    auto thrown = runCardRead(testing::kVirtualReader, throwing, current);
    EXPECT_EQ(thrown.reply, "{\"ok\":false,\"error\":\"Kartenlesen fehlgeschlagen: kaputt\"}");
    EXPECT_TRUE(thrown.folder.empty());

    {
        // Names a folder that does not exist, so saving fails. The block ends before the next read
        // so that the variable applies to this one only.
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
    // One check for all five reads above; an entry left by any of them directly in the runtime
    // folder would show here.
    EXPECT_TRUE(leftFolders().empty());
}

// The page's call: a current read becomes the shown file and replaces the previous read's folder;
// a read overtaken by a newer one is answered superseded and leaves nothing behind.
TEST_F(CardReadingTest, PageCallShowsTheCurrentReadAndDropsTheRest) {
    testing::PageHarness page;
    if (!page.started()) GTEST_SKIP() << "no headless browser: " << page.startDetail();
    testing::TempDir settings;
    testing::ScopedEnv appData("APPDATA", settings.path().string());
    ShellState shell;
    // Its workers are joined even when an assertion ends the test early.
    struct Joined {
        ShellState& shell;
        // Declared after shell, so this runs while shell still exists. When the test reaches its
        // end, it is the second shutdown of the same shell.
        ~Joined() { shutDownDashboard(shell, {}); }
    } joined{shell};
    testing::NoFinderHost host;
    bindDashboardRows({&page.engine(), &shell, &host, {}}, {"tachoReadCard", "tachoListReaders"});
    ASSERT_TRUE(page.loadPage("<!doctype html><p>card</p>"));
    const std::string read = "tachoReadCard(" + jsonString(testing::kVirtualReader) + ")";
    // The browser keeps its own files in the runtime folder too.
    const auto cardFolders = [&] {
        std::vector<fs::path> folders;
        for (const fs::path& left : leftFolders())
            if (left.filename().string().rfind("tacho-card-", 0) == 0) folders.push_back(left);
        return folders;
    };

    reader_.insert(testing::simScriptFromDownload(testing::fullGen2DriverCard()));
    // Gives the type of r.driver only if ok is true, otherwise false, so the one comparison covers
    // both.
    const auto first = page.evalAwait(read + ".then(r => r.ok === true && typeof r.driver)");
    EXPECT_EQ(first, "\"string\"");
    ASSERT_EQ(cardFolders().size(), 1u);
    const fs::path firstFolder = cardFolders().front();
    // Despite its name this field holds the folder; currentFile holds the path of the download
    // inside it.
    EXPECT_EQ(shell.temporaryCardFile, firstFolder.string());
    EXPECT_EQ(shell.currentFile, firstFolder.string() + "/card.ddd");
    EXPECT_EQ(shell.currentRequest.files.size(), 1u);

    // Two reads in a row: the first is overtaken by the second, which replaces the shown read.
    reader_.insert(testing::simScriptFromDownload(testing::fullGen2DriverCard()));
    // Both calls start before either is awaited, which is what lets the second overtake the first.
    const auto both = page.evalAwait("Promise.all([" + read + ", " + read +
                                     "]).then(([a, b]) => [a.superseded === true, b.ok === true].join())");
    EXPECT_EQ(both, "\"true,true\"");
    ASSERT_EQ(cardFolders().size(), 1u);
    // A single folder that differs from the first shows both that the overtaken read left none and
    // that the earlier shown read's folder was removed.
    EXPECT_NE(cardFolders().front(), firstFolder);
    EXPECT_EQ(shell.temporaryCardFile, cardFolders().front().string());

    // Workers are joined before the files are removed, so no read still running can save a folder
    // afterwards.
    shutDownDashboard(shell, {});
    shell.removeTemporaryFiles();
    EXPECT_TRUE(cardFolders().empty());
}

}  // namespace
}  // namespace ddd::app
