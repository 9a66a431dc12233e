/*
 * Holds the translation tables, compiled into the program, and hands them out as two lists of rows
 * that pair a language code with its text pairs. The tables are constant data with static storage,
 * so the returned spans stay valid for the whole run and can be read from several threads without
 * locking. Adding a language takes an included file, an array here and a row in one of the two
 * lists.
 */
#include "ddd/report/TranslationData.h"

#include <array>

namespace ddd::report {
namespace {

// Each included file holds the pairs of one language, one `{"German", "translation"},` line per
// text.
constexpr TextPair kBg[] = {
#include "ddd/report/lang/bg.inc"
};
constexpr TextPair kCa[] = {
#include "ddd/report/lang/ca.inc"
};
constexpr TextPair kCs[] = {
#include "ddd/report/lang/cs.inc"
};
constexpr TextPair kDa[] = {
#include "ddd/report/lang/da.inc"
};
// The German variant is handled like any other language: its pairs are keyed by the German source
// text too.
constexpr TextPair kDeCH[] = {
#include "ddd/report/lang/de-CH.inc"
};
constexpr TextPair kEl[] = {
#include "ddd/report/lang/el.inc"
};
constexpr TextPair kEn[] = {
#include "ddd/report/lang/en.inc"
};
constexpr TextPair kEs[] = {
#include "ddd/report/lang/es.inc"
};
constexpr TextPair kEt[] = {
#include "ddd/report/lang/et.inc"
};
constexpr TextPair kFi[] = {
#include "ddd/report/lang/fi.inc"
};
constexpr TextPair kFr[] = {
#include "ddd/report/lang/fr.inc"
};
constexpr TextPair kGa[] = {
#include "ddd/report/lang/ga.inc"
};
constexpr TextPair kHr[] = {
#include "ddd/report/lang/hr.inc"
};
constexpr TextPair kHu[] = {
#include "ddd/report/lang/hu.inc"
};
constexpr TextPair kIs[] = {
#include "ddd/report/lang/is.inc"
};
constexpr TextPair kIt[] = {
#include "ddd/report/lang/it.inc"
};
constexpr TextPair kLb[] = {
#include "ddd/report/lang/lb.inc"
};
constexpr TextPair kLt[] = {
#include "ddd/report/lang/lt.inc"
};
constexpr TextPair kLv[] = {
#include "ddd/report/lang/lv.inc"
};
constexpr TextPair kMt[] = {
#include "ddd/report/lang/mt.inc"
};
constexpr TextPair kNb[] = {
#include "ddd/report/lang/nb.inc"
};
constexpr TextPair kNl[] = {
#include "ddd/report/lang/nl.inc"
};
constexpr TextPair kPl[] = {
#include "ddd/report/lang/pl.inc"
};
constexpr TextPair kPt[] = {
#include "ddd/report/lang/pt.inc"
};
constexpr TextPair kRo[] = {
#include "ddd/report/lang/ro.inc"
};
constexpr TextPair kSk[] = {
#include "ddd/report/lang/sk.inc"
};
constexpr TextPair kSl[] = {
#include "ddd/report/lang/sl.inc"
};
constexpr TextPair kSv[] = {
#include "ddd/report/lang/sv.inc"
};
constexpr TextPair kUk[] = {
#include "ddd/report/lang/uk.inc"
};
// As with the other arrays, the length comes from the included file, which must hold at least one
// pair because an array cannot be empty.
constexpr TextPair kRu[] = {
#include "ddd/report/lang/ru.inc"
};

// Keep the size in step with the rows: too many fail to compile, but too few would silently leave
// empty rows at the end. The rows are in alphabetical order of their codes.
constexpr std::array<LanguageRow, 28> kFullRows{{
    {"bg", kBg}, {"ca", kCa}, {"cs", kCs}, {"da", kDa}, {"de-CH", kDeCH}, {"el", kEl}, {"en", kEn},
    {"es", kEs}, {"et", kEt}, {"fi", kFi}, {"fr", kFr}, {"ga", kGa},      {"hr", kHr}, {"hu", kHu},
    {"is", kIs}, {"it", kIt}, {"lb", kLb}, {"lt", kLt}, {"lv", kLv},      {"mt", kMt}, {"nb", kNb},
    {"nl", kNl}, {"pl", kPl}, {"pt", kPt}, {"ro", kRo}, {"sk", kSk},      {"sl", kSl}, {"sv", kSv},
}};

// These rows are reachable through partialLanguageRows alone, so code that walks the full rows
// does not meet them.
constexpr std::array<LanguageRow, 2> kPartialRows{{
    {"uk", kUk},
    {"ru", kRu},
}};

}  // namespace

std::span<const LanguageRow> fullLanguageRows() { return kFullRows; }

std::span<const LanguageRow> partialLanguageRows() { return kPartialRows; }

}  // namespace ddd::report
