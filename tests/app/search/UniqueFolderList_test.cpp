// One entry per folder, whatever way its path was written.
#include <gtest/gtest.h>

#include "ddd/app/search/UniqueFolderList.h"

namespace ddd::app {
namespace {

TEST(UniqueFolderList, FirstWrittenFormWins) {
    UniqueFolders list;
    uniqueFolderList(list, "/home/a/Downloads", "downloads", false, false);
    uniqueFolderList(list, "/home/a/./Downloads", "documents", true, true);
    uniqueFolderList(list, "/home/a/x/../Downloads", "", false, true);
    uniqueFolderList(list, "", "desktop", true, false);
    uniqueFolderList(list, "/home/a/downloads", "", false, false);  // another folder: case counts
    uniqueFolderList(list, "/home/a/Downloads/", "", false, false);  // the normal form keeps the separator
    ASSERT_EQ(list.places.size(), 3u);
    EXPECT_EQ(list.places[0].path, "/home/a/Downloads");
    EXPECT_EQ(list.places[0].kind, "downloads");
    EXPECT_FALSE(list.places[0].splitSubfolders);
    EXPECT_EQ(list.places[1].path, "/home/a/downloads");
    EXPECT_EQ(list.places[2].path, "/home/a/Downloads/");
    EXPECT_EQ(list.keys.count(""), 0u);
}

}  // namespace
}  // namespace ddd::app
