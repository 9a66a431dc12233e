#pragma once

#include <functional>
#include <string>
#include <string_view>

// The language of the native dialogs: the stored UI language turned into one of the languages
// of the dialog and menu texts.
namespace ddd::app {

// "de", "en" or one of the 28 codes of the menu-text table, spelled as the table spells it.
// Case does not matter; nothing is trimmed; "nn" and "no" read as "nb"; "en" is the last resort.
std::string normalizeUiLanguage(std::string_view code);

// The user's locale name such as "de-DE", as UTF-8; empty when the system gives none.
std::string systemLocaleName();

// The normalised UI language. `readStoredUiLang` reads the stored setting `uiLang` (the
// application shell passes a reader of the current settings); whatever it throws gives "en".
std::string uiLanguage(const std::function<std::string()>& readStoredUiLang) noexcept;
// The same for the setting `uiLang` of the stored settings.
std::string uiLanguage() noexcept;

// Opens a folder dialog with a title and an OK-button label (both shown unchanged) and returns
// the chosen folder, or an empty text when nothing was chosen.
using FolderChooser =
    std::function<std::string(const std::string& title, const std::string& okLabel)>;

// Looks the German title and button keys up in the dialog texts in `uiLang` (normally the
// result of uiLanguage()) and opens the dialog with them; its result is passed on unchanged.
std::string chooseFolderTranslated(const FolderChooser& chooseFolder, std::string_view uiLang,
                                   const char* titleKey, const char* buttonKey);

}  // namespace ddd::app
