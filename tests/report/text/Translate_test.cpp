/*
 * Pins how a German source text becomes the text of the thread's language, which a LanguageScope
 * sets. A plain lookup falls back to German, while translateOrEnglish tries English in between. A
 * collector, once set, records the source text of each lookup. Plural choice and placeholder
 * filling build on the same tables, and the cases fix which pattern is looked up and what happens
 * to braces inside inserted values.
 */
#include "ddd/report/text/Translate.h"

#include <gtest/gtest.h>

namespace ddd::report {
namespace {

TEST(Translate, GermanAndUnknownLanguagesGiveTheSourceText) {
    // Codes match exactly, so "EN", "de-ch" and "en-GB" find no table and the plain lookup stays
    // German. The second lookup gives English for them, but not for "de" or the empty code.
    for (const char* code : {"de", "", "tr", "EN", "de-ch", "en-GB"}) {
        LanguageScope scope(code);
        EXPECT_EQ(translate("Deutschland"), "Deutschland") << code;
        EXPECT_EQ(translateOrEnglish("Deutschland"),
                  code == std::string("de") || !*code ? "Deutschland" : "Germany")
            << code;
    }
}

TEST(Translate, TableLanguagesAndSwissGerman) {
    {
        LanguageScope en("en");
        EXPECT_EQ(translate("Deutschland"), "Germany");
        EXPECT_EQ(translate("MEZ/MESZ"), "CET/CEST");
    }
    {
        LanguageScope ch("de-CH");
        EXPECT_EQ(translate("Verstoß"), "Verstoss");
        // Swiss German leaves most texts as they are, so an unchanged text must not count as
        // missing here as it does for Danish below.
        EXPECT_EQ(translateOrEnglish("Deutschland"), "Deutschland");  // never English
    }
    LanguageScope upper("DE-CH");
    EXPECT_EQ(translate("Verstoß"), "Verstoß");
}

TEST(Translate, EnglishIsTheSecondChoice) {
    // Danish spells Belgium as German does: an unchanged text counts as missing.
    {
        LanguageScope da("da");
        EXPECT_EQ(translate("Belgien"), "Belgien");
        EXPECT_EQ(translateOrEnglish("Belgien"), "Belgium");
    }
    LanguageScope fr("fr");
    std::vector<std::string> collected;
    // The collector points at a local vector, so it has to be cleared before the vector goes out
    // of scope.
    setTextCollector(&collected);
    EXPECT_EQ(translate("Kein solcher Text"), "Kein solcher Text");
    EXPECT_EQ(translateOrEnglish("Kein solcher Text"), "Kein solcher Text");
    EXPECT_EQ(translateOrEnglish("Ungarn"), "Hongrie");
    setTextCollector(nullptr);
    EXPECT_EQ(threadLanguage(), "fr");
    // One entry per call, in call order and with duplicates kept, whether or not a translation was
    // found. The English fallback adds no second entry.
    EXPECT_EQ(collected,
              (std::vector<std::string>{"Kein solcher Text", "Kein solcher Text", "Ungarn"}));
}

TEST(Translate, PartialLanguagesFallBackToGermanOrEnglish) {
    LanguageScope uk("uk");
    EXPECT_EQ(translate("Polen"), "Польща");
    EXPECT_EQ(translate("Gibraltar"), "Gibraltar");
    EXPECT_EQ(translateOrEnglish("MEZ"), "CET");
    EXPECT_TRUE(isPartialLanguage("uk"));
    EXPECT_FALSE(isPartialLanguage("en"));
    EXPECT_EQ(currentLanguage(), "uk");
}

TEST(Translate, CollectorSeesGermanLookupsToo) {
    std::vector<std::string> collected;
    setTextCollector(&collected);
    // No scope is open here, and the lookup answers in German.
    EXPECT_EQ(translate("Zeitpunkt"), "Zeitpunkt");
    setTextCollector(nullptr);
    EXPECT_EQ(collected, std::vector<std::string>{"Zeitpunkt"});
}

TEST(Translate, PluralForms) {
    EXPECT_EQ(pluralForms().size(), 25u);
    {
        LanguageScope de("de");
        EXPECT_EQ(translatePlural(1, "Verstoß", "Verstöße"), "Verstoß");
        EXPECT_EQ(translatePlural(0, "Verstoß", "Verstöße"), "Verstöße");
    }
    {
        LanguageScope pl("pl");
        // Polish picks its form by the last digits: 22 goes with 2 to 4, while 12 to 14 go with 5
        // despite ending in 2 to 4.
        for (std::uint64_t n : {2, 3, 4, 22}) {
            EXPECT_EQ(translatePlural(n, "Verstoß", "Verstöße"), "naruszenia") << n;
        }
        for (std::uint64_t n : {5, 12, 13, 14}) {
            EXPECT_EQ(translatePlural(n, "Verstoß", "Verstöße"), "naruszeń") << n;
        }
        // The singular and plural pair selects the entry, and it may be a fragment whose leading
        // blank and bracket must survive.
        EXPECT_EQ(translatePlural(3, " Schicht)", " Schichten)"), " zmiany)");
    }
    {
        LanguageScope lv("lv");
        // Latvian has a plural category for zero, so a choice between one and many is not enough.
        EXPECT_EQ(translatePlural(0, "Verstoß", "Verstöße"), "pārkāpumu");
    }
    LanguageScope fr("fr");
    // French counts 0 as singular, where German above takes the plural.
    EXPECT_EQ(translatePlural(0, "Verstoß", "Verstöße"), "infraction");
    EXPECT_EQ(translatePlural(1, "Verstoß", "Verstöße"), "infraction");
    EXPECT_EQ(translatePlural(2, "Verstoß", "Verstöße"), "infractions");
}

TEST(Translate, RangesFillEveryPlaceholderOfThePatternOnly) {
    {
        LanguageScope de("de");
        EXPECT_EQ(formatRange("01.02.", "03.02."), "01.02. bis 03.02.");
        // An inserted value is not scanned again; otherwise the "{1}" would be filled too and give
        // "x bis x".
        EXPECT_EQ(formatRange("{1}", "x"), "{1} bis x");
    }
    EXPECT_EQ(fillPlaceholders("Alle Uhrzeiten: Ortszeit {0} ({1})", "Deutschland", "MEZ/MESZ"),
              "Alle Uhrzeiten: Ortszeit Deutschland (MEZ/MESZ)");
    EXPECT_EQ(fillPlaceholders("{1}-{0}-{1}", "{1}", "b"), "b-{1}-b");
    // Placeholders other than {0} and {1} and a lone brace pass through unchanged.
    EXPECT_EQ(fillPlaceholders("ohne {2} {", "a", "b"), "ohne {2} {");
    LanguageScope en("en");
    EXPECT_EQ(formatRange("a", "b"), "a to b");
}

TEST(Translate, FillFirstPlaceholdersNeverFillsInsertedData) {
    // Only the first {0} is filled, where fillPlaceholders would fill both.
    EXPECT_EQ(fillFirstPlaceholders("{0} und {0}, {1}", "A", "B"), "A und {0}, B");
    EXPECT_EQ(fillFirstPlaceholders("{1} vor {0}", "A", "B"), "B vor A");
    // The value brings its own "{1}" ahead of the real one. Filling {0} first and then searching
    // from the start would give "Name xDEy, Land {1}".
    EXPECT_EQ(fillFirstPlaceholders("Name {0}, Land {1}", "x{1}y", "DE"), "Name x{1}y, Land DE");
    EXPECT_EQ(fillFirstPlaceholders("ohne", "A", "B"), "ohne");
    LanguageScope en("en");
    // The pattern is looked up before it is filled, since the tables hold it with its
    // placeholders; the values go in as given.
    EXPECT_EQ(translateFill("Alle Uhrzeiten: Ortszeit {0} ({1})", "Spain", "WET/WEST"),
              "All times: local time Spain (WET/WEST)");
}

}  // namespace
}  // namespace ddd::report
