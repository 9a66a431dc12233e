// The instruction letter: language choice, the text pieces, each part of a page, the
// acknowledgement and the whole document.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddd/report/letters/InstructionLetter.h"
#include "ddd/report/letters/LetterText.h"
#include "ddd/report/text/HtmlEscape.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "tests/support/HtmlCheck.h"

namespace {

using namespace ddd::report;

// Hits may overlap, as the search restarts one character after each. The tests leave the closing
// bracket off a tag that may carry further attributes.
std::size_t instructionLetterCount(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// No title and no reference are set, so the tables show the rule id. The fixed time lies on
// 09.03.2024, and a test that needs a period sets periodBeg itself.
Violation violation(const char* rule, std::int32_t direction, std::int32_t unit, std::int64_t value,
                    std::int64_t limit) {
    Violation v;
    v.rule = rule;
    v.direction = direction;
    v.unit = unit;
    v.valNumber = value;
    v.limNumber = limit;
    v.when = 1710000000;
    return v;
}

// The name holds brackets, an ampersand and quotes, so a test that prints it also shows whether it
// was escaped.
ReportModel driverModel() {
    ReportModel model;
    model.ok = true;
    model.driver = "Anna <Muster> & \"Co\"";
    model.card = "DF000001";
    model.nation = 0x0D;
    return model;
}

TEST(LetterText, FillIndexedIsOnePass) {
    struct Case {
        const char* pattern;
        std::vector<std::string> texts;
        const char* want;
    };
    // Filled-in text is not scanned again, so the inserted {1} stays. An index without a text is
    // left as it is, {10} is not read as {1} followed by 0, and a lone brace is plain text.
    const Case cases[] = {
        {"{0}, den {1}", {"{1}", "x"}, "{1}, den x"},
        {"{0}, den {1}", {"Bonn"}, "Bonn, den {1}"},
        {"{10} {0}", {"a"}, "{10} a"},
        {"{", {"a"}, "{"},
        {"{0}{0}", {"ab"}, "abab"},
    };
    for (const Case& c : cases) {
        std::string got;
        // Only one or two texts are handled here; a case with another number would be compared
        // with an empty result.
        if (c.texts.size() == 1) got = fillIndexed(c.pattern, {c.texts[0]});
        if (c.texts.size() == 2) got = fillIndexed(c.pattern, {c.texts[0], c.texts[1]});
        EXPECT_EQ(got, c.want) << c.pattern;
    }
}

TEST(LetterText, NamesAndDefaults) {
    EXPECT_EQ(languageDisplayName("nb"), "Norwegisch");
    EXPECT_EQ(languageDisplayName("de-CH"), "Deutsch");
    EXPECT_EQ(languageDisplayName("DE"), "Deutsch");
    // The name lookup falls back to German for codes it does not know: EN in capitals gives
    // Deutsch, not Englisch.
    EXPECT_EQ(languageDisplayName("EN"), "Deutsch");
    const LetterTexts german = letterBodyTexts("de");
    EXPECT_EQ(letterBodyTexts("xx"), german);
    EXPECT_EQ(german.intro.rfind("bei der Auswertung Ihrer Fahrerkartendaten", 0), 0u);
    // Matching, unlike the name lookup above, ignores case and returns the listed spelling. It
    // does not fall back from a region to its language: de-AT gives no result.
    EXPECT_EQ(matchLetterLanguage("DE"), "de");
    EXPECT_EQ(matchLetterLanguage("de-ch"), "de-CH");
    EXPECT_FALSE(matchLetterLanguage("de-AT"));
}

TEST(InstructionLetter, LanguageChoice) {
    struct Case {
        std::vector<std::string> codes;
        std::vector<std::string> want;
    };
    // At most two languages are taken, in the given order. Repeats and unknown codes are skipped,
    // de-CH and de count as one language with the first one kept, and an empty result becomes de.
    const Case cases[] = {
        {{"en", "EN", "fr"}, {"en", "fr"}},
        {{"de-CH", "de", "en"}, {"de-CH", "en"}},
        {{}, {"de"}},
        {{"xx", "en"}, {"en"}},
        {{"de", "pl", "fr"}, {"de", "pl"}},
        {{"zz"}, {"de"}},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseLetterLanguages(c.codes), c.want);
}

TEST(InstructionLetter, TableRowsShowValueLimitAndDeviation) {
    const ReportModel model = driverModel();
    LetterSettings settings;
    std::string page;
    renderLetterPage(page, model,
                     {violation("x.count", LimitDirection::max, ValueUnit::count, 3, 2),
                      violation("x.rest", LimitDirection::min, ValueUnit::seconds, 32400, 39600),
                      violation("x.within", LimitDirection::max, ValueUnit::seconds, 3600, 7200)},
                     settings, "de", "", "");
    // Under max the deviation is value minus limit: 3 - 2 = 1.
    EXPECT_NE(page.find("<td class=\"r num\">3</td><td class=\"r num\">max. 2</td><td class=\"r num\">1</td>"),
              std::string::npos);
    // Under min it is the other way round: 39600 - 32400 = 7200 s, shown as 02:00.
    EXPECT_NE(page.find("<td class=\"r num\">09:00</td><td class=\"r num\">mind. 11:00</td>"
                        "<td class=\"r num\">02:00</td>"),
              std::string::npos);
    // One hour against a limit of two would be negative; the deviation stops at 00:00.
    EXPECT_NE(page.find("max. 02:00</td><td class=\"r num\">00:00</td>"), std::string::npos);
    // A rule without title and reference shows its id.
    EXPECT_NE(page.find("<tr><td>x.count</td>"), std::string::npos);
}

// The letter dates a violation by its period's begin, and its column head says so; the report,
// the workbook and the tables date it by the moment of the finding under their own heads.
TEST(InstructionLetter, DateColumnNamesThePeriodBegin) {
    const ReportModel model = driverModel();
    Violation v = violation("x.rest", LimitDirection::min, ValueUnit::seconds, 32400, 39600);
    v.periodBeg = 1709800000;  // 07.03.2024, two days before the finding
    std::string page;
    renderLetterPage(page, model, {v}, LetterSettings{}, "de", "", "");
    EXPECT_NE(page.find("<th>Vorschrift</th><th>Zeitraum ab</th>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td class=\"num\">07.03.2024</td>"), std::string::npos);
    std::string english;
    renderLetterPage(english, model, {v}, LetterSettings{}, "en", "", "");
    EXPECT_NE(english.find("<th>Period from</th>"), std::string::npos);
}

TEST(InstructionLetter, PeriodLine) {
    ReportModel model = driverModel();
    LetterSettings settings;
    settings.periodKey = "2024/03";
    // A month key needs no shifts: 2024/03 is turned round to 03/2024.
    EXPECT_EQ(letterPeriodLine(model, settings), "Zeitraum der Auswertung: Monat 03/2024");
    settings.periodKey = "__all__";
    // For the whole span the dates come from the shifts, so without one there is no line.
    EXPECT_EQ(letterPeriodLine(model, settings), "");
    Shift shift;
    // Begin and end fall on the same day, so a single date is printed.
    shift.begin = 1709280000 + 3600;  // 2024-03-01
    shift.end = shift.begin + 3600;
    model.shifts.push_back(shift);
    EXPECT_EQ(letterPeriodLine(model, settings), "Zeitraum der Auswertung: 01.03.2024");
    // One day longer, this second shift ends on 2 March, and the line now runs from the first
    // begin to the last end.
    shift.end += 86400;
    model.shifts.push_back(shift);
    EXPECT_EQ(letterPeriodLine(model, settings), "Zeitraum der Auswertung: 01.03.2024 bis 02.03.2024");
}

TEST(InstructionLetter, PageEscapesDataAndShortensForMissingData) {
    ReportModel model = driverModel();
    LetterSettings settings;
    settings.company = "A & B <GmbH>";
    settings.place = "O'Hara";
    settings.letterDate = 1710000000;
    std::string page;
    renderLetterPage(page, model, {}, settings, "de", "", "");
    EXPECT_NE(page.find("A &amp; B &lt;GmbH&gt;"), std::string::npos);
    EXPECT_NE(page.find("Anna &lt;Muster&gt; &amp; &quot;Co&quot;<br>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"datum\">O'Hara, den "), std::string::npos);
    // Without violations the table is still printed, with an empty body.
    EXPECT_NE(page.find("<tbody></tbody>"), std::string::npos);

    model.driver.clear();
    model.card.clear();
    // A date of 0 drops the whole place and date line, even though the place is set.
    settings.letterDate = 0;
    page.clear();
    renderLetterPage(page, model, {}, settings, "de", "", "");
    EXPECT_EQ(page.find("class=\"datum\""), std::string::npos);
    EXPECT_NE(page.find("Sehr geehrte/r Fahrerin / Fahrer,"), std::string::npos);
    // Name and card are gone, so only the nation is left in this block.
    EXPECT_NE(page.find("<div class=\"who\">Deutschland (D)</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"foot\">QUORVELIN DDD · Fahrerbelehrung</div>"), std::string::npos);
}

TEST(InstructionLetter, OwnTextsReplaceDefaultsWithGermanVariantsStandingIn) {
    // Each of the three pieces is looked up on its own: de-CH has no intro and takes the one of
    // de, its own instruction is used, and the disclaimer is blank in both, so the de-CH default
    // remains.
    LetterSettings settings;
    settings.texts["de"] = LetterTexts{"Eigene Einleitung", "", ""};
    settings.texts["de-CH"] = LetterTexts{"", "Eigene Anweisung", ""};
    std::string page;
    renderLetterPage(page, driverModel(), {}, settings, "de-CH", "", "");
    EXPECT_NE(page.find("<p>Eigene Einleitung</p>"), std::string::npos);
    EXPECT_NE(page.find("<p>Eigene Anweisung</p>"), std::string::npos);
    EXPECT_NE(page.find(htmlEscaped(letterBodyTexts("de-CH").disclaimer)), std::string::npos);
}

TEST(InstructionLetter, StandardTextLanguages) {
    struct Case {
        std::vector<std::string> languages;
        std::vector<std::pair<std::string, LetterTexts>> texts;
        std::vector<std::string> want;
    };
    // The result lists the chosen languages that still use the standard text while another one has
    // its own. One filled piece is enough for a language to count as having its own, de and de-CH
    // stand in for each other, and if no language has any own text the list is empty.
    const Case cases[] = {
        {{"de", "fr"}, {{"de", {"i", "", ""}}}, {"fr"}},
        {{"de", "fr"}, {{"de-CH", {"i", "", ""}}}, {"fr"}},
        {{"de-CH", "fr"}, {{"de", {"i", "s", "d"}}}, {"fr"}},
        {{"de", "fr", "it"}, {{"fr", {"", "s", ""}}}, {"de", "it"}},
        {{"de", "fr"}, {{"de", {"i", "s", "d"}}, {"fr", {"i", "s", "d"}}}, {}},
        {{"fr", "fr"}, {{"fr", {"i", "", ""}}}, {}},
        {{"de", "fr"}, {{"de", {"", "", ""}}}, {}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        LetterSettings settings;
        settings.languages = c.languages;
        for (const auto& [code, texts] : c.texts) settings.texts[code] = texts;
        EXPECT_EQ(standardTextLanguages(settings), c.want);
    }
}

TEST(InstructionLetter, TwoLanguageDocument) {
    LetterSettings settings;
    settings.languages = {"de", "pl"};
    settings.signatory = "Eva & Co";
    const std::string doc = renderInstructionLetter(
        driverModel(), {violation("x.count", LimitDirection::max, ValueUnit::count, 3, 2)}, settings);
    EXPECT_EQ(ddd::testing::htmlProblem(doc), "");
    EXPECT_EQ(doc.rfind("<!doctype html>\n<html lang=\"de\">\n<head>\n", 0), 0u);
    EXPECT_NE(doc.find("<meta name=\"quorvelin-pdf-width\" content=\"700\">\n"), std::string::npos);
    EXPECT_EQ(doc.find("quorvelin-pdf\" content=\"one-page"), std::string::npos);
    EXPECT_NE(doc.find("<title>Fahrerbelehrung: Anna &lt;Muster&gt; &amp; &quot;Co&quot;</title>"),
              std::string::npos);
    EXPECT_EQ(instructionLetterCount(doc, "<div class=\"page\""), 2u);
    // The acknowledgement and the trn block appear once for both languages, behind the start of
    // the last page, and not once per page.
    EXPECT_EQ(instructionLetterCount(doc, "<div class=\"ack\">"), 1u);
    EXPECT_EQ(instructionLetterCount(doc, "<div class=\"trn\">"), 1u);
    const std::size_t polish = doc.find("<div class=\"page\" lang=\"pl\">");
    ASSERT_NE(polish, std::string::npos);
    EXPECT_GT(doc.find("<div class=\"ack\">"), polish);
    EXPECT_GT(doc.find("<div class=\"trn\">"), polish);
    EXPECT_NE(doc.find("Eva &amp; Co<br>"), std::string::npos);
    // Each receipt paragraph names both languages in its own language.
    EXPECT_NE(doc.find("<p lang=\"de\">" +
                       htmlEscaped(fillIndexed(translateIn("de",
                                                           "Ich habe dieses Schreiben auf {0} "
                                                           "und auf {1} erhalten. Meine "
                                                           "Unterschrift bestätigt den "
                                                           "Erhalt und dass ich Fragen "
                                                           "stellen konnte. Sie ist kein "
                                                           "Schuldeingeständnis."),
                                               {"Deutsch", "Polnisch"}))),
              std::string::npos);
    // Whatever language the pages need, the thread has to be back on German afterwards, or later
    // texts on it would come out in another language.
    EXPECT_EQ(threadLanguage(), "de");
}

// Every sheet's foot names the driver, the card and the page of the pages in each of the letter's
// languages, the binding one first; one language names it once; a letter without name or card
// names what it has. The top of the sheet is the letterhead's alone.
TEST(InstructionLetter, RunningFootNamesDriverCardAndPageInTheLetterLanguages) {
    struct Case {
        std::vector<std::string> languages;
        ReportModel model;
        const char* header;
        const char* pages;
    } cases[] = {
        {{"de", "pl"}, driverModel(), "Anna <Muster> & \"Co\" · DF000001", "Seite {n} von {m} · Strona {n} z {m}"},
        {{"uk", "de"}, driverModel(), "Anna <Muster> & \"Co\" · DF000001", "Сторінка {n} з {m} · Seite {n} von {m}"},
        {{"ru"}, driverModel(), "Anna <Muster> & \"Co\" · DF000001", "Страница {n} из {m}"},
        {{"fr", "cs"}, ReportModel{}, "", "Page {n} sur {m} · Strana {n} z {m}"},
    };
    // Set after the table is built, as ReportModel{} has neither name nor card. With only a card
    // there is no separator in front of it.
    cases[3].model.card = "DF9";
    cases[3].header = "DF9";
    for (const Case& c : cases) {
        LetterSettings settings;
        settings.languages = c.languages;
        const std::string doc = renderInstructionLetter(c.model, {}, settings);
        // Only the head is read back, so the driver's name in the page body cannot satisfy the
        // check.
        const std::size_t head = doc.find("</head>");
        const RunningTexts texts = readRunningTexts(doc.substr(0, head));
        EXPECT_EQ(texts.header, c.header) << c.languages[0];
        // {n} and {m} stay in the text as placeholders for the page number and the page count.
        EXPECT_EQ(texts.pages, c.pages) << c.languages[0];
        EXPECT_EQ(texts.footer, "") << c.languages[0];
        // The driver and card text is held in the header value but flagged to stand at the foot;
        // the footer value itself stays empty.
        EXPECT_TRUE(texts.atFoot) << c.languages[0];
    }
    EXPECT_EQ(threadLanguage(), "de");
}

TEST(InstructionLetter, OneLanguageAcknowledgement) {
    LetterSettings settings;
    settings.role = "Leitung";
    const std::string ack = renderLetterAcknowledgement(settings, {"de"});
    // With one language there is no t2 part, one receipt paragraph and three empty lines to fill
    // in. The role is not printed here although it is set.
    EXPECT_EQ(ack.find("t2"), std::string::npos);
    EXPECT_EQ(instructionLetterCount(ack, "<p "), 1u);
    EXPECT_EQ(ack.find("Leitung"), std::string::npos);
    EXPECT_EQ(instructionLetterCount(ack, "<div class=\"ln\"></div>"), 3u);
    const std::string doc = renderInstructionLetter(ReportModel{}, {}, settings);
    // Without a driver the title has neither colon nor name.
    EXPECT_NE(doc.find("<title>Fahrerbelehrung</title>"), std::string::npos);
    EXPECT_EQ(instructionLetterCount(doc, "<div class=\"page\""), 1u);
    EXPECT_EQ(doc.find("<div class=\"trn\">"), std::string::npos);
}

TEST(InstructionLetter, CollectsItsTextsForTranslation) {
    std::vector<std::string> looked;
    // The collector is given the address of this local vector, so it has to be reset before the
    // test ends; otherwise later lookups could write to a dead object.
    setTextCollector(&looked);
    LetterSettings settings;
    // Second language, date with place and month are set so that the texts which depend on them
    // are looked up: Englisch, for one, is needed to name the second language in the receipt.
    settings.languages = {"de", "en"};
    settings.letterDate = 1710000000;
    settings.place = "Bonn";
    settings.periodKey = "2024/03";
    renderInstructionLetter(driverModel(), {violation("x.count", LimitDirection::max, ValueUnit::count, 3, 2)},
                            settings);
    setTextCollector(nullptr);
    for (const char* text : {"Fahrerbelehrung", "Empfangsbestätigung", "Vorschrift", "{0}, den {1}",
                             "Zeitraum der Auswertung: Monat {0}", "Bemerkungen der Fahrerin / des Fahrers",
                             "Englisch"}) {
        EXPECT_NE(std::find(looked.begin(), looked.end(), text), looked.end()) << text;
    }
}

}  // namespace
