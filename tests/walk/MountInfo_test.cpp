/*
 * Feeds the parser sample lines in the format of /proc/self/mountinfo and checks which become
 * entries and how their fields are read.
 */
#include "ddd/walk/MountInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(MountInfo, ReadsWellFormedLinesAndDecodesEscapes) {
    const char* text =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "30 22 8:17 / /media/USB\\040Stick rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "garbage line\n"
        "31 22 0:40 / /run rw - tmpfs tmpfs rw\n"
        "32 22 8:3 / /x rw\n";  // no separator: dropped
    const auto mounts = ddd::walk::parseMountInfo(text);
    // Two of five lines are dropped, so mounts[2] is the fourth line.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[0].minor, 2u);
    // The octal escape \040 stands for a space.
    EXPECT_EQ(mounts[1].mountPoint, "/media/USB Stick");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[2].fsType, "tmpfs");
    EXPECT_TRUE(ddd::walk::parseMountInfo("").empty());
    // Reads the running system's own mounts.
    EXPECT_FALSE(ddd::walk::currentMounts().empty());
}

}  // namespace
