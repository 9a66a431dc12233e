/*
 * Holds the native dialog and menu texts in 28 languages, keyed by their German wording. The
 * language files are included twice under opposite macro definitions, which gives one constant
 * array per language and kind, and kLanguages ties both arrays to a language code. On first use
 * buildTable copies one kind into nested maps that serve the lookups and the language lists, while
 * the key lists come straight from the arrays. A text that is not found comes back in German, so
 * plain German needs no entry of its own.
 */
#include "ddd/app/shell/NativeTexts.h"

#include <array>
#include <span>

namespace ddd::app {
namespace {

// Both views point at constant text that lives as long as the program, which a constexpr array
// requires; the pair owns nothing.
struct NativePair {
    // The German wording is the key, so changing it at a call means changing it in the language
    // files too, or the lookup falls back to German.
    std::string_view german;
    std::string_view text;
};

// Spans let arrays of different lengths share one row type. They refer to the arrays below and
// copy nothing.
struct NativeLanguage {
    std::string_view code;
    std::span<const NativePair> dialog;
    std::span<const NativePair> menu;
};

// Each language file lists its dialog texts (DIALOG) and its menu texts (MENU); it is read twice,
// once for each kind.
#define DIALOG(german, text) {german, text},
// Expands to nothing, so the menu lines vanish from this pass. The other macro brings its own
// comma, and the one after the last entry is allowed in an initializer. A new kind of line would
// need a definition in both passes.
#define MENU(german, text)
// The array takes its length from the entries. Standard C++ allows no empty initializer here, so a
// language file needs at least one DIALOG line, and for the second pass at least one MENU line.
constexpr NativePair kDialogBg[] = {
#include "ddd/app/native/bg.inc"
};
constexpr NativePair kDialogCa[] = {
#include "ddd/app/native/ca.inc"
};
constexpr NativePair kDialogCs[] = {
#include "ddd/app/native/cs.inc"
};
constexpr NativePair kDialogDa[] = {
#include "ddd/app/native/da.inc"
};
// An identifier cannot hold a hyphen, so the array name drops it; the code in kLanguages keeps it
// as "de-CH".
constexpr NativePair kDialogDeCH[] = {
#include "ddd/app/native/de-CH.inc"
};
constexpr NativePair kDialogEl[] = {
#include "ddd/app/native/el.inc"
};
constexpr NativePair kDialogEn[] = {
#include "ddd/app/native/en.inc"
};
constexpr NativePair kDialogEs[] = {
#include "ddd/app/native/es.inc"
};
constexpr NativePair kDialogEt[] = {
#include "ddd/app/native/et.inc"
};
constexpr NativePair kDialogFi[] = {
#include "ddd/app/native/fi.inc"
};
constexpr NativePair kDialogFr[] = {
#include "ddd/app/native/fr.inc"
};
constexpr NativePair kDialogGa[] = {
#include "ddd/app/native/ga.inc"
};
constexpr NativePair kDialogHr[] = {
#include "ddd/app/native/hr.inc"
};
constexpr NativePair kDialogHu[] = {
#include "ddd/app/native/hu.inc"
};
constexpr NativePair kDialogIs[] = {
#include "ddd/app/native/is.inc"
};
constexpr NativePair kDialogIt[] = {
#include "ddd/app/native/it.inc"
};
constexpr NativePair kDialogLb[] = {
#include "ddd/app/native/lb.inc"
};
constexpr NativePair kDialogLt[] = {
#include "ddd/app/native/lt.inc"
};
constexpr NativePair kDialogLv[] = {
#include "ddd/app/native/lv.inc"
};
constexpr NativePair kDialogMt[] = {
#include "ddd/app/native/mt.inc"
};
constexpr NativePair kDialogNb[] = {
#include "ddd/app/native/nb.inc"
};
constexpr NativePair kDialogNl[] = {
#include "ddd/app/native/nl.inc"
};
constexpr NativePair kDialogPl[] = {
#include "ddd/app/native/pl.inc"
};
constexpr NativePair kDialogPt[] = {
#include "ddd/app/native/pt.inc"
};
constexpr NativePair kDialogRo[] = {
#include "ddd/app/native/ro.inc"
};
constexpr NativePair kDialogSk[] = {
#include "ddd/app/native/sk.inc"
};
constexpr NativePair kDialogSl[] = {
#include "ddd/app/native/sl.inc"
};
constexpr NativePair kDialogSv[] = {
#include "ddd/app/native/sv.inc"
};
#undef DIALOG
#undef MENU

// The roles are swapped for the second reading of the same files. The #undef lines before this are
// needed, because a macro may not be redefined with a different body.
#define DIALOG(german, text)
#define MENU(german, text) {german, text},
// A language needs this array even if its dialog array exists, since its row in kLanguages names
// both.
constexpr NativePair kMenuBg[] = {
#include "ddd/app/native/bg.inc"
};
constexpr NativePair kMenuCa[] = {
#include "ddd/app/native/ca.inc"
};
constexpr NativePair kMenuCs[] = {
#include "ddd/app/native/cs.inc"
};
constexpr NativePair kMenuDa[] = {
#include "ddd/app/native/da.inc"
};
constexpr NativePair kMenuDeCH[] = {
#include "ddd/app/native/de-CH.inc"
};
constexpr NativePair kMenuEl[] = {
#include "ddd/app/native/el.inc"
};
constexpr NativePair kMenuEn[] = {
#include "ddd/app/native/en.inc"
};
constexpr NativePair kMenuEs[] = {
#include "ddd/app/native/es.inc"
};
constexpr NativePair kMenuEt[] = {
#include "ddd/app/native/et.inc"
};
constexpr NativePair kMenuFi[] = {
#include "ddd/app/native/fi.inc"
};
constexpr NativePair kMenuFr[] = {
#include "ddd/app/native/fr.inc"
};
constexpr NativePair kMenuGa[] = {
#include "ddd/app/native/ga.inc"
};
constexpr NativePair kMenuHr[] = {
#include "ddd/app/native/hr.inc"
};
constexpr NativePair kMenuHu[] = {
#include "ddd/app/native/hu.inc"
};
constexpr NativePair kMenuIs[] = {
#include "ddd/app/native/is.inc"
};
constexpr NativePair kMenuIt[] = {
#include "ddd/app/native/it.inc"
};
constexpr NativePair kMenuLb[] = {
#include "ddd/app/native/lb.inc"
};
constexpr NativePair kMenuLt[] = {
#include "ddd/app/native/lt.inc"
};
constexpr NativePair kMenuLv[] = {
#include "ddd/app/native/lv.inc"
};
constexpr NativePair kMenuMt[] = {
#include "ddd/app/native/mt.inc"
};
constexpr NativePair kMenuNb[] = {
#include "ddd/app/native/nb.inc"
};
constexpr NativePair kMenuNl[] = {
#include "ddd/app/native/nl.inc"
};
constexpr NativePair kMenuPl[] = {
#include "ddd/app/native/pl.inc"
};
constexpr NativePair kMenuPt[] = {
#include "ddd/app/native/pt.inc"
};
constexpr NativePair kMenuRo[] = {
#include "ddd/app/native/ro.inc"
};
constexpr NativePair kMenuSk[] = {
#include "ddd/app/native/sk.inc"
};
constexpr NativePair kMenuSl[] = {
#include "ddd/app/native/sl.inc"
};
constexpr NativePair kMenuSv[] = {
#include "ddd/app/native/sv.inc"
};
#undef DIALOG
#undef MENU

// A new language needs an include in both passes, a row here and a higher count. Too many rows do
// not compile, but too few do, and leave a row with an empty code and no texts. The first row also
// supplies the key lists.
constexpr std::array<NativeLanguage, 28> kLanguages{{
    {"bg", kDialogBg, kMenuBg}, {"ca", kDialogCa, kMenuCa},        {"cs", kDialogCs, kMenuCs},
    {"da", kDialogDa, kMenuDa}, {"de-CH", kDialogDeCH, kMenuDeCH}, {"el", kDialogEl, kMenuEl},
    {"en", kDialogEn, kMenuEn}, {"es", kDialogEs, kMenuEs},        {"et", kDialogEt, kMenuEt},
    {"fi", kDialogFi, kMenuFi}, {"fr", kDialogFr, kMenuFr},        {"ga", kDialogGa, kMenuGa},
    {"hr", kDialogHr, kMenuHr}, {"hu", kDialogHu, kMenuHu},        {"is", kDialogIs, kMenuIs},
    {"it", kDialogIt, kMenuIt}, {"lb", kDialogLb, kMenuLb},        {"lt", kDialogLt, kMenuLt},
    {"lv", kDialogLv, kMenuLv}, {"mt", kDialogMt, kMenuMt},        {"nb", kDialogNb, kMenuNb},
    {"nl", kDialogNl, kMenuNl}, {"pl", kDialogPl, kMenuPl},        {"pt", kDialogPt, kMenuPt},
    {"ro", kDialogRo, kMenuRo}, {"sk", kDialogSk, kMenuSk},        {"sl", kDialogSl, kMenuSl},
    {"sv", kDialogSv, kMenuSv},
}};

using PairsOf = std::span<const NativePair> (*)(const NativeLanguage&);

// pairsOf picks the dialog or the menu half of a row, so one builder serves both tables.
NativeTextTable buildTable(PairsOf pairsOf) {
    NativeTextTable table;
    for (const NativeLanguage& language : kLanguages) {
        // std::less<> lets lookup search with a string_view without building a string first.
        std::map<std::string, std::string, std::less<>> texts;
        // emplace keeps what is already there, so a German text listed twice in one file keeps its
        // first translation.
        for (const NativePair& pair : pairsOf(language)) texts.emplace(pair.german, pair.text);
        table.emplace(language.code, std::move(texts));
    }
    return table;
}

std::vector<std::string> keysOf(PairsOf pairsOf) {
    std::vector<std::string> keys;
    // Read from the array and not from the table, because the map would sort the keys and lose the
    // order of the file.
    for (const NativePair& pair : pairsOf(kLanguages.front())) keys.emplace_back(pair.german);
    return keys;
}

// The codes are the table's keys, so plain "de" is not among them although German is what the
// lookups fall back to.
std::vector<std::string> languagesOf(const NativeTextTable& table) {
    std::vector<std::string> codes;
    for (const auto& entry : table) codes.push_back(entry.first);
    return codes;
}

std::string lookup(const NativeTextTable& table, std::string_view language,
                   std::string_view german) {
    // The code has to match in full: "en" finds the English texts, while "en-GB" is not shortened
    // to "en" and gives the German text back. A known language that lacks the text does the same.
    const auto lang = table.find(language);
    if (lang == table.end()) return std::string(german);
    const auto text = lang->second.find(german);
    return text == lang->second.end() ? std::string(german) : text->second;
}

// Plain functions, so that their addresses can be passed as PairsOf.
std::span<const NativePair> dialogPairs(const NativeLanguage& l) { return l.dialog; }
std::span<const NativePair> menuPairs(const NativeLanguage& l) { return l.menu; }

}  // namespace

const NativeTextTable& dialogTextTable() {
    // Built on the first call. C++ runs this initialisation once even when several threads arrive
    // together, and later calls return the same table.
    static const NativeTextTable table = buildTable(dialogPairs);
    return table;
}

const NativeTextTable& menuTextTable() {
    // Built apart from the dialog table, so a text listed just under MENU is not found through
    // dialogText, nor the other way round.
    static const NativeTextTable table = buildTable(menuPairs);
    return table;
}

std::string dialogText(std::string_view language, std::string_view german) {
    return lookup(dialogTextTable(), language, german);
}

std::string menuText(std::string_view language, std::string_view german) {
    return lookup(menuTextTable(), language, german);
}

// The key lists follow the order of the language files, which list every key in the same order
// (the tests hold every language to it).
const std::vector<std::string>& dialogTextKeys() {
    // Filling this list does not build the dialog table.
    static const std::vector<std::string> keys = keysOf(dialogPairs);
    return keys;
}

const std::vector<std::string>& menuTextKeys() {
    static const std::vector<std::string> keys = keysOf(menuPairs);
    return keys;
}

const std::vector<std::string>& dialogLanguages() {
    // Asking for the languages builds the dialog table if nothing has used it yet.
    static const std::vector<std::string> codes = languagesOf(dialogTextTable());
    return codes;
}

const std::vector<std::string>& menuLanguages() {
    // Gives the same codes as dialogLanguages, since both tables get an entry for each row of
    // kLanguages.
    static const std::vector<std::string> codes = languagesOf(menuTextTable());
    return codes;
}

}  // namespace ddd::app
