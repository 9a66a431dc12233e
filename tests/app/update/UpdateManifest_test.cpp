/*
 * Checks the reading of the update manifest: single string fields, version numbers as four parts,
 * and the download address for one platform. parseUpdateManifest brings these together and reports
 * whether the version is valid and newer than the given one.
 */
#include "ddd/app/update/UpdateManifest.h"

#include <gtest/gtest.h>

namespace ddd::app {
namespace {

using Parts = std::array<std::int32_t, 4>;

TEST(UpdateManifest, StringFieldsReadTheirFirstOccurrence) {
    EXPECT_EQ(jsonStringField(R"({"notes" : "a\nb\t\"q\"\\\/\u00e9"})", "notes"),
              "a\nb\t\"q\"\\/u00e9");
    EXPECT_EQ(jsonStringField(R"({"version":1,"version":"2"})", "version"),
              "");  // later ones are not tried
    EXPECT_EQ(jsonStringField(R"({"version":"open)", "version"), "");
    EXPECT_EQ(jsonStringField(R"({"other":"x"})", "version"), "");
    // The text ends right after a backslash, so there is no escaped character to read and the
    // field counts as unclosed.
    EXPECT_EQ(jsonStringField(R"({"v":"end\)", "v"), "");
}

TEST(UpdateManifest, VersionsCompareByFourParts) {
    EXPECT_EQ(parseVersion("0.2.4"), (Parts{0, 2, 4, 0}));
    // Reading stops at the hyphen, so the 7 does not become the fourth part.
    EXPECT_EQ(parseVersion("0.2.4-beta.7"), (Parts{0, 2, 4, 0}));
    EXPECT_EQ(parseVersion("1.2.3.4.5"), (Parts{1, 2, 3, 4}));
    // A part that does not begin with a digit counts as 0, while 3rc still gives 3.
    EXPECT_EQ(parseVersion("v2.x9.3rc"), (Parts{0, 0, 3, 0}));
    // Large parts are capped at 999999999 instead of overflowing.
    EXPECT_EQ(parseVersion("99999999999999.1"), (Parts{999999999, 1, 0, 0}));
    EXPECT_EQ(parseVersion(""), (Parts{0, 0, 0, 0}));
}

TEST(UpdateManifest, ReadsVersionNotesAndThePlatformsUrl) {
    // The Windows entry comes first, so taking the first url found would be wrong. The "}" inside
    // a text must not end the Linux object either.
    const std::string both = R"({"version":"0.2.5","notes":"a\nb",
        "QUORVELIN-DDD-win64.exe":{"url":"https://quorvelin.invalid/w.exe"},
        "QUORVELIN-DDD-linux-x86_64.tar.gz" : { "url" : "https://quorvelin.invalid/l.tgz", "x":{"y":"}"} }})";
    UpdateManifest m = parseUpdateManifest(both, "0.2.4", kLinuxDownloadName);
    EXPECT_TRUE(m.valid);
    EXPECT_TRUE(m.newer);
    EXPECT_EQ(m.version, "0.2.5");
    EXPECT_EQ(m.notes, "a\nb");
    EXPECT_EQ(m.url, "https://quorvelin.invalid/l.tgz");

    // The name first as a plain value, then as the object: the object's url.
    m = parseUpdateManifest(R"({"version":"0.2.4.1","files":["QUORVELIN-DDD-linux-x86_64.tar.gz"],
        "QUORVELIN-DDD-linux-x86_64.tar.gz":{"url":"https://d/x"}})",
                            "0.2.4", kLinuxDownloadName);
    EXPECT_TRUE(m.newer);
    EXPECT_EQ(m.url, "https://d/x");

    m = parseUpdateManifest(R"({"version":"0.2.5","QUORVELIN-DDD-linux-x86_64.tar.gz":{"url":"u")",
                            "0.2.4", kLinuxDownloadName);
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.url, "");  // the object never closes

    // A version with a space, a slash or no characters makes the manifest invalid. So does the
    // last one with its 71 characters, whereas the 64 below are accepted.
    for (
        const char* bad :
        {R"({"version":"0.2 5"})", R"({"version":"0/2"})", R"({"version":""})", R"({})",
         R"({"version":"0.2.4.1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0.1.2.3"})"}) {
        m = parseUpdateManifest(bad, "0.2.4", kLinuxDownloadName);
        EXPECT_FALSE(m.valid) << bad;
        EXPECT_EQ(m.version, "");
    }
    EXPECT_TRUE(parseUpdateManifest(R"({"version":")" + std::string(64, '9') + "\"}", "0.2.4",
                                    kLinuxDownloadName)
                    .valid);
}

}  // namespace
}  // namespace ddd::app
