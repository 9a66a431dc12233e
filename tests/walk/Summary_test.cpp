/*
 * Checks which place is reported when a walk had trouble: the walker's own first cut-short place
 * if there is one, else an unreadable root, else nothing.
 */
#include "ddd/walk/Summary.h"

#include <gtest/gtest.h>

namespace {

TEST(WalkSummary, PrimaryRootPrefersTheWalkersOwnPlace) {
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

    // The duplicate is unreadable too, but it merely repeats another root, so its code 13 must not
    // be reported.
    summary.roots = {complete, repeat};
    EXPECT_FALSE(ddd::app::primaryRoot(summary));

    summary.roots.push_back(unreadable);
    auto place = ddd::app::primaryRoot(summary);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->path, "/c");
    EXPECT_EQ(place->systemCode, 2);
    EXPECT_FALSE(place->accessDenied || place->midListing);

    // Now set, this wins over the unreadable root /c, and its path, code and both flags are
    // carried over.
    summary.firstCutShort = ddd::walk::WalkError{"/a/deep", 5, true, true};
    place = ddd::app::primaryRoot(summary);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->path, "/a/deep");
    EXPECT_EQ(place->systemCode, 5);
    EXPECT_TRUE(place->accessDenied && place->midListing);
}

}  // namespace
