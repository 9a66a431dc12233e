/*
 * Checks the decoders of the small control, usage, download and condition files of a card. Values
 * built by the CardWriter helpers, or plain zero bytes, go into one decoder each, which returns a
 * variant of the decoded type and ParseError. Three of the files have one exact size; the
 * conditions file is a list of five-byte entries whose order rule depends on the generation flag
 * passed to the decoder.
 */
#include "ddd/tacho/CardControl.h"

#include <gtest/gtest.h>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::Bytes;
using Conditions = std::vector<std::pair<std::int64_t, std::uint8_t>>;

// Turns the decoded entries into pairs in unchanged order, so that one comparison covers content
// and order.
Conditions conditions(const std::vector<CardSpecificCondition>& list) {
    Conditions out;
    for (const auto& c : list) out.emplace_back(c.entryTime, c.conditionType);
    return out;
}

TEST(CardControl, RefusesWrongSizes) {
    EXPECT_EQ(std::get<ParseError>(decodeControlActivityData(Bytes(45, 0))).message,
              "EF Control_Activity_Data: expected 46 bytes, got 45");
    EXPECT_EQ(std::get<ParseError>(decodeCurrentUsage({})).message,
              "EF Current_Usage: expected 19 bytes, got 0");
    EXPECT_EQ(std::get<ParseError>(decodeCardDownload(Bytes(5, 0))).message,
              "EF Card_Download: expected 4 bytes, got 5");
}

TEST(CardControl, DecodesTheFixedSizeFiles) {
    // Zero bytes of the right size are a valid, empty record and not an error.
    const auto zero = std::get<CardControlActivity>(decodeControlActivityData(Bytes(46, 0)));
    EXPECT_EQ(zero.controlTime, 0);
    EXPECT_EQ(zero.controlCard.number, CardNumberBytes{});
    EXPECT_EQ(zero.controlVehicle.number, "");

    const auto control = std::get<CardControlActivity>(
        decodeControlActivityData(testing::controlActivityValue(1700000000, 0x40)));
    EXPECT_EQ(control.controlType, 0x40);
    EXPECT_EQ(control.controlTime, 1700000000);
    EXPECT_EQ(control.controlCard.cardType, 3);
    EXPECT_EQ(cardNumberText(control.controlCard.number), "K000000000000001");
    EXPECT_EQ(control.controlVehicle.number, "B CD 456");
    EXPECT_EQ(control.downloadPeriodBegin, 1700000000 - 28 * 86400);
    EXPECT_EQ(control.downloadPeriodEnd, 1700000000);

    const auto usage =
        std::get<CardCurrentUsage>(decodeCurrentUsage(testing::currentUsageValue(1700000000)));
    EXPECT_EQ(usage.sessionOpenTime, 1700000000);
    EXPECT_EQ(usage.sessionOpenVehicle.number, "B AB 123");

    // Times are unsigned 32-bit seconds widened to 64 bits, so all ones gives 4294967295 and not
    // -1.
    EXPECT_EQ(std::get<std::int64_t>(decodeCardDownload(Bytes{0xFF, 0xFF, 0xFF, 0xFF})),
              4294967295LL);
}

TEST(CardControl, OrdersFirstGenerationConditionsByTime) {
    // The entry with time 0 is dropped as unused, and the two entries at 100 keep their stored
    // order, 2 before 4.
    const Conditions stored = {{300, 1}, {100, 2}, {0, 3}, {100, 4}};
    const auto list = std::get<std::vector<CardSpecificCondition>>(
        decodeSpecificConditions(testing::specificConditionsValue(false, stored), false));
    EXPECT_EQ(conditions(list), (Conditions{{100, 2}, {100, 4}, {300, 1}}));
    EXPECT_TRUE(
        std::get<std::vector<CardSpecificCondition>>(decodeSpecificConditions({}, false)).empty());
    EXPECT_EQ(std::get<ParseError>(decodeSpecificConditions(Bytes(7, 0), false)).message,
              "EF Specific_Conditions: size 7 does not fit 0 + N*5");
}

TEST(CardControl, OrdersSecondGenerationConditionsByThePointer) {
    // The pointer is the index of the newest entry, so reading starts one slot after it and wraps
    // round. With pointer 1 of 3 entries the order is slots 2, 0, 1. With pointer 2 it is 0, 1, 2,
    // and the times 30, 10, 20 stay unsorted. With no entries the pointer is not checked.
    const struct {
        Conditions stored;
        std::uint16_t pointer;
        Conditions expected;
    } cases[] = {
        {{{10, 1}, {20, 2}, {5, 3}}, 1, {{5, 3}, {10, 1}, {20, 2}}},
        {{{30, 1}, {10, 2}, {20, 3}}, 2, {{30, 1}, {10, 2}, {20, 3}}},
        {{}, 0xFFFF, {}},
    };
    for (const auto& c : cases) {
        const auto list = std::get<std::vector<CardSpecificCondition>>(decodeSpecificConditions(
            testing::specificConditionsValue(true, c.stored, c.pointer), true));
        EXPECT_EQ(conditions(list), c.expected);
    }
    // Three entries allow the pointers 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(
        std::get<ParseError>(decodeSpecificConditions(
                                 testing::specificConditionsValue(true, cases[0].stored, 3), true))
            .message,
        "EF Specific_Conditions: newest pointer out of range");
    // One byte cannot hold the two-byte pointer, and 9 leaves 7 bytes, which is no multiple of 5.
    for (std::size_t size : {1, 9})
        EXPECT_EQ(std::get<ParseError>(decodeSpecificConditions(Bytes(size, 0), true)).message,
                  "EF Specific_Conditions: size " + std::to_string(size) + " does not fit 2 + N*5");
}

}  // namespace
}  // namespace ddd
