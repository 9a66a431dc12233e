#include "ddd/report/print/PdfSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "ddd/report/print/PdfPage.h"

namespace ddd::report {

namespace {

constexpr double kScaleMin = 0.1;
constexpr double kScaleMax = 2.0;
constexpr std::int32_t kBisectionLimit = 4;

constexpr const char* kFontsScript =
    "(function(){var f=document.fonts;if(!f)return 1;f.forEach(function(x){try{x.load().catch(function(){});}"
    "catch(e){}});return f.ready.then(function(){return 1;},function(){return 1;});})()";
constexpr const char* kSetWidthHead = "(function(){document.documentElement.style.setProperty('--quorvelin-pdf-w','";

// A string literal of ASCII text without quotes or backslashes to escape but the script's own.
std::string jsonAscii(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The measurement's answer: the height, the type sizes and the view it was taken in. A text that
// does not begin with a number reads as height 0 and no sizes.
struct Measured {
    double height = 0;
    std::string typeSizes;
    double view = 0;
};

Measured readMeasured(const std::string& text) {
    // The answer comes as the script's string in JSON quotes.
    std::string plain = text;
    if (plain.size() >= 2 && plain.front() == '"' && plain.back() == '"') plain = plain.substr(1, plain.size() - 2);
    char* end = nullptr;
    Measured measured;
    measured.height = std::strtod(plain.c_str(), &end);
    if (end == plain.c_str()) return {};
    // "height text heading view": the sizes are the two numbers after the height.
    const char* sizes = end;
    std::strtod(sizes, &end);
    std::strtod(end, &end);
    if (end == sizes) return measured;
    measured.typeSizes = std::string(static_cast<const char*>(sizes + 1), static_cast<const char*>(end));
    measured.view = std::strtod(end, nullptr);
    return measured;
}
}  // namespace

std::string fontsReadyRequest() {
    return "{\"expression\":" + jsonAscii(kFontsScript) + ",\"awaitPromise\":true,\"returnByValue\":true}";
}

std::string deviceMetricsParams(std::int32_t width) {
    return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(kMeasureHeightPx) +
           ",\"deviceScaleFactor\":1,\"mobile\":false}";
}

std::string measureHeightScript(std::int32_t width) {
    return kSetWidthHead + std::to_string(width) +
           "px');var b=document.body;if(!b)return 0;var h=0;for(var i=0;i<b.children.length;i++){var "
           "c=b.children[i];var st=getComputedStyle(c);if(st.display==='none'||st.position==='absolute'||"
           "st.position==='fixed')continue;var r=c.getBoundingClientRect();h=Math.max(h,r.bottom+(parseFloat("
           "st.marginBottom)||0));}var bs=getComputedStyle(b);h+=window.scrollY+(parseFloat(bs.paddingBottom)||0)+"
           "(parseFloat(bs.marginBottom)||0);return Math.ceil(h)+' '+" +
           typeSizesScript() + "+' '+(matchMedia('print').matches&&innerHeight===" + std::to_string(kMeasureHeightPx) +
           "?innerWidth:0);})()";
}

std::string pageWidthScript(std::int32_t width) {
    const std::string w = std::to_string(width);
    return kSetWidthHead + w + "px');return " + w + ";})()";
}

std::string typeSizesScript() {
    return "(function(){var t=Infinity,h=Infinity;var w=document.createTreeWalker(document.body||document."
           "documentElement,NodeFilter.SHOW_TEXT);for(var n=w.nextNode();n;n=w.nextNode()){if(!/\\S/.test(n."
           "nodeValue))continue;var e=n.parentElement;if(!e||!e.getClientRects().length)continue;var s="
           "getComputedStyle(e);if(s.visibility==='hidden')continue;var px=parseFloat(s.fontSize);if(!(px>0))"
           "continue;if(e.closest('h1,h2,h3,h4,h5,h6,[data-print-heading],.rp-wm,.rp-doc,.rp-sec,.rp-f,.rp-status'))h=Math.min(h,px);else t=Math.min"
           "(t,px);}return (isFinite(t)?t:0)+' '+(isFinite(h)?h:0);})()";
}

double floorScale(const std::string& typeSizes) {
    constexpr double kPointsPerPx = 0.75;
    // The value may come as the script's string in JSON quotes, or as a list.
    std::string plain = typeSizes;
    for (char& c : plain)
        if (c == '"' || c == '[' || c == ']' || c == ',') c = ' ';
    char* end = nullptr;
    const double text = std::strtod(plain.c_str(), &end);
    const double heading = std::strtod(end, nullptr);
    double scale = 0;
    if (text > 0) scale = std::max(scale, kTextFloorPt / (text * kPointsPerPx));
    if (heading > 0) scale = std::max(scale, kHeadingFloorPt / (heading * kPointsPerPx));
    return scale;
}

namespace detail {

void PageFit::reset(std::int32_t width) {
    const std::int32_t c = std::clamp(width, kPdfWidthMin, kPdfWidthMax);
    start = trial = upper = lower = c;
    measured = steps = 0;
    done = false;
}

bool PageFit::fits(std::int32_t width, double height) { return height <= static_cast<double>(width) * kFitRatio; }

void PageFit::record(double height) {
    if (done) return;
    const bool first = measured == 0;
    ++measured;
    if (!std::isfinite(height) || height <= 0) {
        done = true;
        return;
    }
    if (first) {
        if (fits(start, height)) {
            done = true;
            return;
        }
        const double estimate = std::ceil(height / kFitRatio);
        upper = estimate >= kWidthCeiling ? kWidthCeiling : std::max(static_cast<std::int32_t>(estimate), start + 1);
        lower = start;
    } else {
        if (fits(trial, height)) {
            upper = trial;
        } else {
            lower = trial;
        }
        ++steps;
    }
    if (steps >= kBisectionLimit) {
        done = true;
    } else if (upper - lower > 1) {
        trial = lower + ((upper - lower) >> 1);
    } else {
        done = true;
    }
}

double PageFit::scale() const {
    return std::clamp(kPrintableWidthPx / static_cast<double>(upper), kScaleMin, kScaleMax);
}

void PdfSteps::start() {
    if (!waitFonts) {
        layOut();
        return;
    }
    auto self = shared_from_this();
    callDevTools("Runtime.evaluate", fontsReadyRequest(), [self](bool) { self->layOut(); });
}

void PdfSteps::layOut() {
    if (!onePage) {
        print(kPrintableWidthPx / static_cast<double>(width), false);
        return;
    }
    fit.reset(width);
    tryWidth({{"Emulation.setEmulatedMedia", "{\"media\":\"print\"}"}});
}

void PdfSteps::tryWidth(std::vector<std::pair<std::string, std::string>> calls) {
    // The view's width and the measurement go out together: the measurement counts when it was
    // taken in print media at the trial width (the browser may apply the view after it), else it
    // is taken again once the view has answered.
    calls.emplace_back("Emulation.setDeviceMetricsOverride", deviceMetricsParams(fit.trial));
    auto self = shared_from_this();
    const std::int32_t trial = fit.trial;
    auto viewOk = std::make_shared<std::optional<bool>>();
    auto early = std::make_shared<std::optional<std::string>>();
    auto bothAnswered = [self, trial, viewOk, early] {
        if (!*viewOk || !*early) return;
        if (!**viewOk) {
            self->endMeasure();
        } else if (readMeasured(**early).view == trial) {
            self->record(**early);
        } else {
            self->measure();
        }
    };
    callAll(std::move(calls), [viewOk, bothAnswered](bool ok) {
        *viewOk = ok;
        bothAnswered();
    });
    evaluate(measureHeightScript(trial), [early, bothAnswered](const std::string& value) {
        *early = value;
        bothAnswered();
    });
}

void PdfSteps::measure() {
    auto self = shared_from_this();
    evaluate(measureHeightScript(fit.trial), [self](const std::string& value) { self->record(value); });
}

void PdfSteps::record(const std::string& value) {
    const Measured measured = readMeasured(value);
    // A usable answer means the script ran: the body is at the trial width.
    if (measured.height > 0) widthSet = fit.trial;
    typeSizes = measured.typeSizes;
    fit.record(measured.height);
    if (fit.done) {
        endMeasure();
    } else {
        tryWidth({});
    }
}

void PdfSteps::callAll(std::vector<std::pair<std::string, std::string>> calls, std::function<void(bool)> done) {
    // Sent together and answered in any order; done runs once every one has answered.
    struct Waiting {
        std::size_t left;
        bool ok = true;
        std::function<void(bool)> done;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{calls.size(), true, std::move(done)});
    for (const auto& [method, params] : calls) {
        callDevTools(method, params, [waiting](bool ok) {
            waiting->ok = waiting->ok && ok;
            if (--waiting->left == 0) waiting->done(waiting->ok);
        });
    }
}

void PdfSteps::endMeasure() {
    // The type is measured in print media, as the sheet shows it, on the last measurement's
    // layout: its answer carries the sizes, else they are asked for on their own.
    if (!typeSizes.empty()) {
        keepTypeFloor(typeSizes);
        return;
    }
    auto self = shared_from_this();
    evaluate(typeSizesScript(), [self](const std::string& sizes) { self->keepTypeFloor(sizes); });
}

void PdfSteps::keepTypeFloor(const std::string& sizes) {
    const double lowest = floorScale(sizes);
    if (fit.scale() + 1e-9 >= lowest || lowest > kScaleMax) {
        finish(fit.upper, fit.scale());
        return;
    }
    running = true;
    // Never narrower than the page's own width: its content would be cut at the side.
    const auto floorWidth = static_cast<std::int32_t>(std::floor(kPrintableWidthPx / lowest));
    const std::int32_t w = std::max(floorWidth, std::clamp(width, kPdfWidthMin, kPdfWidthMax));
    finish(w, kPrintableWidthPx / static_cast<double>(w));
}

void PdfSteps::finish(std::int32_t w, double s) {
    // Print media and the measuring viewport stay: the print lays the page out in print media at
    // the sheet's width whatever the view, and the target closes after it. Only the body's width
    // must be the print width, and the last measurement may have left it there.
    if (widthSet == w) {
        print(s, running);
        return;
    }
    auto self = shared_from_this();
    evaluate(pageWidthScript(w), [self, s](const std::string&) { self->print(s, self->running); });
}

}  // namespace detail
}  // namespace ddd::report
