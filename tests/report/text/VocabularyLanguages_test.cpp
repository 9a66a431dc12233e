// The report vocabulary in languages other than German: every word comes from the table of the
// thread's language (or stays German where the table has none), and templates are looked up
// before they are filled. Expectations are built from the lookups themselves, so they hold
// whatever the tables translate; the English range word is checked as it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/render/Bilingual.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/LegalText.h"
#include "ddd/report/text/MonthText.h"
#include "ddd/report/text/RuleTitles.h"
#include "ddd/report/export/SheetColumns.h"
#include "ddd/report/text/TachoTerms.h"
#include "ddd/report/text/Translate.h"

namespace {

using ddd::report::translate;

// The scope is a member, so the language is set before the test body starts and holds until the
// fixture is destroyed. The functions under test and the lookups that build the expectations
// therefore run in the same language.
class VocabularyLanguages : public ::testing::TestWithParam<const char*> {
  protected:
    ddd::report::LanguageScope scope_{GetParam()};
};

// Replaces the first occurrence only and returns the text unchanged when the marker is absent, so
// a caller may try markers that a given translation does not use.
std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, marker.size(), value);
    return text;
}

TEST_P(VocabularyLanguages, MonthsAndDates) {
    EXPECT_EQ(ddd::report::monthName(3), translate("März"));
    EXPECT_EQ(ddd::report::beginEndLabel(1), translate("Ende"));
    // Consecutive months of a year join into a range, and the year follows the last of its months
    // once. In German this list reads "Januar bis März, Mai 2024, Januar 2025".
    EXPECT_EQ(ddd::report::describeMonths({"2024/01", "2024/02", "2024/03", "2024/05", "2025/01"}),
              ddd::report::formatRange(translate("Januar"), translate("März")) + ", " +
                  translate("Mai") + " 2024, " + translate("Januar") + " 2025");
    // The month is part of the looked-up pattern because its form can change inside a date, as it
    // does in Polish. A translation may write the day as {dd} or {d}, so both are tried: "05" or
    // "5".
    const std::string pattern = translate("{dd}. März {yyyy}");
    EXPECT_EQ(ddd::report::formatLongDate(5, 3, 2024),
              replaced(replaced(replaced(pattern, "{dd}", "05"), "{d}", "5"), "{yyyy}", "2024"));
}

TEST_P(VocabularyLanguages, CitationsAndTitles) {
    // The citation is split into article 12 and paragraph 3, which then fill the language's own
    // pattern.
    EXPECT_EQ(ddd::report::formatArticle("Art. 12(3)"),
              replaced(replaced(translate("Art. {art}({para})"), "{art}", "12"), "{para}", "3"));
    // Here the expected text is the whole German citation looked up as one entry, not a pattern
    // filled with numbers.
    EXPECT_EQ(ddd::report::formatArticle("Art. 8(6) subpara 2"), translate("Art. 8(6) UAbs. 2"));
    // Without an article the act stands alone, with no trailing blank from the joining pattern.
    EXPECT_EQ(ddd::report::formatLegalReference("Regulation (EC) No 561/2006", ""),
              translate("VO (EG) 561/2006"));
    const std::string article =
        replaced(replaced(translate("Art. {art} Abs. {para}"), "{art}", "7"), "{para}", "1");
    // Act and article are each translated first and then placed in a third looked-up pattern, so
    // the language decides their order. "Abs." selects a different article pattern from the
    // bracketed form above.
    EXPECT_EQ(ddd::report::formatLegalReference("Directive 2002/15/EC", "Art. 7 Abs. 1"),
              replaced(replaced(translate("{act} {article}"), "{act}", translate("RL 2002/15/EG")),
                       "{article}", article));
    EXPECT_EQ(ddd::report::ruleTitle("eu.561.daily_driving"),
              translate("Tägliche Lenkzeit überschritten"));
}

TEST_P(VocabularyLanguages, TachographTerms) {
    EXPECT_EQ(ddd::report::countryName(0x0D), translate("Deutschland (D)"));
    EXPECT_EQ(ddd::report::activityName(3), translate("Lenken"));
    // A type in the manufacturer's range shows the generic word with its decimal code, 0x80 = 128;
    // only the word is looked up.
    EXPECT_EQ(ddd::report::eventTypeName(0x80), translate("Herstellerspezifisch") + " (128)");
    // 0x30 has two bits set, 0x20 and 0x10, and each contributes one name, joined by a comma.
    EXPECT_EQ(ddd::report::controlTypeNames(0x30),
              translate("Ausdruck") + ", " + translate("Anzeige"));
    EXPECT_EQ(ddd::report::versionStamp(),
              "QUORVELIN DDD 0.2.4 \xC2\xB7 " + translate("Regelstand") + " 2026.12");
    // The month column is added even to an empty list, which is what makes front() valid here.
    EXPECT_EQ(ddd::report::withMonthColumn(true, {}).front().title, translate("Monat"));
}

TEST_P(VocabularyLanguages, BilingualBlockKeepsTheThreadLanguage) {
    std::string out;
    // The call writes the text in two languages in the order given, so it has to work in German as
    // well as in the language of the fixture's scope.
    ddd::report::appendBilingualHtml(out, {"de", GetParam()}, "für das Unternehmen");
    std::string second;
    {
        const ddd::report::LanguageScope scope(GetParam());
        second = translate("für das Unternehmen");
    }
    EXPECT_EQ(out, "<span lang=\"de\">für das Unternehmen</span><br><span class=\"t2\" lang=\"" +
                       std::string(GetParam()) + "\">" + second + "</span>");
    // Writing the German half must not leave the thread in German, or the rest of a document would
    // change language.
    EXPECT_EQ(ddd::report::threadLanguage(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(EnglishAndPolish, VocabularyLanguages, ::testing::Values("en", "pl"));

TEST(VocabularyEnglish, MonthRangesUseTheEnglishRangeWord) {
    const ddd::report::LanguageScope english("en");
    // The range crosses a year boundary, so each end carries its own year, unlike a range within
    // one year. The " to " is written out because an expectation built with formatRange would pass
    // with any range word.
    EXPECT_EQ(ddd::report::describeMonths({"2024/11", "2024/12", "2025/01"}),
              translate("November") + " 2024 to " + translate("Januar") + " 2025");
}

}  // namespace
