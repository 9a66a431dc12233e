/*
 * Binds the finder window's calls to the engine and answers them from the runtime's index, the
 * settings and the shell host. Plain bindings return their reply; asynchronous ones receive an id
 * that is resolved at once, at the end of a scan, or by the code the id is passed on to. The scan
 * calls share the runtime's state: while a scan runs, a request is noted in queuedFolders or
 * refreshPending instead of starting a second one. The page reaches the bound functions through
 * the object that the init script puts on window.
 */
#include "ddd/app/FinderBindings.h"

#include <cstdint>

#include "ddd/app/FinderScan.h"
#include "ddd/app/FinderVerify.h"
#include "ddd/app/FolderOnce.h"
#include "ddd/app/CallArgs.h"
#include "ddd/app/ScanRoots.h"
#include "ddd/app/SettingsStore.h"
#include "ddd/app/ShellHost.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/common/Diag.h"
#include "ddd/common/Json.h"
#include "ddd/report/text/Languages.h"
#include "ddd/report/text/Translate.h"
#include "ddd/tz/Clock.h"
#include "ddd/walk/Policy.h"

namespace ddd::app {
namespace {

constexpr const char* kScanFailed = "\"Ein Ordner konnte nicht gelesen werden.\"";
// Counted in bytes of UTF-8, not in characters.
constexpr std::size_t kTitleMax = 120;

void diag(const std::string& text) { logDiag(text.c_str()); }

// The end of a scan the page asked for: the statistics when it finished, else a rejection.
ScanEnd answerScanCall(engine::Engine& engine, FinderRuntime& runtime, const std::string& id) {
    // The returned function runs when the scan ends, after this call has returned, so it keeps
    // pointers and its own copy of the id. Engine and runtime must outlive the scan.
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    return [e, r, id](bool finished) {
        if (finished) {
            e->resolve(id, 0, r->index.statsJson());
        } else {
            e->resolve(id, 1, kScanFailed);
        }
    };
}

// Asks for a folder and scans it together with the folders already in use. Each way out resolves
// the id exactly once: too large, cancelled, covered, queued, or the end of the scan.
void scanChosenFolder(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host, const std::string& id) {
    const std::string chosen = host.chooseFolder({}, {});
    if (!chosen.empty() && isTooLargeFolder(chosen)) {
        diag("finder scan: the chosen folder is too large, not scanned and not saved");
        engine.resolve(id, 0, "{\"tooLarge\":true}");
        return;
    }
    std::vector<std::string> all = allFinderFolders(copyFinderFolders(runtime));
    if (chosen.empty()) {
        diag("finder scan: no folder chosen, nothing to scan");
        engine.resolve(id, 0, "{\"cancelled\":true}");
        return;
    }
    // Keeps the list as it was before addFolderOnce may change it; the test for a covering folder
    // below needs the earlier entries.
    const std::vector<std::string> listed = all;
    if (!addFolderOnce(all, chosen)) {
        // True only when the setting is on and a broad root in the list contains the chosen
        // folder. The page gets this flag with the covered reply and can tell the two cases apart.
        bool wholeDisk = false;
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
        // The call is answered now and not when the queued folder has been searched, so the page
        // gets no statistics from it.
        runtime.queuedFolders.push_back(chosen);
        diag("finder scan: a scan runs, the chosen folder is searched when it has ended");
        engine.resolve(id, 0, "{\"queued\":true}");
        return;
    }
    // The chosen folder joins the roots of this scan, and the same list is passed as the one to
    // remember. If the scan does not start, the id is resolved below, because the end function is
    // then not expected to answer it.
    std::vector<std::string> roots = foldersToScan(copyFinderFolders(runtime));
    addFolderOnce(roots, chosen);
    if (!finderScanAsync(engine, runtime, roots, roots, answerScanCall(engine, runtime, id), {}))
        engine.resolve(id, 1, kScanFailed);
}

void rescan(engine::Engine& engine, FinderRuntime& runtime, const std::string& id) {
    std::vector<std::string> roots = foldersToScan(copyFinderFolders(runtime));
    // Flat folders alone are enough for a rescan, even when the list of roots is empty.
    if (roots.empty() && runtime.flatFolders.empty()) {
        diag("finder rescan: no folder to search yet, nothing to refresh");
        engine.resolve(id, 0, "{\"nothing\":true}");
        return;
    }
    if (runtime.scanning.load()) {
        runtime.refreshPending = true;
        diag("finder rescan: a scan runs, the lookup searches again when it has ended");
        engine.resolve(id, 0, "{\"queued\":true}");
        return;
    }
    // The roots are passed on for remembering only while none are remembered yet; otherwise the
    // list is empty. It is built before the call because roots is moved from there.
    std::vector<std::string> remember = runtime.rememberedRoots.empty() ? roots : std::vector<std::string>{};
    if (!finderScanAsync(engine, runtime, std::move(roots), std::move(remember), answerScanCall(engine, runtime, id),
                         {}))
        engine.resolve(id, 1, kScanFailed);
}

// Asks for a target first and builds the report only when there is one. The language is read once,
// so the file name and the report agree even if the setting changes while the dialog is open. Each
// language scope covers just its translation work and has ended before the dialog or the printing
// starts.
void report(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host, const std::string& id,
            const std::string& params) {
    const std::string language = loadSettings().uiLang;
    std::string name;
    {
        const report::LanguageScope scope(language);
        name = report::translate("Fahrerermittlung") + ".pdf";
    }
    const std::string path = host.choosePdfSavePath(name);
    if (path.empty()) {
        engine.resolve(id, 0, "false");
        return;
    }
    std::string html;
    {
        const report::LanguageScope scope(language);
        html = runtime.index.reportHtml(params);
    }
    // The id goes along with the print job, so nothing is resolved here.
    host.renderReportPdfAsync(id, html, path, true);
}

}  // namespace

// Each member forwards to a function bound under a tf_ name in registerFinderBindings; a renamed
// binding must be renamed here too, or the page's call fails.
const char* const kFinderPageObjectScript =
    "window.DeruzOvodud={stats:()=>tf_stats(),clock:()=>tf_clock(),options:()=>tf_options(),query:(q)=>tf_query(q),"
    "scan:()=>tf_scan(),rescan:()=>tf_rescan(),report:(q)=>tf_report(q),speed:(q)=>tf_speed(q),reveal:(f)=>tf_reveal(f),"
    "title:(t)=>tf_title(t),preset:()=>tf_preset(),scanned:()=>tf_scanned(),presetDone:(n)=>tf_preset_done(n),"
    "startScanning:()=>tf_start_scanning(),progress:()=>tf_progress(),verify:(f)=>tf_verify(f),verifyReset:()=>"
    "tf_verify_reset()};";

// Drops control bytes below 0x20 and cuts the rest to kTitleMax bytes without leaving half a UTF-8
// character. With 119 ASCII letters and a two-byte character, the cut at 120 leaves only its lead
// byte, which is removed, so 119 bytes remain. A multi-byte character that ends exactly at the cut
// is dropped as well.
std::string cleanFinderTitle(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    if (out.size() > kTitleMax) {
        out.resize(kTitleMax);
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    }
    return out;
}

// Adds the flag as the last member of a JSON object; a reply that is not in braces comes back
// unchanged. An object with members gets a comma first, while {} becomes {"scanning":true}.
// Trailing blanks are skipped in the search for the opening brace, so { } counts as empty too.
std::string appendScanningFlag(std::string reply) {
    if (reply.size() < 2 || reply.front() != '{' || reply.back() != '}') return reply;
    reply.pop_back();
    std::size_t at = reply.size();
    while (at > 0 && (reply[at - 1] == ' ' || reply[at - 1] == '\t' || reply[at - 1] == '\r' || reply[at - 1] == '\n'))
        --at;
    reply += (at > 0 && reply[at - 1] == '{') ? "\"scanning\":true}" : ",\"scanning\":true}";
    return reply;
}

// Takes the first number in the call's arguments as the row count: [12] gives 12 rows, while [-1]
// and [] both mean that the page did not search.
std::string presetDoneLine(std::string_view params) {
    const std::size_t at = params.find_first_of("-0123456789");
    if (at != std::string_view::npos) {
        std::size_t i = at;
        const bool negative = params[i] == '-';
        if (negative) ++i;
        std::uint64_t number = 0;
        bool digits = false;
        while (i < params.size() && params[i] >= '0' && params[i] <= '9') {
            // Stops adding digits once the number reaches 2^60. A value below that, times ten plus
            // nine, is at most about 1.15e19 and still fits into 64 bits, whose limit is about
            // 1.84e19.
            if (number < (std::uint64_t{1} << 60)) number = number * 10 + static_cast<std::uint64_t>(params[i] - '0');
            digits = true;
            ++i;
        }
        if (digits && !negative) return "finder preset: the search ran, " + std::to_string(number) + " rows";
    }
    return "finder preset: the page did not search";
}

// The handlers keep plain pointers, so engine, runtime and host must live as long as the page can
// call them.
void registerFinderBindings(engine::Engine& engine, FinderRuntime& runtime, ShellHost& host) {
    engine::Engine* e = &engine;
    FinderRuntime* r = &runtime;
    ShellHost* h = &host;
    engine.bind("tf_clock", [](const std::string&) { return tz::clockJson(tz::currentClock()); });
    engine.bind("deruzOvodudLang", [](const std::string&) { return jsonString(loadSettings().uiLang); });
    engine.bind("tf_title", [e](const std::string& params) {
        const std::string title = cleanFinderTitle(stringArg(params, 0));
        if (!title.empty()) e->setTitle(title);
        return std::string("null");
    });
    engine.bind("tf_stats", [r](const std::string&) { return r->index.statsJson(); });
    engine.bind("tf_start_scanning", [r](const std::string&) {
        // Answers false only when the index is ready and no scan runs; before the first index is
        // ready the page is told true.
        return std::string(r->indexReady && !r->scanning.load() ? "false" : "true");
    });
    engine.bind("tf_options", [r](const std::string&) { return r->index.driversVehiclesJson(); });
    engine.bind("tf_query", [r](const std::string& params) {
        // Read before the query: if the scan ends while the query runs, the reply is still marked,
        // as its rows may have been collected before the end.
        const bool scanning = r->scanning.load();
        std::string reply = r->index.queryJson(params);
        return scanning ? appendScanningFlag(std::move(reply)) : reply;
    });
    engine.bind("tf_speed", [r](const std::string& params) { return r->index.speedSeriesJson(params); });
    engine.bindAsync("tf_scan", [e, r, h](const std::string& id, const std::string&) { scanChosenFolder(*e, *r, *h, id); });
    engine.bindAsync("tf_rescan", [e, r](const std::string& id, const std::string&) { rescan(*e, *r, id); });
    engine.bind("tf_progress", [e, r](const std::string&) {
        if (r->scanning.load() && !r->lastProgress.empty()) {
            e->eval(r->lastProgress);
            diag("finder page: loaded while a scan runs, its line is shown");
        } else {
            diag("finder page: loaded, no scan runs");
        }
        return std::string("null");
    });
    engine.bindAsync("tf_report", [e, r, h](const std::string& id, const std::string& params) {
        report(*e, *r, *h, id, params);
    });
    engine.bind("tf_reveal", [h](const std::string& params) {
        h->revealInExplorer(stringArg(params, 0));
        return std::string("null");
    });
    engine.bindAsync("tf_verify", [e, r](const std::string& id, const std::string& params) {
        finderVerifyRequest(*e, *r, id, stringArg(params, 0));
    });
    engine.bind("tf_verify_reset", [e, r](const std::string&) {
        finderVerifyReset(*e, *r);
        return std::string("null");
    });
    engine.bind("tf_preset", [r](const std::string&) {
        if (r->pendingPresetJson.empty()) return std::string("null");
        std::string preset = std::move(r->pendingPresetJson);
        // The preset is handed out once. A moved-from string has no guaranteed content, so it is
        // cleared to make the next call answer null.
        r->pendingPresetJson.clear();
        diag("finder preset: handed to the page");
        return preset;
    });
    engine.bindAsync("tf_scanned", [e, r](const std::string& id, const std::string&) {
        if (r->indexReady) {
            e->resolve(id, 0, r->index.statsJson());
        } else {
            // The call stays open until the ids collected here are resolved; code that sets
            // indexReady has to answer them.
            r->waitingStatsCalls.push_back(id);
        }
    });
    engine.bind("tf_preset_done", [](const std::string& params) {
        diag(presetDoneLine(params));
        return std::string("null");
    });
    engine.addInitScript(kFinderPageObjectScript);
}

}  // namespace ddd::app
