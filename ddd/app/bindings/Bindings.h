#pragma once

// The page functions of the two windows. Each window has one table that fixes the names the page
// sees, their kind (answered at once, or later through the call's id) and their order; a row
// names the function that answers it. A row without a function is not registered, so the page
// does not see the name (pages test `typeof window[name]`) until its handler exists.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "ddd/app/shell/AsyncJobs.h"

namespace ddd::app {

namespace engine {
class Engine;
}
struct ShellState;
class ShellHost;
struct FinderRuntime;

enum class BindingKind { sync, async };

// What the dashboard's handlers work with.
struct DashboardCalls {
    engine::Engine* engine = nullptr;
    ShellState* shell = nullptr;
    ShellHost* host = nullptr;
    ThreadStart start;  // makes the worker threads
};

// What the finder window's handlers work with.
struct FinderCalls {
    engine::Engine* engine = nullptr;
    FinderRuntime* runtime = nullptr;
    ShellHost* host = nullptr;
};

// One row: a synchronous function returns the reply; an asynchronous one answers the id exactly
// once, now or later, from any thread.
template <class Calls>
struct BindingRow {
    using Sync = std::string (*)(const Calls& calls, const std::string& params);
    using Async = void (*)(const Calls& calls, const std::string& id, const std::string& params);

    const char* name;
    BindingKind kind;
    Sync sync = nullptr;
    Async async = nullptr;

    constexpr BindingRow(const char* n, BindingKind k) : name(n), kind(k) {}
    constexpr BindingRow(const char* n, BindingKind k, Sync s) : name(n), kind(k), sync(s) {}
    constexpr BindingRow(const char* n, BindingKind k, Async a) : name(n), kind(k), async(a) {}

    bool filled() const { return kind == BindingKind::sync ? sync != nullptr : async != nullptr; }
};

using DashboardRow = BindingRow<DashboardCalls>;
using FinderRow = BindingRow<FinderCalls>;

// The 92 rows of the dashboard and the 21 of the finder window, in registration order.
std::span<const DashboardRow> dashboardRows();
std::span<const FinderRow> finderRows();

// The dashboard's start: the display clock and the CSV separator from the settings and the
// locale, the clean-up of the saved finder folders on `launcherThread` (when the slot is free),
// the saved theme on the title bar, every filled row, then the page's print hook. `start`
// makes the worker threads (empty: std::thread).
void bindDashboard(engine::Engine& engine, ShellState& shell, ShellHost& host, ThreadStart start = {});

// The finder window's start: the display clock, no reports of unreadable files, the saved theme,
// every filled row, then the page object window.DeruzOvodud.
void bindFinder(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host);

// Registers one finder row when it is filled.
void bindRow(engine::Engine& engine, const FinderCalls& calls, const FinderRow& row);

// Registers only the named rows (tests of one family of calls).
void bindDashboardRows(const DashboardCalls& calls, std::initializer_list<std::string_view> names);

// The dashboard's script run before every page: window.print() becomes tachoPrint.
extern const char* const kPrintHookScript;

}  // namespace ddd::app
