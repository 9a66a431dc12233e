// The dashboard's table of page functions. One row per line, in the order the page sees them;
// a row whose handler is missing stays unregistered. Each handler is a small function below that
// reads what it needs from the calls and hands over to the module that does the work.
#include <thread>

#include "ddd/app/bindings/AnalysisBindings.h"
#include "ddd/app/shell/AppInfo.h"
#include "ddd/app/files/ArchiveActions.h"
#include "ddd/app/bindings/Bindings.h"
#include "ddd/app/shell/CallArgs.h"
#include "ddd/app/analysis/CardReading.h"
#include "ddd/app/settings/ClockSettings.h"
#include "ddd/app/bindings/CompanyCalls.h"
#include "ddd/app/documents/ExportAll.h"
#include "ddd/app/bindings/ExportBindings.h"
#include "ddd/app/finder/FinderLaunch.h"
#include "ddd/app/finder/FinderRoots.h"
#include "ddd/app/documents/FleetRequests.h"
#include "ddd/app/bindings/JobBindings.h"
#include "ddd/app/bindings/LetterBindings.h"
#include "ddd/app/bindings/LetterRequests.h"
#include "ddd/app/bindings/PrintBindings.h"
#include "ddd/app/bindings/QuickCalls.h"
#include "ddd/app/shell/SaveTargets.h"
#include "ddd/app/bindings/SearchJobs.h"
#include "ddd/app/bindings/SettingsSetters.h"
#include "ddd/app/bindings/SetupCalls.h"
#include "ddd/app/shell/ShellHost.h"
#include "ddd/app/shell/ShellState.h"
#include "ddd/app/files/SortJobs.h"
#include "ddd/app/engine/Engine.h"
#include "ddd/app/usage/Events.h"
#include "ddd/app/usage/Statistics.h"
#include "ddd/common/CsvSeparator.h"
#include "ddd/common/Json.h"
#include "ddd/common/System.h"
#include "ddd/report/model/FineCatalog.h"
#include "ddd/common/PageSentences.h"

namespace ddd::app {

// Takes the place of the page's own print. The name and month are read and cleared before the
// call, so a later print that sets neither sends empty strings instead of the previous report's. A
// missing tachoPrint counts as a null reply, and an error, even one thrown by __onBerichtSaved, is
// swallowed, so afterprint is dispatched in every case and listeners waiting for it can carry on.
const char* const kPrintHookScript =
    "window.print=function(){var n=window.__berichtName||'';var m=window.__berichtMonth||'';"
    "window.__berichtName='';window.__berichtMonth='';Promise.resolve(window.tachoPrint?window.tachoPrint(n,m):null)"
    ".then(function(r){if(window.__onBerichtSaved)window.__onBerichtSaved(r);}).catch(function(){}).then(function()"
    "{window.dispatchEvent(new Event('afterprint'));});};";

namespace {

using D = DashboardCalls;
using P = const std::string&;
using enum BindingKind;

// Jobs and long calls.
void checkUpdateCall(const D& d, P id, P) { checkUpdateHandler(*d.engine, *d.shell, *d.host, d.start, id); }
// Catches everything itself, so a failed analysis reaches the page as a readable sentence and not
// as the bare {"ok":false} that bindRowOf would send. That includes DialogFailed, whose own reply
// is not used here.
void analyzeCall(const D& d, P id, P params) {
    try {
        analyzeHandler(*d.engine, *d.shell, d.start, id, params);
    } catch (...) {
        d.engine->resolve(id, 0, errorReplyJson(sentence::kAnalysisFailed));
    }
}
// The four sort calls differ only in the SortRequestKind they pass. The kind is fixed by the
// registered name and not read from the page's parameters, so a plan request can't turn into an
// apply through its arguments.
void sortPlanCall(const D& d, P id, P params) {
    sortRequest(*d.engine, *d.shell, d.start, SortRequestKind::plan, id, params);
}
void sortApplyCall(const D& d, P id, P params) {
    sortRequest(*d.engine, *d.shell, d.start, SortRequestKind::apply, id, params);
}
void sortInPlaceCall(const D& d, P id, P params) {
    sortRequest(*d.engine, *d.shell, d.start, SortRequestKind::inPlace, id, params);
}
void sortTrashCall(const D& d, P id, P params) {
    sortRequest(*d.engine, *d.shell, d.start, SortRequestKind::trash, id, params);
}
void syncCall(const D& d, P id, P) { syncRequest(*d.engine, *d.shell, *d.host, d.start, id); }
void searchDddCall(const D& d, P id, P) { searchHandler(*d.engine, *d.shell, d.start, id); }
void directoryCall(const D& d, P id, P params) { directoryHandler(*d.engine, *d.shell, d.start, id, params); }
void setupFoldersCall(const D& d, P id, P params) { setupHandler(*d.engine, *d.shell, d.start, id, params); }
// Answers true when the finder was opened for the vehicle file on screen and false when there is
// none. The use is counted before that check, so a request without a vehicle file counts as well.
void vehicleFinderCall(const D& d, P id, P) {
    usage::count(usage::kToolDriverLookup);
    // The return after the answer matters: without it the finder would be opened with an empty
    // path and the same call would be resolved a second time.
    if (d.shell->currentVehicleFile.empty()) {
        d.engine->resolve(id, 0, "false");
        return;
    }
    // Opened before the answer goes out: an exception from here skips the true below and reaches
    // bindRowOf, which answers {"ok":false} for this table.
    openVehicleFileFinder(*d.engine, *d.shell, *d.host, d.shell->currentVehicleFile, d.start);
    d.engine->resolve(id, 0, "true");
}
void archiveVerifyCall(const D& d, P id, P) { archiveVerifyHandler(*d.engine, *d.shell, d.start, id); }
// Deadlines and retention share their handlers and are told apart by FleetJob. The JSON variants
// work without the shell host, while the CSV variants are given it.
void deadlinesJsonCall(const D& d, P id, P) { fleetJsonHandler(*d.engine, *d.shell, d.start, id, FleetJob::deadlines); }
void deadlinesCsvCall(const D& d, P id, P) {
    fleetCsvHandler(*d.engine, *d.shell, *d.host, d.start, id, FleetJob::deadlines);
}
void retentionJsonCall(const D& d, P id, P) { fleetJsonHandler(*d.engine, *d.shell, d.start, id, FleetJob::retention); }
void retentionCsvCall(const D& d, P id, P) {
    fleetCsvHandler(*d.engine, *d.shell, *d.host, d.start, id, FleetJob::retention);
}
void exportAllCall(const D& d, P id, P) { exportAllHandler(*d.engine, *d.shell, *d.host, d.start, id); }

// Report PDFs, letters and forms.
void savePdfCall(const D& d, P id, P params) { savePdfHandler(*d.engine, *d.shell, *d.host, id, params); }
// The other end of kPrintHookScript: a window.print on the page arrives here with the report name
// as the first parameter and the month as the second. The two must keep that order in both places.
void printCall(const D& d, P id, P params) { printHandler(*d.engine, *d.shell, *d.host, d.start, id, params); }
void vehiclePdfCall(const D& d, P id, P params) { vehiclePdfHandler(*d.engine, *d.shell, *d.host, id, params); }
// The chooser is built anew from the host for each call and passed in, so the letter and form
// handlers receive the way to pick the PDF's place as an argument.
void letterCall(const D& d, P id, P params) {
    letterPdfHandler(*d.engine, *d.shell, *d.host, letterPdfChooser(*d.host), d.start, id, params);
}
void formCall(const D& d, P id, P params) {
    formPdfHandler(*d.engine, *d.shell, *d.host, letterPdfChooser(*d.host), d.start, id, params);
}
void letterCheckCall(const D& d, P id, P params) { letterCheckHandler(*d.engine, *d.shell, d.start, id, params); }
void letterInfoCall(const D& d, P id, P) { letterInfoHandler(*d.engine, *d.shell, d.start, id); }
std::string letterDefaultsCall(const D&, P params) { return letterDefaultsReply(params); }

// Exports.
void exportCsvCall(const D& d, P id, P params) { exportCsvHandler(*d.engine, *d.shell, *d.host, d.start, id, params); }
void exportXlsxCall(const D& d, P id, P params) { exportXlsxHandler(*d.engine, *d.shell, *d.host, d.start, id, params); }
std::string vehicleViewCall(const D& d, P params) { return vehicleViewReply(*d.shell, params); }
std::string vehicleXlsxCall(const D& d, P params) { return vehicleXlsxReply(*d.shell, *d.host, params); }
// The inner reply is made first and then passed through rememberedFolderReply together with the
// shell; what that returns is what the page sees. The two folder pickers for sorting use the same
// step.
std::string yearFolderCall(const D& d, P params) { return rememberedFolderReply(*d.shell, yearFolderReply(params)); }

// Quick calls.
std::string openFinderCall(const D& d, P) {
    // The same counter as in vehicleFinderCall, so both ways into the finder add to one figure. It
    // is raised before the finder opens and therefore counts attempts.
    usage::count(usage::kToolDriverLookup);
    openFinderOnSavedFolders(*d.engine, *d.shell, *d.host, d.start);
    // The page has nothing to read from this call; null is also what bindRowOf answers when a
    // synchronous handler throws.
    return "null";
}
std::string openFinderForCall(const D& d, P params) { return openFinderForReply(*d.shell, *d.host, params); }
std::string startUpdateCall(const D& d, P) { return startUpdateReply(*d.host); }
std::string startupFileCall(const D& d, P) { return startupFileReply(*d.shell); }
std::string pageTextsCall(const D&, P params) { return pageTextsReply(params); }
std::string openFileCall(const D& d, P) { return openFileReply(*d.host); }
std::string listReadersCall(const D&, P) { return readerListJson(); }
void readCardCall(const D& d, P id, P params) { readCardHandler(*d.engine, *d.shell, d.start, id, params); }
std::string cancelAnalyzeCall(const D& d, P) { return cancelAnalyzeReply(*d.shell); }
// Four cancel calls share cancelFlagReply and differ in the shell flag they pass: searchCancel
// here, then sortCancel, directoryCancel and setupCancel. Passing the wrong flag would leave the
// intended job untouched. Cancelling an analysis goes through cancelAnalyzeReply instead, which
// gets the whole shell.
std::string cancelScanCall(const D& d, P) { return cancelFlagReply(d.shell->searchCancel); }
std::string sortPickSourceCall(const D& d, P) {
    // The source goes straight from the picker to rememberedFolderReply. The target has a check in
    // between, because it has to be judged against this source.
    return rememberedFolderReply(*d.shell, pickFolderReply(*d.host, "Ordner mit den .ddd-Dateien wählen", "Ordner wählen"));
}
// The target of a sort of the source the page names; a folder that may not be its target is
// refused here, before the page asks to run, and is not taken as chosen.
std::string sortPickDestCall(const D& d, P params) {
    // Holds the picker's reply text, not a bare path. It is kept unchanged because the comparison
    // below depends on it.
    const std::string picked = pickFolderReply(*d.host, "Zielordner für die sortierten Ordner wählen", "Hier ablegen");
    const std::string reply = sortPickDestReply(stringArg(params, 0), picked);
    // Equality is the signal for acceptance: sortPickDestReply hands back the picked text
    // unchanged when the folder may be used. Any other text is its refusal and goes to the page as
    // it is. If an accepted reply were reformatted there, even by a space, the target would no
    // longer be remembered.
    return reply == picked ? rememberedFolderReply(*d.shell, picked) : reply;
}
std::string cancelSortCall(const D& d, P) { return cancelFlagReply(d.shell->sortCancel); }
std::string archiveInfoCall(const D&, P) { return archiveInfoJson(); }
std::string archiveClearCall(const D& d, P) { return archiveClearReply(*d.shell); }
std::string cancelDirectoryCall(const D& d, P) { return cancelFlagReply(d.shell->directoryCancel); }
std::string setupCancelCall(const D& d, P) { return cancelFlagReply(d.shell->setupCancel); }
std::string openDownloadCall(const D& d, P params) { return openDownloadLinkReply(*d.host, params); }
std::string supportMailCall(const D& d, P params) { return supportMailReply(*d.host, params); }
std::string copyTextCall(const D& d, P params) { return copyTextReply(*d.host, params); }
std::string setThemeCall(const D& d, P params) { return setThemeReply(*d.engine, *d.host, params); }
std::string getThemeCall(const D& d, P) { return getThemeReply(*d.engine, *d.host); }
std::string appInfoCall(const D&, P) { return appInfoJson(); }
std::string usageCall(const D&, P) { return usage::usageReply(); }
// Gets the first argument already taken out of the parameters, whereas most setters here receive
// the raw parameter text and read it themselves.
std::string setUsageStatsCall(const D&, P params) { return usage::setUsageStatsReply(stringArg(params, 0)); }
std::string bussgeldDefaultsCall(const D&, P) { return report::fineDefaultsJson(); }
std::string quitCall(const D& d, P) { return quitReply(*d.host); }
void revealCall(const D& d, P id, P params) { revealRequest(*d.engine, *d.host, id, params); }

// First run and the company.
std::string setupPickFolderCall(const D& d, P) { return setupPickFolderReply(*d.shell, *d.host); }
std::string setupApplyCall(const D& d, P params) { return setupApplyReply(*d.shell, params); }
// The company and night-rule calls need neither shell nor host, so the calls object stays unnamed;
// their effect is on stored settings and not on the running shell.
std::string setCompanyCall(const D&, P params) { return setCompanyReply(params); }
std::string setNightRuleCall(const D&, P params) { return setNightRuleReply(params); }
std::string nightRuleInfoCall(const D&, P params) { return nightRuleInfoReply(params); }

// Settings.
std::string getSettingsCall(const D&, P) { return currentSettingsJson(); }
std::string chooseReportFolderCall(const D& d, P) { return chooseReportFolderReply(*d.host); }
std::string resetReportFolderCall(const D&, P) { return resetReportFolderReply(); }
// flagSetterReply is told by a member pointer which field of AppSettings to set. A further flag of
// this kind needs a one-line wrapper like this one and a row in kDashboardRows; the handler itself
// stays as it is.
std::string onboardingDoneCall(const D&, P params) { return flagSetterReply(&AppSettings::onboardingDone, params); }
std::string askEachTimeCall(const D&, P params) { return flagSetterReply(&AppSettings::askEachTime, params); }
std::string dismissedUpdateCall(const D&, P params) { return dismissedUpdateVersionReply(params); }
std::string includeManifestCall(const D&, P params) { return flagSetterReply(&AppSettings::includeManifest, params); }
std::string belehrungCall(const D&, P params) { return belehrungReply(params); }
std::string letterLanguageCall(const D&, P params) { return letterLanguageReply(params); }
std::string keepFormChoiceCall(const D&, P params) { return keepFormChoiceReply(params); }
std::string belFleetCall(const D&, P params) { return flagSetterReply(&AppSettings::belFleet, params); }
std::string sortMonthlyCall(const D&, P params) { return flagSetterReply(&AppSettings::sortMonthly, params); }
std::string sortRenameCall(const D&, P params) { return flagSetterReply(&AppSettings::sortRename, params); }
std::string tourIntroCall(const D&, P params) { return flagSetterReply(&AppSettings::tourIntroDone, params); }
std::string tourReportCall(const D&, P params) { return flagSetterReply(&AppSettings::tourReportDone, params); }
std::string markFxSeenCall(const D&, P params) { return markFxSeenReply(params); }
std::string bussgeldCall(const D&, P params) { return bussgeldReply(params); }
// The page flags share one handler, each registration with its row of the page-flag table.
std::string pageFlagCall(std::size_t row, P params) { return flagSetterReply(pageFlagTable().at(row).field, params); }
// The 0 here and the 1 below are positions in pageFlagTable, so reordering that table would make
// these calls set a different field without any compile error. A position past its end makes at()
// throw, and bindRowOf then answers null.
std::string coverageGapsCall(const D&, P params) { return pageFlagCall(0, params); }
std::string showBussgeldCall(const D&, P params) { return pageFlagCall(1, params); }
// The card folders and the vehicle-unit folders at the end of this group share folderListReply;
// the FolderList value selects which list the call is about.
std::string cardRootCall(const D& d, P params) { return folderListReply(*d.host, FolderList::card, params); }
std::string scanWholeDiskCall(const D&, P params) { return flagSetterReply(&AppSettings::scanWholeDisk, params); }
std::string ruleSetCall(const D&, P params) { return ruleSetReply(params); }
std::string countingCall(const D&, P params) { return countingReply(params); }
std::string uiLangCall(const D& d, P params) { return uiLangReply(*d.host, params); }
// Unlike the flag setters it reads no value from the page: whatever is passed along is dropped.
std::string langChosenCall(const D&, P) { return langChosenReply(); }
std::string tosVersionCall(const D&, P) { return tosVersionReply(); }
std::string acceptTosCall(const D&, P params) { return acceptTosReply(params); }
std::string retentionMonthsCall(const D&, P params) { return retentionMonthsReply(params); }
std::string nightWindowCall(const D&, P params) { return nightWindowReply(params); }
std::string vuRootCall(const D& d, P params) { return folderListReply(*d.host, FolderList::vu, params); }

// The dashboard's page functions, in the order the page sees them.
constexpr DashboardRow kDashboardRows[] = {
    {"tachoCheckUpdate", async, checkUpdateCall},
    {"tachoStartUpdate", sync, startUpdateCall},
    {"tachoStartupFile", sync, startupFileCall},
    {"tachoPageTexts", sync, pageTextsCall},
    {"tachoOpenFile", sync, openFileCall},
    {"tachoListReaders", sync, listReadersCall},
    {"tachoReadCard", async, readCardCall},
    {"tachoAnalyze", async, analyzeCall},
    {"tachoCancelAnalyze", sync, cancelAnalyzeCall},
    {"tachoCancelScan", sync, cancelScanCall},
    {"tachoSearchDdd", async, searchDddCall},
    {"tachoSortPickSource", sync, sortPickSourceCall},
    {"tachoSortPickDest", sync, sortPickDestCall},
    {"tachoCancelSort", sync, cancelSortCall},
    {"tachoSortPlan", async, sortPlanCall},
    {"tachoSortApply", async, sortApplyCall},
    {"tachoSortApplyInPlace", async, sortInPlaceCall},
    {"tachoSortTrashDuplicates", async, sortTrashCall},
    {"tachoExportCsv", async, exportCsvCall},  // the document worker reads the downloads
    {"tachoExportXlsx", async, exportXlsxCall},
    {"tachoVehicleView", sync, vehicleViewCall},
    {"tachoVehicleFinder", async, vehicleFinderCall},
    {"tachoVehicleXlsx", sync, vehicleXlsxCall},
    {"tachoVehiclePdf", async, vehiclePdfCall},
    {"tachoYearFolder", sync, yearFolderCall},
    {"tachoExportAll", async, exportAllCall},
    {"tachoSync", async, syncCall},  // a job of its own: the copy runs on a worker
    {"tachoOpenFinder", sync, openFinderCall},
    {"tachoOpenFinderFor", sync, openFinderForCall},
    {"tachoSavePdf", async, savePdfCall},
    {"tachoPrint", async, printCall},
    {"tachoBelehrung", async, letterCall},
    {"tachoBelehrungCheck", async, letterCheckCall},  // a job of its own: the check reads the downloads,
    {"tachoBescheinigung", async, formCall},
    {"tachoArchiveInfo", sync, archiveInfoCall},
    {"tachoArchiveClear", sync, archiveClearCall},
    {"tachoArchiveVerify", async, archiveVerifyCall},
    {"tachoCancelDirectory", sync, cancelDirectoryCall},
    {"tachoDirectory", async, directoryCall},
    {"tachoSetupCancel", sync, setupCancelCall},
    {"tachoSetupFolders", async, setupFoldersCall},
    {"tachoSetupPickFolder", sync, setupPickFolderCall},
    {"tachoSetupApply", sync, setupApplyCall},
    {"tachoSetCompany", sync, setCompanyCall},
    {"tachoSetNightRule", sync, setNightRuleCall},
    {"tachoNightRuleInfo", sync, nightRuleInfoCall},
    {"tachoSetOnboardingDone", sync, onboardingDoneCall},
    {"tachoGetSettings", sync, getSettingsCall},
    {"tachoChooseBerichtFolder", sync, chooseReportFolderCall},
    {"tachoResetBerichtFolder", sync, resetReportFolderCall},
    {"tachoSetAskEachTime", sync, askEachTimeCall},
    {"tachoOpenDownload", sync, openDownloadCall},
    {"tachoSupportMail", sync, supportMailCall},
    {"tachoCopyText", sync, copyTextCall},
    {"tachoSetTheme", sync, setThemeCall},
    {"tachoGetTheme", sync, getThemeCall},
    {"tachoAppInfo", sync, appInfoCall},
    {"tachoSetDismissedUpdateVersion", sync, dismissedUpdateCall},
    {"tachoUsage", sync, usageCall},
    {"tachoSetUsageStats", sync, setUsageStatsCall},
    {"tachoSetIncludeManifest", sync, includeManifestCall},
    {"tachoSetBelehrung", sync, belehrungCall},
    {"tachoSetLetterLanguage", sync, letterLanguageCall},
    {"tachoKeepFormChoice", sync, keepFormChoiceCall},
    {"tachoLetterInfo", async, letterInfoCall},
    {"tachoSetBelFleet", sync, belFleetCall},
    {"tachoSetSortMonthly", sync, sortMonthlyCall},
    {"tachoSetSortRename", sync, sortRenameCall},
    {"tachoSetTourIntroDone", sync, tourIntroCall},
    {"tachoSetTourReportDone", sync, tourReportCall},
    {"tachoMarkFxSeen", sync, markFxSeenCall},
    {"tachoBelehrungDefaults", sync, letterDefaultsCall},
    {"tachoSetBussgeld", sync, bussgeldCall},
    {"tachoBussgeldDefaults", sync, bussgeldDefaultsCall},
    {"tachoSetShowCoverageGaps", sync, coverageGapsCall},
    {"tachoSetShowBussgeld", sync, showBussgeldCall},
    {"tachoSetCardRoot", sync, cardRootCall},
    {"tachoSetScanWholeDisk", sync, scanWholeDiskCall},
    {"tachoSetRuleSet", sync, ruleSetCall},
    {"tachoSetCounting", sync, countingCall},
    {"tachoSetUiLang", sync, uiLangCall},
    {"tachoSetLangChosen", sync, langChosenCall},
    {"tachoTosVersion", sync, tosVersionCall},
    {"tachoAcceptTos", sync, acceptTosCall},
    {"tachoQuitApp", sync, quitCall},
    {"tachoSetRetentionMonths", sync, retentionMonthsCall},
    {"tachoSetNightWindow", sync, nightWindowCall},
    {"tachoReveal", async, revealCall},
    {"tachoSetVuRoot", sync, vuRootCall},
    {"tachoFristenJson", async, deadlinesJsonCall},
    {"tachoFristenCsv", async, deadlinesCsvCall},
    {"tachoRetentionJson", async, retentionJsonCall},
    {"tachoRetentionCsv", async, retentionCsvCall},
};

// A reply is never an exception: a dialog that could not be shown answers its failure; whatever
// else escapes a synchronous handler answers "null", an asynchronous one `asyncFailure`
// (ignored when the call was answered already).
template <class Calls>
void bindRowOf(engine::Engine& engine, const Calls& calls, const BindingRow<Calls>& row, const char* asyncFailure) {
    // Leaves before a handler is copied into a closure, so an empty one is never registered and
    // then called.
    if (!row.filled()) return;
    if (row.kind == BindingKind::sync) {
        // The calls are captured by copy because the registered function outlives this call, and
        // in bindDashboard the original is a local variable. The copy still holds plain pointers
        // to engine, shell and host, so those three must live for as long as the page can call.
        engine.bind(row.name, [calls, handler = row.sync](const std::string& params) {
            try {
                return handler(calls, params);
            } catch (const DialogFailed& failure) {
                return failure.reply();
            } catch (...) {
                // The explicit std::string keeps the lambda's return type the same on every path;
                // a bare literal would make the deduction fail to compile.
                return std::string("null");
            }
        });
    } else {
        // The engine is captured by reference and asyncFailure as a pointer, not as text. Callers
        // must therefore pass a string that lasts as long as the registration, such as the
        // literals used below.
        engine.bindAsync(row.name, [&engine, calls, handler = row.async, asyncFailure](const std::string& id,
                                                                                      const std::string& params) {
            try {
                // The handler must resolve the id itself, now or later from a worker; a normal
                // return sends nothing. Only exceptions thrown before it returns are caught here.
                // One thrown on a worker thread never reaches these catch blocks and has to be
                // answered there.
                handler(calls, id, params);
            } catch (const DialogFailed& failure) {
                // Failures are resolved with the same 0 as ordinary answers, so the page has to
                // tell them apart by the reply text.
                engine.resolve(id, 0, failure.reply());
            } catch (...) {
                engine.resolve(id, 0, asyncFailure);
            }
        });
    }
}

// Dashboard calls that fail asynchronously answer an object with ok set to false, while the
// finder's overload below answers null. Synchronous failures are null in both.
void bindRow(const DashboardCalls& calls, const DashboardRow& row) {
    bindRowOf(*calls.engine, calls, row, "{\"ok\":false}");
}

// Replaces an empty thread start by startStdThread, so handlers can pass d.start on without
// testing it. The object owns none of what its three pointers refer to.
DashboardCalls callsOf(engine::Engine& engine, ShellState& shell, ShellHost& host, ThreadStart start) {
    return DashboardCalls{&engine, &shell, &host, start ? std::move(start) : ThreadStart(startStdThread)};
}

}  // namespace

// The finder window's rows go through the same wrapper and so follow the same exception rules. Its
// engine is passed separately and is not taken from the calls.
void bindRow(engine::Engine& engine, const FinderCalls& calls, const FinderRow& row) {
    bindRowOf(engine, calls, row, "null");
}

// The span refers to a constant table with static lifetime, so it stays valid for the whole run.
std::span<const DashboardRow> dashboardRows() { return kDashboardRows; }

// Clock, CSV separator and theme are applied before the first row is bound, so no page function is
// registered while they are still unset.
void bindDashboard(engine::Engine& engine, ShellState& shell, ShellHost& host, ThreadStart start) {
    applyClockSettings();
    report::setCsvSeparator(localeListSeparator());
    // Assigning to a std::thread that is still joinable ends the program. A finished thread stays
    // joinable until it is joined, so a second call before that join skips the launch.
    if (!shell.launcherThread.joinable()) {
        try {
            // Runs beside the rest of the start and captures nothing, so it doesn't depend on this
            // call's variables. The thread is kept in the shell and must be joined before the
            // shell is destroyed. The catch sees only a failure to create the thread, not what
            // happens inside it.
            shell.launcherThread = std::thread([] { dropTooLargeFinderRootsInSettings(); });
        } catch (...) {
            // Without a thread the saved folders stay as they are until the next start.
        }
    }
    applySavedTheme(engine, host);
    // The thread start is moved away here and must not be used afterwards. Each row's closure then
    // takes its own copy of the calls.
    const DashboardCalls calls = callsOf(engine, shell, host, std::move(start));
    for (const DashboardRow& row : kDashboardRows) bindRow(calls, row);
    // The script looks up window.tachoPrint only at the moment of printing, so it doesn't matter
    // that it is added after the rows.
    engine.addInitScript(kPrintHookScript);
}

// Binds a chosen part of the table and nothing else: no clock, separator, theme, launcher thread
// or print hook. A name that isn't in the table is passed over silently.
void bindDashboardRows(const DashboardCalls& calls, std::initializer_list<std::string_view> names) {
    // A copy, because the caller's calls are const and may lack a thread start that has to be
    // filled in.
    DashboardCalls filled = calls;
    if (!filled.start) filled.start = startStdThread;
    // The table is the outer loop, so rows are bound in table order whatever the order of the
    // names: asked for tachoReveal and tachoPrint, it binds tachoPrint first. A name given twice
    // binds its row twice.
    for (const DashboardRow& row : kDashboardRows) {
        for (std::string_view name : names) {
            if (name == row.name) bindRow(filled, row);
        }
    }
}

}  // namespace ddd::app
