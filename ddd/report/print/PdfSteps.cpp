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

constexpr const char* kFontsScript =
    "(function(){var f=document.fonts;if(!f)return 1;f.forEach(function(x){try{x.load().catch(function(){});}"
    "catch(e){}});return f.ready.then(function(){return 1;},function(){return 1;});})()";
constexpr const char* kSetWidthHead = "(function(){var b=document.body;if(!b)return 0;b.style.setProperty('width','";

// A string literal of ASCII text without quotes or backslashes to escape but the script's own.
std::string jsonAscii(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The measurement's answer: the height, and with the first one the type sizes and whether print
// media was in force. A text that does not begin with a number reads as height 0 and no sizes.
struct Measured {
    double height = 0;
    std::string typeSizes;
    bool print = false;
};

Measured readMeasured(const std::string& text) {
    // The answer comes as the script's string in JSON quotes.
    std::string plain = text;
    if (plain.size() >= 2 && plain.front() == '"' && plain.back() == '"') plain = plain.substr(1, plain.size() - 2);
    char* end = nullptr;
    Measured measured;
    measured.height = std::strtod(plain.c_str(), &end);
    if (end == plain.c_str()) return {};
    // "height text heading print": the sizes are the two numbers after the height.
    const char* sizes = end;
    std::strtod(sizes, &end);
    std::strtod(end, &end);
    if (end == sizes) return measured;
    measured.typeSizes = std::string(static_cast<const char*>(sizes + 1), static_cast<const char*>(end));
    measured.print = std::strtod(end, nullptr) == 1;
    return measured;
}
}  // namespace

std::string fontsReadyRequest() {
    return "{\"expression\":" + jsonAscii(kFontsScript) + ",\"awaitPromise\":true,\"returnByValue\":true}";
}

std::string measureHeightScript(std::int32_t width, bool withType) {
    return kSetWidthHead + std::to_string(width) +
           "px','important');var h=0;for(var i=0;i<b.children.length;i++){var "
           "c=b.children[i];var st=getComputedStyle(c);if(st.display==='none'||st.position==='absolute'||"
           "st.position==='fixed')continue;var r=c.getBoundingClientRect();h=Math.max(h,r.bottom+(parseFloat("
           "st.marginBottom)||0));}var bs=getComputedStyle(b);h+=window.scrollY+(parseFloat(bs.paddingBottom)||0)+"
           "(parseFloat(bs.marginBottom)||0);return Math.ceil(h)" +
           (withType ? "+' '+" + typeSizesScript() + "+' '+(matchMedia('print').matches?1:0)" : std::string()) +
           ";})()";
}

std::string pageWidthScript(std::int32_t width) {
    const std::string w = std::to_string(width);
    return kSetWidthHead + w + "px','important');return " + w + ";})()";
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

void PageFit::reset(std::int32_t width, std::int32_t widestWidth) {
    const std::int32_t c = std::clamp(width, kPdfWidthMin, kPdfWidthMax);
    start = trial = upper = lower = c;
    widest = std::clamp(widestWidth, c, kWidthCeiling);
    bound = kWidthCeiling;
    measured = below = 0;
    upperHeight = belowHeight = 0;
    checked = guessed = done = false;
}

bool PageFit::fits(std::int32_t width, double height) { return height <= static_cast<double>(width) * kFitRatio; }

std::int32_t PageFit::neededWidth(double height) {
    const double width = std::ceil(height / kFitRatio);
    return width >= kWidthCeiling ? kWidthCeiling : static_cast<std::int32_t>(width);
}

void PageFit::record(double height) {
    if (done) return;
    ++measured;
    if (!std::isfinite(height) || height <= 0) {
        done = true;
        return;
    }
    if (fits(trial, height)) {
        upper = bound = trial;
        upperHeight = height;
        checked = true;
        if (trial == start) done = true;
    } else {
        lower = std::max(lower, trial);
        below = trial;
        belowHeight = height;
        // Where wider widths are no taller, the height's own width fits: the next trial.
        const std::int32_t fitting = std::max(neededWidth(height), trial + 1);
        if (trial >= widest || trial >= kWidthCeiling) {
            // Nothing up to the widest width fits: the page prints beyond it (at the ceiling at most).
            upper = std::min(fitting, kWidthCeiling);
            checked = false;
            done = true;
        } else if (checked) {
            bound = std::min(fitting, upper);
        } else {
            upper = std::min(fitting, widest);
        }
    }
    if (!done) next();
}

void PageFit::next() {
    const std::int32_t gap = upper - lower;
    if (measured >= kMeasureLimit ||
        (checked && (gap <= 1 || static_cast<double>(gap) <= static_cast<double>(upper) * kFitTolerance))) {
        done = true;
    } else if (!checked) {
        trial = upper;
    } else if (const std::int32_t same = neededWidth(upperHeight); !guessed && same > lower && same < upper) {
        // Where narrower widths are no shorter (rows wrap in steps), none below this one fits.
        trial = same;
        guessed = true;
    } else if (trial == below && bound < upper) {
        // The height that did not fit names a width that fits as far as heights do not grow.
        trial = bound;
    } else {
        // The line through the heights at `below` and `upper` meets the fitting height at w.
        const double slope = (belowHeight - upperHeight) / static_cast<double>(upper - below);
        const double w = (upperHeight + slope * static_cast<double>(upper)) / (kFitRatio + slope);
        const double from = lower + 1;
        const double at = std::isfinite(w) ? std::clamp(std::ceil(w), from, static_cast<double>(upper - 1)) : from;
        trial = std::min(static_cast<std::int32_t>(at), bound);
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
    // Print media and the first measurement go out together: the measurement counts when print
    // media was in force for it, else it is taken again once the media call has answered.
    auto self = shared_from_this();
    auto mediaOk = std::make_shared<std::optional<bool>>();
    auto early = std::make_shared<std::optional<std::string>>();
    auto bothAnswered = [self, mediaOk, early] {
        if (!*mediaOk || !*early) return;
        if (!**mediaOk) {
            self->endMeasure();
        } else if (readMeasured(**early).print) {
            self->recordFirst(**early);
        } else {
            self->measureFirst();
        }
    };
    callDevTools("Emulation.setEmulatedMedia", "{\"media\":\"print\"}", [mediaOk, bothAnswered](bool ok) {
        *mediaOk = ok;
        bothAnswered();
    });
    evaluate(measureHeightScript(fit.trial, true), [early, bothAnswered](const std::string& value) {
        *early = value;
        bothAnswered();
    });
}

void PdfSteps::measureFirst() {
    auto self = shared_from_this();
    evaluate(measureHeightScript(fit.trial, true), [self](const std::string& value) { self->recordFirst(value); });
}

void PdfSteps::recordFirst(const std::string& value) {
    // The type sizes do not change with the body's width: the first layout's decide the floor,
    // and no width beyond the floor's is worth a measurement (the page goes on over more sheets).
    const Measured measured = readMeasured(value);
    typeSizes = measured.typeSizes;
    const double lowest = floorScale(typeSizes);
    if (lowest > 0 && lowest <= kScaleMax)
        fit.reset(width, static_cast<std::int32_t>(std::floor(kPrintableWidthPx / lowest)));
    record(value);
}

void PdfSteps::measure() {
    auto self = shared_from_this();
    evaluate(measureHeightScript(fit.trial, false), [self](const std::string& value) { self->record(value); });
}

void PdfSteps::record(const std::string& value) {
    const Measured measured = readMeasured(value);
    // A usable answer means the script ran: the body is at the trial width; else where it is is
    // not known.
    widthSet = measured.height > 0 ? fit.trial : 0;
    fit.record(measured.height);
    if (fit.done) {
        endMeasure();
    } else {
        measure();
    }
}

void PdfSteps::endMeasure() {
    // The type is measured in print media, as the sheet shows it: the first measurement's answer
    // carries the sizes, else they are asked for on their own.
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
    // Print media stays: the print lays the page out in print media at the sheet's width, and the
    // target closes after it. Only the body's width must be the print width, and the last
    // measurement may have left it there.
    if (widthSet == w) {
        print(s, running);
        return;
    }
    auto self = shared_from_this();
    evaluate(pageWidthScript(w), [self, s](const std::string&) { self->print(s, self->running); });
}

}  // namespace detail
}  // namespace ddd::report
