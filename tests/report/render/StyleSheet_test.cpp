// The printed size of every text of the report documents. A month report is printed onto one A4
// sheet at the scale that makes it fit; for a month of two shifts a day (62 rows) that scale is
// about 0.697 (tools/render-report.sh finds it with the real engine and prints it). Other
// documents print at their width of 728 px onto the 180 mm between the sheet's margins. At those
// scales headings and the identity must print at 8 pt or more and every other text at 6.5 pt or
// more, as an office reads a document at 100 %.
#include "ddd/report/render/StyleSheet.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "ddd/report/model/ReportModel.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/tz/Clock.h"

namespace ddd::report {
namespace {

// The lowest scale of a one-page month with two shifts every day, rounded down.
constexpr double kMonthScale = 0.69;
// 180 mm in CSS px over the default page width.
constexpr double kPageScale = 680.3149606299213 / 728;
constexpr double kPointsPerPx = 0.75;

std::string withoutComments(std::string_view css) {
    std::string out;
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css.compare(i, 2, "/*") == 0) {
            const std::size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = end + 1;
            continue;
        }
        out += css[i];
    }
    return out;
}

std::string trimmed(std::string_view text) {
    const std::size_t b = text.find_first_not_of(" \n\t");
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(" \n\t") - b + 1));
}

// The font size in px that each selector has in print: the last declaration of the selector,
// print rules included (they come after the screen rules they override).
std::map<std::string, double> printFontSizes(std::string_view styleText) {
    const std::string css = withoutComments(styleText);
    std::map<std::string, double> sizes;
    std::size_t at = 0;
    bool inPrint = false;  // inside the print block: its closing brace ends it
    while (at < css.size()) {
        const std::size_t open = css.find('{', at);
        const std::size_t close = css.find('}', at);
        if (inPrint && close < open) {  // the end of the print block
            inPrint = false;
            at = close + 1;
            continue;
        }
        if (open == std::string::npos) break;
        const std::string head = trimmed(std::string_view(css).substr(at, open - at));
        if (head.starts_with("@media")) {
            EXPECT_EQ(head, "@media print");  // the documents know screen and print only
            inPrint = true;
            at = open + 1;
            continue;
        }
        const std::size_t end = css.find('}', open);
        const std::string body = css.substr(open + 1, end - open - 1);
        const std::size_t size = body.find("font-size:");
        if (size != std::string::npos) {
            const double px = std::stod(body.substr(size + 10));
            EXPECT_EQ(body.compare(body.find_first_not_of("0123456789.", size + 10), 2, "px"), 0)
                << head;
            std::size_t from = 0;
            for (std::size_t comma = head.find(','); from <= head.size();
                 comma = head.find(',', from)) {
                if (comma == std::string::npos) comma = head.size();
                sizes[trimmed(std::string_view(head).substr(from, comma - from))] = px;
                from = comma + 1;
            }
        }
        at = end + 1;
    }
    return sizes;
}

std::string styleOf(const std::string& html) {
    const std::size_t open = html.find("<style>") + 7;
    return html.substr(open, html.find("</style>") - open);
}

void expectPrintFloors(const std::string& style, double scale) {
    const std::map<std::string, double> sizes = printFontSizes(style);
    ASSERT_GT(sizes.size(), 20u);
    for (const auto& [selector, px] : sizes) {
        const bool heading = selector == ".rp-wm" || selector == ".rp-doc" ||
                             selector == ".rp-sec" || selector == ".rp-f .l" ||
                             selector == ".rp-f .v" || selector == ".rp-status";
        const double points = px * scale * kPointsPerPx;
        EXPECT_GE(points, heading ? 8.0 : 6.5) << selector << ": " << px << "px";
    }
}

TEST(StyleSheet, PrintedTextMeetsTheFloorsAtThePrintScale) {
    const tz::ClockHold hold;
    ReportModel driver;
    driver.ok = true;
    RenderOptions options;
    options.periodKey = "2026/03";
    options.internalUseNote = true;
    const std::string month = renderDriverCardHtml(driver, options);
    ASSERT_NE(month.find("content=\"one-page\""), std::string::npos);
    {
        SCOPED_TRACE("driver month, one page");
        expectPrintFloors(styleOf(month), kMonthScale);
    }
    vehicle::VehicleModel vehicle;
    vehicle.ok = true;
    const std::string unit = renderVehicleHtml(vehicle, VehicleReportOptions{});
    {
        SCOPED_TRACE("vehicle report");
        expectPrintFloors(styleOf(unit), kPageScale);
    }
    // The reading itself: print rules override the screen rules before them.
    const auto sizes = printFontSizes(
        ".a{font-size:9px}\n@media "
        "print{\n.a,.b{font-size:12px}\n}\n.c{color:red;font-size:7.5px}");
    EXPECT_EQ(sizes, (std::map<std::string, double>{{".a", 12}, {".b", 12}, {".c", 7.5}}));
}

}  // namespace
}  // namespace ddd::report
