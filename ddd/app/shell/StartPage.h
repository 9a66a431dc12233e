#pragma once

// The start page of both windows: the template filled from the settings.

#include <string>
#include <string_view>

#include "ddd/app/engine/UiLoader.h"
#include "ddd/app/shell/Pages.h"

namespace ddd::app {

// " data-theme=\"dark\"" for the theme "dark" exactly, else " data-theme=\"light\"".
std::string themeAttribute(std::string_view theme);

// True for a text that may stand in the page as a language: 1 to 8 ASCII letters and "-".
bool isPageLanguageCode(std::string_view code);

// The page language: uiLang when the language was chosen and uiLang is a language code, else
// the locale name when it is one, else "en".
std::string pageLanguage(bool langChosen, std::string_view uiLang, std::string_view localeName);

// The page language of a window started now, from the settings and the locale.
std::string windowLanguage();

struct StartPageValues {
    std::string lang;
    std::string themeAttribute;
    bool chosen = false;
    bool askStats = false;
};

// Fills a template: the text table first, then the flags, every "__LANG__", then the theme.
// Inserted text is never searched again. Missing placeholders are skipped.
std::string fillStartPage(std::string_view templ, std::string_view textTable, const StartPageValues& values);

// The filled start page for a window, from the current settings and the locale. askUsage: the
// usage-statistics question is still open (only the dashboard window asks it).
std::string mainPageHtml(StartWindow window, bool askUsage);

// Makes the loader serve the files the windows' pages ask for after their first view.
void servePageFiles(engine::UiLoader& loader);

}  // namespace ddd::app
