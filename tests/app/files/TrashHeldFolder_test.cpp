// The trash run whose source folder is moved away while it runs, in a second process of the
// program slowed by strace: whatever the source's path then leads to (a link to a backup of the
// same downloads, nothing, a new folder of that name), nothing of it goes into the Trash, the
// run ends at once with the moved-folder sentence, every file in the Trash keeps its info file,
// and the duplicates not moved are offered again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "ddd/app/files/Sort.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/Desktop.h"
#include "tests/support/FolderSwap.h"
#include "tests/support/JsonRead.h"
#include "tests/support/RoleProcess.h"
#include "tests/support/SortTree.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The second process: sorts the source into the target (each download lies twice in the
// source, so the second copies are duplicates) and moves the duplicates into the Trash; the
// trash run's reply is written to a file. Run only by name, from the test below.
TEST(TrashRoles, DISABLED_SortAndTrash) {
    const testing::RoleVariables role = testing::roleVariables();
    ASSERT_TRUE(role.source != nullptr && role.target != nullptr && role.reply != nullptr)
        << "runs only as the second process";
    testing::writeRolePid();
    const std::string sorted = sortApplyJson(role.source, role.target, false, false, false, {}, false);
    const auto at = sorted.find("\"duplicatesId\":\"");
    ASSERT_NE(at, std::string::npos) << sorted;
    const std::string id = sorted.substr(at + 16, sorted.find('"', at + 16) - at - 16);
    testing::writeRoleReply(role.reply, sortDuplicatesTrashJson(id, {}));
}

// Every file below the folder: relative path to size.
std::map<std::string, std::uintmax_t> treeBelow(const fs::path& folder) {
    std::map<std::string, std::uintmax_t> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file()) out[fs::relative(it->path(), folder).string()] = it->file_size();
    }
    return out;
}

std::size_t replyCount(const std::string& answer, std::string_view key) {
    const std::optional<testing::JsonValue> json = testing::parseJson(answer);
    return json ? static_cast<std::size_t>((*json)[key].number) : 0;
}

std::size_t entriesIn(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

TEST(TrashHeldFolder, ASourceMovedAwayMidRunLosesNothingElseToTheTrashAndEndsTheRun) {
    if (!testing::haveStrace()) GTEST_SKIP() << "no strace";
    constexpr int kDownloads = 150;
    for (const testing::FolderSwapCase& c : testing::kFolderSwaps) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        const fs::path parent = temp.path() / "office";
        const fs::path source = parent / "src";
        for (int i = 0; i < kDownloads; ++i) {
            const std::string file =
                testing::driverFile("Fahrer" + std::to_string(i), "DF" + std::to_string(10000000000000 + i));
            const std::string name = "d" + std::to_string(i) + ".ddd";
            temp.write("office/src/" + name, file);
            temp.write("office/src/alt/" + name, file);
            temp.write("backup/alt/" + name, file);  // the user's other copy, never the run's
        }
        const fs::path backup = temp.path() / "backup";
        const std::map<std::string, std::uintmax_t> backupBefore = treeBelow(backup);
        const fs::path trash = temp.path() / "data" / "Trash";
        const fs::path reply = temp.path() / "reply.json";
        // Every rename slowed: the trash run's moves go one after the other, for seconds.
        const testing::RoleRun run = testing::startRole(
            "TrashRoles.DISABLED_SortAndTrash",
            {"DDD_ROLE_SOURCE=" + source.string(), "DDD_ROLE_TARGET=" + (temp.path() / "sorted").string(),
             "DDD_ROLE_REPLY=" + reply.string(), "HOME=" + temp.path().string(),
             "APPDATA=" + (temp.path() / "settings").string(), "XDG_DATA_HOME=" + (temp.path() / "data").string(),
             "XDG_CONFIG_HOME=" + (temp.path() / "config").string()},
            {"-e", "trace=renameat2,rename,renameat", "-e", "inject=renameat2:delay_enter=20000"});
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(testing::waitUntil([&] { return entriesIn(trash / "files") >= 5; })) << "the trash run never moved";
        // The unrelated folder a link then leads to is a backup of the same downloads.
        const fs::path held = testing::swapFolderAway(c.swap, source, backup);
        EXPECT_EQ(testing::waitForExit(run.pid, testing::kPageWaitMs), 0);
        const std::string answer = testing::fileText(reply.string());
        EXPECT_NE(answer.find("\"ok\":false"), std::string::npos) << answer;
        EXPECT_NE(answer.find(std::string(sentence::kCauseFolderMoved) + source.string()), std::string::npos) << answer;
        // Ended at once: no failure per remaining duplicate, and those not moved are offered again.
        EXPECT_EQ(answer.find("\"failures\""), std::string::npos) << answer;
        const std::size_t trashed = entriesIn(trash / "files");
        EXPECT_GT(replyCount(answer, "remaining"), 0u) << answer;
        EXPECT_EQ(replyCount(answer, "trashed") + replyCount(answer, "remaining"), static_cast<std::size_t>(kDownloads)) << answer;
        EXPECT_EQ(replyCount(answer, "trashed"), trashed) << answer;
        // The backup keeps every file; nothing came from the path's new folder.
        EXPECT_EQ(treeBelow(backup), backupBefore);
        if (c.swap == testing::FolderSwap::madeAgain) {
            EXPECT_TRUE(treeBelow(source).empty());
        }
        if (c.swap == testing::FolderSwap::parentRenamed) {
            EXPECT_FALSE(fs::exists(parent));
        }
        // Each duplicate is in the Trash with its info file, or still in the folder the run held.
        EXPECT_EQ(entriesIn(trash / "info"), trashed);
        EXPECT_EQ(entriesIn(held / "alt") + trashed, static_cast<std::size_t>(kDownloads));
        EXPECT_EQ(entriesIn(held), static_cast<std::size_t>(kDownloads) + 1) << "the originals and alt/, no lock file left";
    }
}

}  // namespace
}  // namespace ddd::app
