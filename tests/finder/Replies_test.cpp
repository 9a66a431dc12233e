// The finder page's replies: query JSON (matches, the vehicle unit's day, vehicle-only matches,
// zones), minute speeds, statistics and option lists, from synthetic indexes and downloads.
#include <gtest/gtest.h>

#include "ddd/finder/DriverIndex.h"
#include "ddd/report/text/Languages.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/JsonRead.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

constexpr std::uint32_t kDay = 1717977600;  // 2024-06-10 00:00 UTC
// With no offset and no summer time, the hours in the queries are UTC hours.
constexpr ddd::tz::Zone kUtc{0, false};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// members are JSON members without braces. With a start hour alone the query covers one hour: 9
// means 09:00 to 10:00 on kDay.
std::string dayQuery(const std::string& members, int hour) {
    return "{" + members + R"(,"y":2024,"mo":6,"d":10,"hStart":)" + std::to_string(hour) + "}";
}

// A vehicle unit's day: rest, driving 08:00-10:00 with a card, rest; the card's insertion; 250
// events; three minutes of detailed speed at 08:00.
VuSpec vehicleDay(const std::string& vin, const std::string& plate, bool withInsertion) {
    VuSpec spec;
    spec.vin = vin;
    spec.plate = plate;
    spec.currentTime = kDay + 2 * 86400;
    VuDaySpec day;
    day.date = kDay;
    day.odometerMidnight = 4711;
    // Each change word takes a minute of the day and an activity: 480 is 08:00, 600 is 10:00, and
    // activity 3 is driving.
    day.activityWords = {changeWord(0, 0), changeWord(480, 3), changeWord(600, 0)};
    // The insertion is what yields a trip with a driver. Without it a query finds no trip and can
    // only match the vehicle itself.
    if (withInsertion) day.cardIw = {insertion("Meyer", "DX1", kDay + 8 * 3600, kDay + 10 * 3600)};
    day.places = {{kDay + 8 * 3600, 7, 0x0D, 0, 0, 4720}};
    spec.days = {day};
    VuEventsSpec events;
    // One event a minute from midnight on; the last ends after 14970 seconds, so all 250 lie
    // within the day and only the reply's limit can shorten the list.
    for (std::uint32_t i = 0; i < 250; ++i) events.events.push_back({0x05, 0, kDay + i * 60, kDay + i * 60 + 30});
    spec.events = events;
    // Both minutes are zero except for one second, to test rounding of the average over 60
    // seconds: 30 / 60 = 0.5 is shown as 1, 29 / 60 = 0.48 as 0.
    VuSpeedSpec slow{kDay + 8 * 3600 + 60, {}};
    slow.speeds[59] = 30;
    VuSpeedSpec slower{kDay + 8 * 3600 + 120, {}};
    slower.speeds[0] = 29;
    spec.speed = {{vuSpeedMinute(kDay + 8 * 3600, 255), slow, slower}};
    return spec;
}

class Replies : public ::testing::Test {
  protected:
    // Writes the spec as a first generation download into the test's own directory and returns its
    // path for scanPaths. Directory and index are new for each test.
    std::string put(const std::string& name, const VuSpec& spec) {
        return dir_.write(name, text(writeVuGen1(spec))).native();
    }
    TempDir dir_;
    DriverIndex index_;
};

TEST_F(Replies, QueryWithADayShowsTheVehicleUnitDayAndSpeeds) {
    const std::string file = put("v.ddd", vehicleDay("WVIN0000000000001", "B-X 2", true));
    index_.scanPaths({file}, {}, {});
    const FinderQuery q = FinderQuery::parse(dayQuery(R"("plate":"bx2")", 9), kUtc);
    const std::string reply = index_.queryReply(q);
    // rfind with position 0 can match only at the start, so this checks how the reply begins.
    EXPECT_EQ(reply.rfind(R"({"count":1,"shown":1,"matches":[{"driver":"Anna Meyer","slot":0,"source":"V",)", 0), 0u)
        << reply;
    // The hour asked for is 09:00 to 10:00, but the hit is the whole driving row from 08:00 to
    // 10:00, with from and to not cut to that hour. The file's range runs from midnight to
    // midnight.
    EXPECT_NE(reply.find(R"("timeExact":true}],"activity":{"file":")" + file + R"(","files":[{"path":")" + file +
                         R"(","start":1717977600,"end":1718064000}],"found":true,"at":{"activity":3,"name":"Lenken",)"
                         R"("start":1718006400,"end":1718013600,"slot":0,"crew":false,"card":true,"from":1718006400,)"
                         R"("to":1718013600})"),
              std::string::npos)
        << reply;
    EXPECT_NE(reply.find(R"("date":1717977600,"odometer":4711,"places":[{"time":1718006400,"typeName":"Arbeitsbeginn",)"),
              std::string::npos);
    // 250 events, cut to 200.
    EXPECT_EQ(count(reply, R"("fault":false)"), 200u);
    // window holds the hour asked for, 1718010000 being kDay + 9 * 3600, and next to it the bounds
    // of the whole day.
    EXPECT_NE(reply.find(R"("speedAvailable":true},"vehicleOnly":false,"cardSeen":false,"vehicle":null,)"
                         R"("window":{"start":1718010000,"end":1718013600,"dayStart":1717977600,"dayEnd":1718064000},)"
                         R"("zone":{"standardHours":0,"summerTime":false}})"),
              std::string::npos)
        << reply;
    // The searches above see only pieces of the reply; parsing shows that the whole is well
    // formed.
    EXPECT_TRUE(parseJson(reply).has_value());

    // The query asks for 09:00, yet the minutes from 08:00 come back: the speeds are not limited
    // to the hour in the query.
    EXPECT_EQ(index_.minuteSpeeds(q), R"({"minutes":[{"t":1718006400,"max":255,"avg":255},)"
                                      R"({"t":1718006460,"max":30,"avg":1},{"t":1718006520,"max":29,"avg":0}]})");
}

// The day shown lists its own events, faults and overspeeding, not those of the whole download:
// entries of other days stay out, one that runs over midnight into the day is in.
TEST_F(Replies, TheDayListsOnlyItsOwnEventsAndOverspeeding) {
    VuSpec spec = vehicleDay("WVIN0000000000003", "B-X 3", true);
    VuEventsSpec events;
    // Of the four events, the second runs from 23:50 to 00:10 and the third lies at 01:00, which
    // gives the expected 2. The first is 300 days old and the last starts one minute after the
    // day's end.
    events.events = {{0x05, 0, kDay - 300 * 86400, kDay - 300 * 86400 + 30},
                     {0x05, 0, kDay - 600, kDay + 600},
                     {0x05, 0, kDay + 3600, kDay + 3630},
                     {0x05, 0, kDay + 86400 + 60, kDay + 86400 + 90}};
    // The second fault has 0 as its end and still belongs to the day, by its start at 02:00.
    events.faults = {{0x31, 0, kDay - 86400, kDay - 86000}, {0x31, 0, kDay + 7200, 0}};
    events.overspeeds = {{kDay - 86400 + 60, kDay - 86400 + 120, 99, 91}, {kDay + 9 * 3600, kDay + 9 * 3600 + 60, 98, 92}};
    spec.events = events;
    const std::string file = put("v.ddd", spec);
    index_.scanPaths({file}, {}, {});
    // The second query names no day. The reply then shows the day of the matched trip, so the same
    // lists are expected.
    for (const std::string& query : {dayQuery(R"("plate":"bx3")", 9), std::string(R"({"plate":"bx3"})")}) {
        SCOPED_TRACE(query);
        const std::string reply = index_.queryReply(FinderQuery::parse(query, kUtc));
        EXPECT_EQ(count(reply, R"("fault":false)"), 2u) << reply;
        EXPECT_EQ(count(reply, R"("fault":true)"), 1u);
        // The prefix 9 fits both averages, 91 and 92. One hit in total, together with the 92 found
        // below, proves that the other day's 91 is absent.
        EXPECT_EQ(count(reply, R"("avg":9)"), 1u);
        EXPECT_NE(reply.find(R"("avg":92)"), std::string::npos);
    }
}

// An odometer field with all bits set is no reading: the reply has null, the report a dash, never
// 16777215 km; a trip without a start reading shows its end reading.
TEST_F(Replies, AnOdometerThatIsNotSetIsNoReading) {
    // All 24 bits set, 16777215 in decimal.
    constexpr std::int64_t kNotSet = 0xFFFFFF;
    struct OdometerCase {
        std::int64_t begin;
        std::int64_t end;
        const char* km;
        const char* cell;
    };
    // The start reading is shown when there is one, otherwise the end reading. The third row has 0
    // as its start and gives null and a dash, so a start of 0 does not count as a reading either.
    // The bytes E2 80 94 are the dash in UTF-8.
    const OdometerCase cases[] = {{1200, kNotSet, "1200", "<td class=\"n\">1200</td>"},
                                  {kNotSet, 1300, "1300", "<td class=\"n\">1300</td>"},
                                  {0, kNotSet, "null", "<td class=\"n\">\xE2\x80\x94</td>"},
                                  {kNotSet, kNotSet, "null", "<td class=\"n\">\xE2\x80\x94</td>"}};
    for (const OdometerCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.begin) + " " + std::to_string(c.end));
        // A new index for each row, filled directly without a scan, so that trips of earlier rows
        // cannot supply the match.
        DriverIndex index;
        Trip t;
        t.surname = "Meyer";
        t.plate = "AB 1";
        t.source = 'C';
        t.start = kDay;
        t.odometerBegin = c.begin;
        t.odometerEnd = c.end;
        index.trips = {t};
        const FinderQuery q = FinderQuery::parse(R"({"plate":"ab1"})", kUtc);
        // The comma after the value keeps 1200 from matching the beginning of a longer number.
        EXPECT_NE(index.queryReply(q).find(std::string(R"("km":)") + c.km + ","), std::string::npos);
        // The expected cell text is German, so the language has to be set before the report is
        // built.
        const ddd::report::LanguageScope german("de");
        const std::string html = index.identificationReport(q, {"ab1", ""});
        // The neighbouring cells are part of the search, which ties the value to its column: a
        // dash in another column would not satisfy it.
        EXPECT_NE(html.find(std::string("</td>") + c.cell + "<td class=\"n\"></td><td>Fahrerkarte</td>"), std::string::npos) << html;
    }
    // The same rule for readings from a download: the day's midnight value and the one of its
    // place entry are both unset.
    VuSpec spec = vehicleDay("WVIN0000000000004", "B-X 4", true);
    spec.days[0].odometerMidnight = 0xFFFFFF;
    spec.days[0].places[0].odometer = 0xFFFFFF;
    index_.scanPaths({put("v.ddd", spec)}, {}, {});
    const std::string reply = index_.queryReply(FinderQuery::parse(dayQuery(R"("plate":"bx4")", 9), kUtc));
    EXPECT_NE(reply.find(R"("date":1717977600,"odometer":null,"places":[{"time":1718006400,"typeName":"Arbeitsbeginn",)"
                         R"x("country":"Deutschland (D)","odometer":null,)x"),
              std::string::npos)
        << reply;
    EXPECT_EQ(reply.find("16777215"), std::string::npos);
    const ddd::report::LanguageScope german("de");
    const std::string html = index_.identificationReport(FinderQuery::parse(dayQuery(R"("plate":"bx4")", 9), kUtc), {});
    EXPECT_EQ(html.find("16777215"), std::string::npos);
    EXPECT_NE(html.find("<td>Deutschland (D)</td><td>\xE2\x80\x94</td>"), std::string::npos);
}

TEST_F(Replies, VehicleOnlyMatchChoosesItsPlate) {
    // Two downloads share a VIN but differ in plate, and neither has an insertion, so there are no
    // trips and count stays 0.
    put("a.ddd", vehicleDay("WVIN0000000000002", "B-X 2", false));
    put("b.ddd", vehicleDay("WVIN0000000000002", "A-X 1", false));
    index_.scanPaths({dir_.path().native() + "/a.ddd", dir_.path().native() + "/b.ddd"}, {}, {});
    const std::string byVin = index_.queryReply(FinderQuery::parse(dayQuery(R"("vin":"wvin0000000000002")", 9), kUtc));
    EXPECT_NE(byVin.find(R"({"count":0,"shown":0,"matches":[],"activity":{)"), std::string::npos);
    // The VIN alone fits both files, and the reply names A-X 1. cardSeen is true although no
    // insertion was recorded.
    EXPECT_NE(byVin.find(R"("vehicleOnly":true,"cardSeen":true,"vehicle":{"plate":"A-X 1","vin":"WVIN0000000000002"})"),
              std::string::npos);
    const std::string byPlate =
        index_.queryReply(FinderQuery::parse(dayQuery(R"("vin":"wvin0000000000002","plate":"BX2")", 9), kUtc));
    // The plate in the query decides between the two files: with BX2 the reply names the other
    // vehicle.
    EXPECT_NE(byPlate.find(R"("vehicle":{"plate":"B-X 2")"), std::string::npos);
    // On a day the vehicle unit did not record, a vehicle-only match shows nothing.
    const std::string quiet = index_.queryReply(FinderQuery::parse(
        R"({"vin":"wvin0000000000002","y":2024,"mo":6,"d":12,"hStart":9})", kUtc));
    // 12 June has no recorded day in either file. vehicleOnly is then false as well, although the
    // VIN is known.
    EXPECT_NE(quiet.find(R"("activity":null,"vuDetail":null,"vehicleOnly":false)"), std::string::npos);
}

TEST_F(Replies, CountShownAndZoneForms) {
    for (int i = 0; i < 750; ++i) {
        Trip t;
        t.plate = "AB 1";
        t.source = 'C';
        t.start = 1000 + i;
        t.surname = "x\"\x01";
        index_.trips.push_back(t);
    }
    const std::string reply = index_.queryReply(FinderQuery::parse(R"({"plate":"ab1"})", ddd::tz::Zone{1, true}));
    // count gives all 750 matches, while shown stops at the query's limit of 500. Starts run from
    // 1000 to 1749, so the last one shown is 1499 and 1500 must be missing.
    EXPECT_EQ(reply.rfind(R"({"count":750,"shown":500,"matches":[{"driver":"x\"\u0001","slot":0,"source":"C",)", 0), 0u);
    EXPECT_EQ(count(reply, R"("driver")"), 500u);
    EXPECT_NE(reply.find(R"("start":1499,)"), std::string::npos);
    EXPECT_EQ(reply.find(R"("start":1500,)"), std::string::npos);
    // A query without a day has no window. The zone has summer time here and the summerTime member
    // is left out; it is written only as false, as in the western zone below.
    const std::string tail = R"("activity":null,"vuDetail":null,"vehicleOnly":false,"cardSeen":false,)"
                             R"("vehicle":null,"window":null,"zone":{"standardHours":1}})";
    EXPECT_EQ(reply.substr(reply.size() - tail.size()), tail);
    const std::string west = index_.queryReply(FinderQuery::parse("{}", ddd::tz::Zone{-5, false}));
    // 47 is the length of the expected ending, so this compares exactly the end of the reply.
    EXPECT_EQ(west.substr(west.size() - 47), R"("zone":{"standardHours":-5,"summerTime":false}})");
}

TEST_F(Replies, StatisticsAndOptionLists) {
    // An empty index gives zeros and empty lists, with no special form of the reply.
    EXPECT_EQ(index_.statsJson(), R"({"files":0,"sessions":0,"drivers":0,"vehicles":0,"earliest":0,"latest":0})");
    EXPECT_EQ(index_.driversVehiclesJson(), R"({"drivers":[],"vehicles":[]})");
    const auto t = [](std::string first, std::string card, std::string plate, std::string vin, std::int64_t start,
                      std::int64_t end) {
        Trip trip;
        trip.firstNames = std::move(first);
        trip.surname = "Muster";
        trip.cardNumber = std::move(card);
        trip.plate = std::move(plate);
        trip.vin = std::move(vin);
        trip.start = start;
        trip.end = end;
        return trip;
    };
    // Drivers count by card: the two C1 trips are one driver, and Otto without a card is not
    // counted. Vehicles count by plate key, so AB 123 and AB-123 are one; " - " has an empty key,
    // and there and for an empty plate the VIN takes over. That makes 2 drivers and 3 vehicles.
    index_.trips = {t("Anna", "C1", "AB 123", "", 0, 50), t("Anna M.", "C1", "AB-123", "", 300, 0),
                    t("Otto", "", " - ", "VIN9", 200, 250), t("", "C2", "", "VIN8", -5, 0)};
    // With the surname gone this trip has no name at all, but its card C2 still makes it a driver,
    // listed with an empty name.
    index_.trips[3].surname.clear();
    index_.fileCount = 3;
    // Starts of 0 and below are no times, so the earliest is 200 and not -5. The latest is 300,
    // the start of a trip whose end is 0: starts count here as well as ends.
    EXPECT_EQ(index_.statsJson(), R"({"files":3,"sessions":4,"drivers":2,"vehicles":3,"earliest":200,"latest":300})");
    // Of the two names on card C1, the one from the trip that starts at 300 is listed. An empty
    // plate is replaced by the VIN, while " - " is shown as stored. It still comes last, so the
    // order follows the key, here VIN9, and not the text shown.
    EXPECT_EQ(index_.driversVehiclesJson(),
              R"({"drivers":[{"name":"Anna M. Muster","card":"C1"},{"name":"","card":"C2"}],)"
              R"("vehicles":[{"plate":"AB 123","vin":""},{"plate":"VIN8","vin":"VIN8"},{"plate":" - ","vin":"VIN9"}]})");
}

}  // namespace
