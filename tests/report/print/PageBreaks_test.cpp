/*
 * Checks how a report is cut into printed pages. The page height is computed here from the width
 * and handed to a script, which runs in a headless browser on the loaded page and answers JSON
 * with the total height and the planned pages. Each browser case therefore loads its page first,
 * then evaluates the script, then reads the answer. Without a browser that part is skipped and
 * only the arithmetic is checked.
 */
#include "ddd/report/print/PageBreaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/JsonRead.h"
#include "tests/support/PageHarness.h"

namespace ddd::report {
namespace {

TEST(PageBreaks, HeightOfAPageAndTheScriptCall) {
    const std::pair<std::int32_t, std::int32_t> heights[] = {
        {728, 1104}, {638, 967}, {1020, 1547}, {0, 0}, {-10, -16}};
    // The height is about 1.517 times the width, rounded down and not toward zero: 638 gives 967.8
    // and so 967, -10 gives -15.2 and so -16.
    for (const auto& [width, height] : heights) EXPECT_EQ(pageHeightForWidth(width), height) << width;
    // The size is compared first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(endsWith(pageBreakScript(728), "(728,1104)"));
    EXPECT_TRUE(endsWith(pageBreakScript(1020), "(1020,1547)"));
    EXPECT_TRUE(endsWith(pageBreakScript(-10), "(-10,-16)"));
    EXPECT_EQ(clampNonNegative(-1), 0u);
    EXPECT_EQ(clampNonNegative(0), 0u);
    EXPECT_EQ(clampNonNegative(5), 5u);
}

// Offsets in CSS px from the top of the document. The head is the table head repeated on that
// page; headTop is -1 where none is.
struct Page {
    long start, end, headTop, headBottom;
};

// The planned pages of the document, from the script's answer.
std::vector<Page> pagesOf(const std::string& json, long& height) {
    std::vector<Page> pages;
    const auto value = testing::parseJson(json);
    // An unreadable answer gives no pages and leaves height as it was, so callers check the number
    // of pages before they use either.
    if (!value) return pages;
    height = static_cast<long>((*value)["h"].number);
    const testing::JsonValue& list = (*value)["p"];
    for (const auto& p : list.items) {
        pages.push_back({static_cast<long>(p[0].number), static_cast<long>(p[1].number),
                         static_cast<long>(p[2].number), static_cast<long>(p[3].number)});
    }
    return pages;
}

TEST(PageBreaks, PlansPagesInTheEngine) {
    testing::PageHarness h;
    if (!h.started()) GTEST_SKIP() << "no headless browser: " << h.startDetail();
    const std::string style =
        "<!doctype html><style>body{margin:0;font:14px sans-serif}td,th{height:20px}</style>";
    constexpr long kP = 1104;

    ASSERT_TRUE(h.loadPage(style + "<p>kurz</p>"));
    long height = 0;
    auto answer = h.evalString(pageBreakScript(728));
    ASSERT_TRUE(answer);
    std::vector<Page> pages = pagesOf(*answer, height);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_GT(height, 0);
    EXPECT_EQ(pages[0].start, 0);
    EXPECT_EQ(pages[0].end, height);
    EXPECT_EQ(pages[0].headTop, -1);

    // A long table: every later page repeats the head, and no page holds more than one page.
    std::string table = style + "<h1>Liste</h1><table><thead><tr><th>Kopf</th></tr></thead><tbody>";
    // 200 rows of at least 20 px make 4000 px or more, which needs more than three pages of 1104
    // px.
    for (int i = 0; i < 200; ++i) table += "<tr><td>Zeile " + std::to_string(i) + "</td></tr>";
    ASSERT_TRUE(h.loadPage(table + "</tbody></table>"));
    answer = h.evalString(pageBreakScript(728));
    ASSERT_TRUE(answer);
    pages = pagesOf(*answer, height);
    ASSERT_GE(pages.size(), 3u);
    const auto headTop = h.evalAwait("Math.round(document.querySelector('thead').getBoundingClientRect().top)");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        // A repeated head takes up room on the sheet, so its height counts together with the
        // page's own slice of the document.
        const long head = p.headTop < 0 ? 0 : p.headBottom - p.headTop;
        EXPECT_LE(p.end - p.start + head, kP) << i;
        if (i > 0) {
            // Each page starts where the one before ended, so no row is lost or printed twice.
            EXPECT_EQ(p.start, pages[i - 1].end);
            EXPECT_EQ(std::to_string(p.headTop), *headTop) << i;
        }
    }
    EXPECT_EQ(pages.back().end, height);

    // A forced break starts a page although room is left.
    ASSERT_TRUE(h.loadPage(style + "<p>eins</p><div id=b style='break-before:page'>zwei</div>"));
    answer = h.evalString(pageBreakScript(728));
    ASSERT_TRUE(answer);
    pages = pagesOf(*answer, height);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(std::to_string(pages[1].start),
              *h.evalAwait("Math.round(document.getElementById('b').getBoundingClientRect().top)"));
}

}  // namespace
}  // namespace ddd::report
