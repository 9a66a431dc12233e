#include "ddd/app/print/PdfJob.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/print/PdfWriteFailure.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/FreeName.h"
#include "ddd/common/Json.h"
#include "ddd/platform/FileReplace.h"
#include "ddd/platform/FileSeam.h"
#include "ddd/report/print/PdfPage.h"
#include "ddd/report/print/PdfSteps.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

namespace {

namespace fs = std::filesystem;

// The virtual host that serves the page: it never resolves, and only this job answers it.
constexpr const char* kReportUrl = "https://brelvan-print.invalid/report.html";
constexpr const char* kReportHost = "https://brelvan-print.invalid/";
constexpr int kWindowHeight = 1200;
constexpr int kReadyTries = 200;
constexpr std::int64_t kMethodNotFound = -32601;
constexpr const char* kPdfMagic = "%PDF-";

// The value of Runtime.evaluate's result as JSON text; "" on an exception or undefined.
std::string evaluatedValue(bool ok, const std::string& result) {
    if (!ok || engine::jsonMember(result, "exceptionDetails")) return {};
    const auto remote = engine::jsonMember(result, "result");
    if (!remote) return {};
    const auto value = engine::jsonMember(*remote, "value");
    return value ? std::string(*value) : std::string();
}

// Runtime.evaluate parameters answering true once the page (known by its print style element) has
// loaded completely.
std::string readyRequest() {
    return "{\"expression\":\"document.readyState==='complete'&&!!document.getElementById('quorvelin-pdf-print')\","
           "\"returnByValue\":true}";
}

}  // namespace

std::string printToPdfParams(double scale, const report::RunningTexts* running) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"landscape\":false,\"paperWidth\":8.267716535433072,\"paperHeight\":11.692913385826772,"
                  "\"marginLeft\":0.5905511811023623,\"marginRight\":0.5905511811023623,"
                  "\"marginTop\":0.4724409448818898,\"marginBottom\":0.4724409448818898,\"scale\":%.17g,"
                  "\"printBackground\":true,\"displayHeaderFooter\":%s,\"generateTaggedPDF\":false",
                  std::clamp(scale, 0.1, 2.0), running ? "true" : "false");
    std::string params = text;
    if (running) {
        params += ",\"headerTemplate\":" + jsonString(report::runningHeaderTemplate(*running)) +
                  ",\"footerTemplate\":" + jsonString(report::runningFooterTemplate(*running));
    }
    return params + "}";
}

std::string nextNumberedPath(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    const NumberedName numbered = splitNumberedName(name);
    const unsigned next = numbered.number != 0 ? numbered.number + 1 : 2;
    if (next > kLastFreeNumber) return {};
    return (p.parent_path() / numberedFileName(numbered.number != 0 ? numbered.base : name, next)).string();
}

std::string placePdf(const std::string& bytes, const std::string& target, bool replace, std::string& error) {
    removeEndedTemps(fs::path(target).parent_path());
    const fs::path temp = nextTempPath(fs::path(target));
    std::error_code ec;
    notePdfWriteFailure(target, {});
    if (!platform::writeTempFile(temp, fs::path(target), bytes, ec)) {
        notePdfWriteFailure(target, ec);
        error = kPdfPrintFailed;
        return {};
    }
    if (replace) {
        if (platform::replaceWithTemp(temp, fs::path(target), ec)) return target;
    } else {
        platform::FileSeam& files = platform::systemFileSeam();
        for (std::string candidate = target; !candidate.empty(); candidate = nextNumberedPath(candidate)) {
            if (files.renameNoReplace(temp, fs::path(candidate), ec)) return candidate;
            if (ec != std::errc::file_exists) break;
        }
        if (ec == std::errc::file_exists) error = sentence::kNoFreeFileName;
    }
    notePdfWriteFailure(target, ec);
    platform::systemFileSeam().remove(temp, ec);
    if (error.empty()) error = kPdfPrintFailed;
    return {};
}

PdfJob::PdfJob(engine::PrintBrowser& browser, PdfJobSetup setup, Finish finish)
    : browser_(browser), setup_(std::move(setup)), finish_(std::move(finish)) {
    page_ = report::preparePdfHtml(setup_.html, setup_.isolate);
}

void PdfJob::command(const std::string& method, const std::string& params, engine::PrintBrowser::Reply reply) {
    if (!reply) {
        browser_.call(method, params, sessionId_, {});
        return;
    }
    std::weak_ptr<PdfJob> weak = weak_from_this();
    browser_.call(method, params, sessionId_,
                  [weak, reply = std::move(reply)](bool ok, const std::string& result,
                                                   const engine::DevToolsMessage& message) {
                      auto job = weak.lock();
                      if (!job || job->finished_) return;
                      reply(ok, result, message);
                  });
}

void PdfJob::begin() {
    const int width = report::readPdfWidth(setup_.html);
    // A target whose frames wait to be asked for: none is ever asked for, so the renderer paints
    // nothing of the page, neither after the load nor after each width the search lays out (a
    // frame after every layout, on a loaded machine as long as the layout itself); the print lays
    // out and paints the page for itself. A page whose own scripts run keeps its frames: a
    // script may wait for one.
    command("Target.createTarget",
            "{\"url\":\"about:blank\",\"width\":" + std::to_string(width) +
                ",\"height\":" + std::to_string(kWindowHeight) +
                (setup_.scriptsOff ? ",\"enableBeginFrameControl\":true}" : "}"),
            [this](bool ok, const std::string& result, const engine::DevToolsMessage&) {
                const std::string id = ok ? engine::jsonStringMember(result, "targetId").value_or("") : "";
                if (id.empty()) {
                    fail(kPdfTargetFailed);
                    return;
                }
                attach(id);
            });
}

void PdfJob::attach(const std::string& targetId) {
    targetId_ = targetId;
    command("Target.attachToTarget", "{\"targetId\":" + jsonString(targetId) + ",\"flatten\":true}",
            [this](bool ok, const std::string& result, const engine::DevToolsMessage&) {
                const std::string id = ok ? engine::jsonStringMember(result, "sessionId").value_or("") : "";
                if (id.empty()) {
                    fail(kPdfAttachFailed);
                    return;
                }
                sessionId_ = id;
                std::weak_ptr<PdfJob> weak = weak_from_this();
                browser_.onSession(sessionId_, [weak](const std::string& method, const std::string& params) {
                    if (auto job = weak.lock(); job && !job->finished_) job->onEvent(method, params);
                });
                prepare();
            });
}

void PdfJob::prepare() {
    // Sent together, one round trip instead of three; the page loads only once every one of
    // them has answered, so its scripts are off and its events are on before it loads (the
    // browser may answer a session's commands out of order).
    struct Setting {
        const char* method;
        const char* params;
        const char* error;
    };
    std::vector<Setting> settings;
    if (setup_.scriptsOff) settings.push_back({"Emulation.setScriptExecutionDisabled", "{\"value\":true}", kPdfFilterFailed});
    settings.push_back({"Page.enable", "{}", kPdfObserveFailed});
    settings.push_back({"Fetch.enable", "{\"patterns\":[{\"urlPattern\":\"*\"}]}", kPdfFilterFailed});
    // The page loads in print media, as it prints: the width search then measures the layout the
    // load made. The steps set print media again and check it, so this call needs no answer.
    command("Emulation.setEmulatedMedia", "{\"media\":\"print\"}", {});
    auto waiting = std::make_shared<std::size_t>(settings.size());
    for (const Setting& setting : settings) {
        command(setting.method, setting.params,
                [this, waiting, error = setting.error](bool ok, const std::string&, const engine::DevToolsMessage&) {
                    if (!ok) {
                        fail(error);
                    } else if (--*waiting == 0) {
                        setContent();
                    }
                });
    }
}

void PdfJob::setContent() {
    // The page goes into the target's own blank document, as a new target's content is set: a
    // navigation to the virtual host made a new document, and its first measurement waited 20-70 ms
    // behind the renderer's work after the load. The request filter stays on: the document asks
    // for nothing by its own address, and everything else it asks for is refused.
    auto content = std::make_shared<std::optional<bool>>();
    auto ready = std::make_shared<std::optional<bool>>();
    auto next = [this, content, ready] {
        if (!*content || !*ready) return;
        if (!**content) {
            navigate();
        } else if (**ready) {
            startSteps();
        } else {
            waitComplete(kReadyTries);
        }
    };
    command("Page.setDocumentContent", "{\"frameId\":" + jsonString(targetId_) + ",\"html\":" + jsonString(page_) + "}",
            [content, next](bool ok, const std::string&, const engine::DevToolsMessage&) {
                *content = ok;
                next();
            });
    // The first look at the page's state goes out with the content instead of after its answer:
    // on a loaded machine each answer waits for the engine's threads to be scheduled again. The
    // look asks for the print style element, so an answer from the blank document (were the
    // engine to run the look first) never counts as the page.
    command("Runtime.evaluate", readyRequest(),
            [ready, next](bool ok, const std::string& result, const engine::DevToolsMessage&) {
                *ready = evaluatedValue(ok, result) == "true";
                next();
            });
}

void PdfJob::navigate() {
    loaded_ = false;
    command("Page.navigate", "{\"url\":" + jsonString(kReportUrl) + "}",
            [this](bool ok, const std::string& result, const engine::DevToolsMessage&) {
                if (!ok || engine::jsonMember(result, "errorText")) {
                    fail(kPdfNavigationFailed);
                    return;
                }
                navigated_ = true;
                if (loaded_) startSteps();
            });
}

void PdfJob::waitComplete(int triesLeft) {
    command("Runtime.evaluate", readyRequest(),
            [this, triesLeft](bool ok, const std::string& result, const engine::DevToolsMessage&) {
                if (evaluatedValue(ok, result) == "true") {
                    startSteps();
                } else if (triesLeft > 1) {
                    waitComplete(triesLeft - 1);
                } else {
                    fail(kPdfNavigationFailed);
                }
            });
}

void PdfJob::onEvent(const std::string& method, const std::string& params) {
    if (method.empty() || method == "Inspector.targetCrashed" || method == "Inspector.detached") {
        fail(kPdfFailed);
    } else if (method == "Fetch.requestPaused") {
        serve(params);
    } else if (method == "Page.javascriptDialogOpening") {
        command("Page.handleJavaScriptDialog", "{\"accept\":false}", {});
    } else if (method == "Page.loadEventFired") {
        loaded_ = true;
        if (navigated_) startSteps();
    }
}

void PdfJob::serve(const std::string& params) {
    const std::string requestId = engine::jsonStringMember(params, "requestId").value_or("");
    if (requestId.empty()) return;
    const auto request = engine::jsonMember(params, "request");
    const std::string url = request ? engine::jsonStringMember(*request, "url").value_or("") : std::string();
    const std::string idMember = "{\"requestId\":" + jsonString(requestId);
    if (url == kReportUrl) {
        command("Fetch.fulfillRequest", engine::htmlPageResponse(requestId, page_), {});
    } else if (url.rfind(kReportHost, 0) == 0) {
        command("Fetch.fulfillRequest",
                idMember + ",\"responseCode\":404,\"responsePhrase\":\"Not Found\",\"responseHeaders\":[" +
                    engine::responseHeader("Cache-Control", "no-store") + "]}",
                {});
    } else {
        command("Fetch.failRequest", idMember + ",\"errorReason\":\"BlockedByClient\"}", {});
    }
}

void PdfJob::startSteps() {
    if (started_) return;
    started_ = true;
    auto steps = std::make_shared<report::detail::PdfSteps>();
    steps->width = report::readPdfWidth(setup_.html);
    steps->onePage = report::isOnePagePdf(setup_.html);
    steps->waitFonts = report::hasFontFace(setup_.html);
    std::weak_ptr<PdfJob> weak = weak_from_this();
    steps->callDevTools = [weak](const std::string& method, const std::string& params, std::function<void(bool)> done) {
        auto job = weak.lock();
        if (!job || job->finished_) return;
        job->command(method, params, [done = std::move(done)](bool ok, const std::string&,
                                                              const engine::DevToolsMessage&) { done(ok); });
    };
    steps->evaluate = [weak](const std::string& script, std::function<void(const std::string&)> done) {
        auto job = weak.lock();
        if (!job || job->finished_) return;
        job->command("Runtime.evaluate", "{\"expression\":" + jsonString(script) + ",\"returnByValue\":true}",
                     [done = std::move(done)](bool ok, const std::string& result, const engine::DevToolsMessage&) {
                         done(evaluatedValue(ok, result));
                     });
    };
    steps->print = [weak](double scale, bool running) {
        if (auto job = weak.lock(); job && !job->finished_) job->printAt(scale, running);
    };
    steps->start();
}

void PdfJob::printAt(double scale, bool running) {
    // A document that names its running texts carries them on every sheet, one sheet or many, so
    // that a loose sheet says whose and which it is; a page that runs over without them still
    // numbers its sheets.
    const report::RunningTexts texts = report::readRunningTexts(setup_.html);
    const bool headed = running || !texts.header.empty() || !texts.pages.empty();
    command("Page.printToPDF", printToPdfParams(scale, headed ? &texts : nullptr),
            [this](bool ok, const std::string& result, const engine::DevToolsMessage& message) {
                printed(ok, result, message);
            });
}

void PdfJob::printed(bool ok, const std::string& result, const engine::DevToolsMessage& message) {
    if (!ok) {
        if (message.errorCode == kMethodNotFound) {
            fail(kPdfTooOld);
        } else if (message.errorMessage.find("print parameters") != std::string::npos) {
            fail(kPdfSettingsRefused);
        } else {
            fail(kPdfPrintFailed);
        }
        return;
    }
    const auto data = engine::jsonStringMember(result, "data");
    const auto bytes = data ? engine::decodeBase64(*data) : std::nullopt;
    if (!bytes || bytes->rfind(kPdfMagic, 0) != 0) {
        fail(kPdfPrintFailed);
        return;
    }
    // The bytes are in hand: the browser tears the page down while the file is written.
    closeTarget();
    std::string error;
    const std::string written = placePdf(*bytes, setup_.path, setup_.replace, error);
    if (written.empty()) {
        fail(error);
        return;
    }
    end(true, written, {});
}

void PdfJob::fail(const std::string& error) { end(false, {}, error); }

void PdfJob::closeTarget() {
    if (!sessionId_.empty()) browser_.forgetSession(sessionId_);
    if (!targetId_.empty())
        browser_.call("Target.closeTarget", "{\"targetId\":" + jsonString(targetId_) + "}", "", {});
    sessionId_.clear();
    targetId_.clear();
}

void PdfJob::end(bool ok, const std::string& path, const std::string& error) {
    if (finished_) return;
    finished_ = true;
    closeTarget();
    auto finish = std::move(finish_);
    finish_ = nullptr;
    // The job may be freed by its owner inside the callback.
    auto keep = shared_from_this();
    if (finish) finish(ok, path, error);
}

}  // namespace ddd::app
