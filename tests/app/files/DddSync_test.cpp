#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "ddd/app/files/Sort.h"
#include "ddd/app/files/SortBindings.h"
#include "tests/support/FaultSeam.h"
#include "tests/support/SortTree.h"

namespace ddd::app {
namespace {

using DddSync = testing::SortTree;

TEST_F(DddSync, CopiesOnlyNewDownloads) {
    temp.write("src/one/a.ddd", "first");
    temp.write("src/two/a.ddd", "second");
    temp.write("src/b.v1b", "other extension");
    temp.write("src/notes.txt", "no download");
    std::filesystem::create_directory(dst());
    EXPECT_EQ(syncReplyJson(copyNewDddFiles(src().string(), dst().string())),
              "{\"ok\":true,\"copied\":3,\"skipped\":0,\"failed\":0,\"foldersUnreadable\":0,"
              "\"foldersSkipped\":0,\"rootUnreadable\":false,\"incomplete\":false}");
    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.skipped, 3u);
    EXPECT_EQ(filesBelow(dst()).size(), 3u);
    EXPECT_EQ(syncReplyJson(copyNewDddFiles("", dst().string())),
              "{\"ok\":false,\"copied\":0,\"skipped\":0,\"failed\":0,\"foldersUnreadable\":0,"
              "\"foldersSkipped\":0,\"rootUnreadable\":false,\"incomplete\":false}");
}

// An archive inside its source (also reached through a link) is left out of the source's walk:
// each download counts once, the archive's copies never as downloads that were skipped.
TEST_F(DddSync, AnArchiveInsideItsSourceCountsEachDownloadOnce) {
    temp.write("src/a.ddd", "first");
    temp.write("src/fahrer/b.ddd", "second");
    const std::filesystem::path archive = src() / "archiv";
    std::filesystem::create_directories(archive);
    std::filesystem::create_directory_symlink(archive, src() / "archiv-link");
    const std::string first = syncFoldersReply({src().string(), archive.string()});
    EXPECT_TRUE(first.starts_with("{\"ok\":true,\"copied\":2,\"skipped\":0,\"failed\":0,")) << first;
    const std::string second = syncFoldersReply({src().string(), archive.string()});
    EXPECT_TRUE(second.starts_with("{\"ok\":true,\"copied\":0,\"skipped\":2,\"failed\":0,")) << second;
    EXPECT_EQ(filesBelow(archive).size(), 2u);
}

// A name that is no valid UTF-8 is a valid file name: the sync copies such a download under the
// same bytes, from a folder of such a name too, and finds it again on the next run.
TEST_F(DddSync, CopiesDownloadsWhoseNamesAreNoText) {
    temp.write("src/Fahrer \xff\xfe.ddd", "first");
    temp.write("src/Ordner \xe4/b\xe9.ddd", "second");
    temp.write("src/c.ddd", "third");
    std::filesystem::create_directory(dst());
    const std::string first = syncFoldersReply({src().string(), dst().string()});
    EXPECT_TRUE(first.starts_with("{\"ok\":true,\"copied\":3,\"skipped\":0,\"failed\":0,")) << first;
    const std::map<std::string, std::string> copied = {
        {"Fahrer \xff\xfe.ddd", "first"}, {"b\xe9.ddd", "second"}, {"c.ddd", "third"}};
    EXPECT_EQ(filesBelow(dst()), copied);
    const std::string second = syncFoldersReply({src().string(), dst().string()});
    EXPECT_TRUE(second.starts_with("{\"ok\":true,\"copied\":0,\"skipped\":3,\"failed\":0,")) << second;
}

// A target folder that is not there stops the run once, before any file, and is not made.
TEST_F(DddSync, AMissingTargetIsSaidOnce) {
    temp.write("src/a.ddd", "first");
    temp.write("src/b.ddd", "second");
    const DddSyncResult result = copyNewDddFiles(src().string(), dst().string());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.error, "Ordner nicht gefunden: " + dst().string());
    EXPECT_NE(syncReplyJson(result).find(",\"error\":\"Ordner nicht gefunden: "), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dst()));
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

// Links to files outside the source, a same-named download of other content, one of the same
// content and a card download named by another tool: every download ends up in the target once.
TEST_F(DddSync, CopiesThroughLinksAndKeepsSameNamedDownloadsApart) {
    temp.write("src/one/a.ddd", "first");
    temp.write("src/two/a.ddd", "second");
    temp.write("src/three/a.ddd", "first");
    temp.write("src/c.tgd", "card by another tool");
    temp.write("outside/far.ddd", "outside");
    std::filesystem::create_symlink(temp.path() / "outside/far.ddd", src() / "link.ddd");
    temp.write("dst/a.ddd", "older");
    temp.write("dst/a (2).ddd", "older too");
    const DddSyncResult first = copyNewDddFiles(src().string(), dst().string());
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.copied, 4u);
    EXPECT_EQ(first.skipped, 1u) << "the second \"first\" is the same content";
    EXPECT_EQ(first.failed, 0u);
    const auto tree = filesBelow(dst());
    EXPECT_EQ(tree.at("a.ddd"), "older");
    EXPECT_EQ(tree.at("a (2).ddd"), "older too");
    std::multiset<std::string> numbered{tree.at("a (3).ddd"), tree.at("a (4).ddd")};
    EXPECT_EQ(numbered, (std::multiset<std::string>{"first", "second"}));
    EXPECT_EQ(tree.at("link.ddd"), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink(dst() / "link.ddd"));
    EXPECT_EQ(tree.at("c.tgd"), "card by another tool");
    EXPECT_EQ(tree.size(), 6u);
    EXPECT_TRUE(std::filesystem::is_symlink(src() / "link.ddd"));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "outside/far.ddd"));

    const DddSyncResult again = copyNewDddFiles(src().string(), dst().string());
    EXPECT_TRUE(again.ok);
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.skipped, 5u);
    EXPECT_EQ(filesBelow(dst()), tree);
}

}  // namespace
}  // namespace ddd::app
