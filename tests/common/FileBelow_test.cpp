// A file written below an open folder lands in that folder whatever its path leads to meanwhile:
// its folders are made and opened on their parents, a link on the way is never followed, and a
// failed write leaves nothing beside the files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "ddd/common/FileWrite.h"
#include "ddd/platform/FolderList.h"
#include "tests/support/TempDir.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entriesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).generic_string());
    return names;
}

bool writeBelow(const platform::FolderListing& root, const fs::path& rootPath, const fs::path& relative,
                std::string_view text, std::error_code& ec) {
    return writeFileBelow({root.fd(), &rootPath}, relative, text, ec);
}

TEST(FileBelow, MakesItsFoldersAndReplacesTheFileInTheOpenFolder) {
    const ddd::testing::TempDir dir;
    const fs::path root = dir.path() / "ziel";
    fs::create_directories(root / "a");
    dir.write("ziel/a/alt.csv", "old");
    // What a killed writer left beside the file (no process has that id).
    dir.write("ziel/a/alt.csv.tmp-999999999-1700000000000000000-0", "half");
    platform::FolderListing listing;
    ASSERT_EQ(listing.open(root), 0);
    std::error_code ec;
    EXPECT_TRUE(writeBelow(listing, root, "a/b/c/neu.csv", "new", ec)) << ec.message();
    EXPECT_TRUE(writeBelow(listing, root, "a/alt.csv", "replaced", ec)) << ec.message();
    // Moved away: the next file goes into the folder that was opened, nothing under the old path.
    const fs::path moved = dir.path() / "verschoben";
    fs::rename(root, moved);
    EXPECT_TRUE(writeBelow(listing, root, "a/b/danach.csv", "after", ec)) << ec.message();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(entriesBelow(moved), (std::set<std::string>{"a", "a/alt.csv", "a/b", "a/b/c", "a/b/c/neu.csv",
                                                           "a/b/danach.csv"}));
    std::ifstream in(moved / "a/alt.csv");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "replaced");
}

TEST(FileBelow, RefusesLinksAndNamesThatLeaveTheFolderAndFailsInARemovedOne) {
    struct Case {
        const char* name;
        fs::path relative;
    };
    const Case cases[] = {{"a link to a folder on the way", "link/x.csv"},
                          {"a file where a folder is due", "datei/x.csv"},
                          {"up and out", "../x.csv"},
                          {"an absolute path", "/tmp/x.csv"},
                          {"no name", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ddd::testing::TempDir dir;
        const fs::path root = dir.path() / "ziel";
        fs::create_directories(root);
        fs::create_directories(dir.path() / "fremd");
        fs::create_directory_symlink(dir.path() / "fremd", root / "link");
        dir.write("ziel/datei", "a file");
        platform::FolderListing listing;
        ASSERT_EQ(listing.open(root), 0);
        std::error_code ec;
        EXPECT_FALSE(writeBelow(listing, root, c.relative, "text", ec));
        EXPECT_TRUE(ec);
        EXPECT_TRUE(fs::is_empty(dir.path() / "fremd"));
        EXPECT_EQ(entriesBelow(root), (std::set<std::string>{"datei", "link"}));
    }
    // The open folder removed: the write fails, nothing is made again under its path.
    const ddd::testing::TempDir dir;
    const fs::path root = dir.path() / "ziel";
    fs::create_directories(root);
    platform::FolderListing listing;
    ASSERT_EQ(listing.open(root), 0);
    fs::remove(root);
    std::error_code ec;
    EXPECT_FALSE(writeBelow(listing, root, "a/x.csv", "text", ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
    EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace ddd
