#include "ddd/app/engine/Engine.h"
#include "ddd/app/engine/UiLoader.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ddd/platform/Process.h"
#include "tests/support/Desktop.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Prerequisites.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace ddd::app::engine {
namespace {

using testing::PageHarness;

#define START_OR_SKIP(h)                                                       \
    if (!(h).started()) GTEST_SKIP() << "no headless browser: " << (h).startDetail()

TEST(Engine, AnErrorAnswerIsLoggedWithTheEnginesTextAndSentOnceMore) {
    PageHarness h;
    START_OR_SKIP(h);
    ASSERT_TRUE(h.loadPage("<!doctype html><p>x</p>"));
    ::testing::internal::CaptureStderr();
    const auto reply = h.command("Page.noSuchCommand", "{}");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(reply);
    const std::string first = "page engine: Page.noSuchCommand answered with the error \"";
    const auto at = log.find(first);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string text = log.substr(at + first.size(), log.find('"', at + first.size()) - at - first.size());
    EXPECT_NE(text.find("noSuchCommand"), std::string::npos) << "the engine's own text: " << log;
    EXPECT_NE(log.find("; sent again once the page is ready\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(first, at + 1), log.rfind(first)) << "sent twice, no more: " << log;
    EXPECT_NE(log.rfind(first), at) << log;
    // A command through the same path that the engine answers: the screenshot's PNG.
    testing::TempDir dir;
    ASSERT_TRUE(h.screenshot((dir.path() / "shot.png").string()));
    std::ifstream png(dir.path() / "shot.png", std::ios::binary);
    std::string signature(8, '\0');
    png.read(signature.data(), 8);
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
}

TEST(Engine, ServesRootFromMemoryAnswers404AndFailsOtherAddresses) {
    std::string profile;
    int pid = -1;
    {
        // Its own browser: the profile folder and processes are looked at once the harness ends.
        PageHarness h(true, PageHarness::Launch::light, PageHarness::Browser::own);
        START_OR_SKIP(h);
        profile = h.engine().profileFolder();
        pid = h.engine().browserPid();
        h.loader().setPage("<!doctype html><title>start</title><p id=s>start page</p>");
        ASSERT_TRUE(h.loadPage("<!doctype html><title>x</title><p id=p>first page</p>"));
        EXPECT_EQ(h.evalString("document.getElementById('p').textContent"), "first page");
        EXPECT_EQ(h.evalString("fetch('/favicon.ico').then(async r => r.status + ':' + (await r.text()).length)"),
                  "404:0");
        EXPECT_EQ(h.evalString("fetch('/').then(r => r.status + '|' + r.headers.get('content-type') + '|' + "
                               "r.headers.get('cache-control'))"),
                  "200|text/html; charset=utf-8|no-store");
        EXPECT_EQ(h.evalString("fetch('https://example.com/').then(() => 'loaded', () => 'failed')"), "failed");
        // A file added for the page to ask for later: its own type, never cached; its neighbours
        // stay unknown.
        h.loader().addFile("/later/a.js", "text/javascript; charset=utf-8", "window.a = '\xC3\xBC';");
        EXPECT_EQ(h.evalString("fetch('/later/a.js').then(async r => r.status + '|' + r.headers.get('content-type') + "
                               "'|' + r.headers.get('cache-control') + '|' + (await r.text()))"),
                  "200|text/javascript; charset=utf-8|no-store|window.a = '\xC3\xBC';");
        EXPECT_EQ(h.evalString("fetch('/later/b.js').then(r => String(r.status))"), "404");
        ASSERT_TRUE(h.evalAwait("location.reload()"));
        ASSERT_TRUE(h.waitFor("document.getElementById('s') !== null"));
        EXPECT_EQ(h.evalString("document.getElementById('s').textContent"), "start page");
    }
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_TRUE(testing::processesMentioning(profile).empty());
    (void)pid;
}

TEST(Engine, BindingsAnswerThroughTheReplyHook) {
    PageHarness h;
    START_OR_SKIP(h);
    std::string seen;
    h.engine().bind("echo", [&](const std::string& params) {
        seen = params;
        return std::string("{\"ok\":true}");
    });
    std::string pendingId;
    h.engine().bindAsync("later", [&](const std::string& id, const std::string&) { pendingId = id; });
    h.engine().bind("broken", [](const std::string&) { return std::string("{not json"); });
    ASSERT_TRUE(h.loadPage("<!doctype html><p>calls</p>"));
    EXPECT_EQ(h.evalAwait("echo('a\"b', 5, {k: 'v'})"), "{\"ok\":true}");
    EXPECT_EQ(seen, "[\"a\\\"b\",5,{\"k\":\"v\"}]");
    EXPECT_EQ(h.evalAwait("broken()"), "rejected:\"Failed to parse binding result as JSON\"");
    EXPECT_EQ(h.evalAwait("window.notBound === undefined"), "true");

    // An asynchronous call stays pending until resolved from another thread; a second answer
    // for the same id is ignored; status 1 rejects.
    ASSERT_TRUE(h.evalAwait("(window.r = later(), 0)"));
    ASSERT_TRUE(h.engine().pumpUntil([&] { return !pendingId.empty(); }, testing::kPageWaitMs));
    std::thread([&] { h.engine().resolve(pendingId, 0, "\"done\""); }).join();
    h.engine().resolve(pendingId, 0, "\"twice\"");
    EXPECT_EQ(h.evalAwait("window.r"), "\"done\"");
    pendingId.clear();
    ASSERT_TRUE(h.evalAwait("(window.f = later(), 0)"));
    ASSERT_TRUE(h.engine().pumpUntil([&] { return !pendingId.empty(); }, testing::kPageWaitMs));
    h.engine().resolve(pendingId, 1, "false");
    EXPECT_EQ(h.evalAwait("window.f"), "rejected:\"false\"");

    // A large reply arrives whole, its two-, three- and four-byte characters across the pieces it
    // travels in.
    std::string big = "\"";
    while (big.size() < 700 * 1024) big += "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9A\x9A ";
    big += "\"";
    pendingId.clear();
    ASSERT_TRUE(h.evalAwait("(window.g = later(), 0)"));
    ASSERT_TRUE(h.engine().pumpUntil([&] { return !pendingId.empty(); }, testing::kPageWaitMs));
    h.engine().resolve(pendingId, 0, big);
    EXPECT_EQ(h.evalAwait("window.g.then((v) => [v.length, v.slice(0, 11), v.endsWith('\\u{1F69A} ')].join())"),
              "\"" + std::to_string(std::count(big.begin(), big.end(), 'M') * 12) + ",M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x9A\x9A,true\"");
}

TEST(Engine, WindowsAPageOpensAreClosed) {
    // Its own browser: every page of the browser is counted.
    PageHarness h(true, PageHarness::Launch::light, PageHarness::Browser::own);
    START_OR_SKIP(h);
    ASSERT_TRUE(h.loadPage("<p>one window</p>"));
    ASSERT_TRUE(h.evalAwait("(window.open('about:blank'), 0)"));
    auto pages = [&] {
        const auto targets = h.command("Target.getTargets", "{}", false);
        std::size_t count = 0, at = 0;
        while (targets && (at = targets->find("\"type\":\"page\"", at)) != std::string::npos) {
            ++count;
            ++at;
        }
        return count;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing::kPageWaitMs);
    while (pages() != 1 && h.engine().running() && std::chrono::steady_clock::now() < until) h.pump(100);
    EXPECT_EQ(pages(), 1u);
    EXPECT_TRUE(h.engine().running());
}

TEST(Engine, ErrorPageShowsTheFailureCode) {
    const std::string page = builtinErrorPage(static_cast<std::uint32_t>(-32000));
    EXPECT_NE(page.find("<code>UI-LOAD 0xFFFF8300</code>"), std::string::npos);
    EXPECT_NE(page.find("Die Oberfläche konnte nicht geladen werden."), std::string::npos);
    EXPECT_LT(page.size(), 1600u);
}

// A browser that ends while it starts is started again, up to twice; one that keeps ending fails
// with the last lines it wrote, so a failed start on a test machine says why.
TEST(Engine, ABrowserThatEndsWhileStartingIsStartedAgainAndSaysWhy) {
    const char* chosen = ::getenv("DDD_TEST_BROWSER");
    const std::string real = platform::findProgram(chosen ? chosen : "chromium-headless-shell");
    if (real.empty()) GTEST_SKIP() << "no headless browser";
    testing::TempDir dir;
    // Ends with a word on standard error for its first `failures` starts, then is the browser.
    const auto wrapper = [&](int failures) {
        const std::string name = "browser-" + std::to_string(failures);
        const auto script = dir.write(name, "#!/bin/sh\n"
                                            "n=$(cat \"$0.count\" 2>/dev/null || echo 0)\n"
                                            "echo $((n + 1)) > \"$0.count\"\n"
                                            "if [ \"$n\" -lt " + std::to_string(failures) + " ]; then\n"
                                            "  echo \"start $((n + 1)): no luck\" >&2; exit 1\n"
                                            "fi\n"
                                            "exec '" + real + "' \"$@\"\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        return script.string();
    };
    const auto startsOf = [&](int failures) {
        return testing::fileText((dir.path() / ("browser-" + std::to_string(failures) + ".count")).string());
    };
    for (const int failures : {1, 2}) {
        testing::ScopedEnv browser("DDD_TEST_BROWSER", wrapper(failures));
        PageHarness h;
        ASSERT_TRUE(h.started()) << h.startDetail();
        EXPECT_EQ(startsOf(failures), std::to_string(failures + 1) + "\n");
        ASSERT_TRUE(h.loadPage("<!doctype html><p id=p>a later start</p>"));
        EXPECT_EQ(h.evalString("document.getElementById('p').textContent"), "a later start");
    }
    testing::ScopedEnv browser("DDD_TEST_BROWSER", wrapper(3));
    testing::ExpectedBreakage expected;
    PageHarness h;
    EXPECT_FALSE(h.started());
    EXPECT_EQ(startsOf(3), "3\n");
    EXPECT_EQ(h.startDetail(), "the browser ended while starting (target discovery); its last words: start 3: no luck");
}

TEST(Engine, DispatchRunsTasksOnTheLoopThread) {
    PageHarness h;
    START_OR_SKIP(h);
    const auto loopThread = std::this_thread::get_id();
    int ran = 0;
    bool sameThread = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i)
                h.engine().dispatch([&] {
                    ++ran;
                    sameThread = sameThread && std::this_thread::get_id() == loopThread;
                });
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(h.engine().pumpUntil([&] { return ran == 400; }, testing::kPageWaitMs));
    EXPECT_TRUE(sameThread);
}

// A quit's own reply can be answered within the same round of tasks as the quit: whoever waits for
// that answer finds the engine ended, not still running.
TEST(Engine, ATaskThatAsksToEndEndsTheEngineBeforeTheTasksAfterIt) {
    Engine engine;
    bool answered = false;
    engine.dispatch([&] { engine.terminate(); });
    engine.dispatch([&] { answered = true; });
    engine.pumpUntil([&] { return answered; }, testing::kPageWaitMs);
    EXPECT_FALSE(engine.running());
}

// A wait for a page that is gone (closed, or its browser ended) ends at once and says why in one
// line, however long its limit: it never polls a page that cannot answer.
TEST(Engine, AWaitForAPageThatIsGoneEndsAtOnceAndSaysWhy) {
    const struct {
        const char* how;
        const char* why;
    } cases[] = {{"closed", "the page was closed"}, {"browser killed", "the browser ended"}};
    for (const auto& c : cases) {
        PageHarness h;
        START_OR_SKIP(h);
        ASSERT_TRUE(h.loadPage("<!doctype html><p>going</p>"));
        if (std::string(c.how) == "closed") {
            h.engine().call("Page.close", "{}");
        } else {
            ASSERT_EQ(::kill(h.engine().browserPid(), SIGKILL), 0);
        }
        ASSERT_TRUE(h.engine().pumpUntil([&] { return !h.engine().running(); }, testing::kPageWaitMs)) << c.how;
        EXPECT_EQ(h.goneReason(), c.why);
        testing::ExpectedBreakage reported;  // the wait's report is printed, not failed
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(h.waitFor("document.title === 'never'"));
        EXPECT_FALSE(h.evalAwait("1"));
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, std::string("test failure: page harness: the wait for document.title === 'never' ended at once: ") +
                           c.why + "\n")
            << c.how;
    }
}

// In the real window, a close that the page holds (beforeunload) shows no question of the
// browser's: the engine dismisses it at once, the window stays and the page is told to ask. Closed
// twice, it is held and told twice.
TEST(EngineWindow, AHeldCloseIsLeftToThePageToAsk) {
    testing::XvfbDisplay display;
    if (!display.started()) GTEST_SKIP() << "no Xvfb";
    testing::PageHarness page(false);
    ASSERT_TRUE(page.started()) << page.startDetail();
    ASSERT_TRUE(page.loadPage(
        "<!doctype html><button id=b>x</button><script>window.__held = 0;"
        "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; });"
        "window.__onCloseHeld = () => { window.__held += 1; };</script>"));
    // The browser asks only for a page the user has used.
    ASSERT_TRUE(page.click("#b"));
    for (int round = 1; round <= 2; ++round) {
        page.engine().call("Page.close", "{}");
        ASSERT_TRUE(page.waitFor("window.__held === " + std::to_string(round))) << round;
    }
    // The page still answers (no dialog of the browser blocks it) and the window is there.
    EXPECT_EQ(page.evalAwait("document.getElementById('b').textContent"), "\"x\"");
    EXPECT_TRUE(page.engine().running());
}

// The light headless harnesses of one test process share a browser: each next one gets a page of
// its own, in a browser context of its own, with nothing of the previous page's (bindings, event
// handlers, scripts, storage), and the previous page is closed. The previous page's calls (a timer
// that goes on calling) never reach the next engine's handlers of the same name.
TEST(EngineHandOver, EachHarnessGetsAFreshPageOnTheSharedBrowser) {
    int pid = -1;
    std::vector<std::string> targets;
    for (int round = 0; round < 3; ++round) {
        PageHarness h;
        START_OR_SKIP(h);
        if (round == 0) pid = h.engine().browserPid();
        EXPECT_EQ(h.engine().browserPid(), pid) << "round " << round;
        targets.push_back(h.engine().targetId());
        int calls = 0, loads = 0;
        h.engine().onEvent("Page.loadEventFired", [&](const std::string&) { ++loads; });
        ASSERT_TRUE(h.loadPage("<!doctype html><title>t</title><p id=p>round</p>")) << round;
        EXPECT_EQ(h.evalString("typeof window.echo + ' ' + typeof window.fromBefore + ' ' + "
                               "String(localStorage.getItem('left')) + ' ' + document.title"),
                  "undefined undefined null QUORVELIN DDD")
            << "round " << round;
        // The previous page (and its context) is gone.
        if (round > 0) {
            EXPECT_TRUE(testing::waitUntil([&] {
                const auto list = h.command("Target.getTargets", "{}", false);
                return list && list->find(targets[round - 1]) == std::string::npos;
            })) << "round " << round;
        }
        h.engine().bind("echo", [&](const std::string&) {
            ++calls;
            return std::string("1");
        });
        h.engine().addInitScript("window.fromBefore = 1;");
        ASSERT_TRUE(h.evalAwait("(localStorage.setItem('left', 'x'), 0)"));
        EXPECT_EQ(h.evalString("echo().then(() => 'answered')"), "answered");
        EXPECT_EQ(calls, 1);
        // Still calling when the harness ends, until its page is closed.
        ASSERT_TRUE(h.evalAwait("(setInterval(() => echo(), 5), 0)"));
        const int loadsSoFar = loads;
        ASSERT_TRUE(h.engine().pumpUntil([&] { return calls > 3; }, testing::kPageWaitMs));
        EXPECT_EQ(loads, loadsSoFar);
        EXPECT_EQ(loads, 1) << "round " << round;
    }
}

// A shared browser that ended (killed by a test) or stopped answering is dropped, and the next
// harness starts a browser of its own kind; a harness that asks for its own browser gets one,
// which ends with it, profile folder and all, and leaves the shared one running.
TEST(EngineHandOver, ABrokenSharedBrowserIsReplacedAndAnOwnOneEndsWithItsHarness) {
    int shared = -1;
    {
        PageHarness h;
        START_OR_SKIP(h);
        shared = h.engine().browserPid();
    }
    std::string profile;
    {
        PageHarness own(true, PageHarness::Launch::light, PageHarness::Browser::own);
        ASSERT_TRUE(own.started()) << own.startDetail();
        EXPECT_NE(own.engine().browserPid(), shared);
        ASSERT_TRUE(own.loadPage("<!doctype html><p>own</p>"));
        profile = own.engine().profileFolder();
    }
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_TRUE(testing::processesMentioning(profile).empty());
    const struct {
        const char* how;
        int signal;
    } cases[] = {{"ended", SIGKILL}, {"stopped answering", SIGSTOP}};
    for (const auto& c : cases) {
        {
            PageHarness h;
            ASSERT_TRUE(h.started()) << h.startDetail();
            EXPECT_EQ(h.engine().browserPid(), shared) << c.how;
        }
        // The browser's whole process group, as a crash or a hang takes the browser.
        ASSERT_EQ(::kill(-shared, c.signal), 0) << c.how;
        PageHarness h;
        ASSERT_TRUE(h.started()) << c.how << ": " << h.startDetail();
        EXPECT_NE(h.engine().browserPid(), shared) << c.how;
        // The dropped browser is gone, the new one works.
        EXPECT_TRUE(testing::waitUntil([&] { return ::kill(shared, 0) != 0; })) << c.how;
        ASSERT_TRUE(h.loadPage("<!doctype html><p id=p>after</p>")) << c.how;
        EXPECT_EQ(h.evalString("document.getElementById('p').textContent"), "after") << c.how;
        shared = h.engine().browserPid();
    }
}

}  // namespace
}  // namespace ddd::app::engine
