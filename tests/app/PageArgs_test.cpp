// The string arguments of a page call.
#include <gtest/gtest.h>

#include "ddd/app/PageArgs.h"

namespace ddd::app {
namespace {

TEST(PageArgs, NthStringElement) {
    struct Case {
        const char* params;
        std::size_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"[\"a\",\"b\"]", 0, "a"},
        {"[\"a\",\"b\"]", 1, "b"},
        {"[\"a\",\"b\"]", 2, ""},
        {"[5,\"x\"]", 0, "x"},                        // other values are passed over
        {"[]", 0, ""},
        {"", 0, ""},
        {"[\"a\\\"b\"]", 0, "a\"b"},
        {"[\"\\u00e9\"]", 0, "\xC3\xA9"},
        {"[\"a\\u0000b\"]", 0, std::string("a\0b", 3)},  // a NUL byte survives; the handler refuses it
        {"[\"abc", 0, ""},                           // cut off
    };
    for (const Case& c : cases) EXPECT_EQ(pageStringArg(c.params, c.n), c.expected) << c.params << " " << c.n;
}

}  // namespace
}  // namespace ddd::app
