#include "ddd/report/print/PdfSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ddd/report/print/PageBreaks.h"
#include "ddd/report/print/PdfPage.h"

namespace ddd::report {
namespace {

// A transport that answers at once: DevTools calls succeed unless listed as failing, each
// measurement answers the next of the given heights. Every call is recorded.
struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::string> heights;
    std::vector<std::string> failing;
    std::size_t nextHeight = 0;
    double printed = -1;
    bool running = false;
    std::string typeSizes = "0 0";  // the page's smallest text and heading in CSS px
    std::string plan;               // the page-break plan the page answers
    bool dropAfterFirst = false;  // the owner's job ends: every later callback is dropped
    std::weak_ptr<detail::PdfSteps> watched;

    std::shared_ptr<detail::PdfSteps> make(std::int32_t width, bool onePage, bool fonts) {
        auto steps = std::make_shared<detail::PdfSteps>();
        steps->width = width;
        steps->onePage = onePage;
        steps->waitFonts = fonts;
        steps->callDevTools = [this](const std::string& method, const std::string& params,
                                     std::function<void(bool)> done) {
            calls.push_back(method + " " + params);
            if (dropAfterFirst && calls.size() > 1) return;
            bool ok = true;
            for (const auto& f : failing) ok = ok && f != method;
            done(ok);
        };
        steps->evaluate = [this](const std::string& script, std::function<void(const std::string&)> done) {
            calls.push_back("eval " + script);
            if (script == typeSizesScript()) {
                done(typeSizes);
            } else if (script.find("quorvelin-pdf-w',W") != std::string::npos || script.rfind("(function(W,P)", 0) == 0) {
                done(plan);
            } else if (script.find("function(plan)") != std::string::npos) {
                done("1");
            } else if (script.find("Math.ceil") != std::string::npos) {
                done(nextHeight < heights.size() ? answer(heights[nextHeight++], script) : "");
            } else {
                done(script.substr(script.rfind("return ") + 7, script.rfind(";})()") - script.rfind("return ") - 7));
            }
        };
        steps->print = [this](double scale, bool runningPages) {
            calls.push_back("print");
            printed = scale;
            running = runningPages;
        };
        watched = steps;
        return steps;
    }

    // A positive height answers as the page does: with the type sizes and the view's width, the
    // trial's; anything else (a quoted answer, an unusable height) as given.
    std::string answer(const std::string& height, const std::string& script) const {
        if (height.empty() || height[0] == '"' || !(std::atof(height.c_str()) > 0)) return height;
        const std::string head = "--quorvelin-pdf-w','";
        const std::size_t at = script.find(head) + head.size();
        const std::string trial = script.substr(at, script.find("px'", at) - at);
        return "\"" + height + " " + typeSizes + " " + trial + "\"";
    }
};

const std::string kPrintMedia = "Emulation.setEmulatedMedia {\"media\":\"print\"}";
std::string metrics(int w) { return "Emulation.setDeviceMetricsOverride " + deviceMetricsParams(w); }
std::string measure(int w) { return "eval " + measureHeightScript(w); }
std::string widthScript(int w) { return "eval " + pageWidthScript(w); }
const std::string kType = "eval " + typeSizesScript();

TEST(PdfSteps, FixedValues) {
    EXPECT_EQ(kFitRatio, 1.4711666666666665);
    EXPECT_EQ(deviceMetricsParams(874), "{\"width\":874,\"height\":1123,\"deviceScaleFactor\":1,\"mobile\":false}");
    EXPECT_EQ(pageWidthScript(700),
              "(function(){document.documentElement.style.setProperty('--quorvelin-pdf-w','700px');return 700;})()");
    EXPECT_EQ(fontsReadyRequest().rfind("{\"expression\":\"(function(){var f=document.fonts;", 0), 0u);
    EXPECT_NE(fontsReadyRequest().find("\",\"awaitPromise\":true,\"returnByValue\":true}"), std::string::npos);
}

TEST(PdfSteps, PageWithoutMetasPrintsAtOnce) {
    Recorder r;
    r.make(728, false, false)->start();
    EXPECT_EQ(r.calls, std::vector<std::string>{"print"});
    EXPECT_EQ(r.printed, 0.9344985722938479);
    Recorder fonts;
    fonts.make(728, false, true)->start();
    EXPECT_EQ(fonts.calls, (std::vector<std::string>{"Runtime.evaluate " + fontsReadyRequest(), "print"}));
    EXPECT_TRUE(r.watched.expired());
}

TEST(PdfSteps, PageThatFitsIsMeasuredOnce) {
    Recorder r;
    r.heights = {"1000"};
    r.make(728, true, false)->start();
    // The measurement carried the type sizes and left the body at the print width.
    EXPECT_EQ(r.calls, (std::vector<std::string>{kPrintMedia, metrics(728), measure(728), "print"}));
    EXPECT_EQ(r.printed, 0.9344985722938479);
    EXPECT_FALSE(r.running);
}

// The measurement goes out with its view's width and answers the type sizes of its own layout
// with the height and the view: the last one's sizes decide the floor without a call of their
// own, and the body's width is set again only when the last measurement left it elsewhere. A
// measurement taken before the view was in force is taken again.
TEST(PdfSteps, MeasurementsCarryTheTypeSizesAndTheirView) {
    const struct {
        const char* name;
        std::vector<std::string> heights;
        const char* typeSizes;
        std::vector<std::string> tail;  // the last calls
        bool running;
    } cases[] = {
        {"fits at once", {"1000"}, "13 16", {kPrintMedia, metrics(728), measure(728), "print"}, false},
        {"fits when wider", {"1500", "1200", "1100", "1500", "1100"}, "13 16", {metrics(782), measure(782), "print"}, false},
        {"below the floor",
         {"3000", "3000", "3000", "3000", "3000"},
         "13 16",
         {measure(1958), widthScript(1020), "print"},
         true},
        {"view applied late",
         {"\"1000 13 16 0\"", "\"1000 13 16 728\""},
         "0 0",
         {kPrintMedia, metrics(728), measure(728), measure(728), "print"},
         false},
        {"height only", {"\"1000\"", "\"1000\""}, "0 0", {measure(728), measure(728), kType, "print"}, false},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.heights = c.heights;
        r.typeSizes = c.typeSizes;
        r.make(728, true, false)->start();
        ASSERT_GE(r.calls.size(), c.tail.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(r.calls.end() - static_cast<std::ptrdiff_t>(c.tail.size()), r.calls.end()), c.tail)
            << c.name;
        EXPECT_EQ(r.running, c.running) << c.name;
    }
}

TEST(PdfSteps, TallPageIsBisected) {
    Recorder r;
    // 1500 at 728 gives the bracket 728..1020 and the trial 874; then fits, fits, no, fits.
    r.heights = {"1500", "1200", "1100", "1500", "1500"};
    r.make(728, true, false)->start();
    ASSERT_GE(r.calls.size(), 5u);
    EXPECT_EQ(r.calls[3], metrics(874));
    std::vector<std::string> trials;
    for (const auto& c : r.calls)
        if (c.rfind("Emulation.setDeviceMetricsOverride", 0) == 0) trials.push_back(c);
    // First measurement plus four bisections: 874 fits, 801 fits, 764 and 782 do not; the page
    // prints at the narrowest width seen to fit.
    EXPECT_EQ(trials, (std::vector<std::string>{metrics(728), metrics(874), metrics(801), metrics(764), metrics(782)}));
    EXPECT_EQ(r.calls[r.calls.size() - 2], widthScript(801));
    EXPECT_EQ(r.printed, kPrintableWidthPx / 801);
}

TEST(PdfSteps, HugePageIsCappedAtTheCeiling) {
    Recorder r;
    r.heights = {"20000", "1", "1", "1", "1"};
    detail::PageFit fit;
    fit.reset(638);
    fit.record(20000);
    EXPECT_EQ(fit.upper, 6803);
    EXPECT_EQ(fit.lower, 638);
    detail::PageFit capped = fit;
    capped.upper = 6803;
    EXPECT_EQ(capped.scale(), 0.10000219912243441);
    EXPECT_EQ(r.calls.size(), 0u);
}

TEST(PdfSteps, UnusableHeightsPrintAtTheStartWidth) {
    for (const char* value : {"", "null", "0", "-3"}) {
        Recorder r;
        r.heights = {value};
        r.make(728, true, false)->start();
        // Taken again once the view has answered, in case the first came before it.
        EXPECT_EQ(r.calls, (std::vector<std::string>{kPrintMedia, metrics(728), measure(728), measure(728), kType,
                                                     widthScript(728), "print"}))
            << value;
        EXPECT_EQ(r.printed, 0.9344985722938479) << value;
    }
}

TEST(PdfSteps, FailedCallsStillPrint) {
    Recorder media;
    media.failing = {"Emulation.setEmulatedMedia"};
    media.make(500, true, false)->start();  // 500 is measured as 638
    EXPECT_EQ(media.calls,
              (std::vector<std::string>{kPrintMedia, metrics(638), measure(638), kType, widthScript(638), "print"}));
    Recorder viewport;
    viewport.failing = {"Emulation.setDeviceMetricsOverride"};
    viewport.make(1200, true, true)->start();
    EXPECT_EQ(viewport.calls.back(), "print");
    EXPECT_EQ(viewport.calls[2], metrics(1020));
}

// A page that fits one sheet only below the type floors prints at the floor's scale over several
// sheets with the running texts.
TEST(PdfSteps, PageBelowTheTypeFloorContinuesOnTheNextSheet) {
    const struct {
        const char* sizes;
        double floor;
    } floors[] = {{"0 0", 0}, {"\"13 0\"", 6.5 / (13 * 0.75)}, {"[13,10]", 8 / (10 * 0.75)}, {"12 16", 6.5 / 9}};
    for (const auto& f : floors) EXPECT_DOUBLE_EQ(floorScale(f.sizes), f.floor) << f.sizes;

    Recorder r;
    // 3000 px fits no trial width below 2040 px (scale 0.33); text of 13 px needs 0.667.
    r.heights = {"3000", "3000", "3000", "3000", "3000"};
    r.typeSizes = "13 16";
    r.plan = "\"{\\\"h\\\":3000,\\\"p\\\":[[0,1550,-1,-1],[1550,3000,-1,-1]]}\"";
    r.make(728, true, false)->start();
    const std::int32_t width = static_cast<std::int32_t>(std::floor(kPrintableWidthPx / (6.5 / (13 * 0.75))));
    EXPECT_EQ(width, 1020);
    EXPECT_TRUE(r.running);
    EXPECT_DOUBLE_EQ(r.printed, kPrintableWidthPx / width);
    ASSERT_GE(r.calls.size(), 4u);
    const std::vector<std::string> tail(r.calls.end() - 2, r.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{widthScript(width), "print"}));

    // A page whose type keeps to the floor at its fitting scale stays one sheet.
    Recorder fits;
    fits.heights = {"1000"};
    fits.typeSizes = "13 16";
    fits.make(728, true, false)->start();
    EXPECT_FALSE(fits.running);
    EXPECT_EQ(fits.printed, 0.9344985722938479);
}

// Calls sent together may be answered in any order: the machine goes on only when the last of
// them has answered, and takes a measurement only when print media and the width are both in
// force.
TEST(PdfSteps, CallsSentTogetherAreWaitedForAsOne) {
    std::vector<std::string> sent;
    std::vector<std::function<void()>> open;  // answers not yet given
    bool printed = false;
    auto steps = std::make_shared<detail::PdfSteps>();
    steps->width = 728;
    steps->onePage = true;
    steps->callDevTools = [&](const std::string& method, const std::string&, std::function<void(bool)> done) {
        sent.push_back(method);
        open.push_back([done] { done(true); });
    };
    steps->evaluate = [&](const std::string& script, std::function<void(const std::string&)> done) {
        const bool measuring = script.find("Math.ceil") != std::string::npos;
        sent.push_back(script == typeSizesScript() ? "type" : measuring ? "measure" : "width");
        open.push_back([done] { done("\"1000 0 0 728\""); });
    };
    steps->print = [&](double, bool) { printed = true; };
    steps->start();
    steps.reset();
    EXPECT_EQ(sent, (std::vector<std::string>{"Emulation.setEmulatedMedia", "Emulation.setDeviceMetricsOverride",
                                              "measure"}));
    ASSERT_EQ(open.size(), 3u);
    // The measurement and the width answer first; print media last.
    open[2]();
    open[1]();
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_FALSE(printed);
    open[0]();
    EXPECT_TRUE(printed);
    EXPECT_EQ(sent.size(), 3u);
}

TEST(PdfSteps, ADroppedCallbackFreesTheMachineWithoutPrinting) {
    Recorder r;
    r.dropAfterFirst = true;
    r.heights = {"5000"};
    r.make(728, true, false)->start();
    EXPECT_EQ(r.printed, -1);
    EXPECT_TRUE(r.watched.expired());
}

TEST(PageFit, BoundsAndEdges) {
    detail::PageFit fit;
    fit.reset(728);
    EXPECT_TRUE(detail::PageFit::fits(728, 728 * kFitRatio));
    fit.record(728 * kFitRatio);
    EXPECT_TRUE(fit.done);
    EXPECT_EQ(fit.upper, 728);
    fit.reset(1200);
    EXPECT_EQ(fit.start, 1020);
    // Adjacent widths end the search before the bisection limit.
    fit.reset(728);
    fit.record(729 * kFitRatio);
    EXPECT_EQ(fit.upper, 729);
    EXPECT_TRUE(fit.done);
    EXPECT_EQ(fit.measured, 1);
}

}  // namespace
}  // namespace ddd::report
