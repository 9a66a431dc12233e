#pragma once

// A real page engine for tests: a headless browser (or a window under Xvfb) with the program's
// loader, driven the way a user would through script evaluation in the page. Later tests of
// pages and bindings build on it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddd/app/engine/Engine.h"
#include "ddd/app/engine/UiLoader.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"

namespace ddd::testing {

class PageHarness {
  public:
    // How the browser is started: lighter for the tests (fewer processes, the same pages), or
    // with exactly the program's command line.
    enum class Launch { light, asProgram };
    // Whose browser the page is in. A light headless harness shares one browser with the other
    // harnesses of the test process: when it ends with its browser running, the browser is kept,
    // and the next one gets a fresh page in a browser context of its own there (starting a browser
    // costs more than most page tests). A test that looks at the browser's processes or profile
    // folder, or at every page the browser has, wants its own, which ends with the harness; a
    // window and the program's exact command line always get their own. A kept browser serves only
    // a harness of its kind: the same browser program, language, locale and time zone.
    enum class Browser { shared, own };
    // Starts the engine (the browser DDD_TEST_BROWSER or DDD_BROWSER names, else the one the
    // program starts); check started(). A browser that is not installed is a reason to skip;
    // one that is installed but does not start fails the running test (Prerequisites.h). A kept
    // browser that has ended or does not take a new page is dropped and a new one started.
    explicit PageHarness(bool headless = true, Launch launch = Launch::light, Browser browser = Browser::shared);
    ~PageHarness();

    bool started() const { return started_; }
    const std::string& startDetail() const { return detail_; }
    app::engine::Engine& engine() { return *engine_; }
    app::engine::UiLoader& loader() { return *loader_; }

    // Evaluates the expression in the page and awaits it when it is a promise. The value as
    // JSON text (undefined as "undefined"); none when it threw, the page went away or the wait
    // ran out. A rejected promise gives "rejected:" and the reason's JSON.
    std::optional<std::string> evalAwait(const std::string& expression, int timeoutMs = kPageWaitMs);
    // The same for an expression that gives a string: the string itself.
    std::optional<std::string> evalString(const std::string& expression, int timeoutMs = kPageWaitMs);
    // Waits until the expression is truthy in the page. A page or browser that is gone ends the
    // wait at once, false, and fails the running test with the reason, once.
    bool waitFor(const std::string& condition, int timeoutMs = kPageWaitMs);
    // Why the page can answer no more ("the page was closed", "the browser ended", ...); empty
    // while it can.
    std::string goneReason() const;
    // Loads the page through the loader and waits until its document is complete.
    bool loadPage(std::string html);
    // Clicks the middle of the first element the selector finds, with the mouse as a user
    // would, once it is there and visible; false when none appears within the wait.
    bool click(const std::string& selector);
    // The two halves of a click, for a test of what happens between them: press waits for the
    // element as click does and presses the mouse on its middle; release lets go there (true too
    // when the page closes its window on it before the browser answers).
    bool press(const std::string& selector);
    bool release();
    // Writes a PNG of the page.
    bool screenshot(const std::string& pngPath);
    // Sends a protocol command (to the page's session, or to the browser with session=false) and
    // gives its result object; none when it failed, no answer came within the wait or the page
    // is gone (then nothing is sent). An error
    // answer (a page between two documents refuses some commands) is logged with the engine's
    // text and the command sent once more when the page reports ready, within the same wait.
    std::optional<std::string> command(const std::string& method, const std::string& params, bool session = true,
                                       int timeoutMs = kPageWaitMs);
    // The text the engine draws inside the first element the selector finds, its user-agent
    // shadow tree included (what a date or time field shows); empty when there is none.
    std::string drawnText(const std::string& selector);
    // Pumps the engine's loop for a while (lets replies and events arrive).
    void pump(int ms);

  private:
    bool mouse(const char* type);
    void makeEngine();

    std::string sharedKind_;  // what a kept browser must match; empty: the browser is the harness's own

    std::unique_ptr<app::engine::Engine> engine_;
    std::unique_ptr<app::engine::UiLoader> loader_;
    bool started_ = false;
    std::string detail_;
    std::string pressedAt_;  // "x":…,"y":… of the last press
    bool polling_ = false;   // a wait's evaluation: a refused or lost answer is not logged per try
    std::string lastError_;  // what the page last answered instead of a result
};

// Stand-ins for zenity, xdg-open and gdbus, put first on PATH for the object's life. Each
// records its arguments (one call per record) and its working folder, and prints the answer set
// for it. The zenity stand-in refuses options its dialog kind does not accept, as the real one
// does (tests/support/ZenityOptions.h).
class FakeTools {
  public:
    FakeTools();
    ~FakeTools();
    // What the tool prints to standard output and standard error, and its exit code.
    void answer(const std::string& tool, const std::string& output, int exitCode = 0,
                const std::string& errors = {});
    // The working folder of the tool's last call.
    std::string lastFolder(const std::string& tool) const;
    // The argument lists of every call of the tool so far.
    std::vector<std::vector<std::string>> calls(const std::string& tool) const;
    const std::filesystem::path& folder() const { return dir_.path(); }

  private:
    TempDir dir_;
    std::string previousPath_;
};

// Processes whose command line mentions the text (browser leftovers of a test).
std::vector<int> processesMentioning(const std::string& text);

}  // namespace ddd::testing
