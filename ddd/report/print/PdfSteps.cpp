#include "ddd/report/print/PdfSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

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

// A batch's answer: its heights, and with the first measurement the type sizes and whether print
// media was in force. A text that does not begin with a number reads as no heights and no sizes.
struct Measured {
    std::vector<double> heights;
    std::string typeSizes;
    bool print = false;
};

Measured readMeasured(const std::string& text) {
    // The answer comes as the script's string in JSON quotes.
    std::string plain = text;
    if (plain.size() >= 2 && plain.front() == '"' && plain.back() == '"') plain = plain.substr(1, plain.size() - 2);
    Measured measured;
    const char* at = plain.c_str();
    for (;;) {
        char* end = nullptr;
        const double height = std::strtod(at, &end);
        if (end == at) return measured;
        measured.heights.push_back(height);
        at = end;
        if (*at != ',') break;
        ++at;
    }
    // "heights text heading print": the sizes are the two numbers after the heights.
    char* end = nullptr;
    const char* sizes = at;
    std::strtod(sizes, &end);
    std::strtod(end, &end);
    if (end == sizes) return measured;
    measured.typeSizes = std::string(sizes + 1, static_cast<const char*>(end));
    measured.print = std::strtod(end, nullptr) == 1;
    return measured;
}
}  // namespace

std::string fontsReadyRequest() {
    return "{\"expression\":" + jsonAscii(kFontsScript) + ",\"awaitPromise\":true,\"returnByValue\":true}";
}

std::string measureHeightsScript(const std::vector<std::int32_t>& widths, bool withType) {
    std::string list;
    for (const std::int32_t w : widths) list += (list.empty() ? "" : ",") + std::to_string(w);
    return "(function(){var b=document.body;if(!b)return 0;var W=[" + list +
           "],o=[];for(var k=0;k<W.length;k++){b.style.setProperty('width',W[k]+'px','important');var h=0;for(var "
           "i=0;i<b.children.length;i++){var c=b.children[i];var st=getComputedStyle(c);if(st.display==='none'||"
           "st.position==='absolute'||st.position==='fixed')continue;var r=c.getBoundingClientRect();h=Math.max(h,"
           "r.bottom+(parseFloat(st.marginBottom)||0));}var bs=getComputedStyle(b);h+=window.scrollY+(parseFloat("
           "bs.paddingBottom)||0)+(parseFloat(bs.marginBottom)||0);o.push(Math.ceil(h));}return o.join(',')" +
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
    start = upper = lower = c;
    widest = std::clamp(widestWidth, c, kWidthCeiling);
    measured = batches = 0;
    checked = done = false;
    trials = {c};
    table.clear();
    batchFrom = 0;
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
    // The batch's widths come in order: the next one is the first of the batch not yet in the table.
    table.push_back({nextWidth(), height});
    if (table.size() - batchFrom < trials.size()) return;
    ++batches;
    batchFrom = table.size();
    decide();
}

void PageFit::decide() {
    const Measure* fit = nullptr;
    for (const Measure& m : table)
        if (fits(m.width, m.height) && (!fit || m.width < fit->width)) fit = &m;
    if (fit) {
        const Measure* below = nullptr;
        for (const Measure& m : table)
            if (m.width < fit->width && !fits(m.width, m.height) && (!below || m.width > below->width)) below = &m;
        upper = fit->width;
        checked = true;
        lower = below ? below->width : upper;
        const std::int32_t gap = upper - lower;
        if (!below || gap <= 1 || static_cast<double>(gap) <= static_cast<double>(upper) * kFitTolerance ||
            batches >= kBatchLimit) {
            done = true;
            return;
        }
        between(*below, *fit);
        return;
    }
    // Nothing fits yet: the widest width measured names a width that fits as far as heights do not grow.
    const Measure* last = &table.front();
    for (const Measure& m : table)
        if (m.width > last->width) last = &m;
    lower = last->width;
    const std::int32_t fitting = std::min(std::max(neededWidth(last->height), last->width + 1), kWidthCeiling);
    if (last->width >= widest || last->width >= kWidthCeiling) {
        // Nothing up to the widest width fits: the page prints beyond it (at the ceiling at most).
        upper = fitting;
        done = true;
        return;
    }
    upper = std::min(fitting, widest);
    if (batches >= kBatchLimit) {
        done = true;
    } else if (upper == widest || table.size() > 1) {
        trials = {upper};
    } else {
        // The page's own width did not fit: its height names a width that fits, and the best
        // width lies a share of the way below it (rows wrap less as the page widens).
        const auto guess = static_cast<std::int32_t>(std::ceil(upper * kFirstGuess));
        trials = {std::clamp(guess, last->width + 1, upper)};
    }
}

void PageFit::between(const Measure& below, const Measure& fit) {
    std::vector<std::int32_t> picks;
    const auto add = [&](std::int32_t w) {
        if (w > below.width && w < fit.width && std::find(picks.begin(), picks.end(), w) == picks.end()) picks.push_back(w);
    };
    // Where wider widths are no taller, the height that did not fit names a width that fits; where
    // narrower widths are no shorter (rows wrap in steps), none below the fitting height's fits.
    add(neededWidth(below.height));
    add(neededWidth(fit.height));
    // The line through the two heights meets the fitting height at w.
    const double slope = (below.height - fit.height) / static_cast<double>(fit.width - below.width);
    const double w = (fit.height + slope * static_cast<double>(fit.width)) / (kFitRatio + slope);
    if (std::isfinite(w) && kFitRatio + slope > 0)
        add(static_cast<std::int32_t>(std::clamp(std::ceil(w), below.width + 1.0, fit.width - 1.0)));
    if (picks.empty()) add(below.width + (fit.width - below.width) / 2);
    std::sort(picks.begin(), picks.end(), std::greater<>());
    // The narrowest pick, measured last, is the likely result: a width just within the tolerance
    // below it, measured first, can end the search on it.
    const std::int32_t narrowest = picks.back();
    const auto near = static_cast<std::int32_t>(std::ceil(narrowest * (1 - kFitTolerance)));
    trials.clear();
    if (static_cast<double>(narrowest - below.width) > narrowest * kFitTolerance && near > below.width) trials.push_back(near);
    trials.insert(trials.end(), picks.begin(), picks.end());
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
    evaluate(measureHeightsScript(fit.trials, true), [early, bothAnswered](const std::string& value) {
        *early = value;
        bothAnswered();
    });
}

void PdfSteps::measureFirst() {
    auto self = shared_from_this();
    evaluate(measureHeightsScript(fit.trials, true), [self](const std::string& value) { self->recordFirst(value); });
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
    evaluate(measureHeightsScript(fit.trials, false), [self](const std::string& value) { self->record(value); });
}

void PdfSteps::record(const std::string& value) {
    const Measured measured = readMeasured(value);
    // A whole usable answer means the script ran to its end: the body is at the batch's last
    // width; else where it is is not known.
    const std::vector<std::int32_t> batch = fit.trials;
    bool whole = measured.heights.size() == batch.size();
    for (std::size_t i = 0; i < batch.size() && !fit.done; ++i) {
        const double height = i < measured.heights.size() ? measured.heights[i] : 0;
        whole = whole && height > 0;
        fit.record(height);
    }
    widthSet = whole ? batch.back() : 0;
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
