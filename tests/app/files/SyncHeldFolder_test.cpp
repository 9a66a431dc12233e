// The sync into an archive whose folder is moved away while it runs, in a second process of the
// program slowed by strace: whatever the archive's path then leads to (a link to an unrelated
// folder, nothing, a new folder of that name), no copy lands there, the run ends at once with
// the moved-folder sentence and leaves no partial copy in the folder it held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "ddd/app/files/SortBindings.h"
#include "ddd/common/PageSentences.h"
#include "tests/support/Desktop.h"
#include "tests/support/FolderSwap.h"
#include "tests/support/RoleProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::app {
namespace {

namespace fs = std::filesystem;

// The second process: the sync binding from the source into the archive, its reply written to
// a file. Run only by name, from the tests below.
TEST(SyncRoles, DISABLED_Sync) {
    const testing::RoleVariables role = testing::roleVariables();
    ASSERT_TRUE(role.source != nullptr && role.target != nullptr && role.reply != nullptr)
        << "runs only as the second process";
    testing::writeRolePid();
    testing::writeRoleReply(role.reply, syncFoldersReply({role.source, role.target}));
}

// The names and contents of the regular files in the folder (not below it).
std::map<std::string, std::string> regularFilesIn(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file()) continue;
        out[entry.path().filename().string()] = testing::fileText(entry.path().string());
    }
    return out;
}

std::size_t partialCopies(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& [name, bytes] : regularFilesIn(folder)) n += name.ends_with(".part") ? 1 : 0;
    return n;
}

TEST(SyncHeldFolder, AnArchiveMovedAwayMidRunGetsNoCopyAnywhereAndEndsTheRun) {
    if (!testing::haveStrace()) GTEST_SKIP() << "no strace";
    constexpr int kDownloads = 400;
    for (const testing::FolderSwapCase& c : testing::kFolderSwaps) {
        SCOPED_TRACE(c.name);
        testing::TempDir temp;
        for (int i = 0; i < kDownloads; ++i) temp.write("src/d" + std::to_string(i) + ".ddd", "download " + std::to_string(i));
        const fs::path parent = temp.path() / "office";
        const fs::path archive = parent / "archive";
        fs::create_directories(archive);
        const fs::path other = temp.path() / "unrelated";
        temp.write("unrelated/Anna.ddd", "the user's own file");
        const fs::path reply = temp.path() / "reply.json";
        // Every open slowed: the run takes seconds, its copies written one after the other.
        const testing::RoleRun run = testing::startRole(
            "SyncRoles.DISABLED_Sync",
            {"DDD_ROLE_SOURCE=" + (temp.path() / "src").string(), "DDD_ROLE_TARGET=" + archive.string(),
             "DDD_ROLE_REPLY=" + reply.string(), "HOME=" + temp.path().string(),
             "XDG_CONFIG_HOME=" + (temp.path() / "config").string()},
            {"-e", "trace=openat", "-e", "inject=openat:delay_enter=4000"});
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(testing::waitUntil([&] { return partialCopies(archive) >= 20; })) << "the sync never wrote";
        const fs::path held = testing::swapFolderAway(c.swap, archive, other);
        EXPECT_EQ(testing::waitForExit(run.pid, testing::kPageWaitMs), 0);
        const std::string answer = testing::fileText(reply.string());
        EXPECT_NE(answer.find("\"ok\":false"), std::string::npos) << answer;
        EXPECT_NE(answer.find(std::string(sentence::kCauseFolderMoved) + archive.string()), std::string::npos) << answer;
        // Ended at once: no failure per remaining file.
        EXPECT_NE(answer.find("\"failed\":0"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("\"failures\""), std::string::npos) << answer;
        // Nothing under the archive's path now, nothing in the unrelated folder.
        EXPECT_EQ(regularFilesIn(other), (std::map<std::string, std::string>{{"Anna.ddd", "the user's own file"}}));
        if (c.swap == testing::FolderSwap::madeAgain) {
            EXPECT_TRUE(regularFilesIn(archive).empty());
        }
        if (c.swap == testing::FolderSwap::parentRenamed) {
            EXPECT_FALSE(fs::exists(parent));
        }
        // The folder it held keeps no partial copy, and every copy in it is whole.
        for (const auto& [name, bytes] : regularFilesIn(held)) {
            EXPECT_FALSE(name.ends_with(".part")) << name;
            EXPECT_EQ("download " + name.substr(1, name.size() - 5), bytes) << name;
        }
    }
}

}  // namespace
}  // namespace ddd::app
