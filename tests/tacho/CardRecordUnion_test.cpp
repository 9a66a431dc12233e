// A card's events, faults and specific conditions are those of both of its blocks, each record
// once: what only the second-generation block holds is never lost, and a record both hold comes
// from the first-generation block.
#include "ddd/tacho/CardRecordUnion.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tests/support/CardWriter.h"

namespace ddd {
namespace {

using testing::EventSpec;
using testing::kDay2024;

using Condition = std::pair<std::int64_t, std::uint8_t>;

DriverCardFile parsed(const testing::Bytes& bytes) {
    auto result = parseCardDownload(bytes);
    EXPECT_TRUE(std::holds_alternative<DriverCardFile>(result));
    return std::get<DriverCardFile>(std::move(result));
}

std::vector<std::string> eventTexts(const std::vector<CardEventRecord>& records) {
    std::vector<std::string> out;
    for (const CardEventRecord& r : records) {
        out.push_back(std::to_string(r.eventType) + "@" + std::to_string(r.beginTime - kDay2024) +
                      "-" + std::to_string(r.endTime - kDay2024) + " " + r.vehicle.number);
    }
    return out;
}

std::vector<Condition> conditionPairs(const std::vector<CardSpecificCondition>& records) {
    std::vector<Condition> out;
    for (const CardSpecificCondition& c : records) out.emplace_back(c.entryTime - kDay2024, c.conditionType);
    return out;
}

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
        std::vector<std::uint16_t> gen1Without;
        std::vector<std::string> expected;
    };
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
        for (const bool faults : {false, true}) {
            testing::DriverCardSpec spec;
            spec.gen1 = c.gen1;
            spec.gen2 = c.gen2;
            spec.gen1Without = c.gen1Without;
            (faults ? spec.faults : spec.events) = c.both;
            (faults ? spec.gen2OnlyFaults : spec.gen2OnlyEvents) = c.gen2Only;
            if (faults) spec.events.clear();
            const DriverCardFile card = parsed(testing::driverCardDownload(spec));
            const std::string label = std::string(c.what) + (faults ? " (faults)" : " (events)");
            EXPECT_EQ(eventTexts(faults ? cardFaults(card) : cardEvents(card)), c.expected) << label;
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
        spec.conditions.clear();
        for (const auto& [at, type] : c.both) spec.conditions.emplace_back(kDay2024 + at, type);
        for (const auto& [at, type] : c.gen2Only) spec.gen2OnlyConditions.emplace_back(kDay2024 + at, type);
        spec.gen1Without = c.gen1Without;
        const DriverCardFile card = parsed(testing::driverCardDownload(spec));
        EXPECT_EQ(conditionPairs(cardSpecificConditions(card)), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ddd
