// The anonymized single-EF records of real cards in the corpus, decoded by the EF decoders and
// compared with the reference decoder's output kept beside each record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "ddd/tacho/CardDownload.h"
#include "tests/support/Corpus.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

// Returns the whole file unchanged. A file that cannot be opened gives an empty text, which then
// fails the comparisons that look for a value in it.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Accepts ASCII digits only and does not depend on the locale.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The values after each `"<key>": ` of the reference JSON, in order: with `quoted`, the text up to
// the next quote (at least one character); without, the digits (at least one). Plain searches: a
// regular expression over every reference file took half a minute in the sanitizer build.
std::vector<std::string> referenceValues(const std::string& json, const std::string& key,
                                         bool quoted) {
    // For the key year this is the text "year": with one space after it, and the opening quote too
    // when quoted. The JSON must be spaced exactly so to be found.
    const std::string prefix = "\"" + key + "\": " + (quoted ? "\"" : "");
    std::vector<std::string> out;
    // The loop header does not advance by itself: it searches again from at, so every path through
    // the body has to move at forward.
    for (std::size_t at = json.find(prefix); at != std::string::npos; at = json.find(prefix, at)) {
        const std::size_t begin = at + prefix.size();
        std::size_t end = begin;
        if (quoted) {
            end = json.find('"', begin);
            // A text without its closing quote ends the search; values found before it are kept.
            if (end == std::string::npos) break;
        } else {
            while (end < json.size() && isDigit(json[end])) ++end;
        }
        // Nothing usable follows the key, such as null or a quoted text where digits were asked
        // for; the search goes on behind the prefix.
        if (end == begin) {
            at = begin;
            continue;
        }
        out.push_back(json.substr(begin, end - begin));
        at = end + (quoted ? 1 : 0);
    }
    return out;
}

// Counts occurrences that do not overlap. The text must not be empty, or the search would never
// move on.
std::size_t countInReference(const std::string& json, const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = json.find(text); at != std::string::npos;
         at = json.find(text, at + text.size()))
        ++count;
    return count;
}

// The first quoted text of the reference JSON that reads as a time "YYYY-…Z".
std::string firstReferenceTime(const std::string& json) {
    // Every quote is tried as an opening one, so the stretches between two texts are tested as
    // well; they fail the time pattern below.
    for (std::size_t at = json.find('"'); at != std::string::npos; at = json.find('"', at + 1)) {
        const std::size_t end = json.find('"', at + 1);
        if (end == std::string::npos) break;
        const std::string_view text(json.data() + at + 1, end - at - 1);
        // The length is tested first, because the checks after it read the first five characters.
        if (text.size() >= 7 && std::all_of(text.begin(), text.begin() + 4, isDigit) &&
            text[4] == '-' && text.back() == 'Z') {
            return std::string(text);
        }
    }
    throw std::out_of_range("no time in the reference");
}

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ".
std::int64_t epochOf(const std::string& iso) {
    // Reads the fields at fixed positions, so the text must have exactly this layout; anything
    // behind the seconds is ignored.
    int y = std::stoi(iso.substr(0, 4)), m = std::stoi(iso.substr(5, 2)),
        d = std::stoi(iso.substr(8, 2));
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146,097 days, and 719,468 days lead from 1 March of year 0 to 1970.
    // For 2024-01-01 the year is 2023, era 5, year of era 23, day of year 306 and day of era
    // 8,706, giving 19,723 days.
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + std::stoi(iso.substr(11, 2)) * 3600 + std::stoi(iso.substr(14, 2)) * 60 +
           std::stoi(iso.substr(17, 2));
}

TEST(CardRecords, AnonymizedRecordsAgreeWithTheReference) {
    const auto dir = testing::corpusDir();
    if (!dir) GTEST_SKIP() << "DDD_TEST_CORPUS not set";
    const fs::path root = *dir / "Trackysat-SRL_tachograph-go" / "card-records";
    if (!fs::is_directory(root)) GTEST_SKIP() << "no anonymized card records";
    std::size_t decoded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // Only the data dumps are decoded; other files in the tree, the references among them, are
        // passed over.
        if (name.find("-DATA.hexdump") == std::string::npos) continue;
        SCOPED_TRACE(entry.path().parent_path().filename().string() + "/" + name);
        const auto value = testing::bytesOfHexdump(readText(entry.path()));
        const bool gen2 = name.find("GENERATION_2") != std::string::npos;
        fs::path goldenPath = entry.path();
        // Only the last extension is replaced, so a name ending in -DATA.hexdump leads to the one
        // ending in -DATA.golden.json.
        goldenPath.replace_extension(".golden.json");
        const std::string golden = readText(goldenPath);
        // Matches by part of the name. The EF_ prefix keeps the tags apart: EF_IDENTIFICATION does
        // not occur in EF_APPLICATION_IDENTIFICATION.
        auto ef = [&](const char* tag) { return name.find(tag) != std::string::npos; };
        if (ef("EF_DRIVER_ACTIVITY_DATA")) {
            // Here and below std::get throws if the decoder returned an error, which fails the
            // test.
            const auto a = std::get<DriverActivityData>(decodeDriverActivityData(value));
            const auto dates = referenceValues(golden, "activityRecordDate", true);
            ASSERT_EQ(a.days.size(), dates.size());
            EXPECT_EQ(a.days.front().dayStart, epochOf(dates.front()));
            EXPECT_EQ(a.days.back().dayStart, epochOf(dates.back()));
            // The matching day count is not enough: no record may have been skipped and no day's
            // chain broken off.
            EXPECT_EQ(a.malformedStops + a.skippedRecords, 0u);
        } else if (ef("EF_IDENTIFICATION")) {
            const auto id = std::get<CardIdentification>(decodeIdentification(value));
            EXPECT_EQ(id.expiryDate,
                      epochOf(referenceValues(golden, "cardExpiryDate", true).at(0)));
            EXPECT_EQ(std::to_string(id.birthDate.year),
                      referenceValues(golden, "year", false).at(0));
        } else if (ef("EF_VEHICLES_USED")) {
            const auto used = std::get<CardVehiclesUsed>(decodeVehiclesUsed(value, gen2));
            EXPECT_EQ(std::to_string(used.newestRecordIndex),
                      referenceValues(golden, "newestRecordIndex", false).at(0));
            EXPECT_FALSE(used.vehicles.empty());
        } else if (ef("EF_PLACES")) {
            EXPECT_FALSE(std::get<std::vector<CardPlaceRecord>>(decodePlaces(value, gen2)).empty());
        } else if (ef("EF_EVENTS_DATA") || ef("EF_FAULTS_DATA")) {
            // Faults have two groups in both generations; events have 11 in the second and 6 in
            // the first. The count goes to the decoder, which is not told the generation.
            const std::uint32_t groups = ef("EF_FAULTS_DATA") ? 2 : gen2 ? 11 : 6;
            const auto events =
                std::get<std::vector<CardEventRecord>>(decodeEventsOrFaults(value, groups));
            // The reference also lists slots not marked valid; the decoder must return just the
            // valid ones.
            EXPECT_EQ(events.size(), countInReference(golden, "\"valid\": true"));
        } else if (ef("EF_APPLICATION_IDENTIFICATION")) {
            // The decoder gets only the bytes, so it has to tell the layout by itself; the file
            // name supplies the answer.
            EXPECT_EQ(
                std::get<CardApplicationIdentification>(decodeApplicationIdentification(value))
                    .isGen2Layout,
                gen2);
        } else if (ef("EF_DRIVING_LICENCE_INFO")) {
            EXPECT_TRUE(
                std::holds_alternative<CardDrivingLicence>(decodeDrivingLicenceInfo(value)));
        } else if (ef("EF_CURRENT_USAGE")) {
            EXPECT_TRUE(std::holds_alternative<CardCurrentUsage>(decodeCurrentUsage(value)));
        } else if (ef("EF_CONTROL_ACTIVITY_DATA")) {
            EXPECT_TRUE(
                std::holds_alternative<CardControlActivity>(decodeControlActivityData(value)));
        } else if (ef("EF_CARD_DOWNLOAD_DRIVER")) {
            EXPECT_EQ(std::get<std::int64_t>(decodeCardDownload(value)),
                      epochOf(firstReferenceTime(golden)));
        } else if (ef("EF_SPECIFIC_CONDITIONS")) {
            EXPECT_TRUE(std::holds_alternative<std::vector<CardSpecificCondition>>(
                decodeSpecificConditions(value, gen2)));
        } else {
            // Records of other EFs have no check here and must not add to the count.
            continue;
        }
        ++decoded;
    }
    // Guards against passing with nothing checked, for instance if the files were renamed: at
    // least 101 records must have been decoded.
    EXPECT_GT(decoded, 100u);
}

}  // namespace
}  // namespace ddd
