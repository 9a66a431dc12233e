#include "tests/support/PageHarness.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <iostream>
#include <memory>
#include <sstream>

#include "ddd/app/engine/JsonScan.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/common/Json.h"
#include "ddd/common/Text.h"
#include "tests/support/Prerequisites.h"
#include "tests/support/ZenityOptions.h"

namespace ddd::testing {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The engine's answer to one command: the result object, or the engine's error text.
struct Answer {
    bool answered = false;
    bool ok = false;
    std::string text;
};

Answer send(app::engine::Engine& engine, const std::string& method, const std::string& params, bool session,
            Clock::time_point deadline) {
    auto answer = std::make_shared<Answer>();
    // A page or browser that is gone answers nothing: no command is sent, nothing waited for.
    if (!engine.running()) return *answer;
    engine.call(
        method, params,
        [answer](bool ok, const std::string& result, std::int64_t) {
            *answer = {true, ok, result};
        },
        session);
    engine.pumpUntil([&] { return answer->answered; }, msLeft(deadline));
    return *answer;
}

// Waits until the page's document is complete (a reload or a navigation has ended).
bool pageReady(app::engine::Engine& engine, Clock::time_point deadline) {
    while (Clock::now() < deadline && engine.running()) {
        const auto answer = send(engine, "Runtime.evaluate",
                                 "{\"expression\":\"document.readyState\",\"returnByValue\":true}", true, deadline);
        const auto inner = answer.ok ? app::engine::jsonMember(answer.text, "result") : std::nullopt;
        if (inner && app::engine::jsonStringMember(*inner, "value").value_or("") == "complete") return true;
        engine.pumpUntil([] { return false; }, std::min(50, msLeft(deadline)));
    }
    return false;
}

// Why the engine's loop ended, in a few words.
std::string endText(app::engine::EngineEnd end) {
    switch (end) {
        case app::engine::EngineEnd::closed:
            return "the page was closed";
        case app::engine::EngineEnd::browserLost:
            return "the browser ended";
        case app::engine::EngineEnd::terminated:
            return "the engine was told to end";
    }
    return "the engine ended";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The browser kept for the next harness of the test process, and what kind it is. Ended, with
// its profile folder removed, when the process ends; a child process forked from it leaves it be.
struct KeptBrowser {
    std::string kind;
    std::unique_ptr<app::engine::HandedBrowser> browser;
    pid_t owner = ::getpid();

    ~KeptBrowser() {
        if (::getpid() != owner) (void)browser.release();
    }
};

KeptBrowser& keptBrowser() {
    static KeptBrowser kept;
    return kept;
}

std::optional<app::engine::HandedBrowser> takeKeptBrowser(const std::string& kind) {
    KeptBrowser& kept = keptBrowser();
    if (kind.empty() || !kept.browser || kept.kind != kind) return std::nullopt;
    std::unique_ptr<app::engine::HandedBrowser> browser = std::move(kept.browser);
    // One that ended meanwhile (a test killed it) is dropped here.
    if (!browser->alive()) return std::nullopt;
    return std::move(*browser);
}

// Keeps the browser for the next harness; one kept already (two harnesses at once) is ended.
void keepBrowser(const std::string& kind, app::engine::HandedBrowser browser) {
    KeptBrowser& kept = keptBrowser();
    kept.browser.reset();
    kept.kind = kind;
    kept.browser = std::make_unique<app::engine::HandedBrowser>(std::move(browser));
}

}  // namespace

PageHarness::PageHarness(bool headless, Launch launch, Browser browser) {
    app::engine::EngineOptions options;
    options.headless = headless;
    options.title = "QUORVELIN DDD";
    // A test waits for the browser's start as for any other step: the program's own limit is for
    // a desktop, and a loaded test machine has taken longer to start a window's browser.
    options.startTimeoutMs = kPageWaitMs;
    // The browser the tests name, else the one the program would start.
    if (const char* program = ::getenv("DDD_TEST_BROWSER")) options.browser = program;
    else if (const char* program = ::getenv("DDD_BROWSER")) options.browser = program;
    // As the program starts its window: the browser's own texts in the window's language.
    if (launch == Launch::asProgram) options.language = app::windowLanguage();
    if (launch == Launch::light) {
        // The GPU and network services as threads of the browser process instead of processes of
        // their own: two processes fewer to start for each test, the same drawing and requests.
        options.extraArguments = {"--in-process-gpu"};
        options.features = {"NetworkServiceInProcess2"};
    }
    if (browser == Browser::shared && headless && launch == Launch::light) {
        // The browser takes its locale and time zone from the environment at its start: a case
        // that sets them other than the previous one gets a browser of its own settings.
        sharedKind_ = "headless light " + options.browser + "\n" + options.language;
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE", "TZ"}) {
            const char* value = ::getenv(name);
            sharedKind_ += std::string("\n") + name + (value != nullptr ? "=" + std::string(value) : "");
        }
    }
    makeEngine();
    if (auto kept = takeKeptBrowser(sharedKind_)) {
        // A browser that stopped answering is not waited for as long as for a start.
        app::engine::EngineOptions onKept = options;
        onKept.startTimeoutMs = kPageWaitMs / 8;
        const auto result = engine_->start(onKept, std::move(*kept));
        if (result.status == app::engine::StartStatus::started) {
            started_ = true;
            return;
        }
        std::cerr << "page harness: the kept browser took no new page (" << result.detail
                  << "); starting a new one\n";
        makeEngine();
    }
    const auto result = engine_->start(options);
    started_ = result.status == app::engine::StartStatus::started;
    detail_ = result.detail;
    if (started_) return;
    // Not installed: the test skips and says so. Installed but not started: the test fails with
    // the browser's reason, whatever it does next.
    std::cerr << "page harness: " << detail_ << "\n";
    if (result.status != app::engine::StartStatus::noBrowser)
        reportBrokenPrerequisite("the browser is installed but did not start: " + detail_);
}

void PageHarness::makeEngine() {
    loader_.reset();
    engine_ = std::make_unique<app::engine::Engine>();
    loader_ = std::make_unique<app::engine::UiLoader>(*engine_);
    app::servePageFiles(*loader_);
}

PageHarness::~PageHarness() {
    loader_.reset();
    if (started_ && !sharedKind_.empty()) {
        if (auto browser = engine_->handOver()) keepBrowser(sharedKind_, std::move(*browser));
    }
    engine_.reset();
}

std::optional<std::string> PageHarness::evalAwait(const std::string& expression, int timeoutMs) {
    // The wrapper turns a rejection into a value, so the answer always arrives as one.
    const std::string wrapped = "Promise.resolve().then(() => (" + expression +
                                ")).then((v) => JSON.stringify({v: v === undefined ? '\\u0000undefined' : v}),"
                                " (e) => JSON.stringify({r: String(e && e.message !== undefined ? e.message : e)}))";
    const auto result = command(
        "Runtime.evaluate", "{\"expression\":" + app::jsonString(wrapped) + ",\"awaitPromise\":true,\"returnByValue\":true}",
        true, timeoutMs);
    if (!result || app::engine::jsonMember(*result, "exceptionDetails")) return std::nullopt;
    const auto inner = app::engine::jsonMember(*result, "result");
    const auto text = inner ? app::engine::jsonStringMember(*inner, "value") : std::nullopt;
    if (!text) return std::nullopt;
    if (const auto v = app::engine::jsonMember(*text, "v"))
        return *v == "\"\\u0000undefined\"" ? std::string("undefined") : std::string(*v);
    if (const auto r = app::engine::jsonMember(*text, "r")) return "rejected:" + std::string(*r);
    return std::nullopt;
}

std::string PageHarness::goneReason() const {
    if (!started_ || engine_->running()) return {};
    return endText(engine_->endReason());
}

std::optional<std::string> PageHarness::command(const std::string& method, const std::string& params, bool session,
                                                int timeoutMs) {
    if (!started_) return std::nullopt;
    // Once the page is gone no command is sent: a caller that asks again and again (a wait)
    // ends at once instead of writing a line per try.
    if (!engine_->running()) return std::nullopt;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Answer answer = send(*engine_, method, params, session, deadline);
    for (int retries = 1; answer.answered && !answer.ok; --retries) {
        lastError_ = method + " answered with the error \"" + answer.text + "\"";
        // A wait asks again anyway: it says what the page answered once, when it ends without it.
        if (!polling_)
            std::cerr << "page engine: " << lastError_ << (retries > 0 ? "; sent again once the page is ready" : "")
                      << "\n";
        if (retries == 0 || !pageReady(*engine_, deadline)) return std::nullopt;
        answer = send(*engine_, method, params, session, deadline);
    }
    if (!answer.answered) {
        lastError_ = "no answer to " + method;
        if (polling_) return std::nullopt;
        if (const std::string gone = goneReason(); !gone.empty())
            std::cerr << "page engine: no answer to " << method << ": " << gone << "\n";
        else
            std::cerr << "page engine: no answer to " << method << " within " << timeoutMs << " ms\n";
        return std::nullopt;
    }
    return answer.text;
}

std::optional<std::string> PageHarness::evalString(const std::string& expression, int timeoutMs) {
    const auto json = evalAwait(expression, timeoutMs);
    if (!json) return std::nullopt;
    return app::engine::jsonStringValue(*json);
}

bool PageHarness::waitFor(const std::string& condition, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    lastError_.clear();
    while (Clock::now() < deadline) {
        polling_ = true;
        const auto value = evalAwait("!!(" + condition + ")", std::max(1, msLeft(deadline)));
        polling_ = false;
        if (value && *value == "true") return true;
        // A page or browser that is gone never meets the condition: the wait ends now and the
        // test says why, once.
        if (const std::string gone = goneReason(); !gone.empty()) {
            reportTestFailure("page harness: the wait for " + condition + " ended at once: " + gone);
            return false;
        }
        pump(50);
    }
    std::cerr << "page harness: the wait for " << condition << " ran out after " << timeoutMs << " ms"
              << (lastError_.empty() ? std::string() : "; the page's last answer: " + lastError_) << "\n";
    return false;
}

bool PageHarness::loadPage(std::string html) {
    if (!started_ || !loader_->load(html)) return false;
    return waitFor("location.href === '" + std::string(app::engine::kUiRoot) +
                   "' && document.readyState === 'complete'");
}

bool PageHarness::click(const std::string& selector) { return press(selector) && release(); }

bool PageHarness::press(const std::string& selector) {
    // As a user waits for a control to appear: a view may draw it a moment after the last step.
    if (!waitFor("(() => { const e = document.querySelector(" + app::jsonString(selector) +
                 "); return !!e && e.getBoundingClientRect().width > 0; })()"))
        return false;
    const auto where = evalAwait("(() => { const e = document.querySelector(" + app::jsonString(selector) +
                                 "); if (!e) return null; e.scrollIntoView({block: 'center'});"
                                 " const r = e.getBoundingClientRect(); if (!r.width) return null;"
                                 " return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()");
    if (!where || where->front() != '[') return false;
    pressedAt_ = "\"x\":" + where->substr(1, where->find(',') - 1) + ",\"y\":" +
                 where->substr(where->find(',') + 1, where->size() - where->find(',') - 2);
    return mouse("mouseMoved") && mouse("mousePressed");
}

bool PageHarness::release() {
    if (pressedAt_.empty() || !engine_->running()) return false;
    if (mouse("mouseReleased")) return true;
    // A click that closes the window: the page acts on the release and the program ends its
    // engine before the browser's answer to it comes back. The click was made all the same; a
    // browser that was lost is no click.
    return !engine_->running() && engine_->endReason() != app::engine::EngineEnd::browserLost;
}

bool PageHarness::mouse(const char* type) {
    return command("Input.dispatchMouseEvent", std::string("{\"type\":\"") + type + "\"," + pressedAt_ +
                                                   ",\"button\":\"left\",\"clickCount\":1}")
        .has_value();
}

bool PageHarness::screenshot(const std::string& pngPath) {
    // The same pixels, packed with less effort: the pictures are for review, and packing them
    // tightly cost the browser more than drawing them.
    const auto result = command("Page.captureScreenshot", "{\"format\":\"png\",\"optimizeForSpeed\":true}");
    const std::string data = result ? app::engine::jsonStringMember(*result, "data").value_or("") : "";
    if (data.empty()) {
        if (result) std::cerr << "page engine: a screenshot without data\n";
        return false;
    }
    // Base64 decode.
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : data) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    std::ofstream out(pngPath, std::ios::binary);
    out << bytes;
    out.close();
    if (!out) std::cerr << "page harness: the screenshot could not be written to " << pngPath << "\n";
    return static_cast<bool>(out);
}

std::string PageHarness::drawnText(const std::string& selector) {
    const auto document = engine_->callAndWait("DOM.getDocument", "{\"depth\":0}", kPageWaitMs);
    if (!document) return {};
    static const std::regex rootId("\"root\":\\{\"nodeId\":(\\d+)");
    std::smatch root;
    if (!std::regex_search(*document, root, rootId)) return {};
    const auto found = engine_->callAndWait(
        "DOM.querySelector", "{\"nodeId\":" + root[1].str() + ",\"selector\":" + app::jsonString(selector) + "}",
        kPageWaitMs);
    static const std::regex nodeId("\"nodeId\":(\\d+)");
    std::smatch node;
    if (!found || !std::regex_search(*found, node, nodeId) || node[1].str() == "0") return {};
    const auto tree = engine_->callAndWait(
        "DOM.describeNode", "{\"nodeId\":" + node[1].str() + ",\"depth\":-1,\"pierce\":true}", kPageWaitMs);
    if (!tree) return {};
    static const std::regex text("\"nodeType\":3,\"nodeName\":\"#text\",\"localName\":\"\",\"nodeValue\":\"([^\"]*)\"");
    std::string out;
    for (auto it = std::sregex_iterator(tree->begin(), tree->end(), text); it != std::sregex_iterator(); ++it)
        out += app::engine::jsonStringValue("\"" + (*it)[1].str() + "\"").value_or("");
    return out;
}

void PageHarness::pump(int ms) {
    engine_->pumpUntil([] { return false; }, ms);
}

FakeTools::FakeTools() {
    for (const char* tool : {"zenity", "xdg-open", "gdbus"}) {
        const auto script = dir_.path() / tool;
        std::ofstream out(script);
        // One write per call, so calls running side by side never mix their records.
        out << "#!/bin/sh\n"
               "dir='" << dir_.path().string() << "'\n"
               "rec=''\n"
               "for a in \"$@\"; do rec=\"$rec$a$(printf '\\036')\"; done\n"
               "printf '%s\\035' \"$rec\" >> \"$dir/" << tool << ".log\"\n"
               "pwd > \"$dir/" << tool << ".cwd\"\n"
            << (std::string(tool) == "zenity"     ? zenityOptionCheckScript()
                : std::string(tool) == "gdbus"    ? gdbusOptionCheckScript()
                                                  : xdgOpenCheckScript()) <<
               "[ -f \"$dir/" << tool << ".err\" ] && cat \"$dir/" << tool << ".err\" >&2\n"
               "[ -f \"$dir/" << tool << ".out\" ] && cat \"$dir/" << tool << ".out\"\n"
               "[ -f \"$dir/" << tool << ".code\" ] && exit \"$(cat \"$dir/" << tool << ".code\")\"\n"
               "exit 0\n";
        out.close();
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    const char* path = ::getenv("PATH");
    previousPath_ = path != nullptr ? path : "";
    ::setenv("PATH", (dir_.path().string() + ":" + previousPath_).c_str(), 1);
}

FakeTools::~FakeTools() { ::setenv("PATH", previousPath_.c_str(), 1); }

void FakeTools::answer(const std::string& tool, const std::string& output, int exitCode, const std::string& errors) {
    dir_.write(tool + ".out", output);
    dir_.write(tool + ".code", std::to_string(exitCode));
    dir_.write(tool + ".err", errors);
}

std::string FakeTools::lastFolder(const std::string& tool) const {
    std::string text = readFile(dir_.path() / (tool + ".cwd"));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

std::vector<std::vector<std::string>> FakeTools::calls(const std::string& tool) const {
    std::vector<std::vector<std::string>> out;
    const std::string log = readFile(dir_.path() / (tool + ".log"));
    std::vector<std::string> current;
    std::string arg;
    for (const char c : log) {
        if (c == '\036') {
            current.push_back(arg);
            arg.clear();
        } else if (c == '\035') {
            out.push_back(current);
            current.clear();
        } else {
            arg += c;
        }
    }
    return out;
}

std::vector<int> processesMentioning(const std::string& text) {
    std::vector<int> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string cmdline = readFile(entry.path() / "cmdline");
        // Pushed as an lvalue: an int rvalue push would share its instantiation with the test
        // framework's own (built without the sanitizer's vector annotations).
        const int pid = std::stoi(name);
        if (cmdline.find(text) != std::string::npos) pids.push_back(pid);
    }
    return pids;
}

}  // namespace ddd::testing
