// The texts the exports themselves bring (sheet and column titles, labels, empty-table texts,
// CSV names and headers) in every language table (Swiss German where its spelling differs: every
// text with "ß"), and in every language distinct tab names and distinct CSV file names.
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "ddd/report/export/CsvSet.h"
#include "ddd/report/export/DriverWorkbook.h"
#include "ddd/report/text/Languages.h"
#include "tests/report/export/DriverFixture.h"
#include "tests/support/ZipRead.h"

namespace {

// The German texts are themselves the lookup keys of the translation tables, so each entry has to
// match the exporting code character for character. That includes leading and trailing blanks, as
// in " Schicht)" or "mind. ", placeholders such as {0}, and upper or lower case: "Ereignisse" and
// "ereignisse" are two keys. A text added to an export is covered by the test below only once it
// is listed here.
constexpr std::string_view kExportTexts[] = {
    "Anfang",
    "Ansichten",
    "Arbeit",
    "Arbeitsschichten",
    "Art",
    "Artikel",
    "Auffälligkeit",
    "Aufgezeichnete Minuten",
    "Ausstellungsland",
    "Auswertung Fahrerkarte · Prüfung nach",
    "Auswertung Fahrerkarte",
    "Auswertung fehlgeschlagen",
    "Beginn",
    "Beifahrer",
    "Bereit.",
    "Bereitschaft",
    "Bericht",
    "Code",
    "Datum",
    "Dauer",
    "Davon Nachtarbeit (Lenken + Arbeit + Bereitschaft):",
    "Die Fahrzeugdatei konnte nicht gelesen werden.",
    "Diese Fahrerkarte konnte nicht ausgewertet werden.",
    "DownloadBeginn",
    "DownloadEnde",
    "Downloads",
    "Ende",
    "Entnommen",
    "Ereignisse und Störungen",
    "Ereignisse",
    "Erste Nutzung",
    "ErsteNutzung",
    "Erstellt am",
    "FIN",
    "Fahren ohne Karte",
    "Fahrer",
    "Fahrten ohne Karte",
    "Fahrzeug",
    "Fahrzeug-Auswertung",
    "Fahrzeuge",
    "Feld",
    "Geschwindigkeit",
    "Gesteckt",
    "Grenzwert",
    "Grund",
    "Höchste Geschwindigkeit",
    "Karte davor",
    "Karte",
    "Karteninhaber",
    "Kartennummer",
    "Kartensitzungen",
    "Kein Fahren ohne Karte im gewählten Zeitraum",
    "Kein Fahren ohne Karte",
    "Keine Arbeitsschichten im Zeitraum",
    "Keine Einträge im gewählten Zeitraum",
    "Keine Ereignisse oder Fehler aufgezeichnet",
    "Keine Kontrollen aufgezeichnet",
    "Keine Prognose unter {0}: die Prognose-Grenzwerte sind EU-Recht.",
    "Keine Verstöße (streng bewertet)",
    "Keine Verstöße",
    "Kennzeichen",
    "Kilometerstand",
    "Kontrollen",
    "Kritisch",
    "Land",
    "Lenken",
    "Lenkzeit gesamt",
    "Lenkzeit ohne Karte",
    "Lenkzeit",
    "Letzte Nutzung",
    "LetzteNutzung",
    "Länder",
    "Monat",
    "Nacht",
    "Nation",
    "Nicht bewertbare Zeiträume",
    "Nicht heruntergeladene Tage: {0}",
    "Odometer",
    "Pause",
    "Prognose",
    "Programm",
    "Rechtsgrundlage",
    "Regelstand",
    "Regeltyp",
    "Regelung",
    "Regelwerk",
    "Ruhe",
    "Schwere",
    "Slot",
    "Sonderfälle",
    "Stand 00:00 UTC",
    "Stand 24:00 UTC",
    "Start",
    "Status",
    "Steckplatz 2",
    "Steckplatz",
    "Stopps",
    "Strecke",
    "Stufe",
    "Summe (",
    " Schicht)",
    " Schichten)",
    "Taetigkeit",
    "Taetigkeiten",
    "Tag",
    "Tage ohne Download im Zeitraum: {0}",
    "Typ",
    "Tätigkeiten in den Schichten",
    "Tätigkeiten",
    "Uhrzeit",
    "Unbekannt",
    "V.",
    "Version",
    "Verstoß",
    "Verstöße",
    "Warnung",
    "Wert",
    "Zeitpunkt",
    "Zeitraum Beginn",
    "Zeitraum Ende",
    "Zeitraum",
    "ZeitraumBeginn",
    "ZeitraumEnde",
    "Zweck",
    "ereignisse",
    "fahrzeuge",
    "info",
    "ja",
    "km Beginn am",
    "km Beginn",
    "km Ende am",
    "km Ende",
    "kmBeginn",
    "kmBeginnAm",
    "kmEnde",
    "kmEndeAm",
    "kontrollen",
    "laender",
    "max km/h",
    "nein",
    "nicht_bewertbar",
    "noch gesteckt",
    "schichten",
    "sonderfaelle",
    "taetigkeiten",
    "verstoesse",
    "verstoesse_streng",
    "· Nachtzeit-Fenster:",
    "Ø Lenkzeit / Schicht",
    "Ø km/h",
    "mind. ",
    "max. ",
};

// Checks every listed text against every table, so one missing translation fails with its language
// and key. Only the presence of an entry is tested, not its wording.
TEST(ExportTexts, TranslatedTablesHoldThem) {
    const auto& tables = ddd::report::translationTables();
    for (const std::string_view text : kExportTexts) {
        // The two bytes searched for below are the UTF-8 form of "ß". For de-CH a text such as
        // "Verstoß" therefore needs an entry, while "Fahrer" is skipped.
        for (const auto& [language, table] : tables) {
            // Swiss German needs an entry only where its spelling differs.
            if (language == "de-CH" && text.find("\xC3\x9F") == std::string_view::npos) continue;
            // An expectation rather than an assertion, so that one run lists all the gaps.
            EXPECT_TRUE(table.contains(text)) << language << ": " << text;
        }
    }
}

// Translation can turn two different German titles into the same word, which would make tabs or
// files collide. Each language is therefore run through both exports.
TEST(ExportTexts, NamesStayDistinctInEveryLanguage) {
    // One model serves all languages, because the language is chosen when exporting: by the
    // request for the workbook, by the scope for the CSV set.
    const ddd::report::ReportModel model = ddd::testing::threeMonthModel();
    for (const std::string& language : ddd::report::tableLanguages()) {
        ddd::report::WorkbookRequest request;
        request.language = language;
        for (const std::string& name :
             ddd::testing::xlsxSheetNames(ddd::report::buildDriverWorkbook(model, request))) {
            // A numbered suffix is the sign of a repeated tab name, so its absence shows that the
            // translated titles differ by themselves.
            EXPECT_EQ(name.find(" (2)"), std::string::npos) << language << ": " << name;
        }
        // buildReportCsvSet takes no language argument and reads the one in scope, so this has to
        // stand before the call. The scope ends with each pass of the loop.
        const ddd::report::LanguageScope scope(language);
        std::set<std::string> names;
        const auto tables = ddd::report::buildReportCsvSet(model, true, "", ';');
        for (const auto& table : tables) names.insert(table.name);
        // The set drops duplicates, so it is smaller than the list as soon as two tables share a
        // name.
        EXPECT_EQ(names.size(), tables.size()) << language;
    }
}

}  // namespace
