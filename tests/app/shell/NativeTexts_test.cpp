/*
 * Holds the dialog and menu translation tables to their key and language lists, and checks what a
 * lookup gives when it finds nothing. The German sentence is itself the key, so a missing
 * translation comes back as readable German rather than as an error. The tables are checked for
 * completeness first, then the lists for size and order, then single lookups through dialogText
 * and menuText.
 */
#include "ddd/app/shell/NativeTexts.h"

#include "ddd/app/shell/Dialogs.h"

#include <gtest/gtest.h>

namespace ddd::app {
namespace {

TEST(NativeTexts, EveryLanguageHasEveryKeyAndNoMore) {
    for (const NativeTextTable* table : {&dialogTextTable(), &menuTextTable()}) {
        // The key list is picked by the table's address, which works only because each accessor
        // returns a reference to the same object on every call.
        const auto& keys = table == &dialogTextTable() ? dialogTextKeys() : menuTextKeys();
        ASSERT_EQ(table->size(), 28u);
        for (const auto& [code, texts] : *table) {
            // Equal sizes together with every key found below leave no room for an extra key in a
            // language.
            EXPECT_EQ(texts.size(), keys.size()) << code;
            for (const std::string& key : keys) {
                const auto it = texts.find(key);
                // This has to be an ASSERT: the next line reads through the iterator, which must
                // not be the end.
                ASSERT_NE(it, texts.end()) << code << ": " << key;
                EXPECT_FALSE(it->second.empty()) << code << ": " << key;
            }
        }
    }
}

TEST(NativeTexts, KeyAndLanguageLists) {
    ASSERT_EQ(dialogTextKeys().size(), 22u);
    EXPECT_EQ(dialogTextKeys().front(), "Ordner mit den .ddd-Dateien wählen");
    EXPECT_EQ(dialogTextKeys()[13], "Hier ablegen");
    EXPECT_EQ(dialogTextKeys()[20], "Alle Dateien");
    EXPECT_EQ(dialogTextKeys().back(), kReportWindowGone);
    ASSERT_EQ(menuTextKeys().size(), 15u);
    EXPECT_EQ(menuTextKeys().front(), "Über QUORVELIN DDD");
    EXPECT_EQ(menuTextKeys().back(), "Zoomen");
    // The order counts in the comparison. Plain "de" is not among the 28, since German is the key
    // language; only the Swiss variant has an entry.
    const std::vector<std::string> languages{
        "bg", "ca", "cs", "da", "de-CH", "el", "en", "es", "et", "fi", "fr", "ga", "hr", "hu",
        "is", "it", "lb", "lt", "lv",    "mt", "nb", "nl", "pl", "pt", "ro", "sk", "sl", "sv"};
    EXPECT_EQ(dialogLanguages(), languages);
    EXPECT_EQ(menuLanguages(), languages);
}

TEST(NativeTexts, Lookups) {
    EXPECT_EQ(dialogText("en", "Hier speichern"), "Save here");
    EXPECT_EQ(dialogText("fr", "Hier speichern"), "Enregistrer ici");
    EXPECT_EQ(dialogText("fr", "Alle Dateien"), "Tous les fichiers");
    // From here to the "Ordner" line each lookup falls back to the key: "de" and "tr" are not
    // listed, "EN" differs in case, "" is no language, and "Ordner" is an unknown key in a known
    // language.
    EXPECT_EQ(dialogText("de", "Hier speichern"), "Hier speichern");
    EXPECT_EQ(dialogText("EN", "Hier speichern"), "Hier speichern");
    EXPECT_EQ(dialogText("", "Hier speichern"), "Hier speichern");
    EXPECT_EQ(dialogText("tr", "Alle Dateien"), "Alle Dateien");
    EXPECT_EQ(dialogText("en", "Ordner"), "Ordner");
    EXPECT_EQ(menuText("en", "Im Dock ablegen"), "Minimize");
    EXPECT_EQ(menuText("en", "Zoomen"), "Zoom");
    EXPECT_EQ(menuText("fr", "Zoomen"), "Réduire/agrandir");
    for (const std::string& key : dialogTextKeys()) EXPECT_EQ(dialogText("de-CH", key), key);
    for (const std::string& key : menuTextKeys()) EXPECT_EQ(menuText("de-CH", key), key);
}

}  // namespace
}  // namespace ddd::app
