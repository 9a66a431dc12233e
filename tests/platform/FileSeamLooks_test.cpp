// The file steps' looks at an entry by its name in an open folder answer what the looks by path
// answer, for every kind of entry a sync meets.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ddd/platform/FileSeam.h"
#include "ddd/platform/FolderList.h"
#include "tests/support/TempDir.h"

namespace ddd::platform {
namespace {

// Device, inode and change time are compared too, so two entries that merely look alike do not
// pass as the same.
void expectSame(const FileState& a, const FileState& b, const char* name) {
    EXPECT_EQ(a.exists, b.exists) << name;
    EXPECT_EQ(a.regular, b.regular) << name;
    EXPECT_EQ(a.directory, b.directory) << name;
    EXPECT_EQ(a.link, b.link) << name;
    EXPECT_EQ(a.size, b.size) << name;
    EXPECT_EQ(a.mtimeNs, b.mtimeNs) << name;
    EXPECT_EQ(a.ctimeNs, b.ctimeNs) << name;
    EXPECT_EQ(a.device, b.device) << name;
    EXPECT_EQ(a.inode, b.inode) << name;
}

TEST(FileSeamLooks, ByNameInTheOpenFolderAsByPath) {
    const ddd::testing::TempDir dir;
    dir.write("file.ddd", "bytes");
    dir.write("elsewhere/far.ddd", "far away");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(dir.path() / "elsewhere/far.ddd", dir.path() / "link.ddd");
    std::filesystem::create_symlink(dir.path() / "missing.ddd", dir.path() / "dangling.ddd");
    // The link names itself, so following it fails, while a look at the link itself still finds an
    // entry.
    std::filesystem::create_symlink("loop.ddd", dir.path() / "loop.ddd");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.ddd").c_str(), 0600), 0);

    FolderListing listing;
    ASSERT_EQ(listing.open(dir.path()), 0);
    // Borrows the listing's descriptor and the folder's path, so both must outlive it.
    const FolderAt folder{listing.fd(), &dir.path()};
    FileSeam& files = systemFileSeam();
    // The last name was not created: it stands for an entry that is gone, and it is also what the
    // dangling link points to.
    for (const char* name : {"file.ddd", "folder", "link.ddd", "dangling.ddd", "loop.ddd", "fifo.ddd", "missing.ddd"}) {
        std::error_code byPath;
        std::error_code byName;
        expectSame(files.statusIn(folder, name, byName), files.status(dir.path() / name, byPath), name);
        EXPECT_EQ(byName, byPath) << name;
        // Cleared so that an error from the first pair of looks cannot pass for a result of the
        // second.
        byPath.clear();
        byName.clear();
        expectSame(files.contentStatusIn(folder, name, byName), files.contentStatus(dir.path() / name, byPath), name);
        EXPECT_EQ(byName, byPath) << name;
    }
    std::error_code ec;
    // The size is that of the target, the 8 bytes of "far away", while the link flag still tells
    // that the name itself is a link.
    const FileState link = files.contentStatusIn(folder, "link.ddd", ec);
    EXPECT_TRUE(link.regular && link.link && link.size == 8) << "a link is looked at through";
    // A link without a target counts as no content, although the link itself is there.
    EXPECT_FALSE(files.contentStatusIn(folder, "dangling.ddd", ec).exists);
}

}  // namespace
}  // namespace ddd::platform
