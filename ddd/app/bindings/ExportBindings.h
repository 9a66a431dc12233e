#pragma once

// The page's exports of the driver and the vehicle on screen: the driver's CSV tables into a
// chosen folder, the driver and vehicle workbooks into the report folder (a free name, without
// asking) or through the save dialog, and the vehicle view of one month. The driver's exports
// read and analyse its downloads on the document worker (DocumentJobs.h) and answer from there;
// the vehicle's work on the model in memory and answer at once.

#include <string>
#include <vector>

#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;

// Where a workbook goes: chosen without a dialog (automatic) or through it; `error` (German)
// when the page's name is no plain file name or the report folder has no free name left; an
// empty path without error when the dialog was cancelled.
struct XlsxTarget {
    std::string path;
    bool automatic = false;
    std::string error;
};
XlsxTarget chooseXlsxTarget(ShellHost& host, const std::string& name);

// The driver workbook of the files with one view per listed month.
ExportResult exportDriverXlsxFiles(const std::vector<std::string>& files, const std::vector<std::string>& monthKeys,
                                   const std::string& target);
// The same for one file.
ExportResult exportDriverXlsxFile(const std::string& file, const std::vector<std::string>& monthKeys,
                                  const std::string& target);

// tachoExportCsv and tachoExportXlsx: null without a driver on screen or for a cancelled dialog,
// busy (before any dialog) while a document job runs, else the writer's reply from the worker.
void exportCsvHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                      const std::string& id, const std::string& params);
void exportXlsxHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                       const std::string& id, const std::string& params);
std::string vehicleXlsxReply(const ShellState& shell, ShellHost& host, const std::string& params);
std::string vehicleViewReply(const ShellState& shell, const std::string& params);

}  // namespace ddd::app
