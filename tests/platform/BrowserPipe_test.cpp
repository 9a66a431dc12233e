/*
 * Checks how messages travel to and from a child process, first the cutting of a byte stream at
 * NUL bytes, then whole exchanges with a shell that reads descriptor 3 and writes descriptor 4.
 * The callbacks given at the start collect messages under a mutex, and the checks follow the stop,
 * by which time everything sent back must have arrived. The last test covers plain launches that
 * capture the child's output.
 */
#include "ddd/platform/BrowserPipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>
#include <vector>

#include "ddd/platform/Process.h"
#include "tests/support/TempDir.h"

namespace ddd::platform {
namespace {

TEST(NulFramer, CutsMessagesWhereverTheReadsSplitThem) {
    // The NULs are added as single characters because a literal would end at the first one. Two in
    // a row make an empty message, and the four bytes of "tail" have no NUL yet, so they stay
    // pending.
    const std::string stream = std::string("{\"id\":1}") + '\0' + "{}" + '\0' + '\0' + "{\"m\":\"x\"}" + '\0' + "tail";
    const std::vector<std::string> expected = {"{\"id\":1}", "{}", "", "{\"m\":\"x\"}"};
    for (std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
        NulFramer framer;
        std::vector<std::string> got;
        for (std::size_t at = 0; at < stream.size(); at += piece)
            framer.feed(std::string_view(stream).substr(at, piece), [&](std::string&& m) { got.push_back(m); });
        EXPECT_EQ(got, expected) << "read size " << piece;
        EXPECT_EQ(framer.pending(), 4u);
    }
}

TEST(BrowserPipe, TalksToAChildOnDescriptorsThreeAndFour) {
    // A stand-in browser: copies what arrives on 3 to 4, so every message comes back.
    BrowserPipe pipe;
    std::vector<std::string> got;
    std::mutex mutex;
    bool ended = false;
    // The shell's cat ends when descriptor 3 reaches its end, which in turn ends the output on 4.
    ASSERT_EQ(pipe.start("/bin/sh", {"sh", "-c", "cat <&3 >&4"},
                         [&](std::string&& m) {
                             std::lock_guard<std::mutex> lock(mutex);
                             got.push_back(m);
                         },
                         [&] {
                             std::lock_guard<std::mutex> lock(mutex);
                             ended = true;
                         }),
              0);
    EXPECT_TRUE(pipe.send("one"));
    // Larger than the 64 KiB a Linux pipe holds by default, so the message crosses in pieces and
    // must be joined again.
    EXPECT_TRUE(pipe.send(std::string(200000, 'x')));
    pipe.stop(30000);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "one");
    EXPECT_EQ(got[1].size(), 200000u);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(pipe.send("late"));
}

// The browser's environment entries replace this process's variables of their names and add
// the others; everything else of the environment reaches it unchanged.
TEST(BrowserPipe, ChildGetsTheGivenEnvironmentOverOurs) {
    ::setenv("DDD_PIPE_KEPT", "kept", 1);
    ::setenv("DDD_PIPE_LANGUAGE", "en", 1);
    BrowserPipe pipe;
    std::vector<std::string> got;
    std::mutex mutex;
    // The child reports four fields and ends them with the NUL that completes a message. The last
    // field counts the language entries: 1 shows that ours was replaced, not joined by a second of
    // the same name. The value "a=b" shows that the name ends at the first equals sign.
    ASSERT_EQ(pipe.start("/bin/sh",
                         {"sh", "-c", "printf '%s|%s|%s|%s\\000' \"$DDD_PIPE_KEPT\" \"$DDD_PIPE_LANGUAGE\" \"$DDD_PIPE_NEW\" "
                                      "\"$(env | grep -c '^DDD_PIPE_LANGUAGE=')\" >&4"},
                         [&](std::string&& m) {
                             std::lock_guard<std::mutex> lock(mutex);
                             got.push_back(m);
                         },
                         [] {}, {}, {"DDD_PIPE_LANGUAGE=de_CH:de", "DDD_PIPE_NEW=a=b"}),
              0);
    pipe.stop(30000);
    ::unsetenv("DDD_PIPE_KEPT");
    ::unsetenv("DDD_PIPE_LANGUAGE");
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "kept|de_CH:de|a=b|1");
}

TEST(Process, ChildSeesOnlyItsArgvAndStandardError) {
    testing::TempDir dir;
    // The child lists its open descriptors: 0, 1, 2 only (plus the one ls itself opens).
    const auto out = runAndCapture({"sh", "-c", "ls /proc/self/fd | sort -n | tr '\\n' ' '; printf '|%s|%s' \"$0\" \"$1\"",
                                    "a b", "--x"});
    // After -c and its script, sh takes the next arguments as $0 and $1, so "a b" arriving whole
    // shows that no argument was split at its space.
    ASSERT_TRUE(out.started);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.output.substr(out.output.find('|')), "|a b|--x");
    EXPECT_EQ(out.output.rfind("0 1 2 3 ", 0), 0u) << out.output;
    EXPECT_FALSE(runAndCapture({"/nonexistent/program"}).started);
    EXPECT_EQ(findProgram("sh").empty(), false);
    EXPECT_EQ(findProgram("no-such-program-here"), "");
}

}  // namespace
}  // namespace ddd::platform
