/*
 * Checks the whole-file readers against real files, most of them in a temporary folder. Each
 * reader replaces what its output held, fails when the file is larger than the given limit, and
 * reports through the error code; readFileOrEmpty turns a failure into an empty result. Too large
 * is a generic-category code, while a failed system call keeps its errno in the system category,
 * and error_code equality compares the category too.
 */
#include "ddd/common/FileRead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using ddd::testing::TempDir;

TEST(FileRead, ReadsWholeFilesUpToTheLimit) {
    TempDir dir;
    const auto empty = dir.write("empty", "");
    const auto ten = dir.write("ten", std::string("0123456789"));

    // Output and error code start out dirty, so the checks below show that success resets both,
    // even for a file without bytes.
    std::vector<std::uint8_t> bytes{1, 2, 3};
    std::error_code ec = std::make_error_code(std::errc::io_error);
    ASSERT_TRUE(ddd::readFileBytes(empty, bytes, ec, ddd::kReadLimit));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(ec, std::error_code());
    EXPECT_EQ(&ec.category(), &std::system_category());

    // The limit is inclusive: ten bytes pass at 10 and fail at 9.
    ASSERT_TRUE(ddd::readFileBytes(ten, bytes, ec, 10));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0123456789");

    std::string text = "old";
    ASSERT_TRUE(ddd::readFileText(ten, text, ec, ddd::kNoReadLimit));
    EXPECT_EQ(text, "0123456789");

    EXPECT_FALSE(ddd::readFileBytes(ten, bytes, ec, 9));
    EXPECT_EQ(ec, std::make_error_code(std::errc::file_too_large));
    EXPECT_EQ(&ec.category(), &std::generic_category());
    EXPECT_TRUE(bytes.empty());
    // A failed read gives the buffer back, not just its size: clear() alone would keep the
    // capacity.
    EXPECT_EQ(bytes.capacity(), 0u);

    text = "old";
    EXPECT_FALSE(ddd::readFileText(ten, text, ec, 9));
    EXPECT_TRUE(text.empty());
}

TEST(FileRead, ReadsFilesOfManyPiecesWhole) {
    TempDir dir;
    std::string content(300001, '\0');
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern so that blocks 256 bytes
    // apart differ. Byte 0 is 0, byte 256 is 1792 + 1, stored as 1.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    const auto file = dir.write("big", content);

    std::vector<std::uint8_t> bytes;
    std::error_code ec;
    ASSERT_TRUE(ddd::readFileBytes(file, bytes, ec, content.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    std::string text(5, 'x');
    ASSERT_TRUE(ddd::readFileText(file, text, ec, ddd::kReadLimit));
    EXPECT_EQ(text, content);
    EXPECT_FALSE(ddd::readFileBytes(file, bytes, ec, content.size() - 1));
    EXPECT_EQ(ec, std::make_error_code(std::errc::file_too_large));
}

TEST(FileRead, FailuresCarryTheSystemErrorCode) {
    TempDir dir;
    std::vector<std::uint8_t> bytes{1};
    std::error_code ec;

    EXPECT_FALSE(ddd::readFileBytes(dir.path() / "missing", bytes, ec, ddd::kReadLimit));
    EXPECT_EQ(ec, std::error_code(ENOENT, std::system_category()));
    EXPECT_TRUE(bytes.empty());

    EXPECT_FALSE(ddd::readFileBytes(dir.path(), bytes, ec, ddd::kReadLimit));
    EXPECT_EQ(ec, std::error_code(EISDIR, std::system_category()));
}

TEST(FileRead, ReadsPastTheReportedSizeAndChecksTheLimitThere) {
    // Files under /proc report a size of 0 and still hold bytes: they take the path of a file
    // that grew after its size was taken.
    std::string text;
    std::error_code ec;
    ASSERT_TRUE(ddd::readFileText("/proc/self/status", text, ec, ddd::kReadLimit));
    EXPECT_NE(text.find("Name:"), std::string::npos);

    // The reported size of 0 passes a limit of 16, so only the count of bytes read can trip it.
    EXPECT_FALSE(ddd::readFileText("/proc/self/status", text, ec, 16));
    EXPECT_EQ(ec, std::make_error_code(std::errc::file_too_large));
    EXPECT_TRUE(text.empty());
}

TEST(FileRead, ReadFileOrEmptyNeverFails) {
    TempDir dir;
    const auto file = dir.write("a.ddd", "abc");
    EXPECT_EQ(ddd::readFileOrEmpty(file.string()), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    EXPECT_TRUE(ddd::readFileOrEmpty((dir.path() / "missing").string()).empty());
    EXPECT_TRUE(ddd::readFileOrEmpty("").empty());

    // One byte above 128 MiB (a sparse file, nothing is read).
    const auto big = dir.write("big.ddd", "");
    std::filesystem::resize_file(big, ddd::kReadLimit + 1);
    EXPECT_TRUE(ddd::readFileOrEmpty(big.string()).empty());
}

}  // namespace
