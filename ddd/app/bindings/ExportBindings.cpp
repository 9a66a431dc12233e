/*
 * Answers the page's calls for the CSV and workbook exports and for the vehicle view. The driver
 * handlers check the shell, settle the target while the call is still being handled, and then pack
 * copies of everything the writing needs into a job for startDocumentJob; the vehicle replies
 * finish their work before they return. Both kinds of workbook share chooseXlsxTarget and
 * writeWorkbook, so names, folders and failures are treated alike. In the exports "null" means
 * nothing to export or a cancelled dialog, while a failure is an ordinary reply with its own
 * sentence.
 */
#include "ddd/app/bindings/ExportBindings.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/bindings/DocumentJobs.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/FreeName.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"
#include "ddd/report/text/Languages.h"
#include "ddd/tz/Clock.h"
#include "ddd/vehicle/VehicleJson.h"

namespace ddd::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kBadNameError = sentence::kBadFileName;
constexpr const char* kNoFreeNameError = sentence::kNoFreeFileName;

// A name from the page becomes part of a path only as one plain file name.
bool isPlainFileName(const std::string& name) {
    // The two dot names hold no separator or control byte, so the loop below would let them pass.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Plain char may be signed: without the cast the bytes of "ü" (0xC3 0xBC) would count as
        // negative, fall below 0x20 and get the name refused.
        const auto b = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}


std::string failedExport(const std::string& path, bool automatic, const std::string& error) {
    return exportReplyJson(ExportResult{false, path, error}, automatic);
}

// Runs the writer and turns whatever happens into a reply: an exception becomes the general export
// failure, and the usage event is counted only for a workbook that was really written.
std::string writeWorkbook(const XlsxTarget& target, const std::function<ExportResult()>& write, int usageEvent) {
    ExportResult result;
    try {
        result = write();
    } catch (...) {
        result = ExportResult{false, target.path, sentence::kExportFailed};
    }
    if (result.ok) usage::count(usageEvent);
    // A result may come back without a path; the reply then still names the file that was meant.
    if (result.path.empty()) result.path = target.path;
    return exportReplyJson(result, target.automatic);
}

}  // namespace

// Callers must look at `error` before `path`: a refused name leaves the path empty too, and taken
// by its path alone it would pass for a cancelled dialog.
XlsxTarget chooseXlsxTarget(ShellHost& host, const std::string& name) {
    XlsxTarget target;
    if (!isPlainFileName(name)) {
        target.automatic = true;
        target.error = kBadNameError;
        return target;
    }
    const AppSettings settings = loadSettings();
    // Going without a dialog takes both a saved report folder and the ask-each-time setting being
    // off; otherwise the host asks.
    if (!settings.berichtFolder.empty() && !settings.askEachTime) {
        target.automatic = true;
        const fs::path folder(settings.berichtFolder);
        std::error_code ec;
        // The error_code overload keeps a folder that cannot be made from throwing. The code is
        // not read here; the outcome is taken from the name search that follows.
        fs::create_directories(folder, ec);
        fs::path looked;
        const FreeNumber free = firstFreeNameIn(folder, name + ".xlsx", looked);
        // Number 0 stands for no usable name. Any other number means `looked` holds the path to
        // write to.
        if (free.number != 0) {
            target.path = looked.string();
        } else {
            // file_exists as the cause means the names tried were taken; other causes get a
            // sentence of their own that names the path last looked at.
            target.error = free.ec == std::errc::file_exists ? kNoFreeNameError : fileCauseSentence(free.ec, looked.string());
        }
        return target;
    }
    target.path = host.chooseXlsxSavePath(name);
    return target;
}

ExportResult exportDriverXlsxFiles(const std::vector<std::string>& files, const std::vector<std::string>& monthKeys,
                                   const std::string& target) {
    report::WorkbookRequest request;
    // Only the months are set; the rest of the request keeps its defaults.
    request.monthKeys = monthKeys;
    return writeDriverXlsx(files, request, target);
}

ExportResult exportDriverXlsxFile(const std::string& file, const std::vector<std::string>& monthKeys,
                                  const std::string& target) {
    return exportDriverXlsxFiles({file}, monthKeys, target);
}

// Arguments, settings and the folder dialog are handled here, the analysis and writing in the job.
// Each early return resolves the id itself; after the last line the job answers for it.
void exportCsvHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                      const std::string& id, const std::string& params) {
    // A failure is never the cancel answer.
    const std::string failed = csvReplyJson(CsvExportResult{false, 0, "", sentence::kCsvFailed});
    if (shell.currentFile.empty()) return engine.resolve(id, 0, "null");
    if (documentJobRunning(shell)) return engine.resolve(id, 0, kBusyReply);
    DocumentJob job;
    job.failure = failed;
    try {
        const std::string selection = stringArg(params, 0);
        const std::string monthKey = requestMonthKey(selection);
        // A selection that is no date range leaves the range at its default, and the month key
        // alone carries the choice.
        const report::DateRange range = parseDateRange(selection).value_or(report::DateRange{});
        const AppSettings settings = loadSettings();
        const std::string folder = chooseFolderTranslated(
            [&host](const std::string& title, const std::string& ok) { return host.chooseFolder(title, ok); },
            settings.uiLang, "CSV-Export: Zielordner wählen", "Hier speichern");
        if (folder.empty()) return engine.resolve(id, 0, "null");
        std::string stem = splitOutputPath(shell.currentFile);
        // Keeps only the last path part, since the files go into the chosen folder: a stem
        // "/data/card" becomes "card", and with the folder "/out" the base is "/out/card".
        if (const std::size_t slash = stem.rfind('/'); slash != std::string::npos) stem.erase(0, slash + 1);
        // Everything is captured by value because the job can run after this function has
        // returned. The shell's file list is read now, so a driver opened later does not change
        // the export.
        job.work = [files = currentAnalysisFiles(shell), monthKey, base = folder + "/" + stem, range,
                    language = settings.uiLang] {
            report::LanguageScope scope(language);
            const CsvExportResult result = exportDriverCsv(files, monthKey, base, range);
            // A successful run that wrote no file is not counted as an export.
            if (result.ok && result.filesWritten > 0) usage::count(usage::kExportCsv);
            return csvReplyJson(result);
        };
    } catch (const DialogFailed& failure) {
        // A failed dialog brings its own reply, so it is caught ahead of the general handler,
        // which would hide the cause behind the plain CSV failure.
        return engine.resolve(id, 0, failure.reply());
    } catch (...) {
        return engine.resolve(id, 0, failed);
    }
    startDocumentJob(engine, shell, start, id, std::move(job));
}

void exportXlsxHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                       const std::string& id, const std::string& params) {
    if (shell.currentFile.empty()) return engine.resolve(id, 0, "null");
    if (documentJobRunning(shell)) return engine.resolve(id, 0, kBusyReply);
    std::string name = stringArg(params, 0);
    if (name.empty()) name = "Bericht";
    const XlsxTarget target = chooseXlsxTarget(host, name);
    // The error goes first: for a refused name the path is empty as well, and the next line would
    // answer it as a cancel.
    if (!target.error.empty()) return engine.resolve(id, 0, failedExport(target.path, target.automatic, target.error));
    if (target.path.empty()) return engine.resolve(id, 0, "null");
    DocumentJob job;
    // Can be built only now that the target is known. A throwing writer is already answered inside
    // writeWorkbook.
    job.failure = failedExport(target.path, target.automatic, sentence::kExportFailed);
    job.work = [files = currentAnalysisFiles(shell), selection = stringArg(params, 1), target] {
        return writeWorkbook(
            target,
            [&]() {
                // The selection has three forms, tried in this order: a date range, "*" for the
                // whole record, and otherwise a list of month keys.
                if (const auto range = parseDateRange(selection)) return exportXlsxForRange(files, *range, target.path);
                if (selection == "*") return exportXlsxWhole(files, target.path);
                return exportDriverXlsxFiles(files, parseMonthKeyList(selection), target.path);
            },
            usage::kExportExcel);
    };
    startDocumentJob(engine, shell, start, id, std::move(job));
}

std::string vehicleXlsxReply(const ShellState& shell, ShellHost& host, const std::string& params) {
    if (!shell.currentVehicle) return "null";
    std::string name = stringArg(params, 0);
    if (name.empty()) name = "Fahrzeug";
    std::string monthKey;
    try {
        // The period is read before the target is chosen, so a bad one is answered without opening
        // a dialog or creating the report folder.
        monthKey = requestMonthKey(stringArg(params, 1));
    } catch (const std::invalid_argument&) {
        return failedExport("", false, sentence::kBadPeriod);
    }
    const XlsxTarget target = chooseXlsxTarget(host, name);
    if (!target.error.empty()) return failedExport(target.path, target.automatic, target.error);
    if (target.path.empty()) return "null";
    // This copy shares ownership, so the model stays alive until the workbook is written even if
    // the shell lets go of it.
    const std::shared_ptr<vehicle::VehicleModel> model = shell.currentVehicle;
    return writeWorkbook(
        target,
        [&]() {
            std::string error;
            const bool ok = exportVehicleXlsx(*model, monthKey, target.path, error);
            return ExportResult{ok, target.path, error};
        },
        usage::kVehicleExcel);
}

// No vehicle, a bad month key and any failure while building the view all give the same "null".
std::string vehicleViewReply(const ShellState& shell, const std::string& params) {
    if (!shell.currentVehicle) return "null";
    try {
        // Declared ahead of the return so that it lives until the whole view text has been built.
        tz::ClockHold hold;
        return vehicle::vehicleViewJson(*shell.currentVehicle, requestMonthKey(stringArg(params, 0)));
    } catch (...) {
        return "null";
    }
}

}  // namespace ddd::app
