/*
 * Checks random bytes, the characters allowed as CSV separator, and what is derived from the
 * locale variables. The locale tests set LC_ALL, LC_MESSAGES and LANG themselves, so the machine's
 * own settings do not decide the result. One locale result is a language name, the other the list
 * separator that goes with the locale's decimal separator.
 */
#include "ddd/common/System.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ddd/platform/Locale.h"
#include "ddd/common/CsvSeparator.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ddd::testing::ScopedEnv;

TEST(System, FillRandomFillsLargeBuffers) {
    // Both buffers start zeroed, so a fill that reports success but writes nothing leaves them
    // equal and fails the comparison below.
    std::array<std::uint8_t, 4096> a{};
    std::array<std::uint8_t, 4096> b{};
    ASSERT_TRUE(ddd::app::fillRandom(a.data(), a.size()));
    ASSERT_TRUE(ddd::app::fillRandom(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(ddd::app::fillRandom(nullptr, 0));
}

TEST(System, CsvSeparatorCharacters) {
    int allowed = 0;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) allowed += ddd::report::isCsvSeparatorChar(static_cast<char>(c));
    // ASCII has 32 punctuation characters; without the double quote and the apostrophe 30 are
    // left.
    EXPECT_EQ(allowed, 30);
    for (const char c : {';', ',', '|', ':', '+', '-', '.', '/', '!', '~'})
        EXPECT_TRUE(ddd::report::isCsvSeparatorChar(c)) << c;
    for (const char c : {'a', 'Z', '0', '"', '\'', ' ', '\t', '\x7F', '\xA7'})
        EXPECT_FALSE(ddd::report::isCsvSeparatorChar(c)) << int(c);
}

TEST(System, LocaleNames) {
    EXPECT_EQ(ddd::platform::localeNameOf("de_DE.UTF-8"), "de-DE");
    EXPECT_EQ(ddd::platform::localeNameOf("fr_CH@euro"), "fr-CH");
    EXPECT_EQ(ddd::platform::localeNameOf("de"), "de");
    EXPECT_EQ(ddd::platform::localeNameOf("C.UTF-8"), "");
    EXPECT_EQ(ddd::platform::localeNameOf("POSIX"), "");
    EXPECT_EQ(ddd::platform::localeNameOf(""), "");

    // The empty LC_ALL is passed over, so LC_MESSAGES decides until the inner scope gives LC_ALL a
    // value.
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "pl_PL.UTF-8");
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(ddd::platform::userLocaleName(), "pl-PL");
    {
        ScopedEnv allSet("LC_ALL", "it_IT");
        EXPECT_EQ(ddd::platform::userLocaleName(), "it-IT");
    }
    ScopedEnv noMessages("LC_MESSAGES", std::nullopt);
    EXPECT_EQ(ddd::platform::userLocaleName(), "de-DE");
}

// The locale is the first of LC_ALL, LC_MESSAGES and LANG that is set; LC_NUMERIC plays no part.
// de_DE.UTF-8 and en_US.UTF-8 must be installed (tools/install-deps.sh generates them).
TEST(System, ListSeparatorFollowsTheDecimalSeparatorOfTheLocale) {
    struct Case {
        // An empty optional removes the variable, while an empty string sets it to nothing; the
        // table needs both.
        std::optional<std::string> all, messages, lang;
        char separator;
    };
    const std::optional<std::string> unset;
    const Case cases[] = {
        {"de_DE.UTF-8", unset, unset, ';'},
        {"en_US.UTF-8", unset, unset, ','},
        {"C", unset, unset, ','},
        {"POSIX", unset, unset, ','},
        {"C.UTF-8", unset, unset, ','},
        {unset, unset, unset, ','},               // no locale at all
        {"xx_YY", unset, unset, ';'},             // cannot be loaded
        {"", "de_DE.UTF-8", "en_US.UTF-8", ';'},  // an empty value counts as unset
        {unset, "en_US.UTF-8", "de_DE.UTF-8", ','},
        {unset, unset, "de_DE.UTF-8", ';'},
    };
    // Stays German for all cases: if it were consulted, the en_US rows would give ';' instead of
    // ','.
    ScopedEnv numeric("LC_NUMERIC", "de_DE.UTF-8");
    for (const Case& c : cases) {
        ScopedEnv all("LC_ALL", c.all);
        ScopedEnv messages("LC_MESSAGES", c.messages);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(ddd::app::localeListSeparator(), c.separator)
            << c.all.value_or("-") << ' ' << c.messages.value_or("-") << ' '
            << c.lang.value_or("-");
    }
}

}  // namespace
