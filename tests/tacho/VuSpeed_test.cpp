/*
 * Checks how the speed minutes are read from a download, apart from the general parse. The reader
 * scans the raw bytes itself, so it can return speed even where parseVuDownload reports a damaged
 * file. Further tests cover the detection of files that hold nothing but speed in a layout of
 * their own, and VehicleUnitFile, which takes a parsed download and reads the speed once, in its
 * constructor.
 */
#include "ddd/tacho/VuSpeed.h"

#include <gtest/gtest.h>

#include "ddd/tacho/VehicleUnitFile.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/VuWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::vuArray;
using testing::vuArrayRaw;
using testing::vuSpeedMinute;

using testing::concat;

// Four bytes of start time and 60 bytes of speed, one per second, make the 64 bytes that the
// reader looks for.
Bytes speedRecord(std::uint32_t start, std::uint8_t kmh) {
    Bytes r;
    testing::putU32(r, start);
    r.insert(r.end(), 60, kmh);
    return r;
}

// Reduces the blocks to their start times, so that one comparison checks number and order
// together.
std::vector<std::int64_t> starts(const std::vector<VuSpeedBlock>& blocks) {
    std::vector<std::int64_t> out;
    for (const VuSpeedBlock& b : blocks) out.push_back(b.start);
    return out;
}

TEST(VuSpeed, FirstGenerationBlocksInFileOrder) {
    testing::VuSpec spec{.vin = "WDB9634031L123456"};
    // The second speed block is empty and must add nothing to the three minutes of the first.
    spec.speed = {{vuSpeedMinute(600, 10), vuSpeedMinute(660, 20), vuSpeedMinute(720, 30)}, {}};
    Bytes bytes = testing::writeVuGen1(spec);
    std::vector<VuSpeedBlock> blocks = readVuSpeedBlocks(bytes);
    EXPECT_EQ(starts(blocks), (std::vector<std::int64_t>{600, 660, 720}));
    EXPECT_EQ(blocks[1].speeds[0], 20);
    EXPECT_EQ(blocks[2].speeds[59], 30);

    // A damaged block after the speed block leaves the speed readable.
    testing::appendBytes(bytes, Bytes{0x76, 0x02, 0x00});
    EXPECT_FALSE(parseVuDownload(bytes).framed);
    EXPECT_EQ(readVuSpeedBlocks(bytes).size(), 3u);
}

// Selection goes by block, then record size, then array type: 64 bytes alone are not enough,
// because a signature can have the same length.
TEST(VuSpeed, SecondGenerationTakesRecordsOfSize64ExceptSignatures) {
    const Bytes one = speedRecord(1000, 50);
    const Bytes two = speedRecord(1060, 51);
    struct Case {
        const char* name;
        Bytes array;
        std::size_t blocks;
    };
    const Case cases[] = {
        {"speed records", vuArray(0x12, 64, {one, two}), 2},
        {"signature of 64 bytes", vuArray(0x08, 64, {one}), 0},
        {"records of 66 bytes", vuArray(0x12, 66, {one}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readVuSpeedBlocks(concat({{0x76, 0x34}, c.array})).size(), c.blocks);
    }
    // Outside a speed block nothing is taken.
    EXPECT_TRUE(readVuSpeedBlocks(concat({{0x76, 0x32}, vuArray(0x12, 64, {one})})).empty());
    // An array that overruns the input ends the scan with what was read before it.
    const Bytes overrun =
        concat({{0x76, 0x24}, vuArray(0x12, 64, {one}), vuArrayRaw(0x12, 64, 2, one)});
    // The second array claims 2 × 64 = 128 bytes and only 64 are there. Not even its first,
    // complete record is taken, so 1000 appears once.
    EXPECT_EQ(starts(readVuSpeedBlocks(overrun)), (std::vector<std::int64_t>{1000}));
    // The writer's whole download.
    testing::VuSpec spec{.vin = "VF1234567890ABCDE"};
    spec.speed = {{vuSpeedMinute(60, 1)}, {vuSpeedMinute(120, 2), vuSpeedMinute(180, 3)}};
    // The minutes of both speed blocks come back as one list.
    EXPECT_EQ(starts(readVuSpeedBlocks(testing::writeVuGen2(spec))),
              (std::vector<std::int64_t>{60, 120, 180}));
}

// The mark of such a file is 0x76 0x11 followed by 0x08 to 0x78 in steps of 8, 17 bytes in all,
// standing directly behind the overview's arrays.
TEST(VuSpeed, RecognisesSpeedOnlyFiles) {
    const Bytes pattern{0x76, 0x11, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38,
                        0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78};
    Bytes vin(17, 'V');
    const Bytes overview = concat({{0x76, 0x21}, vuArray(0x0A, 17, {vin})});
    const Bytes speedOnly = concat({overview, pattern, Bytes(100, 0x42)});
    EXPECT_TRUE(isSpeedOnlyVuDownload(speedOnly));
    // The overview may have no arrays at all; the pattern then follows its header.
    EXPECT_TRUE(isSpeedOnlyVuDownload(concat({{0x76, 0x31}, pattern})));
    // The general parser cannot walk this layout, which is why it needs a check of its own.
    EXPECT_FALSE(parseVuDownload(speedOnly).framed);

    Bytes wrongLast = concat({overview, pattern});
    // One wrong byte at the very end is enough to refuse the file, so the whole pattern is
    // compared.
    wrongLast.back() = 0x79;
    EXPECT_FALSE(isSpeedOnlyVuDownload(wrongLast));
    Bytes dayStart = speedOnly;
    // Turns the overview header into that of an activities block; the file has to start with an
    // overview.
    dayStart[1] = 0x22;
    EXPECT_FALSE(isSpeedOnlyVuDownload(dayStart));
    EXPECT_FALSE(isSpeedOnlyVuDownload(concat({{0x76, 0x31}, vuArray(0x0A, 17, {vin})})));
    EXPECT_FALSE(isSpeedOnlyVuDownload(Bytes{0x76, 0x21}));
    // The array promises one 17-byte record that is not there, so the end of the overview cannot
    // be found.
    EXPECT_FALSE(isSpeedOnlyVuDownload(concat({{0x76, 0x21}, vuArrayRaw(0x0A, 17, 1)})));
    EXPECT_FALSE(isSpeedOnlyVuDownload(Bytes{}));
}

TEST(VehicleUnitFile, KeepsTheDownloadAndItsSpeed) {
    testing::VuSpec spec{.vin = "WDB9634031L123456"};
    spec.speed = {{vuSpeedMinute(600, 10), vuSpeedMinute(660, 20)}};
    // Held by pointer so that the bytes can be freed while the record is still in use.
    auto bytes = std::make_unique<Bytes>(testing::writeVuGen1(spec));
    VuDownload parsed = parseVuDownload(*bytes);
    ASSERT_EQ(parsed.speedBlocks, 1u);
    // The speed has to be read here, during construction, as the bytes are gone two lines later.
    const VehicleUnitFile file(*bytes, std::move(parsed));
    bytes.reset();  // the record needs the bytes no longer
    EXPECT_EQ(file.download.vin, "WDB9634031L123456");
    EXPECT_EQ(starts(file.speedBlocks), (std::vector<std::int64_t>{600, 660}));

    // Without counted speed blocks the bytes are not scanned.
    const Bytes withSpeed = testing::writeVuGen1(spec);
    // A default download counts no speed blocks, although the bytes passed with it do hold speed.
    VuDownload noSpeed;
    const VehicleUnitFile plain(withSpeed, std::move(noSpeed));
    EXPECT_TRUE(plain.speedBlocks.empty());

    std::vector<VehicleUnitFile> files;
    files.push_back(VehicleUnitFile(withSpeed, parseVuDownload(withSpeed)));
    files.push_back(VehicleUnitFile(withSpeed, parseVuDownload(withSpeed)));
    // The second push_back may move the vector's storage; the first record must keep its two
    // minutes through that.
    EXPECT_EQ(files[0].speedBlocks.size(), 2u);
}

}  // namespace
}  // namespace ddd
