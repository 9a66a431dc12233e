#include "ddd/report/print/PdfSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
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
            if (dropAfterFirst && calls.size() > 1) return;
            if (script == typeSizesScript()) {
                done(typeSizes);
            } else if (script.find("quorvelin-pdf-w',W") != std::string::npos || script.rfind("(function(W,P)", 0) == 0) {
                done(plan);
            } else if (script.find("function(plan)") != std::string::npos) {
                done("1");
            } else if (script.find("Math.ceil(h)") != std::string::npos) {
                // One height for each width of the batch, joined as the page joins them.
                std::string joined;
                for (std::size_t n = batchSize(script); n > 0 && nextHeight < heights.size(); --n)
                    joined += (joined.empty() ? "" : ",") + heights[nextHeight++];
                done(answer(joined, script));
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

    static std::size_t batchSize(const std::string& script) {
        const std::size_t from = script.find("var W=[") + 7;
        const std::string list = script.substr(from, script.find(']', from) - from);
        return static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1;
    }

    // A positive height answers as the page does: the first measurement with the type sizes and
    // print media in force, the others with the height alone; anything else (a quoted answer, an
    // unusable height) as given.
    std::string answer(const std::string& height, const std::string& script) const {
        if (height.empty() || height[0] == '"' || !(std::atof(height.c_str()) > 0)) return height;
        if (script.find("matchMedia('print')") == std::string::npos) return height;
        return "\"" + height + " " + typeSizes + " 1\"";
    }
};

const std::string kPrintMedia = "Emulation.setEmulatedMedia {\"media\":\"print\"}";
std::string measure(const std::vector<std::int32_t>& widths, bool first = false) {
    return "eval " + measureHeightsScript(widths, first);
}
std::string firstMeasure(int w) { return measure({w}, true); }
std::string widthScript(int w) { return "eval " + pageWidthScript(w); }
const std::string kType = "eval " + typeSizesScript();

TEST(PdfSteps, FixedValues) {
    EXPECT_EQ(kFitRatio, 1.4711666666666665);
    EXPECT_EQ(pageWidthScript(700),
              "(function(){var b=document.body;if(!b)return 0;b.style.setProperty('width','700px','important');"
              "return 700;})()");
    // A batch sets each width in turn in one script and answers the heights joined by commas.
    const std::string batch = measureHeightsScript({700, 712}, false);
    EXPECT_EQ(batch.rfind("(function(){var b=document.body;if(!b)return 0;var W=[700,712],o=[];", 0), 0u);
    EXPECT_NE(batch.find("b.style.setProperty('width',W[k]+'px','important')"), std::string::npos);
    EXPECT_NE(batch.find("return o.join(',');})()"), std::string::npos);
    EXPECT_EQ(batch.find("matchMedia"), std::string::npos);
    EXPECT_NE(measureHeightsScript({700}, true).find(typeSizesScript()), std::string::npos);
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
    // The measurement carried the type sizes and left the body at the print width; the view is
    // never changed.
    EXPECT_EQ(r.calls, (std::vector<std::string>{kPrintMedia, firstMeasure(728), "print"}));
    EXPECT_EQ(r.printed, 0.9344985722938479);
    EXPECT_FALSE(r.running);
}

// The first measurement goes out with print media and answers the type sizes of its layout with
// the height and whether print media was in force: the sizes decide the floor without a call of
// their own, and the body's width is set again only when the last measurement left it elsewhere.
// A first measurement taken before print media was in force is taken again.
TEST(PdfSteps, TheFirstMeasurementCarriesTheTypeSizesAndPrintMedia) {
    const struct {
        const char* name;
        std::vector<std::string> heights;
        const char* typeSizes;
        std::vector<std::string> tail;  // the last calls
        bool running;
    } cases[] = {
        {"fits at once", {"1000"}, "13 16", {kPrintMedia, firstMeasure(728), "print"}, false},
        // 1500 fits from 1020 on, the floor's width, where 1100 fits; 1100 names 748 and the line
        // through the two heights 879; 741 is within 1 % below 748, measured first, and does not
        // fit: the search ends on 748, measured last.
        {"fits when wider",
         {"1500", "1100", "1100", "1100", "1100"},
         "13 16",
         {measure({1020}), measure({741, 879, 748}), "print"},
         false},
        // The floor's width (1020 for 13 px text) does not fit: no wider width is tried.
        {"below the floor", {"3000", "3000"}, "13 16", {firstMeasure(728), measure({1020}), "print"}, true},
        {"print media late",
         {"\"1000 13 16 0\"", "\"1000 13 16 1\""},
         "0 0",
         {kPrintMedia, firstMeasure(728), firstMeasure(728), "print"},
         false},
        {"height only", {"\"1000\"", "\"1000\""}, "0 0", {firstMeasure(728), firstMeasure(728), kType, "print"}, false},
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
        for (const auto& call : r.calls) EXPECT_EQ(call.find("setDeviceMetricsOverride"), std::string::npos) << c.name;
    }
}

TEST(PdfSteps, TallPageIsSearchedFromItsHeights) {
    Recorder r;
    // 1312 at 728 fits from 892 on; the first guess is 95 % of it, 848, where 1250 does not fit
    // and names 850, where it fits: within 1 %, the page prints at 850, where the last
    // measurement left the body.
    r.heights = {"1312", "1250", "1250"};
    r.make(728, true, false)->start();
    std::vector<std::string> trials;
    for (const auto& c : r.calls)
        if (c.find("Math.ceil(h)") != std::string::npos) trials.push_back(c);
    EXPECT_EQ(trials, (std::vector<std::string>{firstMeasure(728), measure({848}), measure({850})}));
    EXPECT_EQ(r.calls[r.calls.size() - 2], measure({850}));
    EXPECT_EQ(r.calls.back(), "print");
    EXPECT_EQ(r.printed, kPrintableWidthPx / 850);
}

// Several widths go in one script, measured in the batch's order, and the search decides on the
// batch's heights; an answer that falls short (the script failed part way) ends the search where
// it stood, and the body's width is set again before the print.
TEST(PdfSteps, ABatchIsMeasuredInOneScript) {
    const struct {
        const char* name;
        std::vector<std::string> heights;
        std::vector<std::string> tail;
        double width;
    } cases[] = {
        {"whole", {"1500", "1100", "1100", "1100", "1100"}, {measure({741, 879, 748}), "print"}, 748},
        {"short", {"1500", "1100", "1100"}, {measure({741, 879, 748}), widthScript(1020), "print"}, 1020},
    };
    for (const auto& c : cases) {
        Recorder r;
        r.heights = c.heights;
        r.typeSizes = "13 16";
        r.make(728, true, false)->start();
        ASSERT_GE(r.calls.size(), c.tail.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(r.calls.end() - static_cast<std::ptrdiff_t>(c.tail.size()), r.calls.end()), c.tail)
            << c.name;
        EXPECT_EQ(r.printed, kPrintableWidthPx / c.width) << c.name;
    }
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
        // Taken again once print media has answered, in case the first came before it.
        EXPECT_EQ(r.calls,
                  (std::vector<std::string>{kPrintMedia, firstMeasure(728), firstMeasure(728), kType, widthScript(728), "print"}))
            << value;
        EXPECT_EQ(r.printed, 0.9344985722938479) << value;
    }
}

TEST(PdfSteps, FailedCallsStillPrint) {
    Recorder media;
    media.failing = {"Emulation.setEmulatedMedia"};
    media.make(500, true, false)->start();  // 500 is measured as 638
    EXPECT_EQ(media.calls, (std::vector<std::string>{kPrintMedia, firstMeasure(638), kType, widthScript(638), "print"}));
    Recorder fonts;
    fonts.failing = {"Runtime.evaluate"};
    fonts.heights = {"1000"};
    fonts.make(1200, true, true)->start();
    EXPECT_EQ(fonts.calls, (std::vector<std::string>{"Runtime.evaluate " + fontsReadyRequest(), kPrintMedia, firstMeasure(1020),
                                                     "print"}));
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
    // 3000 px fits no width below 2040 px (scale 0.33); text of 13 px needs 0.667, so the
    // search ends after the floor's width.
    r.heights = {"3000", "3000"};
    r.typeSizes = "13 16";
    r.plan = "\"{\\\"h\\\":3000,\\\"p\\\":[[0,1550,-1,-1],[1550,3000,-1,-1]]}\"";
    r.make(728, true, false)->start();
    const std::int32_t width = static_cast<std::int32_t>(std::floor(kPrintableWidthPx / (6.5 / (13 * 0.75))));
    EXPECT_EQ(width, 1020);
    EXPECT_TRUE(r.running);
    EXPECT_DOUBLE_EQ(r.printed, kPrintableWidthPx / width);
    // The last measurement left the body at the floor's width.
    EXPECT_EQ(r.calls, (std::vector<std::string>{kPrintMedia, firstMeasure(728), measure({width}), "print"}));

    // A page whose type keeps to the floor at its fitting scale stays one sheet.
    Recorder fits;
    fits.heights = {"1000"};
    fits.typeSizes = "13 16";
    fits.make(728, true, false)->start();
    EXPECT_FALSE(fits.running);
    EXPECT_EQ(fits.printed, 0.9344985722938479);
}

// Print media and the first measurement may be answered in any order: the machine goes on only
// when both have answered.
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
        const bool measuring = script.find("Math.ceil(h)") != std::string::npos;
        sent.push_back(script == typeSizesScript() ? "type" : measuring ? "measure" : "width");
        open.push_back([done] { done("\"1000 0 0 1\""); });
    };
    steps->print = [&](double, bool) { printed = true; };
    steps->start();
    steps.reset();
    EXPECT_EQ(sent, (std::vector<std::string>{"Emulation.setEmulatedMedia", "measure"}));
    ASSERT_EQ(open.size(), 2u);
    // The measurement answers first; print media last.
    open[1]();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_FALSE(printed);
    open[0]();
    EXPECT_TRUE(printed);
    EXPECT_EQ(sent.size(), 2u);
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
    // A width inferred to fit is measured before the search ends on it, even the next one.
    fit.reset(728);
    fit.record(729 * kFitRatio);
    EXPECT_EQ(fit.upper, 729);
    EXPECT_FALSE(fit.done);
    EXPECT_EQ(fit.trials, std::vector<std::int32_t>{729});
    EXPECT_EQ(fit.nextWidth(), 729);
    fit.record(729 * kFitRatio);
    EXPECT_TRUE(fit.done);
    EXPECT_TRUE(fit.checked);
    EXPECT_EQ(fit.measured, 2);
    EXPECT_EQ(fit.batches, 2);
    // The widest width is never below the start.
    fit.reset(728, 500);
    EXPECT_EQ(fit.widest, 728);
}

// The heights of real months of the corpus between 728 and 1020 px, as measured in the print
// browser: each pair is a width and the height from there up to the next pair's width.
double stepHeight(const std::vector<std::pair<double, double>>& steps, double width) {
    double height = steps.front().second;
    for (const auto& [from, h] : steps)
        if (width >= from) height = h;
    return height;
}
double corpusMonthRowsWrapEarly(double w) {
    return stepHeight({{728, 1214}, {731, 1147}, {744, 1130}, {748, 1113}, {760, 1092}, {926, 1075}, {940, 1029}}, w);
}
double corpusMonthRowsWrapLate(double w) {
    return stepHeight({{728, 1556}, {732, 1540}, {744, 1523}, {750, 1405}, {760, 1384}, {786, 1367}, {815, 1266},
                       {884, 1220}, {926, 1203}},
                      w);
}
double corpusMonthJustWider(double w) {
    return stepHeight({{728, 1147}, {731, 1131}, {733, 1097}, {744, 1080}, {750, 1063}, {760, 1042}, {786, 1025},
                       {926, 1008}, {949, 963}},
                      w);
}
double corpusMonthOneStep(double w) {
    return stepHeight({{728, 1137}, {732, 1120}, {733, 1052}, {744, 1035}, {760, 1014}, {906, 969}, {926, 952}}, w);
}

// Heights that do not grow with the width, as pages give them: the search ends on a width
// measured to fit, within the tolerance of the narrowest width that fits (found by trying every
// width), within its limits of batches (round trips) and measurements; a page that fits nowhere
// up to its widest width ends beyond it.
TEST(PageFit, EndsOnAFittingWidthNearTheBestWithinItsLimit) {
    const struct {
        const char* name;
        double (*height)(double width);
        std::int32_t widest;
        bool nearBest;  // within the tolerance (a height far out of reach may end at the limit)
        std::int32_t batches;  // at most
    } cases[] = {
        {"fits at its own width", [](double) { return 900.0; }, kWidthCeiling, true, 1},
        {"the same height at every width", [](double) { return 1250.0; }, kWidthCeiling, true, 4},
        {"rows that wrap in steps", [](double w) { return w < 800 ? 1312.0 : w < 900 ? 1250.0 : 1100.0; }, kWidthCeiling,
         true, 3},
        {"many small steps", [](double w) { return w < 780 ? 1312.0 : w < 830 ? 1280.0 : w < 870 ? 1262.0 : 1250.0; },
         kWidthCeiling, true, 4},
        {"a staircase", [](double w) { return 1500.0 - 20 * std::floor((w - 728) / 15); }, kWidthCeiling, true, 4},
        {"flowing text", [](double w) { return 941568.0 / w; }, kWidthCeiling, true, 4},
        {"text beside a fixed part", [](double w) { return 400.0 + 500000.0 / w; }, kWidthCeiling, true, 4},
        {"steep, then flat", [](double w) { return std::max(900.0, 2500.0 - 1.5 * w); }, kWidthCeiling, true, 4},
        // Narrower is shorter here (a chart that grows with the width): the fitting height's
        // narrowest width is wrong, and measured heights still find the best.
        // Rows at 818 and 861 as high: the line through the heights alone would stop short.
        {"a month measured from the corpus", [](double w) { return w < 800 ? 1540.0 : w < 1000 ? 1266.0 : 1203.0; },
         1020, true, 4},
        {"a chart beside steps", [](double w) { return (w < 1000 ? 1400.0 : 1200.0) - 0.2 * (1020 - std::min(w, 1020.0)); },
         kWidthCeiling, true, 5},
        {"a corpus month, rows wrap early", corpusMonthRowsWrapEarly, 1020, true, 4},
        {"a corpus month, rows wrap late", corpusMonthRowsWrapLate, 1020, true, 5},
        {"a corpus month just wider", corpusMonthJustWider, 1020, true, 3},
        {"a corpus month one step wider", corpusMonthOneStep, 1020, true, 3},
        {"four times too tall", [](double w) { return 3000000.0 / w; }, kWidthCeiling, false, kBatchLimit},
        {"fits nowhere", [](double) { return 20000.0; }, kWidthCeiling, false, 2},
        {"not within the floor's width", [](double) { return 3000.0; }, 1020, false, 2},
    };
    for (const auto& c : cases) {
        detail::PageFit fit;
        fit.reset(728, c.widest);
        while (!fit.done) fit.record(c.height(fit.nextWidth()));
        EXPECT_LE(fit.batches, c.batches) << c.name;
        EXPECT_LE(fit.measured, kMeasureLimit) << c.name;
        std::int32_t best = 728;
        while (best < kWidthCeiling && !detail::PageFit::fits(best, c.height(best))) ++best;
        if (best > c.widest || !detail::PageFit::fits(best, c.height(best))) {
            EXPECT_TRUE(fit.upper > c.widest || fit.upper == kWidthCeiling) << c.name;
            EXPECT_EQ(fit.upper, best) << c.name;
            continue;
        }
        EXPECT_TRUE(fit.checked) << c.name;
        EXPECT_TRUE(detail::PageFit::fits(fit.upper, c.height(fit.upper))) << c.name;
        EXPECT_GE(fit.upper, best) << c.name;
        if (c.nearBest) {
            EXPECT_LE(fit.upper - best, std::max(1.0, fit.upper * kFitTolerance)) << c.name;
        }
    }
}

}  // namespace
}  // namespace ddd::report
