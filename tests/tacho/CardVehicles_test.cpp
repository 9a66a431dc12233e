/*
 * Checks the decoders for two card files, vehicles used and places, on byte values that the test
 * writer builds from small specs. Both files are rings: a header holds the index of the newest
 * record, and fixed-size slots follow. The decoder must start at the slot after the newest, wrap
 * round and drop empty slots, so the result runs from oldest to newest. Both card generations go
 * through the same cases, with their own record sizes and extra fields. Bad sizes and pointers
 * must come back as a parse error with an exact message, and the shortcut for the newest use must
 * agree with the full decoder.
 */
#include "ddd/tacho/CardVehicles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::Bytes;

// Reduces the records to their starting odometers. The tests give each spec a different value, so
// this list shows both which records survived and in what order.
std::vector<std::uint32_t> odometers(const std::vector<CardVehicleRecord>& vehicles) {
    std::vector<std::uint32_t> out;
    for (const auto& v : vehicles) out.push_back(v.odometerBegin);
    return out;
}

TEST(CardVehicles, WalksTheRingFromTheOldestSlot) {
    std::vector<testing::VehicleSpec> abc(3);
    // A, B and C get 100, 200 and 300.
    for (int i = 0; i < 3; ++i) abc[i].odometerBegin = 100 * (i + 1);
    // Stored A, B, C in slots 0..2 (newest at 2); then read with every pointer.
    Bytes value = testing::vehiclesUsedValue(false, abc, 3, 2);
    // Reading starts one slot after the pointer. With pointer 0 the order is slots 1, 2, 0, which
    // gives 200, 300, 100; with pointer 2 it wraps at once to slots 0, 1, 2.
    const struct {
        std::uint8_t pointer;
        std::vector<std::uint32_t> expected;
    } cases[] = {{0, {200, 300, 100}}, {1, {300, 100, 200}}, {2, {100, 200, 300}}};
    for (const auto& c : cases) {
        // The pointer is two bytes, high byte first, so changing byte 1 is enough for small
        // values.
        value[1] = c.pointer;
        const auto used = std::get<CardVehiclesUsed>(decodeVehiclesUsed(value, false));
        EXPECT_EQ(odometers(used.vehicles), c.expected);
        EXPECT_EQ(used.newestRecordIndex, c.pointer);
        EXPECT_EQ(used.slotCount, 3u);
    }
    // Three slots allow pointers 0 to 2, so 3 is the first value out of range.
    value[1] = 3;
    EXPECT_EQ(std::get<ParseError>(decodeVehiclesUsed(value, false)).message,
              "EF Vehicles_Used: newest pointer 3 out of range (N=3)");
}

// Four uses in five slots leave one slot empty, and moving the newest slot from 0 to 4 moves the
// gap and the wrap point. The decoded order must not change with them.
TEST(CardVehicles, WrappedRingsOfBothGenerations) {
    for (bool gen2 : {false, true}) {
        for (std::size_t newest = 0; newest < 5; ++newest) {
            std::vector<testing::VehicleSpec> specs(4);
            for (int i = 0; i < 4; ++i) specs[i].odometerBegin = i + 1;
            const auto used = std::get<CardVehiclesUsed>(
                decodeVehiclesUsed(testing::vehiclesUsedValue(gen2, specs, 5, newest), gen2));
            EXPECT_EQ(odometers(used.vehicles), (std::vector<std::uint32_t>{1, 2, 3, 4}));
            EXPECT_EQ(used.slotCount, 5u);
            // Only the longer second-generation record carries a VIN; for the first generation the
            // field stays an empty string.
            EXPECT_EQ(used.vehicles[0].vin, gen2 ? "WDB12345678901234" : "");
            EXPECT_EQ(used.vehicles[0].registration.number, "B AB 123");
        }
    }
}

// The whole value must be the two-byte pointer plus a whole number of records. 34 is one byte more
// than 2 + 31; 33 fits one first-generation record but is too short for 2 + 48.
TEST(CardVehicles, RefusesSizesThatDoNotFit) {
    const struct {
        std::size_t size;
        bool gen2;
        const char* message;
    } cases[] = {{0, false, "EF Vehicles_Used: size 0 does not fit 2 + N*31"},
                 {1, false, "EF Vehicles_Used: size 1 does not fit 2 + N*31"},
                 {34, false, "EF Vehicles_Used: size 34 does not fit 2 + N*31"},
                 {33, true, "EF Vehicles_Used: size 33 does not fit 2 + N*48"}};
    for (const auto& c : cases) {
        const auto e = std::get<ParseError>(decodeVehiclesUsed(Bytes(c.size, 0), c.gen2));
        EXPECT_EQ(e.offset, 0u);
        EXPECT_EQ(e.message, c.message);
    }
    // A bare pointer is a valid ring with N = 0. The range check does not apply then, so pointer 5
    // is accepted and handed back as stored.
    const auto empty = std::get<CardVehiclesUsed>(decodeVehiclesUsed(Bytes{0x00, 0x05}, false));
    EXPECT_TRUE(empty.vehicles.empty());
    EXPECT_EQ(empty.newestRecordIndex, 5);
}

TEST(CardVehicles, LeavesOutEmptySlotsAndFiltersFields) {
    std::vector<testing::VehicleSpec> specs(4);
    // Time 0 for both first and last use marks an empty slot.
    specs[0].firstUse = specs[0].lastUse = 0;
    // 0 and 0xFFFFFFFF both count as no time, so a slot holding one of each is empty too.
    specs[1].firstUse = 0;
    specs[1].lastUse = 0xFFFFFFFFLL;
    specs[2].firstUse = 0;  // a real last use keeps it
    // The last digit is A, which is not a decimal digit, so the counter is expected to read as 0.
    specs[2].counterBcd = 0x123A;
    // The length is given explicitly because a plain C string would end at the first zero byte.
    // The 13 characters and 4 zeros fill the 17-byte field, and the padding must be cut off.
    specs[2].vin = std::string("WDB1234567890\0\0\0\0", 17);
    specs[3].counterBcd = 0x1234;
    // A VIN made of blanks decodes to an empty string.
    specs[3].vin = std::string(17, ' ');
    const auto used = std::get<CardVehiclesUsed>(
        decodeVehiclesUsed(testing::vehiclesUsedValue(true, specs, 4, 3), true));
    // Slots 0 and 1 drop out, so index 0 below is specs[2] and index 1 is specs[3].
    ASSERT_EQ(used.vehicles.size(), 2u);
    // The slot count is the ring's capacity, so it includes the slots left out.
    EXPECT_EQ(used.slotCount, 4u);
    EXPECT_EQ(used.vehicles[0].vuDataBlockCounter, 0u);
    EXPECT_EQ(used.vehicles[0].vin, "WDB1234567890");
    // The BCD bytes 0x12 0x34 read as decimal 1234, not as 0x1234.
    EXPECT_EQ(used.vehicles[1].vuDataBlockCounter, 1234u);
    EXPECT_EQ(used.vehicles[1].vin, "");
}

TEST(CardVehicles, OnlyTheUsesAreDecodedInWritingOrder) {
    // Wrapped or full rings of either generation give their uses oldest first, an empty slot among
    // them left out, a use with one time kept; a ring of no slot gives none; a ring whose size or
    // newest pointer does not fit is refused.
    std::vector<testing::VehicleSpec> specs(5);
    for (int i = 0; i < 5; ++i) {
        specs[i].odometerBegin = 10 * (i + 1);
        // The number in the registration identifies the spec, so a missing or misplaced record
        // shows up by name.
        specs[i].registration = "P " + std::to_string(i);
    }
    specs[1].firstUse = specs[1].lastUse = 0;  // an empty slot among the uses
    specs[2].firstUse = 0;                     // a real last use keeps it
    specs[3].lastUse = 0xFFFFFFFFLL;           // still in use
    // Six slots allow pointers 0 to 5, so 6 is refused.
    Bytes badPointer = testing::vehiclesUsedValue(false, specs, 6, 2);
    badPointer[1] = 6;
    const std::vector<std::string> uses = {"P 0", "P 2", "P 3", "P 4"};
    // Five uses in seven slots with the newest at 1 occupy slots 4, 5, 6, 0, 1. Reading from slot
    // 2 passes two unused slots before it reaches the oldest use.
    const struct {
        const char* name;
        Bytes value;
        bool gen2;
        bool refused;
        std::uint32_t slots;
        std::vector<std::string> registrations;
    } cases[] = {
        {"first generation, wrapped", testing::vehiclesUsedValue(false, specs, 7, 1), false, false, 7, uses},
        {"second generation, wrapped", testing::vehiclesUsedValue(true, specs, 7, 3), true, false, 7, uses},
        {"second generation, full", testing::vehiclesUsedValue(true, specs, 5, 4), true, false, 5, uses},
        {"no slot", Bytes{0x00, 0x05}, false, false, 0, {}},
        {"size that does not fit", Bytes(34, 0), false, true, 0, {}},
        {"pointer out of range", badPointer, false, true, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeVehiclesUsed(c.value, c.gen2);
        // This must stop the test on a mismatch, because std::get on the wrong alternative throws.
        ASSERT_EQ(std::holds_alternative<ParseError>(decoded), c.refused);
        if (c.refused) continue;
        const auto& used = std::get<CardVehiclesUsed>(decoded);
        EXPECT_EQ(used.slotCount, c.slots);
        std::vector<std::string> registrations;
        for (const CardVehicleRecord& r : used.vehicles) registrations.push_back(r.registration.number);
        EXPECT_EQ(registrations, c.registrations);
    }
}

// Ties the shortcut to the full decoder: each case compares it with a fixed value and then with
// the maximum worked out from the decoded records.
TEST(CardVehicles, NewestUseWithoutDecodingTheRecords) {
    // The newest non-empty first or last use of every record the decoder keeps, and none
    // wherever the decoder fails.
    std::vector<testing::VehicleSpec> specs(4);
    specs[0].lastUse = testing::kDay2024 + 90000;
    specs[1].firstUse = 0;
    specs[1].lastUse = 0xFFFFFFFFLL;  // an empty slot
    // This first use is the expected maximum. It is later than the last use at + 90000, and the
    // 0xFFFFFFFF beside it must not win as the larger number.
    specs[2].firstUse = testing::kDay2024 + 95000;
    specs[2].lastUse = 0xFFFFFFFFLL;  // still in use
    std::vector<testing::VehicleSpec> empty(2);
    for (auto& spec : empty) spec.firstUse = spec.lastUse = 0;
    Bytes badPointer = testing::vehiclesUsedValue(false, specs, 5, 3);
    badPointer[1] = 5;
    // Two outcomes without a use are kept apart: 0 means the ring is well formed but holds none,
    // nullopt means the decoder would refuse it.
    const struct {
        const char* name;
        Bytes value;
        bool gen2;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"first generation", testing::vehiclesUsedValue(false, specs, 5, 3), false, testing::kDay2024 + 95000},
        {"second generation", testing::vehiclesUsedValue(true, specs, 6, 1), true, testing::kDay2024 + 95000},
        {"empty slots only", testing::vehiclesUsedValue(false, empty, 3, 1), false, 0},
        {"no slot", Bytes{0x00, 0x05}, false, 0},
        {"size that does not fit", Bytes(34, 0), false, std::nullopt},
        {"pointer out of range", badPointer, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(newestVehicleUse(c.value, c.gen2), c.expected);
        const auto decoded = decodeVehiclesUsed(c.value, c.gen2);
        ASSERT_EQ(std::holds_alternative<CardVehiclesUsed>(decoded), c.expected.has_value());
        if (!c.expected) continue;
        // Starts at 0 so that a ring without uses gives the same 0 as the shortcut.
        std::int64_t newest = 0;
        for (const CardVehicleRecord& r : std::get<CardVehiclesUsed>(decoded).vehicles) {
            // Empty times are skipped before the comparison; otherwise 0xFFFFFFFF would always be
            // the maximum.
            for (const std::int64_t t : {r.firstUse, r.lastUse})
                if (!isEmptyCardTime(t)) newest = std::max(newest, t);
        }
        EXPECT_EQ(newest, *c.expected);
    }
}

TEST(CardVehicles, DecodesPlaces) {
    std::vector<testing::PlaceSpec> specs(3);
    // A place record is kept or dropped by its entry time alone, so this one goes even though it
    // has a position time.
    specs[0].entryTime = 0xFFFFFFFFLL;
    specs[0].gnssTime = testing::kDay2024;  // does not save the record
    // A negative latitude checks that the sign survives decoding.
    specs[1].latitude = -1;
    specs[1].longitude = 48225;
    specs[2].entryTime = testing::kDay2024 + 100;
    for (bool gen2 : {false, true}) {
        const auto places = std::get<std::vector<CardPlaceRecord>>(
            decodePlaces(testing::placesValue(gen2, specs, 4, 1), gen2));
        // The dropped first spec makes places[0] the one with the position. First-generation
        // records have no position, so the flag is false and both coordinates are 0.
        ASSERT_EQ(places.size(), 2u);
        EXPECT_EQ(places[1].entryTime, testing::kDay2024 + 100);
        EXPECT_EQ(places[0].hasGnss, gen2);
        EXPECT_EQ(places[0].latitude, gen2 ? -1 : 0);
        EXPECT_EQ(places[0].longitude, gen2 ? 48225 : 0);
        EXPECT_EQ(places[0].country, 0x0D);
        EXPECT_EQ(places[0].odometer, 1000u);
    }
    // The first-generation header is one byte, so a single byte is a ring without slots, and its
    // pointer 7 is not checked.
    EXPECT_TRUE(std::get<std::vector<CardPlaceRecord>>(decodePlaces(Bytes{7}, false)).empty());
    EXPECT_EQ(std::get<ParseError>(decodePlaces({}, false)).message,
              "EF Places: size 0 does not fit 1 + N*10");
    // Two records need 21 bytes and three need 31, so 25 fits neither.
    EXPECT_EQ(std::get<ParseError>(decodePlaces(Bytes(25, 0), false)).message,
              "EF Places: size 25 does not fit 1 + N*10");
    // The second-generation pointer has two bytes. Setting the high one gives 0x0100 = 256, which
    // shows that both are read, since the low byte alone would be in range.
    Bytes gen2 = testing::placesValue(true, {}, 200, 0);
    gen2[0] = 0x01;
    EXPECT_EQ(std::get<ParseError>(decodePlaces(gen2, true)).message,
              "EF Places: newest pointer 256 out of range (N=200)");
}

}  // namespace
}  // namespace ddd
