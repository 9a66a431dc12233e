#pragma once

// The steps from a loaded report page to the print call: wait for the page's web fonts when it
// declares any; for a one-page document search the CSS width at which the whole content fits one
// A4 sheet; then print at the scale that maps the chosen width onto the printable width. A
// one-page document whose smallest type would print below the floors at that scale is printed at
// the floor's scale instead, over as many sheets as it needs (the engine breaks it, keeping rows
// and the document's keep-together boxes whole), with the running header and footer on every
// sheet. The machine knows no browser: its owner hands it three transports and it keeps one call
// outstanding at a time, or a few sent together, waited for as one (each round trip to the engine
// costs more than the call itself on a busy machine).
//
// The search measures in print media in the target's own view, which never changes: each trial
// sets only the body's width (an important inline style, so only the body's own style changes;
// the root's custom property made every element's style be computed again) and reads the content
// height, one re-layout and no view resize; several trials go in one script, so a batch costs one
// round trip (and one frame after it on a target that draws frames) however many re-layouts it
// holds (the re-layouts are most of the search's time, so a good first trial matters most); the
// page loaded in print media already (the owner's part). The print lays the page out at the
// sheet's width whatever the view, and the report style sheets hold nothing inside the printed
// content that depends on the view's width (no vw units; the page's width media queries style the
// dashboard, not its report). The first
// measurement goes out with print media and answers the page's type sizes and whether print
// media was in force (it is taken again when not); the sizes decide the floor and bound the
// search. The owner closes the target after the print.
//
// Fixed sheet: A4 with 15 mm side and 12 mm top and bottom margins, so 180 mm x 273 mm printable;
// CSS pixels are 1/96 inch.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ddd::report {

// 180 mm in CSS px.
inline constexpr double kPrintableWidthPx = 680.3149606299213;
// Printable height over printable width, with 3 % held back.
inline constexpr double kFitRatio = (273.0 / 180.0) * 0.97;
// The widest width ever tried: 680.31 / 6803 is still at least 0.1.
inline constexpr std::int32_t kWidthCeiling = 6803;
// The search ends when the narrowest width measured to fit is within this share of the widest
// width below it measured not to fit (the page prints at most 1 % smaller than at the best
// width), and after at most kBatchLimit batches of measurements (one round trip each) or
// kMeasureLimit measurements.
inline constexpr double kFitTolerance = 0.01;
inline constexpr std::int32_t kBatchLimit = 5;
// A page that does not fit at its own width is tried next at this share of the width its height
// names: on the months of the corpus and the benchmark's month the best width was 0.92-0.95 of
// it (once 0.81), and a guess just below the best ends the search one width later.
inline constexpr double kFirstGuess = 0.95;
// The first two batches measure one width each, a later one at most four.
inline constexpr std::int32_t kMeasureLimit = 2 + 4 * (kBatchLimit - 2);

// Runtime.evaluate parameters that wait for the document's font set (load failures ignored).
std::string fontsReadyRequest();
// Sets the body's width to each of the widths in turn and reads the content height in px rounded
// up, all in one script (one round trip, no frame in between); answers, as one string, the
// heights joined by commas; withType adds what typeSizesScript answers on the last layout and 1
// when print media is in force (else 0), each after a space. The body stays at the last width.
std::string measureHeightsScript(const std::vector<std::int32_t>& widths, bool withType);
// Sets the body's width and answers the width.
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

// The width search of a one-page document, from the first measurement at the page's own width, in
// batches: the owner measures the widths of `trials` in one page script and records their heights
// in order; the search decides after a batch's last height. As far as heights do not grow with the
// width, a height h names the narrowest width it fits, neededWidth(h). After the page's own width
// does not fit, the next batch is kFirstGuess of the width its height names (that width when it is
// the widest), after another width that does not fit the width its height names; then, between the
// narrowest width measured to fit and the widest below it measured not to, the widths their heights
// name (exact when rows wrap in steps) and where the line through their heights meets the fitting
// height, measured widest first, and, when the narrowest of them is not within the tolerance of the
// bound below, first a width just within it. Only measured heights bound the search (a page's chart
// may grow with the width): it ends on a width measured to fit within kFitTolerance of the widest
// measured not to below it, or at the limits. The page prints at `upper`; no width above `widest`
// (the type floor's width) is tried, and when that does not fit either `upper` lies beyond it.
struct PageFit {
    struct Measure {
        std::int32_t width = 0;
        double height = 0;
    };
    std::int32_t start = 0;
    std::int32_t upper = 0;   // the narrowest width measured, or inferred, to fit
    std::int32_t lower = 0;   // the widest width measured not to fit below upper
    std::int32_t widest = 0;  // the widest width tried
    std::int32_t measured = 0;
    std::int32_t batches = 0;
    bool checked = false;  // upper was measured to fit
    bool done = false;
    std::vector<std::int32_t> trials;  // the batch to measure, in this order
    std::vector<Measure> table;        // every measurement so far

    void reset(std::int32_t width, std::int32_t widestWidth = kWidthCeiling);
    // The width whose height record() takes next.
    std::int32_t nextWidth() const { return trials[table.size() - batchFrom]; }
    // The height at the next width of the batch; after its last, the search decides.
    void record(double height);
    static bool fits(std::int32_t width, double height);
    // The narrowest width at which the height fits, capped at the ceiling.
    static std::int32_t neededWidth(double height);
    // 680.31 / upper, clamped to 0.1..2.
    double scale() const;

  private:
    std::size_t batchFrom = 0;  // the table's size when the batch began
    void decide();
    void between(const Measure& below, const Measure& fit);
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
    std::string typeSizes;      // the type sizes the first measurement answered, "" for none

    void start();

  private:
    void layOut();
    void measureFirst();
    void measure();
    void recordFirst(const std::string& value);
    void record(const std::string& value);
    void endMeasure();
    void keepTypeFloor(const std::string& sizes);
    void finish(std::int32_t width, double scale);
};

}  // namespace detail
}  // namespace ddd::report
