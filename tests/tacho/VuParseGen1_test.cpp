/*
 * Checks the first-generation parser on downloads that the VuWriter helpers assemble in memory.
 * One complete download is read back field by field, and the other tests change the bytes to show
 * where the walk over the blocks stops and what it keeps. Parsing returns the decoded VuDownload
 * and, through an optional pointer, a VuGen1Framing with the offsets of the blocks, so both views
 * of the same walk are compared.
 */
#include <gtest/gtest.h>

#include "ddd/tacho/VuParse.h"
#include "tests/support/VuWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::VuSpec;

// Goes through the general entry point, which picks the generation from the bytes. Tests that need
// the framing, or want to bypass that choice, call parseVuDownloadGen1 directly.
VuDownload vuParseGen1Parse(const Bytes& bytes) { return parseVuDownload(bytes); }

using testing::concat;

// A download with one overview, two days, one events block, one speed block and one technical
// block. Neighbouring fields of a record mostly get different values, so that reading them in the
// wrong order shows up.
VuSpec fullSpec() {
    VuSpec spec;
    spec.vin = "WDB9634031L123456";
    spec.nation = 0x0D;
    spec.plate = "B-XY 123";
    spec.currentTime = 1680000000;
    spec.downloadableBegin = 1650000000;
    spec.downloadableEnd = 1679990000;
    spec.lastDownloadTime = 1679000000;
    testing::VuDaySpec day;
    day.date = 1679961600;
    day.odometerMidnight = 185834;
    day.cardIw.push_back({.surname = "MEIER",
                          .firstNames = "ANNA",
                          .cardType = 1,
                          .cardNation = 0x0D,
                          .cardNumber = "DF00000012345601",
                          .insertionTime = 1679965200,
                          .withdrawalTime = 1679990000,
                          .odometerAtInsertion = 185840,
                          .odometerAtWithdrawal = 186100,
                          .slot = 0});
    // 0x1A58 holds activity 3 in bits 12 and 11 and minute 0x258 = 600 in the low eleven bits.
    // 0xBB2D has bit 15 set and so belongs to slot 1.
    day.activityWords = {0x0000, 0x1A58, 0xBB2D};
    day.places.push_back({.time = 1679965300, .entryType = 0, .country = 0x0D, .odometer = 185840});
    day.conditions.push_back({.time = 1679970000, .type = 3});
    // The second day has nothing but a date, so a block whose record lists are empty is walked as
    // well.
    spec.days = {day, testing::VuDaySpec{.date = 1680048000}};
    spec.events = testing::VuEventsSpec{
        .faults = {{.type = 0x31, .purpose = 1, .begin = 100, .end = 200}},
        .events = {{.type = 0x07, .purpose = 2, .begin = 300, .end = 400}},
        .lastControlTime = 500,
        .firstOverspeedSince = 600,
        .overspeedCountSince = 3,
        .overspeeds = {{.begin = 700, .end = 800, .maxSpeed = 95, .averageSpeed = 91}},
        .timeAdjustments = {{900, 960}}};
    spec.speed = {{testing::vuSpeedMinute(1679965200, 80)}};
    spec.calibrations = 2;
    return spec;
}

// Passes the framing pointer too, so the decoded values and the block offsets come from one and
// the same walk.
TEST(VuParseGen1, ReadsEveryBlockOfACompleteDownload) {
    const Bytes bytes = testing::writeVuGen1(fullSpec());
    VuGen1Framing framing;
    const VuDownload d = parseVuDownloadGen1(bytes, &framing);

    EXPECT_TRUE(d.framed);
    EXPECT_FALSE(d.isGen2);
    EXPECT_EQ(d.vin, "WDB9634031L123456");
    EXPECT_EQ(d.plate, "B-XY 123");
    EXPECT_EQ(d.nation, 0x0Du);
    EXPECT_TRUE(d.nationKnown);
    EXPECT_EQ(d.currentTime, 1680000000);
    EXPECT_EQ(d.downloadableBegin, 1650000000);
    EXPECT_EQ(d.downloadableEnd, 1679990000);
    EXPECT_EQ(d.lastDownloadTime, 1679000000);
    EXPECT_EQ(d.activityBlocks, 2u);
    EXPECT_EQ(d.eventBlocks, 1u);
    EXPECT_EQ(d.speedBlocks, 1u);
    EXPECT_EQ(d.technicalBlocks, 1u);

    ASSERT_EQ(d.days.size(), 2u);
    const VuDayRecord& day = d.days[0];
    EXPECT_EQ(day.day, 1679961600);
    EXPECT_EQ(day.odometerMidnight, 185834u);
    EXPECT_EQ(day.cardIwCount, 1u);
    EXPECT_EQ(day.activityChangeCount, 3u);
    ASSERT_EQ(day.cardIw.size(), 1u);
    const VuCardIwRecord& card = day.cardIw[0];
    EXPECT_EQ(card.surname, "MEIER");
    EXPECT_EQ(card.firstNames, "ANNA");
    EXPECT_EQ(card.cardNumber, "DF000000123456");  // the first 14 bytes
    EXPECT_EQ(card.cardType, 1u);
    EXPECT_EQ(card.cardNation, 0x0Du);
    EXPECT_EQ(card.insertionTime, 1679965200);
    EXPECT_EQ(card.withdrawalTime, 1679990000);
    EXPECT_EQ(card.odometerAtInsertion, 185840u);
    EXPECT_EQ(card.odometerAtWithdrawal, 186100u);
    ASSERT_EQ(day.activityChanges.size(), 3u);
    EXPECT_EQ(day.activityChanges[1].minute, 0x258);
    EXPECT_EQ(day.activityChanges[1].activity, 3);
    EXPECT_EQ(day.activityChanges[2].slot, 1);
    ASSERT_EQ(day.places.size(), 1u);
    EXPECT_EQ(day.places[0].time, 1679965300);
    EXPECT_EQ(day.places[0].country, 0x0Du);
    EXPECT_EQ(day.places[0].odometer, 185840u);
    EXPECT_FALSE(day.places[0].hasPosition);
    ASSERT_EQ(day.specificConditions.size(), 1u);
    EXPECT_EQ(day.specificConditions[0].conditionType, 3);
    EXPECT_TRUE(day.gnssAccumulatedDriving.empty());
    EXPECT_EQ(d.days[1].day, 1680048000);

    // Faults and events share one list and are told apart by isFault; the faults of a block come
    // before its events.
    ASSERT_EQ(d.eventsFaults.size(), 2u);  // the fault first
    EXPECT_TRUE(d.eventsFaults[0].isFault);
    EXPECT_EQ(d.eventsFaults[0].eventType, 0x31);
    EXPECT_EQ(d.eventsFaults[0].end, 200);
    EXPECT_FALSE(d.eventsFaults[1].isFault);
    EXPECT_EQ(d.eventsFaults[1].recordPurpose, 2);
    EXPECT_EQ(d.eventsFaults[1].begin, 300);
    ASSERT_EQ(d.overspeedControls.size(), 1u);
    EXPECT_EQ(d.overspeedControls[0].lastControlTime, 500);
    EXPECT_EQ(d.overspeedControls[0].firstOverspeedSince, 600);
    EXPECT_EQ(d.overspeedControls[0].overspeedCountSince, 3u);
    ASSERT_EQ(d.overspeedEvents.size(), 1u);
    EXPECT_EQ(d.overspeedEvents[0].end, 800);
    EXPECT_EQ(d.overspeedEvents[0].maxSpeed, 95u);
    EXPECT_EQ(d.overspeedEvents[0].averageSpeed, 91u);
    ASSERT_EQ(d.timeAdjustments.size(), 1u);
    EXPECT_EQ(d.timeAdjustments[0].newTime, 960);

    EXPECT_TRUE(framing.framed);
    EXPECT_TRUE(framing.hasOverview);
    // Offsets count from the start of the file. The first certificate follows the two header
    // bytes, and the second starts 194 bytes later, at 196. Another 194 bytes lead to 390, where
    // the overview's data begins.
    EXPECT_EQ(framing.memberStateCertOffset, 2u);
    EXPECT_EQ(framing.vuCertOffset, 196u);
    ASSERT_EQ(framing.blocks.size(), 6u);
    const VuBlockFrame& overview = framing.blocks[0];
    EXPECT_EQ(overview.trep, 1);
    EXPECT_EQ(overview.dataOffset, 390u);
    // The certificates count towards the 493 bytes between header and signature but not towards
    // the data: the signature starts at 495, so dataLength is 495 - 390 = 105.
    EXPECT_EQ(overview.signatureOffset, 2u + 493u);
    EXPECT_EQ(overview.dataLength, overview.signatureOffset - overview.dataOffset);
    const VuBlockFrame& technical = framing.blocks.back();
    EXPECT_EQ(technical.trep, 5);
    // Without certificates in front, the data of this block starts right after its two header
    // bytes.
    EXPECT_EQ(technical.dataOffset, technical.blockOffset + 2);
    EXPECT_EQ(technical.signatureOffset + 128, bytes.size());
}

// The smallest technical block has 2 + 137 + 128 = 267 bytes. With the last one removed, the
// signature is cut short and the block is not counted at all, although its data is still complete.
TEST(VuParseGen1, TechnicalBlockNeedsItsWholeSignature) {
    Bytes bytes = testing::vuGen1Technical(0);
    ASSERT_EQ(bytes.size(), 2u + 137u + 128u);
    VuDownload d = vuParseGen1Parse(bytes);
    EXPECT_TRUE(d.framed);
    EXPECT_EQ(d.technicalBlocks, 1u);
    EXPECT_EQ(d.activityBlocks + d.eventBlocks + d.speedBlocks, 0u);

    bytes.pop_back();
    d = vuParseGen1Parse(bytes);
    EXPECT_FALSE(d.framed);
    EXPECT_EQ(d.technicalBlocks, 0u);
}

// Puts a different broken tail behind a good overview each time. The overview's values must
// survive, while the broken block leaves no day, no count and no frame behind.
TEST(VuParseGen1, AWalkThatStopsKeepsTheBlocksBeforeIt) {
    const Bytes overview = testing::vuGen1Overview(fullSpec());
    struct Case {
        const char* name;
        Bytes tail;
    };
    Bytes dayWithoutPlaceCount = testing::vuGen1Activities({.activityWords = {1, 2}});
    // The sum is header, date, odometer, card count, change count and two change words: 17 bytes.
    // The cut falls exactly between two fields, so the parser has to notice that the next count is
    // not there.
    dayWithoutPlaceCount.resize(2 + 4 + 3 + 2 + 2 + 4);  // ends after the change words
    // In the last case, a card count of 0xFFFF follows the seven bytes of date and odometer. It
    // promises 65535 records in a file that ends right there, so the count must be checked against
    // the remaining bytes.
    const Case cases[] = {
        {"stray byte", {0x76}},
        {"unknown TREP", testing::vuGen1Block(0x06, Bytes(10, 0))},
        {"TREP 00", testing::vuGen1Block(0x00, Bytes(10, 0))},
        {"not a block", Bytes{0x00, 0x01}},
        {"day without place count", dayWithoutPlaceCount},
        {"card records past the end", Bytes{0x76, 0x02, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = overview;
        testing::appendBytes(bytes, c.tail);
        VuGen1Framing framing;
        const VuDownload d = parseVuDownloadGen1(bytes, &framing);
        EXPECT_FALSE(d.framed);
        EXPECT_FALSE(framing.framed);
        EXPECT_EQ(d.vin, "WDB9634031L123456");
        EXPECT_EQ(d.currentTime, 1680000000);
        EXPECT_TRUE(d.days.empty());
        EXPECT_EQ(d.activityBlocks, 0u);
        // The one frame is that of the overview.
        EXPECT_EQ(framing.blocks.size(), 1u);
    }
}

// The VIN stays that of the first overview and the difference is flagged, whereas the times are
// taken from the last one. The certificate offsets keep pointing into the first overview.
TEST(VuParseGen1, LaterOverviewsGiveTimesAndConflictsButNotCertificates) {
    VuSpec first = fullSpec();
    VuSpec second = first;
    second.vin = "WDB9634031L123457";  // differs in the last letter
    second.currentTime = 1690000000;
    second.downloadableEnd = 1689990000;
    VuGen1Framing framing;
    const Bytes bytes = concat({testing::vuGen1Overview(first), testing::vuGen1Overview(second)});
    const VuDownload d = parseVuDownloadGen1(bytes, &framing);
    EXPECT_TRUE(d.framed);
    EXPECT_EQ(d.vin, "WDB9634031L123456");
    EXPECT_TRUE(d.vinConflict);
    EXPECT_FALSE(d.plateConflict);
    EXPECT_EQ(d.currentTime, 1690000000);
    EXPECT_EQ(d.downloadableEnd, 1689990000);
    EXPECT_EQ(framing.memberStateCertOffset, 2u);
    EXPECT_EQ(framing.vuCertOffset, 196u);
    // The second overview has certificates of its own, so its data also starts 390 bytes into the
    // block even though their offsets are not recorded.
    EXPECT_EQ(framing.blocks[1].dataOffset, framing.blocks[1].blockOffset + 390);
}

// The limit itself is still a complete file; one more block makes the walk stop. The result then
// keeps the first 8192 blocks but is no longer framed, so a caller can tell that something was
// left unread.
TEST(VuParseGen1, ReadsAtMost8192Blocks) {
    const Bytes block = testing::vuGen1Technical(0);
    Bytes bytes;
    for (int i = 0; i < 8192; ++i) testing::appendBytes(bytes, block);
    EXPECT_TRUE(vuParseGen1Parse(bytes).framed);
    testing::appendBytes(bytes, block);
    VuGen1Framing framing;
    const VuDownload d = parseVuDownloadGen1(bytes, &framing);
    EXPECT_FALSE(d.framed);
    EXPECT_EQ(d.technicalBlocks, 8192u);
    EXPECT_EQ(framing.blocks.size(), 8192u);
}

TEST(VuParseGen1, DispatchChoosesTheGenerationByTheFirstTwoBytes) {
    // 76 00 with a VIN array is a walkable second-generation file, never a first-generation one.
    Bytes bytes{0x76, 0x00};
    testing::appendBytes(bytes, testing::vuArray(0x0A, 17, {Bytes(17, 'A')}));
    EXPECT_TRUE(vuParseGen1Parse(bytes).framed);
    // The same bytes given straight to the first-generation parser fail, because it does not
    // accept 00 as a block's second byte.
    EXPECT_FALSE(parseVuDownloadGen1(bytes).framed);

    VuGen1Framing framing;
    // Three leftover frames are put in beforehand to show that a failed parse clears them too and
    // does not leave results of an earlier call.
    framing.blocks.resize(3);
    const VuDownload alone = parseVuDownloadGen1(Bytes{0x76, 0x01}, &framing);
    EXPECT_FALSE(alone.framed);
    EXPECT_TRUE(framing.blocks.empty());  // overwritten on every call
    EXPECT_FALSE(vuParseGen1Parse(Bytes{0x76, 0x01}).framed);
    // With a single byte there is no second one to choose a generation by, and the result must
    // still be a plain unframed download.
    EXPECT_FALSE(vuParseGen1Parse(Bytes{0x76}).framed);
}

}  // namespace
}  // namespace ddd
