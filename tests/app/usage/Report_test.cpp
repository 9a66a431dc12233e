/*
 * Checks the text of a usage report and the rules by which an upload counts as accepted. Bodies
 * are compared as exact strings, so key order, spacing and ascending days are pinned too. A lambda
 * takes the place of the HTTP transport: it fills in status and answer and returns whether a reply
 * arrived, and postReport turns these into its result and the noMore flag.
 */
#include "ddd/app/usage/Report.h"

#include <gtest/gtest.h>

namespace ddd::app::usage {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";

TEST(UsageReport, ValuesOutsideTheirPatternsGetFallbacks) {
    Days days;
    addCount(days, "2026-03-02", kStart);
    // Added after the later day yet expected first, because days come out in ascending order. A
    // day with all counters at zero still appears, with an empty "c".
    days["2026-03-01"] = Counters{};
    EXPECT_EQ(reportBody(kId, days, "0.2.4", "linux", "de-CH"),
              "{\"install\":\"" + kId +
                  "\",\"app\":\"0.2.4\",\"os\":\"linux\",\"lang\":\"de-CH\",\"days\":[{\"d\":"
                  "\"2026-03-01\",\"c\":{}},"
                  "{\"d\":\"2026-03-02\",\"c\":{\"start\":1}}]}");
    EXPECT_EQ(reportBody("X", {}, "", "beos", "toolonglang"),
              "{\"install\":\"\",\"app\":\"0.0.0\",\"os\":\"linux\",\"lang\":\"de\",\"days\":[]}");
    // Fields fall back one by one: the blanks spoil version and language, while the valid
    // "windows" is kept.
    EXPECT_NE(reportJson(kId, {}, "1 2", "windows", "d e")
                  .find("\"app\":\"0.0.0\",\"os\":\"windows\",\"lang\":\"de\""),
              std::string::npos);
    const std::string id = newInstallId();
    EXPECT_TRUE(isInstallId(id));
    EXPECT_NE(id, newInstallId());
}

TEST(UsageReport, UploadIsAcceptedOnlyForStatus200AndOkTrue) {
    Days days;
    addCount(days, "2026-03-02", kStart);
    struct Case {
        bool arrived;
        int status;
        const char* answer;
        bool accepted;
        bool noMore;
    };
    // "ok" and "send" are judged separately: the last row is refused for want of "ok" but still
    // sets noMore. The second row fails only because of the blank after the colon.
    const Case cases[] = {
        {true, 200, "{\"ok\":true}", true, false},
        {true, 200, "{\"ok\": true}", false, false},
        {true, 200, "{\"ok\":true,\"send\":false}", true, true},
        {true, 201, "{\"ok\":true}", false, false},
        {true, 500, "{\"ok\":true}", false, false},
        {true, 200, "", false, false},
        {false, 0, "", false, false},
        {true, 200, "{\"send\":false}", false, true},
    };
    for (const Case& c : cases) {
        std::string address;
        const http::PostFunction send = [&](const std::string& a, const std::string&,
                                            std::uint32_t timeout, int& status,
                                            std::string& answer) {
            address = a;
            EXPECT_EQ(timeout, 8000u);
            status = c.status;
            answer = c.answer;
            return c.arrived;
        };
        // Starts as true, so the rows that expect false show that postReport clears the flag
        // itself.
        bool noMore = true;
        EXPECT_EQ(postReport(send, "http://h/", kId, days, "de", noMore), c.accepted) << c.answer;
        EXPECT_EQ(noMore, c.noMore) << c.answer;
        EXPECT_EQ(address, "http://h//v1/stats");
    }
    int calls = 0;
    // Would report success and leave a count. No days, an empty id, a null function and a
    // malformed id must all stop before the transport is called.
    const http::PostFunction counting = [&](const std::string&, const std::string&, std::uint32_t,
                                            int&, std::string&) { return ++calls > 0; };
    bool noMore = false;
    EXPECT_FALSE(postReport(counting, "b", kId, {}, "de", noMore));
    EXPECT_FALSE(postReport(counting, "b", "", days, "de", noMore));
    EXPECT_FALSE(postReport(nullptr, "b", kId, days, "de", noMore));
    sendDelete(counting, "b", "not an id");
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace ddd::app::usage
