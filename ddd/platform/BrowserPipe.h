#pragma once

// The operating-system half of the page engine: a browser process that reads commands on its
// descriptor 3 and writes replies and events on its descriptor 4, each message one text ended by
// a NUL byte. A reader thread cuts the reply stream into messages and hands each to a callback;
// the texts themselves are not looked at here.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ddd::platform {

// Cuts a byte stream into NUL-ended messages. Bytes after the last NUL wait for the next chunk.
class NulFramer {
  public:
    // Appends the chunk and calls `onMessage` for every message it completes, in order.
    void feed(std::string_view chunk, const std::function<void(std::string&&)>& onMessage);
    // Bytes of an unfinished message.
    std::size_t pending() const { return partial_.size(); }

  private:
    std::string partial_;
};

class BrowserPipe {
  public:
    using MessageHandler = std::function<void(std::string&& message)>;
    using EndHandler = std::function<void()>;

    BrowserPipe() = default;
    BrowserPipe(const BrowserPipe&) = delete;
    BrowserPipe& operator=(const BrowserPipe&) = delete;
    // Stops the browser (as stop()) and joins the reader.
    ~BrowserPipe();

    // Starts the browser program with argv (argv[0] included) and the reader thread. Messages go
    // to onMessage and the end of the stream to onEnd, both on the reader thread; the stream ends
    // when the browser process ends, also while a helper of it still holds the pipe. The browser's
    // standard error goes to errorLog (created or emptied; a private folder's file), or nowhere
    // when it is empty or cannot be made. environment: "NAME=value" entries the browser gets over
    // this process's environment. Answers errno of the failure, 0 on success.
    int start(const std::string& program, const std::vector<std::string>& argv,
              MessageHandler onMessage, EndHandler onEnd, const std::string& errorLog = {},
              const std::vector<std::string>& environment = {});

    // Writes one message and its NUL; false when the browser is gone. Any thread.
    bool send(std::string_view message);

    // Closes the command pipe (the browser ends on its own), waits up to graceMs for its end,
    // then ends it by force, reaps it and joins the reader. Safe to call more than once.
    void stop(int graceMs);

    int pid() const { return pid_; }

  private:
    void readLoop(MessageHandler onMessage, EndHandler onEnd);

    int pid_ = -1;
    int commandFd_ = -1;
    int replyFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int endFd_ = -1;  // readable once the browser process has ended
    std::mutex writeMutex_;
    std::thread reader_;
};

}  // namespace ddd::platform
