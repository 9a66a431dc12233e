/*
 * Pins the byte encoding used by the archive: variable-length and zigzag integers, length-prefixed
 * bytes, lists of blob numbers and the section checksum. Expected bytes are spelled out besides
 * the round trips, because an encoder and a decoder changed in the same way would still agree with
 * each other. Readers report bad input by returning false.
 */
#include "ddd/archive/Codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/Hex.h"

namespace ddd::archive {
namespace {

using testing::hexBytes;

TEST(ArchiveCodec, VarintAndZigzagBytes) {
    // Seven bits go into each byte, lowest first, and the top bit announces another byte. 300 is 2
    // * 128 + 44: 44 with the top bit set is AC, then 02 follows.
    const struct {
        std::uint64_t value;
        const char* bytes;
    } varints[] = {{0, "00"},
                   {127, "7F"},
                   {128, "80 01"},
                   {300, "AC 02"},
                   {std::numeric_limits<std::uint64_t>::max(), "FF FF FF FF FF FF FF FF FF 01"}};
    for (const auto& row : varints) {
        std::string out;
        putVarint(out, row.value);
        EXPECT_EQ(hexBytes(out), row.bytes) << row.value;
        ByteReader reader(out);
        // Starts at 1, so the row for zero passes only if the reader really stores its result.
        std::uint64_t back = 1;
        EXPECT_TRUE(reader.readVarint(back));
        EXPECT_EQ(back, row.value);
        EXPECT_TRUE(reader.atEnd());
    }
    // Zigzag maps 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4, so small negative numbers stay short. The
    // minimum becomes the largest unsigned value, and the maximum the one below it.
    const struct {
        std::int64_t value;
        const char* bytes;
    } zigzags[] = {{0, "00"},
                   {-1, "01"},
                   {1, "02"},
                   {-2, "03"},
                   {2, "04"},
                   {std::numeric_limits<std::int64_t>::min(), "FF FF FF FF FF FF FF FF FF 01"},
                   {std::numeric_limits<std::int64_t>::max(), "FE FF FF FF FF FF FF FF FF 01"}};
    for (const auto& row : zigzags) {
        std::string out;
        putZigzag(out, row.value);
        EXPECT_EQ(hexBytes(out), row.bytes) << row.value;
        ByteReader reader(out);
        std::int64_t back = 1;
        EXPECT_TRUE(reader.readZigzag(back));
        EXPECT_EQ(back, row.value);
    }
}

TEST(ArchiveCodec, ReadersFailOnBadInput) {
    std::uint64_t v = 0;
    // The top bit announces a byte that does not follow.
    EXPECT_FALSE(ByteReader(std::string_view("\x80", 1)).readVarint(v));
    // The tenth byte announces yet another one, but ten bytes are the most a 64-bit value may
    // take.
    EXPECT_FALSE(ByteReader(std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x81")).readVarint(v));
    // A tenth byte adds only its lowest bit.
    EXPECT_TRUE(ByteReader(std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02")).readVarint(v));
    // Nine bytes give 63 bits, all ones. The lowest bit of 0x02 is clear, so bit 63 stays zero.
    EXPECT_EQ(v, std::numeric_limits<std::uint64_t>::max() >> 1);

    std::uint32_t v32 = 7;
    EXPECT_TRUE(ByteReader(std::string_view("\xFF\xFF\xFF\xFF\x0F")).readVarint32(v32));
    EXPECT_EQ(v32, 4294967295u);
    v32 = 7;
    // The fifth byte adds bits from 28 upwards: 0x0F still fits, 0x10 sets bit 32. On failure the
    // caller's value is left alone.
    EXPECT_FALSE(ByteReader(std::string_view("\x80\x80\x80\x80\x10")).readVarint32(v32));
    EXPECT_EQ(v32, 7u);

    std::string bytes = "x";
    EXPECT_FALSE(ByteReader(std::string_view("\x03\x41\x42")).readBytes(bytes));
    ByteReader two(std::string_view("\x02\x41\x42"));
    EXPECT_TRUE(two.readBytes(bytes));
    EXPECT_EQ(bytes, "AB");
    EXPECT_TRUE(two.atEnd());
    // A huge announced length never reads past the input.
    EXPECT_FALSE(ByteReader(std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F\x41")).readBytes(bytes));
}

TEST(ArchiveCodec, BlobReferenceLists) {
    // A count, then that many numbers, and nothing after them: 01 05 07 fails for its spare byte,
    // 02 05 for a missing number. 02 05 80 01 gives 5 and 128. Empty input counts as an empty
    // list, and the last row fails because its number needs more than 32 bits.
    const struct {
        std::string_view bytes;
        bool ok;
        std::vector<std::uint32_t> list;
    } rows[] = {{"", true, {}},
                {std::string_view("\x00", 1), true, {}},
                {"\x01", false, {}},
                {"\x01\x05\x07", false, {}},
                {"\x01\x05", true, {5}},
                {"\x02\x05", false, {}},
                {"\x02\x05\x80\x01", true, {5, 128}},
                {"\x7F\x01", false, {}},
                {"\x01\x80\x80\x80\x80\x10", false, {}}};
    for (const auto& row : rows) {
        // The old entry must be gone after a successful decode. After a failure the content is not
        // checked.
        std::vector<std::uint32_t> list{99};
        EXPECT_EQ(decodeBlobRefs(row.bytes, list), row.ok) << hexBytes(row.bytes);
        if (row.ok) {
            EXPECT_EQ(list, row.list) << hexBytes(row.bytes);
        }
    }
    EXPECT_EQ(hexBytes(encodeBlobRefs({})), "00");
    EXPECT_EQ(hexBytes(encodeBlobRefs({1, 0})), "02 01 00");
}

TEST(ArchiveCodec, ChecksumUsesTheArchiveStartValue) {
    EXPECT_EQ(sectionChecksum(""), 0x14650FB0739D0383ull);
    // One step per byte: first the exclusive or, then the product, which wraps at 64 bits. With no
    // bytes the start value comes back unchanged.
    EXPECT_EQ(sectionChecksum("a"), (0x14650FB0739D0383ull ^ 0x61) * 0x100000001B3ull);
}

}  // namespace
}  // namespace ddd::archive
