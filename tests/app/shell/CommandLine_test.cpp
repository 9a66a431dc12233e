/*
 * Pins how an argument list becomes a CommandLine and how a path is completed against a start
 * folder. Both tests run tables of plain values, and absolutePath gets its base as a parameter, so
 * the results do not depend on the folder the tests run in.
 */
#include "ddd/app/shell/CommandLine.h"

#include <gtest/gtest.h>

namespace ddd::app {
namespace {

using Info = CommandLine::Info;

TEST(CommandLine, ReadsOptionsInOrder) {
    struct Case {
        std::vector<std::string> args;
        Info info;
        bool finder;
        std::string preset;
        std::vector<std::string> scans;
        std::string file;
    } cases[] = {
        {{"brelvan"}, Info::none, false, "", {}, ""},
        {{"brelvan", "a.ddd", "--open", "b.ddd"}, Info::none, false, "", {}, "b.ddd"},
        {{"brelvan", "--open"}, Info::none, false, "", {}, ""},
        {{"brelvan", "--finder", "--help"}, Info::help, true, "", {}, ""},
        {{"brelvan", "-h", "--version"}, Info::help, false, "", {}, ""},
        {{"brelvan", "--version", "--help"}, Info::version, false, "", {}, ""},
        {{"brelvan", "--build-info"}, Info::buildInfo, false, "", {}, ""},
        {{"brelvan", "--finder", "--scan", "/a", "--scan", "-b", "--preset", "0123456789abcdef"},
         Info::none, true, "0123456789abcdef", {"/a", "-b"}, ""},
        {{"brelvan", "--scan", "x", "--preset", "t"}, Info::none, false, "t", {"x"}, ""},
        {{"brelvan", "", "--unknown", "C:\\d\\f.ddd"}, Info::none, false, "", {}, "C:\\d\\f.ddd"},
    };
    for (const auto& c : cases) {
        const CommandLine line = parseCommandLine(c.args);
        // The first case holds the program name alone, so there is no second argument to show.
        const std::string what = c.args.size() > 1 ? c.args[1] : "(none)";
        EXPECT_EQ(line.info, c.info) << what;
        EXPECT_EQ(line.finder, c.finder) << what;
        EXPECT_EQ(line.presetToken, c.preset) << what;
        EXPECT_EQ(line.scanFolders, c.scans) << what;
        EXPECT_EQ(line.startupFile, c.file) << what;
    }
}

// Climbing stops at the root: three steps up from /home/u leave /up. A trailing slash is kept.
TEST(CommandLine, AbsolutePathJoinsTheStartFolderOnTheText) {
    struct Case {
        const char* path;
        const char* base;
        const char* want;
    } cases[] = {
        {"", "/home/u", ""},
        {"/data/x y/f.ddd", "/home/u", "/data/x y/f.ddd"},
        {"/data/../x", "/home/u", "/data/../x"},  // absolute: unchanged
        {"f.ddd", "/home/u", "/home/u/f.ddd"},
        {"./a/../b/f.ddd", "/home/u/", "/home/u/b/f.ddd"},
        {"../../../up", "/home/u", "/up"},
        {"sub\\dir\\f.ddd", "/w", "/w/sub\\dir\\f.ddd"},  // a backslash is part of a name here
        {"dir/", "/w", "/w/dir/"},
    };
    for (const auto& c : cases) EXPECT_EQ(absolutePath(c.path, c.base), c.want) << c.path;
}

}  // namespace
}  // namespace ddd::app
