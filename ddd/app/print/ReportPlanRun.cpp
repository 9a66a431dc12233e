/*
 * Runs a whole export on the calling thread: the folder is scanned into a plan, then one driver
 * after another is planned and each of his months is rendered and sent to the outputs that are
 * switched on. Failures of single files are counted in the returned struct and do not stop the
 * run; only a failed plan ends it early. The unfinished mark goes down before the first output and
 * comes off after the final flush, so a run that breaks off in between leaves it in place.
 */
#include "ddd/app/print/ReportPlanRun.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "ddd/app/print/PdfRender.h"
#include "ddd/report/export/BatchFiles.h"
#include "ddd/report/render/BatchPaths.h"
#include "ddd/report/text/Languages.h"

namespace ddd::report {

namespace {

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Limits one print job, not the run: twelve PDFs may wait up to 12 x 30 = 360 seconds in total.
constexpr double kPdfTimeoutSeconds = 30;

// The conditional yields one of the two counters by reference, so exactly one of them goes up per
// call.
void tally(bool written, std::uint32_t& ok, std::uint32_t& failed) {
    ++(written ? ok : failed);
}

}  // namespace

// Report HTML is made from card data: the print job loads it isolated, its scripts off.
bool printIsolated(const std::string& html, const std::string& path, std::string* error) {
    PdfJobOptions options;
    options.isolate = true;
    return renderReportPdf(html, path, error, kPdfTimeoutSeconds, options);
}

DriverReportRun runDriverReportPlanWith(const std::string& folder, const std::string& outputFolder,
                                        const DriverReportRunOptions& options,
                                        const DriverReportProgress& progress,
                                        const ReportPdfPrinter& printPdf) {
    const DriverReportPlan plan = scanDriverReports(folder, options.periodKey, options.nameFilter,
                                                    options.ruleSet, options.night);
    DriverReportRun run;
    // Copied before the test of plan.ok, so a failed plan still hands back its counts and error
    // text. That return also comes before the mark, leaving the output folder untouched.
    run.filesUnreadable = plan.filesUnreadable;
    run.filesVehicle = plan.filesVehicle;
    run.foldersUnreadable = plan.foldersUnreadable;
    run.foldersSkipped = plan.foldersSkipped;
    run.incomplete = plan.incomplete;
    run.ok = plan.ok;
    run.error = plan.error;
    if (!plan.ok) return run;
    // Named so that it lasts until the return, over planning, rendering and the set-aside listing;
    // an unnamed temporary would end with this statement.
    const LanguageScope language(options.language);
    // Where even the mark cannot be written every file fails and is counted as before.
    const bool marked = writeUnfinishedMark(outputFolder, nowSeconds());
    const auto total = static_cast<std::uint32_t>(plan.drivers.size());
    DriverFolderNames names;
    std::uint32_t done = 0;
    // One driver's files and analysis at a time: the run's memory does not grow with the folder.
    for (const DriverFiles& files : plan.drivers) {
        // Counted before planning, so a driver without a report still moves the progress on. With
        // three drivers and no plan for the second, the calls are 1/3, 2/3 with an empty name and
        // 3/3, while run.drivers ends at 2.
        ++done;
        const std::optional<PlannedReport> planned = planDriverFiles(files, plan.inputs, names);
        if (!planned) {
            if (progress) progress(done, total, std::string());
            continue;
        }
        const PlannedReport& report = *planned;
        ++run.drivers;
        for (const std::string& month : report.monthKeys) {
            ++run.months;
            // Rendered once for both outputs. The PDF is printed from this string, not from the
            // HTML file, so it does not depend on writeHtml.
            if (options.writeHtml || options.writePdf) {
                const std::string html = renderBatchReportHtml(
                    report.model, month, options.strictCounting, options.language);
                if (options.writeHtml) {
                    const auto path = outputPathFor(outputFolder, report.folderName, month, ".html");
                    // Without a path the && stops before *path is touched, and the month counts as
                    // a write failure.
                    tally(path && writeTextFile(*path, html), run.htmlWritten, run.writeFailures);
                }
                if (options.writePdf) {
                    const auto path = outputPathFor(outputFolder, report.folderName, month, ".pdf");
                    if (path) {
                        // The printer writes into an existing folder only.
                        std::error_code ec;
                        // The error code keeps this from throwing. It is not looked at, because a
                        // missing folder shows up as a failed print just below.
                        std::filesystem::create_directories(
                            std::filesystem::path(*path).parent_path(), ec);
                    }
                    // An empty printPdf counts as a failed PDF instead of throwing when called.
                    // PDF failures have their own counter and do not enter writeFailures.
                    tally(path && printPdf && printPdf(html, *path), run.pdfWritten, run.pdfFailed);
                }
            }
            if (options.writeCsv)
                run.csvWritten += writeDriverCsvFiles(report, outputFolder, month,
                                                      &run.writeFailures, options.strictCounting,
                                                      ';');
            if (options.writeSources &&
                writeSourcesFile(report, outputFolder, month, nowSeconds(), &run.writeFailures))
                ++run.sourcesWritten;
        }
        if (progress) progress(done, total, report.folderName);
    }
    // A driver whose downloads are all set aside gets his folder with the listing that names them.
    run.sourcesWritten +=
        writeSetAsideDrivers(plan.setAsideDrivers, plan.inputs, names, outputFolder, nowSeconds(), &run.writeFailures);
    // The flush comes before the mark is removed; the other way round, the folder could look
    // finished while files were still waiting to be flushed.
    flushBatchFiles(outputFolder);
    if (marked) removeUnfinishedMark(outputFolder);
    return run;
}

DriverReportRun runDriverReportPlan(const std::string& folder, const std::string& outputFolder,
                                    const DriverReportRunOptions& options, const DriverReportProgress& progress) {
    return runDriverReportPlanWith(folder, outputFolder, options, progress,
                                   [](const std::string& html, const std::string& path) {
                                       // The reason of a failed print is dropped here; the run
                                       // keeps only the count in pdfFailed.
                                       return printIsolated(html, path, nullptr);
                                   });
}

}  // namespace ddd::report
