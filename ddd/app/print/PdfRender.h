#pragma once

// Report HTML to A4 PDF. The window's printer (PdfRenderer, launchPdfRender) keeps one headless
// print browser for the run, started on the first print, and runs every job on the UI thread;
// the synchronous job (report::renderReportPdf) starts a browser of its own per call and runs
// its own loop on the calling thread. A PDF is written to a temporary name beside the target and
// renamed into place, so a failed job never leaves a partial file or changes an existing one.

#include <functional>
#include <memory>
#include <string>

namespace ddd::app {

// ok is true only when a valid PDF lies at `path`, the file actually written: the target, or
// without replace the next free numbered name when the target was taken meanwhile.
using PdfDone = std::function<void(bool ok, const std::string& path)>;

class PdfRenderer {
  public:
    // post runs a task on the UI thread later, from any thread (the engine's dispatch). A job not
    // finished after watchdogMs fails.
    explicit PdfRenderer(std::function<void(std::function<void()>)> post, int watchdogMs = 60000);
    PdfRenderer(const PdfRenderer&) = delete;
    PdfRenderer& operator=(const PdfRenderer&) = delete;
    // Ends the print browser; jobs still running are dropped without completion.
    ~PdfRenderer();

    // The print browser's process id, -1 when none runs.
    int browserPid() const;
    // Jobs launched from now on fail when not finished after ms; running jobs keep their limit.
    void setWatchdogMs(int ms);

    struct State;

  private:
    friend void launchPdfRender(PdfRenderer&, const std::string&, const std::string&, bool, PdfDone);
    std::shared_ptr<State> state_;
};

// Prints the report HTML to `path` on the UI thread. done runs exactly once on the UI thread
// (at once for an empty HTML or path, without a diagnostic line). With replace an existing file
// at `path` is overwritten; without it the file goes to the first free name "name (N).pdf". On
// failure a "DIAG: PDF render failed (WebView2)" line is written, preceded by the cause where
// one is known (a browser that is missing, too old, or a job that never finished).
void launchPdfRender(PdfRenderer& renderer, const std::string& html, const std::string& path, bool replace,
                     PdfDone done);

}  // namespace ddd::app

namespace ddd::report {

struct PdfJobOptions {
    // The page gets the content-security meta and its own scripts stay off.
    bool isolate = false;
    // An existing file at the path may be overwritten.
    bool replace = true;
};

// Prints the report HTML to pdfPath and returns when the file is written (true), the job failed
// or timeoutSeconds passed (false, with the English reason in *error when given). Runs a print
// browser of its own with a private profile that is removed afterwards; blocks the calling thread.
bool renderReportPdf(const std::string& html, const std::string& pdfPath, std::string* error, double timeoutSeconds,
                     const PdfJobOptions& options = {});

}  // namespace ddd::report
