// A download of the driver's group that was read but could not be used is named as not usable,
// in every place that carries the source lines (report, workbook, sources listing, view), in the
// document's language; it was read, so it is never called unreadable.
#include "ddd/report/render/SourceGapLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddd/report/text/Languages.h"

namespace ddd::report {
namespace {

TEST(SourceGapLines, AFileThatCouldNotBeUsedIsNamedNotUsable) {
    const struct {
        const char* language;
        const char* line;
        const char* title;
    } cases[] = {
        {"de", "alt.ddd: nicht verwendbar, nicht ausgewertet", "Die Auswertung ist möglicherweise unvollständig"},
        {"en", "alt.ddd: not usable, not analysed", nullptr},
        {"fr", "alt.ddd : inutilisable, non analysé", nullptr},
        {"pl", "alt.ddd: nie do użycia, nie przeanalizowano", nullptr},
    };
    for (const auto& c : cases) {
        const LanguageScope language(c.language);
        const SourceGapText text = sourceGaps({unusedSource("alt.ddd", SourceState::skipped)}, {});
        EXPECT_EQ(text.lines, std::vector<std::string>{c.line}) << c.language;
        EXPECT_TRUE(text.analysisIncomplete) << c.language;
        if (c.title != nullptr) {
            EXPECT_EQ(text.title, c.title);
        }
    }
}

}  // namespace
}  // namespace ddd::report
