// A card's events, faults, specific conditions and vehicle uses are those of both of its blocks,
// each record once: what only the second-generation block holds is never lost, and a record both
// hold comes from the first-generation block; where the blocks' vehicle uses of a day disagree,
// the first block's stand and every moment belongs to one use.
#include "ddd/tacho/CardRecordUnion.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ddd/tacho/CardKind.h"
#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::EventSpec;
using testing::kDay2024;

using Condition = std::pair<std::int64_t, std::uint8_t>;

// EXPECT is used because ASSERT cannot return from a function with a result. If the parse failed,
// std::get throws and so ends the test.
DriverCardFile parsed(const testing::Bytes& bytes) {
    auto result = parseCardDownload(bytes);
    EXPECT_TRUE(std::holds_alternative<DriverCardFile>(result));
    return std::get<DriverCardFile>(std::move(result));
}

// Writes each record as "type@begin-end plate", with the type in decimal and the times in seconds
// after kDay2024: type 0x0B from 300 to 400 becomes "11@300-400 B AB 123". Order is kept, so
// comparisons also check the order of the union.
std::vector<std::string> eventTexts(const std::vector<CardEventRecord>& records) {
    std::vector<std::string> out;
    for (const CardEventRecord& r : records) {
        out.push_back(std::to_string(r.eventType) + "@" + std::to_string(r.beginTime - kDay2024) +
                      "-" + std::to_string(r.endTime - kDay2024) + " " + r.vehicle.number);
    }
    return out;
}

// Gives the time in seconds after kDay2024 together with the type, the same form the case tables
// are written in.
std::vector<Condition> conditionPairs(const std::vector<CardSpecificCondition>& records) {
    std::vector<Condition> out;
    for (const CardSpecificCondition& c : records) out.emplace_back(c.entryTime - kDay2024, c.conditionType);
    return out;
}

// These three differ in type and time, so none can be taken for a duplicate of another; in the
// texts their types read 5, 11 and 13.
const EventSpec kShared{0x05, kDay2024 + 100, kDay2024 + 200, "B AB 123"};
const EventSpec kTimeConflict{0x0B, kDay2024 + 300, kDay2024 + 400, "B AB 123"};
const EventSpec kNoPosition{0x0D, kDay2024 + 500, kDay2024 + 900, "B AB 123"};

TEST(CardRecordUnion, EventsAndFaultsOfBothBlocksEachOnce) {
    struct Case {
        const char* what;
        bool gen1;
        bool gen2;
        std::vector<EventSpec> both;
        std::vector<EventSpec> gen2Only;
        // EF identifiers to leave out of the first block. The case using it names both 0x0502 and
        // 0x0503, so that it holds in the events pass as well as in the faults pass.
        std::vector<std::uint16_t> gen1Without;
        std::vector<std::string> expected;
    };
    // Records count as the same only if their end and vehicle agree too: 100-200 and 100-250 of
    // one type and plate are both kept. The first block's records come first, then those found
    // only in the second.
    const Case cases[] = {
        {"a first-generation card", true, false, {kShared}, {}, {}, {"5@100-200 B AB 123"}},
        {"a record both blocks hold is shown once",
         true, true, {kShared}, {}, {}, {"5@100-200 B AB 123"}},
        {"what only the second block holds follows the first block's records",
         true, true, {kShared}, {kTimeConflict, kNoPosition}, {},
         {"5@100-200 B AB 123", "11@300-400 B AB 123", "13@500-900 B AB 123"}},
        {"another end is another record",
         true, true, {kShared}, {{0x05, kDay2024 + 100, kDay2024 + 250, "B AB 123"}}, {},
         {"5@100-200 B AB 123", "5@100-250 B AB 123"}},
        {"another vehicle is another record",
         true, true, {kShared}, {{0x05, kDay2024 + 100, kDay2024 + 200, "M XY 9"}}, {},
         {"5@100-200 B AB 123", "5@100-200 M XY 9"}},
        {"without the first block's record the second block's are shown",
         true, true, {kShared}, {kTimeConflict}, {0x0502, 0x0503},
         {"5@100-200 B AB 123", "11@300-400 B AB 123"}},
        {"a second-generation block alone", false, true, {kShared}, {kNoPosition}, {},
         {"5@100-200 B AB 123", "13@500-900 B AB 123"}},
    };
    for (const Case& c : cases) {
        // Each case runs twice, once with its records as events and once as faults, since both
        // must follow the same rules.
        for (const bool faults : {false, true}) {
            testing::DriverCardSpec spec;
            spec.gen1 = c.gen1;
            spec.gen2 = c.gen2;
            spec.gen1Without = c.gen1Without;
            (faults ? spec.faults : spec.events) = c.both;
            (faults ? spec.gen2OnlyFaults : spec.gen2OnlyEvents) = c.gen2Only;
            // In this pass spec.events was not overwritten above; it is emptied so that the other
            // list can be checked for emptiness below.
            if (faults) spec.events.clear();
            const DriverCardFile card = parsed(testing::driverCardDownload(spec));
            const std::string label = std::string(c.what) + (faults ? " (faults)" : " (events)");
            EXPECT_EQ(eventTexts(faults ? cardFaults(card) : cardEvents(card)), c.expected) << label;
            // Records written as one kind must not turn up as the other.
            EXPECT_TRUE((faults ? cardEvents(card) : cardFaults(card)).empty()) << label;
        }
    }
}

TEST(CardRecordUnion, AFerryCrossingEndsWhereOnlyTheSecondBlockSaysSo) {
    struct Case {
        const char* what;
        std::vector<Condition> both;
        std::vector<Condition> gen2Only;
        std::vector<std::uint16_t> gen1Without;
        std::vector<Condition> expected;
    };
    // In the first case the crossing begins at 600 s in both blocks and its end at 4200 s stands
    // only in the second; without the union it would stay open. The last case expects the same
    // pair from the second block alone.
    const Case cases[] = {
        {"the crossing's end only in the second block", {{600, 3}}, {{4200, 4}}, {},
         {{600, 3}, {4200, 4}}},
        {"both blocks hold the same records", {{600, 1}, {900, 2}}, {}, {}, {{600, 1}, {900, 2}}},
        {"the first block without its record", {{600, 3}}, {{4200, 4}}, {0x0522},
         {{600, 3}, {4200, 4}}},
    };
    for (const Case& c : cases) {
        testing::DriverCardSpec spec;
        spec.gen2 = true;
        // Conditions the spec starts with would show up in the result, so they are removed before
        // the case's own are added.
        spec.conditions.clear();
        // The tables hold seconds after kDay2024; the base is added here and taken off again by
        // conditionPairs.
        for (const auto& [at, type] : c.both) spec.conditions.emplace_back(kDay2024 + at, type);
        for (const auto& [at, type] : c.gen2Only) spec.gen2OnlyConditions.emplace_back(kDay2024 + at, type);
        spec.gen1Without = c.gen1Without;
        const DriverCardFile card = parsed(testing::driverCardDownload(spec));
        EXPECT_EQ(conditionPairs(cardSpecificConditions(card)), c.expected) << c.what;
    }
}

// The vehicle uses of a card whose blocks record them, in minutes from 06.01.2024 00:00 UTC:
// "plate@from-to VIN", "open" for a use without its end.
using testing::VehicleSpec;
constexpr std::int64_t kDayOfUses = kDay2024 + 5 * 86400;
const std::string kVinA = "WDB11111111111111";
const std::string kVinB = "WDB22222222222222";
const std::string kVinC = "WDB33333333333333";
// Lies far below the smallest minute the cases use, -960, so it cannot be mistaken for a real one.
constexpr std::int64_t kOpen = -100000;  // a use without its end

// Builds one use from minutes relative to kDayOfUses; negative minutes fall on the day before.
// Equal arguments give equal records, so a use listed for both blocks is the same in each.
VehicleSpec useOf(const std::string& plate, std::int64_t fromMinute, std::int64_t toMinute, const std::string& vin) {
    VehicleSpec v;
    v.registration = plate;
    v.firstUse = kDayOfUses + fromMinute * 60;
    // An open use is written with time 0, which useTexts reads back as "open". Minute 1439 gets 59
    // seconds more, so a whole day ends at second 86,399, the last of the day.
    v.lastUse = toMinute == kOpen ? 0 : kDayOfUses + toMinute * 60 + (toMinute == 1439 ? 59 : 0);
    // The odometer follows the minute, so it rises from use to use: minute 711 gives 5711. An open
    // use ends on the value it began with.
    v.odometerBegin = static_cast<std::uint32_t>(5000 + fromMinute);
    v.odometerEnd = static_cast<std::uint32_t>(5000 + (toMinute == kOpen ? fromMinute : toMinute));
    v.vin = vin;
    return v;
}

std::vector<std::string> useTexts(const std::vector<CardVehicleRecord>& records) {
    std::vector<std::string> out;
    for (const CardVehicleRecord& r : records) {
        // Division drops the seconds, so an end at second 86,399 reads as 1439 again.
        const std::string to = isEmptyCardTime(r.lastUse) ? "open" : std::to_string((r.lastUse - kDayOfUses) / 60);
        out.push_back(r.registration.number + "@" + std::to_string((r.firstUse - kDayOfUses) / 60) + "-" + to +
                      (r.vin.empty() ? "" : " " + r.vin));
    }
    return out;
}

TEST(CardRecordUnion, WhereTheBlocksRecordADayOtherwiseTheFirstBlockStands) {
    // A 00:00-11:45, B 11:51-13:32, A 13:40-23:59 in one block, A all day in the other.
    const std::vector<VehicleSpec> split = {useOf("A 1", 0, 705, kVinA), useOf("B 2", 711, 812, kVinB),
                                            useOf("A 1", 820, 1439, kVinA)};
    const std::vector<VehicleSpec> whole = {useOf("A 1", 0, 1439, kVinA)};
    struct Case {
        const char* what;
        std::vector<VehicleSpec> first;
        std::vector<VehicleSpec> second;
        std::vector<std::string> expected;
    };
    // The second block adds a use only if it ends before the first block's oldest begins: 60-300
    // is added before 480-720, while 700-900 after 300-600 is not. Added uses follow the first
    // block's, though they are older. The VIN comes from the second block: in the first case B 2
    // is expected without one, as that block has no use of B 2.
    const Case cases[] = {
        {"the first block splits the day the second holds whole", split, whole,
         {"A 1@0-705 " + kVinA, "B 2@711-812", "A 1@820-1439 " + kVinA}},
        {"the first block holds whole the day the second splits", whole, split, {"A 1@0-1439 " + kVinA}},
        {"both blocks record the day alike", split, split,
         {"A 1@0-705 " + kVinA, "B 2@711-812 " + kVinB, "A 1@820-1439 " + kVinA}},
        {"a use of a day older than the first block's records",
         {useOf("A 1", 480, 720, kVinA)}, {useOf("C 3", -1440 + 480, -1440 + 720, kVinC), useOf("A 1", 480, 720, kVinA)},
         {"A 1@480-720 " + kVinA, "C 3@-960--720 " + kVinC}},
        {"a use from the day before that ends before the first block's oldest",
         {useOf("A 1", 480, 720, kVinA)}, {useOf("C 3", -240, 360, kVinC), useOf("A 1", 480, 720, kVinA)},
         {"A 1@480-720 " + kVinA, "C 3@-240-360 " + kVinC}},
        {"a use older than the first block's oldest, on its day (the first block's buffer is the smaller)",
         {useOf("A 1", 480, 720, kVinA)}, {useOf("C 3", 60, 300, kVinC), useOf("A 1", 480, 720, kVinA)},
         {"A 1@480-720 " + kVinA, "C 3@60-300 " + kVinC}},
        {"a use from the day before that shares moments with one of the first block",
         {useOf("A 1", -120, 180, kVinA)}, {useOf("A 1", -120, 60, kVinA), useOf("B 2", 70, 240, kVinB)},
         {"A 1@-120-180 " + kVinA}},
        {"the first block's newest use still open, closed in the second", {useOf("A 1", 300, kOpen, kVinA)},
         {useOf("A 1", 300, 900, kVinA)}, {"A 1@300-open " + kVinA}},
        {"a use only the second block holds, later on a day the first block holds a use of",
         {useOf("A 1", 300, 600, kVinA)}, {useOf("A 1", 300, 600, kVinA), useOf("B 2", 700, 900, kVinB)},
         {"A 1@300-600 " + kVinA}},
    };
    for (const Case& c : cases) {
        testing::DriverCardSpec spec;
        spec.gen2 = true;
        // The blocks get separate lists here, so that they can disagree about the same day.
        spec.vehicles = c.first;
        spec.gen2Vehicles = c.second;
        const testing::Bytes bytes = testing::driverCardDownload(spec);
        const DriverCardFile card = parsed(bytes);
        EXPECT_EQ(useTexts(cardVehicleRecords(card)), c.expected) << c.what;
        // The same uses moved out of the holder's parse (the finder's way), which decodes each once.
        auto holder = parseCardHolder(bytes);
        // The next line would throw on a failed parse. It also moves the file out of holder, so
        // holder must not be used after it.
        ASSERT_TRUE(std::holds_alternative<DriverCardFile>(holder)) << c.what;
        EXPECT_EQ(useTexts(cardVehicleRecords(std::get<DriverCardFile>(std::move(holder)))), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ddd
