/*
 * Checks the CSV tables built from a report model: which tables come out and in what order, how
 * their titles read in each language, and how cells are guarded, quoted and separated. The fixture
 * puts every test under German and restores the display clock afterwards; a test that wants
 * "(UTC)" behind its time titles switches the clock itself. Most checks compare the raw text,
 * which is a three-byte mark, a header line and rows ending in CRLF, while the import test reads
 * the tables back with parseCsv. The free functions split UTF-8 titles into words and strip their
 * marks, so that header spellings can be held against the translations.
 */
#include "ddd/report/export/CsvSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "ddd/common/CaseFold.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/report/fleet/CsvParse.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Clock.h"
#include "tests/report/export/DriverFixture.h"
#include "tests/support/ZipRead.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;

class CsvSet : public ::testing::Test {
  protected:
    // Runs for tests that never touched the clock as well, so a fixed clock cannot leak into the
    // next test.
    void TearDown() override { ddd::testing::restoreDisplayClock(); }
    static void utcClock() { ddd::testing::useFixedClock(0); }
    // A member lives as long as the fixture object, which is new for each test. The LanguageScope
    // objects inside the tests are laid over this one.
    const LanguageScope german_{"de"};
};

// The first table of that name, or null. The pointer leads into the given vector, so the vector
// has to outlive its use.
const CsvTable* named(const std::vector<CsvTable>& tables, std::string_view name) {
    for (const CsvTable& table : tables) {
        if (table.name == name) return &table;
    }
    return nullptr;
}

TEST_F(CsvSet, EmptyModelGivesTheInfoTableOnly) {
    ReportModel empty;
    empty.ok = true;
    const auto tables = buildReportCsvSet(empty, true, "P", ';');
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].name, "info");
    // The mark is a literal of its own because a hex escape takes in every hex digit that follows:
    // joined to "Feld", the last escape would swallow the "F" and the "e".
    EXPECT_EQ(tables[0].text,
              "\xEF\xBB\xBF"
              "Feld;Wert\r\nProgramm;QUORVELIN DDD\r\nVersion;0.2.4\r\nRegelstand;2026.12 "
              "(12/2026)\r\nRegelwerk;VO (EG) 561/2006\r\nZeitraum;P\r\n"
              "Ergebnis;Keine Tätigkeitsdaten im Zeitraum gefunden\r\n");
    // An empty period text leaves the Zeitraum line out.
    EXPECT_EQ(buildReportCsvSet(empty, true, "", 'a')[0].text.find("Zeitraum;"), std::string::npos);
    // With the flag false the same empty model gives no table at all, so it is the flag that
    // brings the info table.
    EXPECT_TRUE(buildReportCsvSet(empty, false, "P", ';').empty());
}

TEST_F(CsvSet, TablesInOrderWithClockSuffixAndGuards) {
    utcClock();
    ReportModel model = ddd::testing::threeMonthModel();
    // Strict counting decides the name of the violations table: "verstoesse_streng" here, with no
    // "verstoesse" beside it.
    model.applyCounting(true);
    const auto tables = buildReportCsvSet(model, true, "P", ';');
    std::vector<std::string> names;
    for (const CsvTable& table : tables) names.push_back(table.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"schichten", "verstoesse_streng", "laender", "ereignisse",
                                        "kontrollen", "sonderfaelle", "taetigkeiten", "info"}));
    const std::string controls = named(tables, "kontrollen")->text;
    EXPECT_EQ(controls.substr(0, controls.find("\r\n")),
              "\xEF\xBB\xBFZeitpunkt (UTC);Art;Karte;Kennzeichen;DownloadBeginn (UTC);DownloadEnde "
              "(UTC)");
    EXPECT_NE(controls.find("07.05.2024 09:30;Karten-Download;;B-AB 123;-;-\r\n"),
              std::string::npos)
        << controls;
    // The event has no end, hence "-", and its vehicle text begins with "=", so an apostrophe goes
    // in front to keep a spreadsheet from reading it as a formula.
    EXPECT_NE(named(tables, "ereignisse")->text.find(";-;'=1+2\r\n"), std::string::npos);
    const std::string shifts = named(tables, "schichten")->text;
    // A shift across midnight stays one row: 22:30 to 06:15 is 1:30 plus 6:15, hence 07:45.
    EXPECT_NE(shifts.find("05.03.2024;22:30;06:15;07:45;07:45;"), std::string::npos) << shifts;
    EXPECT_EQ(shifts.back(), '\n');

    // The raw tables differ from the report's: the places have an "Odometer" column where the
    // report set says "Kilometerstand", and a control carries the bare number 128.
    const auto raw = buildRawCsvTables(model);
    EXPECT_NE(named(raw, "laender")->text.find("Zeitpunkt (UTC);Art;Land;Odometer\r\n"),
              std::string::npos);
    EXPECT_NE(named(raw, "kontrollen")->text.find(";128;"), std::string::npos);
}

// Each header of every table is one word as the German identifiers are, in every language, and
// the violations table keeps the identifier "Zeitpunkt" that imports key on, beside the
// period's begin and end; a period with activity data carries no result line in the info table.
TEST_F(CsvSet, HeadersAreOneWordAndKeepTheirIdentifiers) {
    utcClock();
    ReportModel model = ddd::testing::threeMonthModel();
    model.applyCounting(true);
    const struct {
        const char* language;
        const char* violationHeader;
    } cases[] = {
        {"de", "Code;Rechtsgrundlage;Artikel;Zeitpunkt (UTC);Wert;Grenzwert;Schwere;"
               "ZeitraumBeginn (UTC);ZeitraumEnde (UTC)"},
        {"en", "Code;LegalBasis;Article;Time (UTC);Value;Limit;Severity;PeriodBegin (UTC);"
               "PeriodEnd (UTC)"},
        {"fr", "Code;BaseJuridique;Article;Moment (UTC);Valeur;ValeurLimite;Gravité;"
               "DébutPériode (UTC);FinPériode (UTC)"},
        {"pl", nullptr},
        {"cs", nullptr},
        {"el", nullptr},
        {"bg", nullptr},
    };
    for (const auto& c : cases) {
        const LanguageScope language(c.language);
        const auto tables = buildCsvTables(model, ';', false);
        for (const CsvTable& table : tables) {
            // The header runs from behind the three-byte mark to the first CRLF; the count is
            // reduced by 3 because find counts from the start of the text.
            std::string header = table.text.substr(3, table.text.find("\r\n") - 3);
            // The clock suffix holds a space of its own, so each one is cut out (6 characters)
            // before the test for spaces.
            for (std::size_t at; (at = header.find(" (UTC)")) != std::string::npos;)
                header.erase(at, 6);
            EXPECT_EQ(header.find(' '), std::string::npos) << c.language << ": " << header;
        }
        // A language without an expected header is held to the one-word rule only.
        if (c.violationHeader == nullptr) continue;
        // The strict violations follow the shifts, so they are at index 1.
        const std::string& strict = tables[1].text;
        EXPECT_EQ(strict.substr(3, strict.find("\r\n") - 3), c.violationHeader) << c.language;
    }
    const LanguageScope polish("pl");
    const std::string shifts = buildCsvTables(model, ';', false)[0].text;
    EXPECT_NE(shifts.find(";CzasTrwania;"), std::string::npos) << shifts.substr(0, 200);
    // The info table closes the set. "Wynik" is the Polish label of the result line, so the German
    // "Ergebnis" would prove nothing here.
    EXPECT_EQ(buildReportCsvSet(model, true, "P", ';').back().text.find("\r\nWynik;"),
              std::string::npos);
}

// The letter of a Latin letter with marks (U+00C0 to U+017F, Romanian's comma letters) without
// them; every other code point as "?", a plain one as itself.
char plainLetter(char32_t c) {
    // One letter for each code point from U+00C0 on, found by its offset. "é" is U+00E9, offset
    // 41, which gives "e"; the multiplication and division signs sit among the letters and hold
    // "?".
    static constexpr std::string_view kLatin =
        "AAAAAAACEEEEIIIIDNOOOOO?OUUUUYTsaaaaaaaceeeeiiiidnooooo?ouuuuytyAaAaAaCcCcCcCcDdDdEeEeEeEeEe"
        "GgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyY"
        "ZzZzZzs";
    if (c < 0x80) return static_cast<char>(c);
    if (c >= 0xC0 && c < 0x180) return kLatin[c - 0xC0];
    if (c >= 0x218 && c <= 0x21B) return "SsTt"[c - 0x218];
    return '?';
}

// The code point at `i` of UTF-8 text, and the index behind it.
char32_t codePointAt(std::string_view text, std::size_t& i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence, from 1 to 4 bytes.
    const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. "é" is C3 A9: C3 leaves 3, and 3 shifted by 6 with 0x29 added gives 0xE9.
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Moves on by the full length even if the text ends inside the sequence, so the index can pass
    // the end; callers must loop with "<", not "!=".
    i += length;
    return c;
}

// The small letters of a word without marks; "" for a word of another script.
std::string plainWord(std::string_view word) {
    std::string out;
    for (std::size_t i = 0; i < word.size();) {
        const char plain = plainLetter(codePointAt(word, i));
        // One letter without a plain form voids the whole word, so Greek or Cyrillic words never
        // reach the comparison.
        if (plain == '?') return {};
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(plain)));
    }
    return out;
}

bool isAscii(std::string_view word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return (c & 0x80) == 0; });
}

// The words of a text: runs of letters, a capital starting a new word ("DébutPériode").
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = codePointAt(text, i);
        // Above ASCII everything but the byte order mark counts as a letter. A dash such as U+2013
        // may thus end up in a word, which plainWord then turns into "".
        const bool letter = c >= 0x80 ? c != 0xFEFF : std::isalpha(static_cast<int>(c)) != 0;
        // A capital is a code point that case folding changes, which works for "É" as for "E".
        const bool capital = ddd::foldedCodePoint(c) != c;
        // A capital ends the running word and starts the next, so "kmBeginnAm" gives "km",
        // "Beginn" and "Am", while "UTC" falls into three words of one letter.
        if (!letter || (capital && !word.empty())) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        }
        if (letter) word += text.substr(at, i - at);
    }
    // The last word has nothing behind it to end it.
    if (!word.empty()) words.push_back(word);
    return words;
}

// The headers of every language are spelled one way: no header word is the plain spelling of a
// word that the language's texts write only with its marks ("PoczatekOkresu" beside "Początek",
// "DebutPeriode" beside "Début"). The file names stay plain and are no texts of the language.
TEST_F(CsvSet, HeadersSpellEachLanguageOneWay) {
    for (const std::string& language : reportLanguages()) {
        if (isPartialLanguage(language) || language == "de-CH") continue;
        // From the plain form of a word to the case-folded spellings found in the language's
        // texts, such as "poczatek" to "początek".
        std::map<std::string, std::set<std::string>> spellings;
        for (const auto& [german, text] : translationTables().at(language)) {
            // A key made only of a to z and underscores is taken for a file name, like
            // "verstoesse_streng". Its translation is plain on purpose and would make a stripped
            // spelling look legitimate.
            const bool fileName = std::all_of(german.begin(), german.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || c == '_';
            });
            if (fileName) continue;
            for (const std::string& word : wordsOf(text)) {
                const std::string plain = plainWord(word);
                if (!plain.empty()) spellings[plain].insert(ddd::caseFolded(word));
            }
        }
        // Has to be in place before the header is written, since the titles follow the language in
        // force.
        const LanguageScope scope(language);
        CsvBuilder csv(';');
        csv.writeHeader({"Datum", "Beginn", "Ende", "Dauer", "Lenken", "Arbeit", "Bereitschaft", "Pause",
                         "Unbekannt", "Ruhe", "Fahrzeug", "Stopps", "Taetigkeiten", "Code", "Regelung",
                         "Zeitpunkt", "Wert", "Grenzwert", "Stufe", "Rechtsgrundlage", "Artikel", "Schwere",
                         "ZeitraumBeginn", "ZeitraumEnde", "Grund", "Kennzeichen", "Nation", "ErsteNutzung",
                         "LetzteNutzung", "kmBeginn", "kmEnde", "Art", "Land", "Odometer", "Kilometerstand",
                         "Typ", "Karte", "DownloadBeginn", "DownloadEnde", "Taetigkeit", "Feld"},
                        {"kmBeginnAm", "kmEndeAm"});
        const std::string header = std::move(csv).table("x").text;
        for (const std::string& word : wordsOf(header)) {
            // A word with marks cannot be a stripped spelling.
            if (!isAscii(word)) continue;
            const auto known = spellings.find(plainWord(word));
            // Passes words the texts do not use and words they write plainly at least once.
            // "Poczatek" fails if the texts have only "początek".
            if (known == spellings.end() || known->second.contains(ddd::caseFolded(word))) continue;
            ADD_FAILURE() << language << ": \"" << word << "\" is written " << *known->second.begin()
                          << " elsewhere";
        }
    }
}

// An import keyed on the column titles that imports read finds every column of every German
// table, with the default clock and with another one (whose titles carry the zone).
TEST_F(CsvSet, AnImportKeyedOnTheTitlesImportsReadFindsEveryColumn) {
    // The lists must be complete, since the number of columns is compared too. The info table is
    // not listed and is passed over below.
    const std::map<std::string, std::vector<std::string>> importTitles = {
        {"schichten", {"Datum", "Beginn", "Ende", "Dauer", "Lenken", "Arbeit", "Bereitschaft", "Pause",
                       "Unbekannt", "Ruhe", "Fahrzeug", "Stopps", "Taetigkeiten"}},
        {"verstoesse", {"Code", "Regelung", "Zeitpunkt", "Wert", "Grenzwert", "Stufe"}},
        {"verstoesse_streng", {"Code", "Rechtsgrundlage", "Artikel", "Zeitpunkt", "Wert", "Grenzwert",
                               "Schwere", "ZeitraumBeginn", "ZeitraumEnde"}},
        {"nicht_bewertbar", {"Beginn", "Ende", "Dauer", "Grund"}},
        {"fahrzeuge", {"Kennzeichen", "Nation", "ErsteNutzung", "LetzteNutzung", "kmBeginn", "kmEnde",
                       "kmBeginnAm", "kmEndeAm"}},
        {"laender", {"Zeitpunkt", "Art", "Land", "Kilometerstand"}},
        {"ereignisse", {"Typ", "Beginn", "Ende", "Kennzeichen"}},
        {"kontrollen", {"Zeitpunkt", "Art", "Karte", "Kennzeichen", "DownloadBeginn", "DownloadEnde"}},
        {"sonderfaelle", {"Zeitpunkt", "Art"}},
        {"taetigkeiten", {"Datum", "Beginn", "Ende", "Dauer", "Taetigkeit", "Karte"}},
    };
    ReportModel model = ddd::testing::threeMonthModel();
    // The added records use the first shift's begin, which places them within the model's own
    // data. They are there so that every listed table gets at least one data row.
    const std::int64_t at = model.shifts.front().begin;
    model.coverageGaps.push_back({at + 86400, at + 90000, 0});
    ddd::CardPlaceRecord place;
    place.entryTime = at;
    model.mergedCardData.places.push_back(place);
    ddd::CardEventRecord event;
    event.beginTime = at;
    event.endTime = at + 60;
    model.mergedCardData.events.push_back(event);
    ddd::CardControlActivity control;
    control.controlTime = at;
    model.mergedCardData.controls.push_back(control);
    model.mergedCardData.specificConditions.push_back({at, 1});
    VehicleUse use;
    use.firstUse = at;
    use.lastUse = at + 3600;
    use.odometerBegin = 100;
    use.odometerEnd = 180;
    use.registrationNumber = "B AB 123";
    model.vehicleUses.clear();
    model.mergedCardData.vehicleUses = {use};
    // The default clock has to come first: utcClock stays in force until TearDown.
    for (const bool utc : {false, true}) {
        if (utc) utcClock();
        std::set<std::string> seen;
        // Both countings are needed, as each yields only one of the two violations tables.
        for (const bool strict : {false, true}) {
            // A fresh copy for each pass, so that one counting does not build on the other.
            ReportModel counted = model;
            counted.applyCounting(strict);
            for (const CsvTable& table : buildReportCsvSet(counted, true, "P", ';')) {
                const auto titles = importTitles.find(table.name);
                if (titles == importTitles.end()) continue;
                seen.insert(table.name);
                // Without cutting the mark off, the first title would begin with it and match
                // nothing.
                const std::vector<CsvRecord> records = parseCsv(std::string_view(table.text).substr(3), ';', nullptr, false);
                ASSERT_GE(records.size(), 2u) << table.name;
                // The reader takes a column by its title, a time column's title followed by its clock.
                for (const std::string& title : titles->second) {
                    const auto column = std::find_if(records[0].begin(), records[0].end(), [&](const std::string& h) {
                        // The blank and bracket are part of the prefix, so "kmBeginn" finds
                        // "kmBeginn (UTC)" but not "kmBeginnAm".
                        return h == title || h.rfind(title + " (", 0) == 0;
                    });
                    // Ends the test on a missing title, because the index below needs a real
                    // column.
                    ASSERT_NE(column, records[0].end()) << table.name << " lacks " << title << (utc ? " (UTC)" : "");
                    const auto index = static_cast<std::size_t>(column - records[0].begin());
                    EXPECT_LT(index, records[1].size()) << table.name << " " << title;
                }
                // With every title found above, equal counts rule out an extra column.
                EXPECT_EQ(records[0].size(), titles->second.size()) << table.name;
            }
        }
        // Catches a table that was renamed or left out, which the loop would otherwise skip
        // without a word.
        EXPECT_EQ(seen.size(), importTitles.size()) << ::testing::PrintToString(seen);
    }
}

TEST_F(CsvSet, SeparatorRules) {
    ReportModel model;
    model.ok = true;
    ddd::CardEventRecord event;
    event.beginTime = utc(2024, 4, 3);
    event.endTime = 0;
    event.vehicle.number = "a,b";
    model.mergedCardData.events = {event};
    event.vehicle.number = "a;b";
    model.mergedCardData.events.push_back(event);
    // The model holds nothing but events and the info table is off, so the events are the first
    // table.
    const std::string comma = buildReportCsvSet(model, false, "", ',')[0].text;
    // Only a cell that holds the separator in use is quoted: "a,b" here, while "a;b" stays bare.
    EXPECT_NE(comma.find(",\"a,b\"\r\n"), std::string::npos) << comma;
    EXPECT_NE(comma.find(",a;b\r\n"), std::string::npos) << comma;
    // A blank is no valid separator and the table falls back to ";", so now "a;b" is the cell in
    // quotes.
    const std::string fallback = buildReportCsvSet(model, false, "", ' ')[0].text;
    EXPECT_NE(fallback.find(";\"a;b\"\r\n"), std::string::npos) << fallback;

    // The separator is the process's: a dashboard started earlier in this process set its own.
    setCsvSeparator(';');
    EXPECT_EQ(csvSeparator(), ';');
    // Quotes, white space, letters, digits and a byte beyond ASCII are refused, and ";" stays in
    // force.
    for (const char bad : {'"', '\'', ' ', '\t', '\n', 'a', 'Z', '7', '\xE4'}) {
        setCsvSeparator(bad);
        EXPECT_EQ(csvSeparator(), ';') << static_cast<int>(bad);
    }
    setCsvSeparator('|');
    EXPECT_EQ(csvSeparator(), '|');
    // The setting outlives the test, so "|" must not be left to whatever runs next in the process.
    setCsvSeparator(';');
}

}  // namespace
