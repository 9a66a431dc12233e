#pragma once

// The page's report PDFs: the shown driver report saved under the page's path (tachoSavePdf) or
// printed into the report folder / a chosen file with its sources listing (tachoPrint), and the
// current vehicle's report (tachoVehiclePdf). The calls run on the UI thread and the host's
// printer answers through a completion; only the sources listing, which reads the downloads, is
// written on a worker. The target choice also serves the letters.

#include <string>

#include "ddd/app/shell/AsyncJobs.h"

#include "ddd/app/analysis/ShownReport.h"

namespace ddd::vehicle {
struct VehicleModel;
}

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// The HTML of the vehicle report for PDF: month key "2026/03" or empty for the whole period, in
// the interface language, created now, under one display clock.
std::string renderVehicleReport(const vehicle::VehicleModel& model, const std::string& monthKey);

// Where a report PDF goes. `cancelled`: the save dialog was closed. `error` (German): the base
// name reduces to nothing, or the report folder has no free name left.
struct PdfTarget {
    std::string path;
    bool automatic = false;
    bool cancelled = false;
    std::string error;
};
// A generated free name in the report folder when one is set and not asked each time (the base
// name reduced to a plain file name; "name.pdf", then "name (2).pdf" up to 999), else the save
// dialog.
PdfTarget choosePdfTarget(ShellHost& host, const std::string& baseName);

// "<target without .pdf> <Quellen in the interface language>.txt".
std::string sourcesListingPath(const std::string& pdfPath);

// tachoSavePdf, tachoPrint and tachoVehiclePdf: each call is answered exactly once, a failure
// with its call's failure reply.
// tachoSavePdf: only a path SaveTargets accepts; any other is answered as a failed PDF.
void savePdfHandler(engine::Engine& engine, const ShellState& shell, ShellHost& host, const std::string& id,
                    const std::string& params);
// tachoPrint: the sources listing beside the PDF reads and analyses the downloads, so it is
// written on the listing worker, which answers the call.
void printHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                  const std::string& id, const std::string& params);
void vehiclePdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const std::string& id,
                       const std::string& params);

// The reason a PDF could not be written at the path, as "cause: file" (the folder, the name),
// else "could not be written: file".
std::string failedPdfCause(const std::string& path);
// The same for a PDF printed to `printed` that was to be `named` (a letter's pending name).
std::string failedPdfCause(const std::string& printed, const std::string& named);

}  // namespace ddd::app
