// The finder's facts of a unit download come from the lean parse (no activity changes, places,
// conditions or events decoded) and the block walk that only frames: they must be exactly what
// the full parse gives, on synthetic downloads of every shape and on every corpus download.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ddd/archive/FileFacts.h"
#include "ddd/archive/SortFacts.h"
#include "ddd/common/FileRead.h"
#include "ddd/tacho/VuParse.h"
#include "tests/support/Corpus.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/VuWriter.h"

namespace ddd {
namespace {

using testing::Bytes;

constexpr std::uint32_t kDay = 1717977600;  // 2024-06-10

// All a lean parse holds, as one text: identity, times, block counts, framing and each day's
// date, odometer, counts and card insertions.
std::string leanPart(const VuDownload& d) {
    // Only what is written into this text gets compared, so a field that the lean parse newly
    // fills has to be added here too. The separators keep neighbouring numbers apart: without them
    // 1 and 23 would look like 12 and 3.
    std::string out = d.vin + "|" + d.plate + "|" + std::to_string(d.vinConflict) + std::to_string(d.plateConflict) +
                      "|" + std::to_string(d.nation) + std::to_string(d.nationKnown) + "|" +
                      std::to_string(d.currentTime) + "," + std::to_string(d.downloadableBegin) + "," +
                      std::to_string(d.downloadableEnd) + "," + std::to_string(d.lastDownloadTime) + "|" +
                      std::to_string(d.activityBlocks) + "," + std::to_string(d.eventBlocks) + "," +
                      std::to_string(d.speedBlocks) + "," + std::to_string(d.technicalBlocks) + "|" +
                      std::to_string(d.framed) + std::to_string(d.isGen2);
    for (const VuDayRecord& day : d.days) {
        // The number of activity changes is part of the text although the lean parse decodes none
        // of them; it still has to count them.
        out += "\n" + std::to_string(day.day) + "," + std::to_string(day.odometerMidnight) + "," +
               std::to_string(day.cardIwCount) + "," + std::to_string(day.activityChangeCount);
        for (const VuCardIwRecord& c : day.cardIw) {
            out += ";" + c.surname + "," + c.firstNames + "," + c.cardNumber + "," + std::to_string(c.cardType) + "," +
                   std::to_string(c.cardNation) + "," + std::to_string(c.insertionTime) + "," +
                   std::to_string(c.withdrawalTime) + "," + std::to_string(c.odometerAtInsertion) + "," +
                   std::to_string(c.odometerAtWithdrawal) + "," + std::to_string(c.slot);
        }
    }
    return out;
}

std::string framingText(const VuGen1Framing& f) {
    std::string out = std::to_string(f.framed) + std::to_string(f.hasOverview) + "," +
                      std::to_string(f.memberStateCertOffset) + "," + std::to_string(f.vuCertOffset);
    for (const VuBlockFrame& b : f.blocks) {
        // Every offset and length goes in, so two walks that find the same blocks but place one a
        // byte apart give different texts.
        out += ";" + std::to_string(b.trep) + "," + std::to_string(b.blockOffset) + "," + std::to_string(b.dataOffset) +
               "," + std::to_string(b.dataLength) + "," + std::to_string(b.signatureOffset);
    }
    return out;
}

// The lean parse, the facts and sort facts made from it, and the framing walk agree with the
// full parse.
void expectLeanAsFull(std::span<const std::uint8_t> bytes) {
    const VuDownload full = parseVuDownload(bytes);
    const VuDownload lean = parseVuInsertions(bytes);
    EXPECT_EQ(leanPart(lean), leanPart(full));
    // The null hands over no parsed download, so the facts on the left come from the bytes alone,
    // while those on the right use the full parse.
    EXPECT_EQ(archive::readCardFacts(bytes, nullptr), archive::readCardFacts(bytes, &full));
    EXPECT_EQ(archive::sortFactsOfDownload(bytes, lean), archive::sortFactsOfDownload(bytes, full));
    VuGen1Framing parsed;
    // The returned download is not needed; the call is made for the framing it fills in. This also
    // runs on input that is not a first generation download, where both walks must still agree.
    parseVuDownloadGen1(bytes, &parsed);
    EXPECT_EQ(framingText(frameVuDownloadGen1(bytes)), framingText(parsed));
}

// Four days with content in every kind of block, including the places, conditions and events that
// the lean parse does not decode. It must step over them by the right length to reach what
// follows.
testing::VuSpec officeSpec(const std::string& vin, const std::string& plate) {
    testing::VuSpec spec;
    spec.vin = vin;
    spec.plate = plate;
    spec.nation = 0x0D;
    spec.currentTime = kDay + 5 * 86400;
    spec.lastDownloadTime = kDay - 86400;
    for (std::uint32_t d = 0; d < 4; ++d) {
        testing::VuDaySpec day;
        day.date = kDay + d * 86400;
        day.odometerMidnight = 1000 + d * 300;
        // The second record starts before the first, at 3000 against 3600 seconds, so the order of
        // records is not the order of time. On the last day it has a withdrawal time of 0.
        day.cardIw = {testing::insertion("Meyer", "DX1", day.date + 3600, day.date + 7200, 0),
                      testing::insertion("Olsen", "DX2", day.date + 3000, d == 3 ? 0 : day.date + 9000, 1)};
        // One change for each full hour, 24 a day, with the last argument cycling through 0 to 3.
        for (unsigned m = 0; m < 1440; m += 60) day.activityWords.push_back(testing::changeWord(m, (m / 60) % 4));
        day.places = {testing::VuPlaceSpec{day.date + 3600, 1, 0x0D, 0, 1000}};
        day.conditions = {testing::VuConditionSpec{day.date + 4000, 1}};
        spec.days.push_back(day);
    }
    testing::VuEventsSpec events;
    events.faults = {testing::VuEventSpec{0x31, 1, kDay + 100, kDay + 200}};
    events.events = {testing::VuEventSpec{0x05, 2, kDay + 300, kDay + 400}};
    events.timeAdjustments = {{kDay, kDay + 60}};
    spec.events = events;
    spec.speed = {{testing::vuSpeedMinute(kDay + 3600, 80)}};
    spec.calibrations = 1;
    return spec;
}

TEST(UnitFacts, LeanParseGivesTheFullParsesFactsOnEveryShape) {
    // The two downloads differ only in VIN and plate, so when they are joined below nothing else
    // can account for a conflict between them.
    const Bytes gen1 = testing::writeVuGen1(officeSpec("WDB0000000000001", "B-QV 1"));
    const Bytes other = testing::writeVuGen1(officeSpec("WDB0000000000002", "B-QV 2"));
    // Fifty bytes are taken off the end, so the data stops early and both parses must give up at
    // the same point with the same results.
    Bytes cut(gen1.begin(), gen1.end() - 50);
    Bytes trailing = gen1;
    trailing.insert(trailing.end(), {0x01, 0x02, 0x03, 0x04, 0x05});
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"first generation", gen1},
        {"second generation", testing::writeVuGen2(officeSpec("WDB0000000000003", "B-QV 3"))},
        {"one insertion", testing::vuFile("VIN1", "P1", 0x0D, {testing::insertion("Meyer", "DX9", kDay, kDay + 60)},
                                          kDay + 86400)},
        {"two downloads of two vehicles", testing::concat({gen1, other})},
        {"the same download twice", testing::concat({gen1, gen1})},
        {"cut short", cut},
        {"bytes of no block after it", trailing},
        {"no activities", testing::keepVuBlocks(gen1, {0x01, 0x03, 0x04, 0x05})},
        {"no overview", testing::keepVuBlocks(gen1, {0x02, 0x03})},
        {"a driver card", testing::cardFile("DF0000000000001", "Meyer", {})},
        {"empty", Bytes{}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        expectLeanAsFull(bytes);
    }
}

// Runs the same comparison on real files, and is skipped when no corpus folder is set.
TEST(UnitFacts, LeanParseGivesTheFullParsesFactsOnTheCorpus) {
    if (!testing::corpusDir()) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    int units = 0;
    for (const std::filesystem::path& path : testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        SCOPED_TRACE(path.native());
        std::vector<std::uint8_t> bytes;
        std::error_code ec;
        // A file that cannot be read, or is over the read limit, is passed over and does not fail
        // the test.
        if (!readFileBytes(path, bytes, ec, kReadLimit)) continue;
        // Every file read is compared, whatever it holds; this first byte only decides which ones
        // count as unit downloads.
        if (!bytes.empty() && bytes[0] == 0x76) ++units;
        expectLeanAsFull(bytes);
    }
    // Without this the test would pass on a corpus that has no unit download in it.
    EXPECT_GT(units, 0);
}

}  // namespace
}  // namespace ddd
