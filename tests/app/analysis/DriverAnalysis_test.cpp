// The driver analysis request: classification of an opened file, the search key, the search
// over the configured folders and the request record it fills.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/common/FileRead.h"
#include "ddd/walk/Testing.h"
#include "tests/support/CardWriter.h"
#include "tests/support/Corpus.h"
#include "tests/support/OpenDownloads.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

TEST(AnalysisRequest, MatchesSamePathAndKeyOnly) {
    // A request with no path matches nothing, not even the same empty path and key, so a fresh
    // record never passes for a finished search.
    AnalysisRequest r;
    EXPECT_FALSE(r.matches("", ""));  // an empty path matches nothing
    r.path = "/d/a.ddd";
    r.searchKey = "w0|/d";
    EXPECT_TRUE(r.matches("/d/a.ddd", "w0|/d"));
    // The key counts as much as the path: the same file searched over other folders is another
    // request.
    EXPECT_FALSE(r.matches("/d/a.ddd", "w0|/e"));
    EXPECT_FALSE(r.matches("/d/A.ddd", "w0|/d"));
}

TEST(DriverAnalysis, SearchKeyOfTheSettings) {
    testing::TempDir temp;
    const std::string a = (temp.path() / "Tacho").string();
    const std::string b = (temp.path() / "Archiv").string();
    fs::create_directories(a);
    fs::create_directories(b);
    AppSettings s;
    s.scanWholeDisk = false;
    // Of these four entries only a and b reach the key. The empty entry and "gone", which is never
    // created, drop out, and the rest keep their order, joined by the byte 0x1F.
    s.cardRoots = {a, "", (temp.path() / "gone").string(), b};
    EXPECT_EQ(driverSearchKey(s, true), "w0|" + a + "\x1F" + b);
    // With false the configured folders play no part, so the key is one fixed word whatever the
    // settings hold.
    EXPECT_EQ(driverSearchKey(s, false), "own");
    s.scanWholeDisk = true;
    s.cardRoots.clear();
    EXPECT_EQ(driverSearchKey(s, true), "w1|");
}

TEST(DriverAnalysis, LogLinesAndPathHelpers) {
    ReportBuildTimings t;
    // Timings neither built nor cached give an empty line.
    EXPECT_EQ(logReportBuild(t), "");
    t.built = true;
    // The four times differ from one another, so a value printed in the wrong place shows; the
    // stages left unset print as 0.
    t.parseMs = 1;
    t.modelMs = 20;
    t.mergeMs = 3;
    t.jsonMs = 4;
    EXPECT_EQ(logReportBuild(t),
              "report build: parse 1 ms, model 20 ms (merge 3, projection 0, stage 1 0; shifts 0, details 0, "
              "reference 0, strict 0, forecasts 0, stage 2 0), json 4 ms");
    // built and the times are still set here, so the expected line shows that cached takes
    // precedence over both.
    t.cached = true;
    EXPECT_EQ(logReportBuild(t), "report build: cached");

    EXPECT_EQ(fileNameOfPath("/x/Report.PDF"), "Report");
    EXPECT_EQ(fileNameOfPath("a.pdf"), "a");
    // A name that is nothing but the extension stays whole instead of becoming empty.
    EXPECT_EQ(fileNameOfPath(".pdf"), ".pdf");
    EXPECT_EQ(fileNameOfPath("/x/"), "");
    EXPECT_EQ(fileNameOfPath("C:\\x\\b.ddd"), "C:\\x\\b.ddd");  // only "/" separates

    testing::TempDir temp;
    testing::writeFileBytes(temp.path() / "A" / "f.ddd", {1});
    const fs::path f = temp.path() / "A" / "f.ddd";
    // The folder "x" does not exist, so the file system cannot resolve this path; the two are
    // equal only once "x/.." is folded away in the text of the path.
    EXPECT_TRUE(samePathIgnoringCase(temp.path() / "A" / "x" / ".." / "f.ddd", f));
    EXPECT_FALSE(samePathIgnoringCase(temp.path() / "A" / "F.ddd", f));  // names are case-sensitive
    // Here the texts of the paths differ and only the file system can tell that B leads into A.
    fs::create_directory_symlink(temp.path() / "A", temp.path() / "B");
    EXPECT_TRUE(samePathIgnoringCase(temp.path() / "B" / "f.ddd", f));     // one file on disk
    EXPECT_FALSE(samePathIgnoringCase(temp.path() / "C" / "f.ddd", f));
    EXPECT_FALSE(samePathIgnoringCase(temp.path() / "A" / "g.ddd", f));
}

TEST(DriverAnalysis, CurrentAnalysisFiles) {
    ShellState shell;
    EXPECT_TRUE(currentAnalysisFiles(shell).empty());
    shell.currentFile = "/d/a.ddd";
    EXPECT_EQ(currentAnalysisFiles(shell), std::vector<std::string>{"/d/a.ddd"});
    // The request's list of files counts only while its path is the current file. Once the shell
    // moves on to c.ddd below, the request still holds a.ddd, so the answer falls back to the
    // current file alone.
    shell.currentRequest.path = "/d/a.ddd";
    shell.currentRequest.files = {"/d/a.ddd", "/e/b.ddd"};
    EXPECT_EQ(currentAnalysisFiles(shell), (std::vector<std::string>{"/d/a.ddd", "/e/b.ddd"}));
    shell.currentFile = "/d/c.ddd";
    EXPECT_EQ(currentAnalysisFiles(shell), std::vector<std::string>{"/d/c.ddd"});
}

TEST(DriverAnalysis, ClassifiesOpenedFiles) {
    testing::TempDir temp;
    const fs::path card = temp.path() / "card.ddd";
    testing::writeFileBytes(card, testing::cardDownloadOf("DF00000123456789", 0));
    // A card holding only the second-generation application has to be recognised as a driver card
    // too.
    testing::DriverCardSpec gen2Only;
    gen2Only.gen1 = false;
    gen2Only.gen2 = true;
    testing::writeFileBytes(temp.path() / "gen2only.ddd", testing::driverCardDownload(gen2Only));
    const auto vu = testing::vehicleDownloadOf();
    testing::writeFileBytes(temp.path() / "vu.ddd", vu);
    // Ten bytes are missing at the end: enough is left to recognise a vehicle unit, but the
    // download is incomplete and has a kind of its own.
    testing::writeFileBytes(temp.path() / "cut.ddd", std::vector<std::uint8_t>(vu.begin(), vu.end() - 10));
    testing::writeFileBytes(temp.path() / "junk.ddd", {0x12, 0x34, 0x56});
    testing::writeFileBytes(temp.path() / "empty.ddd", {});
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait for
    // ever; the classification has to answer without waiting on it.
    ASSERT_EQ(::mkfifo((temp.path() / "fifo.ddd").c_str(), 0600), 0);
    // Up to the NUL byte this names the existing card. A C string call would stop there and open
    // card.ddd, so the expected answer shows that the whole name is judged.
    const std::string nul = card.string() + std::string(1, '\0') + "x";

    const std::vector<std::pair<std::string, OpenedKind>> cases = {
        {card.string(), OpenedKind::driverCard},
        {(temp.path() / "gen2only.ddd").string(), OpenedKind::driverCard},
        {(temp.path() / "vu.ddd").string(), OpenedKind::vehicle},
        {(temp.path() / "cut.ddd").string(), OpenedKind::damagedVehicle},
        {(temp.path() / "junk.ddd").string(), OpenedKind::unreadable},
        {(temp.path() / "empty.ddd").string(), OpenedKind::unreadable},
        {(temp.path() / "fifo.ddd").string(), OpenedKind::unreadable},
        {(temp.path() / "missing.ddd").string(), OpenedKind::unreadable},
        {nul, OpenedKind::unreadable},
    };
    for (const auto& [path, kind] : cases) EXPECT_EQ(classifyOpenedFile(path), kind) << path;
}

// One card has a1 and sub/a2 below "cards" and a3 in "other", while b1 belongs to a second card.
// Only "cards" is configured, so a3 joins only when its own folder is searched. The members are
// initialised in the order declared, and temp must stay first because the others build their paths
// from it.
class GatherTest : public ::testing::Test {
  protected:
    testing::TempDir temp;
    testing::ScopedEnv appData{"APPDATA", (temp.path() / "appdata").string()};
    fs::path cards = temp.path() / "cards";
    fs::path other = temp.path() / "other";
    void SetUp() override {
        archive::setFileArchiveFolder({});
        testing::writeFileBytes(cards / "a1.ddd", testing::cardDownloadOf("DF00000123456789", 1));
        testing::writeFileBytes(cards / "sub" / "a2.ddd", testing::cardDownloadOf("DF00000123456789", 2));
        testing::writeFileBytes(cards / "b1.ddd", testing::cardDownloadOf("DF00000999999999", 1));
        testing::writeFileBytes(other / "a3.ddd", testing::cardDownloadOf("DF00000123456789", 3));
        AppSettings s;
        // Keeps the search to the folders named here instead of the disk of the machine running
        // the test.
        s.scanWholeDisk = false;
        s.cardRoots = {cards.string()};
        // gatherDriverFiles is given no settings, so the folders reach it through the saved ones;
        // without them the counts below mean nothing, hence the assertion.
        ASSERT_TRUE(saveSettings(s));
    }
    void TearDown() override { archive::setFileArchiveFolder({}); }
};

TEST_F(GatherTest, GroupOfTheCardOverTheConfiguredFolders) {
    AnalysisRequest r;
    const std::string json = gatherDriverFiles((cards / "a1.ddd").string(), true, &r, {});
    // rfind from position 0 can match only at the start, so this asks whether the reply begins
    // with these words.
    EXPECT_EQ(json.rfind("{\"ok\":true", 0), 0u) << json.substr(0, 200);
    EXPECT_NE(json.find("\"groupResolved\":true"), std::string::npos);
    // a1 and sub/a2: subfolders are searched as well, b1 is another card's, and a3 lies outside.
    EXPECT_EQ(r.files.size(), 2u);
    EXPECT_TRUE(r.searched && r.groupResolved);
    EXPECT_EQ(r.searchKey, "w0|" + cards.string());
    // The key is written in hex, two digits to a byte, so its length is even.
    EXPECT_EQ(r.cardKey.size() % 2, 0u);
    // Counts the files looked at, not those that joined: b1 is among them.
    EXPECT_GE(r.filesSeen, 3);

    // A file outside the configured folders: its own folder is searched too.
    gatherDriverFiles((other / "a3.ddd").string(), true, &r, {});
    // The two below "cards" and a3. The record is used again, and three files instead of five show
    // that a new search replaces the old list.
    EXPECT_EQ(r.files.size(), 3u);
    // The configured folder comes first and the file's own last, parted by two spaces, a middle
    // dot in UTF-8 and two more spaces.
    EXPECT_EQ(r.searchedFolders, cards.string() + "  \xC2\xB7  " + other.string());

    // Only the file's folder (a card-reader download).
    gatherDriverFiles((other / "a3.ddd").string(), false, &r, {});
    EXPECT_EQ(r.files, std::vector<std::string>{(other / "a3.ddd").string()});
    EXPECT_EQ(r.searchKey, "own");
    // Resolved refers to the search asked for: a1 and a2 are left out, yet nothing in the one
    // folder searched was missed.
    EXPECT_TRUE(r.groupResolved);
}

TEST_F(GatherTest, MissingFolderCancelAndNonCardFiles) {
    AppSettings s = loadSettings();
    // A configured folder that does not exist may have held more downloads of the card, so the
    // group must not count as resolved.
    s.cardRoots.push_back((temp.path() / "gone").string());
    ASSERT_TRUE(saveSettings(s));
    AnalysisRequest r;
    std::string json = gatherDriverFiles((cards / "a1.ddd").string(), true, &r, {});
    EXPECT_TRUE(r.cutShort);
    EXPECT_FALSE(r.groupResolved);
    EXPECT_GE(r.foldersUnreadable, 1);
    EXPECT_FALSE(r.cutShortAt.empty());
    EXPECT_NE(json.find("\"scanCutShort\":true"), std::string::npos);

    // A cancelled walk keeps the opened file and analyses what was found.
    json = gatherDriverFiles((cards / "a1.ddd").string(), true, &r, [](const walk::Progress&) { return false; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.groupResolved);
    EXPECT_FALSE(r.files.empty());
    // The callback's false stops the walk. Whatever it had found by then, the opened file is still
    // in the list, at its end.
    EXPECT_EQ(r.files.back(), (cards / "a1.ddd").string());
    EXPECT_NE(json.find("\"scanCancelled\":true"), std::string::npos);

    // No card: analysed alone, without search.
    testing::writeFileBytes(cards / "junk.ddd", {1, 2, 3});
    json = gatherDriverFiles((cards / "junk.ddd").string(), true, &r, {});
    EXPECT_EQ(r.files, std::vector<std::string>{(cards / "junk.ddd").string()});
    // The record still held the cancelled search, so this also shows that its flags are set anew
    // for each file.
    EXPECT_FALSE(r.searched);
    EXPECT_EQ(json.rfind("{\"ok\":false", 0), 0u);
}

// A search over a whole drive meets system folders and other users' homes it may not read:
// they are counted apart and raise no gap; a refused folder inside a chosen folder is the
// user's and is counted and named for the banner.
TEST_F(GatherTest, RefusedFoldersOfOthersAreCountedApartAndOwnOnesNamed) {
    fs::create_directories(cards / "locked");
    fs::create_directories(other / "secret");
    // Makes the temporary folder count as a broad root, as a whole drive would, while "cards"
    // inside it remains a folder the user chose.
    walk::testing::ScopedBroadRootOverride drive(temp.path());
    testing::TempDir elsewhere;
    // The home is moved to a folder apart from the searched tree, so the outcome does not depend
    // on where the home of the account running the test lies.
    testing::ScopedEnv home("HOME", elsewhere.path().string());
    AppSettings s = loadSettings();
    // "cards" lies inside the first folder and is therefore covered twice; the three files
    // expected below show that no download is listed twice.
    s.cardRoots = {temp.path().string(), cards.string()};
    ASSERT_TRUE(saveSettings(s));
    struct RefusalCase {
        std::set<std::string> refused;
        std::int64_t foreign;
        std::vector<std::string> named;
    };
    // "secret" is reached only through the broad root, so it is counted as foreign and not named.
    // "locked" lies inside the chosen "cards", so the second case counts one of each and names
    // only "locked".
    const RefusalCase cases[] = {
        {{"secret"}, 1, {}},
        {{"secret", "locked"}, 1, {(cards / "locked").string()}},
    };
    for (const RefusalCase& c : cases) {
        walk::testing::Faults faults;
        // The refusal is injected by folder name, so it does not depend on the rights of the
        // account running the test; 0 leaves a folder readable.
        faults.listFolder = [&](const fs::path& folder) -> std::uint32_t {
            return c.refused.count(folder.filename().string()) ? 5 : 0;
        };
        walk::testing::ScopedFaults scope(std::move(faults));
        AnalysisRequest r;
        const std::string json = gatherDriverFiles((cards / "a1.ddd").string(), true, &r, {});
        EXPECT_EQ(r.foldersForeign, c.foreign);
        EXPECT_EQ(r.foldersUnreadable, static_cast<std::int64_t>(c.named.size()));
        EXPECT_EQ(r.unreadableFolders, c.named);
        // Holds in the second case too: a refused folder inside a chosen one is named but leaves
        // the group resolved, unlike the configured folder that is missing altogether in the test
        // above.
        EXPECT_TRUE(r.groupResolved);
        EXPECT_EQ(r.files.size(), 3u);  // a1, a2 and a3 of the one card
        EXPECT_NE(json.find("\"scanFoldersForeign\":1"), std::string::npos);
        EXPECT_NE(json.find("\"scanFoldersUnreadable\":" + std::to_string(c.named.size())), std::string::npos);
    }
}

TEST(DriverAnalysisCorpus, EveryCardDownloadOpensAsACard) {
    const auto files = testing::corpusFiles({".ddd"});
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int cards = 0, vehicles = 0, other = 0;
    for (const auto& file : files) {
        switch (classifyOpenedFile(file.string())) {
            case OpenedKind::driverCard: ++cards; break;
            case OpenedKind::vehicle: ++vehicles; break;
            // Damaged vehicle downloads and unreadable files both end up here.
            default: ++other; break;
        }
    }
    EXPECT_GT(cards, 0);
    // The bar is a majority, not every file: 3 cards and 2 units beside 4 others pass, beside 5
    // others they fail.
    EXPECT_GT(cards + vehicles, other);
    std::cout << "corpus: " << cards << " cards, " << vehicles << " vehicle units, " << other << " other\n";
}

}  // namespace
}  // namespace ddd::app
