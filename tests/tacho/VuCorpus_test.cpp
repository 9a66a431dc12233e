// Every vehicle-unit download of the real-file corpus, compared with the reference values that
// other parsers wrote for the same files. Values are read from the reference files at test
// time, so no plate, VIN or name appears here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "ddd/common/FileRead.h"
#include "ddd/tacho/VuParse.h"
#include "ddd/tacho/VuSpeed.h"
#include "ddd/tz/Calendar.h"
#include "tests/support/Corpus.h"
#include "tests/support/JsonRead.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;
using testing::JsonValue;

// One download held in memory. The relative path serves twice: as the trace label on a failure and
// as the source of the reference file's name in oracleFor.
struct VuFile {
    fs::path path;
    // generic_string gives '/' on every platform, which oracleFor depends on when it turns the
    // separators into '_'.
    std::string relative;  // to the corpus folder, with '/'
    std::vector<std::uint8_t> bytes;
};

// Collects the corpus files that start with 0x76. The result is empty when no corpus folder is
// set, and the tests turn that into a skip instead of a failure. The corpus folder is therefore
// known to be set for any VuFile returned here.
std::vector<VuFile> vuDownloads() {
    std::vector<VuFile> files;
    const auto dir = testing::corpusDir();
    if (!dir) return files;
    for (const fs::path& path : testing::corpusFiles({".ddd", ".tgd", ".v1b", ".esm"})) {
        // The relative path is worked out from the text of both paths without asking the file
        // system, so both must share the same prefix. The bytes start empty and are filled by the
        // read below.
        VuFile f{path, path.lexically_relative(*dir).generic_string(), {}};
        std::error_code ec;
        // The empty test has to stand before bytes[0], which must not be read in an empty vector.
        // A file that cannot be read is passed over in silence, so it does not fail a test.
        if (!readFileBytes(path, f.bytes, ec, kReadLimit) || f.bytes.empty() || f.bytes[0] != 0x76)
            continue;  // driver cards start with their first file identifier
        files.push_back(std::move(f));
    }
    return files;
}

// "2023-04-28T18:35:53Z" as UTC seconds; 0 for a missing value (the reference tools leave
// out zero values).
std::int64_t isoTime(const JsonValue& v) {
    // Nineteen characters reach up to the seconds, as in "2023-04-28T18:35:53". Whatever follows,
    // such as the Z, is ignored, so a value with another offset would still be taken as UTC.
    if (v.kind != JsonValue::Kind::string || v.text.size() < 19) return 0;
    auto num = [&](std::size_t at, std::size_t n) { return std::stoi(v.text.substr(at, n)); };
    // The example above gives day 19475 since 1970, so 19475 * 86400 = 1682640000. The time of day
    // adds 64800 + 2100 + 53, for a result of 1682706953.
    const std::int64_t days = daysFromCivil(num(0, 4), num(5, 2), num(8, 2));
    return days * 86400 + num(11, 2) * 3600 + num(14, 2) * 60 + num(17, 2);
}

std::int64_t number(const JsonValue& v) { return static_cast<std::int64_t>(v.number); }

// Strips spaces and zero bytes from both ends and keeps those inside, so "\0 AB 12 \0" becomes "AB
// 12". The reference texts can carry the padding of the fixed-width fields, which the parser has
// already cut.
std::string trimmed(std::string s) {
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    // A text of blanks alone is already empty here, so begin equals end and nothing is erased.
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    return s;
}

// Loads the reference values for one download. The reference files lie in one flat folder, so the
// path is folded into the name: "a/b.ddd" is looked up as "a_b.ddd.json". The corpus folder is
// dereferenced unchecked, so f must come from vuDownloads. An empty result makes the caller pass
// over the download.
std::optional<JsonValue> oracleFor(const VuFile& f) {
    std::string name = f.relative;
    std::replace(name.begin(), name.end(), '/', '_');
    return testing::readJsonFile(
        (*testing::corpusDir() / "oracle-tachoparser" / (name + ".json")).string());
}

// Needs no reference values: it checks that the different readers agree with each other about the
// same bytes.
TEST(VuCorpus, EveryDownloadIsReadToItsEnd) {
    const std::vector<VuFile> files = vuDownloads();
    if (files.empty()) GTEST_SKIP() << "DDD_TEST_CORPUS not set or without vehicle-unit files";
    for (const VuFile& f : files) {
        SCOPED_TRACE(f.relative);
        const VuDownload d = parseVuDownload(f.bytes);
        EXPECT_TRUE(d.framed);
        // One day record is expected per activity block, so a block that was counted but not
        // decoded shows up here.
        EXPECT_EQ(d.days.size(), d.activityBlocks);
        EXPECT_GT(d.days.size(), 0u);
        // The parser's block count and the separate speed reader must agree on whether there is
        // speed data. The number of blocks is not compared, because one transfer block can hold
        // many one-minute records.
        EXPECT_EQ(d.speedBlocks > 0, !readVuSpeedBlocks(f.bytes).empty());
        EXPECT_FALSE(isSpeedOnlyVuDownload(f.bytes));
        if (!d.isGen2) {
            const VuGen1Framing framing = frameVuDownloadGen1(f.bytes);
            EXPECT_TRUE(framing.hasOverview);
            // The last block's signature takes 128 bytes and must end exactly at the end of the
            // file, so no byte is left over after the walk.
            EXPECT_EQ(framing.blocks.back().signatureOffset + 128, f.bytes.size());
        }
    }
}

// Compares header values and days one by one, but events and speed mostly by their totals. A
// download without a reference, or whose reference has no first-generation overview, is passed
// over.
TEST(VuCorpus, FirstGenerationMatchesTheReferenceParser) {
    int compared = 0;
    for (const VuFile& f : vuDownloads()) {
        const std::optional<JsonValue> oracle = oracleFor(f);
        if (!oracle || (*oracle)["vu_overview_1"].isNull() ||
            !(*oracle)["vu_activities_2_v2"].isNull())
            continue;
        SCOPED_TRACE(f.relative);
        // Counted so that a run in which nothing was compared ends as a skip and not as a pass.
        ++compared;
        const VuDownload d = parseVuDownload(f.bytes);
        ASSERT_FALSE(d.isGen2);
        const JsonValue& o = (*oracle)["vu_overview_1"];
        // The parser cuts the VIN at its end only, whereas trimmed cuts both ends. A VIN with
        // leading blanks would therefore differ here.
        EXPECT_EQ(d.vin, trimmed(o["vehicle_identification_number"].text));
        const JsonValue& reg = o["vehicle_registration_identification"];
        EXPECT_EQ(d.plate, trimmed(reg["vehicle_registration_number"].text));
        EXPECT_EQ(d.nation, number(reg["vehicle_registration_nation"]));
        EXPECT_EQ(d.currentTime, isoTime(o["current_date_time"]));
        EXPECT_EQ(d.downloadableBegin,
                  isoTime(o["vu_downloadable_period"]["min_downloadable_time"]));
        EXPECT_EQ(d.downloadableEnd, isoTime(o["vu_downloadable_period"]["max_downloadable_time"]));
        EXPECT_EQ(d.lastDownloadTime, isoTime(o["vu_download_activity_data"]["downloading_time"]));

        const JsonValue& days = (*oracle)["vu_activities_1"];
        // The sizes are asserted, not just expected, because the loop uses the same index for both
        // lists.
        ASSERT_EQ(d.days.size(), days.size());
        for (std::size_t i = 0; i < d.days.size(); ++i) {
            const JsonValue& day = days[i];
            EXPECT_EQ(d.days[i].day, isoTime(day["time_real"]));
            EXPECT_EQ(d.days[i].odometerMidnight, number(day["odometer_value_midnight"]));
            // The reference's own count field is compared with the number of records that were
            // decoded, which shows a record dropped on the way.
            EXPECT_EQ(d.days[i].cardIw.size(), number(day["vu_card_iw_data"]["no_of_iw_records"]));
            EXPECT_EQ(d.days[i].activityChanges.size(),
                      number(day["vu_activity_daily_data"]["no_of_activity_changes"]));
            EXPECT_EQ(d.days[i].places.size(),
                      number(day["vu_place_daily_work_period_data"]["no_of_place_records"]));
            EXPECT_EQ(
                d.days[i].specificConditions.size(),
                number(day["vu_specific_condition_data"]["no_of_specific_condition_records"]));
        }

        // The parser gathers the records of all event blocks into flat lists, while the reference
        // keeps them per block. The reference counts are therefore summed over the blocks first.
        std::size_t faultsAndEvents = 0, overspeeds = 0, adjustments = 0;
        const JsonValue& events = (*oracle)["vu_events_and_faults_1"];
        for (const JsonValue& e : events.items) {
            faultsAndEvents += number(e["vu_fault_data"]["no_of_vu_faults"]) +
                               number(e["vu_event_data"]["no_of_vu_events"]);
            overspeeds += number(e["vu_over_speeding_event_data"]["no_of_vu_over_speeding_events"]);
            adjustments += number(e["vu_time_adjustment_data"]["no_of_vu_time_adj_records"]);
        }
        EXPECT_EQ(d.eventBlocks, events.size());
        EXPECT_EQ(d.eventsFaults.size(), faultsAndEvents);
        EXPECT_EQ(d.overspeedEvents.size(), overspeeds);
        EXPECT_EQ(d.timeAdjustments.size(), adjustments);

        const JsonValue& speed = (*oracle)["vu_detailed_speed_1"];
        EXPECT_EQ(d.speedBlocks, speed.size());
        // Counts one-minute records, unlike d.speedBlocks, which counts the transfer blocks that
        // contain them. Two transfer blocks with 100 records each would give 200 here and 2 there.
        std::size_t speedBlocks = 0;
        for (const JsonValue& s : speed.items)
            speedBlocks += number(s["vu_detailed_speed_data"]["no_of_speed_blocks"]);
        const std::vector<VuSpeedBlock> blocks = readVuSpeedBlocks(f.bytes);
        ASSERT_EQ(blocks.size(), speedBlocks);
        const JsonValue& first = speed[0]["vu_detailed_speed_data"]["vu_detailed_speed_blocks"][0];
        EXPECT_EQ(blocks[0].start, isoTime(first["speed_block_begin_date"]));
        // Index 59 is the last of the sixty seconds, so a record read too short or shifted by a
        // byte is likely to show here.
        EXPECT_EQ(blocks[0].speeds[59], number(first["speeds_per_second"][59]));
        EXPECT_EQ(d.technicalBlocks, (*oracle)["vu_technical_data_1"].size());
    }
    if (compared == 0) GTEST_SKIP() << "no first-generation download with a reference";
}

// The second-generation downloads with the standard record types, read as they are, against the
// reference values of the record sets they were assembled from (one golden file per block).
// The same downloads as the record sets' tool wrote them (each array's type byte is its
// position) keep their block structure.
TEST(VuCorpus, SecondGenerationMatchesTheRecordSets) {
    const auto dir = testing::corpusDir();
    if (!dir) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    // Two folders hold downloads under the same file names. Files from this one are decoded and
    // compared value by value, and their counterparts under upstream are used for block counts
    // alone.
    const fs::path standardTypes =
        *dir / "Trackysat-SRL_tachograph-go-standard-types" / "vu-reassembled";
    const fs::path upstream = *dir / "Trackysat-SRL_tachograph-go";
    int compared = 0;
    for (const fs::path& path : testing::corpusFiles({".ddd"})) {
        // corpusFiles searches the corpus by extension, so this keeps just the files that lie
        // directly in the chosen folder.
        if (path.parent_path() != standardTypes) continue;
        // The record set is a folder named like the download without its extension: "x.ddd"
        // belongs to "vu-records/x".
        const fs::path records = upstream / "vu-records" / path.stem();
        if (!fs::is_directory(records)) continue;
        SCOPED_TRACE(path.filename().string());
        ++compared;
        const std::vector<std::uint8_t> bytes = readFileOrEmpty(path.string());
        const VuDownload d = parseVuDownload(bytes);
        ASSERT_TRUE(d.isGen2);
        EXPECT_TRUE(d.framed);

        std::vector<fs::path> golden;
        for (const auto& entry : fs::directory_iterator(records))
            if (entry.path().string().ends_with(".golden.json")) golden.push_back(entry.path());
        // A directory iterator gives its entries in no fixed order. The loop below matches days
        // and speed records by position, so the sorted names must follow the order of the blocks
        // in the download.
        std::sort(golden.begin(), golden.end());
        // Counts the golden files whose name contains the given word. One golden file stands for
        // one block, so the result can be compared with the parser's block counts.
        auto count = [&](std::string_view kind) {
            return std::count_if(golden.begin(), golden.end(), [&](const fs::path& p) {
                return p.filename().string().find(kind) != std::string::npos;
            });
        };
        EXPECT_EQ(d.activityBlocks, count("ACTIVITIES"));
        EXPECT_EQ(d.eventBlocks, count("EVENTS"));
        EXPECT_EQ(d.speedBlocks, count("DETAILED_SPEED"));
        EXPECT_EQ(d.technicalBlocks, count("TECHNICAL"));
        const VuDownload asWritten = parseVuDownload(
            readFileOrEmpty((upstream / "vu-reassembled" / path.filename()).string()));
        EXPECT_EQ(asWritten.activityBlocks, d.activityBlocks);
        EXPECT_EQ(asWritten.eventBlocks, d.eventBlocks);
        EXPECT_EQ(asWritten.speedBlocks, d.speedBlocks);
        EXPECT_EQ(asWritten.technicalBlocks, d.technicalBlocks);

        const std::vector<VuSpeedBlock> speed = readVuSpeedBlocks(bytes);
        // This and day are cursors that run on across the golden files: they remember how many of
        // the parser's speed records and days earlier files have used up.
        std::size_t speedRecords = 0;
        std::size_t day = 0;
        for (const fs::path& p : golden) {
            const std::optional<JsonValue> g = testing::readJsonFile(p.string());
            ASSERT_TRUE(g.has_value()) << p;
            const std::string name = p.filename().string();
            SCOPED_TRACE(name);
            if (name.find("OVERVIEW") != std::string::npos) {
                EXPECT_EQ(d.vin, trimmed((*g)["vehicleIdentificationNumber"]["value"].text));
                EXPECT_EQ(
                    d.plate,
                    trimmed((*g)["vehicleRegistrationIdentification"]["number"]["value"].text));
                EXPECT_EQ(d.currentTime, isoTime((*g)["currentDateTime"]));
                EXPECT_EQ(d.downloadableBegin, isoTime((*g)["downloadablePeriod"]["minTime"]));
                EXPECT_EQ(d.downloadableEnd, isoTime((*g)["downloadablePeriod"]["maxTime"]));
                // The reference lists several download activities; the parser's single time is
                // compared with the first one.
                EXPECT_EQ(d.lastDownloadTime,
                          isoTime((*g)["downloadActivities"][0]["downloadingTime"]));
            } else if (name.find("ACTIVITIES") != std::string::npos) {
                // Checked before the index is used, so a parser that returns too few days ends the
                // test instead of reading past the list. Too many days are caught after the loop.
                ASSERT_LT(day, d.days.size());
                const VuDayRecord& r = d.days[day++];
                EXPECT_EQ(r.day, isoTime((*g)["dateOfDay"]));
                EXPECT_EQ(r.odometerMidnight, number((*g)["odometerMidnightKm"]));
                const JsonValue& cards = (*g)["cardIwData"];
                ASSERT_EQ(r.cardIw.size(), cards.size());
                for (std::size_t i = 0; i < cards.size(); ++i) {
                    EXPECT_EQ(r.cardIw[i].insertionTime, isoTime(cards[i]["cardInsertionTime"]));
                    EXPECT_EQ(r.cardIw[i].withdrawalTime, isoTime(cards[i]["cardWithdrawalTime"]));
                    EXPECT_EQ(r.cardIw[i].odometerAtInsertion,
                              number(cards[i]["odometerAtInsertionKm"]));
                    EXPECT_EQ(r.cardIw[i].odometerAtWithdrawal,
                              number(cards[i]["odometerAtWithdrawalKm"]));
                }
                EXPECT_EQ(r.activityChanges.size(), (*g)["activityChanges"].size());
                const JsonValue& places = (*g)["places"];
                ASSERT_EQ(r.places.size(), places.size());
                for (std::size_t i = 0; i < places.size(); ++i)
                    EXPECT_EQ(r.places[i].odometer, number(places[i]["vehicleOdometerKm"]));
                const JsonValue& gnss = (*g)["gnssAccumulatedDriving"];
                ASSERT_EQ(r.gnssAccumulatedDriving.size(), gnss.size());
                for (std::size_t i = 0; i < gnss.size(); ++i) {
                    EXPECT_EQ(r.gnssAccumulatedDriving[i].time, isoTime(gnss[i]["timeStamp"]));
                    EXPECT_EQ(r.gnssAccumulatedDriving[i].odometer,
                              number(gnss[i]["vehicleOdometerKm"]));
                }
                EXPECT_EQ(r.specificConditions.size(), (*g)["specificConditions"].size());
                EXPECT_EQ(r.borderCrossings.size(), (*g)["borderCrossings"].size());
            } else if (name.find("EVENTS") != std::string::npos) {
                // The download's whole list is compared with this one file, so the check presumes
                // a record set with a single EVENTS file.
                EXPECT_EQ(d.eventsFaults.size(), (*g)["faults"].size() + (*g)["events"].size());
                EXPECT_EQ(d.overspeedEvents.size(), (*g)["overspeedingEvents"].size());
                EXPECT_EQ(d.timeAdjustments.size(), (*g)["timeAdjustments"].size());
                // The control record is a single object in the reference, not a list, so its
                // presence is turned into a count of 0 or 1.
                EXPECT_EQ(d.overspeedControls.size(),
                          (*g)["overspeedingControl"].isNull() ? 0u : 1u);
            } else if (name.find("DETAILED_SPEED") != std::string::npos) {
                const JsonValue& blocks = (*g)["speedBlocks"];
                // Makes sure this file's records still fit into what the parser returned. If the
                // files before it held 3 records, record 0 of this file is compared with speed[3].
                ASSERT_LE(speedRecords + blocks.size(), speed.size());
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    const VuSpeedBlock& s = speed[speedRecords + i];
                    EXPECT_EQ(s.start, isoTime(blocks[i]["beginDate"]));
                    const JsonValue& kmh = blocks[i]["speedsKmh"];
                    // Must hold before the loop below, which writes to a fixed array of 60 with
                    // the reference's index.
                    ASSERT_EQ(kmh.size(), s.speeds.size());
                    std::array<std::uint8_t, 60> expected{};
                    for (std::size_t k = 0; k < kmh.size(); ++k)
                        expected[k] = static_cast<std::uint8_t>(number(kmh[k]));
                    // The minute is compared as a whole array, so a wrong record gives one failure
                    // with its number instead of up to sixty.
                    EXPECT_EQ(s.speeds, expected) << "speed block " << speedRecords + i;
                }
                speedRecords += blocks.size();
            }
        }
        // Both cursors must have reached the end. Without these two checks, extra days or speed
        // records from the parser would go unnoticed, since the loop looks up just those the
        // golden files name.
        EXPECT_EQ(day, d.days.size());
        EXPECT_EQ(speedRecords, speed.size());
    }
    if (compared == 0) GTEST_SKIP() << "no second-generation download with record sets";
}

}  // namespace
}  // namespace ddd
