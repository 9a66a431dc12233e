#include "ddd/report/render/VuReport.h"

#include <gtest/gtest.h>

#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Calendar.h"
#include "ddd/tz/Clock.h"
#include "ddd/report/export/VehicleWorkbook.h"
#include "ddd/vehicle/VehicleBuild.h"
#include "ddd/vehicle/VehicleJson.h"
#include "tests/support/HtmlCheck.h"
#include "tests/support/ZipRead.h"
#include "tests/vehicle/VehicleFixtures.h"

namespace ddd::report {
namespace {

std::int64_t vuReportAt(std::int32_t year, std::uint32_t month, std::int64_t day, int hour = 0,
                        int minute = 0) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60;
}

std::size_t vuReportCountOf(const std::string& text, std::string_view part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

bool vuReportHas(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A vehicle with three drives inside one card-less gap with a known distance, one in another
// gap, odometer days with a jump and a run of missing days, two card sessions (one still
// inserted, one with a falling odometer), an overspeeding and one speed day.
vehicle::VehicleModel vehicleModel() {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "WDB<9634031L>&";
    m.plate = "B-XY 42";
    m.downloads = 3;
    m.periodBegin = vuReportAt(2026, 3, 1);
    m.periodEnd = vuReportAt(2026, 4, 1);
    m.daysMissing = 2;
    m.cardlessGaps.push_back({vuReportAt(2026, 3, 2, 8), vuReportAt(2026, 3, 2, 12), "Anna Berg",
                              vuReportAt(2026, 3, 2, 8), true, 37});
    m.cardlessGaps.push_back(
        {vuReportAt(2026, 3, 3, 23), vuReportAt(2026, 3, 4, 1), "", 0, true, 12});
    m.noCardDrives.push_back(
        {0, vuReportAt(2026, 3, 2, 8, 10), vuReportAt(2026, 3, 2, 8, 40), 0, "Co & Driver"});
    m.noCardDrives.push_back({0, vuReportAt(2026, 3, 2, 9), vuReportAt(2026, 3, 2, 9, 20), 0, ""});
    m.noCardDrives.push_back({1, vuReportAt(2026, 3, 2, 10), vuReportAt(2026, 3, 2, 10, 5), 0, ""});
    m.noCardDrives.push_back(
        {0, vuReportAt(2026, 3, 3, 23, 30), vuReportAt(2026, 3, 4, 0, 15), 1, ""});
    vehicle::OdometerDay day;
    day.day = vuReportAt(2026, 3, 2);
    day.startKnown = day.endKnown = true;
    day.start = 1000;
    day.end = 1200;
    day.drivingMinutes = 150;
    day.complete = true;
    day.remark = 2;
    m.odometerDays.push_back(day);
    vehicle::OdometerDay gap;
    gap.day = vuReportAt(2026, 3, 5);
    gap.gap = true;
    gap.days = 2;
    m.odometerDays.push_back(gap);
    m.cardSessions.push_back({"Anna Berg", "DF0001", 1, 0, vuReportAt(2026, 3, 2, 6),
                              vuReportAt(2026, 3, 2, 8), 1000, 990});
    m.cardSessions.push_back({"Werk Statt", "WS01", 2, 1, vuReportAt(2026, 3, 6, 6), 0, 1500, 0});
    m.log.push_back({2, 7, 0, vuReportAt(2026, 3, 2, 9), vuReportAt(2026, 3, 2, 9, 2), 95, 88});
    m.log.push_back({0, 0x08, 0, vuReportAt(2026, 3, 3, 9), 0, 0, 0});
    m.speedDays.push_back({vuReportAt(2026, 3, 2), 480, 95, vuReportAt(2026, 3, 2, 9, 1)});
    m.hasOverspeedControl = true;
    m.lastControlTime = 0;
    m.overspeedCountSince = 4;
    return m;
}

class VuReport : public ::testing::Test {
  protected:
    void SetUp() override { tz::applyClock(tz::resolveClock("utc", "", std::nullopt)); }
    void TearDown() override { tz::applyClock(tz::ClockSetting{}); }
};

TEST_F(VuReport, GermanReportHoldsEverySection) {
    VehicleReportOptions options;
    options.generatedAt = vuReportAt(2026, 4, 5, 10);
    const std::string html = renderVehicleHtml(vehicleModel(), options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_FALSE(vuReportHas(html, "content=\"one-page\""));
    // Every printed sheet names the vehicle and the period.
    EXPECT_TRUE(vuReportHas(html, "<meta name=\"quorvelin-pdf-header\" content=\"B-XY 42 · "));
    EXPECT_TRUE(vuReportHas(html, "<meta name=\"quorvelin-pdf-pages\" content=\"Seite {n} von {m}\">"));
    EXPECT_TRUE(vuReportHas(html, "<title>Fahrzeug-Auswertung B-XY 42</title>"));
    EXPECT_TRUE(vuReportHas(
        html, "<span class=\"rp-status\"><span class=\"d\"></span>Fahren ohne Karte: 3</span>"));
    EXPECT_TRUE(vuReportHas(html, "Erstellt am 05.04.2026"));
    EXPECT_EQ(vuReportCountOf(html, "rp-gen rp-clock"), 2u);
    EXPECT_TRUE(vuReportHas(html, "<div class=\"v num\">WDB&lt;9634031L&gt;&amp;</div>"));
    EXPECT_TRUE(vuReportHas(html, "01.03.2026 bis 31.03.2026"));
    EXPECT_EQ(vuReportCountOf(html, "<div class=\"rp-s\">"), 5u);
    EXPECT_TRUE(vuReportHas(
        html, "<div class=\"n num cr\">3</div><div class=\"k\">Fahrten ohne Karte</div>"));
    EXPECT_TRUE(vuReportHas(
        html, "<div class=\"n num\">01:35</div><div class=\"k\">Lenkzeit ohne Karte</div>"));
    EXPECT_TRUE(vuReportHas(html, "Tage ohne Download im Zeitraum: 2"));
    // The gap's distance once per gap; the next gap's again; a stretch past midnight.
    EXPECT_EQ(vuReportCountOf(html, "<td>37 km</td>"), 1u);
    EXPECT_EQ(vuReportCountOf(html, "<td>12 km</td>"), 1u);
    EXPECT_TRUE(vuReportHas(html, "<td>04.03.2026 00:15</td><td class=\"cr\">00:45</td>"));
    EXPECT_TRUE(vuReportHas(html, "<td class=\"l wrap\">Anna Berg, 02.03.2026 08:00</td>"));
    EXPECT_TRUE(vuReportHas(html, "<td class=\"l wrap\">Co &amp; Driver</td>"));
    // Odometer: jump in red, a missing-days row in amber without driving time.
    EXPECT_TRUE(vuReportHas(html, "<td>200 km</td><td>02:30</td><td class=\"l cr\">Sprung</td>"));
    EXPECT_TRUE(
        vuReportHas(html, "<td>-</td><td class=\"l wr\">Nicht heruntergeladene Tage: 2</td>"));
    // Sessions: falling odometer in red; a workshop card still inserted.
    EXPECT_TRUE(vuReportHas(html, "<td class=\"cr\">-10 km</td>"));
    EXPECT_TRUE(vuReportHas(html, "Werk Statt (Werkstattkarte)"));
    EXPECT_TRUE(
        vuReportHas(html, "<td class=\"l\">noch gesteckt</td><td>1500</td><td>-</td><td>-</td>"));
    // Events: the control hint, an overspeeding with its detail, an event without end.
    EXPECT_TRUE(vuReportHas(
        html,
        "Letzte Kontrolle der Geschwindigkeitsüberschreitungen: -. Überschreitungen seitdem: 4."));
    // The type column does not repeat the kind of an overspeeding; it holds the detail alone.
    EXPECT_TRUE(vuReportHas(html,
                            "<td class=\"l\">Geschwindigkeitsüberschreitung</td>"
                            "<td class=\"l wrap\">max 95 km/h"));
    EXPECT_EQ(vuReportCountOf(html, "Geschwindigkeitsüberschreitung</td>"), 1u);
    EXPECT_TRUE(vuReportHas(html, "<td>0:02:00</td>"));
    EXPECT_TRUE(vuReportHas(html, "<td class=\"l\">-</td><td>-</td>"));
    EXPECT_TRUE(vuReportHas(html, "<td>480</td><td>95 km/h</td><td>09:01</td>"));
    EXPECT_TRUE(vuReportHas(
        html, "<span>WDB&lt;9634031L&gt;&amp;</span></div></div></div>\n</body>\n</html>\n"));
}

TEST_F(VuReport, EnglishEmptyStatesAndFailure) {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "VIN1";
    VehicleReportOptions options;
    options.language = "en";
    std::string html = renderVehicleHtml(m, options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_EQ(threadLanguage(), "de");
    EXPECT_TRUE(vuReportHas(html, "<html lang=\"de\">"));
    EXPECT_TRUE(vuReportHas(html, "<title>Vehicle analysis VIN1</title>"));
    EXPECT_TRUE(vuReportHas(
        html,
        "<span class=\"rp-status ok\"><span class=\"d\"></span>No driving without card</span>"));
    EXPECT_TRUE(vuReportHas(html, "No driving without card in the selected period"));
    EXPECT_EQ(vuReportCountOf(html, "No entries in the selected period"), 3u);
    EXPECT_TRUE(vuReportHas(html, "<div class=\"v\">-</div>"));
    EXPECT_FALSE(vuReportHas(html, "<table"));
    EXPECT_FALSE(vuReportHas(html, "Speed"));

    m.ok = false;
    html = renderVehicleHtml(m, VehicleReportOptions{});
    EXPECT_EQ(testing::htmlProblem(html), "");
    EXPECT_TRUE(vuReportHas(html, "Auswertung fehlgeschlagen"));
    EXPECT_TRUE(vuReportHas(
        html, "<div class=\"rp-err\">Die Fahrzeugdatei konnte nicht gelesen werden.</div>"));
    EXPECT_TRUE(vuReportHas(html, "</span><span></span></div>"));
    EXPECT_FALSE(vuReportHas(html, "<div class=\"rp-who\">"));
    EXPECT_FALSE(vuReportHas(html, "<div class=\"rp-summ\">"));
}

// A unit download without some kinds of data says so: its sections are not shown as empty.
TEST_F(VuReport, KindsOfDataTheDownloadDoesNotHold) {
    vehicle::VehicleModel m;
    m.ok = true;
    m.vin = "VIN1";
    m.absentActivities = m.absentEventsFaults = m.absentSpeed = m.absentTechnical = true;
    VehicleReportOptions options;
    options.language = "en";
    const std::string html = renderVehicleHtml(m, options);
    EXPECT_EQ(testing::htmlProblem(html), "");
    for (const char* text :
         {"No detailed speed data in this download", "No technical data in this download"}) {
        EXPECT_EQ(vuReportCountOf(html, text), 1u) << text;
    }
    // Said once above the sections and again where the list of events and faults would be.
    EXPECT_EQ(vuReportCountOf(html, "No events and faults in this download"), 2u);
    // Above the sections, as the status, and in place of the no-card, odometer and session
    // lists, which come from the activity data.
    EXPECT_EQ(vuReportCountOf(html, "No activity data in this download"), 5u);
    EXPECT_EQ(vuReportCountOf(html, "No entries in the selected period"), 0u);
}

// Unit downloads cut to their overview, to overview and speed, or with the speed block apart
// from the overview: nothing says "no driving without card" or shows 0 for data they lack,
// in the report, the workbook or the view's JSON. Written as a download tool writes them and
// read by the real parser.
TEST_F(VuReport, PartialUnitDownloadsShowNoCleanResult) {
    using namespace vehicle::fixtures;
    const std::uint32_t t = utc(2024, 3, 4);
    const std::vector<testing::VuSpeedSpec> minute{testing::vuSpeedMinute(t + 3600, 80)};
    testing::VuSpec speedAlone{.overview = false, .currentTime = t, .speed = {minute}};
    const struct {
        const char* name;
        std::vector<VehicleUnitFile> files;
        bool speed;
    } cases[] = {
        {"overview", files(download({.vin = "VIN1", .currentTime = t})), false},
        {"overview and speed",
         files(download({.vin = "VIN1", .currentTime = t, .speed = {minute}})), true},
        {"speed block alone",
         files(download({.vin = "VIN1", .currentTime = t}), fileOf(testing::writeVuGen1(speedAlone))),
         true},
    };
    for (const auto& c : cases) {
        const vehicle::VehicleModel m = vehicle::buildVehicleModel(c.files);
        ASSERT_TRUE(m.ok) << c.name;
        EXPECT_TRUE(m.absentActivities && m.absentEventsFaults) << c.name;
        EXPECT_EQ(m.absentSpeed, !c.speed) << c.name;
        VehicleReportOptions options;
        options.language = "de";
        const std::string html = renderVehicleHtml(m, options);
        EXPECT_EQ(testing::htmlProblem(html), "") << c.name;
        EXPECT_FALSE(vuReportHas(html, "Kein Fahren ohne Karte")) << c.name;
        EXPECT_FALSE(vuReportHas(html, "rp-status ok")) << c.name;
        EXPECT_FALSE(vuReportHas(html, "<div class=\"n num\">0")) << c.name;
        // Four tiles of the activity data and the tile of events and faults.
        EXPECT_EQ(vuReportCountOf(html, ">nicht im Download<"), 5u) << c.name;

        const std::string book = buildVehicleWorkbook(m, options);
        const std::string strings = testing::zipPart(book, "xl/sharedStrings.xml");
        EXPECT_EQ(strings.find("Kein Fahren ohne Karte"), std::string::npos) << c.name;
        EXPECT_NE(strings.find(">nicht im Download<"), std::string::npos) << c.name;
        EXPECT_NE(strings.find(">Keine Tätigkeitsdaten in diesem Download<"), std::string::npos)
            << c.name;
        EXPECT_EQ(strings.find("Keine Einträge im gewählten Zeitraum"), std::string::npos)
            << c.name;

        const std::string json = vehicle::vehicleViewJson(m, "");
        const std::string counts = std::string(R"("counts":{"noCard":null,"noCardTime":"",)") +
                                   R"("km":null,"sessions":null,"log":null,"odoRemarks":null,)" +
                                   (c.speed ? R"("speedDays":1})" : R"("speedDays":null})");
        EXPECT_NE(json.find(counts), std::string::npos) << c.name << "\n" << json;
    }
}

// The status never claims "no driving without card" when the unit's own records say otherwise:
// its "driving without an appropriate card" events, or distance counted while no card was in the
// driver slot. Synthetic downloads go through the real parser and model.
TEST_F(VuReport, StatusFollowsTheUnitsOwnNoCardRecords) {
    using namespace vehicle::fixtures;
    const std::uint32_t t = utc(2024, 3, 4);
    const VuCardIwSpec allDay = card("Muster", "D1", t, kStillInserted, 1000, 0);
    const VuEventSpec noCardEvent{.type = 0x04, .begin = t + 8 * 3600, .end = t + 8 * 3600 + 1260};
    const VuEventSpec laterEvent{.type = 0x04, .begin = t + 30 * 3600, .end = t + 31 * 3600};
    const auto twoDays = [&](std::vector<VuCardIwSpec> cards, std::vector<VuEventSpec> events) {
        return vehicle::buildVehicleModel(
            files(download({.currentTime = t + 2 * 86400 + 3600,
                            .days = {{.date = t, .odometerMidnight = 1000, .cardIw = cards},
                                     {.date = t + 86400, .odometerMidnight = 1250}},
                            .events = VuEventsSpec{.events = std::move(events)}})));
    };
    const struct {
        const char* name;
        vehicle::VehicleModel model;
        const char* status;
        const char* row;  // a row of the no-card section; empty: the section's empty box
    } cases[] = {
        {"card all the time, no event", twoDays({allDay}, {}),
         "<span class=\"rp-status ok\"><span class=\"d\"></span>Kein Fahren ohne Karte</span>", ""},
        {"the unit's own event", twoDays({allDay}, {noCardEvent}),
         "<span class=\"rp-status\"><span class=\"d\"></span>"
         "Ereignis „Fahren ohne geeignete Karte“: 1</span>",
         "<tr><td class=\"l pri\">04.03.2024</td><td>08:00</td><td>08:21</td>"
         "<td class=\"cr\">00:21</td><td class=\"l\">Fahren ohne geeignete Karte</td>"},
        {"distance without any card session", twoDays({}, {}),
         "<span class=\"rp-status wr\"><span class=\"d\"></span>"
         "Strecke ohne Kartensitzung: 250 km</span>",
         "<td class=\"l wrap\">Strecke ohne aufgezeichnete Lenkzeit</td><td>250 km</td>"},
        {"both: the event decides", twoDays({}, {noCardEvent, laterEvent}),
         "Ereignis „Fahren ohne geeignete Karte“: 2</span>", "<td>250 km</td>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = renderVehicleHtml(c.model, VehicleReportOptions{});
        EXPECT_EQ(testing::htmlProblem(html), "");
        EXPECT_TRUE(vuReportHas(html, c.status))
            << html.substr(html.find("<span class=\"rp-status"), 200);
        const std::size_t section = html.find("Fahren ohne Karte</div>");
        const std::size_t next = html.find("Kilometerstand");
        ASSERT_NE(section, std::string::npos);
        const std::string part = html.substr(section, next - section);
        if (*c.row == '\0') {
            EXPECT_TRUE(vuReportHas(part, "Kein Fahren ohne Karte im gewählten Zeitraum"));
        } else {
            EXPECT_TRUE(vuReportHas(part, c.row)) << part;
            EXPECT_FALSE(vuReportHas(part, "rp-none"));
        }
    }
}

// A month inside a card-less stretch that began the month before is not clean either: the
// stretch's distance shows in every month it reaches.
TEST_F(VuReport, MonthInsideACardlessStretchIsNotClean) {
    using namespace vehicle::fixtures;
    const std::uint32_t march31 = utc(2024, 3, 31);
    const vehicle::VehicleModel model = vehicle::buildVehicleModel(
        files(download({.currentTime = march31 + 2 * 86400 + 3600,
                        .days = {{.date = march31, .odometerMidnight = 1000},
                                 {.date = march31 + 86400, .odometerMidnight = 1250}}})));
    for (const char* month : {"2024/03", "2024/04"}) {
        VehicleReportOptions options;
        options.periodKey = month;
        EXPECT_TRUE(vuReportHas(renderVehicleHtml(model, options),
                                "<span class=\"rp-status wr\"><span class=\"d\"></span>"
                                "Strecke ohne Kartensitzung: 250 km</span>"))
            << month;
    }
}

// The new status texts exist in every report language (Swiss German differs only where it
// writes its own quotation marks).
TEST(VuReportTexts, StatusTextsInEveryReportLanguage) {
    for (const std::string& code : reportLanguages()) {
        const LanguageScope scope(code);
        for (const std::string_view german :
             {"Ereignis „Fahren ohne geeignete Karte“: {0}", "Strecke ohne Kartensitzung: {0}"}) {
            const bool sameInSwissGerman = code == "de-CH" && !german.starts_with("Ereignis");
            EXPECT_EQ(translate(german) == german, sameInSwissGerman) << code << ": " << german;
        }
    }
}

TEST(VuReportPieces, CellsAndRanges) {
    std::string out;
    appendTableCell(out, "", "l");
    appendPlainCell(out, "a\"b");
    EXPECT_EQ(out, "<td class=\"l\">-</td><td>a&quot;b</td>");
    EXPECT_EQ(formatKm(-56), "-56 km");
    vehicle::VehicleModel m;
    EXPECT_EQ(formatDayRange(m), "-");
}

}  // namespace
}  // namespace ddd::report
