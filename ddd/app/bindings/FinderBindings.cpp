/*
 * Connects the finder page's calls to the window's FinderRuntime. Each row of the table pairs a
 * page name with either a sync function, whose return value is the reply, or an async one, which
 * is given the call id to resolve now or later; bindFinder registers them all. Scans the page asks
 * for go to finderScanAsync, or, while runtime.scanning is set, are noted in the runtime as a
 * queued folder or a pending refresh. A page can load before, during or after a scan, so progress,
 * statistics and preset are fetched from what the runtime holds.
 */
#include "ddd/app/bindings/FinderBindings.h"

#include <algorithm>
#include <cstdint>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/shell/Dialogs.h"
#include "ddd/app/shell/NativeTexts.h"
#include "ddd/app/settings/ClockSettings.h"
#include "ddd/app/finder/FinderQueries.h"
#include "ddd/app/finder/FinderRoots.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/finder/FinderVerify.h"
#include "ddd/app/settings/FolderOnce.h"
#include "ddd/app/bindings/QuickCalls.h"
#include "ddd/app/settings/ScanRoots.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Clock.h"
#include "ddd/walk/Policy.h"

namespace ddd::app {
namespace {

std::string scanFailedReply() { return jsonString(sentence::kFinderScanFailed); }
constexpr std::size_t kTitleMax = 120;

void diag(const std::string& text) { logDiag(text.c_str()); }

// The end of a scan the page asked for: the statistics when it finished, else a rejection.
ScanEnd answerScanCall(engine::Engine& engine, FinderRuntime& runtime, const std::string& id) {
    // The callback is called after this function has returned, so it holds pointers and its own
    // copy of the id. Engine and runtime must therefore outlive the scan.
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    return [e, r, id](bool finished) {
        if (finished) {
            // The statistics are read when the scan ends, so they include what it found. Status 0
            // fulfils the page's call, status 1 rejects it.
            e->resolve(id, 0, r->index->statsJson());
        } else {
            e->resolve(id, 1, scanFailedReply());
        }
    };
}

// A folder the user chose, by the dialog or from the offered ones: refused when too large,
// answered "covered" when it is searched already, queued while a scan runs, else scanned with
// the window's folders.
void scanAskedFolder(engine::Engine& engine, FinderRuntime& runtime, const std::string& id, const std::string& chosen) {
    // Tested ahead of everything else, so a folder that is too large is neither queued nor
    // remembered.
    if (isTooLargeFolder(chosen)) {
        diag("finder scan: the chosen folder is too large, not scanned and not saved");
        engine.resolve(id, 0, "{\"tooLarge\":true}");
        return;
    }
    std::vector<std::string> all = allFinderFolders(copyFinderFolders(runtime));
    // Copied before addFolderOnce may add the chosen folder, so the check below sees only the
    // folders that were there already.
    const std::vector<std::string> listed = all;
    if (!addFolderOnce(all, chosen)) {
        bool wholeDisk = false;
        // "wholeDisk" tells the page why the folder counts as covered. It takes the whole-disk
        // setting and, among the listed folders, a broad root that matches the chosen one; without
        // the setting the answer stays false.
        if (loadSettings().scanWholeDisk) {
            for (const std::string& folder : listed)
                if (isSameOrInside(folder, chosen) && walk::isBroadRoot(folder)) wholeDisk = true;
        }
        diag(std::string("finder scan: the chosen folder is searched already") +
            (wholeDisk ? " (the whole computer)" : "") + ", nothing to scan or save");
        engine.resolve(id, 0, wholeDisk ? "{\"covered\":true,\"wholeDisk\":true}" : "{\"covered\":true,\"wholeDisk\":false}");
        return;
    }
    if (runtime.scanning.load()) {
        // The call is answered at once with "queued" and does not wait for the later search, so
        // the page gets no statistics from it.
        runtime.queuedFolders.push_back(chosen);
        diag("finder scan: a scan runs, the chosen folder is searched when it has ended");
        engine.resolve(id, 0, "{\"queued\":true}");
        return;
    }
    // Built anew from foldersToScan, because `all` served only the test for covered folders. The
    // same list is passed as the folders to search and as those to remember, so the chosen folder
    // is kept along with the window's own.
    std::vector<std::string> roots = foldersToScan(copyFinderFolders(runtime));
    addFolderOnce(roots, chosen);
    if (!finderScanAsync(engine, runtime, roots, roots, answerScanCall(engine, runtime, id), {}))
        engine.resolve(id, 1, scanFailedReply());
}

// Closing the dialog without a choice is a normal answer, {"cancelled":true}, and not a rejection,
// so the page can tell it from a failed scan.
void scanChosenFolder(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host, const std::string& id) {
    const std::string chosen = host.chooseFolder({}, {});
    if (chosen.empty()) {
        diag("finder scan: no folder chosen, nothing to scan");
        engine.resolve(id, 0, "{\"cancelled\":true}");
        return;
    }
    scanAskedFolder(engine, runtime, id, chosen);
}

// Every folder the window searches or was asked to: a folder of the first-run step inside one
// of them is offered no more.
std::vector<std::string> searchedFolders(const FinderRuntime& runtime) {
    const FinderFolders folders = copyFinderFolders(runtime);
    std::vector<std::string> searched = allFinderFolders(folders);
    // Asked folders go through addFolderOnce, so one that is covered already adds no entry. The
    // flat folders are appended as they are and count in the number offeredFoldersReply sends.
    for (const std::string& folder : folders.askedRoots) addFolderOnce(searched, folder);
    searched.insert(searched.end(), folders.flatFolders.begin(), folders.flatFolders.end());
    return searched;
}

std::string offeredFoldersReply(const FinderRuntime& runtime) {
    const std::vector<std::string> searched = searchedFolders(runtime);
    // With two folders searched and one folder "A" on offer the reply is
    // {"searched":2,"folders":["A"]}; with none on offer the list is empty.
    std::string out = "{\"searched\":" + std::to_string(searched.size()) + ",\"folders\":[";
    const std::vector<std::string> offered = offeredFinderFolders(loadSettings(), searched);
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (i != 0) out += ',';
        out += jsonString(offered[i]);
    }
    return out + "]}";
}

// One of the offered folders, as the page names it; any other text is refused.
void scanOfferedFolder(engine::Engine& engine, FinderRuntime& runtime, const std::string& id, const std::string& folder) {
    // The offer is worked out afresh instead of relying on what the page was sent earlier, so a
    // folder that has come under the search since then is refused. The text must match an offered
    // folder exactly.
    const std::vector<std::string> offered = offeredFinderFolders(loadSettings(), searchedFolders(runtime));
    if (folder.empty() || std::find(offered.begin(), offered.end(), folder) == offered.end()) {
        diag("finder scan: the asked folder is not one the window offers, not scanned");
        engine.resolve(id, 1, jsonString(sentence::kFinderFolderNotOffered));
        return;
    }
    diag("finder scan: a folder of the first-run step was chosen");
    scanAskedFolder(engine, runtime, id, folder);
}

void rescan(engine::Engine& engine, FinderRuntime& runtime, const std::string& id) {
    std::vector<std::string> roots = foldersToScan(copyFinderFolders(runtime));
    // Flat folders alone are reason enough to scan: only when both lists are empty is there
    // nothing to refresh.
    if (roots.empty() && runtime.flatFolders.empty()) {
        diag("finder rescan: no folder to search yet, nothing to refresh");
        engine.resolve(id, 0, "{\"nothing\":true}");
        return;
    }
    if (runtime.scanning.load()) {
        // A flag and not a list: several refreshes asked for during one scan end up as a single
        // pending one.
        runtime.refreshPending = true;
        diag("finder rescan: a scan runs, the lookup searches again when it has ended");
        engine.resolve(id, 0, "{\"queued\":true}");
        return;
    }
    // The folders are handed over for remembering only while none are remembered yet; otherwise
    // the list is empty. This copy has to be taken before `roots` is moved into the call below.
    std::vector<std::string> remember = runtime.rememberedRoots.empty() ? roots : std::vector<std::string>{};
    if (!finderScanAsync(engine, runtime, std::move(roots), std::move(remember), answerScanCall(engine, runtime, id),
                         {}))
        engine.resolve(id, 1, scanFailedReply());
}

void report(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host, const std::string& id,
            const std::string& params) {
    // Read once and used for the file name, the warning and the report, so all three agree even if
    // the setting changes while the dialog is open.
    const std::string language = loadSettings().uiLang;
    std::string name;
    {
        // The block ends the language scope before the save dialog opens, so it covers nothing but
        // the translation of the name.
        const report::LanguageScope scope(language);
        name = report::translate("Fahrerermittlung") + ".pdf";
    }
    const std::string path = host.choosePdfSavePath(name);
    // A cancelled save dialog fulfils the call with false.
    if (path.empty()) {
        engine.resolve(id, 0, "false");
        return;
    }
    // The dialog held this thread: a window closed meanwhile is known once its end, still
    // queued, has been taken. With no window to answer in, the report is not written and the
    // user is told in a box of its own.
    engine.pumpUntil([] { return false; }, 0);
    if (!engine.running()) {
        // The call id is left unresolved on this path, as no page remains to receive an answer.
        diag("finder report: the window was closed while its save dialog was open, nothing saved");
        showWarning(dialogText(language, kReportWindowGone));
        return;
    }
    finderReportRequest(engine, runtime, host, id, params, path, language);
}

}  // namespace

// Each method forwards to a bound function by name, so the names used here must match those in
// kFinderRows. A new row is reachable through this object only after it gets a method here;
// tf_close, for one, is bound without one.
const char* const kFinderPageObjectScript =
    "window.DeruzOvodud={stats:()=>tf_stats(),clock:()=>tf_clock(),options:()=>tf_options(),query:(q)=>tf_query(q),"
    "scan:()=>tf_scan(),rescan:()=>tf_rescan(),report:(q)=>tf_report(q),speed:(q)=>tf_speed(q),reveal:(f)=>tf_reveal(f),"
    "title:(t)=>tf_title(t),preset:()=>tf_preset(),scanned:()=>tf_scanned(),presetDone:(n)=>tf_preset_done(n),"
    "startScanning:()=>tf_start_scanning(),progress:()=>tf_progress(),verify:(f)=>tf_verify(f),verifyReset:()=>"
    "tf_verify_reset(),offered:()=>tf_offered(),scanFolder:(f)=>tf_scan_folder(f)};";

std::string cleanFinderTitle(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The cast matters for UTF-8: as signed values, bytes from 0x80 up would be negative and be
    // dropped with the control bytes.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    if (out.size() > kTitleMax) {
        // The limit counts bytes, so the cut can fall inside a character. The loop strips trailing
        // continuation bytes (0x80 to 0xBF) back to a lead byte or a plain ASCII character.
        out.resize(kTitleMax);
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        // Drops a lead byte left without its tail. With 119 ASCII letters and "ü" (0xC3 0xBC) the
        // cut leaves 0xC3 at the end, and the title becomes 119 bytes. A whole multi-byte
        // character that ends right at the cut is removed too.
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    }
    return out;
}

// Reads the first integer in the raw argument text without parsing the JSON: "[12]" gives "12
// rows", while "[-1]" and "[]" both mean that the page did not search.
std::string presetDoneLine(std::string_view params) {
    const std::size_t at = params.find_first_of("-0123456789");
    if (at != std::string_view::npos) {
        std::size_t i = at;
        const bool negative = params[i] == '-';
        if (negative) ++i;
        std::uint64_t number = 0;
        bool digits = false;
        while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
            // Digits are taken in only while the number is below 2^60. The largest result is then
            // 10 * 2^60 - 1, about 1.15e19, which fits in 64 bits; further digits are skipped
            // without overflow.
            if (number < (std::uint64_t{1} << 60)) number = number * 10 + static_cast<std::uint64_t>(params[i] - '0');
            digits = true;
            ++i;
        }
        // A minus sign with no digit after it also ends in the line below, because `digits` is
        // still false.
        if (digits && !negative) return "finder preset: the search ran, " + std::to_string(number) + " rows";
    }
    return "finder preset: the page did not search";
}

namespace {

using F = FinderCalls;
using P = const std::string&;
using enum BindingKind;

std::string clockCall(const F&, P) { return tz::clockJson(tz::currentClock()); }
std::string copyTextCall(const F& f, P params) { return copyTextReply(*f.host, params); }
std::string setThemeCall(const F& f, P params) { return setThemeReply(*f.engine, *f.host, params); }
std::string getThemeCall(const F& f, P) { return getThemeReply(*f.engine, *f.host); }
// Read from the settings on each call, so a changed language shows at the next call.
std::string langCall(const F&, P) { return jsonString(loadSettings().uiLang); }
std::string pageTextsCall(const F&, P params) { return pageTextsReply(params); }
std::string titleCall(const F& f, P params) {
    const std::string title = cleanFinderTitle(stringArg(params, 0));
    // A title with nothing left after cleaning keeps the window's present one; the page gets
    // "null" either way.
    if (!title.empty()) f.engine->setTitle(title);
    return "null";
}
std::string statsCall(const F& f, P) { return f.runtime->index->statsJson(); }
std::string startScanningCall(const F& f, P) {
    // "false" needs both a ready index and no running scan. Before the index is ready the answer
    // is "true" even if no scan has begun.
    return f.runtime->indexReady && !f.runtime->scanning.load() ? "false" : "true";
}
std::string optionsCall(const F& f, P) { return f.runtime->index->driversVehiclesJson(); }
void queryCall(const F& f, P id, P params) { finderQueryRequest(*f.engine, *f.runtime, id, params, false); }
// Takes the same path as tf_query; only the last argument differs.
void speedCall(const F& f, P id, P params) { finderQueryRequest(*f.engine, *f.runtime, id, params, true); }
void scanCall(const F& f, P id, P) { scanChosenFolder(*f.engine, *f.runtime, *f.host, id); }
void rescanCall(const F& f, P id, P) { rescan(*f.engine, *f.runtime, id); }
// Brings a freshly loaded page up to date by running the scripts kept in the runtime. The last
// result goes first and a running scan's progress line second, so the newer state is the one
// applied last.
std::string progressCall(const F& f, P) {
    if (!f.runtime->lastScanResult.empty()) {
        f.engine->eval(f.runtime->lastScanResult);
        diag("finder page: loaded after a scan ended, its result is shown");
    }
    if (f.runtime->scanning.load() && !f.runtime->lastProgress.empty()) {
        f.engine->eval(f.runtime->lastProgress);
        diag("finder page: loaded while a scan runs, its line is shown");
    } else {
        diag("finder page: loaded, no scan runs");
    }
    return "null";
}
void reportCall(const F& f, P id, P params) { report(*f.engine, *f.runtime, *f.host, id, params); }
void revealCall(const F& f, P id, P params) { revealRequest(*f.engine, *f.host, id, params); }
void verifyCall(const F& f, P id, P params) { finderVerifyRequest(*f.engine, *f.runtime, id, stringArg(params, 0)); }
std::string verifyResetCall(const F& f, P) {
    finderVerifyReset(*f.engine, *f.runtime);
    return "null";
}
// Hands the preset over once: the first call takes it, and later ones get "null" until another is
// set.
std::string presetCall(const F& f, P) {
    if (f.runtime->pendingPresetJson.empty()) return "null";
    std::string preset = std::move(f.runtime->pendingPresetJson);
    // A moved-from string has no guaranteed content, so it is cleared to make the test for empty
    // hold on the next call.
    f.runtime->pendingPresetJson.clear();
    diag("finder preset: handed to the page");
    return preset;
}
void scannedCall(const F& f, P id, P) {
    if (f.runtime->indexReady) {
        f.engine->resolve(id, 0, f.runtime->index->statsJson());
    } else {
        // Until the index is ready the id is parked and the page's call stays open; whoever
        // empties this list has to resolve each id in it.
        f.runtime->waitingStatsCalls.push_back(id);
    }
}
// Only writes the diagnostic line; nothing in the runtime changes.
std::string presetDoneCall(const F&, P params) {
    diag(presetDoneLine(params));
    return "null";
}
std::string offeredCall(const F& f, P) { return offeredFoldersReply(*f.runtime); }
// The page's answer "quit" to the close question: the window ends as a close ends it.
std::string closeCall(const F& f, P) {
    diag("finder window: closed after the question");
    f.engine->terminate();
    return "null";
}
void scanFolderCall(const F& f, P id, P params) { scanOfferedFolder(*f.engine, *f.runtime, id, stringArg(params, 0)); }

// The finder window's page functions, in the order the page sees them; the page reaches them
// through window.DeruzOvodud.
constexpr FinderRow kFinderRows[] = {
    {"tf_clock", sync, clockCall},
    {"tachoCopyText", sync, copyTextCall},
    {"tachoSetTheme", sync, setThemeCall},
    {"tachoGetTheme", sync, getThemeCall},
    {"deruzOvodudLang", sync, langCall},
    {"tachoPageTexts", sync, pageTextsCall},
    {"tf_title", sync, titleCall},
    {"tf_stats", sync, statsCall},
    {"tf_start_scanning", sync, startScanningCall},
    {"tf_options", sync, optionsCall},
    {"tf_query", async, queryCall},
    {"tf_speed", async, speedCall},
    {"tf_scan", async, scanCall},
    {"tf_rescan", async, rescanCall},
    {"tf_progress", sync, progressCall},
    {"tf_report", async, reportCall},
    {"tf_reveal", async, revealCall},
    {"tf_verify", async, verifyCall},
    {"tf_verify_reset", sync, verifyResetCall},
    {"tf_preset", sync, presetCall},
    {"tf_scanned", async, scannedCall},
    {"tf_preset_done", sync, presetDoneCall},
    {"tf_offered", sync, offeredCall},
    {"tf_scan_folder", async, scanFolderCall},
    {"tf_close", sync, closeCall},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const FinderRow> finderRows() { return kFinderRows; }

// Applies the saved clock settings and theme before any call is bound. The rows work through plain
// pointers, so engine, runtime and host must stay alive as long as the page can call.
void bindFinder(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host) {
    applyClockSettings();
    finder::setReportUnreadable(false);
    applySavedTheme(engine, host);
    const FinderCalls calls{&engine, &runtime, &host};
    for (const FinderRow& row : kFinderRows) bindRow(engine, calls, row);
    // The object's methods look up the tf_ functions when they are called, not when the script
    // runs.
    engine.addInitScript(kFinderPageObjectScript);
}

}  // namespace ddd::app
