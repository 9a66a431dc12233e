#include "ddd/app/documents/ExportAll.h"

#include <chrono>
#include <exception>
#include <optional>

#include "ddd/app/settings/AnalysisSettings.h"
#include "ddd/app/documents/Letters.h"
#include "ddd/app/settings/SettingsStore.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/shell/UiLanguage.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/FailureSentence.h"
#include "ddd/common/Json.h"
#include "ddd/common/PageSentences.h"
#include "ddd/report/letters/InstructionLetter.h"

namespace ddd::app {

namespace {

std::string exportAllNotStartedReply() { return errorReplyJson(sentence::kExportNotStarted); }

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The failure answer, from the UI thread and only while the window is there.
void answerFailure(const UiDispatch& toUiThread, const BatchOutlet& outlet,
                   const std::string& message) {
    const std::string reply = failureReply("", message);
    toUiThread([outlet, reply] {
        if (outlet.windowGone && !outlet.windowGone() && outlet.answer) outlet.answer(reply);
    });
}

// The plan's facts and the batch's start; the state to hand over (with the maker of its drivers
// unless the start failed), or none with the failure text.
std::unique_ptr<BatchRenderState> startExport(BatchOutlet outlet, const std::string& source,
                                              const std::string& target, BusyWorkToken token,
                                              std::shared_ptr<void> runHold,
                                              const LetterPageMaker& letterPage,
                                              std::optional<DriverBatchMaker>& maker, std::string& failure) {
    auto state = std::make_unique<BatchRenderState>();
    state->outlet = std::move(outlet);
    state->busyToken = std::move(token);
    state->runHold = std::move(runHold);
    // Owned before the long scan, so a second run into the folder is answered at once.
    if (!holdTargetFolder(*state, target)) return state;
    const report::BuildOptions options = report::buildOptionsFromSettings();
    state->plan = report::scanDriverReports(source, "", "", options.ruleSet, options.night);
    if (!state->plan.ok) {
        failure = state->plan.error;
        return nullptr;
    }
    const AppSettings settings = loadSettings();
    BatchSettings batch;
    batch.includeManifest = settings.includeManifest;
    batch.strictCounting = settings.counting != "common";
    batch.language = settings.uiLang;
    batch.letters = settings.belFleet;
    state->now = nowSeconds();
    maker = startBatch(*state, target, batch,
                       letterPage ? letterPage : instructionLetterPages(settings, state->now));
    return state;
}

// Hands the batch to the render loop on the UI thread. Held by a shared owner so that a task the
// loop never runs still frees the batch (which stops the worker).
void resumeOnUiThread(const UiDispatch& toUiThread, std::unique_ptr<BatchRenderState> state) {
    auto held = std::make_shared<std::unique_ptr<BatchRenderState>>(std::move(state));
    toUiThread([held] { renderNextBatch(std::move(*held)); });
}

// Makes one driver after the other and hands each to the render loop, until every driver is
// made, the batch stopped or the program closes; a failure becomes the batch's error.
void feedDrivers(const UiDispatch& toUiThread, DriverBatchMaker& maker, DriverFeed& feed,
                 const std::function<bool()>& closing) {
    std::string failure;
    try {
        while (!feed.stopped() && !(closing && closing())) {
            std::optional<PreparedDriver> driver = maker.next();
            if (!driver) break;
            std::unique_ptr<BatchRenderState> parked;
            if (!feed.put(std::move(*driver), closing, parked)) break;
            if (parked) resumeOnUiThread(toUiThread, std::move(parked));
        }
    } catch (const std::exception& e) {
        failure = exceptionSentence(e);
    } catch (...) {
        failure = sentence::kUnknownError;
    }
    if (failure.empty()) failure = maker.failure();
    if (std::unique_ptr<BatchRenderState> parked = feed.end(failure)) resumeOnUiThread(toUiThread, std::move(parked));
}

}  // namespace

LetterPageMaker instructionLetterPages(const AppSettings& settings, std::int64_t letterTime) {
    return [settings, letterTime](const report::PlannedReport& report, const report::ReportModel& slice,
                                  const std::vector<report::Violation>& violations,
                                  const std::string& monthKey) -> std::optional<BatchItem> {
        const report::ReportModel& model = report.model;
        const std::string driverLanguage =
            preselectedLetterLanguage(settings, model.card, model.preferredLanguage, model.nation);
        const report::LetterSettings letter = letterSettingsFromApp(
            settings, monthKey, letterTime, letterLanguageFor(settings, driverLanguage));
        BatchItem item;
        item.html = report::renderInstructionLetter(slice, violations, letter);
        if (item.html.empty()) return std::nullopt;
        item.letterLanguages = letter.languages;
        item.standardText = !report::standardTextLanguages(letter).empty();
        return item;
    };
}

BatchOutlet windowOutlet(engine::Engine& engine, ShellHost& host, const std::string& id,
                         const std::atomic<bool>* closing) {
    engine::Engine* e = &engine;
    ShellHost* h = &host;
    BatchOutlet outlet;
    outlet.windowGone = [e] { return !e->running(); };
    outlet.evaluate = [e](const std::string& script) { e->eval(script); };
    outlet.printPdf = [h](const std::string& html, const std::string& path, bool replace, PrintDone done) {
        h->renderReportPdfThen(html, path, replace,
                               [done = std::move(done)](bool ok, const std::string& written) { done(ok, written); });
    };
    outlet.answer = [e, id](const std::string& reply) { e->resolve(id, 0, reply); };
    if (closing != nullptr) outlet.closing = [closing] { return closing->load(); };
    return outlet;
}

void runExportWorker(const UiDispatch& toUiThread, BatchOutlet outlet, const std::string& source,
                     const std::string& target, BusyWorkToken token,
                     const LetterPageMaker& letterPage, std::shared_ptr<void> runHold) {
    std::string failure;
    try {
        const std::function<bool()> closing = outlet.closing;
        std::optional<DriverBatchMaker> maker;
        std::unique_ptr<BatchRenderState> state = startExport(outlet, source, target, std::move(token),
                                                              std::move(runHold), letterPage, maker, failure);
        if (state) {
            if (!maker) {  // the start failed: the batch answers its error
                resumeOnUiThread(toUiThread, std::move(state));
                return;
            }
            auto feed = std::make_shared<DriverFeed>();
            state->feed = feed;
            // The worker writes into the folder until it returns, even after the batch ended.
            const FolderRunLock folderLock = state->folderLock;
            // The render loop waits for the first driver while this thread reads it.
            resumeOnUiThread(toUiThread, std::move(state));
            feedDrivers(toUiThread, *maker, *feed, closing);
            return;
        }
    } catch (const std::exception& e) {
        failure = exceptionSentence(e);
    } catch (...) {
        failure = sentence::kUnknownError;
    }
    answerFailure(toUiThread, outlet, failure);
}

void exportAllHandler(engine::Engine& engine, ShellState& shell, ShellHost& host,
                      const ThreadStart& start, const std::string& id) {
    if (shell.exportAllBusy.load()) {
        engine.resolve(id, 0, kBusyReply);
        return;
    }
    std::string source;
    std::string target;
    try {
        const std::string uiLang = uiLanguage();
        const FolderChooser chooser = [&host](const std::string& title, const std::string& ok) {
            return host.chooseFolder(title, ok);
        };
        source = chooseFolderTranslated(chooser, uiLang,
                                        "Fahrer-Ordner wählen (wird rekursiv durchsucht)",
                                        "Ordner wählen");
        if (!source.empty())
            target = chooseFolderTranslated(chooser, uiLang,
                                            "Zielordner für die Jahres-Ordner wählen",
                                            "Hier speichern");
    } catch (const DialogFailed& failure) {
        engine.resolve(id, 0, failure.reply());
        return;
    } catch (...) {
        engine.resolve(id, 0, exportAllNotStartedReply());
        return;
    }
    if (source.empty() || target.empty()) {
        engine.resolve(id, 0, "null");
        return;
    }
    usage::count(usage::kExportAllDrivers);
    if (shell.exportAllBusy.exchange(true)) {
        engine.resolve(id, 0, kBusyReply);
        return;
    }
    // The previous worker has handed over its batch (its flag is clear): this join is short.
    if (shell.exportAllThread.joinable()) shell.exportAllThread.join();
    try {
        BusyWorkToken token = beginBusyWork(shell);
        engine::Engine* e = &engine;
        std::atomic<bool>* busy = &shell.exportAllBusy;
        // The flag clears when the last holder goes: the worker when it fails, else the batch
        // once its last PDF is printed.
        std::shared_ptr<void> runHold(nullptr, [busy](void*) { busy->store(false); });
        BatchOutlet outlet = windowOutlet(engine, host, id, &shell.closing);
        shell.exportAllThread = start([e, outlet, source, target, token, runHold]() mutable {
            runExportWorker([e](std::function<void()> task) { e->dispatch(std::move(task)); },
                            outlet, source, target, std::move(token), {}, std::move(runHold));
        });
    } catch (...) {
        shell.exportAllBusy.store(false);
        engine.resolve(id, 0, exportAllNotStartedReply());
    }
}

}  // namespace ddd::app
