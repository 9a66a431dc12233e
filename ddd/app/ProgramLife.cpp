/*
 * Carries one run of the program from its arguments to its exit code. runProgram answers
 * informational options at once, fixes the paths from the command line, builds the host, the
 * engine, the printer and either the dashboard or the finder, and then stays in the engine's loop
 * until that ends. line.finder decides between dashboard and finder at binding, at the page choice
 * and at shutdown, and these places must agree. The two message functions serve a start that
 * failed. What the host borrows from the inner block is taken back before that block ends.
 */
#include "ddd/app/settings/ArchiveInstance.h"
#include "ddd/app/ProgramLife.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/CommandLine.h"
#include "ddd/app/shell/Dialogs.h"
#include "ddd/app/finder/FinderHandover.h"
#include "ddd/app/finder/FinderRoots.h"
#include "ddd/app/finder/FinderRuntime.h"
#include "ddd/app/finder/FinderScan.h"
#include "ddd/app/shell/LinuxShellHost.h"
#include "ddd/app/print/PdfRender.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/StartPage.h"
#include "ddd/app/shell/TempCardFiles.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/app/engine/BrowserProfiles.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/Diag.h"
#include "ddd/common/FileWrite.h"
#include "ddd/common/Version.h"
#include "ddd/finder/DriverIndex.h"
#include "ddd/platform/LoopWaker.h"
#include "ddd/platform/Process.h"

namespace ddd::app {
namespace {

// The value must match exactly; an unset variable matches nothing, not even an empty value.
bool envIs(const char* name, const char* value) {
    const char* set = std::getenv(name);
    return set != nullptr && std::string(set) == value;
}

// Answers an informational option; false when there is none.
bool answerInfo(CommandLine::Info info) {
    switch (info) {
        case CommandLine::Info::none:
            return false;
        case CommandLine::Info::help:
            std::fputs(kUsageText, stdout);
            break;
        case CommandLine::Info::version:
            std::printf("brelvan %s\n", std::string(kProgramVersion).c_str());
            break;
        case CommandLine::Info::buildInfo:
            std::printf("QUORVELIN-BUILD\nversion %s\n", std::string(kProgramVersion).c_str());
            break;
    }
    std::fflush(stdout);
    return true;
}

// The working folder becomes the program's own folder; failures change nothing.
void enterProgramFolder() {
    const std::string self = platform::ownExecutable();
    const std::size_t slash = self.rfind('/');
    if (slash == std::string::npos) return;
    std::error_code ec;
    // For "/opt/x/prog" the folder is "/opt/x". For "/prog" the part before the slash is empty, so
    // the root is named explicitly. The error code keeps a failed change from throwing.
    std::filesystem::current_path(slash == 0 ? std::string("/") : self.substr(0, slash), ec);
}

// The result is the exit code for the process: 0 when the user closed the window during the start,
// which is a normal end, and 1 for a real failure.
int reportStartFailure(const engine::StartResult& result) {
    if (result.status == engine::StartStatus::closedDuringStart) {
        logDiag("the window was closed while the browser was starting");
        return 0;
    }
    logDiag(("the browser could not be started (" + result.detail + ")").c_str());
    const std::string message = browserMissingMessage(startMessageLanguage(), result.package);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // The message has already gone to stderr, so it is not lost when there is no display for a
    // dialog.
    if (platform::displayAvailable()) showWarning(message);
    return 1;
}

}  // namespace

std::string startMessageLanguage() {
    // This runs while another failure is being reported, so settings that cannot be loaded must
    // not throw out of here; the locale is used instead.
    try {
        const AppSettings settings = loadSettings();
        if (settings.langChosen && !settings.uiLang.empty()) return settings.uiLang;
    } catch (...) {
    }
    return systemLocaleName();
}

std::string browserMissingMessage(const std::string& language, const std::string& package) {
    // Only the first two letters count and case matters: "de" and "de_AT.UTF-8" give German, "DE"
    // gives English.
    if (language.size() >= 2 && language.compare(0, 2, "de") == 0)
        return "QUORVELIN DDD kann sein Fenster nicht öffnen, weil der Browser Chromium fehlt oder nicht startet.\n\n"
               "Installieren Sie das Paket „" + package + "“ (zum Beispiel mit „sudo apt install " + package +
               "“) und starten Sie QUORVELIN DDD danach neu.";
    return "QUORVELIN DDD cannot open its window because the Chromium browser is missing or does not start.\n\n"
           "Install the package \"" + package + "\" (for example with \"sudo apt install " + package +
           "\") and then start QUORVELIN DDD again.";
}

int runProgram(const std::vector<std::string>& args) {
    const CommandLine line = parseCommandLine(args);
    if (answerInfo(line.info)) return 0;
    // A stop asked for while the program still starts (before the window's loop runs) is kept
    // and ends the program as soon as the loop looks, instead of killing it half-way.
    platform::catchTerminationSignals(nullptr);

    ShellState shell;
    // Must be read before enterProgramFolder changes the working folder, because relative paths on
    // the command line are meant from the folder the user started in.
    const std::string startFolder = platform::currentFolder();
    shell.startupFile = absolutePath(line.startupFile, startFolder);
    std::vector<std::string> scanFolders;
    for (const auto& folder : line.scanFolders) scanFolders.push_back(absolutePath(folder, startFolder));
    enterProgramFolder();
    archive::keepVerdictsInArchive();
    FinderHandover handover;
    // Only a finder started with a token takes a hand-over. Other starts use the moment to purge
    // old hand-over files, and an error there is swallowed because it must not stop the program.
    if (line.finder && !line.presetToken.empty()) {
        if (takeFinderHandover(line.presetToken, handover)) {
            logDiag(("finder start: hand-over taken (" + std::to_string(handover.folders.size()) + " folders, " +
                     std::to_string(handover.flatFolders.size()) + " without subfolders)")
                        .c_str());
        } else {
            logDiag("finder start: the hand-over file was not usable");
        }
    } else {
        try {
            purgeFinderHandovers(finderHandoverFolder(), kHandoverAgeLimit);
        } catch (...) {
        }
    }
    // Folders from the command line come first, those handed over follow. The folders without
    // subfolders stay in their own list and go to startFinderScans separately.
    scanFolders.insert(scanFolders.end(), handover.folders.begin(), handover.folders.end());

    // Declared outside the block, so the host outlives the engine, the printer and the finder
    // runtime, which are destroyed in reverse order of their declaration.
    LinuxShellHost host;
    int exitCode = 0;
    {
        engine::Engine engine;
        engine::EngineOptions options;
        options.headless = envIs("DDD_HEADLESS", "1");
        if (const char* browser = std::getenv("DDD_BROWSER")) options.browser = browser;
        options.title = line.finder ? "Fahrerermittlung · QUORVELIN DDD" : "QUORVELIN DDD";
        // The browser's own texts (the messages of the page's form fields) in the page's language.
        options.language = windowLanguage();
        // Closing the window during the start ends the program like closing it later.
        engine.catchTerminationSignals();
        const engine::StartResult started = engine.start(options);
        // Returning here needs no undoing on the host, which has not been given the engine yet.
        if (started.status != engine::StartStatus::started) return reportStartFailure(started);
        host.setEngine(&engine);
        host.setBusyWorkCount(shell.busyWorkCount);
        // The print browser starts on the first PDF and ends before the window's engine.
        PdfRenderer printer([&engine](std::function<void()> task) { engine.dispatch(std::move(task)); });
        // The stored function refers to the local printer, so it must be cleared before the
        // printer is destroyed.
        host.setPdfPrinter([&printer](const std::string& html, const std::string& path, bool replace,
                                      std::function<void(bool, const std::string&)> done) {
            launchPdfRender(printer, html, path, replace, std::move(done));
        });

        // The finder skips this housekeeping; only a dashboard start clears leftovers.
        if (!line.finder) {
            // Card downloads, browser profiles and settings writes left behind by runs that ended
            // without removing them.
            removeStaleTempCardFiles();
            engine::removeEndedProfiles();
            removeEndedTemps(settingsFolder());
            // The usage statistics start once the dashboard's page has loaded.
            host.setFirstLoadHook([] { usage::start(); });
            bindDashboard(engine, shell, host);
        }
        FinderRuntime finderRuntime;
        // The folders a finder scan finished are saved, so the next finder searches them again.
        finderRuntime.rememberRoots = rememberFinderRootsInSettings;
        if (line.finder) bindFinder(engine, finderRuntime, host);
        std::string page = line.finder ? mainPageHtml(StartWindow::finder, false)
                                       : mainPageHtml(StartWindow::dashboard, usage::askNow());
        host.loader()->setPage(page);
        host.loadUiPage(engine, page);
        // The scans begin once the page has been handed over for loading and before the loop runs.
        if (line.finder) startFinderScans(engine, finderRuntime, scanFolders, handover.preset, handover.flatFolders);
        const engine::EngineEnd end = engine.run();

        // Whichever side was bound above is shut down while the engine and the runtime still
        // exist.
        if (line.finder) {
            stopFinder(finderRuntime);
        } else {
            shutDownDashboard(shell, [] { usage::shutdown(); });
        }
        // A lost browser changes only the exit code; the shutdown before it and the unhooking
        // after it happen either way.
        if (end == engine::EngineEnd::browserLost) {
            logDiag("the browser ended unexpectedly");
            exitCode = 1;
        }
        // Both point at objects that die with this block, while the host lives on until the
        // function returns.
        host.setPdfPrinter(nullptr);
        host.setEngine(nullptr);
    }
    return exitCode;
}

}  // namespace ddd::app
