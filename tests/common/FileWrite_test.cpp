/*
 * Checks that writeFileAtomic either puts the whole new content in place or leaves what stood
 * there as it was, with no temporary file left in either outcome. The tests read the files back
 * and count the folder's entries; nextTempPath is checked on names alone.
 */
#include "ddd/common/FileWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(FileWrite, CreatesAndReplacesKeepingPermissions) {
    testing::TempDir temp;
    const fs::path target = temp.path() / "out.txt";
    std::error_code ec;
    ASSERT_TRUE(writeFileAtomic(target, "first", ec)) << ec.message();
    EXPECT_EQ(contents(target), "first");
    // Narrowed between the two writes, so the second must carry over the mode of the file it
    // replaces, not that of a new one.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    // The length is given because a plain literal would end at the NUL, after "sec".
    ASSERT_TRUE(writeFileAtomic(target, std::string("sec\0nd", 6), ec)) << ec.message();
    EXPECT_EQ(contents(target), std::string("sec\0nd", 6));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(entryCount(temp.path()), 1u);  // no temporary file left
}

TEST(FileWrite, FailureLeavesTheTargetAndNoTemporaryFile) {
    testing::TempDir temp;
    std::error_code ec;
    EXPECT_FALSE(writeFileAtomic(temp.path() / "missing" / "out.txt", "x", ec));
    EXPECT_TRUE(ec);
    // A folder in the target's place cannot be replaced by a file.
    const fs::path folder = temp.path() / "taken";
    fs::create_directory(folder);
    std::ofstream(folder / "inside") << "kept";
    EXPECT_FALSE(writeFileAtomic(folder, "x", ec));
    EXPECT_TRUE(ec);
    EXPECT_EQ(contents(folder / "inside"), "kept");
    // Only "taken" counts: the listing does not descend, and a leftover temporary file would make
    // it 2.
    EXPECT_EQ(entryCount(temp.path()), 1u);
}

TEST(FileWrite, TemporaryNamesDifferAndLieBesideTheTarget) {
    const fs::path target = "/some/folder/settings.txt";
    const fs::path a = nextTempPath(target);
    const fs::path b = nextTempPath(target);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), target.parent_path());
    EXPECT_EQ(a.filename().string().rfind("settings.txt.tmp-", 0), 0u);
}

}  // namespace
}  // namespace ddd
