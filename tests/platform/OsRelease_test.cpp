/*
 * Checks the lookup of system version values, os-release keys as well as uname fields, against
 * what this machine itself reports, and the reduction of such text to short ASCII. An unknown key
 * or field gives an empty string.
 */
#include "ddd/platform/OsRelease.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>

namespace ddd::platform {
namespace {

// PRETTY_NAME of the machine, read here the plain way as a reference.
std::string prettyNameOfThisMachine() {
    std::ifstream in("/etc/os-release");
    if (!in) in.open("/usr/lib/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        // 12 is the length of "PRETTY_NAME=".
        std::string value = line.substr(12);
        if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

TEST(OsRelease, ReadsKeysAndUnameFields) {
    const std::string pretty = prettyNameOfThisMachine();
    if (pretty.empty()) GTEST_SKIP() << "no os-release file";
    EXPECT_EQ(readWindowsVersionValue("PRETTY_NAME"), pretty);
    EXPECT_EQ(readWindowsVersionValue("NO_SUCH_KEY"), "");
    EXPECT_EQ(readWindowsVersionValue("PRETTY"), "");  // a key's prefix is not the key
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(readWindowsVersionValue("uname.sysname"), names.sysname);
    EXPECT_EQ(readWindowsVersionValue("uname.machine"), names.machine);
    EXPECT_EQ(readWindowsVersionValue("uname.nodename"), "");
}

// The limit counts 16-bit units before other characters are dropped, and longer text gives an
// empty string, not a cut one. After 62 letters an accented one makes 63 and is just left out,
// while the emoji makes 64.
TEST(OsRelease, KeepsAsciiOfValuesUpTo63Characters) {
    const std::string exact(63, 'x');
    EXPECT_EQ(asciiVersionText(exact), exact);
    EXPECT_EQ(asciiVersionText(exact + "y"), "");
    EXPECT_EQ(asciiVersionText("Debian \xC3\xA9t\xC3\xA9"), "Debian t");
    EXPECT_EQ(asciiVersionText(std::string(62, 'x') + "\xC3\xA9"), std::string(62, 'x'));
    EXPECT_EQ(asciiVersionText(std::string(62, 'x') + "\xF0\x9F\x9A\x9A"), "");  // two 16-bit units
}

}  // namespace
}  // namespace ddd::platform
