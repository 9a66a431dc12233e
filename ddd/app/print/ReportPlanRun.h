#pragma once

// Printing outside the window: the whole export plan of a folder run on the calling thread, one
// file after the other, each PDF through the synchronous print job.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ddd/report/rules/NightOptions.h"
#include "ddd/report/rules/RuleSet.h"

namespace ddd::report {

struct DriverReportRunOptions {
    bool writeHtml = false;
    bool writeCsv = true;
    bool writePdf = true;
    bool writeSources = true;
    std::string periodKey;   // for planning: empty or "all" for every month with shifts
    std::string nameFilter;  // for planning
    RuleSet ruleSet = RuleSet::eu;
    NightOptions night;
    bool strictCounting = true;
    std::string language = "de";
};

struct DriverReportRun {
    // Copied from the plan.
    std::uint32_t filesUnreadable = 0;
    std::uint32_t filesVehicle = 0;
    std::uint32_t foldersUnreadable = 0;
    std::uint32_t foldersSkipped = 0;
    bool incomplete = false;
    bool ok = true;
    std::string error;
    std::uint32_t drivers = 0;
    std::uint32_t months = 0;
    std::uint32_t htmlWritten = 0;
    std::uint32_t csvWritten = 0;
    std::uint32_t sourcesWritten = 0;
    std::uint32_t pdfWritten = 0;
    std::uint32_t pdfFailed = 0;
    std::uint32_t writeFailures = 0;  // HTML, CSV and sources files that could not be written
};

// Called after each driver found: drivers done, drivers found, the driver's folder name (empty for
// a driver the run writes nothing for: no month, or the name filter misses it).
using DriverReportProgress =
    std::function<void(std::uint32_t done, std::uint32_t total, const std::string& folderName)>;

// Prints report HTML to the path with the synchronous print job (30 seconds at most), isolated
// and its scripts off, since the HTML is made from card data; false with the reason in *error.
bool printIsolated(const std::string& html, const std::string& path, std::string* error = nullptr);

// Prints one report HTML to the path; true when the file was written.
using ReportPdfPrinter = std::function<bool(const std::string& html, const std::string& path)>;

// Plans the folder and writes every driver month below `outputFolder` with the names of the
// export of all drivers (".html" for the HTML), in `language`, CSV with ";"; PDFs through
// `printPdf`. Blocks the calling thread.
DriverReportRun runDriverReportPlanWith(const std::string& folder, const std::string& outputFolder,
                                        const DriverReportRunOptions& options,
                                        const DriverReportProgress& progress,
                                        const ReportPdfPrinter& printPdf);

// The same run with every PDF printed by the synchronous print job (30 seconds each), the
// report's page scripts off: the HTML is made from card data.
DriverReportRun runDriverReportPlan(const std::string& folder, const std::string& outputFolder,
                                    const DriverReportRunOptions& options, const DriverReportProgress& progress = {});

}  // namespace ddd::report

