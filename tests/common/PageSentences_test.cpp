#include "ddd/common/PageSentences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/JsonRead.h"
#include "tests/support/SourceDir.h"

namespace {

using ddd::testing::JsonValue;

JsonValue pageTable(const std::string& code) {
    auto table = ddd::testing::readJsonFile((ddd::testing::sourceDir() / "ui/i18n" / (code + ".json")).string());
    EXPECT_TRUE(table.has_value()) << code;
    return std::move(table).value_or(JsonValue{});
}

// The key whose German page text is the sentence, or empty.
std::string keyOfGerman(const JsonValue& german, std::string_view sentence) {
    for (std::size_t i = 0; i < german.keys.size(); ++i) {
        if (german.items[i].kind == JsonValue::Kind::string && german.items[i].text == sentence) return german.keys[i];
    }
    return {};
}

// The page languages other than German and Swiss German, whose texts are German words.
std::vector<std::string> otherLanguages() {
    std::vector<std::string> codes;
    for (const auto& entry : std::filesystem::directory_iterator(ddd::testing::sourceDir() / "ui/i18n")) {
        const std::string code = entry.path().stem().string();
        if (entry.path().extension() == ".json" && code != "start" && code != "de" && code != "de-CH")
            codes.push_back(code);
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Every German sentence the program sends to a page is a German page text, so the page finds
// it, and the pages of every other language have a text of their own for it: the sentence
// reaches them translated, not in German.
TEST(PageSentences, EachIsAPageTextTranslatedInOtherLanguages) {
    const JsonValue german = pageTable("de");
    const std::vector<std::string> codes = otherLanguages();
    ASSERT_GE(codes.size(), 27u);
    std::vector<JsonValue> others;
    for (const std::string& code : codes) others.push_back(pageTable(code));
    for (const std::string_view sentence : ddd::sentence::kAll) {
        const std::string key = keyOfGerman(german, sentence);
        ASSERT_FALSE(key.empty()) << "no page text: " << sentence;
        for (std::size_t i = 0; i < others.size(); ++i) {
            const JsonValue& text = others[i][key];
            EXPECT_EQ(text.kind, JsonValue::Kind::string) << codes[i] << " " << key;
            EXPECT_NE(text.text, sentence) << codes[i] << " " << key;
        }
    }
}

}  // namespace
