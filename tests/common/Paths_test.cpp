/*
 * Checks which home folder the environment yields, how a path is shortened so another user's name
 * does not show, and when two paths count as one file. The first two tests steer the code through
 * HOME and USERPROFILE, so the nesting of the scoped variables decides which values a call sees.
 * The last works on real files, since equal content or equal path text does not decide the answer.
 */
#include "ddd/common/Paths.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using ddd::testing::ScopedEnv;
using std::nullopt;

TEST(Paths, HomeDirectoryFallsBackInOrder) {
    ScopedEnv profile("USERPROFILE", "/profile");
    {
        ScopedEnv home("HOME", "/home/anna");
        EXPECT_EQ(ddd::app::homeDirectory(), "/home/anna");
    }
    {
        // An empty HOME still counts as set: the result is empty and USERPROFILE is not tried.
        ScopedEnv home("HOME", "");
        EXPECT_EQ(ddd::app::homeDirectory(), "");
    }
    ScopedEnv home("HOME", nullopt);
    EXPECT_EQ(ddd::app::homeDirectory(), "/profile");
    ScopedEnv noProfile("USERPROFILE", nullopt);
    EXPECT_EQ(ddd::app::homeDirectory(), ".");
}

TEST(Paths, ProfileTopFolderHidesOtherUsers) {
    ScopedEnv noProfile("USERPROFILE", nullopt);
    for (const char* own : {"/home/anna", "/home/anna/"}) {
        ScopedEnv home("HOME", own);
        EXPECT_EQ(ddd::app::profileTopFolder("/home/anna/Downloads/x.ddd"),
                  "/home/anna/Downloads/x.ddd");
        EXPECT_EQ(ddd::app::profileTopFolder("/home/anna"), "/home/anna");
        EXPECT_EQ(ddd::app::profileTopFolder("/home/bob/Documents"), "/home/\xE2\x80\xA6");
        // /home/annabel begins with the text /home/anna, so only a match on whole path components
        // keeps it from passing as the user's own.
        EXPECT_EQ(ddd::app::profileTopFolder("/home/annabel/x"), "/home/\xE2\x80\xA6");
        EXPECT_EQ(ddd::app::profileTopFolder("/home"), "/home");
        EXPECT_EQ(ddd::app::profileTopFolder("/srv/tacho"), "/srv/tacho");
        EXPECT_EQ(ddd::app::profileTopFolder("/HOME/bob"), "/HOME/bob");  // case-sensitive
    }
    {
        ScopedEnv home("HOME", "/anna");  // directly under the root
        EXPECT_EQ(ddd::app::profileTopFolder("/bob/x"), "/bob/x");
    }
    ScopedEnv home("HOME", "/nowhere");
    // homeDirectory has the opposite order: there HOME comes first.
    ScopedEnv profile("USERPROFILE", "/Users/anna");  // USERPROFILE wins when set
    EXPECT_EQ(ddd::app::profileTopFolder("/Users/bob"), "/Users/\xE2\x80\xA6");
}

TEST(Paths, SameFileFollowsTheFileSystem) {
    ddd::testing::TempDir dir;
    const auto file = dir.write("a.ddd", "x");
    const auto other = dir.write("b.ddd", "x");
    std::filesystem::create_hard_link(file, dir.path() / "link.ddd");
    EXPECT_TRUE(ddd::sameFile(file, dir.path() / "." / "a.ddd"));
    EXPECT_TRUE(ddd::sameFile(file, dir.path() / "link.ddd"));
    EXPECT_TRUE(ddd::sameFile(dir.path(), dir.path() / "."));
    EXPECT_FALSE(ddd::sameFile(file, other));
    EXPECT_FALSE(ddd::sameFile(file, dir.path() / "missing"));
    // With no file to identify, even two equal paths give false.
    EXPECT_FALSE(ddd::sameFile(dir.path() / "missing", dir.path() / "missing"));
}

}  // namespace
