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
    EXPECT_FALSE(ddd::sameFile(dir.path() / "missing", dir.path() / "missing"));
}

TEST(Paths, PrimaryRootPrefersTheWalkersOwnPlace) {
    using ddd::walk::RootOutcome;
    using ddd::walk::RootRelation;
    using ddd::walk::RootStatus;
    ddd::walk::Summary summary;
    RootOutcome complete;
    complete.path = "/a";
    complete.status = RootStatus::complete;
    RootOutcome repeat;
    repeat.path = "/a";
    repeat.relation = RootRelation::duplicate;
    repeat.status = RootStatus::unreadable;
    repeat.systemCode = 13;
    RootOutcome unreadable;
    unreadable.path = "/c";
    unreadable.status = RootStatus::unreadable;
    unreadable.systemCode = 2;

    summary.roots = {complete, repeat};
    EXPECT_FALSE(ddd::app::primaryRoot(summary));

    summary.roots.push_back(unreadable);
    auto place = ddd::app::primaryRoot(summary);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->path, "/c");
    EXPECT_EQ(place->systemCode, 2);
    EXPECT_FALSE(place->accessDenied || place->midListing);

    summary.firstCutShort = ddd::walk::WalkError{"/a/deep", 5, true, true};
    place = ddd::app::primaryRoot(summary);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->path, "/a/deep");
    EXPECT_EQ(place->systemCode, 5);
    EXPECT_TRUE(place->accessDenied && place->midListing);
}

}  // namespace
