/*
 * Checks the values that parsing leaves in a VuDownload: the defaults, the split of activity
 * words, the merging of several overviews, the cutting and decoding of texts, and what a move does
 * to the lists. The input is built in memory by the VuWriter helpers from a VuSpec and then goes
 * through parseVuDownload, so no corpus is needed.
 */
#include <gtest/gtest.h>

#include <utility>

#include "ddd/tacho/VuParse.h"
#include "tests/support/VuWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using testing::VuSpec;

TEST(VuDownload, StartsEmpty) {
    const VuDownload d;
    EXPECT_FALSE(d.framed);
    EXPECT_FALSE(d.isGen2);
    EXPECT_FALSE(d.vinConflict);
    EXPECT_FALSE(d.plateConflict);
    EXPECT_FALSE(d.nationKnown);
    EXPECT_TRUE(d.vin.empty() && d.plate.empty());
    EXPECT_TRUE(d.days.empty() && d.eventsFaults.empty() && d.overspeedControls.empty() &&
                d.overspeedEvents.empty() && d.timeAdjustments.empty());
}

// 0xBB2D is 1 0 1 11 01100101101 in binary: slot 1, crew 0, bit 13 set for no card, activity 3 and
// minute 813. The card bit is inverted, so cardInserted is 1 when bit 13 is 0. Minute 2047 shows
// that the eleven bits are passed on without a limit to the length of a day.
TEST(VuDownload, SplitsActivityChangeWords) {
    struct Case {
        std::uint16_t word;
        unsigned minute, slot, activity, crew, inserted;
    };
    const Case cases[] = {
        {0xBB2D, 813, 1, 3, 0, 0},
        {0x9B2D, 813, 1, 3, 0, 1},  // bit 13 cleared
        {0x4800, 0, 0, 1, 1, 1},
        {0x07FF, 2047, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const VuActivityChange a = splitActivityChange(c.word);
        EXPECT_EQ(a.minute, c.minute);
        EXPECT_EQ(a.slot, c.slot);
        EXPECT_EQ(a.activity, c.activity);
        EXPECT_EQ(a.crew, c.crew);
        EXPECT_EQ(a.cardInserted, c.inserted);
    }
}

// Overviews of one file, each with a VIN, a plate and a nation; merged in file order.
VuDownload mergeOverviews(std::initializer_list<VuSpec> overviews) {
    Bytes bytes;
    for (const VuSpec& spec : overviews) testing::appendBytes(bytes, testing::vuGen1Overview(spec));
    return parseVuDownload(bytes);
}

// The first VIN that is not empty wins. A conflict needs two different VINs that both have text,
// so an empty one neither replaces a value nor raises the flag.
TEST(VuDownload, MergesTheVinOfSeveralOverviews) {
    const VuSpec a{.vin = "VIN0000000000000A"};
    const VuSpec b{.vin = "VIN0000000000000B"};
    const VuSpec none{.vin = ""};

    VuDownload d = mergeOverviews({a, b});
    EXPECT_EQ(d.vin, a.vin);
    EXPECT_TRUE(d.vinConflict);
    d = mergeOverviews({a, a});
    EXPECT_FALSE(d.vinConflict);
    d = mergeOverviews({a, none});
    EXPECT_EQ(d.vin, a.vin);
    EXPECT_FALSE(d.vinConflict);
    d = mergeOverviews({none, a});  // an empty first VIN is replaced
    EXPECT_EQ(d.vin, a.vin);
    EXPECT_FALSE(d.vinConflict);
}

// Nation 1 comes with an empty plate and is dropped with it. X1 brings nation 2, and the later X2
// changes neither value but raises the conflict flag.
TEST(VuDownload, TheNationBelongsToTheFirstPlateRead) {
    const VuDownload d =
        mergeOverviews({VuSpec{.nation = 1, .plate = ""}, VuSpec{.nation = 2, .plate = "X1"},
                        VuSpec{.nation = 3, .plate = "X2"}});
    EXPECT_EQ(d.plate, "X1");
    EXPECT_EQ(d.nation, 2u);
    EXPECT_TRUE(d.nationKnown);
    EXPECT_TRUE(d.plateConflict);
}

TEST(VuDownload, CutsAndDecodesIdentityTexts) {
    testing::VuDaySpec day;
    // The explicit length of 12 keeps the two zero bytes, at which a plain literal would end.
    day.cardIw.push_back({.surname = std::string(35, ' '),
                          .firstNames = std::string("  MEIER   \0\0", 12),
                          .codePage = 1,
                          .cardNumber = std::string("  12\0 ", 6)});
    day.cardIw.push_back({.surname = "M\xDC"
                                     "LLER",  // Latin-1 U with diaeresis
                          .codePage = 1});
    VuSpec spec{.vin = std::string("  VIN 1\0 ", 9), .plateCodePage = 1, .plate = "  AB 12  "};
    spec.days = {day};
    const VuDownload d = parseVuDownload(testing::writeVuGen1(spec));
    ASSERT_TRUE(d.framed);
    EXPECT_EQ(d.vin, "  VIN 1");  // cut at the end only, bytes kept
    EXPECT_EQ(d.plate, "AB 12");
    ASSERT_EQ(d.days.at(0).cardIw.size(), 2u);
    // A field of 35 blanks must come out empty, not as spaces.
    EXPECT_EQ(d.days[0].cardIw[0].surname, "");
    EXPECT_EQ(d.days[0].cardIw[0].firstNames, "MEIER");
    EXPECT_EQ(d.days[0].cardIw[0].cardNumber, "  12");
    // The Latin-1 byte DC becomes the two UTF-8 bytes C3 9C.
    EXPECT_EQ(d.days[0].cardIw[1].surname, "M\xC3\x9CLLER");
}

TEST(VuDownload, MovingTransfersTheLists) {
    VuSpec spec{.vin = "WDB9634031L123456", .plate = "AB 12"};
    spec.days = {testing::VuDaySpec{.date = 86400, .activityWords = {1, 2}}};
    spec.events = testing::VuEventsSpec{.faults = {{.type = 1}}};
    VuDownload source = parseVuDownload(testing::writeVuGen1(spec));
    // Taken before the move, because the source's list can no longer give the expected count
    // afterwards.
    const VuDayRecord copy = source.days.at(0);  // days are copyable
    const VuDownload target = std::move(source);
    // Reading the source after the move is intended here: its lists must have been handed over,
    // not copied.
    EXPECT_TRUE(source.days.empty());
    EXPECT_TRUE(source.eventsFaults.empty());
    EXPECT_EQ(target.vin, "WDB9634031L123456");
    ASSERT_EQ(target.days.size(), 1u);
    EXPECT_EQ(target.days[0].activityChanges.size(), copy.activityChanges.size());
    EXPECT_EQ(target.eventsFaults.size(), 1u);
    EXPECT_TRUE(target.framed);
}

}  // namespace
}  // namespace ddd
