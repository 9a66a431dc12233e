/*
 * Checks how article citations, subparagraphs and act names are turned into German legal
 * references. Besides the result, the article tests record which German texts were looked up,
 * because an article that fits the grammar must use a shared template while another is looked up
 * whole. The recording object sets the language and the collector for one case at a time. The
 * later tests combine act and article into full references.
 */
#include "ddd/report/text/LegalText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/text/Languages.h"

namespace {

using ddd::report::formatArticle;
using ddd::report::formatLegalReference;

// Records the German texts looked up while it lives, in a fixed report language.
class Lookups {
  public:
    explicit Lookups(const char* language) : scope_(language) {
        // The member vector already exists when the constructor body runs, so the collector gets a
        // valid address. Copying this object would leave the collector pointing at the first one.
        ddd::report::setTextCollector(&texts_);
    }
    // The destructor body runs before the members are destroyed, so the collector is detached
    // while the vector is still alive.
    ~Lookups() { ddd::report::setTextCollector(nullptr); }
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    ddd::report::LanguageScope scope_;
    std::vector<std::string> texts_;
};

struct ArticleCase {
    std::string article;
    std::string cited;
    std::vector<std::string> lookedUp;
};

TEST(LegalText, ArticleGrammarPicksTheTemplate) {
    // Numbers keep their spelling, as "012" and "03" show. A lettered point first looks up the
    // letter list "a b c d" and then the template, even for "e", which is not in that list. The
    // subparagraph case is rewritten to "UAbs." before its lookup.
    const ArticleCase cases[] = {
        {"Art. 12", "Art. 12", {"Art. {art}"}},
        {"Art. 12(3)", "Art. 12(3)", {"Art. {art}({para})"}},
        {"Art. 012(03)", "Art. 012(03)", {"Art. {art}({para})"}},
        {"Art. 12(b)", "Art. 12(b)", {"a b c d", "Art. {art}({point})"}},
        {"Art. 12(e)", "Art. 12(e)", {"a b c d", "Art. {art}({point})"}},
        {"Art. 12 Abs. 3", "Art. 12 Abs. 3", {"Art. {art} Abs. {para}"}},
        {"Art. 12 Abs. 3/4", "Art. 12 Abs. 3/4", {"Art. {art} Abs. {para}/{para2}"}},
        {"Art. 12 i.V.m. Art. 13", "Art. 12 i.V.m. Art. 13", {"Art. {art} i.V.m. Art. {art2}"}},
        {"Art. 8(6) subpara 2", "Art. 8(6) UAbs. 2", {"Art. 8(6) UAbs. 2"}},
    };
    for (const auto& c : cases) {
        // A new recorder for each case starts with an empty list, so lookups of earlier cases
        // cannot leak in.
        const Lookups lookups("de");
        EXPECT_EQ(formatArticle(c.article), c.cited) << c.article;
        EXPECT_EQ(lookups.texts(), c.lookedUp) << c.article;
    }
}

TEST(LegalText, TextsOutsideTheGrammarAreLookedUpWhole) {
    // Each text misses the grammar by a little: a second bracket, an upper-case point, a missing
    // number, an unclosed bracket or trailing words. It comes back unchanged after exactly one
    // lookup, and so does the empty text.
    for (const char* article :
         {"Art. 12(3)(b)", "Art. 12(3) Abs. 1", "Art. 12 Abs. 3 und 4", "Art. ", "Art.", "",
          "Art. x", "Art. 12 Abs. ", "Art. 12 Abs. 3/", "Art. 12()", "Art. 12(B)",
          "Art. 12 i.V.m. Art. ", "Art. 12 i.V.m. Art. 13a", "§ 6 Abs. 2", "Art. 12(3"}) {
        const Lookups lookups("de");
        EXPECT_EQ(formatArticle(article), article);
        EXPECT_EQ(lookups.texts(), std::vector<std::string>{article}) << article;
    }
}

TEST(LegalText, SubparagraphRewrite) {
    EXPECT_EQ(ddd::report::formatSubparagraph("Art. 8(6) subpara 2 subpara 3"),
              "Art. 8(6) UAbs. 2 UAbs. 3");
    // The word is replaced only with a blank on both sides, so it stays at the very start or end
    // of a text.
    EXPECT_EQ(ddd::report::formatSubparagraph(" subpara "), " UAbs. ");
    EXPECT_EQ(ddd::report::formatSubparagraph(" subpara"), " subpara");
    EXPECT_EQ(ddd::report::formatSubparagraph("subpara 2"), "subpara 2");
}

TEST(LegalText, ShortActNames) {
    EXPECT_EQ(ddd::report::shortActName("Directive 2002/15/EC"), "RL 2002/15/EG");
    EXPECT_EQ(ddd::report::shortActName("Regulation (EC) No 561/2006"), "VO (EG) 561/2006");
    // The trailing blank makes this a different name, and an unrecognised name is returned as it
    // is.
    EXPECT_EQ(ddd::report::shortActName("Regulation (EC) No 561/2006 "),
              "Regulation (EC) No 561/2006 ");
    EXPECT_EQ(ddd::report::shortActName("Arbeitszeitgesetz"), "Arbeitszeitgesetz");
}

struct ReferenceCase {
    std::string instrument;
    std::string article;
    std::string cited;
};

TEST(LegalText, FullReferenceInGerman) {
    const ddd::report::LanguageScope german("de");
    // Regulation 561/2006 is left out when an article is given and named when there is none, while
    // the directive is named in both cases. The Swiss ordinances shrink to the short name in their
    // brackets.
    const ReferenceCase cases[] = {
        {"Regulation (EC) No 561/2006", "Art. 12(3)", "Art. 12(3)"},
        {"Regulation (EC) No 561/2006", "", "VO (EG) 561/2006"},
        {"Directive 2002/15/EC", "Art. 7", "RL 2002/15/EG Art. 7"},
        {"Directive 2002/15/EC", "", "RL 2002/15/EG"},
        {"Verordnung über die Arbeits- und Ruhezeit (ARV 1)", "Art. 12 Abs. 3",
         "ARV 1 Art. 12 Abs. 3"},
        {"Verordnung (ARV 2)", "", "ARV 2"},
        // An article that already names the act is not prefixed twice.
        {"Verordnung (ARV 2)", "ARV 2 Art. 5", "ARV 2 Art. 5"},
        {"Arbeitszeitgesetz", "§ 6 Abs. 2", "Arbeitszeitgesetz § 6 Abs. 2"},
        {"", "", ""},
        // A value holding a marker is inserted as it is, not filled again.
        {"{article}", "Art. 5", "{article} Art. 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLegalReference(c.instrument, c.article), c.cited) << c.instrument;
    EXPECT_EQ(ddd::report::formatActCitation("ArbZG", "§ 6 Abs. 2"), "ArbZG § 6 Abs. 2");
    // The two values are each other's markers. Filling one marker after the other over the whole
    // text could replace a value that was just inserted.
    EXPECT_EQ(ddd::report::formatActCitation("{article}", "{act}"), "{article} {act}");
}

}  // namespace
