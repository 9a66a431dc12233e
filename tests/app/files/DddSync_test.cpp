#include <gtest/gtest.h>

#include <cerrno>

#include "ddd/app/files/Sort.h"
#include "tests/support/FaultSeam.h"
#include "tests/support/SortTree.h"

namespace ddd::app {
namespace {

using DddSync = testing::SortTree;

TEST_F(DddSync, CopiesOnlyNewDownloads) {
    temp.write("src/one/a.ddd", "first");
    temp.write("src/two/a.ddd", "second");
    temp.write("src/b.v1b", "other extension");
    std::filesystem::create_directory(dst());
    EXPECT_EQ(syncReplyJson(copyNewDddFiles(src().string(), dst().string())),
              "{\"ok\":true,\"copied\":1,\"skipped\":1,\"failed\":0,\"foldersUnreadable\":0,"
              "\"foldersSkipped\":0,\"rootUnreadable\":false,\"incomplete\":false}");
    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.skipped, 2u);
    EXPECT_EQ(filesBelow(dst()).size(), 1u);
    EXPECT_EQ(syncReplyJson(copyNewDddFiles("", dst().string())),
              "{\"ok\":false,\"copied\":0,\"skipped\":0,\"failed\":0,\"foldersUnreadable\":0,"
              "\"foldersSkipped\":0,\"rootUnreadable\":false,\"incomplete\":false}");
}

TEST_F(DddSync, DiskFullLeavesNoPartialFile) {
    temp.write("src/a.ddd", "first");
    temp.write("src/b.ddd", "second");
    std::filesystem::create_directory(dst());
    testing::FaultSeam seam;
    seam.faults = {{testing::FileStep::writeNew, 1, ENOSPC}};
    const DddSyncResult result = copyNewDddFiles(src().string(), dst().string(), seam);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.copied, 1u);
    EXPECT_EQ(result.failed, 1u);
    EXPECT_EQ(filesBelow(dst()).size(), 1u) << "no partial or placing file";
    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_EQ(again.copied, 1u);
    EXPECT_EQ(filesBelow(dst()), filesBelow(src()));
}

}  // namespace
}  // namespace ddd::app
