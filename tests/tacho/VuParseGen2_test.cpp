/*
 * Builds vehicle unit downloads in memory, second-version ones by default, runs them through
 * parseVuDownload and checks the VuDownload that comes back. Whole downloads come from writeVuGen2
 * and one shared spec, while damaged or odd ones are joined by hand from a two-byte block header
 * (0x76 and a block code) followed by record arrays. The checks cover field values, the count kept
 * for each kind of block, and the framed flag, which tells whether the walk reached the end and
 * met real content. The tests share no state, as each one parses its own bytes.
 */
#include <gtest/gtest.h>

#include "ddd/tacho/VuParse.h"
#include "tests/support/VuWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::vuArray;
using testing::vuArrayRaw;
using testing::vuGen2Block;
using testing::VuSpec;

using testing::concat;

// One array of type 0x0A with a single 17-byte record. Tests add it to an overview block when that
// block has to count as content, since a header or an empty array alone leaves framed false.
Bytes vinArray(const char* vin = "WDB9634031L123456") {
    Bytes v;
    testing::putText(v, vin, 17);
    return vuArray(0x0A, 17, {v});
}

// Gives the four bytes of a time value, used as a single array record: u32(86400) in an array of
// type 0x06 is read back as day 86400.
Bytes u32(std::uint32_t v) {
    Bytes b;
    testing::putU32(b, v);
    return b;
}

// Fills every kind of record that the complete-download test reads back. The odometer values all
// differ, from 294900 at midnight to 295200 at the loading record, so a value taken from the wrong
// record shows up in the checks.
VuSpec vuParseGen2FullSpec() {
    VuSpec spec{.vin = "VF1234567890ABCDE",
                .nation = 0x11,
                .plate = "AB-123-CD",
                .currentTime = 1741650000,
                .downloadableBegin = 1732752000,
                .downloadableEnd = 1741649000,
                .lastDownloadTime = 1741570000};
    // The date is a midnight in UTC: 1741564800 = 20157 × 86400.
    testing::VuDaySpec day{.date = 1741564800, .odometerMidnight = 294900};
    // The card number has 16 characters, but the parser is expected to return the first 14, so the
    // trailing "00" must not appear in the result.
    day.cardIw.push_back({.surname = "DUPONT",
                          .firstNames = "JEAN",
                          .cardNation = 0x11,
                          .cardNumber = "1000000012345600",
                          .insertionTime = 1741590000,
                          .withdrawalTime = 1741600000,
                          .odometerAtInsertion = 294910,
                          .odometerAtWithdrawal = 295000,
                          .slot = 1});
    // Each word packs a minute in its low 11 bits and an activity in the two bits above them.
    // 0x101E gives minute 0x1E = 30 and activity 2; 0x1800 gives minute 0 and activity 3.
    day.activityWords = {0x1800, 0x101E};
    day.places.push_back({.time = 1741590100,
                          .entryType = 1,
                          .country = 0x11,
                          .odometer = 294911,
                          .latitude = 60100,
                          .longitude = 24560});
    day.conditions.push_back({.time = 1741591000, .type = 1});
    day.gnss.push_back({.time = 1741601000, .odometer = 295001, .latitude = 1, .longitude = 2});
    // No latitude or longitude is set here, unlike in the place, GNSS and loading records, so this
    // is the record that must come back with hasPosition false.
    day.borderCrossings.push_back(
        {.time = 1741602000, .countryLeft = 0x11, .countryEntered = 0x0D, .odometer = 295100});
    day.loadUnload.push_back({.time = 1741603000,
                              .operationType = 2,
                              .odometer = 295200,
                              .latitude = 5,
                              .longitude = 6});
    spec.days = {day};
    // Faults and events are separate lists here, but the parser returns them in one list with the
    // faults first: index 0 is the fault 0x31 and index 2 the second event, 0x05.
    spec.events = testing::VuEventsSpec{
        .faults = {{.type = 0x31, .purpose = 1, .begin = 10, .end = 20}},
        .events = {{.type = 0x07, .purpose = 2, .begin = 30, .end = 40},
                   {.type = 0x05, .purpose = 3, .begin = 50, .end = 60}},
        .lastControlTime = 70,
        .firstOverspeedSince = 80,
        .overspeedCountSince = 2,
        .overspeeds = {{.begin = 90, .end = 100, .maxSpeed = 99, .averageSpeed = 93}},
        .timeAdjustments = {{110, 120}}};
    spec.speed = {{testing::vuSpeedMinute(1741590000, 60)}};
    // Three calibrations still make one technical block, as the test below expects technicalBlocks
    // to be 1.
    spec.calibrations = 3;
    return spec;
}

TEST(VuParseGen2, ReadsACompleteSecondVersionDownload) {
    const VuDownload d = parseVuDownload(testing::writeVuGen2(vuParseGen2FullSpec()));
    EXPECT_TRUE(d.framed);
    EXPECT_TRUE(d.isGen2);
    EXPECT_EQ(d.vin, "VF1234567890ABCDE");
    EXPECT_EQ(d.plate, "AB-123-CD");
    EXPECT_EQ(d.nation, 0x11u);
    EXPECT_TRUE(d.nationKnown);
    EXPECT_EQ(d.currentTime, 1741650000);
    EXPECT_EQ(d.downloadableBegin, 1732752000);
    EXPECT_EQ(d.downloadableEnd, 1741649000);
    EXPECT_EQ(d.lastDownloadTime, 1741570000);
    // These counters count blocks, not the records inside them.
    EXPECT_EQ(d.activityBlocks, 1u);
    EXPECT_EQ(d.eventBlocks, 1u);
    EXPECT_EQ(d.speedBlocks, 1u);
    EXPECT_EQ(d.technicalBlocks, 1u);

    // ASSERT rather than EXPECT before each access by index: a wrong size ends the test here
    // instead of reading past the end of the vector.
    ASSERT_EQ(d.days.size(), 1u);
    const VuDayRecord& day = d.days[0];
    EXPECT_EQ(day.day, 1741564800);
    EXPECT_EQ(day.odometerMidnight, 294900u);
    EXPECT_EQ(day.cardIwCount, 1u);
    EXPECT_EQ(day.activityChangeCount, 2u);
    ASSERT_EQ(day.cardIw.size(), 1u);
    const VuCardIwRecord& card = day.cardIw[0];
    EXPECT_EQ(card.surname, "DUPONT");
    EXPECT_EQ(card.firstNames, "JEAN");
    EXPECT_EQ(card.cardNumber, "10000000123456");
    EXPECT_EQ(card.cardNation, 0x11u);
    EXPECT_EQ(card.insertionTime, 1741590000);
    EXPECT_EQ(card.odometerAtInsertion, 294910u);
    EXPECT_EQ(card.slot, 1u);
    EXPECT_EQ(card.withdrawalTime, 1741600000);
    EXPECT_EQ(card.odometerAtWithdrawal, 295000u);
    ASSERT_EQ(day.activityChanges.size(), 2u);
    EXPECT_EQ(day.activityChanges[1].minute, 30);
    EXPECT_EQ(day.activityChanges[1].activity, 2);
    ASSERT_EQ(day.places.size(), 1u);
    EXPECT_EQ(day.places[0].time, 1741590100);
    EXPECT_EQ(day.places[0].entryType, 1);
    EXPECT_EQ(day.places[0].country, 0x11u);
    EXPECT_EQ(day.places[0].odometer, 294911u);
    EXPECT_TRUE(day.places[0].hasPosition);
    ASSERT_EQ(day.specificConditions.size(), 1u);
    EXPECT_EQ(day.specificConditions[0].time, 1741591000);
    ASSERT_EQ(day.gnssAccumulatedDriving.size(), 1u);
    EXPECT_EQ(day.gnssAccumulatedDriving[0].time, 1741601000);
    EXPECT_EQ(day.gnssAccumulatedDriving[0].odometer, 295001u);
    EXPECT_TRUE(day.gnssAccumulatedDriving[0].hasPosition);
    ASSERT_EQ(day.borderCrossings.size(), 1u);
    EXPECT_EQ(day.borderCrossings[0].time, 1741602000);
    EXPECT_EQ(day.borderCrossings[0].countryLeft, 0x11u);
    EXPECT_EQ(day.borderCrossings[0].countryEntered, 0x0Du);
    EXPECT_EQ(day.borderCrossings[0].odometer, 295100u);
    EXPECT_FALSE(day.borderCrossings[0].hasPosition);
    ASSERT_EQ(day.loadUnload.size(), 1u);
    EXPECT_EQ(day.loadUnload[0].time, 1741603000);
    EXPECT_EQ(day.loadUnload[0].operationType, 2);
    EXPECT_EQ(day.loadUnload[0].odometer, 295200u);
    EXPECT_TRUE(day.loadUnload[0].hasPosition);

    // One fault and two events make three entries; isFault is what tells them apart after the
    // merge.
    ASSERT_EQ(d.eventsFaults.size(), 3u);
    EXPECT_TRUE(d.eventsFaults[0].isFault);
    EXPECT_EQ(d.eventsFaults[0].eventType, 0x31);
    EXPECT_FALSE(d.eventsFaults[2].isFault);
    EXPECT_EQ(d.eventsFaults[2].recordPurpose, 3);
    EXPECT_EQ(d.eventsFaults[2].end, 60);
    ASSERT_EQ(d.overspeedControls.size(), 1u);
    EXPECT_EQ(d.overspeedControls[0].firstOverspeedSince, 80);
    EXPECT_EQ(d.overspeedControls[0].overspeedCountSince, 2u);
    ASSERT_EQ(d.overspeedEvents.size(), 1u);
    EXPECT_EQ(d.overspeedEvents[0].begin, 90);
    EXPECT_EQ(d.overspeedEvents[0].averageSpeed, 93u);
    ASSERT_EQ(d.timeAdjustments.size(), 1u);
    EXPECT_EQ(d.timeAdjustments[0].oldTime, 110);
}

// Writes the same spec in the older layout. The plate survives, but there is no nation to go with
// it, and the border crossing of the spec has no counterpart, so that list stays empty.
TEST(VuParseGen2, FirstVersionKeepsThePlateWithoutNation) {
    const VuDownload d =
        parseVuDownload(testing::writeVuGen2(vuParseGen2FullSpec(), testing::kVuGen2V1));
    EXPECT_TRUE(d.framed);
    EXPECT_TRUE(d.isGen2);
    EXPECT_EQ(d.plate, "AB-123-CD");
    EXPECT_FALSE(d.nationKnown);
    ASSERT_EQ(d.days.size(), 1u);
    // The GNSS record is one byte shorter in this layout and its odometer starts one byte earlier,
    // so reading it at the newer offset would give another number.
    EXPECT_EQ(d.days[0].gnssAccumulatedDriving.at(0).odometer, 295001u);  // 56-byte record
    EXPECT_EQ(d.days[0].places.at(0).odometer, 294911u);
    EXPECT_TRUE(d.days[0].borderCrossings.empty());
}

// A download counts as framed only when some block brings a record. Headers alone, or arrays
// announcing zero records, are well formed but could stand at the start of almost any file.
TEST(VuParseGen2, ADownloadNeedsABlockWithContent) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool framed;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"bare overview header", {0x76, 0x21}, false},
        {"overview of empty arrays", concat({{0x76, 0x31}, vuArrayRaw(0x0A, 17, 0)}), false},
        {"bare activities header", {0x76, 0x22}, false},
        {"overview with a VIN", concat({{0x76, 0x21}, vinArray()}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseVuDownload(c.bytes).framed, c.framed);
    }
    // Index 4 is the case with the VIN; a case inserted before it shifts this index.
    const VuDownload vinOnly = parseVuDownload(cases[4].bytes);
    EXPECT_EQ(vinOnly.vin, "WDB9634031L123456");
    EXPECT_TRUE(vinOnly.isGen2);
    EXPECT_EQ(vinOnly.activityBlocks + vinOnly.eventBlocks + vinOnly.speedBlocks +
                  vinOnly.technicalBlocks,
              0u);
    // A block without arrays still makes its (empty) day.
    const VuDownload bareDay = parseVuDownload(Bytes{0x76, 0x22});
    // The same two bytes gave framed false above, yet the block is counted and its day exists with
    // time 0. Callers therefore have to look at framed before they trust the days.
    EXPECT_EQ(bareDay.activityBlocks, 1u);
    ASSERT_EQ(bareDay.days.size(), 1u);
    EXPECT_EQ(bareDay.days[0].day, 0);
}

// When an array reaches past the input, the walk stops and framed becomes false. What is kept
// depends on where records go: a day is added to the download only once its block is complete,
// while events are added as they are read.
TEST(VuParseGen2, ArraysPastTheEndStopTheWalk) {
    // The last array of a day claims more records than there are: the day is dropped.
    const Bytes day = concat(
        {{0x76, 0x22}, vuArray(0x06, 4, {u32(86400)}), vuArrayRaw(0x01, 2, 3, Bytes{0, 1, 0, 2})});
    // The last array claims 3 records of 2 bytes, 6 bytes in all, but only 4 follow. The block was
    // counted when its header was read, so activityBlocks is 1 although the day is missing.
    VuDownload d = parseVuDownload(day);
    EXPECT_FALSE(d.framed);
    EXPECT_EQ(d.activityBlocks, 1u);
    EXPECT_TRUE(d.days.empty());

    // Records already read into the download stay there.
    Bytes event(91, 0);
    event[0] = 0x07;
    // The two bytes after the complete 91-byte event are too few for an array header, which needs
    // a type, a two-byte size and a two-byte count.
    const Bytes events = concat({{0x76, 0x23}, vuArray(0x15, 91, {event}), Bytes{0x18, 0x00}});
    d = parseVuDownload(events);
    EXPECT_FALSE(d.framed);
    EXPECT_EQ(d.eventsFaults.size(), 1u);

    // Sizes multiply in 64 bits: 65535 records of 65535 bytes never fit into a small file.
    d = parseVuDownload(concat({{0x76, 0x21}, vinArray(), vuArrayRaw(0x0B, 0xFFFF, 0xFFFF)}));
    // 65535 × 65535 = 4,294,836,225, which is more than a signed 32-bit int can hold. The VIN read
    // before that array is still kept.
    EXPECT_FALSE(d.framed);
    EXPECT_EQ(d.vin, "WDB9634031L123456");

    // A speed-only tail reads as an unclassified block whose first array is far too long.
    d = parseVuDownload(
        concat({{0x76, 0x21}, vinArray(), {0x76, 0x11, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38}}));
    // After 0x76 0x11 the walker takes 0x08 as the array type, 0x1018 as the size and 0x2028 as
    // the count: 4120 × 8232 = 33,915,840 bytes, with two bytes left.
    EXPECT_FALSE(d.framed);
}

// The record size decides which fields exist, so the same array type is tried at sizes on both
// sides of each limit.
TEST(VuParseGen2, DecodesPositionsByRecordSize) {
    auto place = [](std::uint16_t size, std::uint32_t lat, std::uint32_t lon) {
        Bytes r(size, 0);
        for (int i = 0; i < 3; ++i) {
            // The position takes bytes 34 to 39, three for the latitude and three for the
            // longitude, so a record needs at least 40 bytes to hold it.
            if (size >= 40) {
                // Writes the high byte first: the shifts are 16, 8 and 0, so 0x7FFFFF becomes 7F
                // FF FF.
                r[34 + i] = static_cast<std::uint8_t>(lat >> (16 - 8 * i));
                r[37 + i] = static_cast<std::uint8_t>(lon >> (16 - 8 * i));
            }
        }
        const VuDownload d = parseVuDownload(concat({{0x76, 0x22}, vuArray(0x1C, size, {r})}));
        return d.days.at(0).places;
    };
    EXPECT_EQ(place(28, 1, 1).size(), 0u);  // too short: skipped
    // At 29 bytes the place itself is complete and kept, only without a position.
    EXPECT_FALSE(place(29, 1, 1).at(0).hasPosition);
    EXPECT_TRUE(place(40, 0x7FFFFF, 0x000001).at(0).hasPosition);
    // Both values at 0x7FFFFF mean that there is no position, as do both at zero. One of them
    // alone, as in the line above, is still a position.
    EXPECT_FALSE(place(40, 0x7FFFFF, 0x7FFFFF).at(0).hasPosition);
    EXPECT_FALSE(place(40, 0, 0).at(0).hasPosition);

    auto gnssOdometer = [](std::uint16_t size) {
        Bytes r(size, 0);
        // Each byte from 53 on holds its own index, so the number read back tells which bytes the
        // parser used.
        for (std::size_t i = 53; i < size; ++i) r[i] = static_cast<std::uint8_t>(i);
        const VuDownload d = parseVuDownload(concat({{0x76, 0x22}, vuArray(0x16, size, {r})}));
        return d.days.at(0).gnssAccumulatedDriving.at(0).odometer;
    };
    EXPECT_EQ(gnssOdometer(53), 0u);
    // Bytes 53, 54 and 55 are 0x35, 0x36 and 0x37. With 57 bytes the odometer moves on by one, to
    // bytes 54 to 56. A 53-byte record ends before it and gives 0.
    EXPECT_EQ(gnssOdometer(56), 0x353637u);
    EXPECT_EQ(gnssOdometer(57), 0x363738u);
}

// A short record is not rejected: fields that lie wholly inside it are read, the others keep their
// defaults.
TEST(VuParseGen2, ReadsShortCardRecordsFieldByField) {
    // Filled with letters rather than zeros, so that reading a field the record cannot hold would
    // give a value other than the empty surname and card type 0 expected below.
    Bytes shortRecord(20, 'A');
    Bytes record = testing::vuGen2CardIwRecord({.surname = "ROSSI", .insertionTime = 5});
    // Three arrays of the same type in one day: their records add up to 2 + 1 + 1 = 4 cards, while
    // cardIwCount is overwritten by each array.
    const VuDownload d = parseVuDownload(concat({{0x76, 0x22},
                                                 vuArray(0x0D, 20, {shortRecord, shortRecord}),
                                                 vuArray(0x0D, 131, {record}),
                                                 vuArray(0x0D, 99, {record})}));
    ASSERT_EQ(d.days.size(), 1u);
    const VuDayRecord& day = d.days[0];
    EXPECT_EQ(day.cardIwCount, 1u);  // the count of the last array
    ASSERT_EQ(day.cardIw.size(), 4u);
    EXPECT_EQ(day.cardIw[0].surname, "");
    EXPECT_EQ(day.cardIw[0].cardType, 0u);
    EXPECT_EQ(day.cardIw[2].surname, "ROSSI");
    EXPECT_EQ(day.cardIw[2].insertionTime, 5);
    EXPECT_EQ(day.cardIw[3].insertionTime, 5);  // 99 bytes hold the insertion time
    EXPECT_EQ(day.cardIw[3].odometerAtInsertion, 0u);
}

TEST(VuParseGen2, RecordsOfNoBytesKeepOnlyTheirCount) {
    // Many arrays of 65535 records of no bytes each: counted, never walked record by record.
    Bytes bytes = concat({{0x76, 0x22}, vuArray(0x06, 4, {u32(86400)})});
    // 20000 × 65535 is more than 1.3 billion records. They take up no input, so the check against
    // the end of the data cannot stop them; a loop over them would stall the test.
    for (int i = 0; i < 20000; ++i) testing::appendBytes(bytes, vuArrayRaw(0x0D, 0, 0xFFFF));
    testing::appendBytes(bytes, concat({{0x76, 0x23}, vuArrayRaw(0x15, 0, 0xFFFF)}));
    const VuDownload d = parseVuDownload(bytes);
    // The date array supplies the content that makes this framed.
    EXPECT_TRUE(d.framed);
    ASSERT_EQ(d.days.size(), 1u);
    EXPECT_EQ(d.days[0].day, 86400);
    EXPECT_EQ(d.days[0].cardIwCount, 0xFFFFu);
    EXPECT_TRUE(d.days[0].cardIw.empty());
    EXPECT_TRUE(d.eventsFaults.empty());
}

// Block 0x26 is not one the parser knows, but its arrays have the usual shape and can be stepped
// over to reach the block behind it.
TEST(VuParseGen2, WalksUnknownBlocksAndOverwritesOverviewValues) {
    const Bytes bytes = concat({{0x76, 0x21},
                                vuArray(0x03, 4, {u32(1000)}),
                                vuArray(0x03, 2, {Bytes{1, 2}}),
                                vinArray(),
                                {0x76, 0x26},
                                vuArray(0x15, 10, {Bytes(10, 1)}),
                                {0x76, 0x25},
                                vuArray(0x19, 3, {Bytes(3, 0)})});
    const VuDownload d = parseVuDownload(bytes);
    EXPECT_TRUE(d.framed);
    EXPECT_EQ(d.currentTime, 0);  // a 2-byte array resets it
    EXPECT_TRUE(d.eventsFaults.empty());
    // The array of type 0x15 lies in the unknown block, so it yields no events. The technical
    // block after it is found only if its 10 bytes were skipped exactly.
    EXPECT_EQ(d.eventBlocks, 0u);
    EXPECT_EQ(d.technicalBlocks, 1u);
}

}  // namespace
}  // namespace ddd
