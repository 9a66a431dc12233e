#pragma once

// The steps from a loaded report page to the print call: wait for the page's web fonts when it
// declares any; for a one-page document search the CSS width at which the whole content fits one
// A4 sheet; then print at the scale that maps the chosen width onto the printable width. A
// one-page document whose smallest type would print below the floors at that scale is printed at
// the floor's scale instead, over as many sheets as it needs (the engine breaks it, keeping rows
// and the document's keep-together boxes whole), with the running header and footer on every
// sheet. The machine knows no browser: its owner hands it three transports and it keeps one call
// outstanding at a time, or a few sent together, waited for as one (each round trip to the engine
// costs more than the call itself on a busy machine). Each width of the search goes out with its
// measurement, which answers the view it was taken in and the page's type sizes with the height:
// a measurement taken before the view was in force is taken again, and the last one's sizes
// decide the floor. Print media and the measuring view stay for the print, which lays the page
// out in print media at the sheet's width whatever the view; the owner closes the target after.
//
// Fixed sheet: A4 with 15 mm side and 12 mm top and bottom margins, so 180 mm x 273 mm printable;
// CSS pixels are 1/96 inch.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ddd::report {

// 180 mm in CSS px.
inline constexpr double kPrintableWidthPx = 680.3149606299213;
// Printable height over printable width, with 3 % held back.
inline constexpr double kFitRatio = (273.0 / 180.0) * 0.97;
// The widest width ever tried: 680.31 / 6803 is still at least 0.1.
inline constexpr std::int32_t kWidthCeiling = 6803;
// Viewport height while measuring (A4 at 96 px per inch).
inline constexpr std::int32_t kMeasureHeightPx = 1123;

// Runtime.evaluate parameters that wait for the document's font set (load failures ignored).
std::string fontsReadyRequest();
// Emulation.setDeviceMetricsOverride parameters for the width.
std::string deviceMetricsParams(std::int32_t width);
// Sets --quorvelin-pdf-w to the width and answers, as one string, the content height in px
// rounded up, what typeSizesScript answers on that layout and the view's width (0 unless the view
// is in print media and kMeasureHeightPx high), each after a space.
std::string measureHeightScript(std::int32_t width);
// Sets --quorvelin-pdf-w to the width and answers the width.
std::string pageWidthScript(std::int32_t width);

// The smallest type a printed page may carry, in points: headings (h1-h6, boxes marked
// data-print-heading and the report documents' title, section, identity and status boxes, the
// ones their style-sheet tests hold to the heading floor) and all other text.
inline constexpr double kHeadingFloorPt = 8.0;
inline constexpr double kTextFloorPt = 6.5;
// Answers "text heading": the smallest font size in CSS px of the visible text that is not a
// heading and of the headings ("0" for none of a kind).
std::string typeSizesScript();
// The lowest print scale at which text of those CSS px sizes keeps to the floors (0 for none).
double floorScale(const std::string& typeSizes);


namespace detail {

// The width search of a one-page document: the first measurement at the page's own width, then
// an estimate from the height and at most four bisections; the page prints at `upper`.
struct PageFit {
    std::int32_t start = 0;
    std::int32_t trial = 0;
    std::int32_t upper = 0;
    std::int32_t lower = 0;
    std::int32_t measured = 0;
    std::int32_t steps = 0;
    bool done = false;

    void reset(std::int32_t width);
    void record(double height);
    static bool fits(std::int32_t width, double height);
    // 680.31 / upper, clamped to 0.1..2.
    double scale() const;
};

// One print job's steps. Made under shared ownership by the owner, who fills the transports and
// the page facts, calls start() once and lets go; pending continuations keep it alive until the
// print call, or until a transport drops its callback (the owner's job ended), frees it.
class PdfSteps : public std::enable_shared_from_this<PdfSteps> {
  public:
    // Transport contract: done is called at most once; true / the JSON text of the script's value
    // on success, false / "" on failure or when the call could not start (possibly before the
    // transport returns). A transport whose job has ended drops done uncalled.
    std::function<void(const std::string& method, const std::string& paramsJson, std::function<void(bool)> done)>
        callDevTools;
    std::function<void(const std::string& script, std::function<void(const std::string&)> done)> evaluate;
    // Prints at the scale and ends the job; the owner clamps the scale to 0.1..2. With running,
    // the document goes on over several sheets and each sheet gets the running header and footer.
    std::function<void(double scale, bool running)> print;

    std::int32_t width = 728;  // as read from the report HTML handed to the owner
    bool onePage = false;
    bool waitFonts = false;
    PageFit fit;
    bool running = false;  // set when a one-page document did not fit above the type floor
    std::int32_t widthSet = 0;  // the body width a measurement left in force, 0 for none
    std::string typeSizes;      // the type sizes the last measurement answered, "" for none

    void start();

  private:
    void layOut();
    void tryWidth(std::vector<std::pair<std::string, std::string>> calls);
    void measure();
    void record(const std::string& value);
    void endMeasure();
    void callAll(std::vector<std::pair<std::string, std::string>> calls, std::function<void(bool)> done);
    void keepTypeFloor(const std::string& sizes);
    void finish(std::int32_t width, double scale);
};

}  // namespace detail
}  // namespace ddd::report
