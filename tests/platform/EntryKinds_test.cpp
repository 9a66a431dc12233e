// The two looks at one folder entry, the private-file look and the folder listing's, in one
// file: each names what it found in its own type, and both agree on what the entry is.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "ddd/platform/FolderList.h"
#include "ddd/platform/PrivateFile.h"
#include "tests/support/TempDir.h"

namespace ddd::platform {
namespace {

struct EntryCase {
    const char* name;
    EntryInfoKind looked;
    EntryKind listed;
};

TEST(EntryKinds, PrivateLookAndFolderListingAgreeWithoutFollowingLinks) {
    const ddd::testing::TempDir dir;
    dir.write("file.txt", "bytes");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(dir.path() / "file.txt", dir.path() / "link");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

    const EntryCase cases[] = {
        {"file.txt", EntryInfoKind::regular, EntryKind::file},
        {"folder", EntryInfoKind::other, EntryKind::folder},
        {"link", EntryInfoKind::link, EntryKind::link},
        {"fifo", EntryInfoKind::other, EntryKind::other},
    };
    FolderListing listing;
    ASSERT_EQ(listing.open(dir.path()), 0);
    for (const EntryCase& c : cases) {
        EntryInfo info;
        EXPECT_EQ(lookAtEntry(dir.path() / c.name, info), 0) << c.name;
        EXPECT_EQ(info.kind, c.looked) << c.name;
        EntryKind kind = EntryKind::unknown;
        EXPECT_EQ(listing.kindAt(c.name, false, kind), 0) << c.name;
        EXPECT_EQ(kind, c.listed) << c.name;
    }

    EntryInfo missing;
    missing.kind = EntryInfoKind::regular;
    EXPECT_EQ(lookAtEntry(dir.path() / "gone", missing), ENOENT);
    EXPECT_EQ(missing.kind, EntryInfoKind::missing);
}

}  // namespace
}  // namespace ddd::platform
