#include "ddd/app/engine/PrintBrowser.h"
#include "ddd/app/engine/BrowserProfiles.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ddd/app/engine/BrowserLog.h"
#include "ddd/app/engine/Protocol.h"
#include "ddd/common/Diag.h"
#include "ddd/platform/PrivateFolder.h"
#include "ddd/platform/Process.h"

namespace ddd::app::engine {

namespace {

constexpr int kStopGraceMs = 3000;
// A browser that is stopped because a page hangs: it ends on its own when its pipe closes.
constexpr int kHungGraceMs = 500;

std::vector<std::string> printArguments(const std::string& program, const std::string& profile) {
    // The GPU and network services run inside the browser process (it draws nothing on a GPU
    // and every request is answered or refused by the job), so the first print waits for fewer
    // processes.
    std::vector<std::string> args = pipeBrowserArguments(program, profile, {"NetworkServiceInProcess2"});
    args.push_back("--headless");
    args.push_back("--disable-gpu");
    // Every print target shares the renderer process of the start page: a fresh target would
    // otherwise wait for a renderer of its own to start, most of a warm print's time.
    args.push_back("--renderer-process-limit=1");
    args.push_back("--in-process-gpu");
    // Chromium refuses to run as root with its sandbox on.
    if (platform::runningAsRoot()) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    return args;
}

}  // namespace

PrintBrowser::PrintBrowser(std::function<void()> notify) : notify_(std::move(notify)) {}

PrintBrowser::~PrintBrowser() {
    pipe_.stop(kStopGraceMs);
    platform::removeFolderTree(profile_);
}

std::string PrintBrowser::program() {
    const char* named = std::getenv("DDD_BROWSER");
    return platform::findProgram(named != nullptr && *named != '\0' ? named : "chromium-headless-shell");
}

int PrintBrowser::start() {
    const std::string binary = program();
    if (binary.empty()) return ENOENT;
    profile_ = makeProfileFolder(kPrintProfile);
    if (profile_.empty()) return EACCES;
    const int error = pipe_.start(
        binary, printArguments(binary, profile_),
        [this](std::string&& text) {
            auto message = readDevToolsMessage(text);
            if (!message) {
                logDiag("print browser: a malformed message was dropped");
                return;
            }
            post([this, m = std::move(*message)]() mutable { handle(std::move(m)); });
        },
        [this] { post([this] { endAll(); }); }, browserErrorLog(profile_));
    if (error != 0) return error;
    started_ = true;
    return 0;
}

void PrintBrowser::stop() { pipe_.stop(kHungGraceMs); }

void PrintBrowser::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(std::move(task));
    }
    waker_.wake();
    if (notify_) notify_();
}

void PrintBrowser::call(const std::string& method, const std::string& params, const std::string& sessionId,
                        Reply onReply) {
    const std::int64_t id = nextId_++;
    if (onReply) pending_.emplace(id, std::move(onReply));
    if (ended_ || !pipe_.send(commandText(id, method, params, sessionId))) {
        auto it = pending_.find(id);
        if (it == pending_.end()) return;
        auto reply = std::move(it->second);
        pending_.erase(it);
        post([reply = std::move(reply)] { reply(false, "{}", DevToolsMessage{}); });
    }
}

void PrintBrowser::onSession(const std::string& sessionId, SessionEvent handler) {
    sessions_[sessionId] = std::move(handler);
}

void PrintBrowser::forgetSession(const std::string& sessionId) { sessions_.erase(sessionId); }

void PrintBrowser::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void PrintBrowser::handle(DevToolsMessage&& message) {
    if (message.id) {
        auto it = pending_.find(*message.id);
        if (it == pending_.end()) return;
        auto reply = std::move(it->second);
        pending_.erase(it);
        reply(!message.failed, message.result, message);
        return;
    }
    if (message.sessionId.empty()) return;
    auto it = sessions_.find(message.sessionId);
    if (it == sessions_.end()) return;
    // A copy: the handler may forget its session while it runs.
    SessionEvent handler = it->second;
    handler(message.method, message.params);
}

std::string PrintBrowser::errorWords() const { return lastWords(browserErrorLog(profile_)); }

void PrintBrowser::endAll() {
    if (ended_) return;
    ended_ = true;
    if (const std::string words = errorWords(); !words.empty())
        logDiag(("print browser ended; its last words: " + words).c_str());
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [id, reply] : pending) reply(false, "{}", DevToolsMessage{});
    auto sessions = std::move(sessions_);
    sessions_.clear();
    for (auto& [id, handler] : sessions) handler("", "{}");
}

}  // namespace ddd::app::engine
