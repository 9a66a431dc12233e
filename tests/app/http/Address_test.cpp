/*
 * Checks how an http or https address is split into its scheme flag, host, port and target, and
 * which texts are refused. Accepted addresses are compared as whole values, and one is turned back
 * into text.
 */
#include "ddd/app/http/Address.h"

#include <gtest/gtest.h>

namespace ddd::app::http {
namespace {

TEST(HttpAddress, SplitsWithDefaultPortsAndKeepsTheQuery) {
    struct Case {
        const char* text;
        Address want;
    };
    // The scheme is matched without regard to case, and a missing port becomes 443 or 80. A query
    // without a path gets a slash, "?q" -> "/?q", the fragment is cut off, and an IPv6 host keeps
    // its brackets.
    const Case cases[] = {
        {"https://example.org", {true, "example.org", 443, "/"}},
        {"HTTP://example.org:8080/a/b?x=1#frag", {false, "example.org", 8080, "/a/b?x=1"}},
        {"http://127.0.0.1?q", {false, "127.0.0.1", 80, "/?q"}},
        {"https://[::1]:9/x", {true, "[::1]", 9, "/x"}},
    };
    for (const Case& c : cases) {
        const auto got = splitAddress(c.text);
        // Ends the test here, because `*got` on an empty optional is undefined.
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
    EXPECT_EQ(addressText(*splitAddress("https://a.b/c?d")), "https://a.b:443/c?d");
}

TEST(HttpAddress, RefusesWhatItCannotSplitSafely) {
    // One character over the longest host accepted below, which has 255. With its slash the long
    // path comes to 2049 characters and is refused; the accepted one has 2047.
    const std::string longHost(256, 'a');
    const std::string longPath(2048, 'p');
    const std::string refused[] = {
        "ftp://example.org/",
        "file:///etc/passwd",
        "example.org",
        "https://",
        "https:///x",
        "https://u@example.org/",
        "https://example.org:/",
        "https://example.org:0/",
        "https://example.org:65536/",
        "https://example.org:8a/",
        "https://exa mple.org/",
        "https://example.org/a b",
        "https://example.org\\x",
        "https://example.org/\x01",
        "https://[::1/",
        "https://ex]ample.org/",
        "http://" + longHost + "/",
        "http://h" + ("/" + longPath),
    };
    for (const std::string& text : refused) EXPECT_FALSE(splitAddress(text)) << text;
    EXPECT_TRUE(splitAddress("http://" + std::string(255, 'a') + "/"));
    EXPECT_TRUE(splitAddress("http://h/" + std::string(2046, 'p')));
}

}  // namespace
}  // namespace ddd::app::http
