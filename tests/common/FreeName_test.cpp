#include "ddd/common/FreeName.h"
#include "ddd/common/NewFileSet.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "tests/support/TempDir.h"

namespace ddd {
namespace {

TEST(FreeName, NumberedFormsKeepTheirExtensionAndFitTheLongestName) {
    const std::string longStem(251, 'a');                // with ".ddd": 255 bytes
    std::string umlauts;                                  // "ä" is two bytes: a cut lands inside one
    while (umlauts.size() < 249) umlauts += "\xC3\xA4";  // 250 bytes
    const struct {
        std::string name;
        unsigned n;
        std::string expected;
    } cases[] = {
        {"a.ddd", 1, "a.ddd"},
        {"a.ddd", 2, "a (2).ddd"},
        {"a (2).ddd", 3, "a (2) (3).ddd"},
        {"a.b.DDD", 12, "a.b (12).DDD"},
        {"noext", 5, "noext (5)"},
        {".ddd", 2, ".ddd (2)"},
        {longStem + ".ddd", 1, longStem + ".ddd"},
        {longStem + ".ddd", 2, std::string(247, 'a') + " (2).ddd"},
        {longStem + ".ddd", 999, std::string(245, 'a') + " (999).ddd"},
        {umlauts + ".ddd", 2, umlauts.substr(0, 246) + " (2).ddd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.n));
        const std::string numbered = numberedFileName(c.name, c.n);
        EXPECT_EQ(numbered, c.expected);
        EXPECT_LE(numbered.size(), std::max(kLongestFileName, c.name.size()));
        if (c.n >= 2) {
            const NumberedName split = splitNumberedName(numbered);
            EXPECT_EQ(split.number, c.n);
            EXPECT_EQ(numberedFileName(split.base, c.n), numbered);
        }
    }
    // A set's stem leaves room for its longest member's suffix.
    EXPECT_EQ(numberedStem(std::string(250, 'x'), 2, 20), std::string(231, 'x') + " (2)");
}

TEST(FreeName, OnlyNumbersTheSearchCanGiveAreNumbers) {
    for (const char* name : {"a (1).ddd", "a (0).ddd", "a (02).ddd", "a (1000).ddd", "a (x).ddd", "a(2).ddd", "(2).ddd",
                             "a (2)x.ddd", "a.ddd"}) {
        EXPECT_EQ(splitNumberedName(name).number, 0u) << name;
    }
    EXPECT_EQ(splitNumberedName("a (999)").base, "a");
}

// The search ends: at the first free name, at a name that cannot be looked at (its error), and
// after the last number.
TEST(FreeName, TheSearchForAFreeNumberEnds) {
    const std::set<unsigned> taken{1, 2, 4};
    FreeNumber free = firstFreeNumber([&](unsigned n, std::error_code&) { return !taken.contains(n); });
    EXPECT_EQ(free.number, 3u);
    EXPECT_FALSE(free.ec);
    EXPECT_EQ(firstFreeNumber([&](unsigned n, std::error_code&) { return !taken.contains(n); }, 4).number, 5u);

    unsigned looks = 0;
    free = firstFreeNumber([&](unsigned n, std::error_code& ec) {
        ++looks;
        if (n == 2) ec = std::error_code(EACCES, std::generic_category());
        return false;
    });
    EXPECT_EQ(free.number, 0u);
    EXPECT_EQ(free.ec, std::errc::permission_denied);
    EXPECT_EQ(looks, 2u);

    looks = 0;
    free = firstFreeNumber([&](unsigned, std::error_code&) { return ++looks, false; });
    EXPECT_EQ(free.number, 0u);
    EXPECT_EQ(free.ec, std::errc::file_exists);
    EXPECT_EQ(looks, kLastFreeNumber);
}

// A set of tables whose longest member fills the longest name: the second set's stem is shortened
// so that every member keeps its suffix.
TEST(FreeName, ASetOfLongestNamesIsNumberedWithinThem) {
    testing::TempDir temp;
    const std::string stem(kLongestFileName - 14, 's');
    const std::vector<SetMember> members{{"_Schichten.csv", "a"}, {".csv", "b"}};
    const PlacedSet first = placeNewFileSet(temp.path(), stem, members);
    ASSERT_TRUE(first.ok) << first.ec.message();
    const PlacedSet second = placeNewFileSet(temp.path(), stem, members);
    ASSERT_TRUE(second.ok) << second.ec.message();
    EXPECT_EQ(second.name, std::string(kLongestFileName - 18, 's') + " (2)");
    EXPECT_TRUE(std::filesystem::exists(temp.path() / (second.name + "_Schichten.csv")));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / (second.name + ".csv")));
}

}  // namespace
}  // namespace ddd
