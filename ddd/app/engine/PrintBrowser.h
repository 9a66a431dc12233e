#pragma once

// The headless browser that prints PDFs: a chromium-headless-shell process of its own (never the
// window's), with a private 0700 profile, driven over the same DevTools pipe and protocol texts
// as the window's engine. It holds no page of its own: each print job opens a target, attaches a
// flattened session and sends its commands on that session.
//
// Messages are parsed on the pipe's reader thread and queued; drain() runs them on the thread
// that owns the browser. The owner is told that work is queued through `notify` (from the reader
// thread): the window's printer passes a dispatch onto the UI loop, the synchronous print job
// waits on its own loop instead (wait()).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "ddd/app/engine/Protocol.h"
#include "ddd/platform/BrowserPipe.h"
#include "ddd/platform/LoopWaker.h"

namespace ddd::app::engine {

class PrintBrowser {
  public:
    // A protocol reply: ok with the raw result object, or not ok with the error's code and message.
    using Reply = std::function<void(bool ok, const std::string& result, const DevToolsMessage& message)>;
    // Events of one session; method "" means the browser is gone.
    using SessionEvent = std::function<void(const std::string& method, const std::string& params)>;

    explicit PrintBrowser(std::function<void()> notify = {});
    PrintBrowser(const PrintBrowser&) = delete;
    PrintBrowser& operator=(const PrintBrowser&) = delete;
    // Ends the browser and removes its profile.
    ~PrintBrowser();

    // The program to run: DDD_BROWSER when set, else chromium-headless-shell on PATH; empty
    // when there is none.
    static std::string program();
    // Starts the browser; 0, or the errno of the failure (ENOENT: no program).
    int start();
    // Started and its pipe not ended.
    bool running() const { return started_ && !ended_; }
    // Ends the browser now (a hung page blocks the renderer that every target shares); its end
    // is queued like any other, so the next drain() fails what still waits on it.
    void stop();
    int pid() const { return pipe_.pid(); }
    // The last lines the browser wrote to its error output (empty when none).
    std::string errorWords() const;

    // Sends a command (on the session, or to the browser when empty). The reply runs once, in
    // drain(); a browser that is gone answers not ok.
    void call(const std::string& method, const std::string& params, const std::string& sessionId, Reply onReply);
    void onSession(const std::string& sessionId, SessionEvent handler);
    void forgetSession(const std::string& sessionId);

    // Runs the queued messages on the calling thread.
    void drain();
    // Waits until something is queued or timeoutMs passed.
    void wait(int timeoutMs) { waker_.wait(timeoutMs); }

  private:
    void post(std::function<void()> task);
    void handle(DevToolsMessage&& message);
    void endAll();

    std::function<void()> notify_;
    platform::LoopWaker waker_;
    platform::BrowserPipe pipe_;
    std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
    std::int64_t nextId_ = 1;
    std::map<std::int64_t, Reply> pending_;
    std::map<std::string, SessionEvent> sessions_;
    std::string profile_;
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace ddd::app::engine
