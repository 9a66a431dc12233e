/*
 * Fixes how paths are treated as text on Linux: normal form, comparison key, trimmed form, roots,
 * equality and containment. The inputs are plain strings, and the paths they name need not exist.
 */
#include "ddd/walk/PathText.h"

#include <gtest/gtest.h>

namespace {

using namespace ddd::walk;

TEST(PathText, NormalFormKeyAndTrimmedFormOfLinuxPaths) {
    struct Case {
        const char* text;
        const char* normal;
        const char* key;
        const char* trimmed;
    };
    // The normal form resolves dots, while the trimmed form just loses trailing slashes. A ".."
    // above "/" is dropped, but a relative path keeps it: "a/../../b" becomes "../b".
    const Case cases[] = {
        {"", "", "", ""},
        {"/", "/", "/", "/"},
        {"//", "/", "/", "/"},
        {"/a/./b/../c/", "/a/c", "/a/c", "/a/./b/../c"},
        {"a/..", ".", ".", "a/.."},
        {"/..", "/", "/", "/.."},
        {"../../x", "../../x", "../../x", "../../x"},
        {"a/../../b", "../b", "../b", "a/../../b"},
        {"/Daten/", "/Daten", "/Daten", "/Daten"},
        {"/a\\b", "/a\\b", "/a\\b", "/a\\b"},  // a backslash is part of a name
        {"/Ä/x//", "/Ä/x", "/Ä/x", "/Ä/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalPath(c.text), c.normal);
        EXPECT_EQ(pathKey(c.text), c.key);
        EXPECT_EQ(trimmedPath(c.text).native(), c.trimmed);
        EXPECT_EQ(longPathForm(c.text).native(), c.text);
        EXPECT_EQ(foldedUtf8Path(c.text), c.text);
    }
}

TEST(PathText, RootsKeysAndEquality) {
    EXPECT_TRUE(parseRoot("/x").absolute);
    EXPECT_EQ(parseRoot("/x").length, 1u);
    EXPECT_FALSE(parseRoot("x").absolute);
    EXPECT_TRUE(parseRoot("").text.empty());

    // The empty path yields no key.
    EXPECT_EQ(pathKeys({"", "/Data/"}), std::vector<std::string>{"/Data"});
    EXPECT_TRUE(equalPathsIgnoringCase("/a/b", "/a/b"));
    EXPECT_FALSE(equalPathsIgnoringCase("/a/b", "/A/b"));
    EXPECT_FALSE(equalPathsIgnoringCase("/a/b", "/a/b/"));
    EXPECT_TRUE(absolutePath("rel").is_absolute());
    EXPECT_EQ(absolutePath("/x/../y").native(), "/x/../y");

    EXPECT_TRUE(keyIsSameOrInside("/a", "/a"));
    EXPECT_TRUE(keyIsSameOrInside("/a", "/a/b"));
    EXPECT_TRUE(keyIsSameOrInside("/", "/a"));
    // "/a" begins the text "/ab" but does not contain it: a match must end at a slash. The empty
    // key contains nothing.
    EXPECT_FALSE(keyIsSameOrInside("/a", "/ab"));
    EXPECT_FALSE(keyIsSameOrInside("", "/a"));
}

}  // namespace
