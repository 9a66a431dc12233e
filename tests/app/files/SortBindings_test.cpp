/*
 * Checks the text layer between the page and the sort and sync runs: option texts become flags,
 * unusable requests become refusals, and an exception becomes a sentence for the page. Replies are
 * mostly compared as literal JSON, so a changed key order or wording fails here. The sync test
 * passes a scripted chooser through chooseSyncFolders into syncFoldersReply and then looks at the
 * stored settings.
 */
#include "ddd/app/files/SortBindings.h"

#include <gtest/gtest.h>

#include <thread>

#include "ddd/app/settings/SettingsStore.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/SortTree.h"

namespace ddd::app {
namespace {

TEST(SortBindings, OptionsRefusalsAndTotals) {
    EXPECT_TRUE(sortOption("true"));
    EXPECT_TRUE(sortOption("1"));
    EXPECT_FALSE(sortOption("x"));
    EXPECT_FALSE(sortOption(""));
    EXPECT_EQ(sortTotal("12"), 12u);
    // Trailing text makes the whole number invalid: "12a" gives 0, not the 12 a prefix parse would
    // return.
    EXPECT_EQ(sortTotal("12a"), 0u);
    EXPECT_EQ(sortRefusal(SortRequestKind::apply, {"/a"}), "{\"ok\":false,\"error\":\"Quelle oder Ziel fehlt.\"}");
    EXPECT_EQ(sortRefusal(SortRequestKind::plan, {}), "{\"ok\":false,\"error\":\"Kein Ordner gewählt.\"}");
    // One empty path is refused like an empty list.
    EXPECT_EQ(sortRefusal(SortRequestKind::inPlace, {""}), "{\"ok\":false,\"error\":\"Kein Ordner gewählt.\"}");
    EXPECT_EQ(sortRefusal(SortRequestKind::trash, {}), "{\"ok\":false,\"stale\":true}");
    EXPECT_FALSE(sortRefusal(SortRequestKind::apply, {"/a", "/b"}));
}

using SortRequests = testing::SortTree;

TEST_F(SortRequests, OptionTextsReachTheRun) {
    temp.write("src/a.ddd", testing::driverFile("Meier"));
    // "x" is no yes, so keptDuplicates comes back false, and the absent fourth option text reads
    // as false too.
    const std::string reply = sortRequestReply(
        SortRequestKind::apply, {src().string(), dst().string(), "true", "1", "x"}, {});
    EXPECT_NE(reply.find("\"moved\":true,\"monthly\":true,\"keptDuplicates\":false,\"renamed\":false"),
              std::string::npos) << reply;
}

// The library's English message ("Cannot convert character sequence") goes to the log; the page
// gets a sentence of its table.
TEST_F(SortRequests, ExceptionsBecomeErrorReplies) {
    // The byte 0xFF occurs in no valid UTF-8, so the path itself provokes the exception.
    const std::string reply = sortRequestReply(SortRequestKind::plan, {"/tmp/\xff"}, {});
    EXPECT_EQ(reply, "{\"ok\":false,\"error\":\"" + std::string(sentence::kErrorUnknown) + "\"}");
}

TEST(SortBindings, TrashProgressIsThrottled) {
    std::atomic<bool> cancel{false};
    SortProgress state;
    std::vector<std::string> posts;
    const auto tick = sortTrashTick(cancel, state, 7, [&](const std::string& j) { posts.push_back(j); });
    walk::Progress p;
    EXPECT_TRUE(tick(p));
    // A throttled tick still returns true: only the post is dropped, the run goes on.
    p.tachoFiles = 1;
    EXPECT_TRUE(tick(p));
    EXPECT_EQ(posts, std::vector<std::string>{"{\"done\":0,\"total\":7}"});
    cancel = true;
    EXPECT_FALSE(tick(p));
}

using SyncRequest = testing::SortTree;

TEST_F(SyncRequest, DialogsAndRememberedFolders) {
    int uses = 0;
    const auto count = [&] { ++uses; };
    const std::string zero =
        "{\"ok\":false,\"copied\":0,\"skipped\":0,\"failed\":0,\"foldersUnreadable\":0,"
        "\"foldersSkipped\":0,\"rootUnreadable\":false,\"incomplete\":false}";
    // An empty answer from the chooser is a dismissed dialog: zero counts, and the callback stays
    // uncalled.
    EXPECT_EQ(syncFoldersReply(chooseSyncFolders([](const std::string&, const std::string&) { return std::string(); }, "de", count)), zero);
    EXPECT_EQ(uses, 0);

    temp.write("src/a.ddd", "x");
    std::filesystem::create_directories(dst());
    std::vector<std::string> answers = {src().string(), dst().string()};
    std::size_t next = 0;
    const FolderChooser chooser = [&](const std::string& title, const std::string&) {
        EXPECT_TRUE(title.starts_with("DDD-Sync: ")) << title;
        // The answers alternate between source and target, so the second sync gets the same pair
        // again.
        return answers[next++ % 2];
    };
    EXPECT_NE(syncFoldersReply(chooseSyncFolders(chooser, "de", count)).find("\"ok\":true,\"copied\":1,"), std::string::npos);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(loadSettings().syncRoots, answers);
    const std::filesystem::path file = std::filesystem::path(settingsFolder()) / "settings.txt";
    const auto written = std::filesystem::last_write_time(file);
    // Without the pause a rewrite could fall on the same timestamp and go unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(syncFoldersReply(chooseSyncFolders(chooser, "de", count)).find("\"skipped\":1,"), std::string::npos);
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "the same folders do not rewrite the settings";
}

}  // namespace
}  // namespace ddd::app
