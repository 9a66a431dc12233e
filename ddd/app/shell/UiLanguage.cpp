/*
 * Settles which language the native dialogs use and opens the folder dialog with texts in it. A
 * stored code is matched in steps from exact to general: the full code, then its part before the
 * first "-", then "en". Reading the setting may throw, and uiLanguage turns that into "en" so a
 * dialog can still be shown.
 */
#include "ddd/app/shell/UiLanguage.h"

#include "ddd/app/shell/NativeTexts.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/platform/Locale.h"
#include "ddd/report/text/Languages.h"

namespace ddd::app {

std::string normalizeUiLanguage(std::string_view code) {
    if (code.empty()) return "en";
    const std::string lower = ddd::report::asciiLower(code);
    // Tested before the shortening below, which would turn it into plain "de".
    if (lower == "de-ch") return "de-CH";
    const std::vector<std::string>& languages = menuLanguages();
    for (const std::string& language : languages) {
        if (ddd::report::asciiLower(language) == lower) return language;
    }
    // Without a "-" this is the whole code. "fr-CA" becomes "fr", which is returned if the table
    // has it.
    const std::string primary = lower.substr(0, lower.find('-'));
    if (primary == "de") return "de";
    if (primary == "nn" || primary == "no") return "nb";
    for (const std::string& language : languages) {
        if (language == primary) return primary;
    }
    return "en";
}

std::string systemLocaleName() { return platform::userLocaleName(); }

std::string uiLanguage(const std::function<std::string()>& readStoredUiLang) noexcept {
    try {
        // An empty reader throws when called, so it ends in "en" too.
        return normalizeUiLanguage(readStoredUiLang());
    } catch (...) {
        return "en";
    }
}

std::string uiLanguage() noexcept {
    return uiLanguage([] { return loadSettings().uiLang; });
}

std::string chooseFolderTranslated(const FolderChooser& chooseFolder, std::string_view uiLang,
                                   const char* titleKey, const char* buttonKey) {
    const std::string title = dialogText(uiLang, titleKey);
    const std::string okLabel = dialogText(uiLang, buttonKey);
    return chooseFolder(title, okLabel);
}

}  // namespace ddd::app
