// The anonymized single-EF records of real cards in the corpus, decoded by the EF decoders and
// compared with the reference decoder's output kept beside each record.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "ddd/tacho/CardDownload.h"
#include "tests/support/Corpus.h"

namespace ddd {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> allMatches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back((*it)[1]);
    return out;
}

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SSZ".
std::int64_t epochOf(const std::string& iso) {
    int y = std::stoi(iso.substr(0, 4)), m = std::stoi(iso.substr(5, 2)),
        d = std::stoi(iso.substr(8, 2));
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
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
        if (name.find("-DATA.hexdump") == std::string::npos) continue;
        SCOPED_TRACE(entry.path().parent_path().filename().string() + "/" + name);
        const auto value = testing::bytesOfHexdump(readText(entry.path()));
        const bool gen2 = name.find("GENERATION_2") != std::string::npos;
        fs::path goldenPath = entry.path();
        goldenPath.replace_extension(".golden.json");
        const std::string golden = readText(goldenPath);
        auto ef = [&](const char* tag) { return name.find(tag) != std::string::npos; };
        if (ef("EF_DRIVER_ACTIVITY_DATA")) {
            const auto a = std::get<DriverActivityData>(decodeDriverActivityData(value));
            const auto dates = allMatches(golden, R"re("activityRecordDate": "([^"]+)")re");
            ASSERT_EQ(a.days.size(), dates.size());
            EXPECT_EQ(a.days.front().dayStart, epochOf(dates.front()));
            EXPECT_EQ(a.days.back().dayStart, epochOf(dates.back()));
            EXPECT_EQ(a.malformedStops + a.skippedRecords, 0u);
        } else if (ef("EF_IDENTIFICATION")) {
            const auto id = std::get<CardIdentification>(decodeIdentification(value));
            EXPECT_EQ(id.expiryDate,
                      epochOf(allMatches(golden, R"re("cardExpiryDate": "([^"]+)")re").at(0)));
            EXPECT_EQ(std::to_string(id.birthDate.year),
                      allMatches(golden, R"re("year": ([0-9]+))re").at(0));
        } else if (ef("EF_VEHICLES_USED")) {
            const auto used = std::get<CardVehiclesUsed>(decodeVehiclesUsed(value, gen2));
            EXPECT_EQ(std::to_string(used.newestRecordIndex),
                      allMatches(golden, R"re("newestRecordIndex": ([0-9]+))re").at(0));
            EXPECT_FALSE(used.vehicles.empty());
        } else if (ef("EF_PLACES")) {
            EXPECT_FALSE(std::get<std::vector<CardPlaceRecord>>(decodePlaces(value, gen2)).empty());
        } else if (ef("EF_EVENTS_DATA") || ef("EF_FAULTS_DATA")) {
            const std::uint32_t groups = ef("EF_FAULTS_DATA") ? 2 : gen2 ? 11 : 6;
            const auto events =
                std::get<std::vector<CardEventRecord>>(decodeEventsOrFaults(value, groups));
            EXPECT_EQ(events.size(), allMatches(golden, R"re("valid": (true))re").size());
        } else if (ef("EF_APPLICATION_IDENTIFICATION")) {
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
                      epochOf(allMatches(golden, R"re("([0-9]{4}-[^"]+Z)")re").at(0)));
        } else if (ef("EF_SPECIFIC_CONDITIONS")) {
            EXPECT_TRUE(std::holds_alternative<std::vector<CardSpecificCondition>>(
                decodeSpecificConditions(value, gen2)));
        } else {
            continue;
        }
        ++decoded;
    }
    EXPECT_GT(decoded, 100u);
}

}  // namespace
}  // namespace ddd
