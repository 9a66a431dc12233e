#include <gtest/gtest.h>

#include "ddd/app/files/SortBindings.h"
#include "ddd/app/shell/FolderRun.h"
#include "tests/support/SortTree.h"

namespace ddd::app {
namespace {

using FolderBusy = testing::SortTree;

// A sort into a target and a sync into an archive that another run owns answer busy, name it
// and write nothing there; once it ended they run.
TEST_F(FolderBusy, SortAndSyncIntoAFolderAnotherRunOwnsAnswerBusy) {
    temp.write("src/a.ddd", testing::driverFile("Adler"));
    std::filesystem::create_directories(dst());
    FolderRunStart other = startFolderRun(dst(), kRunExportAll);
    ASSERT_TRUE(other.lock);
    const std::string heldBy = "{\"ok\":false,\"busy\":true,\"heldBy\":{\"run\":\"export\",\"pid\":" +
                               std::to_string(::getpid()) + ",";
    const std::string sorted = sortApplyJson(src().string(), dst().string(), false, false, false, {}, false);
    EXPECT_TRUE(sorted.starts_with(heldBy)) << sorted;
    const std::string synced = syncFoldersReply({src().string(), dst().string()});
    EXPECT_TRUE(synced.starts_with(heldBy)) << synced;
    const auto held = filesBelow(dst());
    EXPECT_EQ(held.size(), 1u) << "nothing but the other run's lock file";
    EXPECT_EQ(held.count(kFolderRunLockName), 1u);

    other.lock.reset();
    EXPECT_TRUE(syncFoldersReply({src().string(), dst().string()}).starts_with("{\"ok\":true,\"copied\":1,"));
    EXPECT_EQ(filesBelow(dst()).size(), 1u) << "the sync's lock is gone with its run";
}

}  // namespace
}  // namespace ddd::app
