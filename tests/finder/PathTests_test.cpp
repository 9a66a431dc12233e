// The live index's path tests, the watched area under the folder policy and the rule that keeps
// a list of folder looks free of overlaps.
#include <gtest/gtest.h>

#include "ddd/finder/PathTests.h"
#include "ddd/walk/Testing.h"

namespace {

using namespace ddd::finder;

TEST(PathTests, Comparisons) {
    struct Case {
        const char* path;
        const char* folder;
        // No row sets both same and inside, as a folder is not inside itself. A row with directly
        // set has inside set too; directly also needs the folder to be the path's own parent, so
        // /data/a.ddd is inside / but not directly in it.
        bool same, inside, directly;
    };
    const Case cases[] = {
        {"/data/", "/data", true, false, false},
        {"/Data", "/data", false, false, false},  // letters compare exactly
        {"/", "/", true, false, false},
        {"/data/a.ddd", "/data", false, true, true},
        {"/data/a.ddd", "/data/", false, true, true},
        {"/data/sub/a.ddd", "/data", false, true, false},
        {"/data/a.ddd", "/", false, true, false},
        {"/database", "/data", false, false, false},
        {"/data/", "/data//", true, false, false},
        {"/data/x", "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " | " + c.folder);
        EXPECT_EQ(samePath(c.path, c.folder), c.same);
        EXPECT_EQ(isInside(c.path, c.folder), c.inside);
        EXPECT_EQ(isDirectlyIn(c.path, c.folder), c.directly);
    }
    EXPECT_EQ(parentFolder("/data/a.ddd"), "/data");
    EXPECT_EQ(pathKey("/data/a.ddd"), "/data/a.ddd");
}

TEST(PathTests, WatchedArea) {
    // A broad root stands in for "/": below it the folder policy hides, e.g., "node_modules".
    const ddd::walk::testing::ScopedBroadRootOverride broad("/broad");
    FolderLists lists;
    // The empty root must match nothing: /elsewhere and the empty path stay unwatched although it
    // is in the list.
    lists.roots = {"", "/fleet", "/broad"};
    lists.flatRoots = {"/inbox"};
    // This folder lies below a node_modules that the policy hides, yet naming it opens it and what
    // lies below. The policy then applies again from there on, so cards/2024 is watched and
    // cards/x/node_modules is not.
    lists.configuredFolders = {"/broad/node_modules/cards"};
    struct Case {
        const char* folder;
        bool watched;
    };
    const Case cases[] = {
        {"/inbox", true},
        {"/inbox/", true},
        {"/inbox/old", false},  // inside a flat root only
        {"/fleet", true},
        {"/fleet/node_modules", true},  // not a broad root: no policy
        {"/broad/work", true},
        {"/broad/work/node_modules", false},
        {"/broad/node_modules/cards/2024", true},  // below a configured folder
        {"/broad/node_modules/cards/x/node_modules", false},
        {"/elsewhere", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(isWatchedPath(lists, c.folder), c.watched);
    }
}

// A recursive look covers what lies below it: / removes /a and /b, and /b/x adds nothing beside a
// recursive /b. A flat look at /a leaves /a/x in place, since it does not reach subfolders. A
// recursive /a replaces the flat one and goes to the end of the list, hence "/c f", "/a r".
TEST(PathTests, AddLookKeepsTheListFreeOfOverlaps) {
    using Looks = std::vector<FolderLook>;
    const auto paths = [](const Looks& looks) {
        std::vector<std::string> out;
        for (const FolderLook& look : looks) out.push_back(look.path + (look.recursive ? " r" : " f"));
        return out;
    };
    struct Case {
        Looks before;
        FolderLook added;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{{"/a", false, {}}, {"/b", true, {}}}, {"/", true, {}}, {"/ r"}},
        {{{"/b", true, {}}}, {"/b/x", false, {}}, {"/b r"}},
        {{{"/a", false, {}}}, {"/a", false, {}}, {"/a f"}},
        {{{"/a/x", true, {}}}, {"/a", false, {}}, {"/a/x r", "/a f"}},
        {{{"/a", false, {}}, {"/c", false, {}}}, {"/a", true, {}}, {"/c f", "/a r"}},
    };
    for (const Case& c : cases) {
        // addLook changes the list in place, so each row works on a copy of its const start list.
        Looks looks = c.before;
        addLook(looks, c.added);
        EXPECT_EQ(paths(looks), c.after);
    }
}

}  // namespace
