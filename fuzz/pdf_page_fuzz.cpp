// Report HTML (with names and numbers from downloads) through the printer's page preparation and
// the shown-report wrapping, and the height a page script answers through the width search:
// nothing may crash, the width stays in its bounds, preparing is idempotent and the search ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ddd/app/analysis/ShownReport.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/print/PdfSteps.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTargets.h"

namespace pdf_page_fuzz {

int run(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::int32_t width = ddd::report::readPdfWidth(html);
    fuzzCheck(width >= ddd::report::kPdfWidthMin && width <= ddd::report::kPdfWidthMax);
    (void)ddd::report::isOnePagePdf(html);
    (void)ddd::report::hasFontFace(html);
    const ddd::report::RunningTexts running = ddd::report::readRunningTexts(html);
    // The texts are escaped: no markup of the page reaches the engine's header or footer.
    fuzzCheck(ddd::report::runningHeaderTemplate(running).find("<script") == std::string::npos);
    fuzzCheck(ddd::report::runningFooterTemplate(running).find("<script") == std::string::npos);
    for (const bool isolate : {false, true}) {
        const std::string page = ddd::report::preparePdfHtml(html, isolate);
        fuzzCheck(page.size() >= html.size());
        fuzzCheck(ddd::report::insertBeforeBody(page) == page);
    }
    const std::string wrapped = ddd::app::prepareShownReportForPdf(std::string(html), size % 2 == 0, std::string(html.substr(0, 40)));
    fuzzCheck(wrapped.empty() || ddd::report::readPdfWidth(wrapped) == 748 || html.find("quorvelin-pdf-width") != std::string_view::npos);

    ddd::report::detail::PageFit fit;
    fit.reset(width);
    for (std::size_t i = 0; i + 8 <= size && !fit.done; i += 8) {
        double height;
        __builtin_memcpy(&height, data + i, sizeof height);
        fit.record(height);
        fuzzCheck(fit.upper >= fit.lower && fit.upper <= ddd::report::kWidthCeiling);
    }
    fuzzCheck(fit.measured <= ddd::report::kMeasureLimit || fit.done);
    return 0;
}

}  // namespace pdf_page_fuzz
