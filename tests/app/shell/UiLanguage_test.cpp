/*
 * Checks how a language code is reduced to one of the menu languages, how the stored code is read
 * through a callback, and how the folder dialog gets its translated title and label. The system
 * locale comes from environment variables, which the last test sets and clears itself.
 */
#include "ddd/app/shell/UiLanguage.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ddd/app/shell/NativeTexts.h"
#include "ddd/report/text/Languages.h"
#include "tests/support/ScopedEnv.h"

namespace ddd::app {
namespace {

// Case is ignored and a region is dropped, except for de-CH, which must match as a whole:
// de-CH-1996 gives de. The codes no and nn both lead to nb. Only a hyphen separates, so fr_FR
// falls to en.
TEST(UiLanguage, Normalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "en"},           {"de", "de"},       {"DE", "de"},       {"de-AT", "de"},
        {"de-CH-1996", "de"}, {"de-CH", "de-CH"}, {"DE-CH", "de-CH"}, {"de-ch", "de-CH"},
        {"fr", "fr"},         {"FR", "fr"},       {"fr-CA", "fr"},    {"en-US", "en"},
        {"pt-BR", "pt"},      {"nb", "nb"},       {"nb-NO", "nb"},    {"no", "nb"},
        {"nn-NO", "nb"},      {"uk", "en"},       {"ru-RU", "en"},    {"tr", "en"},
        {"fr_FR", "en"},      {"-fr", "en"},      {" de", "en"},
    };
    for (const auto& [code, want] : cases) EXPECT_EQ(normalizeUiLanguage(code), want) << code;
    // Each menu language must map to itself, in lower case too, or a language picked in the menu
    // would not survive being stored.
    for (const std::string& code : menuLanguages()) {
        EXPECT_EQ(normalizeUiLanguage(code), code);
        EXPECT_EQ(normalizeUiLanguage(report::asciiLower(code)), code);
    }
}

TEST(UiLanguage, StoredLanguageAndFailures) {
    EXPECT_EQ(uiLanguage([] { return std::string("de"); }), "de");
    EXPECT_EQ(uiLanguage([] { return std::string("ru"); }), "en");
    // A reader that throws, like a missing one, gives en, and the exception does not get out.
    EXPECT_EQ(uiLanguage([]() -> std::string { throw std::runtime_error("unreadable"); }), "en");
    EXPECT_EQ(uiLanguage({}), "en");
}

TEST(UiLanguage, FolderDialogShowsTranslatedKeys) {
    std::string title, label;
    const FolderChooser chooser = [&](const std::string& t, const std::string& l) {
        title = t;
        label = l;
        return std::string("/tmp/picked");
    };
    // fr-CA becomes fr first. The German texts serve as keys, so with "de" they are shown as they
    // stand.
    const std::string lang = uiLanguage([] { return std::string("fr-CA"); });
    EXPECT_EQ(chooseFolderTranslated(chooser, lang, "Standard-Ordner für Berichte wählen",
                                     "Ordner wählen"),
              "/tmp/picked");
    EXPECT_EQ(title, "Choisissez le dossier par défaut pour les rapports");
    EXPECT_EQ(label, "Choisir le dossier");
    chooseFolderTranslated(chooser, "de", "Ordner wählen", "Kein Schlüssel");
    EXPECT_EQ(title, "Ordner wählen");
    EXPECT_EQ(label, "Kein Schlüssel");
}

TEST(UiLanguage, SystemLocaleNameComesFromTheEnvironment) {
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are unset, or the machine's own
    // values could decide the result.
    testing::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
    {
        testing::ScopedEnv lang("LANG", "de_DE.UTF-8");
        // The character set is dropped and the underscore becomes a hyphen, the form that
        // normalizeUiLanguage can split.
        EXPECT_EQ(systemLocaleName(), "de-DE");
        EXPECT_EQ(normalizeUiLanguage(systemLocaleName()), "de");
    }
    testing::ScopedEnv lang("LANG", std::nullopt);
    EXPECT_EQ(systemLocaleName(), "");
}

}  // namespace
}  // namespace ddd::app
