#include "ddd/common/System.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "ddd/platform/Locale.h"
#include "ddd/common/CsvSeparator.h"
#include "tests/support/ScopedEnv.h"

namespace {

using ddd::testing::ScopedEnv;

TEST(System, FillRandomFillsLargeBuffers) {
    std::array<std::uint8_t, 4096> a{};
    std::array<std::uint8_t, 4096> b{};
    ASSERT_TRUE(ddd::app::fillRandom(a.data(), a.size()));
    ASSERT_TRUE(ddd::app::fillRandom(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(ddd::app::fillRandom(nullptr, 0));
}

TEST(System, CsvSeparatorCharacters) {
    int allowed = 0;
    for (int c = 0; c < 256; ++c) allowed += ddd::report::isCsvSeparatorChar(static_cast<char>(c));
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

TEST(System, ListSeparatorIsSemicolonWithoutAUsableLocale) {
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(ddd::platform::userListSeparator(), "");
    EXPECT_EQ(ddd::app::localeListSeparator(), ';');
    ScopedEnv missing("LC_ALL", "xx_XX.UTF-8");  // not installed
    EXPECT_EQ(ddd::app::localeListSeparator(), ';');
}

TEST(System, ListSeparatorFollowsTheDecimalSeparator) {
    struct Case {
        const char* locale;
        char separator;
    };
    int tried = 0;
    for (const Case c : {Case{"de_DE.UTF-8", ';'}, Case{"en_US.UTF-8", ','},
                         Case{"en_GB.UTF-8", ','}, Case{"fr_FR.UTF-8", ';'}}) {
        ScopedEnv all("LC_ALL", c.locale);
        if (ddd::platform::userListSeparator().empty()) continue;  // not installed here
        ++tried;
        EXPECT_EQ(ddd::app::localeListSeparator(), c.separator) << c.locale;
    }
    if (tried == 0) GTEST_SKIP() << "no matching locale installed";
}

}  // namespace
