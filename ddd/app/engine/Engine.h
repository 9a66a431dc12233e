#pragma once

// The page engine: one browser window (or a headless page) driven over the DevTools pipe. The
// browser runs as a child process; a reader thread turns its messages into tasks for the UI
// thread, which is the thread that calls run(). Every bound handler, reply callback, event
// handler and dispatched task runs on the UI thread, one at a time.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/engine/Protocol.h"
#include "ddd/platform/BrowserPipe.h"
#include "ddd/platform/LoopWaker.h"

namespace ddd::app::engine {

struct EngineOptions {
    bool headless = false;  // chromium-headless-shell instead of a window
    std::string browser;    // an explicit program; empty: looked up on PATH
    std::string title;
    int width = 1240;
    int height = 840;
    bool maximised = true;
    int startTimeoutMs = 60000;
    // Added to the browser's command line before the first document (the tests start a lighter
    // one): switches, and features joined to the program's own --enable-features.
    std::vector<std::string> extraArguments;
    std::vector<std::string> features;
    // The page language the browser's own texts follow (the messages of form fields, its
    // menus); empty: the environment's. Fixed for the browser's life.
    std::string language;
};

enum class StartStatus {
    started,
    noBrowser,          // no browser program found
    failed,             // the browser did not start or did not answer
    closedDuringStart,  // the window went away while the engine was starting
};

struct StartResult {
    StartStatus status = StartStatus::failed;
    std::string detail;   // English, for the diagnostic line
    std::string package;  // the Debian package that provides the wanted browser
};

struct BrowserRoute;

// A running browser taken over from an engine whose page is done, for another engine to start a
// fresh page on (the tests share one browser so). Dropped, it ends the browser and removes its
// profile folder. Only an engine reads or sets its parts.
class HandedBrowser {
  public:
    HandedBrowser(HandedBrowser&&) noexcept;
    HandedBrowser& operator=(HandedBrowser&&) noexcept;
    ~HandedBrowser();
    // Whether the browser has not ended since it was handed over.
    bool alive() const;
    int pid() const;

  private:
    friend class Engine;
    HandedBrowser();
    void end();

    std::unique_ptr<platform::BrowserPipe> pipe_;
    std::shared_ptr<BrowserRoute> route_;
    std::string profile_;
    std::string targetId_;   // the page to close
    std::string contextId_;  // its browser context; empty: the browser's first one
    std::int64_t nextId_ = 1;
};

enum class EngineEnd {
    closed,       // the window was closed (also by SIGTERM or SIGINT)
    terminated,   // terminate() was called
    browserLost,  // the browser ended on its own
};

class Engine {
  public:
    using SyncHandler = std::function<std::string(const std::string& params)>;
    using AsyncHandler = std::function<void(const std::string& id, const std::string& params)>;
    // A protocol reply: ok with the raw result object, or not ok with the error code and the
    // engine's error text in place of the result (empty when the browser went away).
    using ReplyHandler = std::function<void(bool ok, const std::string& result, std::int64_t errorCode)>;
    using EventHandler = std::function<void(const std::string& params)>;

    Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Ends the browser, waits for it and removes its profile folder.
    ~Engine();

    // Starts the browser with a private profile, attaches to its page and installs the call
    // wrapper and the page guards. Pumps the UI queue until ready; UI thread.
    StartResult start(const EngineOptions& options);
    // Starts on a browser another engine handed over: a fresh page in a browser context of its
    // own, set up as start() sets up the first page, and the previous page closed (with its
    // context). Nothing of the previous engine's session reaches this one. A browser that has
    // ended or does not answer within options.startTimeoutMs fails the start (and is ended).
    StartResult start(const EngineOptions& options, HandedBrowser browser);
    // Ends this engine (EngineEnd::terminated, no handler of it runs again) and hands its running
    // browser over with its profile folder; none when the browser has ended or never started.
    std::optional<HandedBrowser> handOver();

    // Page functions: window.NAME(...) returns a promise. A synchronous handler's reply
    // resolves it at once; an asynchronous one answers later through resolve().
    void bind(const std::string& name, SyncHandler handler);
    void bindAsync(const std::string& name, AsyncHandler handler);
    // Answers a page call from any thread: status 0 fulfils the promise with the parsed reply
    // (an empty reply gives undefined), any other status rejects it.
    void resolve(const std::string& id, int status, const std::string& reply);
    // Runs the task on the UI thread later; any thread.
    void dispatch(std::function<void()> task);
    // Runs a script in the page; text that is not UTF-8 runs as an empty script. With a reply
    // handler, the result comes back by value (the protocol's RemoteObject in "result").
    void eval(const std::string& script, ReplyHandler onResult = {});
    // A script evaluated in every new document before its own scripts.
    void addInitScript(const std::string& script);
    // Sets the window title now and after every load.
    void setTitle(const std::string& title);

    // A protocol command for the page's session (or the browser with session=false). The
    // reply handler runs once on the UI thread; when the browser is gone it gets not ok.
    // With secret set, the command text is wiped after sending.
    // Answers the command's id.
    std::int64_t call(const std::string& method, std::string params, ReplyHandler onReply = {},
                      bool session = true, bool secret = false);
    // The same, waiting for the reply on the calling (UI) thread without running anything
    // else meanwhile; none when it failed, the browser is gone or the wait ran out.
    std::optional<std::string> callAndWait(const std::string& method, std::string params, int timeoutMs,
                                           bool session = true);
    // Handlers of page events ("Page.loadEventFired", "Fetch.requestPaused", ...).
    void onEvent(const std::string& method, EventHandler handler);

    // The message loop: runs until the window closes, terminate() or the browser's end.
    EngineEnd run();
    // Pumps the loop until done() is true (false after the timeout or the loop's end).
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs);
    // Ends run() with EngineEnd::terminated; any thread.
    void terminate();
    // SIGTERM and SIGINT count as closing the window from now on.
    void catchTerminationSignals();

    bool running() const { return !ended_; }
    // Why the loop ended; meaningful once running() is false.
    EngineEnd endReason() const { return end_; }
    const std::string& targetId() const { return targetId_; }
    const std::string& profileFolder() const { return profile_; }
    int browserPid() const { return pipe_ ? pipe_->pid() : -1; }

  private:
    friend struct BrowserRoute;
    void post(std::function<void()> task);
    // A message or the end of the browser's stream, from the reading thread (BrowserRoute).
    void receive(DevToolsMessage&& message);
    void browserGone();
    // Makes this engine the one the browser's messages reach.
    void takeRoute();
    StartResult attachPage(const EngineOptions& options);
    StartResult failedStart(const std::string& step);
    void handleParsed(DevToolsMessage&& message);
    void installName(const std::string& name);
    void finish(EngineEnd reason);
    void handleBindingCall(const std::string& params);
    void handleTargetEvent(const std::string& method, const std::string& params);
    void failPending();
    void stopBrowser();
    StartResult startOnce(const EngineOptions& options);
    // The browser's standard error, in its private profile folder.
    std::string errorLog() const;
    void applyTitle();
    // Answers the browser's question of a held close on the reading thread (true); false for any
    // other message.
    bool answerHeldClose(const DevToolsMessage& message);
    bool callSync(const std::string& method, std::string params, bool session, std::string& result,
                  int timeoutMs);

    platform::LoopWaker waker_;
    std::unique_ptr<platform::BrowserPipe> pipe_;
    std::shared_ptr<BrowserRoute> route_;
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;

    std::atomic<std::int64_t> nextId_{1};
    std::map<std::int64_t, ReplyHandler> pending_;
    std::map<std::string, SyncHandler> syncHandlers_;
    std::map<std::string, AsyncHandler> asyncHandlers_;
    std::multimap<std::string, EventHandler> eventHandlers_;

    std::string profile_;
    std::string targetId_;
    std::string contextId_;  // the page's browser context; empty: the browser's first one
    std::string sessionId_;
    std::string title_;
    bool headless_ = false;
    bool ended_ = false;
    EngineEnd end_ = EngineEnd::closed;
    bool started_ = false;
    bool targetGone_ = false;
    std::atomic<bool> browserEnded_{false};
    std::atomic<bool> terminateRequested_{false};
    bool signalsCaught_ = false;
    // The one reply callAndWait waits for, taken by the reader thread.
    std::atomic<std::int64_t> awaitedId_{0};
    // The page's main script context, for replies; 0 while unknown.
    std::atomic<std::int64_t> pageContext_{0};
    std::optional<DevToolsMessage> awaitedReply_;
};

// The page-side wrapper: window.__dddCall(name, args) posts {"id","method","params"} through
// the binding and keeps the promise until window.__dddReply(id, status, reply) answers it.
extern const char* const kCallWrapperScript;
// Blocks the context menu and the developer-tool keys in every page.
extern const char* const kPageGuardScript;

}  // namespace ddd::app::engine
