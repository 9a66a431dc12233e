// The printable driver identification: its frame, the trip table, notes, the vehicle-unit
// sections, escaping and the language of its texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "ddd/finder/DriverIndex.h"
#include "ddd/finder/ReportText.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"
#include "tests/support/FinderFiles.h"
#include "tests/support/HtmlCheck.h"
#include "tests/support/TempDir.h"

namespace {

using namespace ddd::finder;
using namespace ddd::testing;

// Midnight, so a record's offset from it reads directly as its time of day: kReportDay + 9 * 3600
// is 09:00.
constexpr std::uint32_t kReportDay = 1717977600;  // 2024-06-10 00:00 UTC
constexpr ddd::tz::Zone kReportUtc{0, false};

// Both names and the plate hold characters that HTML must escape, so any row built from this trip
// also tests escaping. The odometers 0 and 77 give the 77 km a row shows.
Trip trip(char source, std::int32_t slot, std::int64_t start, std::int64_t end) {
    Trip t;
    t.firstNames = "Eva & <Co>";
    t.surname = "\"Muster\"";
    t.cardNumber = "DF1";
    t.plate = "B <X> 1";
    t.source = source;
    t.slot = slot;
    t.start = start;
    t.end = end;
    t.odometerBegin = 0;
    t.odometerEnd = 77;
    return t;
}

// Query times are read in UTC, so the results don't depend on the time zone of the machine.
FinderQuery query(const std::string& text) { return FinderQuery::parse(text, kReportUtc); }

TEST(FinderReport, TripTableNotesAndEscaping) {
    DriverIndex index;
    // The first trip has end 0 and must print as open. The second differs in source and slot,
    // which brings in the co-driver and vehicle-unit texts.
    index.trips = {trip('C', 0, kReportDay, 0), trip('V', 1, kReportDay + 60, kReportDay + 120)};
    // With the two trips above this makes 602, which is past the 500 rows a report shows. The last
    // start is kReportDay + 1599, still before the common end.
    for (int i = 0; i < 600; ++i)
        index.trips.push_back(trip('C', 0, kReportDay + 1000 + i, kReportDay + 2000));
    // Stays in force to the end of the test, so the empty report further down is German too.
    const ddd::report::LanguageScope german("de");
    const std::string html = index.identificationReport(query("{}"), {"b <x>", ""});
    EXPECT_EQ(ddd::testing::htmlProblem(html), "");
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(html.rfind("<!doctype html><html lang=\"de\">", 0), 0u);
    EXPECT_NE(html.find("Kennzeichen <b>b &lt;x&gt;</b>  \xC2\xB7 602 Treffer (zeige 500)</div>"), std::string::npos);
    // Every printed sheet names the query.
    EXPECT_NE(html.find("<meta name=\"quorvelin-pdf-header\" content=\"Fahrerermittlung \xC2\xB7 b &lt;x&gt;\">"),
              std::string::npos);
    // The first trip's row: end 0 prints as "offen", and the distance is 77 - 0.
    EXPECT_NE(html.find("<td class=\"p\">Eva &amp; &lt;Co&gt; &quot;Muster&quot;</td><td>Fahrer (Karte)</td>"
                        "<td class=\"n\">B &lt;X&gt; 1</td><td>10.06.2024 00:00</td><td>offen</td><td class=\"n\">77</td>"
                        "<td class=\"n\">DF1</td>"
                        "<td>Fahrerkarte</td>"),
              std::string::npos);
    EXPECT_NE(html.find("<td>Beifahrer</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Fahrzeugeinheit</td>"), std::string::npos);
    EXPECT_EQ(std::count(html.begin(), html.end(), '\n'), 0);
    // Left without the closing bracket so that rows carrying attributes are counted as well.
    const std::string rows = "<tr";
    std::size_t count = 0;
    for (std::size_t at = html.find(rows); at != std::string::npos; at = html.find(rows, at + 1)) ++count;
    EXPECT_EQ(count, 501u);  // the head row and 500 trips
    EXPECT_NE(html.find("<div class=\"foot\">Hinweis: Es werden nur die ersten 500 von 602 Treffern angezeigt.</div>"),
              std::string::npos);
    const std::string none = DriverIndex().identificationReport(query("{}"), {});
    EXPECT_NE(none.find("<div class=\"q\">Suche:  \xC2\xB7 0 Treffer</div><div class=\"none\">"), std::string::npos);
    EXPECT_EQ(ddd::testing::htmlProblem(none), "");
}

// A vehicle search on a day without a driver card must still give the unit's own records, in
// whichever language is set.
TEST(FinderReport, VehicleOnlyNoteWithSectionsAndTheLanguageCode) {
    TempDir dir;
    VuSpec spec;
    spec.vin = "WVIN0000000000002";
    spec.plate = "A-X 1";
    spec.currentTime = kReportDay + 2 * 86400;
    VuDaySpec day;
    day.date = kReportDay;
    // 480 minutes are 08:00, the same moment as the place record below.
    day.activityWords = {changeWord(0, 0, false, false, true), changeWord(480, 3, false, false, true)};
    day.places = {{kReportDay + 8 * 3600, 7, 0x0D, 0, 0, 4720}};
    day.conditions = {{kReportDay + 9 * 3600, 0}};
    spec.days = {day};
    VuEventsSpec events;
    events.events = {{0x05, 0, kReportDay + 100, 0}};
    events.overspeeds = {{kReportDay + 200, kReportDay + 300, 99, 91}};
    spec.events = events;
    const std::string file = dir.write("v.ddd", text(writeVuGen1(spec))).native();
    DriverIndex index;
    index.scanPaths({file}, {}, {});
    // The search starts at 09:00, yet the 08:00 place and the event and overspeeding just after
    // midnight are expected below: the sections aren't cut to the searched hours.
    const FinderQuery q = query(R"({"vin":"WVIN0000000000002","y":2024,"mo":6,"d":10,"hStart":9})");
    // "de-CH" keeps its full code but takes the German texts. The last name would break out of the
    // lang attribute if written as it is; the page must carry "de" instead, while its note is
    // expected in English.
    for (const char* language : {"fr", "en", "de-CH", "x\"><y"}) {
        SCOPED_TRACE(language);
        const ddd::report::LanguageScope scope(language);
        const std::string html = index.identificationReport(q, {});
        EXPECT_EQ(ddd::testing::htmlProblem(html), "");
        const std::string code = std::string(language) == "x\"><y" ? "de" : language;
        EXPECT_EQ(html.rfind("<!doctype html><html lang=\"" + code + "\">", 0), 0u);
        // The French text is only the beginning of its note, which is enough for the search below.
        const std::string note =
            std::string(language) == "de-CH" ? "Im gesuchten Zeitraum war keine Fahrerkarte gesteckt."
            : std::string(language) == "fr"  ? "Aucune carte de conducteur n'était insérée"
                                             : "No driver card was inserted during the searched time.";
        EXPECT_NE(html.find("<div class=\"note\">" + note), std::string::npos);
        // The labels are looked up under the same language scope as the report, so these checks
        // cover where a text stands, not how it is translated.
        EXPECT_NE(html.find("<div class=\"q\">" + htmlText("Fahrzeug") + ": <b>A-X 1</b> \xC2\xB7 " + htmlText("FIN") +
                            " <b>WVIN0000000000002</b></div>"),
                  std::string::npos);
        EXPECT_NE(html.find("<td>" + htmlText("Arbeitsbeginn") + "</td>"), std::string::npos);
        EXPECT_NE(html.find("<td>" + htmlText("Sonderbedingung") + "</td>"), std::string::npos);
        EXPECT_NE(html.find("<td>99</td><td>91</td>"), std::string::npos);
        // The event was written with end 0, and the cell before its name holds a dash instead of a
        // time.
        EXPECT_NE(html.find("</td><td>\xE2\x80\x94</td><td>" + htmlText("Ereignis") + "</td>"), std::string::npos);
        // The scan was given a full path; the report names only the file.
        EXPECT_NE(html.find("<div class=\"src\">" + htmlText("Quelle") + ": v.ddd</div>"), std::string::npos);
    }
}

// Collects the texts looked up while reports and sections are built, then requires each to be a
// key of the English table. A text on a path not run here goes unnoticed, so new branches need
// data or a direct lookup below.
TEST(FinderReport, EveryTextHasItsEnglishForm) {
    std::vector<std::string> looked;
    {
        const ddd::report::LanguageScope scope("en");
        // The collector keeps a pointer to this local vector, so it must be reset before the
        // vector goes away.
        ddd::report::setTextCollector(&looked);
        DriverIndex index;
        index.trips = {trip('C', 0, kReportDay, 0), trip('V', 1, kReportDay + 60, kReportDay + 120),
                       trip('V', 0, kReportDay, kReportDay + 5)};
        // The returned page is dropped; the call is made for its lookups.
        index.identificationReport(query(R"({"y":2024,"mo":6,"d":10})"), {"p", "n"});
        DriverIndex().identificationReport(query("{}"), {});
        VehicleUnitDetail d;
        // The flags and end times are varied, set and unset, to reach the alternative texts of a
        // section.
        d.rows = {{kReportDay, kReportDay + 60, 2, 0, false, true}};
        d.places = {{kReportDay, 1, 0, 0, true}, {kReportDay, 0, 0, 0, false}};
        d.events = {{1, kReportDay, kReportDay + 5, true}, {1, kReportDay, 0, false}};
        d.overspeeds = {{kReportDay, kReportDay + 5, 1, 1}};
        for (std::uint8_t kind = 0; kind < 5; ++kind) {
            d.conditions.push_back({kReportDay, kind});
            d.loads.push_back({kReportDay, kind, 0});
        }
        d.borders = {{kReportDay, 0x0D, 0x0D, 3}};
        std::string html;
        appendVehicleUnitSection(html, d, kReportUtc);
        for (std::int32_t activity = 0; activity < 4; ++activity) htmlText(activityKindName(activity));
        // Looked up by hand: three trips are too few for the notes on the 500-row limit. These
        // literals must match the report's wording exactly to stand for it.
        htmlTextOrEnglish("Der Fahrer lässt sich noch nicht bestimmen. Im gesuchten Zeitraum war eine Fahrerkarte "
                          "gesteckt, die Fahrt dazu ist in den eingelesenen Dateien aber noch nicht abgeschlossen. "
                          "Meist nennt der nächste Download des Fahrzeugs den Fahrer.");
        htmlText("(zeige {0})");
        htmlTextOrEnglish("Hinweis: Es werden nur die ersten {0} von {1} Treffern angezeigt.");
        // The names of the shared tachograph terms are not this document's texts.
        std::vector<std::string> shared;
        // From here lookups go to the second list. The codes repeat those used in the detail
        // above; a new country or event code there must be added here too.
        ddd::report::setTextCollector(&shared);
        ddd::report::countryName(0x0D);
        ddd::report::countryName(0);
        ddd::report::eventTypeName(1);
        // Ends collecting while both vectors still exist; the second dies with this block.
        ddd::report::setTextCollector(nullptr);
        std::erase_if(looked, [&](const std::string& text) {
            return std::find(shared.begin(), shared.end(), text) != shared.end();
        });
    }
    const auto& english = ddd::report::translationTables().at("en");
    for (const std::string& text : looked) {
        // Doesn't stop at the first failure, so one run names each missing text.
        EXPECT_TRUE(english.count(text) != 0) << text;
    }
}

TEST(FinderReport, TextHelpers) {
    // A placeholder may repeat, and one without a value stays as written: {2} has no third count.
    EXPECT_EQ(fillCounts("{0} von {1} ({0}) {2}", {3, 7}), "3 von 7 (3) {2}");
    EXPECT_EQ(fillCounts("{1}", {10, 11}), "11");
    EXPECT_EQ(fileNameOf("/a/b.ddd"), "b.ddd");
    // A path ending in a slash has an empty file name, not the folder's name.
    EXPECT_EQ(fileNameOf("/a/"), "");
    EXPECT_EQ(fileNameOf("b.ddd"), "b.ddd");
    std::string line;
    Trip vinOnly;
    // Without a plate the VIN takes its place in bold, with no separate VIN label.
    vinOnly.vin = "V<1";
    appendVehicleLine(line, vinOnly);
    EXPECT_EQ(line, "<div class=\"q\">Fahrzeug: <b>V&lt;1</b></div>");
    std::string empty;
    // A detail without records adds nothing, not even a heading.
    appendVehicleUnitSection(empty, VehicleUnitDetail{}, kReportUtc);
    EXPECT_EQ(empty, "");
}

}  // namespace
