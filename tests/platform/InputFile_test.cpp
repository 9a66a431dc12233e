/*
 * Checks that opening refuses a FIFO, a device and a folder, each with its error code, and that a
 * regular file gives its size and bytes.
 */
#include "ddd/platform/InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/support/TempDir.h"

namespace {

TEST(InputFile, OpensOnlyRegularFiles) {
    ddd::testing::TempDir dir;
    ddd::platform::InputFile file;
    std::error_code ec;

    // A FIFO is refused at once instead of blocking on a missing writer.
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file.open(fifo, ec));
    EXPECT_EQ(ec, std::error_code(EINVAL, std::system_category()));

    EXPECT_FALSE(file.open("/dev/null", ec));
    EXPECT_EQ(ec, std::error_code(EINVAL, std::system_category()));

    EXPECT_FALSE(file.open(dir.path(), ec));
    EXPECT_EQ(ec, std::error_code(EISDIR, std::system_category()));

    const auto regular = dir.write("x", "hello");
    // The same object opens a good file after three refusals, so a failed open must leave it
    // usable.
    ASSERT_TRUE(file.open(regular, ec));
    std::uint64_t size = 0;
    ASSERT_TRUE(file.size(size, ec));
    EXPECT_EQ(size, 5u);
    char buffer[8];
    // A read returns what is there, 5 of 8 bytes, and then 0 at the end.
    EXPECT_EQ(file.read(buffer, sizeof buffer, ec), 5);
    EXPECT_EQ(file.read(buffer, sizeof buffer, ec), 0);
}

}  // namespace
