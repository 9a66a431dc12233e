// The attestation form: the language rows, text tokens, values and dates, one sheet and the
// document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/letters/AttestationForm.h"
#include "ddd/report/letters/FormLanguages.h"
#include "tests/support/HtmlCheck.h"
#include "tests/support/ScenarioBuilder.h"

namespace {

using namespace ddd::report;
using ddd::testing::utc;

// Callers pass codes the table holds, since the pointer is dereferenced whatever the check says.
const FormLanguage& row(const char* code) {
    const FormLanguage* found = findFormLanguage(code);
    EXPECT_NE(found, nullptr) << code;
    return *found;
}

// The search moves on by one character after each hit, so overlapping matches count too. part must
// not be empty, or every position would count.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The size is compared first: for a shorter text the subtraction would wrap around and substr
// would throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The order of the codes is pinned as well; the lookup test relies on de being at index 3. The
// loops then check which texts carry a note or blank token.
TEST(FormLanguages, EveryRowHasTheFormsShape) {
    const auto rows = formLanguages();
    ASSERT_EQ(rows.size(), 25u);
    std::string codes;
    for (const FormLanguage& r : rows) codes += std::string(r.code) + " ";
    EXPECT_EQ(codes, "bg cs da de el en es et fi fr hr hu is it lt lv mt nb nl pl pt ro sk sl sv ");
    for (const FormLanguage& r : rows) {
        SCOPED_TRACE(std::string(r.code));
        for (std::size_t i = 0; i < kFormTextCount; ++i) {
            const std::string_view text = r.texts[i];
            EXPECT_FALSE(text.empty()) << i;
            // Texts 0 and 1 are the two header lines with the url and aetr notes; 22 to 27 are the
            // six tick boxes, which all end in the one_box note.
            const bool header = i <= 1;
            const bool box = i >= 22 && i <= 27;
            // Only the Hungarian date sentence has the value in its middle, so only its texts 29
            // and 33 hold {blank}.
            const bool hungarianDate = r.code == "hu" && (i == 29 || i == 33);
            if (!header && !box) {
                EXPECT_EQ(text.find("{note:"), std::string_view::npos) << i;
            }
            if (box) {
                EXPECT_TRUE(endsWith(text, "{note:one_box}")) << i;
            }
            // Comparing the two booleans checks both ways: the token must be in these two texts
            // and in no others.
            EXPECT_EQ(text.find("{blank}") != std::string_view::npos, hungarianDate) << i;
        }
        // The Finnish title names the AETR agreement in its first line, so its notes come in the
        // opposite order and url gets the mark 2.
        const bool finnish = r.code == "fi";
        EXPECT_NE(r.texts[0].find(finnish ? "{note:aetr}" : "{note:url}"), std::string_view::npos);
        EXPECT_NE(r.texts[1].find(finnish ? "{note:url}" : "{note:aetr}"), std::string_view::npos);
        EXPECT_EQ(r.notes[0].key, finnish ? "aetr" : "url");
        EXPECT_EQ(r.notes[1].key, finnish ? "url" : "aetr");
        EXPECT_EQ(r.notes[2].key, "one_box");
        EXPECT_EQ(r.fieldByKey("url")->mark, finnish ? "2" : "1");
        EXPECT_EQ(r.fieldByKey("one_box")->mark, "*");
        EXPECT_EQ(r.fieldByKey("other"), nullptr);
        EXPECT_NE(r.fieldByKey("url")->text.find("http://ec.europa.eu"), std::string_view::npos);
        for (const FormNote& note : r.notes) EXPECT_FALSE(note.text.empty());
        EXPECT_EQ(r.flag, r.code == "is" || r.code == "nb" ? 1u : 0u);
        // The year-first languages also put the date before the time: hu gives 2026.03.02 06:30,
        // de gives 06:30 02.03.2026.
        const bool yearFirst = r.code == "hu" || r.code == "lt";
        EXPECT_EQ(r.dateOrder[0], yearFirst ? "year" : "day");
        EXPECT_EQ(r.dateTimeOrder[0], yearFirst ? "year" : "hour");
    }
    EXPECT_EQ(row("lt").texts[kF20Place], "Vieta");
    EXPECT_EQ(row("hu").texts[kF20Place], "Kelt:");
    EXPECT_EQ(row("nb").texts[0], "ERKLÆRING SOM BEKREFTER AKTIVITETER{note:url}");
}

TEST(FormLanguages, Lookups) {
    // Comparing addresses shows that the lookup returns the table's own row and no copy.
    EXPECT_EQ(findFormLanguage("de"), &formLanguages()[3]);
    // Codes are matched exactly: capitals, a region suffix or an unlisted language give null,
    // without a fallback.
    for (const char* code : {"DE", "de-CH", "ca", "", "no"}) EXPECT_EQ(findFormLanguage(code), nullptr) << code;
    EXPECT_EQ(attestationFieldKey(0), "header_1");
    EXPECT_EQ(attestationFieldKey(34), "f22_driver_signature");
    EXPECT_EQ(attestationFieldKey(35), "");
    const std::pair<const char*, const char*> labels[] = {{"de", "14"}, {"en", "14."}, {"et", "14)"}, {"sk", "(14)"}};
    for (const auto& [code, label] : labels) EXPECT_EQ(formFieldText(row(code), 14), label) << code;
    // A copy, so that the changed pattern does not reach the shared table. Each {n} is filled, and
    // a negative number keeps its sign.
    FormLanguage twice = row("de");
    twice.numberPattern = "{n}/{n}";
    EXPECT_EQ(formFieldText(twice, -7), "-7/-7");
}

TEST(FormText, TokensBecomeMarks) {
    // The mark comes from the language's own notes, so the Finnish first line also shows (1)
    // although it points to aetr.
    EXPECT_EQ(formTextHtml(row("de"), kHeader1, ""), "BESCHEINIGUNG VON TÄTIGKEITEN <sup>(1)</sup>");
    EXPECT_EQ(formTextHtml(row("fi"), kHeader1, ""), "ASETUKSEN (EY) N:o 561/2006 TAI AETR-SOPIMUKSEN <sup>(1)</sup>");
    EXPECT_EQ(formTextHtml(row("de"), kF14SickLeave, ""), "sich im Krankheitsurlaub befand (*)");
    // The third argument is put in place of {blank} as finished markup and is not escaped.
    EXPECT_EQ(formTextHtml(row("hu"), kF20Date, "<i>F</i>"), "(hely) <i>F</i>-án/-én.");
    FormLanguage odd = row("de");
    // An unknown note key becomes the star, an unknown token and an unclosed brace stay as text,
    // and the rest is escaped.
    odd.texts[0] = "a {note:zzz} b {other} <c> {note";
    EXPECT_EQ(formTextHtml(odd, 0, ""), "a <sup>(*)</sup> b {other} &lt;c&gt; {note");
}

TEST(FormText, ValuesAndDates) {
    EXPECT_EQ(valueSpan("A & B"), "<span class=\"vl\">A &amp; B</span>");
    // An empty value still gives a span, marked blank, so its place on the form remains.
    EXPECT_EQ(valueSpan(""), "<span class=\"vl blank\"></span>");
    // Dates are understood both year first and as dd.mm.yyyy, then put into the order and
    // separators of the language.
    EXPECT_EQ(formDateFromText(row("de"), "1980-02-29"), "29.02.1980");
    EXPECT_EQ(formDateFromText(row("en"), "1980-02-29"), "29/02/1980");
    EXPECT_EQ(formDateFromText(row("hu"), "07.03.1975"), "1975.03.07");
    EXPECT_EQ(formDateFromText(row("nl"), "2026-12-13"), "13-12-2026");
    EXPECT_EQ(formDateFromText(row("lt"), "2026-12-13"), "2026-12-13");
    // Day and month need two digits; these texts come back unchanged.
    for (const char* kept : {"1980-2-29", "29.2.1980", ""}) EXPECT_EQ(formDateFromText(row("de"), kept), kept);
    // The default display clock is one hour ahead of UTC in March.
    const std::int64_t t = utc(2026, 3, 2, 5, 30);
    EXPECT_EQ(formDateTimeText(row("de"), t), "06:30 02.03.2026");
    EXPECT_EQ(formDateTimeText(row("en"), t), "06:30 02/03/2026");
    EXPECT_EQ(formDateTimeText(row("hu"), t), "2026.03.02 06:30");
    EXPECT_EQ(formDateTimeText(row("de"), 0), "");
    EXPECT_EQ(formDateTimeText(row("de"), -5), "");
}

ReportModel formModel() {
    ReportModel view;
    view.ok = true;
    view.driver = "Jan Kowalski";
    view.birthDate = "07.03.1975";
    view.licenceNumber = "B123";
    return view;
}

AttestationFields formFields() {
    AttestationFields fields;
    fields.languages = {"de"};
    fields.issuedAt = utc(2026, 3, 10, 12);
    fields.company = "Spedition <Nord>";
    fields.place = "Bremen";
    // Written year first, while the birth date in formModel() is written day first, so one sheet
    // covers both input forms.
    fields.employedSince = "2019-04-01";
    return fields;
}

TEST(AttestationSheet, TicksTheBoxOfTheReason) {
    const CoverageGap gap{utc(2026, 3, 2, 5, 30), utc(2026, 3, 9, 4), 0};
    const char* reasons[] = {"krank", "urlaub", "urlaub_ruhe", "ausserhalb", "andere", "bereit"};
    // The reasons are listed in the order of the form's fields, so reason i belongs to number 14 +
    // i: krank to 14, bereit to 19.
    for (int i = 0; i < 6; ++i) {
        std::string sheet;
        renderAttestationSheet(sheet, row("de"), formModel(), gap, AttestationChoice{reasons[i], ""}, formFields());
        EXPECT_EQ(count(sheet, "bx on"), 1u) << reasons[i];
        EXPECT_NE(sheet.find("<span class=\"no\">" + std::to_string(14 + i) + "</span><span class=\"bx on\">"),
                  std::string::npos)
            << reasons[i];
    }
    // Reasons are compared exactly, including case and trailing blanks. Without a match all six
    // boxes are still printed, and the search with the closing quote finds only unticked ones.
    for (const char* none : {"Krank", "", "urlaub "}) {
        std::string sheet;
        renderAttestationSheet(sheet, row("de"), formModel(), gap, AttestationChoice{none, ""}, formFields());
        EXPECT_EQ(count(sheet, "bx on"), 0u) << none;
        EXPECT_EQ(count(sheet, "class=\"bx\""), 6u) << none;
    }
}

TEST(AttestationSheet, FieldValues) {
    const CoverageGap gap{utc(2026, 3, 2, 5, 30), utc(2026, 3, 9, 4), 0};
    AttestationFields fields = formFields();
    std::string sheet;
    renderAttestationSheet(sheet, row("de"), formModel(), gap, AttestationChoice{}, fields);
    EXPECT_NE(sheet.find("Spedition &lt;Nord&gt;"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"vl\">07.03.1975</span>"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"vl\">B123</span>"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"vl\">01.04.2019</span>"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"vl\">06:30 02.03.2026</span>"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"vl\">05:00 09.03.2026</span>"), std::string::npos);
    // Date of issue and place are each printed twice on the sheet, so a single hit would mean that
    // one spot stayed empty.
    EXPECT_EQ(count(sheet, "<span class=\"vl\">10.03.2026</span>"), 2u);
    EXPECT_EQ(count(sheet, "<span class=\"vl\">Bremen</span>"), 2u);
    EXPECT_EQ(count(sheet, "<div class=\"notes\"><div>(1) "), 1u);

    fields.documentNumber = "P 77";
    fields.employedSince.clear();
    fields.issuedAt = 0;
    // Emptied so that the searches below cannot hit the German sheet.
    sheet.clear();
    renderAttestationSheet(sheet, row("hu"), formModel(), gap, AttestationChoice{}, fields);
    EXPECT_NE(sheet.find("<span class=\"vl\">P 77</span>"), std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"vl\">1975.03.07</span>"), std::string::npos);
    // With issuedAt at 0 the date is a blank span inside the Hungarian sentence, and the ending
    // -án/-én. still follows it.
    EXPECT_NE(sheet.find("Kelt:</span><span class=\"vl\">Bremen</span><span class=\"lb\">(hely) "
                         "<span class=\"vl blank\"></span>-án/-én.</span></div>"),
              std::string::npos);
    EXPECT_NE(sheet.find("<span class=\"no\">14.</span>"), std::string::npos);
}

TEST(AttestationForm, SheetsGoGapByGapInEveryLanguage) {
    const std::vector<CoverageGap> gaps{{utc(2026, 3, 2), utc(2026, 3, 3), 0}, {utc(2026, 3, 5), utc(2026, 3, 6), 1}};
    AttestationFields fields = formFields();
    fields.languages = {"de", "pl"};
    const std::string doc = renderAttestationForm(formModel(), gaps, AttestationChoice{"urlaub_ruhe", ""}, fields);
    EXPECT_EQ(ddd::testing::htmlProblem(doc), "");
    // rfind with position 0 can only match at the very start, so this is a prefix test.
    EXPECT_EQ(doc.rfind("<!doctype html>\n<html lang=\"de\">\n", 0), 0u);
    EXPECT_NE(doc.find("<meta name=\"quorvelin-pdf-width\" content=\"680\">\n"), std::string::npos);
    EXPECT_NE(doc.find("<title>BESCHEINIGUNG VON TÄTIGKEITEN: Jan Kowalski</title>"), std::string::npos);
    // Each sheet is a whole form that names its driver: no running texts.
    EXPECT_EQ(doc.find("quorvelin-pdf-header"), std::string::npos);
    EXPECT_EQ(doc.find("quorvelin-pdf-running"), std::string::npos);
    std::vector<std::string> order;
    for (std::size_t at = doc.find("<div class=\"sheet\" lang=\""); at != std::string::npos;
         at = doc.find("<div class=\"sheet\" lang=\"", at + 1)) {
        // The searched tag is 25 characters long; the two characters after it are the language
        // code.
        order.push_back(doc.substr(at + 25, 2));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"de", "pl", "de", "pl"}));

    struct Case {
        std::vector<std::string> languages;
        std::vector<std::string> sheets;
        const char* title;
    };
    // de-CH and de give one German sheet, uk and ru or an empty list fall back to German, and ga
    // is dropped beside en. The title follows the language of the first sheet.
    const Case cases[] = {
        {{"de-CH", "de"}, {"de"}, "BESCHEINIGUNG VON TÄTIGKEITEN: "},
        {{"uk", "ru"}, {"de"}, "BESCHEINIGUNG VON TÄTIGKEITEN: "},
        {{}, {"de"}, "BESCHEINIGUNG VON TÄTIGKEITEN: "},
        {{"en", "ga"}, {"en"}, "ATTESTATION OF ACTIVITIES: "},
        {{"is"}, {"is"}, "STAÐFESTING Á STARFSEMI: "},
        {{"nb"}, {"nb"}, "ERKLÆRING SOM BEKREFTER AKTIVITETER: "},
    };
    // Without a name the title ends right after the colon and the space.
    ReportModel nameless = formModel();
    nameless.driver.clear();
    for (const Case& c : cases) {
        fields.languages = c.languages;
        const std::string one = renderAttestationForm(nameless, {gaps[0]}, AttestationChoice{}, fields);
        EXPECT_NE(one.find("<title>" + std::string(c.title) + "</title>"), std::string::npos) << c.title;
        EXPECT_EQ(count(one, "<div class=\"sheet\""), c.sheets.size());
        EXPECT_NE(one.find("<div class=\"sheet\" lang=\"" + c.sheets[0] + "\">"), std::string::npos);
    }
}

}  // namespace
