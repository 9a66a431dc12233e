/*
 * Checks the JSON text that vehicleViewJson builds from a VehicleModel, for the whole period or
 * for one month. Most tests take the model of twoDays(), some after changing fields, and compare
 * the exact text or parse it back with parseJson to look at single values. Model times are UTC
 * seconds while the expected texts are in the display zone, so the fixture sets that zone before
 * each test; on the dates used here it adds one hour.
 */
#include "ddd/vehicle/VehicleJson.h"

#include <gtest/gtest.h>

#include <string>

#include "ddd/tz/Calendar.h"
#include "tests/support/JsonRead.h"

namespace ddd::vehicle {
namespace {

using testing::JsonValue;

constexpr tz::Zone kCentralEurope{1, true};

// Seconds since 1970 in UTC: 4 March 2024 is day 19786, so utc(2024, 3, 4) gives 19786 * 86400 =
// 1709510400.
std::int64_t utc(int year, unsigned month, int day, int hour = 0, int minute = 0, int second = 0) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// Saves the display zone before replacing it and puts it back afterwards. GoogleTest calls
// TearDown also after a failed assertion, so a failing test does not leave its zone to the tests
// that follow.
class VehicleJson : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = displayZone();
        setDisplayZone(kCentralEurope);
    }
    void TearDown() override { setDisplayZone(saved_); }

  private:
    tz::Zone saved_;
};

// Two days of one vehicle: a drive without a card in the gap after the first driver, an
// overspeeding and the detailed speed of the first day.
VehicleModel twoDays() {
    VehicleModel m;
    m.ok = true;
    m.plate = "B-XY 123";
    m.vin = "WDB123";
    m.nation = 13;
    m.downloads = 2;
    m.newestDownload = utc(2024, 3, 5, 10, 15);
    m.periodBegin = utc(2024, 3, 4);
    m.periodEnd = utc(2024, 3, 5, 10, 15);
    m.daysDownloaded = 2;
    // The distance of 80 belongs to the gap from 07:30 to 10:00, not to the drive. The drive below
    // lies inside the gap and reaches the distance and the previous holder through gapIndex 0.
    m.cardlessGaps = {{.begin = utc(2024, 3, 4, 7, 30),
                       .end = utc(2024, 3, 4, 10),
                       .beforeHolder = "Test Eins",
                       .beforeAt = utc(2024, 3, 4, 7, 30),
                       .kmKnown = true,
                       .km = 80}};
    m.noCardDrives = {
        {.kind = 0, .from = utc(2024, 3, 4, 8), .to = utc(2024, 3, 4, 9), .gapIndex = 0}};
    // Neither day has both a start and an end, so the distance of each row is null. The total
    // still exists, because it runs from the first card reading to the start of the second day:
    // 5300 - 4900 = 400.
    m.odometerDays = {{.day = utc(2024, 3, 4),
                       .endKnown = true,
                       .end = 5300,
                       .drivingMinutes = 60,
                       .complete = true,
                       .firstCardOdoKnown = true,
                       .firstCardOdo = 4900},
                      {.day = utc(2024, 3, 5), .startKnown = true, .start = 5300}};
    m.cardSessions = {{.holder = "Test Eins",
                       .cardNumber = "DF000001",
                       .cardType = 1,
                       .slot = 0,
                       .insertedAt = utc(2024, 3, 4, 6),
                       .withdrawnAt = utc(2024, 3, 4, 7, 30),
                       .odoIn = 4900,
                       .odoOut = 5000}};
    // Lasts 90 seconds, which shows that the clock times stop at the minute while the duration
    // keeps its seconds: 13:00 to 13:01, but 0:01:30.
    m.log = {{.kind = 2,
              .code = 7,
              .begin = utc(2024, 3, 4, 12),
              .end = utc(2024, 3, 4, 12, 1, 30),
              .maxSpeed = 95,
              .averageSpeed = 88}};
    m.hasOverspeedControl = true;
    m.firstOverspeedSince = utc(2024, 3, 4, 12);
    m.overspeedCountSince = 1;
    // 23:30 UTC is 00:30 on 5 March in the display zone. The maximum thus falls on another date
    // than its row, and atDate has to be filled.
    m.speedDays = {
        {.day = utc(2024, 3, 4), .minutes = 60, .maxSpeed = 95, .maxAt = utc(2024, 3, 4, 23, 30)}};
    return m;
}

// The part after the counts is the same for the whole period and for March, as both days lie in
// that month. The log entry needs ordinary literals, since raw strings do not translate hex
// escapes, and they are split because an escape would take the following b as another digit.
const std::string kLists =
    R"("noCard":[{"date":"04.03.2024","from":"09:00","to":"10:00","toDate":"","dur":"01:00",)"
    R"("kind":0,"kindText":"Keine Karte","km":80,"before":"Test Eins",)"
    R"("beforeAt":"04.03.2024 08:30","codriver":""}],)"
    R"("odometer":[{"date":"04.03.2024","gap":false,"days":1,"start":null,"end":5300,"km":null,)"
    R"("driving":"01:00","complete":true,"flag":0,"remark":""},)"
    R"({"date":"05.03.2024","gap":false,"days":1,"start":5300,"end":null,"km":null,)"
    R"("driving":"00:00","complete":false,"flag":0,"remark":"Tag des Downloads"}],)"
    R"("sessions":[{"holder":"Test Eins","card":"DF000001","type":1,"typeText":"Fahrerkarte",)"
    R"("slot":1,"in":"04.03.2024 07:00","out":"04.03.2024 08:30","open":false,"odoIn":4900,)"
    R"("odoOut":5000,"km":100,"back":false}],)"
    "\"log\":[{\"kind\":2,\"kindText\":\"Geschwindigkeits\xC3\xBC"
    "berschreitung\",\"name\":\"Geschwindigkeits\xC3\xBC"
    "berschreitung\",\"purpose\":null,\"begin\":\"04.03.2024 13:00\","
    "\"end\":\"04.03.2024 13:01\",\"dur\":\"0:01:30\","
    "\"detail\":\"max 95 km/h \xC2\xB7 \xC3\x98 88 km/h\"}],"
    R"("overspeedControl":{"last":"","first":"04.03.2024 13:00","count":1},)"
    R"("speed":[{"date":"04.03.2024","minutes":60,"max":95,"at":"00:30:00","atDate":"05.03.2024"}]})";

TEST_F(VehicleJson, WholePeriodAndItsMonth) {
    const std::string head =
        R"({"ok":true,"kind":"vehicle","plate":"B-XY 123","vin":"WDB123","nation":13,)"
        R"("downloads":2,"newestDownload":"05.03.2024 11:15","periodFrom":"04.03.2024",)"
        R"("periodTo":"05.03.2024",)";
    const std::string counts =
        R"("months":["03.2024"],"daysDownloaded":2,"daysMissing":0,"absent":[],)"
        R"("counts":{"noCard":1,"noCardTime":"01:00","km":400,"sessions":1,"log":1,)"
        R"("odoRemarks":0,"speedDays":1},)";
    const VehicleModel m = twoDays();
    EXPECT_EQ(vehicleViewJson(m, ""), head + R"("month":"",)" + counts + kLists);
    EXPECT_EQ(vehicleViewJson(m, "2024/03"), head + R"("month":"03.2024",)" + counts + kLists);
    EXPECT_EQ(vehicleViewJson(m, "03.2024"), vehicleViewJson(m, ""));  // no month key
}

TEST_F(VehicleJson, AMonthWithoutData) {
    // The months, the newest download and the overspeed control stay as they are in the whole
    // view. Only the period, the counts and the lists follow the month, and they become empty
    // texts, zeros and empty lists.
    EXPECT_EQ(vehicleViewJson(twoDays(), "2024/05"),
              R"({"ok":true,"kind":"vehicle","plate":"B-XY 123","vin":"WDB123","nation":13,)"
              R"("downloads":2,"newestDownload":"05.03.2024 11:15","periodFrom":"","periodTo":"",)"
              R"("month":"05.2024","months":["03.2024"],"daysDownloaded":0,"daysMissing":0,"absent":[],)"
              R"("counts":{"noCard":0,"noCardTime":"00:00","km":0,"sessions":0,"log":0,)"
              R"("odoRemarks":0,"speedDays":0},"noCard":[],"odometer":[],"sessions":[],"log":[],)"
              R"("overspeedControl":{"last":"","first":"04.03.2024 13:00","count":1},"speed":[]})");
}

// Kinds of data no download holds are named, so the page says "not in the download" and not 0.
TEST_F(VehicleJson, KindsOfDataTheDownloadsDoNotHold) {
    VehicleModel m = twoDays();
    m.absentEventsFaults = true;
    m.absentTechnical = true;
    const std::string whole = vehicleViewJson(m, "");
    EXPECT_NE(whole.find(R"("daysMissing":0,"absent":["eventsFaults","technical"],"counts")"),
              std::string::npos)
        << whole;
    m.absentActivities = m.absentSpeed = true;
    // With four flags set the names come in a fixed order. The month view has to carry the flags
    // over from the full model, or the list would be empty here.
    EXPECT_NE(vehicleViewJson(m, "2024/03")
                  .find(R"("absent":["activities","eventsFaults","speed","technical"],)"),
              std::string::npos);
}

TEST_F(VehicleJson, FailureAndEmptyModels) {
    // A default model counts as unreadable and yields only the failure object, without the data
    // fields.
    const std::string failure = vehicleViewJson(VehicleModel{}, "");
    EXPECT_EQ(
        failure,
        R"({"ok":false,"kind":"vehicle","error":"Die Fahrzeugdatei konnte nicht gelesen werden."})");
    EXPECT_EQ(failure.size(), 86u);

    // A readable model without data still gives the full set of fields. Unset times become empty
    // texts, not a date in 1970, and overspeedControl is null because hasOverspeedControl is not
    // set.
    VehicleModel m;
    m.ok = true;
    m.plate = "P";
    m.downloads = 1;
    EXPECT_EQ(vehicleViewJson(m, ""),
              R"({"ok":true,"kind":"vehicle","plate":"P","vin":"","nation":0,"downloads":1,)"
              R"("newestDownload":"","periodFrom":"","periodTo":"","month":"","months":[],)"
              R"("daysDownloaded":0,"daysMissing":0,"absent":[],"counts":{"noCard":0,"noCardTime":"00:00",)"
              R"("km":0,"sessions":0,"log":0,"odoRemarks":0,"speedDays":0},"noCard":[],)"
              R"("odometer":[],"sessions":[],"log":[],"overspeedControl":null,"speed":[]})");
}

TEST_F(VehicleJson, GapDistanceOnlyOnTheFirstDriveOfAGap) {
    VehicleModel m = twoDays();
    const std::int64_t t = utc(2024, 3, 4, 8);
    // Drives 0 and 2 share gap 0, so its 80 may appear only once, or adding up the rows would give
    // 160. Their 600 and 100 seconds make 10 + 1 = 11 minutes; kinds 1 and 2 stay out of the count
    // and the time.
    m.noCardDrives = {{.kind = 0, .from = t, .to = t + 600, .gapIndex = 0},
                      {.kind = 1, .from = t + 700, .to = t + 800, .gapIndex = -1},
                      {.kind = 0, .from = t + 900, .to = t + 1000, .gapIndex = 0},
                      {.kind = 2, .from = t + 1100, .to = t + 86400, .gapIndex = 5}};
    const auto doc = testing::parseJson(vehicleViewJson(m, ""));
    // Ends the test when the text cannot be parsed; going on would dereference an empty result.
    ASSERT_TRUE(doc);
    const JsonValue& drives = (*doc)["noCard"];
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0]["km"].number, 80);
    EXPECT_TRUE(drives[1]["km"].isNull());
    EXPECT_EQ(drives[1]["before"].text, "");
    EXPECT_TRUE(drives[2]["km"].isNull());  // same gap as the first
    EXPECT_EQ(drives[2]["before"].text, "Test Eins");
    EXPECT_EQ(drives[2]["beforeAt"].text, "04.03.2024 08:30");
    EXPECT_TRUE(drives[3]["km"].isNull());  // names no gap
    EXPECT_EQ(drives[3]["dur"].text, "");
    EXPECT_EQ(drives[3]["kindText"].text, "Strecke ohne aufgezeichnete Lenkzeit");
    EXPECT_EQ(drives[3]["toDate"].text, "05.03.2024");
    EXPECT_EQ((*doc)["counts"]["noCard"].number, 2);
    EXPECT_EQ((*doc)["counts"]["noCardTime"].text, "00:11");
}

TEST_F(VehicleJson, OpenSessionsNegativeKmAndOpenEvents) {
    VehicleModel m = twoDays();
    // The first session has no withdrawal time, so it is open and its closing reading and distance
    // are null. The second ends below its start, 490 - 500 = -10, and its card type has no text of
    // its own, so the general word is used.
    m.cardSessions = {{.cardType = 2, .slot = 1, .insertedAt = utc(2024, 3, 4, 6), .odoIn = 10},
                      {.cardType = 9,
                       .insertedAt = utc(2024, 3, 4, 7),
                       .withdrawnAt = utc(2024, 3, 4, 8),
                       .odoIn = 500,
                       .odoOut = 490}};
    // 850 - 900 has to stay -50; in 32-bit unsigned arithmetic it would become 4294967246. The
    // remark of this row is the one that odoRemarks counts.
    m.odometerDays = {{.day = utc(2024, 3, 4),
                       .startKnown = true,
                       .start = 900,
                       .endKnown = true,
                       .end = 850,
                       .complete = true,
                       .remark = 1}};
    // From 01:00 to 02:01:01 on the next day is 25:01:01, so the hours run past 24 instead of
    // turning into days. The second entry has no end and therefore no duration either.
    m.log = {{.kind = 1,
              .code = 0x31,
              .purpose = 4,
              .begin = utc(2024, 3, 4, 1),
              .end = utc(2024, 3, 5, 2, 1, 1)},
             {.kind = 0, .code = 1, .begin = utc(2024, 3, 4, 3)}};
    const auto doc = testing::parseJson(vehicleViewJson(m, ""));
    ASSERT_TRUE(doc);
    const JsonValue& open = (*doc)["sessions"][0];
    EXPECT_EQ(open["out"].text, "");
    EXPECT_TRUE(open["open"].boolean);
    EXPECT_TRUE(open["odoOut"].isNull());
    EXPECT_TRUE(open["km"].isNull());
    EXPECT_FALSE(open["back"].boolean);
    EXPECT_EQ(open["slot"].number, 2);
    EXPECT_EQ(open["typeText"].text, "Werkstattkarte");
    const JsonValue& back = (*doc)["sessions"][1];
    EXPECT_EQ(back["km"].number, -10);
    EXPECT_TRUE(back["back"].boolean);
    EXPECT_EQ(back["typeText"].text, "Karte");
    EXPECT_EQ((*doc)["odometer"][0]["km"].number, -50);
    EXPECT_EQ((*doc)["odometer"][0]["remark"].text,
              "R\xC3\xBC"
              "ckgang");
    EXPECT_EQ((*doc)["counts"]["odoRemarks"].number, 1);
    const JsonValue& fault = (*doc)["log"][0];
    EXPECT_EQ(fault["dur"].text, "25:01:01");
    EXPECT_EQ(fault["purpose"].number, 4);
    EXPECT_EQ(fault["detail"].text, "");
    const JsonValue& event = (*doc)["log"][1];
    EXPECT_EQ(event["end"].text, "");
    EXPECT_EQ(event["dur"].text, "");
}

TEST_F(VehicleJson, TextsFromADownloadAreValidUtf8) {
    VehicleModel m = twoDays();
    // The length of 4 covers M, the control byte and the two bytes of one letter. The control byte
    // must come out escaped, while the valid two-byte sequence passes through unchanged.
    m.plate = std::string(
        "M\x01"
        "\xC3\xBC",
        4);
    // The byte 0xFF cannot occur in UTF-8 and is replaced by U+FFFD. The literal is split because
    // the 1 would otherwise be read as part of the escape.
    m.vin =
        "WDB\xFF"
        "1";  // raw bytes of the download
    // A continuation byte without a lead byte, here at the very end of the text, is replaced in
    // the same way.
    m.cardSessions[0].cardNumber = "D\x80";
    m.cardSessions[0].holder = "J\xC3\xBCrgen";
    const std::string json = vehicleViewJson(m, "");
    EXPECT_NE(json.find(R"("plate":"M\u0001)"
                        "\xC3\xBC\""),
              std::string::npos);
    EXPECT_NE(json.find(R"("vin":"WDB\uFFFD1")"), std::string::npos);
    EXPECT_NE(json.find(R"("card":"D\uFFFD")"), std::string::npos);
    EXPECT_NE(json.find("\"holder\":\"J\xC3\xBCrgen\""), std::string::npos);
    EXPECT_TRUE(testing::parseJson(json));
}

TEST_F(VehicleJson, SpeedMaximumOnTheSameDisplayDate) {
    VehicleModel m = twoDays();
    // 14:05:09 UTC is 15:05:09 on the same display date as the row, so atDate stays empty.
    m.speedDays[0].maxAt = utc(2024, 3, 4, 14, 5, 9);
    const auto doc = testing::parseJson(vehicleViewJson(m, ""));
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["speed"][0]["at"].text, "15:05:09");
    EXPECT_EQ((*doc)["speed"][0]["atDate"].text, "");
}

}  // namespace
}  // namespace ddd::vehicle
