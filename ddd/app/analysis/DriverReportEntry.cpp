/*
 * Turns card files into report HTML in one pass: the files are analysed into a model, the saved
 * settings become render options, and the renderer combines the two. The PDF variant sends that
 * same HTML to the print job.
 */
#include "ddd/app/analysis/DriverReportEntry.h"

#include <chrono>

#include "ddd/app/print/ReportPlanRun.h"
#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/report/render/DriverReport.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

std::string renderDriverReport(const std::vector<std::string>& files, std::string_view periodKey) {
    const tz::ClockHold hold;
    std::string error;  // a failed model carries it and becomes the error page
    const report::ReportModel model = report::analyseDriverFiles(files, error);
    const AppSettings settings = loadSettings();
    report::RenderOptions options;
    options.periodKey = std::string(periodKey);
    options.language = settings.uiLang;
    // Whole seconds since the Unix epoch, with the fraction cut: 1999 ms gives 1.
    options.generatedAt = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    options.showCoverageGaps = settings.showCoverageGaps;
    // Only the exact text "common" turns strict counting off; an empty or unknown value counts
    // strictly.
    options.strictCounting = settings.counting != "common";
    return report::renderDriverCardHtml(model, options);
}

bool renderDriverReportPdf(const std::vector<std::string>& files, const std::string& periodKey,
                           const std::string& pdfPath, std::string* error) {
    return report::printIsolated(renderDriverReport(files, periodKey), pdfPath, error);
}

}  // namespace ddd::app
