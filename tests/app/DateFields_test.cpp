// Date and time fields show the page language's format, not the browser's own locale (Debian's
// chromium carries en-US only): the engine starts the browser with the feature that makes them
// follow <html lang>. A browser update that drops the feature fails here.

#include <gtest/gtest.h>

#include "tests/support/PageHarness.h"

namespace ddd::app {
namespace {

TEST(DateFields, FollowThePageLanguage) {
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    struct Case {
        const char* lang;
        const char* day;
        const char* time;
    } cases[] = {
        {"de", "28.04.2023", "22:00"},
        {"pl", "28.04.2023", "22:00"},
        {"en", "04/28/2023", "10:00\u202FPM"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(h.loadPage(std::string("<!doctype html><html lang=\"") + c.lang +
                               "\"><body><input id=day type=date value=2023-04-28>"
                               "<input id=night type=time value=22:00></body></html>"));
        EXPECT_EQ(h.drawnText("#day"), c.day) << c.lang;
        EXPECT_EQ(h.drawnText("#night"), c.time) << c.lang;
        // A field the page's script makes before it joins the document takes the browser's own
        // locale unless it carries the language itself, as the views' fields do (#dom's h).
        ASSERT_TRUE(h.evalAwait("(() => { const f = document.createElement('input'); f.type = 'time'; f.id = 'tagged';"
                                "f.lang = document.documentElement.lang; f.value = '22:00'; document.body.append(f); return 1; })()"));
        EXPECT_EQ(h.drawnText("#tagged"), c.time) << c.lang << " made by script with its own lang";
    }
}

}  // namespace
}  // namespace ddd::app
