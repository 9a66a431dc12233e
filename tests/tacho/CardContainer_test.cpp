/*
 * Checks how raw card bytes are cut into records, each a five-byte header (two bytes of FID, one
 * of appendix, two of length, big-endian) followed by its value. Byte literals go into
 * readTlvRecords, which yields either a container or a single ParseError with an offset.
 * frameTlvRecords reports a record count, flags and an optional error for the same bytes, and the
 * two have to agree. Records point into the caller's buffer, so that buffer must outlive the
 * container.
 */
#include "ddd/tacho/CardContainer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ddd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Failure {
    const char* name;
    Bytes bytes;
    std::uint64_t offset;
    const char* message;
};

TEST(CardContainer, RejectsMalformedInputWithOffsetAndMessage) {
    // The length 0x008F declares 143 value bytes, but the resize to 15 leaves only 10 after the
    // header.
    Bytes truncatedValue = {0x05, 0x20, 0x02, 0x00, 0x8F};
    truncatedValue.resize(15, 0);
    // The offset names the faulty field: 2 for the appendix, 3 for the length, 5 for a value that
    // is cut off. In the stray tail case the first record takes 5 + 1 = 6 bytes, so the next
    // header starts at 6 with only 3 of its 5 bytes. When appendix and length are both bad, the
    // appendix is reported.
    const Failure cases[] = {
        {"empty", {}, 0, "empty file"},
        {"short header",
         {0x05, 0x01, 0x00, 0x00},
         0,
         "truncated TLV header (need 5 bytes: FID, appendix, length)"},
        {"appendix 4",
         {0x05, 0x01, 0x04, 0x00, 0x00},
         2,
         "invalid appendix byte 0x04 for FID 0x0501 (not a card download?)"},
        {"appendix before length",
         {0x05, 0x01, 0x07, 0xFF, 0xFF},
         2,
         "invalid appendix byte 0x07 for FID 0x0501 (not a card download?)"},
        {"reserved length",
         {0x05, 0x01, 0x00, 0xFF, 0xFF},
         3,
         "length 'FFFF' is reserved (DDP_044)"},
        {"truncated value", truncatedValue, 5,
         "TLV value truncated: FID 0x0520 declares 143 bytes"},
        {"stray tail",
         {0x05, 0x01, 0x00, 0x00, 0x01, 0xAA, 1, 2, 3},
         6,
         "truncated TLV header (need 5 bytes: FID, appendix, length)"},
        {"one byte short",
         {0x05, 0x0E, 0x00, 0x00, 0x04, 1, 2, 3},
         5,
         "TLV value truncated: FID 0x050E declares 4 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = readTlvRecords(c.bytes);
        // get_if gives null when parsing succeeded; the assertion below then ends the test before
        // the pointer is used.
        const auto* error = std::get_if<ParseError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->offset, c.offset);
        EXPECT_EQ(error->message, c.message);
    }
}

Bytes repeated(const Bytes& header, std::size_t count, const Bytes& tail = {}) {
    Bytes out;
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Long runs of one empty record (a file of zeros is one) are counted in blocks; the count, the
// flags and where a run ends must be those of a walk over every header.
TEST(CardContainer, RunsOfEmptyRecordsFrameLikeTheWalk) {
    const Bytes zero(5, 0);
    const Bytes gen2Empty = {0x05, 0x0E, 0x02, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t records;
        bool gen2;
        std::optional<std::uint64_t> errorAt;
    };
    // Expected offsets follow from five bytes per empty record. The cut record's header starts at
    // 1000 * 5 = 5000, so its value fails at 5005. The bad header starts at 900 * 5 = 4500 and its
    // appendix is at 4502; the 100 empty records behind it are not counted.
    const Case cases[] = {
        {"zeros", Bytes(5 * 2000, 0), 2000, false, std::nullopt},
        {"zeros with a stray tail", Bytes(5 * 2000 + 2, 0), 2000, false, 10000},
        {"a run, then a record", repeated(gen2Empty, 1000, {0x05, 0x0F, 0x00, 0x00, 0x01, 0xAA}),
         1001, true, std::nullopt},
        {"a run, then a cut record", repeated(zero, 1000, {0x05, 0x0E, 0x00, 0x00, 0x04, 1, 2, 3}),
         1000, false, 5005},
        {"a bad header inside a run",
         concat(repeated(zero, 900, {0x05, 0x01, 0x04, 0x00, 0x00}), Bytes(500, 0)), 900, false,
         4502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TlvFraming framing = frameTlvRecords(c.bytes);
        EXPECT_EQ(framing.records, c.records);
        EXPECT_EQ(framing.hasGen2Appendix, c.gen2);
        // 0x050E and 0x050F do not count as application data, nor does a 0x0501 whose header is
        // refused.
        EXPECT_FALSE(framing.hasApplicationData);
        const auto result = readTlvRecords(c.bytes);
        if (c.errorAt) {
            ASSERT_TRUE(framing.error.has_value());
            EXPECT_EQ(framing.error->offset, *c.errorAt);
            EXPECT_EQ(std::get<ParseError>(result).offset, *c.errorAt);
        } else {
            EXPECT_FALSE(framing.error.has_value());
            EXPECT_EQ(std::get<TlvContainer>(result).records.size(), c.records);
        }
    }
}

TEST(CardContainer, SplitsRecordsInFileOrder) {
    const Bytes empty = {0x05, 0x01, 0x00, 0x00, 0x00};
    const auto single = std::get<TlvContainer>(readTlvRecords(empty));
    ASSERT_EQ(single.records.size(), 1u);
    EXPECT_EQ(single.records[0].fid, 0x0501);
    EXPECT_EQ(single.records[0].length, 0u);
    // An empty record still has a value pointer, here one past the end of the buffer, so only its
    // address may be used.
    EXPECT_EQ(single.records[0].value, empty.data() + 5);
    EXPECT_FALSE(single.hasGen2Appendix);

    const Bytes file = {0x05, 0x0E, 0x00, 0x00, 0x04, 1, 2, 3, 4,  // data, gen 1
                        0x05, 0x0E, 0x01, 0x00, 0x01, 9,           // signature
                        0xC1, 0x00, 0x03, 0x00, 0x00};             // gen-2 signature, empty
    const auto container = std::get<TlvContainer>(readTlvRecords(file));
    ASSERT_EQ(container.records.size(), 3u);
    EXPECT_TRUE(container.hasGen2Appendix);
    // The first record takes 5 + 4 bytes, so the second header is at 9, its value at 14 and the
    // third header at 15.
    EXPECT_EQ(container.records[1].headerOffset, 9u);
    EXPECT_EQ(container.records[1].appendix, 1);
    EXPECT_EQ(container.records[1].value, file.data() + 14);
    EXPECT_EQ(container.records[2].fid, 0xC100);
    EXPECT_EQ(container.records[2].headerOffset, 15u);
    EXPECT_EQ(container.records[0].bytes()[3], 4);
}

TEST(CardContainer, RecognisesFirstGenerationVuDownloads) {
    // Both bytes are needed: 0x76 followed by 0x01 or 0x05 is accepted, while the neighbours 0x00
    // and 0x06 are not.
    const struct {
        Bytes bytes;
        bool expected;
    } cases[] = {{{0x76, 0x01}, true},
                 {{0x76, 0x05, 0x00}, true},
                 {{0x76, 0x00}, false},
                 {{0x76, 0x06}, false},
                 {{0x76, 0x21}, false},
                 {{0x76}, false},
                 {{}, false}};
    for (const auto& c : cases) EXPECT_EQ(isGen1VuDownload(c.bytes), c.expected);
}

}  // namespace
}  // namespace ddd
