#include "ddd/app/print/PdfRender.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <algorithm>

#include "ddd/app/print/PdfJob.h"
#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Text.h"

namespace ddd::app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFailedLine = "PDF render failed (WebView2)";
constexpr const char* kWatchdogLine = "PDF render watchdog fired \xE2\x80\x94 no WebView2 completion";

// One thread that calls each armed task once its time has come, unless disarmed before.
class Watchdog {
  public:
    Watchdog() : thread_([this] { loop(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    std::uint64_t arm(int ms, std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::uint64_t id = ++next_;
        armed_.emplace(id, Entry{Clock::now() + std::chrono::milliseconds(ms), std::move(task)});
        cv_.notify_all();
        return id;
    }
    void disarm(std::uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_.erase(id);
    }

  private:
    struct Entry {
        Clock::time_point when;
        std::function<void()> task;
    };
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            auto first = armed_.end();
            for (auto it = armed_.begin(); it != armed_.end(); ++it)
                if (first == armed_.end() || it->second.when < first->second.when) first = it;
            if (first == armed_.end()) {
                cv_.wait(lock);
            } else if (Clock::now() >= first->second.when) {
                auto task = std::move(first->second.task);
                armed_.erase(first);
                lock.unlock();
                task();
                lock.lock();
            } else {
                // A copy: the entry may be disarmed (erased) while this thread waits.
                const Clock::time_point when = first->second.when;
                cv_.wait_until(lock, when);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::uint64_t, Entry> armed_;
    std::uint64_t next_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

void logFailure(const std::string& error) {
    if (error == kPdfTooOld) logDiag("PDF render: WebView2 runtime too old for PrintToPdf");
    if (error == kPdfSettingsRefused) logDiag("PDF render: WebView2 runtime too old for the A4 print settings");
    logDiag(kFailedLine);
}

}  // namespace

struct PdfRenderer::State : std::enable_shared_from_this<PdfRenderer::State> {
    std::function<void(std::function<void()>)> post;
    int watchdogMs = 60000;
    std::unique_ptr<engine::PrintBrowser> browser;
    // Running jobs, kept alive until they end, by an id never given twice: a job's address is
    // reused as soon as it is freed, and the answer of a failed job may start the next one.
    std::map<std::uint64_t, std::shared_ptr<PdfJob>> jobs;
    std::uint64_t lastJobId = 0;
    Watchdog watchdog;

    // Lets go of the browser after its end: whatever it still queued (its end) fails its jobs
    // first. It leaves the state before that, so a completion that prints again starts a fresh
    // browser instead of freeing this one under the drain.
    void retireBrowser() {
        std::unique_ptr<engine::PrintBrowser> old = std::move(browser);
        if (old) old->drain();
    }

    // A job that never finished may hang the renderer every target shares, so the browser
    // ends with it and fails its other jobs. It leaves the state first: a completion that
    // prints again starts a fresh browser.
    void timedOut(PdfJob& job) {
        std::unique_ptr<engine::PrintBrowser> hung = std::move(browser);
        logDiag(kWatchdogLine);
        job.fail(kPdfTimedOut);
        if (!hung) return;
        hung->stop();
        hung->drain();
    }

    // The running print browser, started (again) when there is none or it ended.
    engine::PrintBrowser* ensureBrowser() {
        if (browser && browser->running()) return browser.get();
        retireBrowser();
        std::weak_ptr<State> weak = weak_from_this();
        auto fresh = std::make_unique<engine::PrintBrowser>([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->post([weak] {
                if (auto s = weak.lock(); s && s->browser) s->browser->drain();
            });
        });
        if (fresh->start() != 0) {
            logDiag("PDF render: no print browser could be started (Debian package chromium-headless-shell)");
            return nullptr;
        }
        browser = std::move(fresh);
        return browser.get();
    }
};

PdfRenderer::PdfRenderer(std::function<void(std::function<void()>)> post, int watchdogMs)
    : state_(std::make_shared<State>()) {
    state_->post = std::move(post);
    state_->watchdogMs = watchdogMs;
}

PdfRenderer::~PdfRenderer() {
    // The browser's reader thread ends before the state it posts to.
    state_->browser.reset();
    state_->jobs.clear();
}

int PdfRenderer::browserPid() const {
    return state_->browser && state_->browser->running() ? state_->browser->pid() : -1;
}

void PdfRenderer::setWatchdogMs(int ms) { state_->watchdogMs = ms; }

namespace {

// A job whose print browser ended under it (a crash seen on loaded machines) runs once more on a
// fresh browser: the end shows in the browser's state within about a second of the failure. The
// watchdog's own end of a job is its whole time and is not repeated.
constexpr int kEndNoticeMs = 1000;

void launchJob(const std::shared_ptr<PdfRenderer::State>& state, std::string html, std::string path, bool replace,
               PdfDone done, int attempt) {
    engine::PrintBrowser* browser = state->ensureBrowser();
    if (browser == nullptr) {
        logDiag(kFailedLine);
        if (done) done(false, {});
        return;
    }
    const int browserPid = browser->pid();
    PdfJobSetup setup;
    setup.html = html;
    setup.path = path;
    setup.replace = replace;
    auto watch = std::make_shared<std::uint64_t>(0);
    const std::uint64_t id = ++state->lastJobId;
    std::weak_ptr<PdfRenderer::State> weakState = state;
    // The job's bookkeeping ends before its answer: an answer that prints again starts its own
    // job, which nothing of this one may touch.
    auto forget = [weakState, watch, id] {
        if (auto s = weakState.lock()) {
            s->watchdog.disarm(*watch);
            s->jobs.erase(id);
        }
    };
    auto finish = [forget](PdfDone& done, bool ok, const std::string& written, const std::string& error) {
        forget();
        if (!ok) logFailure(error);
        if (done) done(ok, written);
    };
    auto job = std::make_shared<PdfJob>(
        *browser, std::move(setup),
        [weakState, forget, finish, browserPid, attempt, html = std::move(html), path = std::move(path), replace,
         done = std::move(done)](bool ok, const std::string& written, const std::string& error) mutable {
            // The job keeps itself alive while this runs.
            auto s = weakState.lock();
            if (ok || attempt > 1 || error == kPdfTimedOut || !s) return finish(done, ok, written, error);
            forget();
            // Decided later, off the failed browser's queue: it may still be draining its end.
            auto later = [weakState, finish, browserPid, html = std::move(html), path = std::move(path), replace,
                          done = std::move(done), error]() mutable {
                auto st = weakState.lock();
                if (!st) return finish(done, false, {}, error);
                const bool sameBrowser = st->browser && st->browser->running() && st->browser->pid() == browserPid;
                if (sameBrowser) return finish(done, false, {}, error);
                logDiag("PDF render: the print browser ended during the job; printing once more on a new one");
                launchJob(st, std::move(html), std::move(path), replace, std::move(done), 2);
            };
            auto task = std::make_shared<decltype(later)>(std::move(later));
            s->watchdog.arm(kEndNoticeMs, [post = s->post, task] { post([task] { (*task)(); }); });
        });
    state->jobs.emplace(id, job);
    std::weak_ptr<PdfJob> weakJob = job;
    // The watchdog thread only posts: it never holds the renderer's state.
    *watch = state->watchdog.arm(state->watchdogMs, [post = state->post, weakJob, weakState] {
        post([weakJob, weakState] {
            auto j = weakJob.lock();
            auto s = weakState.lock();
            if (!j || !s || j->finished()) return;
            s->timedOut(*j);
        });
    });
    job->begin();
}

}  // namespace

void launchPdfRender(PdfRenderer& renderer, const std::string& html, const std::string& path, bool replace,
                     PdfDone done) {
    if (html.empty() || path.empty()) {
        if (done) done(false, {});
        return;
    }
    launchJob(renderer.state_, validUtf8(html), path, replace, std::move(done), 1);
}

}  // namespace ddd::app

namespace ddd::report {

bool renderReportPdf(const std::string& html, const std::string& pdfPath, std::string* error, double timeoutSeconds,
                     const PdfJobOptions& options) {
    auto failWith = [error](const std::string& text) {
        if (error != nullptr) *error = text;
        return false;
    };
    if (html.empty() || pdfPath.empty()) return failWith("empty report HTML or output path");
    if (validUtf8(html) != html) return failWith("report HTML is not valid UTF-8");
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, timeoutSeconds) * 1000));
    for (int attempt = 1;; ++attempt) {
        app::engine::PrintBrowser browser;
        if (browser.start() != 0) return failWith(app::kPdfNoBrowser);
        app::PdfJobSetup setup;
        setup.html = html;
        setup.path = pdfPath;
        setup.replace = options.replace;
        setup.isolate = options.isolate;
        setup.scriptsOff = options.isolate;
        bool done = false, ok = false;
        std::string reason;
        auto job = std::make_shared<app::PdfJob>(browser, std::move(setup),
                                                 [&](bool success, const std::string&, const std::string& text) {
                                                     done = true;
                                                     ok = success;
                                                     reason = text;
                                                 });
        job->begin();
        for (;;) {
            browser.drain();
            if (done) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                job->fail(app::kPdfTimedOut);
                break;
            }
            browser.wait(static_cast<int>(left));
        }
        if (ok) return true;
        // A print browser that ended before it opened a page (seen once on a loaded machine) is
        // started once more; its end may still be on its way when the failed command answers.
        if (attempt == 1 && reason == app::kPdfTargetFailed) {
            for (int i = 0; i < 20 && browser.running(); ++i) {
                browser.wait(50);
                browser.drain();
            }
            if (!browser.running() && std::chrono::steady_clock::now() < deadline) {
                app::logDiag("PDF render: the print browser ended before it opened a page; starting it once more");
                continue;
            }
        }
        return failWith(reason.empty() ? std::string(app::kPdfFailed) : reason);
    }
}

}  // namespace ddd::report
