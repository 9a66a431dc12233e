/*
 * Compiles the translated report texts into the program as constant tables. Each language's
 * include file is expanded inside an array initialiser, a row ties that array to its language
 * code, and two functions hand out the rows as spans. The tables have static storage, so the
 * returned views stay valid for the whole run and nothing is copied.
 */
#include "ddd/report/text/TranslationData.h"

#include <array>

namespace ddd::report {
namespace {

// Each included file holds the pairs of one language, one `{"German", "translation"},` line per
// text.
constexpr TextPair kBg[] = {
#include "ddd/report/text/lang/bg.inc"
};
// The array takes its length from the included lines, so a pair can be added there without
// touching a count here.
constexpr TextPair kCa[] = {
#include "ddd/report/text/lang/ca.inc"
};
constexpr TextPair kCs[] = {
#include "ddd/report/text/lang/cs.inc"
};
constexpr TextPair kDa[] = {
#include "ddd/report/text/lang/da.inc"
};
constexpr TextPair kDeCH[] = {
#include "ddd/report/text/lang/de-CH.inc"
};
constexpr TextPair kEl[] = {
#include "ddd/report/text/lang/el.inc"
};
constexpr TextPair kEn[] = {
#include "ddd/report/text/lang/en.inc"
};
constexpr TextPair kEs[] = {
#include "ddd/report/text/lang/es.inc"
};
constexpr TextPair kEt[] = {
#include "ddd/report/text/lang/et.inc"
};
constexpr TextPair kFi[] = {
#include "ddd/report/text/lang/fi.inc"
};
constexpr TextPair kFr[] = {
#include "ddd/report/text/lang/fr.inc"
};
constexpr TextPair kGa[] = {
#include "ddd/report/text/lang/ga.inc"
};
constexpr TextPair kHr[] = {
#include "ddd/report/text/lang/hr.inc"
};
constexpr TextPair kHu[] = {
#include "ddd/report/text/lang/hu.inc"
};
constexpr TextPair kIs[] = {
#include "ddd/report/text/lang/is.inc"
};
constexpr TextPair kIt[] = {
#include "ddd/report/text/lang/it.inc"
};
constexpr TextPair kLb[] = {
#include "ddd/report/text/lang/lb.inc"
};
constexpr TextPair kLt[] = {
#include "ddd/report/text/lang/lt.inc"
};
constexpr TextPair kLv[] = {
#include "ddd/report/text/lang/lv.inc"
};
constexpr TextPair kMt[] = {
#include "ddd/report/text/lang/mt.inc"
};
constexpr TextPair kNb[] = {
#include "ddd/report/text/lang/nb.inc"
};
constexpr TextPair kNl[] = {
#include "ddd/report/text/lang/nl.inc"
};
constexpr TextPair kPl[] = {
#include "ddd/report/text/lang/pl.inc"
};
constexpr TextPair kPt[] = {
#include "ddd/report/text/lang/pt.inc"
};
constexpr TextPair kRo[] = {
#include "ddd/report/text/lang/ro.inc"
};
constexpr TextPair kSk[] = {
#include "ddd/report/text/lang/sk.inc"
};
constexpr TextPair kSl[] = {
#include "ddd/report/text/lang/sl.inc"
};
constexpr TextPair kSv[] = {
#include "ddd/report/text/lang/sv.inc"
};
constexpr TextPair kUk[] = {
#include "ddd/report/text/lang/uk.inc"
};
constexpr TextPair kRu[] = {
#include "ddd/report/text/lang/ru.inc"
};

// The count must grow with the list: a surplus row fails to compile, but a missing one leaves a
// row with an empty code and no pairs. The row order is what callers of fullLanguageRows() see.
constexpr std::array<LanguageRow, 28> kFullRows{{
    {"bg", kBg}, {"ca", kCa}, {"cs", kCs}, {"da", kDa}, {"de-CH", kDeCH}, {"el", kEl}, {"en", kEn},
    {"es", kEs}, {"et", kEt}, {"fi", kFi}, {"fr", kFr}, {"ga", kGa},      {"hr", kHr}, {"hu", kHu},
    {"is", kIs}, {"it", kIt}, {"lb", kLb}, {"lt", kLt}, {"lv", kLv},      {"mt", kMt}, {"nb", kNb},
    {"nl", kNl}, {"pl", kPl}, {"pt", kPt}, {"ro", kRo}, {"sk", kSk},      {"sl", kSl}, {"sv", kSv},
}};

// Kept apart from kFullRows, so a walk over the full languages meets neither uk nor ru.
constexpr std::array<LanguageRow, 2> kPartialRows{{
    {"uk", kUk},
    {"ru", kRu},
}};

}  // namespace

std::span<const LanguageRow> fullLanguageRows() { return kFullRows; }

// A caller that wants every language has to walk this span as well as the full one.
std::span<const LanguageRow> partialLanguageRows() { return kPartialRows; }

}  // namespace ddd::report
