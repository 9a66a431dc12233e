/*
 * Serves the page's requests to the Linux desktop, by starting other programs or by sending
 * browser commands to the engine. setEngine has to come before loadUiPage, copyToClipboard and
 * evalStringInPage, which otherwise give up at once. Showing a file in its folder runs on a worker
 * thread that first joins the worker before it, so waiting for the newest one waits for them all.
 * Finder copies and short-lived helpers are watched in separate lists, because the destructor
 * waits for the helpers alone.
 */
#include "ddd/app/shell/LinuxShellHost.h"

#include <cstdint>
#include <filesystem>

#include "ddd/app/shell/AsyncJobs.h"
#include "ddd/app/shell/Dialogs.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/search/SetupPlaces.h"
#include "ddd/app/shell/SupportMail.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/app/engine/JsonScan.h"
#include "ddd/common/Json.h"
#include "ddd/common/Paths.h"
#include "ddd/common/Text.h"
#include "ddd/platform/Process.h"
#include "ddd/platform/Random.h"

namespace ddd::app {
namespace {

// Helpers (xdg-open) get this long to end when the program ends.
constexpr int kHelperGraceMs = 2000;
// How long xdg-open may take to say that it found nothing to open the folder with. One still
// running then has handed the folder to a program that shows it (xdg-open runs some of them in
// the foreground until their window closes).
constexpr int kRevealVerdictMs = 10000;
// Applies to one browser call, not to the whole copy: a copy that still has to ask for the
// permission makes three in a row, a later one just the last.
constexpr int kClipboardWaitMs = 10000;

bool isOpenableLink(const std::string& link) {
    for (const char* scheme : {"https://", "http://", "mailto:"})
        if (link.rfind(scheme, 0) == 0) return true;
    return false;
}

// Where the open dialog starts: the first card folder of the settings, else the downloads folder.
std::string openDialogFolder() {
    const AppSettings settings = loadSettings();
    return settings.cardRoots.empty() ? userDownloadsFolder() : settings.cardRoots.front();
}

// Where save dialogs start: the report folder of the settings, else the documents folder.
std::string saveDialogFolder() {
    const AppSettings settings = loadSettings();
    return settings.berichtFolder.empty() ? userDocumentsFolder() : settings.berichtFolder;
}

}  // namespace

std::string fileUri(const std::string& path) {
    std::string encoded = percentEncode(path);
    std::string out = "file://";
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%2F") == 0) {
            out += '/';
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

std::string randomHandoverToken() {
    std::uint8_t bytes[8];
    if (!platform::fillRandomBytes(bytes, sizeof bytes)) return {};
    return hexLower(bytes, sizeof bytes);
}

LinuxShellHost::LinuxShellHost(std::string program)
    : program_(program.empty() ? platform::ownExecutable() : std::move(program)) {}

LinuxShellHost::~LinuxShellHost() {
    // The worker uses this object and helpers_, so it has to end before they go. Destroying a
    // std::thread that is still joinable would also terminate the program.
    joinRevealWorker();
    loader_.reset();
    // Finder windows live on after this one; their reaping threads end with the program.
    helpers_.waitForAll(kHelperGraceMs);
}

void LinuxShellHost::setEngine(engine::Engine* engine) {
    if (engine != engine_) joinRevealWorker();
    engine_ = engine;
    // The loader is tied to its engine, so it is built anew on each call, even for the same
    // engine, and dropped for null.
    loader_ = engine != nullptr ? std::make_unique<engine::UiLoader>(*engine) : nullptr;
    if (loader_) servePageFiles(*loader_);
}

bool LinuxShellHost::loadUiPage(engine::Engine& engine, std::string& page) {
    if (&engine != engine_ || !loader_) {
        // A page for another engine, or one that comes before setEngine, is not loaded; its text
        // still goes through wipe before the call returns.
        engine::wipe(page);
        return false;
    }
    // The handler is in place before the load starts, so the first load event is not missed. The
    // flag keeps later pages from adding a second handler.
    if (!loadHookInstalled_) {
        loadHookInstalled_ = true;
        engine.onEvent("Page.loadEventFired", [this](const std::string&) {
            if (!firstLoadHook_) return;
            // The hook is taken out and cleared before it runs, so a further load event finds
            // nothing to call, and a hook set from inside this one is kept.
            auto hook = std::move(firstLoadHook_);
            firstLoadHook_ = nullptr;
            hook();
        });
    }
    return loader_->load(page);
}

std::string LinuxShellHost::chooseTachoFiles() {
    return runDialog(tachoFileDialogArgs(uiLanguage(), openDialogFolder()));
}

// The button label is not used here, and the dialog starts in the home directory, not in a folder
// from the settings.
std::string LinuxShellHost::chooseFolder(const std::string& title, const std::string&) {
    return runDialog(folderDialogArgs(title, homeDirectory()));
}

std::string LinuxShellHost::choosePdfSavePath(const std::string& defaultName) {
    return chooseSavePath(uiLanguage(), "PDF-Dokument (*.pdf)", "pdf", saveDialogFolder(), defaultName);
}

std::string LinuxShellHost::chooseXlsxSavePath(const std::string& defaultName) {
    return chooseSavePath(uiLanguage(), "Excel-Arbeitsmappe (*.xlsx)", "xlsx", saveDialogFolder(), defaultName);
}

// Asks the file manager over D-Bus first and falls back to xdg-open. done runs on the caller's
// thread for an empty path or a worker that did not start, otherwise on the worker, so it has to
// cope with both.
void LinuxShellHost::revealInExplorer(const std::string& path, std::function<void(bool shown)> done) {
    if (path.empty()) {
        done(false);
        return;
    }
    // The file manager's bus call may wait its 5 s and xdg-open longer: off the UI thread.
    const bool started = startHandOver(revealWorker_, startStdThread, [this, path, done](PreviousWorker previous) {
        // Joined here and not by the caller, so a slow earlier call holds up this worker and not
        // the window.
        joinPrevious(previous);
        if (showInFileManager(path)) {
            done(true);
            return;
        }
        // xdg-open on the file itself would start the program for its type, so its folder is
        // opened: "/a/b.pdf" opens "/a", and a bare name without a folder opens "/".
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const int pid = startHelper({"xdg-open", fileUri(folder.empty() ? std::string("/") : folder)});
        if (pid <= 0) {
            done(false);
            return;
        }
        const std::optional<int> exit = helpers_.waitForExit(pid, kRevealVerdictMs);
        // No exit code means xdg-open is still running, which counts as shown, as does 0. Other
        // codes report failure.
        done(!exit || *exit == 0);
    });
    if (!started) done(false);
}

// ShowItems takes a list of addresses and a startup id, here one address and an empty id. gdbus
// exits with a non-zero code when the call fails or times out, and the caller then tries xdg-open.
bool LinuxShellHost::showInFileManager(const std::string& path) {
    // The URI holds no quote or backslash, so it stands safely inside the D-Bus argument text.
    const auto shown = platform::runAndCapture(
        {"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
         "--object-path", "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
         "['" + fileUri(path) + "']", ""});
    return shown.started && shown.exitCode == 0;
}

void LinuxShellHost::joinRevealWorker() noexcept {
    // join throws on a thread that is not joinable, as before the first reveal, and a throw out of
    // this noexcept function would end the program.
    if (revealWorker_.joinable()) revealWorker_.join();
}

void LinuxShellHost::openExternalLink(const std::string& link) {
    // xdg-open starts whatever program is set for its argument, so just web and mail links pass.
    // Others are dropped without a message.
    if (isOpenableLink(link)) startHelper({"xdg-open", link});
}

int LinuxShellHost::startHelper(const std::vector<std::string>& argv) {
    platform::SpawnOptions options;
    // Helpers are given by bare name, such as xdg-open, and have to be looked up in PATH.
    options.searchPath = true;
    const auto child = platform::spawnProcess(argv[0], argv, options);
    if (child.pid <= 0) return 0;
    // Reaped the moment it ends; the grace wait at the end waits for the ones still running.
    helpers_.watch(child.pid);
    return child.pid;
}

bool LinuxShellHost::copyToClipboard(const std::string& text) {
    if (text.empty() || engine_ == nullptr || !engine_->running()) return false;
    if (!clipboardGranted_) {
        std::string origin = engine::kUiRoot;
        // A browser origin is written without a closing slash, so the last character of the root
        // address comes off.
        origin.pop_back();
        // The flag is set from the answer, so a failed request leaves it false and the next copy
        // asks again.
        clipboardGranted_ = engine_
                                ->callAndWait("Browser.grantPermissions",
                                              "{\"permissions\":[\"clipboardReadWrite\",\"clipboardSanitizedWrite\"],"
                                              "\"origin\":" + jsonString(origin) + "}",
                                              kClipboardWaitMs, false)
                                .has_value();
        // The clipboard is written only by a focused document.
        engine_->callAndWait("Emulation.setFocusEmulationEnabled", "{\"enabled\":true}", kClipboardWaitMs);
    }
    // The text is quoted twice: the inner jsonString makes it a string literal of the script, the
    // outer one puts the script into the command's JSON. With one layer missing, a quote or line
    // break in the text would break the script or the command. awaitPromise holds the reply back
    // until the write has succeeded or failed.
    const auto result = engine_->callAndWait(
        "Runtime.evaluate",
        "{\"expression\":" +
            jsonString("navigator.clipboard.writeText(" + jsonString(text) + ").then(() => true, () => false)") +
            ",\"awaitPromise\":true,\"returnByValue\":true}",
        kClipboardWaitMs);
    if (!result) return false;
    // The reply nests: its "result" member is an object whose "value" is the boolean from the
    // script.
    const auto value = engine::jsonMember(*result, "result");
    return value && engine::jsonMember(*value, "value").value_or("") == "true";
}

void LinuxShellHost::quit() {
    if (engine_ != nullptr) engine_->terminate();
}

bool LinuxShellHost::startProgramCopy(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto child = platform::spawnProcess(program_, argv);
    if (child.pid <= 0) return false;
    // Goes into the list that finderProcesses() and waitForFinderExit() read.
    finders_.watch(child.pid);
    return true;
}

void LinuxShellHost::launchFinderScan(const std::string& folder) {
    if (folder.empty()) {
        startProgramCopy({"--finder"});
    } else {
        startProgramCopy({"--finder", "--scan", folder});
    }
}

bool LinuxShellHost::launchFinderWithToken(const std::string& token) {
    return startProgramCopy({"--finder", "--preset", token});
}

void LinuxShellHost::renderReportPdfAsync(const std::string& id, const std::string& html, const std::string& path,
                                          bool replace) {
    // The answer goes to the engine the request came through, even if setEngine has stored another
    // since. That engine has to outlive the print job.
    engine::Engine* engine = engine_;
    auto answer = [engine, id](bool ok, const std::string&) {
        if (engine != nullptr) engine->resolve(id, ok ? 0 : 1, ok ? "true" : "false");
    };
    // Answered at once, so the page's call does not stay open when no printer is set.
    if (!printer_) {
        answer(false, {});
        return;
    }
    printer_(html, path, replace, answer);
}

void LinuxShellHost::renderReportPdfThen(const std::string& html, const std::string& path, bool replace,
                                         std::function<void(bool, const std::string&)> done) {
    if (!printer_) {
        done(false, {});
        return;
    }
    printer_(html, path, replace, std::move(done));
}

// done gets an empty string when no engine runs, the script fails or throws, or its result is not
// a string. The caller cannot tell these from a script that returned an empty string.
void LinuxShellHost::evalStringInPage(const std::string& script, std::function<void(const std::string&)> done) {
    if (engine_ == nullptr || !engine_->running()) {
        done(std::string());
        return;
    }
    engine_->eval(script, [done = std::move(done)](bool ok, const std::string& result, std::int64_t) {
        std::string value;
        const auto remote = engine::jsonMember(result, "result");
        if (ok && !engine::jsonMember(result, "exceptionDetails") && remote &&
            engine::jsonStringMember(*remote, "type").value_or("") == "string")
            value = engine::jsonStringMember(*remote, "value").value_or("");
        done(value);
    });
}

}  // namespace ddd::app
