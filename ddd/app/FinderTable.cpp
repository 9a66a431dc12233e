// The finder window's table of page functions, in the order the page sees them; a row whose
// handler is missing stays unregistered. The page reaches them through window.DeruzOvodud. The
// finder's own calls are still registered together by registerFinderBindings.
#include "ddd/app/Bindings.h"
#include "ddd/app/FinderBindings.h"
#include "ddd/app/ClockSettings.h"
#include "ddd/app/QuickCalls.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/finder/DriverIndex.h"

namespace ddd::app {

namespace {

using F = FinderCalls;
using P = const std::string&;
constexpr BindingKind sync = BindingKind::sync;
constexpr BindingKind async = BindingKind::async;

std::string copyTextCall(const F& f, P params) { return copyTextReply(*f.host, params); }
std::string setThemeCall(const F& f, P params) { return setThemeReply(*f.engine, *f.host, params); }
std::string getThemeCall(const F& f, P) { return getThemeReply(*f.engine, *f.host); }

constexpr FinderRow kRows[] = {
    {"tf_clock", sync},
    {"tachoCopyText", sync, copyTextCall},
    {"tachoSetTheme", sync, setThemeCall},
    {"tachoGetTheme", sync, getThemeCall},
    {"deruzOvodudLang", sync},
    {"tf_title", sync},
    {"tf_stats", sync},
    {"tf_start_scanning", sync},
    {"tf_options", sync},
    {"tf_query", sync},
    {"tf_speed", sync},
    {"tf_scan", async},
    {"tf_rescan", async},
    {"tf_progress", sync},
    {"tf_report", async},
    {"tf_reveal", sync},
    {"tf_verify", async},
    {"tf_verify_reset", sync},
    {"tf_preset", sync},
    {"tf_scanned", async},
    {"tf_preset_done", sync},
};

}  // namespace

std::span<const FinderRow> finderRows() { return kRows; }

void bindFinder(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host) {
    applyClockSettings();
    finder::setReportUnreadable(false);
    applySavedTheme(engine, host);
    const FinderCalls calls{&engine, &runtime, &host};
    for (const FinderRow& row : kRows) {
        if (!row.filled()) continue;
        if (row.kind == BindingKind::sync) {
            engine.bind(row.name, [calls, handler = row.sync](const std::string& params) {
                try {
                    return handler(calls, params);
                } catch (...) {
                    return std::string("null");
                }
            });
        } else {
            engine.bindAsync(row.name, [calls, handler = row.async](const std::string& id, const std::string& params) {
                try {
                    handler(calls, id, params);
                } catch (...) {
                    calls.engine->resolve(id, 0, "null");
                }
            });
        }
    }
    // The finder's own calls and the page object.
    registerFinderBindings(engine, runtime, host);
}

}  // namespace ddd::app
