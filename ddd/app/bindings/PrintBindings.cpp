/*
 * Turns the report shown in the page, or the current vehicle, into a PDF and answers the page's
 * call with JSON. The report's HTML is read back out of the page by script and prepared for
 * printing, while the vehicle's is rendered here from its model. Both prints choose the target
 * first, so a cancelled dialog costs no rendering, and answer from the host's completion callback.
 * A report print carries its request in one shared capture from the window's thread to the listing
 * worker, which writes the sources listing only after the PDF succeeded. The target choice, the
 * vehicle rendering and the failure sentence also stand alone as functions outside the anonymous
 * namespace.
 */
#include "ddd/app/bindings/PrintBindings.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/analysis/DriverAnalysis.h"
#include "ddd/app/documents/ExportRequests.h"
#include "ddd/app/print/PdfJob.h"
#include "ddd/app/print/PdfWriteFailure.h"
#include "ddd/app/shell/SaveTargets.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/documents/WriteCause.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/FreeName.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/common/Text.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/render/BatchPaths.h"
#include "ddd/report/render/VuReport.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Clock.h"

namespace ddd::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kBadPrintNameError = sentence::kBadFileName;

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

const char* word(bool value) { return value ? "true" : "false"; }

std::string printReply(bool ok, const std::string& path, bool automatic, const std::string& manifest,
                       const std::string& error = {}) {
    std::string json = std::string("{\"ok\":") + word(ok) + ",\"path\":" + jsonString(path) +
                       ",\"auto\":" + word(automatic) + ",\"manifest\":" + jsonString(manifest);
    // The key is left out when there is no error, so a reply without "error" can still have "ok"
    // false, as when printHandler catches an exception.
    if (!error.empty()) json += ",\"error\":" + jsonString(error);
    return json + "}";
}

std::string vehicleReply(bool ok, const std::string& path, bool automatic, const std::string& error = {}) {
    std::string json = std::string("{\"ok\":") + word(ok) + ",\"path\":" + jsonString(path) +
                       ",\"auto\":" + word(automatic);
    if (!error.empty()) json += ",\"error\":" + jsonString(error);
    return json + "}";
}

}  // namespace

// For a PDF printed straight to the name the user is told.
std::string failedPdfCause(const std::string& path) { return failedPdfCause(path, path); }

// The failure is looked up under the path the printer was given, while the sentence speaks of the
// path the user knows. The two differ for a letter, which is printed under a pending name. Without
// a recorded failure the named path is probed, and if that finds nothing either, a general
// sentence with the name is given, so the cause is never empty.
std::string failedPdfCause(const std::string& printed, const std::string& named) {
    if (const std::error_code ec = takePdfWriteFailure(printed)) return writeCauseSentence(ec, named);
    std::string cause = probeWriteCause(named);
    return cause.empty() ? sentence::kCauseWriteFailed + named : cause;
}

namespace {

// What a print needs after print() has returned. It is held by shared_ptr because the page
// script's callback, the host's completion and the listing worker each use it later, when the
// shell may already show another file.
struct PrintCapture {
    engine::Engine* engine = nullptr;
    std::string id;
    PdfTarget target;
    std::string file;
    std::string monthKey;
    // Stays at its default unless the requested period parses as a date range.
    report::DateRange range;
    bool includeManifest = false;
    std::int64_t requestedAt = 0;
    std::vector<std::string> files;
    // Lives as long as the capture, so the listing is still written under the clock hold taken
    // when the print was requested.
    std::shared_ptr<tz::ClockHold> hold;
};

// The sources listing beside the written PDF; its path, or empty when there is none.
std::string writeSourcesListing(const PrintCapture& capture, const std::string& pdfPath) {
    // Must be open before both the text and the listing's path are made, since the path contains a
    // translated word too.
    const report::LanguageScope language(loadSettings().uiLang);
    const std::string text =
        provenanceTextFor(capture.file, capture.monthKey, capture.requestedAt, &capture.files, capture.range);
    if (text.empty()) return {};
    const std::string listing = sourcesListingPath(pdfPath);
    std::error_code ec;
    // A failed write gives the same empty result as no listing; ec is not passed on.
    return writeFileAtomic(fs::path(listing), text, ec) ? listing : std::string();
}

void savePdf(engine::Engine& engine, const ShellState& shell, ShellHost& host, const std::string& id,
             const std::string& params) {
    // The path comes from the page, so the PDF goes to what acceptedSavePath returns and not to
    // the raw argument.
    const std::optional<fs::path> accepted = acceptedSavePath(shell, stringArg(params, 0));
    if (!accepted) {
        engine.resolve(id, 1, "false");  // as a PDF that could not be written
        return;
    }
    const std::string path = accepted->string();
    host.evalStringInPage(kShownReportScript, [&host, id, path](const std::string& shown) {
        std::string html = shown;
        // The call's id goes to the host along with the document; on this path nothing here
        // resolves the call.
        host.renderReportPdfAsync(id, prepareShownReportForPdf(std::move(html), true, fileNameOfPath(path)), path,
                                  true);
    });
}

// The answer to a print once its PDF is written (ok) or not, with its sources listing when asked.
// Reads and analyses the downloads for the listing: a worker's work.
std::string printedReply(const PrintCapture& capture, bool ok, const std::string& written) {
    std::string manifest;
    std::string manifestError;
    if (ok) {
        usage::count(usage::kReportPdf);
        if (capture.includeManifest && !capture.file.empty()) {
            // A listing of fewer sources than the report read would be a wrong one: a vanished
            // file is said.
            manifestError = missingSourceSentence(capture.files);
            // Written beside the path the host reported, not the one first chosen, so the
            // listing's name matches the PDF on disk.
            if (manifestError.empty()) manifest = writeSourcesListing(capture, written);
        }
    }
    std::string reply = printReply(ok, ok ? written : capture.target.path, capture.target.automatic, manifest,
                                   ok ? std::string() : failedPdfCause(capture.target.path));
    // The reply ends with its closing brace, so inserting at size() - 1 puts the key inside the
    // object: {"ok":true,...,"manifest":""} becomes
    // {"ok":true,...,"manifest":"","manifestError":"..."}.
    if (!manifestError.empty()) reply.insert(reply.size() - 1, ",\"manifestError\":" + jsonString(manifestError));
    return reply;
}

// The print's completion on the window's thread: the sources listing is written on the listing
// worker (the hand-over rule: listings one after the other, the window never waits), which
// answers the call. Only when no thread can be made is it written here.
void finishPrint(ShellState& shell, const ThreadStart& start, const std::shared_ptr<PrintCapture>& capture, bool ok,
                 const std::string& written) {
    // The tests run left to right, so a worker is started only for a written PDF that wants a
    // listing. Failed prints and prints without a listing fall through and are answered at once
    // below.
    if (ok && capture->includeManifest && !capture->file.empty() &&
        startHandOver(shell.listingThread, start, [capture, written](PreviousWorker previous) {
            // Waits for the listing before this one, which keeps the listings in order.
            joinPrevious(previous);
            std::string reply;
            try {
                reply = printedReply(*capture, true, written);
            } catch (...) {
                // The PDF is already on disk at this point, so a listing that throws must not turn
                // the answer into a failure; it only leaves the manifest empty.
                reply = printReply(true, written, capture->target.automatic, "");
            }
            capture->engine->resolve(capture->id, 0, reply);
        })) {
        return;
    }
    capture->engine->resolve(capture->id, 0, printedReply(*capture, ok, written));
}

// Runs on the window's thread up to the page script; the rest follows in callbacks. Each early
// return resolves the call itself, and after that finishPrint does.
void print(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
           const std::string& id, const std::string& params) {
    std::string base = stringArg(params, 0);
    if (base.empty()) base = "Bericht";
    const std::string period = stringArg(params, 1);
    auto capture = std::make_shared<PrintCapture>();
    capture->engine = &engine;
    capture->id = id;
    capture->monthKey = requestMonthKey(period);
    if (const auto range = parseDateRange(period)) capture->range = *range;
    capture->file = shell.currentFile;
    capture->includeManifest = loadSettings().includeManifest;
    capture->target = choosePdfTarget(host, base);
    if (capture->target.cancelled) {
        engine.resolve(id, 0, "null");
        return;
    }
    if (!capture->target.error.empty()) {
        engine.resolve(id, 0, printReply(false, "", capture->target.automatic, "", capture->target.error));
        return;
    }
    // Taken after the dialog, so the time the user spent choosing a place does not count. The file
    // list is copied now because the listing is checked and written from it much later.
    capture->requestedAt = nowSeconds();
    capture->files = currentAnalysisFiles(shell);
    capture->hold = std::make_shared<tz::ClockHold>();
    ShellState* s = &shell;
    host.evalStringInPage(kShownReportScript, [&host, s, start, capture](const std::string& shown) {
        std::string html = shown;
        const std::string title = fileNameOfPath(capture->target.path);
        std::string document = prepareShownReportForPdf(std::move(html), !capture->monthKey.empty(), title);
        // Only a name picked in the dialog may replace an existing file. An automatic name was
        // free when it was looked up but could be taken by now, so it is passed without leave to
        // replace.
        host.renderReportPdfThen(document, capture->target.path, !capture->target.automatic,
                                 [s, start, capture](bool ok, const std::string& written) {
                                     finishPrint(*s, start, capture, ok, written);
                                 });
    });
}

void vehiclePdf(engine::Engine& engine, ShellState& shell, ShellHost& host, const std::string& id,
                const std::string& params) {
    if (!shell.currentVehicle) {
        engine.resolve(id, 0, "null");
        return;
    }
    // Counted on request, even if the dialog is then cancelled; a report print is counted only
    // once its PDF is written.
    usage::count(usage::kVehiclePdf);
    std::string base = stringArg(params, 0);
    if (base.empty()) base = "Fahrzeug";
    const std::string monthKey = requestMonthKey(stringArg(params, 1));
    const PdfTarget target = choosePdfTarget(host, base);
    if (target.cancelled) {
        engine.resolve(id, 0, "null");
        return;
    }
    if (!target.error.empty()) {
        engine.resolve(id, 0, vehicleReply(false, "", target.automatic, target.error));
        return;
    }
    std::string html;
    try {
        // Rendering has its own catch, so its failure is answered here and the host is never asked
        // to print.
        html = renderVehicleReport(*shell.currentVehicle, monthKey);
    } catch (...) {
        engine.resolve(id, 0, vehicleReply(false, "", false));
        return;
    }
    engine::Engine* e = &engine;
    host.renderReportPdfThen(html, target.path, !target.automatic,
                             [e, id, target](bool ok, const std::string& written) {
                                 e->resolve(id, 0, vehicleReply(ok, ok ? written : target.path, target.automatic,
                                                                ok ? std::string() : failedPdfCause(target.path)));
                             });
}

}  // namespace

// The clock hold spans the whole rendering, including the generation time taken below.
std::string renderVehicleReport(const vehicle::VehicleModel& model, const std::string& monthKey) {
    const tz::ClockHold hold;
    report::VehicleReportOptions options;
    options.periodKey = monthKey;
    options.language = loadSettings().uiLang;
    options.generatedAt = nowSeconds();
    return report::renderVehicleHtml(model, options);
}

// Gives a path, an error or cancelled. `automatic` is also set on the errors found before the
// settings are read, where no dialog was shown.
PdfTarget choosePdfTarget(ShellHost& host, const std::string& baseName) {
    PdfTarget target;
    const auto base = report::plainFileName(baseName);
    if (!base) {
        target.automatic = true;
        target.error = kBadPrintNameError;
        return target;
    }
    // A name the file system cannot hold is said as such, not as "no free name".
    if (base->size() + std::string_view(".pdf").size() > kLongestFileName) {
        target.automatic = true;
        target.error = sentence::kCauseNameTooLong + *base + ".pdf";
        return target;
    }
    const AppSettings settings = loadSettings();
    // The dialog is shown when no report folder is set or the user wants to be asked each time; an
    // empty path from it means cancelled.
    if (settings.berichtFolder.empty() || settings.askEachTime) {
        target.path = host.choosePdfSavePath(*base);
        target.cancelled = target.path.empty();
        return target;
    }
    target.automatic = true;
    const fs::path folder(settings.berichtFolder);
    std::error_code ec;
    // The result is not checked here: if the folder could not be made, the name search below
    // decides what is answered.
    fs::create_directories(folder, ec);
    fs::path looked;
    const FreeNumber free = firstFreeNameIn(folder, *base + ".pdf", looked);
    // Number 0 means no name was found. file_exists then says that the names tried were all taken;
    // any other code is told with the path last looked at.
    if (free.number != 0) {
        target.path = looked.string();
    } else {
        target.error = free.ec == std::errc::file_exists ? std::string(sentence::kNoFreeFileName)
                                                         : fileCauseSentence(free.ec, looked.string());
    }
    return target;
}

std::string sourcesListingPath(const std::string& pdfPath) {
    std::string base = pdfPath;
    // Guards the subtraction below, which would wrap for names under four characters. Only the
    // copied tail is lowered, so "Bericht.PDF" loses its extension and becomes "Bericht
    // Quellen.txt" when the word stays untranslated, and a name without ".pdf" is kept whole.
    if (base.size() > 3) {
        std::string tail = base.substr(base.size() - 4);
        for (char& c : tail)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (tail == ".pdf") base.resize(base.size() - 4);
    }
    return base + " " + report::translate("Quellen") + ".txt";
}

void savePdfHandler(engine::Engine& engine, const ShellState& shell, ShellHost& host, const std::string& id,
                    const std::string& params) {
    savePdf(engine, shell, host, id, params);
}

void printHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const ThreadStart& start,
                  const std::string& id, const std::string& params) {
    try {
        print(engine, shell, host, start, id, params);
    } catch (...) {
        // An exception would otherwise leave the page's call without an answer.
        engine.resolve(id, 0, printReply(false, "", false, ""));
    }
}

void vehiclePdfHandler(engine::Engine& engine, ShellState& shell, ShellHost& host, const std::string& id,
                       const std::string& params) {
    try {
        vehiclePdf(engine, shell, host, id, params);
    } catch (...) {
        engine.resolve(id, 0, vehicleReply(false, "", false));
    }
}

}  // namespace ddd::app
