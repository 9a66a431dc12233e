/*
 * Checks the system line, which is joined from the parts that are present, and the JSON reply,
 * which is parsed back and read member by member.
 */
#include "ddd/app/shell/AppInfo.h"

#include <gtest/gtest.h>

#include "tests/support/JsonRead.h"

namespace ddd::app {
namespace {

TEST(AppInfo, SystemTextLeavesOutWhatIsMissing) {
    EXPECT_EQ(formatSystemVersion("Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0-28-amd64", "x86_64"),
              "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-28-amd64, x64");
    // An absent distribution name takes its comma along; aarch64 becomes arm64 here, while riscv64
    // below keeps its own name.
    EXPECT_EQ(formatSystemVersion("", "Linux", "6.1", "aarch64"), "Linux 6.1, arm64");
    EXPECT_EQ(formatSystemVersion("Distro", "", "", ""), "Distro");
    EXPECT_EQ(formatSystemVersion("", "", "", "riscv64"), "riscv64");
}

TEST(AppInfo, ReplyHasAllFourMembers) {
    const auto json = testing::parseJson(appInfoJson());
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["name"].text, "QUORVELIN DDD");
    EXPECT_EQ((*json)["version"].text, "0.2.4");
    // The rest of this text depends on the machine.
    EXPECT_NE((*json)["os"].text.find("Linux"), std::string::npos);
    EXPECT_EQ((*json)["locale"].kind, testing::JsonValue::Kind::string);
}

}  // namespace
}  // namespace ddd::app
