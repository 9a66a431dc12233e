/*
 * Pins down how a batch output path is built from folder, driver name, month key and suffix, and
 * which inputs yield no path. The first three tests go through outputPathFor and the last checks
 * plainFileName on single names. Both answer an input they refuse with std::nullopt, while
 * characters that merely do not fit are replaced.
 */
#include "ddd/report/render/BatchPaths.h"

#include <gtest/gtest.h>

namespace ddd::report {
namespace {

TEST(BatchPaths, ComposesFolderDriverYearAndMonthFile) {
    EXPECT_EQ(outputPathFor("/srv/Berichte", "Beispiel_Fahrer", "2026/03", ".pdf"),
              "/srv/Berichte/Beispiel_Fahrer/2026/03.pdf");
    EXPECT_EQ(outputPathFor("/srv/Berichte/", "Beispiel_Fahrer", "2026/03", "_Belehrung.pdf"),
              "/srv/Berichte/Beispiel_Fahrer/2026/03_Belehrung.pdf");
    // An empty folder gives the path relative to the output folder (the letter's link).
    EXPECT_EQ(outputPathFor("", "Beispiel_Fahrer", "2026/12", "_Quellen.txt"),
              "Beispiel_Fahrer/2026/12_Quellen.txt");
}

TEST(BatchPaths, NamesNeverLeaveTheFolder) {
    // Slashes in the name become underscores, so "../../etc" ends up as the single component
    // ".._.._etc" and its dots no longer climb.
    EXPECT_EQ(outputPathFor("/out", "../../etc", "2026/03", ".pdf"), "/out/.._.._etc/2026/03.pdf");
    EXPECT_EQ(outputPathFor("/out", "/abs", "2026/03", ".pdf"), "/out/_abs/2026/03.pdf");
    EXPECT_EQ(outputPathFor("/out", "a\\b", "2026/03", "_x/../../y.csv"),
              "/out/a_b/2026/03_x_.._.._y.csv");
    // A bare ".." has no separator to replace and would still climb, so it is refused, as is an
    // empty name.
    EXPECT_EQ(outputPathFor("/out", "..", "2026/03", ".pdf"), std::nullopt);
    EXPECT_EQ(outputPathFor("/out", "", "2026/03", ".pdf"), std::nullopt);
}

TEST(BatchPaths, ShortOrOddMonthKeysAreRefused) {
    // A key needs four digits, a slash and a two-digit month from 01 to 12, with nothing after it.
    for (const char* key : {"", "2026", "2026/", "2026/3", "2026/13", "2026/00", "2026-03",
                            "20x6/03", "2026/03x", "2026/0a"}) {
        EXPECT_EQ(outputPathFor("/out", "d", key, ".pdf"), std::nullopt) << key;
    }
}

TEST(BatchPaths, PlainFileName) {
    EXPECT_EQ(plainFileName("Müller, Jörg"), "Müller, Jörg");
    // The literal is split because a hex escape swallows every hex digit that follows, and "c" is
    // one.
    EXPECT_EQ(plainFileName("a\nb\x7f"
                            "c"),
              "a_b_c");
    // The byte FF cannot occur in UTF-8; it is replaced by U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(plainFileName("x\xFFy"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(plainFileName("."), std::nullopt);
    EXPECT_EQ(plainFileName("..."), "...");
    // Cut to 255 bytes, never inside a character.
    const auto cut = plainFileName(std::string(254, 'a') + "ä");
    // "ä" takes two bytes, so the name has 256. Cutting at 255 would split it, so the whole
    // character goes and 254 remain.
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, std::string(254, 'a'));
}

}  // namespace
}  // namespace ddd::report
