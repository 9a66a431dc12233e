#pragma once

// One PDF print on the print browser: a target of its own with the job's width, the prepared page
// set as its blank document's content (under a virtual https host served from memory only when
// that fails), every request refused (no network, no other path), the print steps of
// report/print, Page.printToPDF on A4, and the file written beside the target under a temporary
// name and renamed into place. Used by the window's printer (PdfRender.h) and the synchronous
// print job; everything runs on the thread that drains the print browser.

#include <functional>
#include <memory>
#include <string>

#include "ddd/report/print/PdfPage.h"

#include "ddd/app/engine/PrintBrowser.h"

namespace ddd::app {

struct PdfJobSetup {
    std::string html;  // as handed over: the page facts are read from it
    std::string path;  // the target
    bool replace = false;     // an existing target may be overwritten (else the next free number)
    bool isolate = false;     // the page gets the content-security meta
    bool scriptsOff = true;   // the document's own scripts do not run
};

// The error texts of a job.
inline constexpr const char* kPdfNoBrowser = "WebView2 runtime is not available";
inline constexpr const char* kPdfTargetFailed = "WebView2 controller creation failed";
inline constexpr const char* kPdfAttachFailed = "WebView2 core object unavailable";
inline constexpr const char* kPdfFilterFailed = "could not filter web resource requests";
inline constexpr const char* kPdfObserveFailed = "could not observe navigation completion";
inline constexpr const char* kPdfNavigationFailed = "navigation failed";
inline constexpr const char* kPdfTooOld = "WebView2 runtime too old for PrintToPdf (needs ICoreWebView2_7)";
inline constexpr const char* kPdfSettingsRefused =
    "WebView2 runtime too old for the A4 print settings (needs ICoreWebView2Environment6)";
inline constexpr const char* kPdfPrintFailed = "PrintToPdf failed";
inline constexpr const char* kPdfTimedOut = "PDF render timed out";
inline constexpr const char* kPdfFailed = "PDF render failed";

// Page.printToPDF parameters for the scale (clamped to 0.1..2): A4 with 15 mm side and 12 mm top
// and bottom margins in inches, backgrounds, no header or footer, no tagging (tagging made a long
// table several times slower and larger).
std::string printToPdfParams(double scale, const report::RunningTexts* running = nullptr);

// "name (N+1).ext" after "name (N).ext", else "name (2).ext"; empty past 999.
std::string nextNumberedPath(const std::string& path);

// Writes the PDF bytes beside `target` under a temporary name and renames them into place: over
// the target with replace, else onto the first free numbered name. Answers the written path, or
// empty with error set; on failure no temporary file is left and the target is unchanged.
std::string placePdf(const std::string& bytes, const std::string& target, bool replace, std::string& error);

class PdfJob : public std::enable_shared_from_this<PdfJob> {
  public:
    // ok, the written path (may differ from the target without replace) and the error text.
    using Finish = std::function<void(bool ok, const std::string& path, const std::string& error)>;

    PdfJob(engine::PrintBrowser& browser, PdfJobSetup setup, Finish finish);
    // Opens the target and loads the page; the steps and the print follow on their own.
    void begin();
    // Ends the job with the error (once; later calls do nothing) and closes its target.
    void fail(const std::string& error);
    bool finished() const { return finished_; }

  private:
    void attach(const std::string& targetId);
    void prepare();
    void setContent();
    void navigate();
    void waitComplete(int triesLeft);
    void onEvent(const std::string& method, const std::string& params);
    void serve(const std::string& params);
    void startSteps();
    void printAt(double scale, bool running);
    void printed(bool ok, const std::string& result, const engine::DevToolsMessage& message);
    void end(bool ok, const std::string& path, const std::string& error);
    // Lets go of the session and closes the target (once).
    void closeTarget();
    void command(const std::string& method, const std::string& params, engine::PrintBrowser::Reply reply);

    engine::PrintBrowser& browser_;
    PdfJobSetup setup_;
    Finish finish_;
    std::string page_;
    std::string targetId_;
    std::string sessionId_;
    bool navigated_ = false;
    bool loaded_ = false;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace ddd::app
