/*
 * Builds the HTML of a window's start page from its template, the settings and the system locale.
 * The language is settled first, because it selects which texts go into the table as well as what
 * the markup says. The table and the other values are then put into the template's placeholders in
 * a single pass. The files the page asks for later are registered with the loader separately.
 */
#include "ddd/app/shell/StartPage.h"

#include "ddd/app/shell/Pages.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/UiLanguage.h"

namespace ddd::app {

// Only the exact text "dark" gives the dark theme; an empty or unknown setting gives light. The
// leading space lets the result follow directly on a tag name or another attribute.
std::string themeAttribute(std::string_view theme) {
    return theme == "dark" ? " data-theme=\"dark\"" : " data-theme=\"light\"";
}

// Accepts one to eight ASCII letters or hyphens: "de-AT" passes, while "de_AT" and "es-419" do
// not. It checks the form only, not whether texts exist for the language.
bool isPageLanguageCode(std::string_view code) {
    if (code.empty() || code.size() > 8) return false;
    for (const char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')) return false;
    return true;
}

// A chosen language with an unusable code falls through to the locale, and an unusable locale to
// English.
std::string pageLanguage(bool langChosen, std::string_view uiLang, std::string_view localeName) {
    // The code lands inside the page's markup and script, so only plain codes get there.
    if (langChosen && isPageLanguageCode(uiLang)) return std::string(uiLang);
    if (isPageLanguageCode(localeName)) return std::string(localeName);
    return "en";
}

// "__LANG__" is replaced wherever it occurs, the other placeholders only at their first
// occurrence; later ones stay in the page as plain text. The slots are views, so the table and
// values must live until the call returns.
std::string fillStartPage(std::string_view templ, std::string_view textTable, const StartPageValues& values) {
    struct Slot {
        std::string_view placeholder;
        std::string_view value;
        bool every;
        bool done = false;
    } slots[] = {
        {"__I18N__", textTable, false},
        {"__CHOSEN__", values.chosen ? "true" : "false", false},
        {"__ASKSTATS__", values.askStats ? "true" : "false", false},
        {"__LANG__", values.lang, true},
        {"__THEME__", values.themeAttribute, false},
    };
    // One pass over the template: what a value brings along is never filled again.
    std::string page;
    page.reserve(templ.size() + textTable.size() + 64);
    std::size_t at = 0;
    while (at < templ.size()) {
        const std::size_t mark = templ.find("__", at);
        if (mark == std::string_view::npos) break;
        Slot* hit = nullptr;
        for (Slot& slot : slots)
            if (!slot.done && templ.substr(mark, slot.placeholder.size()) == slot.placeholder) hit = &slot;
        if (hit == nullptr) {
            // Only the first underscore is copied on a miss, so the search resumes at the second.
            // In "___LANG__" the first position fails and the next one matches.
            page.append(templ.substr(at, mark + 1 - at));
            at = mark + 1;
            continue;
        }
        page.append(templ.substr(at, mark - at));
        page.append(hit->value);
        hit->done = !hit->every;
        at = mark + hit->placeholder.size();
    }
    page.append(templ.substr(std::min(at, templ.size())));
    return page;
}

std::string windowLanguage() {
    const AppSettings settings = loadSettings();
    return pageLanguage(settings.langChosen, settings.uiLang, systemLocaleName());
}

std::string mainPageHtml(StartWindow window, bool askUsage) {
    // One load of the settings serves language, theme and chosen flag, so the three agree with
    // each other.
    const AppSettings settings = loadSettings();
    StartPageValues values;
    values.lang = pageLanguage(settings.langChosen, settings.uiLang, systemLocaleName());
    values.themeAttribute = themeAttribute(settings.theme);
    values.chosen = settings.langChosen;
    values.askStats = window == StartWindow::dashboard && askUsage;
    return fillStartPage(startPageTemplate(window), pageTextTable(values.lang, window), values);
}

void servePageFiles(engine::UiLoader& loader) {
    for (const PageFile& file : pageFiles()) loader.addFile(std::string(file.path), std::string(file.contentType), file.text);
}

}  // namespace ddd::app
