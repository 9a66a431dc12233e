#include "ddd/app/engine/Engine.h"
#include "ddd/app/engine/BrowserProfiles.h"

#include <chrono>
#include <optional>
#include <utility>

#include "ddd/app/engine/BrowserLog.h"
#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/engine/Protocol.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "ddd/platform/PrivateFolder.h"
#include "ddd/platform/Process.h"

namespace ddd::app::engine {

const char* const kCallWrapperScript = R"JS((() => {
  if (window.__dddCall) return;
  const pending = new Map();
  let seq = 0;
  Object.defineProperty(window, "__dddCall", { value: (method, args) => new Promise((resolve, reject) => {
    const id = String(++seq);
    pending.set(id, { resolve, reject });
    window.__dddPost(JSON.stringify({ id, method, params: Array.from(args) }));
  }) });
  const parts = new Map();
  Object.defineProperty(window, "__dddReplyPart", { value: (id, text) => {
    if (!pending.has(id)) return;
    const list = parts.get(id);
    if (list) list.push(text); else parts.set(id, [text]);
  } });
  Object.defineProperty(window, "__dddReply", { value: (id, status, reply) => {
    const call = pending.get(id);
    const list = parts.get(id);
    parts.delete(id);
    if (!call) return;
    pending.delete(id);
    if (list) reply = list.join("") + (reply ?? "");
    let value;
    if (reply !== undefined) {
      try { value = JSON.parse(reply); } catch (e) {
        call.reject(new Error("Failed to parse binding result as JSON"));
        return;
      }
    }
    (status === 0 ? call.resolve : call.reject)(value);
  } });
})();
)JS";

const char* const kPageGuardScript = R"JS((() => {
  addEventListener("contextmenu", (e) => e.preventDefault(), true);
  addEventListener("keydown", (e) => {
    const k = (e.key || "").toUpperCase();
    const ctrl = e.ctrlKey || e.metaKey;
    if (k === "F12" || (ctrl && e.shiftKey && (k === "I" || k === "J" || k === "C")) || (ctrl && k === "U")) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);
})();
)JS";

namespace {

constexpr const char* kTransportBinding = "__dddPost";
// Tells the page that its close was held; a page without the hook closes on its next try.
constexpr const char* kCloseHeldScript = "typeof __onCloseHeld === 'function' && __onCloseHeld();";
constexpr std::size_t kReplyPieceBytes = 256 * 1024;

using Clock = std::chrono::steady_clock;

std::vector<std::string> browserArguments(const std::string& program, const std::string& profile,
                                          const EngineOptions& options) {
    std::vector<std::string> args = pipeBrowserArguments(program, profile, options.features);
    args.push_back("--disable-features=Translate,MediaRouter,OptimizationHints,DialMediaRouteProvider");
    args.push_back("--password-store=basic");
    // Chromium refuses to run as root with its sandbox on; --test-type keeps it from showing a
    // warning bar about that in the program's window. Only root's browser gets either: an
    // ordinary user's runs in its sandbox, with no switch the browser warns about.
    if (platform::runningAsRoot()) {
        args.push_back("--no-sandbox");
        args.push_back("--test-type");
    }
    args.insert(args.end(), options.extraArguments.begin(), options.extraArguments.end());
    if (options.headless) {
        args.push_back("--headless");
        args.push_back("--window-size=" + std::to_string(options.width) + "," + std::to_string(options.height));
        args.push_back("about:blank");
    } else {
        args.push_back("--window-size=" + std::to_string(options.width) + "," + std::to_string(options.height));
        args.push_back("--start-maximized");
        // An app window (no tabs, no address bar) on an empty document; the program's page
        // follows once interception and bindings are in place.
        args.push_back("--app=data:text/html,");
    }
    return args;
}

std::string programFor(const EngineOptions& options) {
    if (!options.browser.empty()) return platform::findProgram(options.browser);
    return platform::findProgram(options.headless ? "chromium-headless-shell" : "chromium");
}

}  // namespace

// Takes the browser's messages from the reading thread to the engine that owns the browser now:
// the pipe's reader outlives an engine that hands its browser over. Under the lock an engine
// becomes or stops being the receiver, so none is called once it has let go.
struct BrowserRoute {
    std::mutex mutex;
    Engine* engine = nullptr;
    // Once set, only this session's messages (and the browser's own) get through: empty while a
    // handed-over browser has no new page yet.
    std::optional<std::string> session;
    // Replies to commands before this id answer an engine before the present one.
    std::int64_t firstId = 0;
    std::atomic<bool> ended{false};

    void deliver(std::string&& text) {
        auto message = readDevToolsMessage(text);
        if (!message) {
            logDiag("devtools: a malformed message from the browser was dropped");
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (engine == nullptr || (message->id && *message->id < firstId) ||
            (session && !message->sessionId.empty() && message->sessionId != *session))
            return;
        engine->receive(std::move(*message));
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        if (engine != nullptr) engine->browserGone();
    }
    void detach() {
        std::lock_guard<std::mutex> lock(mutex);
        engine = nullptr;
        session = std::string();
    }
};

HandedBrowser::HandedBrowser() = default;
HandedBrowser::HandedBrowser(HandedBrowser&& other) noexcept { *this = std::move(other); }
HandedBrowser& HandedBrowser::operator=(HandedBrowser&& other) noexcept {
    if (this != &other) {
        end();
        pipe_ = std::move(other.pipe_);
        route_ = std::move(other.route_);
        profile_ = std::exchange(other.profile_, {});
        targetId_ = std::move(other.targetId_);
        contextId_ = std::move(other.contextId_);
        nextId_ = other.nextId_;
    }
    return *this;
}
HandedBrowser::~HandedBrowser() { end(); }

bool HandedBrowser::alive() const { return pipe_ && route_ && !route_->ended; }
int HandedBrowser::pid() const { return pipe_ ? pipe_->pid() : -1; }

void HandedBrowser::end() {
    if (pipe_) {
        if (alive()) pipe_->send(commandText(nextId_++, "Browser.close", "{}", ""));
        pipe_->stop(5000);
        pipe_.reset();
    }
    platform::removeFolderTree(profile_);
    profile_.clear();
}

Engine::Engine() = default;

Engine::~Engine() {
    stopBrowser();
    if (signalsCaught_) platform::catchTerminationSignals(nullptr);
}

void Engine::stopBrowser() {
    if (route_) route_->detach();
    if (pipe_) {
        if (pipe_->pid() > 0 && !browserEnded_) {
            // Asks the browser to end itself cleanly; the pipe's stop ends it by force after a while.
            pipe_->send(commandText(nextId_++, "Browser.close", "{}", ""));
        }
        pipe_->stop(5000);
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
    }
    platform::removeFolderTree(profile_);
    profile_.clear();
}

void Engine::takeRoute() {
    std::lock_guard<std::mutex> lock(route_->mutex);
    route_->engine = this;
    route_->firstId = nextId_;
    if (route_->ended) browserGone();
}

void Engine::receive(DevToolsMessage&& message) {
    // Answered here at once; the event still reaches the window's thread for its listeners.
    answerHeldClose(message);
    if (message.id && *message.id == awaitedId_.load()) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            awaitedReply_ = std::move(message);
        }
        waker_.wake();
        return;
    }
    post([this, m = std::move(message)]() mutable { handleParsed(std::move(m)); });
}

void Engine::browserGone() {
    browserEnded_ = true;
    post([this] {
        failPending();
        finish(targetGone_ ? EngineEnd::closed : EngineEnd::browserLost);
    });
}

std::optional<HandedBrowser> Engine::handOver() {
    if (!started_ || !pipe_ || pipe_->pid() <= 0 || browserEnded_ || !route_ || route_->ended) return std::nullopt;
    route_->detach();
    HandedBrowser browser;
    browser.pipe_ = std::move(pipe_);
    browser.route_ = std::move(route_);
    browser.profile_ = std::move(profile_);
    profile_.clear();
    browser.targetId_ = targetId_;
    browser.contextId_ = contextId_;
    browser.nextId_ = nextId_;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.clear();
    }
    pending_.clear();
    finish(EngineEnd::terminated);
    return browser;
}

void Engine::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(std::move(task));
    }
    waker_.wake();
}

StartResult Engine::start(const EngineOptions& options) {
    StartResult result = startOnce(options);
    // A browser that ended while it started (on loaded machines, with no word of why or with its
    // own segmentation fault, twice in a row at times) is started again with a new profile, up to
    // twice; a missing browser, one that does not answer and a window closed during the start are not.
    for (int again = 0; again < 2 && result.status == StartStatus::failed && browserEnded_; ++again) {
        logDiag(("the browser ended while starting; starting it once more: " + result.detail).c_str());
        stopBrowser();
        failPending();
        ended_ = false;
        end_ = EngineEnd::closed;
        targetGone_ = false;
        browserEnded_ = false;
        targetId_.clear();
        sessionId_.clear();
        result = startOnce(options);
    }
    return result;
}

std::string Engine::errorLog() const { return browserErrorLog(profile_); }

StartResult Engine::startOnce(const EngineOptions& options) {
    StartResult result;
    headless_ = options.headless;
    title_ = options.title;
    result.package = options.headless ? "chromium-headless-shell" : "chromium";
    const std::string program = programFor(options);
    if (program.empty()) {
        result.status = StartStatus::noBrowser;
        result.detail = "no browser program found (" +
                        (options.browser.empty() ? result.package : options.browser) + ")";
        return result;
    }
    profile_ = makeProfileFolder(kWindowProfile);
    if (profile_.empty()) {
        result.detail = "no private profile folder could be made";
        return result;
    }
    pipe_ = std::make_unique<platform::BrowserPipe>();
    route_ = std::make_shared<BrowserRoute>();
    takeRoute();
    const int error = pipe_->start(
        program, browserArguments(program, profile_, options),
        [route = route_](std::string&& text) { route->deliver(std::move(text)); }, [route = route_] { route->end(); },
        errorLog(), options.language.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{browserLanguageEntry(options.language)});
    if (error != 0) {
        result.detail = "the browser could not be started (errno " + std::to_string(error) + ")";
        return result;
    }
    const int timeout = options.startTimeoutMs;
    std::string reply;
    if (!callSync("Target.setDiscoverTargets", "{\"discover\":true}", false, reply, timeout))
        return failedStart("target discovery");
    if (!pumpUntil([this] { return !targetId_.empty(); }, timeout)) return failedStart("page target");
    return attachPage(options);
}

StartResult Engine::start(const EngineOptions& options, HandedBrowser browser) {
    headless_ = options.headless;
    title_ = options.title;
    pipe_ = std::move(browser.pipe_);
    route_ = std::move(browser.route_);
    profile_ = std::move(browser.profile_);
    browser.profile_.clear();
    nextId_ = browser.nextId_;
    if (!pipe_ || !route_) return failedStart("hand-over");
    takeRoute();
    const int timeout = options.startTimeoutMs;
    std::string reply;
    // The page is made before the previous one closes: a browser without a page may end.
    if (!callSync("Target.createBrowserContext", "{}", false, reply, timeout)) return failedStart("browser context");
    contextId_ = jsonStringMember(reply, "browserContextId").value_or("");
    if (contextId_.empty()) return failedStart("browser context");
    if (!callSync("Target.createTarget",
                  "{\"url\":\"about:blank\",\"browserContextId\":" + jsonString(contextId_) +
                      ",\"width\":" + std::to_string(options.width) + ",\"height\":" + std::to_string(options.height) +
                      "}",
                  false, reply, timeout))
        return failedStart("page target");
    targetId_ = jsonStringMember(reply, "targetId").value_or("");
    if (targetId_.empty()) return failedStart("page target");
    // The previous page's context goes with all its pages, and without asking them (a page that
    // holds its close would otherwise stay); the browser's first page has no context of its own.
    if (!browser.contextId_.empty())
        call("Target.disposeBrowserContext", "{\"browserContextId\":" + jsonString(browser.contextId_) + "}", {},
             false);
    else if (!browser.targetId_.empty())
        call("Target.closeTarget", "{\"targetId\":" + jsonString(browser.targetId_) + "}", {}, false);
    return attachPage(options);
}

StartResult Engine::failedStart(const std::string& step) {
    StartResult result;
    result.package = headless_ ? "chromium-headless-shell" : "chromium";
    // A termination signal counts as closing the window, also during the start.
    if (targetGone_ || (ended_ && end_ == EngineEnd::closed)) {
        result.status = StartStatus::closedDuringStart;
        result.detail = "the window was closed while the browser was starting";
    } else {
        // A command written to a browser that has just ended fails before the reader has
        // seen the end of its replies: the end is waited for a moment, so it is named.
        if (!browserEnded_) pumpUntil([this] { return browserEnded_.load(); }, 1000);
        result.status = StartStatus::failed;
        result.detail = browserEnded_ ? "the browser ended while starting (" + step + ")"
                                      : "the browser did not answer (" + step + ")";
        const std::string words = lastWords(errorLog());
        result.detail += words.empty() ? "; it wrote no error" : "; its last words: " + words;
    }
    return result;
}

StartResult Engine::attachPage(const EngineOptions& options) {
    const int timeout = options.startTimeoutMs;
    std::string reply;
    if (!callSync("Target.attachToTarget",
                  "{\"targetId\":" + jsonString(targetId_) + ",\"flatten\":true}", false, reply, timeout))
        return failedStart("attach");
    sessionId_ = jsonStringMember(reply, "sessionId").value_or("");
    if (sessionId_.empty()) return failedStart("attach");
    {
        std::lock_guard<std::mutex> lock(route_->mutex);
        route_->session = sessionId_;
    }
    const std::string initScript = std::string(kCallWrapperScript) + kPageGuardScript;
    if (!callSync("Page.enable", "{}", true, reply, timeout) ||
        !callSync("Runtime.enable", "{}", true, reply, timeout) ||
        !callSync("Runtime.addBinding", std::string("{\"name\":\"") + kTransportBinding + "\"}", true, reply,
                  timeout) ||
        !callSync("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonString(initScript) + "}", true,
                  reply, timeout))
        return failedStart("page set-up");
    for (const auto& [name, handler] : syncHandlers_) installName(name);
    for (const auto& [name, handler] : asyncHandlers_) installName(name);
    if (!headless_ && options.maximised) {
        if (callSync("Browser.getWindowForTarget", "{\"targetId\":" + jsonString(targetId_) + "}", false, reply,
                     timeout)) {
            if (const auto windowId = jsonIntMember(reply, "windowId")) {
                call("Browser.setWindowBounds",
                     "{\"windowId\":" + std::to_string(*windowId) + ",\"bounds\":{\"windowState\":\"maximized\"}}",
                     {}, false);
            }
        }
    }
    if (ended_) return failedStart("window");
    started_ = true;
    onEvent("Page.loadEventFired", [this](const std::string&) { applyTitle(); });
    applyTitle();
    StartResult result;
    result.package = headless_ ? "chromium-headless-shell" : "chromium";
    result.status = StartStatus::started;
    return result;
}

bool Engine::answerHeldClose(const DevToolsMessage& message) {
    if (message.id || message.method != "Page.javascriptDialogOpening" ||
        jsonStringMember(message.params, "type").value_or("") != "beforeunload")
        return false;
    // A page that holds the window's close (beforeunload while it writes files or waits on a
    // dialog) asks in its own language and words: the browser's question is dismissed at once, so
    // the window stays, and the page is told to ask. Answered on the reading thread, so that it
    // comes at once also while the window's thread waits on a dialog (a save dialog of the
    // program's, whose process holds that thread); neither command waits for its reply.
    pipe_->send(commandText(nextId_++, "Page.handleJavaScriptDialog", "{\"accept\":false}", message.sessionId));
    pipe_->send(commandText(nextId_++, "Runtime.evaluate", "{\"expression\":" + jsonString(kCloseHeldScript) + "}",
                           message.sessionId));
    return true;
}

bool Engine::callSync(const std::string& method, std::string params, bool session, std::string& result,
                      int timeoutMs) {
    bool done = false, ok = false;
    const std::int64_t id = call(method, std::move(params), [&](bool success, const std::string& reply, std::int64_t) {
        done = true;
        ok = success;
        result = reply;
    }, session);
    pumpUntil([&] { return done; }, timeoutMs);
    // The reply handler refers to this frame: a late reply must not reach it.
    if (!done) pending_.erase(id);
    return done && ok;
}

std::int64_t Engine::call(const std::string& method, std::string params, ReplyHandler onReply, bool session,
                          bool secret) {
    const std::int64_t id = nextId_++;
    std::string text = commandText(id, method, params, session ? sessionId_ : std::string());
    if (secret) wipe(params);
    if (onReply) pending_.emplace(id, std::move(onReply));
    const bool sent = pipe_ && pipe_->send(text);
    if (secret) wipe(text);
    if (!sent) {
        auto it = pending_.find(id);
        if (it != pending_.end()) {
            auto handler = std::move(it->second);
            pending_.erase(it);
            post([handler = std::move(handler)] { handler(false, "", 0); });
        }
    }
    return id;
}

std::optional<std::string> Engine::callAndWait(const std::string& method, std::string params, int timeoutMs,
                                              bool session) {
    if (ended_ || browserEnded_) return std::nullopt;
    const std::int64_t id = nextId_++;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        awaitedReply_.reset();
    }
    awaitedId_ = id;
    const bool sent = pipe_ && pipe_->send(commandText(id, method, params, session ? sessionId_ : std::string()));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<DevToolsMessage> reply;
    while (sent) {
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (awaitedReply_) {
                reply = std::move(awaitedReply_);
                awaitedReply_.reset();
            }
        }
        if (reply || browserEnded_) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        waker_.wait(static_cast<int>(left.count()));
    }
    awaitedId_ = 0;
    // Whatever the wait swallowed of wake-ups, queued tasks still run at the next pump.
    waker_.wake();
    if (!reply || reply->failed) return std::nullopt;
    return std::move(reply->result);
}

void Engine::handleParsed(DevToolsMessage&& message) {
    if (message.id) {
        auto it = pending_.find(*message.id);
        if (it == pending_.end()) return;
        auto handler = std::move(it->second);
        pending_.erase(it);
        handler(!message.failed, message.failed ? message.errorMessage : message.result, message.errorCode);
        return;
    }
    if (message.method.rfind("Target.", 0) == 0 && message.sessionId.empty()) {
        handleTargetEvent(message.method, message.params);
        return;
    }
    if (message.sessionId != sessionId_ || sessionId_.empty()) return;
    if (message.method == "Runtime.bindingCalled") {
        handleBindingCall(message.params);
        return;
    }
    if (message.method == "Runtime.executionContextCreated") {
        const auto context = jsonMember(message.params, "context");
        const auto aux = context ? jsonMember(*context, "auxData") : std::nullopt;
        if (aux && jsonMember(*aux, "isDefault").value_or("") == "true" &&
            jsonStringMember(*aux, "frameId").value_or("") == targetId_)
            pageContext_ = jsonIntMember(*context, "id").value_or(0);
    } else if (message.method == "Runtime.executionContextsCleared") {
        pageContext_ = 0;
    }
    auto range = eventHandlers_.equal_range(message.method);
    std::vector<EventHandler> handlers;
    for (auto it = range.first; it != range.second; ++it) handlers.push_back(it->second);
    for (auto& handler : handlers) handler(message.params);
}

void Engine::handleTargetEvent(const std::string& method, const std::string& params) {
    if (method == "Target.targetCreated") {
        const auto info = jsonMember(params, "targetInfo");
        if (!info) return;
        const auto type = jsonStringMember(*info, "type").value_or("");
        const auto id = jsonStringMember(*info, "targetId").value_or("");
        if (type != "page" || id.empty()) return;
        // A page made on a handed-over browser is known from its creation's reply.
        if (targetId_.empty() && contextId_.empty()) {
            targetId_ = id;
        } else if (id != targetId_ && started_) {
            // A window the page opened: the program has one window per process.
            call("Target.closeTarget", "{\"targetId\":" + jsonString(id) + "}", {}, false);
        }
    } else if (method == "Target.targetDestroyed") {
        if (!targetId_.empty() && jsonStringMember(params, "targetId").value_or("") == targetId_) {
            targetGone_ = true;
            finish(EngineEnd::closed);
        }
    } else if (method == "Target.detachedFromTarget") {
        if (!sessionId_.empty() && jsonStringMember(params, "sessionId").value_or("") == sessionId_) {
            targetGone_ = true;
            finish(EngineEnd::closed);
        }
    }
}

void Engine::handleBindingCall(const std::string& params) {
    if (jsonStringMember(params, "name").value_or("") != kTransportBinding) return;
    const auto payload = jsonStringMember(params, "payload");
    auto call = payload ? splitPayload(*payload) : std::nullopt;
    if (!call) {
        logDiag("devtools: a page call that is not the wrapper's JSON was dropped");
        return;
    }
    if (auto it = syncHandlers_.find(call->method); it != syncHandlers_.end()) {
        // A copy: the handler may bind or unbind while it runs.
        SyncHandler handler = it->second;
        resolve(call->id, 0, handler(call->params));
    } else if (auto at = asyncHandlers_.find(call->method); at != asyncHandlers_.end()) {
        AsyncHandler handler = at->second;
        handler(call->id, call->params);
    } else {
        resolve(call->id, 1, "");
    }
}

void Engine::installName(const std::string& name) {
    if (!started_ && sessionId_.empty()) return;
    const std::string script = "window[" + jsonString(name) + "] = (...args) => window.__dddCall(" +
                               jsonString(name) + ", args);";
    call("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonString(script) + "}");
    eval(script);
}

void Engine::bind(const std::string& name, SyncHandler handler) {
    const bool fresh = !syncHandlers_.count(name) && !asyncHandlers_.count(name);
    asyncHandlers_.erase(name);
    syncHandlers_[name] = std::move(handler);
    if (fresh && started_) installName(name);
}

void Engine::bindAsync(const std::string& name, AsyncHandler handler) {
    const bool fresh = !syncHandlers_.count(name) && !asyncHandlers_.count(name);
    syncHandlers_.erase(name);
    asyncHandlers_[name] = std::move(handler);
    if (fresh && started_) installName(name);
}

void Engine::resolve(const std::string& id, int status, const std::string& reply) {
    // Sent straight from the calling thread: the pipe's writes are serialised, and a reply
    // needs no answer of the browser. The reply travels as a text argument of a call of the
    // page's hook, which parses it: a large reply is then escaped once and never compiled as
    // script. Until the page's context is known the hook is called through a script.
    const std::string idText = jsonString(id);
    const std::int64_t context = pageContext_.load();
    // A large reply goes in pieces: the browser's handling of one protocol message grows much
    // faster than its size.
    std::string_view rest = reply;
    if (context != 0) {
        while (rest.size() > kReplyPieceBytes) {
            std::size_t cut = kReplyPieceBytes;
            while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
            if (cut == 0) cut = kReplyPieceBytes;
            const std::string params =
                "{\"functionDeclaration\":\"(id, text) => window.__dddReplyPart(id, text)\","
                "\"executionContextId\":" + std::to_string(context) + ",\"arguments\":[{\"value\":" + idText +
                "},{\"value\":" + jsonString(rest.substr(0, cut)) + "}]}";
            if (pipe_) pipe_->send(commandText(nextId_++, "Runtime.callFunctionOn", params, sessionId_));
            rest.remove_prefix(cut);
        }
    }
    const std::string replyText = rest.empty() && reply.empty() ? std::string() : jsonString(rest);
    std::string params;
    if (context != 0) {
        params = "{\"functionDeclaration\":\"(id, status, reply) => window.__dddReply(id, status, reply)\","
                 "\"executionContextId\":" + std::to_string(context) + ",\"arguments\":[{\"value\":" + idText +
                 "},{\"value\":" + std::to_string(status) + "}" +
                 (replyText.empty() ? std::string() : ",{\"value\":" + replyText + "}") + "]}";
        if (pipe_) pipe_->send(commandText(nextId_++, "Runtime.callFunctionOn", params, sessionId_));
        return;
    }
    const std::string expression = "window.__dddReply(" + idText + "," + std::to_string(status) + "," +
                                   (reply.empty() ? std::string("undefined") : replyText) + ")";
    params = "{\"expression\":" + jsonString(expression) + "}";
    if (pipe_) pipe_->send(commandText(nextId_++, "Runtime.evaluate", params, sessionId_));
}

void Engine::dispatch(std::function<void()> task) { post(std::move(task)); }

void Engine::eval(const std::string& script, ReplyHandler onResult) {
    const std::string& text = validUtf8(script) == script ? script : std::string();
    const bool byValue = static_cast<bool>(onResult);
    call("Runtime.evaluate",
         "{\"expression\":" + jsonString(text) + (byValue ? ",\"returnByValue\":true}" : "}"), std::move(onResult));
}

void Engine::addInitScript(const std::string& script) {
    call("Page.addScriptToEvaluateOnNewDocument", "{\"source\":" + jsonString(script) + "}");
}

void Engine::setTitle(const std::string& title) {
    title_ = title;
    if (started_) applyTitle();
}

void Engine::applyTitle() {
    if (title_.empty()) return;
    eval("document.title = " + jsonString(title_) + ";");
}

void Engine::onEvent(const std::string& method, EventHandler handler) {
    eventHandlers_.emplace(method, std::move(handler));
}

void Engine::failPending() {
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, handler] : pending) handler(false, "", 0);
}

void Engine::finish(EngineEnd reason) {
    if (ended_) return;
    ended_ = true;
    end_ = reason;
}

bool Engine::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        for (;;) {
            if (done()) return true;
            std::function<void()> task;
            {
                std::lock_guard<std::mutex> lock(queueMutex_);
                if (queue_.empty()) break;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
            // A task that asked to end (the page's quit) ends the engine before a later task can
            // meet the condition a caller waits for: the quit's own reply may be answered at once.
            if (terminateRequested_) {
                finish(EngineEnd::terminated);
                return done();
            }
        }
        if (terminateRequested_) finish(EngineEnd::terminated);
        if (signalsCaught_ && platform::terminationRequested()) finish(EngineEnd::closed);
        if (ended_) return done();
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            wait = static_cast<int>(left.count());
        }
        waker_.wait(wait);
    }
}

EngineEnd Engine::run() {
    pumpUntil([] { return false; }, -1);
    return end_;
}

void Engine::terminate() {
    terminateRequested_ = true;
    waker_.wake();
}

void Engine::catchTerminationSignals() {
    signalsCaught_ = true;
    platform::catchTerminationSignals(&waker_);
}

}  // namespace ddd::app::engine
